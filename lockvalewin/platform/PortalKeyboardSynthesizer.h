#pragma once
// Keystrokes on desktops whose compositor offers programs no virtual keyboard (GNOME, KDE
// Plasma): the desktop portal's remote desktop types them. Each key is handed over as the
// character's keysym, pressed and released, and the desktop finds the key for it. Opening asks
// the desktop for a keyboard session once; the desktop may ask the user. The portal gives back a
// restore token, kept in the protected storage, so that the next session is granted without
// asking again.
//
// The portal tells nothing about windows: the keys go to whatever window is in front when they
// arrive, no window can be brought forward and no title is known. Nor does it show the keys of
// other programs.

#include <QDBusConnection>
#include <QString>
#include <chrono>
#include <memory>

#include "platform/KeyboardSynthesizer.h"

class CLVProtectedStore;

class PortalKeyboardSynthesizer : public KeyboardSynthesizer {
 public:
  // Restore tokens came with version 2 of the interface; an older portal asks the user for every
  // session, which is too often for a program that types on a key.
  static constexpr uint32_t kRestoreTokenVersion = 2;
  static constexpr uint32_t kKeyboardDevice = 1;
  // persist_mode: the grant lasts until the user revokes it.
  static constexpr uint32_t kPersistUntilRevoked = 2;
  // The window the keys go to: whichever is in front.
  static constexpr WindowId kWindowInFront = 1;
  // The protected storage's record of the restore token.
  static constexpr char16_t kRestoreTokenRecord[] = u"PortalRemoteDesktopRestoreToken";
  static constexpr std::chrono::milliseconds kAnswerTimeout{5000};
  // Starting the session may wait for the user to answer the desktop's question.
  static constexpr std::chrono::milliseconds kPermissionTimeout{120000};

  struct Options {
    QDBusConnection bus = QDBusConnection::sessionBus();
    uint32_t minimumVersion = kRestoreTokenVersion;
    CLVProtectedStore* tokens = nullptr;  // not owned; none: no token is kept
    std::chrono::milliseconds answerTimeout = kAnswerTimeout;
    std::chrono::milliseconds permissionTimeout = kPermissionTimeout;
  };

  // Whether the portal offers a keyboard through a remote desktop of at least the version.
  static bool Offered(const QDBusConnection& bus, uint32_t minimumVersion, std::chrono::milliseconds timeout);
  // A started keyboard session; null with the reason when the portal offers none or the request
  // was refused, cancelled or not answered in time (kPortalRefused).
  static std::unique_ptr<PortalKeyboardSynthesizer> Open(const Options& options, Unavailable* why);
  ~PortalKeyboardSynthesizer() override;
  PortalKeyboardSynthesizer(const PortalKeyboardSynthesizer&) = delete;
  PortalKeyboardSynthesizer& operator=(const PortalKeyboardSynthesizer&) = delete;

  // The keysym the desktop is handed for a character: its own, or the Unicode keysym.
  static uint32_t KeysymFor(char32_t character);

  Layout CurrentLayout() override { return 0; }
  Layout LayoutOfWindow(WindowId) override { return 0; }
  void ActivateLayout(Layout) override {}
  KeyStroke MapCharacter(char32_t character, Layout layout) override;
  KeyStroke ModifierKey(Modifier modifier) override;
  void SendKeyEvent(const KeyStroke& stroke, bool down) override;
  void ReturnLentKeys() override {}
  bool IsModifierDown(Modifier modifier) override;
  bool CapsLockOn() override { return false; }
  bool CapsLockKeyDown() override { return false; }
  KeySet KeysDown() override { return {}; }
  KeySet ControlKeys() override { return {}; }
  std::optional<TimePoint> NextKeyChange(KeySet& keys, std::chrono::milliseconds timeout) override;
  bool SeesKeysOfOtherPrograms() const override { return false; }
  bool TellsWindowInFront() const override { return false; }
  WindowId ForegroundWindow() override { return kWindowInFront; }
  QString WindowTitle(WindowId) override { return {}; }
  bool BringToFront(WindowId window) override { return window == kWindowInFront; }
  void Beep() override;

  // Whether a key could not be handed over (the session ended or the portal failed): every
  // character after it counts as one that cannot be typed.
  bool Failed() const { return failed_; }
  QString SessionHandle() const { return session_; }

 private:
  PortalKeyboardSynthesizer(const Options& options, QString session);

  Options options_;
  QString session_;
  bool failed_ = false;
};
