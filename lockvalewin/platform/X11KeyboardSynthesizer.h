#pragma once
// Keystrokes on X11 (XWayland included): keys are pressed through the XTest extension, characters
// are found on the keyboard map of XKB's current group, and a character the map lacks is typed
// through a spare key that is lent its symbol for one stroke and given back afterwards. The window
// in front and bringing one forward go through the window manager's standard hints when a window
// manager runs, else through the input focus. Key changes for the Ctrl watcher come from the
// RECORD extension, which sees every press however short; without it the keys are polled.

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/KeyboardSynthesizer.h"

class X11KeyboardSynthesizer : public KeyboardSynthesizer {
 public:
  // How long a lent key's new symbol is given to reach the programs before it is pressed, and
  // its stroke before the symbol is taken back: programs read the changed map only when they see
  // the change, and read the map as it is then.
  static constexpr std::chrono::milliseconds kLentKeySettle{50};

  // Connects to the display of $DISPLAY; null with the reason when that cannot be done.
  static std::unique_ptr<X11KeyboardSynthesizer> Open(Unavailable* why);
  ~X11KeyboardSynthesizer() override;

  Layout CurrentLayout() override;
  Layout LayoutOfWindow(WindowId window) override;
  void ActivateLayout(Layout layout) override;
  KeyStroke MapCharacter(char32_t character, Layout layout) override;
  KeyStroke ModifierKey(Modifier modifier) override;
  void SendKeyEvent(const KeyStroke& stroke, bool down) override;
  bool IsModifierDown(Modifier modifier) override;
  bool CapsLockOn() override;
  bool CapsLockKeyDown() override;
  KeySet KeysDown() override;
  KeySet ControlKeys() override;
  std::optional<TimePoint> NextKeyChange(KeySet& keys, std::chrono::milliseconds timeout) override;
  WindowId ForegroundWindow() override;
  QString WindowTitle(WindowId window) override;
  bool BringToFront(WindowId window) override;
  void Beep() override;

  // Called by the RECORD extension for each key event (public for its C callback only).
  void OnRecordedKey(unsigned keycode, bool down);

 private:
  struct Connection;
  explicit X11KeyboardSynthesizer(std::unique_ptr<Connection> connection);
  void ReadKeyboardMap();
  bool StartRecording();
  KeyCode NextSpareKey();

  std::unique_ptr<Connection> x_;
  std::mutex recordedLock_;
  std::deque<std::pair<unsigned, bool>> recorded_;
};
