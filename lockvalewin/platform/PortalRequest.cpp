/*
 * Runs the desktop portal's asynchronous requests as blocking calls, and also makes plain property
 * reads and immediate method calls. Ask predicts the request object's path from a fresh token and
 * subscribes to that path's Response signal. It then makes the call, reads the returned handle and
 * spins a local event loop until ResponseCatcher has the answer or the time-out fires. A request
 * still unanswered at the time-out is closed. Every failure comes back as a non-granted Response
 * with a reason. Tokens come from one counter shared by the whole process.
 */
#include "platform/PortalRequest.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <optional>

namespace LVPortal {

namespace {

const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

// QDBus call time-outs take int milliseconds, so 5000 ms is passed as 5000.
int Milliseconds(std::chrono::milliseconds timeout) {
  return static_cast<int>(timeout.count());
}

// Where the portal puts the request object for a token: the caller's unique name without its
// colon and with its dots as underscores. Known before the call, so that the answer is listened
// for before it can come.
QString RequestPath(const QDBusConnection& bus, const QString& token) {
  // A unique name such as ":1.42" loses its colon and becomes "1_42". With token "lockvale3" the
  // path is then ".../request/1_42/lockvale3".
  QString sender = bus.baseService();
  sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
  return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

}  // namespace

// Receives one request's Response signal and ends the wait for it.
class ResponseCatcher : public QObject {
  Q_OBJECT

 public:
  explicit ResponseCatcher(QEventLoop& loop) : loop_(loop) {}
  std::optional<Response> caught;

 public Q_SLOTS:
  // Only the first Response counts. The catcher can be connected to both the predicted and the
  // returned path, so a second delivery is ignored.
  void Catch(uint code, const QVariantMap& results) {
    if (caught) return;
    caught = Response{code, results, {}};
    loop_.quit();
  }

 private:
  QEventLoop& loop_;
};

QString NewToken() {
  // The atomic counter gives each call in the process a distinct token, from any thread; the first
  // is "lockvale1".
  static std::atomic<uint32_t> counter{0};
  return QStringLiteral("lockvale%1").arg(++counter);
}

Response Ask(const QDBusConnection& bus, const QString& interface, const QString& method,
             const QVariantList& arguments, QVariantMap options, std::chrono::milliseconds timeout) {
  if (!bus.isConnected()) return Response{Response::kOther, {}, QStringLiteral("no session bus")};
  const QString token = NewToken();
  options.insert(QStringLiteral("handle_token"), token);
  QEventLoop loop;
  ResponseCatcher catcher(loop);
  // A local copy, because connect, call and disconnect are not const on QDBusConnection.
  QDBusConnection listening = bus;
  const auto listen = [&](const QString& path) {
    return listening.connect(QString(), path, kRequestInterface, QStringLiteral("Response"), &catcher,
                             SLOT(Catch(uint, QVariantMap)));
  };
  // Subscribing before the call means an answer sent right after the reply still finds a receiver.
  const QString expected = RequestPath(bus, token);
  if (!listen(expected))
    return Response{Response::kOther, {}, QStringLiteral("cannot listen for the answer")};

  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, interface, method);
  // The options map, carrying the handle_token, always goes last, after the caller's own
  // arguments.
  call.setArguments(QVariantList(arguments) << options);
  const QDBusMessage reply = listening.call(call, QDBus::Block, Milliseconds(timeout));
  QString handle = expected;
  Response answer;
  // On an error reply or an unexpected argument count, the code stays kOther and no signal is
  // awaited.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
    answer.error =
        reply.errorMessage().isEmpty() ? QStringLiteral("no answer to %1").arg(method) : reply.errorMessage();
  } else {
    handle = reply.arguments().front().value<QDBusObjectPath>().path();
    // A portal older than the token convention puts the request elsewhere; its answer cannot
    // come before the call's reply has been read, so listening now is still in time.
    if (handle != expected) listen(handle);
    // The answer may already have been delivered; only then is the wait skipped.
    if (!catcher.caught) {
      // The timer is parented to the loop, so it goes away with the loop if the answer comes
      // first.
      QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
      loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (catcher.caught) {
      answer = *catcher.caught;
    } else {
      // The code stays kOther here, so a time-out is never taken for a grant.
      answer.error = QStringLiteral("%1 was not answered in time").arg(method);
      // The desktop may still be asking the user: the question goes away with the request.
      listening.call(
          QDBusMessage::createMethodCall(kService, handle, kRequestInterface, QStringLiteral("Close")),
          QDBus::NoBlock);
    }
  }
  // Removes the subscriptions made above before the stack-held catcher goes out of scope.
  listening.disconnect(QString(), expected, kRequestInterface, QStringLiteral("Response"), &catcher,
                       SLOT(Catch(uint, QVariantMap)));
  if (handle != expected) {
    listening.disconnect(QString(), handle, kRequestInterface, QStringLiteral("Response"), &catcher,
                         SLOT(Catch(uint, QVariantMap)));
  }
  // Non-grants always get a reason; for example, a portal code of 2 from Start gives "Start ended
  // without a grant (2)".
  if (answer.code == Response::kCancelled && answer.error.isEmpty()) {
    answer.error = QStringLiteral("%1 was refused").arg(method);
  } else if (answer.code != Response::kGranted && answer.error.isEmpty()) {
    answer.error = QStringLiteral("%1 ended without a grant (%2)").arg(method).arg(answer.code);
  }
  return answer;
}

QVariant Property(const QDBusConnection& bus, const QString& interface, const QString& name,
                  std::chrono::milliseconds timeout) {
  if (!bus.isConnected()) return {};
  QDBusMessage get = QDBusMessage::createMethodCall(
      kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get.setArguments({interface, name});
  const QDBusMessage reply = QDBusConnection(bus).call(get, QDBus::Block, Milliseconds(timeout));
  // An error reply or any other shape gives an invalid QVariant, which callers read as "not
  // offered".
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return {};
  // Properties.Get wraps the value in a variant, which is unwrapped here.
  return reply.arguments().front().value<QDBusVariant>().variant();
}

QString Call(const QDBusConnection& bus, const QString& path, const QString& interface, const QString& method,
             const QVariantList& arguments, std::chrono::milliseconds timeout) {
  if (!bus.isConnected()) return QStringLiteral("no session bus");
  QDBusMessage call = QDBusMessage::createMethodCall(kService, path, interface, method);
  call.setArguments(arguments);
  const QDBusMessage reply = QDBusConnection(bus).call(call, QDBus::Block, Milliseconds(timeout));
  // An empty string means success; a failure without a message is still reported as non-empty
  // text.
  if (reply.type() == QDBusMessage::ReplyMessage) return {};
  return reply.errorMessage().isEmpty() ? QStringLiteral("no answer to %1").arg(method)
                                        : reply.errorMessage();
}

}  // namespace LVPortal

#include "PortalRequest.moc"
