// The typing routine and the Ctrl gesture against a recording keyboard and a test clock: what the
// target program receives, how long each key is held and what waits come between them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingKeyboard.h"
#include "ui/LVAutoTyper.h"
#include "ui/LVCtrlWatcher.h"

namespace {

using namespace std::chrono_literals;
using Modifier = KeyboardSynthesizer::Modifier;

// Encodes code points as UTF-8 by range: one byte below 0x80, two below 0x800, three below
// 0x10000, and four above that. For example, U+20AC takes the three-byte branch and gives 0xE2
// 0x82 0xAC. Both sides of the text comparison go through this encoder, so a mismatch shows as
// bytes of UTF-8.
std::string Utf8(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      // The four-byte form is reached by the case "characters outside the basic plane" with
      // U+1F600. The lead byte keeps the top three of its 21 bits.
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Each test gets one world shared with one recording keyboard. SetUp points the world at the
// fixture's clock, so every recorded key time is test-clock time.
class TypingTest : public ::testing::Test {
 protected:
  void SetUp() override { world_->clock = &clock_; }

  // Builds a fresh LVAutoTyper on every call, so changes to options_ made between calls apply to
  // the next run. The cases below expect -1 for a run that typed everything, -2 for a failure, and
  // 5 when a pause stopped the run at that position.
  int Type(int resume, const std::u16string& userName, const std::u16string& password) {
    LVAutoTyper typer(keyboard_, clock_);
    return typer.Type(resume, kTarget, userName, password, options_);
  }
  // Uses the clock's current time as the end of the recording, so the last key's pauseAfter runs
  // up to now.
  std::vector<TypedKey> Typed() const { return TypedKeys(world_->events, clock_.Elapsed()); }

  static constexpr KeyboardSynthesizer::WindowId kTarget = 77;
  // Declared before keyboard_ because members are built in declaration order, and keyboard_ needs
  // the world already made.
  std::shared_ptr<KeyboardWorld> world_ = std::make_shared<KeyboardWorld>();
  RecordingKeyboard keyboard_{world_};
  TestClock clock_;
  LVAutoTypeOptions options_;
};

// One row of the table. `typed` is the text the target reads back, with Tab as "\t" and Enter as
// "\r". `result` is compared with Type's return.
struct TypingCase {
  const char* name;
  std::u16string userName;
  std::u16string password;
  bool substitute;
  int resume;
  int result;
  std::u32string typed;
  // 'f' fast, 's' slow, per typed key; empty: all fast.
  std::string speeds = {};
  // Scripts the user's hands on the keyboard.
  std::function<void(KeyboardWorld&, TestClock&)> hands = {};
  // The elapsed time on the test clock must lie between these two bounds. The defaults, max and 0,
  // leave it unbounded.
  std::chrono::milliseconds elapsedAtMost = std::chrono::milliseconds::max();
  std::chrono::milliseconds elapsedAtLeast = std::chrono::milliseconds(0);
};

// A function-local static, so the table is built once, on first use. The Caps Lock and Ctrl cases
// expect 5000 to 5010 ms, so the run gives up after five seconds of test time.
const std::vector<TypingCase>& TypingCases() {
  static const std::vector<TypingCase> cases = {
      {"five letters and two characters", u"alice", u"x!", true, 0, -1, U"alice\tx!"},
      {"Enter ends the user name: no Tab", u"bob\u00B6", u"pw", true, 0, -1, U"bob\rpw"},
      {"pause after the user name", u"abc\u00B6\u221E", u"pw", true, 0, 5, U"abc\r"},
      {"resumed after the pause: no Tab", u"abc\u00B6\u221E", u"pw", true, 5, -1, U"pw"},
      {"empty user name: no leading Tab", u"", u"secret", true, 0, -1, U"secret"},
      {"section sign types slowly until the next", u"u", u"a\u00A7bc\u00A7d", true, 0, -1, U"u\tabcd",
       "fffssf"},
      {"guillemet and bullet type Tab", u"a\u00AB", u"b\u2022c", true, 0, -1, U"a\tb\tc"},
      {"substitution off: the bullet is typed as itself", u"me\u00B6", u"\u2022\u00A7\u221E", false, 0, -1,
       U"me\u00B6\t\u2022\u00A7\u221E"},
      {"pause inside the password, then resumed", u"me", u"ab\u221Ecd", true, 0, 5, U"me\tab"},
      {"resumed inside the password: the user name and the separator are not typed again", u"me",
       u"ab\u221Ecd", true, 5, -1, U"cd"},
      {"characters outside the basic plane are one key each", u"\U0001F600", u"\u20AC", true, 0, -1,
       U"\U0001F600\t\u20AC"},
      {"a character without a key fails the run; what came before stays typed", u"ok", u"a\u4E2Db", true, 0,
       -2, U"ok\ta", "", [](KeyboardWorld& world, TestClock&) { world.untypable = U"\u4E2D"; }},
      {"Caps Lock on: gives up after 5 seconds, typing nothing", u"me", u"pw", true, 0, -2, U"", "",
       [](KeyboardWorld& world, TestClock&) { world.capsOn = true; }, 5010ms, 5000ms},
      {"Caps Lock switched off after 2 seconds: typing goes on", u"me", u"pw", true, 0, -1, U"me\tpw", "",
       [](KeyboardWorld& world, TestClock& clock) {
         // onSleep fires as the typer sleeps on the test clock. Once the sleeping reaches 2000 ms,
         // Caps Lock goes off, so the run takes at least 2 s and then types all of "me\tpw".
         world.capsOn = true;
         clock.onSleep = [&world](std::chrono::milliseconds at) {
           if (at >= 2000ms) world.capsOn = false;
         };
       },
       std::chrono::milliseconds::max(), 2000ms},
      {"Shift held: waits, then types once it is let go", u"me", u"", true, 0, -1, U"me\t", "",
       [](KeyboardWorld& world, TestClock& clock) {
         // Shift is let go at 300 ms of test time. With an empty password, the expected text is
         // only "me\t".
         world.shift = true;
         clock.onSleep = [&world](std::chrono::milliseconds at) {
           if (at >= 300ms) world.shift = false;
         };
       },
       std::chrono::milliseconds::max(), 300ms},
      {"Alt held: fails at once", u"me", u"pw", true, 0, -2, U"", "",
       [](KeyboardWorld& world, TestClock&) { world.alt = true; }, 0ms},
      {"Ctrl held for good: gives up after 5 seconds", u"", u"pw", true, 0, -2, U"", "",
       [](KeyboardWorld& world, TestClock&) { world.ctrl = true; }, 5010ms, 5000ms},
  };
  return cases;
}

// Every case is run inside this single test, so a failure message names the case through
// SCOPED_TRACE.
TEST_F(TypingTest, TheTargetGetsWhatTheEdgeCasesSay) {
  for (const TypingCase& c : TypingCases()) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh world, a reset clock and a keyboard rebuilt on the new world. Events,
    // activations and counters therefore never carry over from one case to the next.
    world_ = std::make_shared<KeyboardWorld>();
    clock_.Reset();
    world_->clock = &clock_;
    keyboard_ = RecordingKeyboard(world_);
    options_.substitute = c.substitute;
    // Runs after the fresh world is wired up, so the case's settings are not overwritten.
    if (c.hands) c.hands(*world_, clock_);

    EXPECT_EQ(Type(c.resume, c.userName, c.password), c.result);
    const std::vector<TypedKey> typed = Typed();
    EXPECT_EQ(Utf8(TextOf(typed)), Utf8(c.typed));
    // An ASSERT inside this loop returns from the whole test, so a length mismatch also skips
    // every later case.
    const std::string speeds = c.speeds.empty() ? std::string(typed.size(), 'f') : c.speeds;
    ASSERT_EQ(speeds.size(), typed.size());
    for (size_t i = 0; i < typed.size(); ++i) {
      // Each key must be held for exactly its delay. With "fffssf" for "u\tabcd", the keys b and
      // c, which sit between the two section signs, are held for slowDelay and the others for
      // fastDelay.
      const auto delay = speeds[i] == 's' ? options_.slowDelay : options_.fastDelay;
      EXPECT_EQ(typed[i].held, delay) << "key " << i;
      // After each key its delay; after a Tab 250 ms more, before the next key's modifiers.
      EXPECT_GE(typed[i].pauseAfter, delay + (typed[i].character == U'\t' ? 250ms : 0ms)) << "key " << i;
    }
    EXPECT_LE(clock_.Elapsed(), c.elapsedAtMost);
    EXPECT_GE(clock_.Elapsed(), c.elapsedAtLeast);
    // The target's layout while typing, the program's own again afterwards, however the run ended.
    ASSERT_FALSE(world_->activations.empty());
    EXPECT_EQ(world_->activations.front(), KeyboardWorld::kTargetLayout);
    EXPECT_EQ(world_->layout, KeyboardWorld::kOwnLayout);
    EXPECT_EQ(world_->lentKeysReturned, 1);
  }
}

// With fastDelay 20 ms, the expected table shows 10 ms between a modifier and its key on each
// side, and the key held for 20 ms. The next character's modifier goes down after another 20 ms
// delay: 40 + 20 = 60. The second character ends at 100, and its delay brings the clock to 120.
TEST_F(TypingTest, ModifiersGoDownBeforeTheKeyAndUpAfterItWithTheirWaits) {
  options_.fastDelay = 20ms;
  ASSERT_EQ(Type(0, u"", u"\u20ACA"), -1);
  const auto shift = KeyboardWorld::kModifierKeyBase + static_cast<uint32_t>(Modifier::kShift);
  const auto altGr = KeyboardWorld::kModifierKeyBase + static_cast<uint32_t>(Modifier::kAltGr);
  const std::vector<std::tuple<int64_t, uint32_t, bool>> expected = {
      {0, altGr, true},  {10, U'e', true}, {30, U'e', false}, {40, altGr, false},  // then the delay
      {60, shift, true}, {70, U'a', true}, {90, U'a', false}, {100, shift, false},
  };
  std::vector<std::tuple<int64_t, uint32_t, bool>> events;
  // Copies the events into tuples so the comparison prints times and keys side by side.
  for (const KeyEvent& event : world_->events) events.emplace_back(event.at.count(), event.key, event.down);
  EXPECT_EQ(events, expected);
  EXPECT_EQ(clock_.Elapsed(), 120ms);
}

TEST_F(TypingTest, BeepsAtTheStartAndTheEndWhenAsked) {
  struct Case {
    bool start, end;
    std::u16string password;
    int beeps;
  };
  for (const Case& c : std::vector<Case>{{false, false, u"pw", 0},
                                         {true, false, u"pw", 1},
                                         {true, true, u"pw", 2},
                                         {true, true, u"p\u221Ew", 1},  // a pause is not the end
                                         {false, true, u"pw", 1}}) {
    // This loop shares one world, so the beep count is reset before each run. The return value of
    // Type is not checked here.
    world_->beeps = 0;
    options_.startBeep = c.start;
    options_.endBeep = c.end;
    Type(0, u"", c.password);
    EXPECT_EQ(world_->beeps, c.beeps) << c.start << c.end;
  }
}

// Drives LVCtrlGesture directly with key sets at chosen times; no keyboard or clock is involved.
TEST(CtrlGestureTest, OnlyCtrlAloneHeldLongerThanAQuarterSecondCounts) {
  using Time = KeyboardSynthesizer::TimePoint;
  constexpr size_t kCtrl = KeyboardWorld::kLeftControl;
  constexpr size_t kC = KeyboardWorld::kKeyC;
  struct Step {
    std::chrono::milliseconds at;
    std::vector<size_t> down;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool triggers;
  };
  const std::vector<Case> cases = {
      {"held 0.5 s and released", {{0ms, {kCtrl}}, {500ms, {}}}, true},
      {"held 0.1 s", {{0ms, {kCtrl}}, {100ms, {}}}, false},
      {"held exactly 250 ms", {{0ms, {kCtrl}}, {250ms, {}}}, false},
      {"Ctrl+C, C let go first",
       {{0ms, {kCtrl}}, {300ms, {kCtrl, kC}}, {350ms, {kCtrl}}, {600ms, {}}},
       false},
      {"C held, then Ctrl", {{0ms, {kC}}, {10ms, {kC, kCtrl}}, {20ms, {kCtrl}}, {600ms, {}}}, false},
      {"Ctrl+C, then Ctrl alone again",
       {{0ms, {kCtrl, kC}}, {50ms, {}}, {1000ms, {kCtrl}}, {1400ms, {}}},
       true},
  };
  // Only left Ctrl counts as a control key, matching the recording keyboard's ControlKeys.
  KeyboardSynthesizer::KeySet control;
  control.set(kCtrl);
  for (const Case& c : cases) {
    LVCtrlGesture gesture(control);
    // Step times are offsets from a default-constructed time point.
    const Time start{};
    bool triggered = false;
    for (const Step& step : c.steps) {
      KeyboardSynthesizer::KeySet keys;
      for (size_t key : step.down) keys.set(key);
      // Only the value from the last Feed is kept. In every case the last step releases all keys,
      // so each case checks what the release decides; exactly 250 ms must not trigger.
      triggered = gesture.Feed(keys, start + step.at);
    }
    EXPECT_EQ(triggered, c.triggers) << c.name;
  }
}

}  // namespace
