/*
 * Plays the desktop's side of the portal for the tests as a D-Bus virtual object on a private
 * connection of its own. Attach connects under a fixed connection name, registers at the desktop
 * path and everything below it, and claims kBusName; Detach undoes this. handleMessage sorts each
 * call by interface and member, records what arrived in record_ and replies with the codes in
 * answers_, both under lock_ because calls come in on the bus thread. Tests set answers before
 * they make requests, and read Recorded afterwards.
 */
#include "PortalBackend.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace {

// Registered with SubPath, so calls to the session and request objects below this path also reach
// handleMessage.
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kRemoteDesktop = QStringLiteral("org.freedesktop.impl.portal.RemoteDesktop");
const QString kGlobalShortcuts = QStringLiteral("org.freedesktop.impl.portal.GlobalShortcuts");
const QString kSession = QStringLiteral("org.freedesktop.impl.portal.Session");
const QString kRequest = QStringLiteral("org.freedesktop.impl.portal.Request");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// An index out of range or an argument that is not an object path gives an empty string.
QString PathAt(const QDBusMessage& message, int index) {
  return message.arguments().value(index).value<QDBusObjectPath>().path();
}

// qdbus_cast unpacks the QDBusArgument that Qt delivers for an a{sv} argument.
QVariantMap MapAt(const QDBusMessage& message, int index) {
  return qdbus_cast<QVariantMap>(message.arguments().value(index));
}

// Any other interface gets an empty map, so Get on it is answered with UnknownProperty.
QVariantMap PropertiesOf(const QString& interface) {
  if (interface == kRemoteDesktop) {
    return {{QStringLiteral("AvailableDeviceTypes"), 7u}, {QStringLiteral("version"), 2u}};
  }
  if (interface == kGlobalShortcuts) return {{QStringLiteral("version"), 1u}};
  return {};
}

}  // namespace

bool PortalBackend::Attach(const QString& address) {
  // Kept so that Activate and Detach can look the same connection up again by name.
  connectionName_ = QStringLiteral("lockvale-test-backend");
  QDBusConnection bus = QDBusConnection::connectToBus(address, connectionName_);
  if (!bus.isConnected()) return false;
  if (!bus.registerVirtualObject(kPath, this, QDBusConnection::SubPath)) return false;
  return bus.registerService(QString::fromLatin1(kBusName));
}

void PortalBackend::Detach() {
  // A second Detach returns here, because the name is cleared at its end.
  if (connectionName_.isEmpty()) return;
  QDBusConnection bus(connectionName_);
  bus.unregisterObject(kPath, QDBusConnection::UnregisterTree);
  QDBusConnection::disconnectFromBus(connectionName_);
  connectionName_.clear();
}

void PortalBackend::SetAnswers(const Answers& answers) {
  const std::lock_guard<std::mutex> guard(lock_);
  answers_ = answers;
}

PortalBackend::Record PortalBackend::Recorded() const {
  const std::lock_guard<std::mutex> guard(lock_);
  return record_;
}

void PortalBackend::Activate(const QString& session, const QString& shortcut) {
  // Arguments are the session path, the shortcut id, a fixed 64-bit value and empty options.
  QDBusMessage activated = QDBusMessage::createSignal(kPath, kGlobalShortcuts, QStringLiteral("Activated"));
  activated.setArguments(
      {QVariant::fromValue(QDBusObjectPath(session)), shortcut, qulonglong{1}, QVariantMap()});
  QDBusConnection(connectionName_).send(activated);
}

QString PortalBackend::introspect(const QString&) const {
  return {};
}

bool PortalBackend::Properties(const QDBusMessage& message, const QDBusConnection& connection) {
  // Argument 0 is the interface name for both Get and GetAll.
  const QVariantMap properties = PropertiesOf(message.arguments().value(0).toString());
  if (message.member() == QLatin1String("GetAll"))
    return connection.send(message.createReply(QVariant(properties)));
  if (message.member() == QLatin1String("Get")) {
    const QString name = message.arguments().value(1).toString();
    if (!properties.contains(name)) {
      return connection.send(message.createErrorReply(QDBusError::UnknownProperty, name));
    }
    // Wrapped in QDBusVariant so that the value goes out as a D-Bus variant.
    return connection.send(message.createReply(QVariant::fromValue(QDBusVariant(properties.value(name)))));
  }
  // Returning false lets Qt treat Set and other members as unhandled.
  return false;
}

bool PortalBackend::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
  const QString interface = message.interface();
  const QString member = message.member();
  if (interface == kProperties) return Properties(message, connection);
  // Replies with a response code and a results map; code 0 is success.
  const auto answer = [&](uint32_t code, const QVariantMap& results = {}) {
    return connection.send(message.createReply({code, results}));
  };
  std::unique_lock<std::mutex> guard(lock_);
  // Copies the answers while locked, so each reply uses one consistent set even if SetAnswers runs
  // at the same time; the lock is released before every send.
  const Answers answers = answers_;
  if (interface == kSession && member == QLatin1String("Close")) {
    record_.closedSessions << message.path();
    guard.unlock();
    return connection.send(message.createReply());
  }
  if (interface == kRequest && member == QLatin1String("Close")) {
    record_.closedRequests << message.path();
    guard.unlock();
    return connection.send(message.createReply());
  }
  if (interface == kRemoteDesktop) {
    if (member == QLatin1String("CreateSession")) {
      // Argument 0 is the request handle and argument 1 the session handle.
      record_.remoteSessions << PathAt(message, 1);
      guard.unlock();
      return answer(answers.createSession);
    }
    if (member == QLatin1String("SelectDevices")) {
      // Overwritten on each call, so only the latest options stay.
      record_.selectOptions = MapAt(message, 3);
      guard.unlock();
      return answer(answers.selectDevices);
    }
    if (member == QLatin1String("Start")) {
      guard.unlock();
      // Left unanswered, as a desktop whose question nobody answers.
      if (!answers.answerStart) return true;
      return answer(answers.start, {{QStringLiteral("devices"), answers.grantedDevices}});
    }
    if (member == QLatin1String("NotifyKeyboardKeysym")) {
      // Arguments are the session, the options, the keysym and the state, in that order.
      record_.keys.push_back(Key{PathAt(message, 0), message.arguments().value(2).toInt(),
                                 message.arguments().value(3).toUInt()});
      guard.unlock();
      return connection.send(message.createReply());
    }
  }
  if (interface == kGlobalShortcuts) {
    if (member == QLatin1String("CreateSession")) {
      record_.shortcutSessions << PathAt(message, 1);
      guard.unlock();
      // Shortcut sessions always succeed, whatever the answers say.
      return answer(0);
    }
    if (member == QLatin1String("BindShortcuts")) {
      // The shortcuts arrive as an array of (id, properties) structures and are unpacked one by
      // one; a missing description is recorded as an empty string, so ids and descriptions stay
      // aligned by index.
      const QDBusArgument shortcuts = message.arguments().value(2).value<QDBusArgument>();
      shortcuts.beginArray();
      while (!shortcuts.atEnd()) {
        QString id;
        QVariantMap properties;
        shortcuts.beginStructure();
        shortcuts >> id >> properties;
        shortcuts.endStructure();
        record_.shortcutIds << id;
        record_.shortcutDescriptions << properties.value(QStringLiteral("description")).toString();
      }
      shortcuts.endArray();
      guard.unlock();
      return answer(answers.bindShortcuts);
    }
  }
  guard.unlock();
  // Every other call, including a Close on any other interface, gets UnknownMethod.
  return connection.send(message.createErrorReply(QDBusError::UnknownMethod, member));
}
