/*
 * Binds the auto-type shortcut through the desktop's global-shortcuts portal and turns the
 * portal's Activated signals into this object's own. Register first opens a portal session, then
 * asks the desktop to bind one shortcut in it, and only after that listens on the bus.
 * CloseSession undoes these steps in reverse, and both the destructor and each new Register call
 * it, so an object has at most one session and one listener at a time.
 */
#include "platform/PortalGlobalShortcut.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QList>
#include <utility>

#include "platform/PortalRequest.h"

namespace {

const QString kGlobalShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// One shortcut as the portal takes it: its id and its properties (description, preferred_trigger).
struct PortalShortcut {
  QString id;
  QVariantMap properties;
};

}  // namespace

Q_DECLARE_METATYPE(PortalShortcut)

namespace {

// Marshals a shortcut as the D-Bus structure (sa{sv}) that BindShortcuts takes; the
// qDBusRegisterMetaType calls in the constructor pick these operators up.
[[maybe_unused]] QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
  argument.beginStructure();
  argument << shortcut.id << shortcut.properties;
  argument.endStructure();
  return argument;
}

[[maybe_unused]] const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
  argument.beginStructure();
  argument >> shortcut.id >> shortcut.properties;
  argument.endStructure();
  return argument;
}

}  // namespace

PortalGlobalShortcut::PortalGlobalShortcut(QDBusConnection bus, QObject* parent,
                                           std::chrono::milliseconds answerTimeout,
                                           std::chrono::milliseconds permissionTimeout)
    : QObject(parent),
      bus_(std::move(bus)),
      answerTimeout_(answerTimeout),
      permissionTimeout_(permissionTimeout) {
  // Needed before any call, because QVariant::fromValue(shortcuts) in Register could not be
  // marshalled onto the bus without it.
  qDBusRegisterMetaType<PortalShortcut>();
  qDBusRegisterMetaType<QList<PortalShortcut>>();
}

PortalGlobalShortcut::~PortalGlobalShortcut() {
  CloseSession();
}

bool PortalGlobalShortcut::Offered(const QDBusConnection& bus, std::chrono::milliseconds timeout) {
  // A portal that is missing or does not answer gives an invalid value, whose toUInt is 0, so it
  // counts as not offered.
  return LVPortal::Property(bus, kGlobalShortcuts, QStringLiteral("version"), timeout).toUInt() >= 1;
}

QString PortalGlobalShortcut::Register(const QString& description, const QString& preferredTrigger) {
  // A second Register drops the earlier session and its binding rather than adding another.
  CloseSession();
  const LVPortal::Response created =
      LVPortal::Ask(bus_, kGlobalShortcuts, QStringLiteral("CreateSession"), {},
                    {{QStringLiteral("session_handle_token"), LVPortal::NewToken()}}, answerTimeout_);
  const QString session = created.results.value(QStringLiteral("session_handle")).toString();
  if (!created.Granted() || session.isEmpty()) return created.error;
  session_ = session;

  QVariantMap properties{{QStringLiteral("description"), description}};
  if (!preferredTrigger.isEmpty()) properties.insert(QStringLiteral("preferred_trigger"), preferredTrigger);
  const QList<PortalShortcut> shortcuts{{QString::fromLatin1(kAutoTypeId), properties}};
  // The empty string is the parent window. Binding uses the longer timeout because the desktop may
  // wait for the user to pick a key.
  const LVPortal::Response bound = LVPortal::Ask(
      bus_, kGlobalShortcuts, QStringLiteral("BindShortcuts"),
      {QVariant::fromValue(QDBusObjectPath(session_)), QVariant::fromValue(shortcuts), QString()}, {},
      permissionTimeout_);
  // Closing here keeps a refused binding from leaving a session open and Registered() true.
  if (!bound.Granted()) {
    CloseSession();
    return bound.error;
  }
  // The empty service name takes the signal from any sender on the portal path, and OnActivated
  // filters it.
  bus_.connect(QString(), LVPortal::kPath, kGlobalShortcuts, QStringLiteral("Activated"), this,
               SLOT(OnActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
  return {};
}

void PortalGlobalShortcut::OnActivated(const QDBusObjectPath& session, const QString& shortcut, qulonglong,
                                       const QVariantMap&) {
  // Any program's session may be told on this path: only this one's shortcut counts.
  if (session.path() != session_ || shortcut != QLatin1String(kAutoTypeId)) return;
  Q_EMIT Activated();
}

void PortalGlobalShortcut::CloseSession() {
  if (session_.isEmpty()) return;
  bus_.disconnect(QString(), LVPortal::kPath, kGlobalShortcuts, QStringLiteral("Activated"), this,
                  SLOT(OnActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
  LVPortal::Call(bus_, session_, LVPortal::kSessionInterface, QStringLiteral("Close"), {}, answerTimeout_);
  session_.clear();
}
