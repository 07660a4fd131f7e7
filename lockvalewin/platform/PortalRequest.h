#pragma once
// The desktop portal's way of asking (org.freedesktop.portal.Request): a method answers at once
// with the path of a request object, and the answer itself comes later as that object's Response
// signal, once the desktop has asked the user if it asks at all. Every wait here has a time-out;
// an answer that does not come in time closes the request and counts as a refusal, never as a
// grant.
//
// The waits run a local event loop that leaves out the user's input, so the thread asking must
// be one with an event loop (the interface thread); D-Bus signals reach it only through one.

#include <QDBusConnection>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <chrono>
#include <cstdint>

namespace LVPortal {

inline const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
inline const QString kSessionInterface = QStringLiteral("org.freedesktop.portal.Session");

struct Response {
  // The portal's codes: 0 granted, 1 cancelled by the user, 2 ended otherwise. A call that failed
  // or an answer that did not come in time is a 2 too, with the reason in `error`.
  static constexpr uint32_t kGranted = 0;
  static constexpr uint32_t kCancelled = 1;
  static constexpr uint32_t kOther = 2;
  uint32_t code = kOther;
  QVariantMap results;
  QString error;
  bool Granted() const { return code == kGranted; }
};

// A token for handle_token and session_handle_token, new on every call in this process.
QString NewToken();

// Calls method of the portal's interface with the arguments, followed by the options (which get
// a handle_token), and waits up to the timeout for the request's answer.
Response Ask(const QDBusConnection& bus, const QString& interface, const QString& method,
             const QVariantList& arguments, QVariantMap options, std::chrono::milliseconds timeout);

// A property of one of the portal's interfaces; invalid when the portal (or the interface) does
// not answer in time.
QVariant Property(const QDBusConnection& bus, const QString& interface, const QString& name,
                  std::chrono::milliseconds timeout);

// Calls a method that answers at once; the error's text, empty on success.
QString Call(const QDBusConnection& bus, const QString& path, const QString& interface, const QString& method,
             const QVariantList& arguments, std::chrono::milliseconds timeout);

}  // namespace LVPortal
