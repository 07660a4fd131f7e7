#pragma once
// What typing into another program needs from the window system: the keyboard layout in force,
// the key (and the modifiers) that produce a character on it, pressing and releasing keys, the
// state of the modifiers and of every key, the window in front with its title, bringing a window
// to the front, and a beep. One connection to the window system per object: the Ctrl watcher
// thread opens its own.

#include <QString>
#include <bitset>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class KeyboardSynthesizer {
 public:
  using WindowId = uint64_t;  // 0: no window
  using Layout = uint32_t;
  using KeyCode = uint32_t;  // 0: no key
  using KeySet = std::bitset<256>;
  using TimePoint = std::chrono::steady_clock::time_point;

  // In the order they are pressed (and released the other way round).
  enum class Modifier { kShift, kCtrl, kAlt, kAltGr };
  static constexpr Modifier kModifiers[] = {Modifier::kShift, Modifier::kCtrl, Modifier::kAlt,
                                            Modifier::kAltGr};

  // A key with the modifiers that make it produce one character. A character the layout has no key
  // for borrows a spare key: it is lent the character's symbol for the time of one stroke.
  struct KeyStroke {
    KeyCode key = 0;
    uint32_t modifiers = 0;       // one bit per Modifier
    uint32_t borrowedSymbol = 0;  // non-zero: the symbol the key is lent
    bool Valid() const { return key != 0; }
    bool Needs(Modifier modifier) const { return (modifiers & Bit(modifier)) != 0; }
    static uint32_t Bit(Modifier modifier) { return 1u << static_cast<unsigned>(modifier); }
  };

  // kPortalRefused: the desktop's portal could type, but the user (or the desktop) did not allow it
  // or did not answer in time.
  enum class Unavailable { kNone, kWaylandOnly, kNoDisplay, kNoKeyboardExtension, kPortalRefused };

  virtual ~KeyboardSynthesizer() = default;

  // The layout in force now (the program's own), and the one a window types with.
  virtual Layout CurrentLayout() = 0;
  virtual Layout LayoutOfWindow(WindowId window) = 0;
  virtual void ActivateLayout(Layout layout) = 0;
  // The characters a typing run is about to type (Tab and Enter included), before the first is
  // mapped: a keyboard that makes its keymap for the run makes it of these.
  virtual void PrepareCharacters(const std::u32string& characters) { static_cast<void>(characters); }
  // The key for a character on the layout; an invalid stroke when nothing can type it.
  virtual KeyStroke MapCharacter(char32_t character, Layout layout) = 0;
  // The key that holds a modifier down, as a stroke of its own.
  virtual KeyStroke ModifierKey(Modifier modifier) = 0;
  // Presses or releases the stroke's key alone (its modifiers are pressed as keys of their own).
  virtual void SendKeyEvent(const KeyStroke& stroke, bool down) = 0;
  // Gives back the spare keys lent during a typing run, once the target has had time to read
  // what they typed.
  virtual void ReturnLentKeys() = 0;

  virtual bool IsModifierDown(Modifier modifier) = 0;
  virtual bool CapsLockOn() = 0;
  virtual bool CapsLockKeyDown() = 0;
  virtual KeySet KeysDown() = 0;
  virtual KeySet ControlKeys() = 0;
  // Waits up to the timeout for one key to go down or up and applies that change to keys; the
  // time of the change, or nothing when none came. Each change is reported on its own, so that a
  // key pressed and released at once between two looks is still seen.
  virtual std::optional<TimePoint> NextKeyChange(KeySet& keys, std::chrono::milliseconds timeout) = 0;
  // Whether the keys above are those of the whole desktop; on Wayland a program sees only its own.
  virtual bool SeesKeysOfOtherPrograms() const { return true; }

  // Whether the window in front (and its title) can be known and brought forward; where not, the
  // keys go to whatever window is in front when they arrive.
  virtual bool TellsWindowInFront() const { return true; }
  virtual WindowId ForegroundWindow() = 0;
  virtual QString WindowTitle(WindowId window) = 0;
  virtual bool BringToFront(WindowId window) = 0;
  virtual void Beep() = 0;

  using Factory = std::function<std::unique_ptr<KeyboardSynthesizer>(Unavailable* why)>;
  // A new connection to the window system, or null with the reason.
  static std::unique_ptr<KeyboardSynthesizer> Open(Unavailable* why = nullptr);
  // Replaces what Open makes (an empty factory restores the window system's).
  static void SetFactory(Factory factory);
};
