/*
 * Types through the desktop's RemoteDesktop portal, for Wayland desktops that offer programs no
 * virtual keyboard of their own. Open creates a portal session, asks for a keyboard device, and
 * starts the session; a stored restore token lets the user skip granting again. The object then
 * owns the session and closes it when destroyed. Each stroke is sent as a keysym, which leaves the
 * key and modifiers to the desktop's layout, and the first failed send makes every later character
 * unmappable.
 */
#include "platform/PortalKeyboardSynthesizer.h"

#include <xkbcommon/xkbcommon.h>

#include <QApplication>
#include <QDBusObjectPath>
#include <string>
#include <thread>
#include <utility>

#include "net/CLVProtectedStore.h"
#include "platform/PortalRequest.h"
#include "runtime/CLV_String.h"
#include "runtime/CLV_System.h"

namespace {

const QString kRemoteDesktop = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
constexpr uint32_t kUnicodeKeysyms = 0x01000000;

void Log(const QString& what) {
  CLV_System::LogWriteNarrow("Auto-type through the desktop portal: ", what.toUtf8().constData());
}

}  // namespace

// Tab and both line ends map to their own keys. A character that xkbcommon has no keysym for is
// named as 0x01000000 plus its code point, so U+263A would become 0x0100263A. Control characters
// below 0x20 get no keysym, which yields an invalid stroke.
uint32_t PortalKeyboardSynthesizer::KeysymFor(char32_t character) {
  if (character == U'\t') return XKB_KEY_Tab;
  if (character == U'\r' || character == U'\n') return XKB_KEY_Return;
  // Half a surrogate pair, or beyond Unicode, is no character: nothing can type it.
  if ((character >= 0xD800 && character <= 0xDFFF) || character > 0x10FFFF) return XKB_KEY_NoSymbol;
  const uint32_t keysym = xkb_utf32_to_keysym(character);
  if (keysym != XKB_KEY_NoSymbol) return keysym;
  // A character without a keysym of its own is named by its code point.
  return character >= 0x20 ? (kUnicodeKeysyms | character) : XKB_KEY_NoSymbol;
}

bool PortalKeyboardSynthesizer::Offered(const QDBusConnection& bus, uint32_t minimumVersion,
                                        std::chrono::milliseconds timeout) {
  const QVariant version = LVPortal::Property(bus, kRemoteDesktop, QStringLiteral("version"), timeout);
  if (!version.isValid() || version.toUInt() < minimumVersion) return false;
  const QVariant devices =
      LVPortal::Property(bus, kRemoteDesktop, QStringLiteral("AvailableDeviceTypes"), timeout);
  return devices.isValid() && (devices.toUInt() & kKeyboardDevice) != 0;
}

std::unique_ptr<PortalKeyboardSynthesizer> PortalKeyboardSynthesizer::Open(const Options& options,
                                                                           Unavailable* why) {
  // Every refusal goes through here so that the log line and the reason are set together; an empty
  // text logs nothing.
  const auto fail = [why](Unavailable reason, const QString& what) {
    if (!what.isEmpty()) Log(what);
    if (why != nullptr) *why = reason;
    return nullptr;
  };
  const QVariant versionProperty =
      LVPortal::Property(options.bus, kRemoteDesktop, QStringLiteral("version"), options.answerTimeout);
  const uint32_t version = versionProperty.toUInt();
  if (!versionProperty.isValid() || version < options.minimumVersion ||
      !Offered(options.bus, options.minimumVersion, options.answerTimeout)) {
    // This is reported as kWaylandOnly because no portal that can type was found, unlike the
    // refusals below, where a portal exists but said no.
    return fail(Unavailable::kWaylandOnly, {});
  }

  const LVPortal::Response created =
      LVPortal::Ask(options.bus, kRemoteDesktop, QStringLiteral("CreateSession"), {},
                    {{QStringLiteral("session_handle_token"), LVPortal::NewToken()}}, options.answerTimeout);
  const QString session = created.results.value(QStringLiteral("session_handle")).toString();
  if (!created.Granted() || session.isEmpty()) return fail(Unavailable::kPortalRefused, created.error);
  // From here on the session is closed when this goes, whatever happens next.
  std::unique_ptr<PortalKeyboardSynthesizer> opened(new PortalKeyboardSynthesizer(options, session));

  QVariantMap devices{{QStringLiteral("types"), kKeyboardDevice}};
  // The grant is kept only when the portal is new enough to hand out restore tokens and the opener
  // gave a place to store them. An empty stored token is not sent, so the first start asks the
  // user.
  const bool keepsGrant = version >= kRestoreTokenVersion && options.tokens != nullptr;
  if (keepsGrant) {
    devices.insert(QStringLiteral("persist_mode"), kPersistUntilRevoked);
    CLV_String token = options.tokens->LoadText(kRestoreTokenRecord);
    if (!token.AsStringView().empty()) {
      devices.insert(QStringLiteral("restore_token"), QString::fromUtf8(token.AsStringView()));
    }
  }
  const QDBusObjectPath sessionPath(session);
  const LVPortal::Response selected =
      LVPortal::Ask(options.bus, kRemoteDesktop, QStringLiteral("SelectDevices"),
                    {QVariant::fromValue(sessionPath)}, devices, options.answerTimeout);
  if (!selected.Granted()) return fail(Unavailable::kPortalRefused, selected.error);

  // Start may show the user a permission dialog, hence the longer timeout; the empty string is the
  // parent window.
  const LVPortal::Response started =
      LVPortal::Ask(options.bus, kRemoteDesktop, QStringLiteral("Start"),
                    {QVariant::fromValue(sessionPath), QString()}, {}, options.permissionTimeout);
  if (!started.Granted()) return fail(Unavailable::kPortalRefused, started.error);
  // A grant without the keyboard bit is of no use for typing, so it counts as a refusal.
  if ((started.results.value(QStringLiteral("devices")).toUInt() & kKeyboardDevice) == 0) {
    return fail(Unavailable::kPortalRefused, QStringLiteral("the desktop granted no keyboard"));
  }
  // The token is good for one session: each start hands out the next one.
  const QString next = started.results.value(QStringLiteral("restore_token")).toString();
  // A start that returns no new token leaves the stored one in place.
  if (keepsGrant && !next.isEmpty())
    options.tokens->StoreText(kRestoreTokenRecord, CLV_String(next.toStdString()));
  return opened;
}

