#pragma once
// A keyboard for tests of typing: it records every key event with the time of a test clock, and
// a test sets the state of the modifiers, the window in front and the key changes the Ctrl
// watcher will see. Its layout has every character on a key of its own; capitals and the
// shifted symbols of a US keyboard need Shift, "€" needs AltGr on "e", and the characters of
// `untypable` have no key at all. Instances made by one factory share one world, as connections
// to one display do.

#include <QString>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/KeyboardSynthesizer.h"
#include "support/TestClock.h"
#include "ui/LVAutoTyper.h"

struct KeyEvent {
  std::chrono::milliseconds at;
  KeyboardSynthesizer::KeyCode key;
  bool down;
};

struct KeyboardWorld {
  static constexpr KeyboardSynthesizer::KeyCode kModifierKeyBase = 0xF0000;
  static constexpr KeyboardSynthesizer::Layout kOwnLayout = 0;
  static constexpr KeyboardSynthesizer::Layout kTargetLayout = 1;

  std::mutex lock;
  TestClock* clock = nullptr;
  std::vector<KeyEvent> events;
  std::vector<KeyboardSynthesizer::Layout> activations;
  KeyboardSynthesizer::Layout layout = kOwnLayout;
  std::u32string untypable;
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool capsOn = false;
  bool capsKey = false;
  KeyboardSynthesizer::WindowId front = 0;
  std::map<KeyboardSynthesizer::WindowId, QString> titles;
  std::vector<KeyboardSynthesizer::WindowId> broughtToFront;
  // The window asked to come forward does not (closed, or the desktop refuses).
  bool frontRefused = false;
  int beeps = 0;
  // The windows are named the way a Wayland compositor names them, not by the display's ids.
  bool compositorNames = false;
  int lentKeysReturned = 0;
  // Key changes for the Ctrl watcher: (time, key, down).
  std::deque<std::tuple<std::chrono::milliseconds, KeyboardSynthesizer::KeyCode, bool>> changes;
  std::chrono::steady_clock::time_point changeEpoch = std::chrono::steady_clock::now();
  // Called after each key event, with the world locked.
  std::function<void(const KeyEvent&)> onKey;

  static constexpr KeyboardSynthesizer::KeyCode kLeftControl = 37;
  static constexpr KeyboardSynthesizer::KeyCode kKeyC = 54;
};

class RecordingKeyboard : public KeyboardSynthesizer {
 public:
  explicit RecordingKeyboard(std::shared_ptr<KeyboardWorld> world) : world_(std::move(world)) {}

  static constexpr std::u32string_view kShifted = U"~!@#$%^&*()_+{}|:\"<>?";
  static constexpr std::u32string_view kUnshifted = U"`1234567890-=[]\\;',./";

