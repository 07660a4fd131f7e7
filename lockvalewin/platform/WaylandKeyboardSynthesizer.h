#pragma once
// Keystrokes on Wayland compositors built on wlroots (sway, Hyprland, river, labwc): the keys come
// from a virtual keyboard of the program's own, whose keymap it writes itself. Before a run the
// keymap is made of exactly the characters the run types, one key each, so that every character
// (non-Latin, outside the basic plane) is typed whatever the user's layout; afterwards the seat's
// own keymap goes back to the virtual keyboard, so that the programs it typed into are left with
// the user's layout. The window in front, its title and activating a window come from the
// compositor's list of toplevel windows. Nothing on Wayland lets a program see keys pressed in
// other programs: the Ctrl watcher has nothing to look at here.
//
// A seat that has no keyboard yet gets one with this virtual keyboard, and each program takes its
// own end of the seat's keyboard only when it hears of that, on its own time: keys sent before then
// never reach it. On a desktop somebody types on the seat has a keyboard long before; and the
// virtual keyboard is made when the synthesizer opens (with the auto-type window), not at the first
// key.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/KeyboardSynthesizer.h"

class WaylandKeyboardSynthesizer : public KeyboardSynthesizer {
 public:
  // How long the compositor may take to answer one request before the connection counts as dead.
  static constexpr std::chrono::milliseconds kAnswerTimeout{2000};
  // How long a window asked to come forward may take to become the active one.
  static constexpr std::chrono::milliseconds kActivationTimeout{2000};
  // The window in front when the compositor keeps no list of windows: whatever has the focus.
  static constexpr WindowId kFocusedWindow = 1;

  // Connects to the compositor of $WAYLAND_DISPLAY; null with the reason when it offers no
  // virtual keyboard (or there is none).
  static std::unique_ptr<WaylandKeyboardSynthesizer> Open(Unavailable* why);
  ~WaylandKeyboardSynthesizer() override;

  Layout CurrentLayout() override;
  Layout LayoutOfWindow(WindowId window) override;
  void ActivateLayout(Layout layout) override;
  void PrepareCharacters(const std::u32string& characters) override;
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
  bool SeesKeysOfOtherPrograms() const override { return false; }
  WindowId ForegroundWindow() override;
  QString WindowTitle(WindowId window) override;
  bool BringToFront(WindowId window) override;
  void Beep() override;

  // Whether the compositor lists its windows (else the window in front is kFocusedWindow).
  bool ListsWindows() const;
  // The keymap the virtual keyboard holds now, as uploaded (XKB text format).
  std::string UploadedKeymap() const;
  // The keymap handed back after a run: the seat's, or the system's default when the seat sent none.
  std::string UserKeymap() const;
  // The keymap text holding one key per symbol, key codes from kFirstKeyCode on (public for tests).
  static std::string KeymapFor(const std::vector<uint32_t>& symbols);
  static constexpr KeyCode kFirstKeyCode = 10;
  static constexpr size_t kMaxKeys = 255 - kFirstKeyCode + 1;

  // The compositor connection (public for its C callbacks only).
  struct Connection;

 private:
  explicit WaylandKeyboardSynthesizer(std::unique_ptr<Connection> connection);
  bool Upload(const std::string& keymap);

  std::unique_ptr<Connection> wl_;
};
