#pragma once
// Typing an entry's user name and password into another program: the characters of the user
// name, a Tab, the characters of the password, each as the key that makes it on the target's
// layout. With substitution on, § switches slow typing on and off, « and • type Tab, ¶ types
// Enter and ∞ pauses: the run stops after it and the next run resumes there.

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/KeyboardSynthesizer.h"
#include "runtime/CLV_Clock.h"

class CAppSettings;

struct LVAutoTypeOptions {
  bool substitute = true;
  bool startBeep = false;
  bool endBeep = false;
  std::chrono::milliseconds fastDelay{10};
  std::chrono::milliseconds slowDelay{150};

  // The settings as they are now, with the delays read afresh from the registry stand-in.
  static LVAutoTypeOptions Current(const CAppSettings& settings);
};

class LVAutoTyper {
 public:
  static constexpr int kCompleted = -1;
  static constexpr int kKeyFailed = -2;
  static constexpr char16_t kSlowToggle = u'\u00A7';
  static constexpr char16_t kTabGuillemet = u'\u00AB';
  static constexpr char16_t kTabBullet = u'\u2022';
  static constexpr char16_t kEnterPilcrow = u'\u00B6';
  static constexpr char16_t kPause = u'\u221E';
  static constexpr std::chrono::milliseconds kAfterTab{250};
  static constexpr std::chrono::milliseconds kAroundModifier{10};
  static constexpr std::chrono::seconds kHandsOffLimit{5};
  // How often the modifiers are looked at while the user's hands are still on them.
  static constexpr std::chrono::milliseconds kHandsOffPoll{10};

  // The clock times the run's waits; tests give one that does not really wait.
  LVAutoTyper(KeyboardSynthesizer& keyboard, CLV_Clock& clock) : keyboard_(keyboard), clock_(clock) {}

  // Types what follows the first `resume` characters (counted over the user name and then the
  // password) into the target window's layout. kCompleted when all was typed, kKeyFailed when a key
  // could not be typed, else the 1-based position of the pause character that stopped the run.
  int Type(int resume, KeyboardSynthesizer::WindowId target, const std::u16string& userName,
           const std::u16string& password, const LVAutoTypeOptions& options);
  // One key with the modifiers it needs, once the user's hands are off Shift, Ctrl, Alt and Caps
  // Lock; false when that does not happen within 5 seconds, at once when Alt is held, or when the
  // stroke is not valid.
  bool SendKey(const KeyboardSynthesizer::KeyStroke& stroke, bool slow, const LVAutoTypeOptions& options);

 private:
  bool WaitForHandsOff();

  KeyboardSynthesizer& keyboard_;
  CLV_Clock& clock_;
};
