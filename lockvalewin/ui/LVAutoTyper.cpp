#include "ui/LVAutoTyper.h"

#include <array>
#include <string>

#include "app/CAppSettings.h"
#include "app/CRegistrySettings.h"

namespace {

using Modifier = KeyboardSynthesizer::Modifier;

// The characters of a UTF-16 text as code points: a character outside the basic plane is one
// character, typed with one key. A lone surrogate stays what it is and cannot be typed.
template <class Visit>
bool ForEachCharacter(const std::u16string& text, Visit&& visit) {
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    if (!visit(c)) return false;
  }
  return true;
}

// The characters a run from `resume` on types, as typed: the marks that steer the run are not
// among them, those that stand for Tab and Enter stand for them, and the Tab between the fields is.
std::u32string CharactersToType(int resume, const std::u16string& userName, const std::u16string& password,
                                bool substitute) {
  std::u32string typed;
  int position = 0;
  bool paused = false;
  for (const std::u16string* text : {&userName, &password}) {
    if (text == &password && !userName.empty()) typed += U'\t';
    ForEachCharacter(*text, [&](char32_t c) {
      if (++position <= resume) return true;
      if (substitute) {
        if (c == LVAutoTyper::kPause) {
          paused = true;
          return false;
        }
        if (c == LVAutoTyper::kSlowToggle) return true;
        if (c == LVAutoTyper::kTabGuillemet || c == LVAutoTyper::kTabBullet) c = U'\t';
        if (c == LVAutoTyper::kEnterPilcrow) c = U'\r';
      }
      typed += c;
      return true;
    });
    if (paused) break;
  }
  return typed;
}

// Gives back the lent keys and puts the program's own layout back however the run ends.
class LayoutRestorer {
 public:
  LayoutRestorer(KeyboardSynthesizer& keyboard, KeyboardSynthesizer::Layout own)
      : keyboard_(keyboard), own_(own) {}
  ~LayoutRestorer() {
    keyboard_.ReturnLentKeys();
    keyboard_.ActivateLayout(own_);
  }
  LayoutRestorer(const LayoutRestorer&) = delete;
  LayoutRestorer& operator=(const LayoutRestorer&) = delete;

 private:
  KeyboardSynthesizer& keyboard_;
  KeyboardSynthesizer::Layout own_;
};

}  // namespace

LVAutoTypeOptions LVAutoTypeOptions::Current(const CAppSettings& settings) {
  const CRegistrySettings registry = CRegistrySettings::Read();
  LVAutoTypeOptions options;
  options.substitute = settings.autoTypeSubstitute;
  options.startBeep = settings.autoTypeStartBeep;
  options.endBeep = settings.autoTypeEndBeep;
  options.fastDelay = std::chrono::milliseconds(registry.autoFastDelay);
  options.slowDelay = std::chrono::milliseconds(registry.autoSlowDelay);
  return options;
}

int LVAutoTyper::Type(int resume, KeyboardSynthesizer::WindowId target, const std::u16string& userName,
                      const std::u16string& password, const LVAutoTypeOptions& options) {
  const LayoutRestorer restorer(keyboard_, keyboard_.CurrentLayout());
  keyboard_.PrepareCharacters(CharactersToType(resume, userName, password, options.substitute));
  const KeyboardSynthesizer::Layout layout = keyboard_.LayoutOfWindow(target);
  keyboard_.ActivateLayout(layout);
  if (options.startBeep) keyboard_.Beep();

  bool slow = false;
  int position = 0;
  int result = kCompleted;
  const auto type = [&](char32_t c) {
    if (!SendKey(keyboard_.MapCharacter(c, layout), slow, options)) return false;
    if (c == U'\t') clock_.SleepFor(kAfterTab);
    return true;
  };
  // One pass over a text; the last character it held (as substituted), or nothing when the run
  // ends inside it with `result` set.
  const auto pass = [&](const std::u16string& text) -> std::optional<char32_t> {
    char32_t last = 0;
    const bool whole = ForEachCharacter(text, [&](char32_t c) {
      ++position;
      last = c;
      if (position <= resume) return true;
      if (options.substitute) {
        if (c == kSlowToggle) {
          slow = !slow;
          return true;
        }
        if (c == kTabGuillemet || c == kTabBullet) c = U'\t';
        if (c == kEnterPilcrow) c = U'\r';
        if (c == kPause) {
          result = position;
          return false;
        }
        last = c;
      }
      if (!type(c)) {
        result = kKeyFailed;
        return false;
      }
      return true;
    });
    if (!whole) return std::nullopt;
    return last;
  };

  const std::optional<char32_t> lastOfUserName = pass(userName);
  if (!lastOfUserName) return result;
  // The Tab between the two fields, unless the user name ends by moving on itself (Tab, Enter) or
  // pauses there. A run resumed after the end of the user name typed (or left out) the separator
  // before its pause already and does not type it again.
  const bool separatorDone = position <= resume;
  const char32_t last = *lastOfUserName;
  if (!userName.empty() && !separatorDone && last != U'\t' && last != U'\r' &&
      !(options.substitute && last == kPause)) {
    if (!type(U'\t')) return kKeyFailed;
  }
  if (!pass(password)) return result;
  if (options.endBeep) keyboard_.Beep();
  return kCompleted;
}

bool LVAutoTyper::WaitForHandsOff() {
  const auto start = clock_.Now();
  for (;;) {
    // Alt held turns keys into menu commands of the target: give up at once.
    if (keyboard_.IsModifierDown(Modifier::kAlt)) return false;
    if (!keyboard_.IsModifierDown(Modifier::kShift) && !keyboard_.CapsLockOn() &&
        !keyboard_.CapsLockKeyDown() && !keyboard_.IsModifierDown(Modifier::kCtrl) &&
        !keyboard_.IsModifierDown(Modifier::kAltGr)) {
      return true;
    }
    if (clock_.Now() - start >= kHandsOffLimit) return false;
    clock_.SleepFor(kHandsOffPoll);
  }
}

bool LVAutoTyper::SendKey(const KeyboardSynthesizer::KeyStroke& stroke, bool slow,
                          const LVAutoTypeOptions& options) {
  if (!stroke.Valid()) return false;
  if (!WaitForHandsOff()) return false;
  const std::chrono::milliseconds delay = slow ? options.slowDelay : options.fastDelay;
  for (Modifier modifier : KeyboardSynthesizer::kModifiers) {
    if (!stroke.Needs(modifier)) continue;
    keyboard_.SendKeyEvent(keyboard_.ModifierKey(modifier), true);
    clock_.SleepFor(kAroundModifier);
  }
  keyboard_.SendKeyEvent(stroke, true);
  clock_.SleepFor(delay);
  keyboard_.SendKeyEvent(stroke, false);
  for (auto it = std::rbegin(KeyboardSynthesizer::kModifiers);
       it != std::rend(KeyboardSynthesizer::kModifiers); ++it) {
    if (!stroke.Needs(*it)) continue;
    clock_.SleepFor(kAroundModifier);
    keyboard_.SendKeyEvent(keyboard_.ModifierKey(*it), false);
  }
  clock_.SleepFor(delay);
  return true;
}
