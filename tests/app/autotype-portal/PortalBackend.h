#pragma once
// The desktop's half of the portal, as the tests' own: it implements the remote desktop's and the
// global shortcuts' backend interfaces (org.freedesktop.impl.portal.*) on a bus connection of its
// own, answers as each test tells it, and records what the real xdg-desktop-portal front end
// forwards: the sessions, the options, the keysyms, the closed requests and sessions.

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <cstdint>
#include <mutex>
#include <vector>

class PortalBackend : public QDBusVirtualObject {
 public:
  static constexpr char kBusName[] = "org.lockvale.test.PortalBackend";

  struct Key {
    QString session;
    int32_t keysym = 0;
    uint32_t state = 0;
    bool operator==(const Key&) const = default;
  };
  // What the next requests are answered with. A request not answered at all stays open until
  // the front end closes it.
  struct Answers {
    uint32_t createSession = 0;
    uint32_t selectDevices = 0;
    uint32_t start = 0;
    bool answerStart = true;
    uint32_t grantedDevices = 1;
    uint32_t bindShortcuts = 0;
  };
  struct Record {
    QStringList remoteSessions;
    QVariantMap selectOptions;
    std::vector<Key> keys;
    QStringList closedSessions;
    QStringList closedRequests;
    QStringList shortcutSessions;
    QStringList shortcutIds;
    QStringList shortcutDescriptions;
  };

  // Registers on the bus at the address under kBusName; false when that failed.
  bool Attach(const QString& address);
  void Detach();
  void SetAnswers(const Answers& answers);
  Record Recorded() const;
  // The backend's side of a shortcut press in one of its sessions.
  void Activate(const QString& session, const QString& shortcut);

  QString introspect(const QString& path) const override;
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

 private:
  bool Properties(const QDBusMessage& message, const QDBusConnection& connection);

  // Guards answers_ and record_: the bus delivers calls on its own thread. Taken alone.
  mutable std::mutex lock_;
  Answers answers_;
  Record record_;
  QString connectionName_;
};
