#pragma once
// A stand-in for the portal's front end offering version 2 of the remote desktop, which the real
// front end installed here (1.16) does not: the restore token's path through this program (asked
// for, kept in the protected storage, handed back) is checked against it. It answers requests as
// the front end does, with the request object's Response signal at the path the token names, and
// hands out a new restore token on every start.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QVariantMap>
#include <mutex>
#include <vector>

class PortalStandIn : public QDBusVirtualObject {
 public:
  static constexpr char kConnectionName[] = "lockvale-test-front-end";

  bool Attach(const QString& address) {
    QDBusConnection bus = QDBusConnection::connectToBus(address, QString::fromLatin1(kConnectionName));
    return bus.isConnected() &&
           bus.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), this,
                                     QDBusConnection::SubPath) &&
           bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
  }
  void Detach() { QDBusConnection::disconnectFromBus(QString::fromLatin1(kConnectionName)); }

  // The options of each SelectDevices, in order.
  std::vector<QVariantMap> Selections() const {
    const std::lock_guard<std::mutex> guard(lock_);
    return selections_;
  }

  QString introspect(const QString&) const override { return {}; }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    const QString member = message.member();
    if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")) {
      const QVariantMap properties{{QStringLiteral("version"), 2u},
                                   {QStringLiteral("AvailableDeviceTypes"), 1u}};
      return connection.send(message.createReply(
          QVariant::fromValue(QDBusVariant(properties.value(message.arguments().value(1).toString())))));
    }
    if (message.interface() == QLatin1String("org.freedesktop.portal.Session")) {
      return connection.send(message.createReply());
    }
    if (member == QLatin1String("NotifyKeyboardKeysym")) return connection.send(message.createReply());
    const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().constLast());
    QString sender = message.service();
    sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString handle = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                               .arg(sender, options.value(QStringLiteral("handle_token")).toString());
    QVariantMap results;
    if (member == QLatin1String("CreateSession")) {
      results.insert(QStringLiteral("session_handle"),
                     QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                         .arg(sender, options.value(QStringLiteral("session_handle_token")).toString()));
    } else if (member == QLatin1String("SelectDevices")) {
      const std::lock_guard<std::mutex> guard(lock_);
      selections_.push_back(options);
    } else if (member == QLatin1String("Start")) {
      const std::lock_guard<std::mutex> guard(lock_);
      results.insert(QStringLiteral("devices"), 1u);
      results.insert(QStringLiteral("restore_token"), QStringLiteral("token-%1").arg(++starts_));
    } else {
      return connection.send(message.createErrorReply(QDBusError::UnknownMethod, member));
    }
    connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(handle))));
    QDBusMessage response = QDBusMessage::createTargetedSignal(
        message.service(), handle, QStringLiteral("org.freedesktop.portal.Request"),
        QStringLiteral("Response"));
    response.setArguments({0u, results});
    return connection.send(response);
  }

 private:
  // Guards selections_ and starts_: the bus delivers calls on the stand-in's thread. Taken alone.
  mutable std::mutex lock_;
  std::vector<QVariantMap> selections_;
  int starts_ = 0;
};
