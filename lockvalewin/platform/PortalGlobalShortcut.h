#pragma once
// A shortcut of the desktop's (the global-shortcuts portal of KDE Plasma and others) that starts
// auto-type while the program runs: no program on Wayland can watch keys itself. The desktop
// binds it in a session of this object's own, may ask the user for the key, and reports each
// press as an activation; the binding goes with the session, that is with this object.

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <chrono>

class PortalGlobalShortcut : public QObject {
  Q_OBJECT

 public:
  static constexpr char kAutoTypeId[] = "auto-type";
  static constexpr std::chrono::milliseconds kAnswerTimeout{5000};
  // Binding may wait for the user to choose the key.
  static constexpr std::chrono::milliseconds kPermissionTimeout{120000};

  explicit PortalGlobalShortcut(QDBusConnection bus = QDBusConnection::sessionBus(),
                                QObject* parent = nullptr,
                                std::chrono::milliseconds answerTimeout = kAnswerTimeout,
                                std::chrono::milliseconds permissionTimeout = kPermissionTimeout);
  ~PortalGlobalShortcut() override;

  static bool Offered(const QDBusConnection& bus, std::chrono::milliseconds timeout);

  // Binds the auto-type shortcut with its description and the key suggested to the desktop (in
  // the portal's notation, e.g. "CTRL+SHIFT+a"; empty: the desktop's choice). The reason it was not
  // bound (refused, cancelled, not answered in time), empty once it is.
  QString Register(const QString& description, const QString& preferredTrigger);
  bool Registered() const { return !session_.isEmpty(); }

 Q_SIGNALS:
  // The user pressed the shortcut.
  void Activated();

 private Q_SLOTS:
  void OnActivated(const QDBusObjectPath& session, const QString& shortcut, qulonglong timestamp,
                   const QVariantMap& options);

 private:
  void CloseSession();

  QDBusConnection bus_;
  std::chrono::milliseconds answerTimeout_;
  std::chrono::milliseconds permissionTimeout_;
  QString session_;
};