  Layout CurrentLayout() override { return Locked()->layout; }
  Layout LayoutOfWindow(WindowId) override { return KeyboardWorld::kTargetLayout; }
  void ActivateLayout(Layout layout) override {
    auto world = Locked();
    world->layout = layout;
    world->activations.push_back(layout);
  }
  KeyStroke MapCharacter(char32_t c, Layout layout) override {
    auto world = Locked();
    if (layout != world->layout || world->untypable.find(c) != std::u32string::npos) return {};
    if (c >= U'A' && c <= U'Z') return {c - U'A' + U'a', KeyStroke::Bit(Modifier::kShift), 0};
    if (const size_t at = kShifted.find(c); at != kShifted.npos) {
      return {kUnshifted[at], KeyStroke::Bit(Modifier::kShift), 0};
    }
    if (c == U'€') return {U'e', KeyStroke::Bit(Modifier::kAltGr), 0};
    return {c, 0, 0};
  }
  KeyStroke ModifierKey(Modifier modifier) override {
    return {KeyboardWorld::kModifierKeyBase + static_cast<KeyCode>(modifier), 0, 0};
  }
  void ReturnLentKeys() override { ++Locked()->lentKeysReturned; }
  void SendKeyEvent(const KeyStroke& stroke, bool down) override {
    auto world = Locked();
    const KeyEvent event{world->clock != nullptr ? world->clock->Elapsed() : std::chrono::milliseconds(0),
                         stroke.key, down};
    world->events.push_back(event);
    if (world->onKey) world->onKey(event);
  }
  bool IsModifierDown(Modifier modifier) override {
    auto world = Locked();
    if (modifier == Modifier::kShift) return world->shift;
    if (modifier == Modifier::kCtrl) return world->ctrl;
    if (modifier == Modifier::kAlt) return world->alt;
    return false;
  }
  bool CapsLockOn() override { return Locked()->capsOn; }
  bool CapsLockKeyDown() override { return Locked()->capsKey; }
  KeySet KeysDown() override { return {}; }
  KeySet ControlKeys() override {
    KeySet keys;
    keys.set(KeyboardWorld::kLeftControl);
    return keys;
  }
  std::optional<TimePoint> NextKeyChange(KeySet& keys, std::chrono::milliseconds timeout) override {
    {
      auto world = Locked();
      if (!world->changes.empty()) {
        const auto [at, key, down] = world->changes.front();
        world->changes.pop_front();
        keys.set(key, down);
        return world->changeEpoch + at;
      }
    }
    std::this_thread::sleep_for(std::min(timeout, std::chrono::milliseconds(5)));
    return std::nullopt;
  }
  WindowId ForegroundWindow() override { return Locked()->front; }
  QString WindowTitle(WindowId window) override {
    auto world = Locked();
    const auto it = world->titles.find(window);
    return it == world->titles.end() ? QString() : it->second;
  }
  bool BringToFront(WindowId window) override {
    auto world = Locked();
    world->broughtToFront.push_back(window);
    if (world->frontRefused) return false;
    world->front = window;
    return true;
  }
  void Beep() override { ++Locked()->beeps; }
  bool SeesKeysOfOtherPrograms() const override { return !world_->compositorNames; }

 private:
  struct Guard {
    std::unique_lock<std::mutex> hold;
    KeyboardWorld* world;
    KeyboardWorld* operator->() const { return world; }
  };
  Guard Locked() { return Guard{std::unique_lock<std::mutex>(world_->lock), world_.get()}; }

  std::shared_ptr<KeyboardWorld> world_;
};

// One typed character as the target program gets it, with how long its key was held and the
// pause from its release to the next key's press (or the end of the recording).
struct TypedKey {
  char32_t character;
  std::chrono::milliseconds held;
  std::chrono::milliseconds pauseAfter;
};

// Reads the recording back as the target would: modifiers applied to the keys pressed while they
// are down; Enter comes out as "\r".
inline std::vector<TypedKey> TypedKeys(const std::vector<KeyEvent>& events, std::chrono::milliseconds end) {
  using Modifier = KeyboardSynthesizer::Modifier;
  std::vector<TypedKey> typed;
  bool modifiers[4] = {};
  std::chrono::milliseconds pressedAt{0};
  for (const KeyEvent& event : events) {
    if (event.key >= KeyboardWorld::kModifierKeyBase) {
      modifiers[event.key - KeyboardWorld::kModifierKeyBase] = event.down;
      continue;
    }
    if (event.down) {
      if (!typed.empty()) typed.back().pauseAfter = event.at - typed.back().pauseAfter;
      char32_t c = event.key;
      if (modifiers[static_cast<int>(Modifier::kShift)]) {
        if (c >= U'a' && c <= U'z') c = c - U'a' + U'A';
        if (const size_t at = RecordingKeyboard::kUnshifted.find(c); at != std::u32string_view::npos) {
          c = RecordingKeyboard::kShifted[at];
        }
      }
      if (modifiers[static_cast<int>(Modifier::kAltGr)] && c == U'e') c = U'€';
      typed.push_back({c, std::chrono::milliseconds(0), std::chrono::milliseconds(0)});
      pressedAt = event.at;
    } else if (!typed.empty()) {
      typed.back().held = event.at - pressedAt;
      typed.back().pauseAfter = event.at;  // the release time until the next press is known
    }
  }
  if (!typed.empty()) typed.back().pauseAfter = end - typed.back().pauseAfter;
  return typed;
}

inline std::u32string TextOf(const std::vector<TypedKey>& typed) {
  std::u32string text;
  for (const TypedKey& key : typed) text += key.character;
  return text;
}
