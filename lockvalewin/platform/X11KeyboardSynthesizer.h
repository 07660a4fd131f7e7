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
  // Programs read a changed keyboard map only when they get to the change, and then read the
  // map as it is at that moment, not as it was when the key was pressed. So a lent key keeps its
  // symbol for the rest of the run (the next character off the layout takes another spare key, a
  // repeated one the same), and all are given back only at the end of the run, after the target
  // has had time to catch up. A new symbol gets a moment to reach the programs before its key is
  // pressed.
  static constexpr std::chrono::milliseconds kLentKeySettle{50};
  static constexpr std::chrono::milliseconds kBeforeReturningLentKeys{400};

  // Connects to the display of $DISPLAY; null with the reason when that cannot be done.
  static std::unique_ptr<X11KeyboardSynthesizer> Open(Unavailable* why);
  ~X11KeyboardSynthesizer() override;

  Layout CurrentLayout() override;
  Layout LayoutOfWindow(WindowId window) override;
  void ActivateLayout(Layout layout) override;
  KeyStroke MapCharacter(char32_t character, Layout layout) override;
  KeyStroke ModifierKey(Modifier modifier) override;
  void SendKeyEvent(const KeyStroke& stroke, bool down) override;
  void ReturnLentKeys() override;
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
  KeyCode SpareKeyFor(uint32_t symbol);
  void Lend(KeyCode key, uint32_t symbol);

  std::unique_ptr<Connection> x_;
  std::mutex recordedLock_;
  std::deque<std::pair<unsigned, bool>> recorded_;
};