// The options are copied without the token store pointer, because OpenForSession passes a store
// that lives only for the length of its own call.
PortalKeyboardSynthesizer::PortalKeyboardSynthesizer(const Options& options, QString session)
    : options_(options), session_(std::move(session)) {
  // The token store is the opener's: it is needed only while opening.
  options_.tokens = nullptr;
}

PortalKeyboardSynthesizer::~PortalKeyboardSynthesizer() {
  // This runs for every constructed object, including those Open gives up on after CreateSession,
  // so a half-set-up session is closed too; a failure is only logged.
  const QString error = LVPortal::Call(options_.bus, session_, LVPortal::kSessionInterface,
                                       QStringLiteral("Close"), {}, options_.answerTimeout);
  if (!error.isEmpty()) Log(QStringLiteral("the session did not close: %1").arg(error));
}

KeyboardSynthesizer::KeyStroke PortalKeyboardSynthesizer::MapCharacter(char32_t character, Layout) {
  // After a failed send the stroke is invalid, so a typing run finds that nothing can type the
  // rest instead of sending into a broken session.
  if (failed_) return {};
  // The keysym is the key: the desktop finds the key and the modifiers for it on its own layout.
  return KeyStroke{KeysymFor(character), 0, 0};
}

KeyboardSynthesizer::KeyStroke PortalKeyboardSynthesizer::ModifierKey(Modifier) {
  // No stroke here needs a modifier of its own.
  return {};
}

void PortalKeyboardSynthesizer::SendKeyEvent(const KeyStroke& stroke, bool down) {
  if (failed_ || !stroke.Valid()) return;
  // The keysym travels as an int; the last argument is the key state, 1 for pressed and 0 for
  // released.
  const QString error =
      LVPortal::Call(options_.bus, LVPortal::kPath, kRemoteDesktop, QStringLiteral("NotifyKeyboardKeysym"),
                     {QVariant::fromValue(QDBusObjectPath(session_)), QVariantMap(),
                      static_cast<int>(stroke.key), down ? 1u : 0u},
                     options_.answerTimeout);
  if (error.isEmpty()) return;
  Log(QStringLiteral("a key was not handed over: %1").arg(error));
  failed_ = true;
}

bool PortalKeyboardSynthesizer::IsModifierDown(Modifier) {
  // Other programs' keys are not to be seen, and this keyboard holds none down.
  return false;
}

std::optional<KeyboardSynthesizer::TimePoint> PortalKeyboardSynthesizer::NextKeyChange(
    KeySet&, std::chrono::milliseconds timeout) {
  // Sleeps the whole timeout and reports no change, since no key state is seen here; a caller
  // polling for key changes still gets its wait.
  std::this_thread::sleep_for(timeout);
  return std::nullopt;
}

void PortalKeyboardSynthesizer::Beep() {
  QApplication::beep();
}
