/*
 * Checks CLV_System's clock, date formatting, identifiers, random numbers, data-file paths,
 * callbacks and remembered password, and then CLV_Exception. Times count whole seconds from the
 * start of 2001 in UTC. Time 0 is therefore midnight UTC, which is still the previous day in zones
 * west of UTC. Tests that depend on the zone or the locale set TZ and ICU's default locale through
 * LocaleScope, which puts both back when the test ends.
 */
#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "platform/CLV_PosixSystem.h"
#include "runtime/CLV_System.h"
#include "support/ExceptionMatchers.h"
#include "support/TempDir.h"

namespace {

constexpr int64_t k2001 = 978307200000;  // 2001-01-01 in Unix milliseconds

// Sets the user's time zone and locale for one test and restores them afterwards.
class LocaleScope {
 public:
  // The old locale is copied before it is changed. TZ's value is copied into a string because a
  // later setenv may invalidate the pointer that getenv returned.
  LocaleScope(const char* zone, const char* locale) : oldLocale_(icu::Locale::getDefault()) {
    const char* old = std::getenv("TZ");
    if (old) oldZone_ = old;
    // Whether TZ was set at all is kept separately, so a variable that was unset is unset again
    // rather than set to an empty value.
    hadZone_ = old != nullptr;
    setenv("TZ", zone, 1);
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(locale), status);
  }
  ~LocaleScope() {
    // Restoring in the destructor puts the zone and the locale back even when an assertion ends
    // the test early.
    if (hadZone_) {
      setenv("TZ", oldZone_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(oldLocale_, status);
  }

 private:
  std::string oldZone_;
  bool hadZone_ = false;
  icu::Locale oldLocale_;
};

TEST(SystemTime, NowRoundsToTheNearestSecondSince2001) {
  // Rounding is to the nearest second: 600 ms past the epoch gives 1, and 400 ms gives 0.
  EXPECT_EQ(CLV_System::TimeFromUnixMilliseconds(k2001 + 600), 1u);
  EXPECT_EQ(CLV_System::TimeFromUnixMilliseconds(k2001 + 400), 0u);
  EXPECT_EQ(CLV_System::TimeFromUnixMilliseconds(k2001 + 86400000), 86400u);
  const uint32_t now = CLV_System::Now();
  EXPECT_GT(now, 800000000u);  // after 2026
}

TEST(SystemTime, FormatDateStylesInAUSEnglishLocaleWestOfUTC) {
  LocaleScope scope("America/New_York", "en_US");
  struct Case {
    int32_t style;
    const char* text;
  } cases[] = {
      {0, "12/31/00"}, {1, "Dec 31, 2000"}, {2, "December 31, 2000"}, {3, "Sunday, December 31, 2000"},
      {4, "7:00 PM"},  {9, "12/31/00"},
  };
  // Styles 0 to 3 are the short, medium, long and full date, and 4 is the time alone. Style 9,
  // outside that set, formats like 0. In New York, time 0 is 7 PM on the day before.
  for (const auto& c : cases) EXPECT_EQ(CLV_System::FormatDate(0, c.style).ToStdString(), c.text) << c.style;
  // DateComponents uses the same local zone, so the day here is 31.
  const CLV_DateComponents date = CLV_System::DateComponents(0);
  EXPECT_EQ(date.year, 2000);
  EXPECT_EQ(date.month, 12);
  EXPECT_EQ(date.day, 31);
}

TEST(SystemTime, FormatDateFollowsTheLocale) {
  LocaleScope scope("Europe/Berlin", "de_DE");
  // The long style keeps the same layout with a German month name. In Berlin, time 0 already falls
  // on the first day of 2001.
  EXPECT_EQ(CLV_System::FormatDate(0, 2).ToStdString(), "Januar 01, 2001");
  EXPECT_EQ(CLV_System::DateComponents(0).day, 1);
}

TEST(SystemTime, ARunOfDatesKeepsTheZoneItStartedInAndTheNextDateFollowsTheChange) {
  LocaleScope scope("America/New_York", "en_US");
  {
    // While the run exists, the zone read at its start stays in use, so changing TZ inside the run
    // has no effect.
    const LVDateFormattingRun run;
    EXPECT_EQ(CLV_System::FormatDate(0, 4).ToStdString(), "7:00 PM");
    setenv("TZ", "Europe/Berlin", 1);
    EXPECT_EQ(CLV_System::FormatDate(0, 4).ToStdString(), "7:00 PM") << "the run looked at the zone again";
  }
  // Once the run has ended, the next call reads TZ again, and Berlin gives 1:00 AM.
  EXPECT_EQ(CLV_System::FormatDate(0, 4).ToStdString(), "1:00 AM");
}

TEST(SystemTime, FormattersFollowEveryChangeOfZoneAndLocale) {
  // The formatters are kept between calls; each change of the zone or the locale must still show.
  struct Case {
    const char* zone;
    const char* locale;
    const char* time;  // styles 4 and 2 of 2001-01-01 00:00 UTC
    const char* date;
    int day;
  } cases[] = {
      {"America/New_York", "en_US", "7:00 PM", "December 31, 2000", 31},
      {"Asia/Tokyo", "en_US", "9:00 AM", "January 01, 2001", 1},
      {"Asia/Tokyo", "de_DE", "9:00 AM", "Januar 01, 2001", 1},
      {"America/New_York", "de_DE", "7:00 PM", "Dezember 31, 2000", 31},
      {"America/New_York", "en_US", "7:00 PM", "December 31, 2000", 31},
      {"UTC", "en_US", "12:00 AM", "January 01, 2001", 1},
  };
  // Each row changes only the zone or only the locale from the row before, and every call is made
  // twice. A formatter kept from an earlier call that missed the change would show the wrong text
  // in either pass. Tokyo is nine hours ahead of UTC.
  for (const Case& c : cases) {
    LocaleScope scope(c.zone, c.locale);
    for (int repeat = 0; repeat < 2; ++repeat) {
      EXPECT_EQ(CLV_System::FormatDate(0, 4).ToStdString(), c.time) << c.zone << " " << c.locale;
      EXPECT_EQ(CLV_System::FormatDate(0, 2).ToStdString(), c.date) << c.zone << " " << c.locale;
      EXPECT_EQ(CLV_System::DateComponents(0).day, c.day) << c.zone;
    }
  }
}

TEST(SystemIds, UUIDFormats) {
  // Upper-case hexadecimal in groups of 8-4-4-4-12, version 4, RFC 4122 variant.
  auto wellFormed = [](const std::string& uuid) {
    if (uuid.size() != 36) return false;
    for (size_t i = 0; i < uuid.size(); ++i) {
      const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
      if (hyphen != (uuid[i] == '-')) return false;
      if (!hyphen && !std::isdigit(static_cast<unsigned char>(uuid[i])) && (uuid[i] < 'A' || uuid[i] > 'F'))
        return false;
    }
    // Position 14 holds the version digit. Position 19 holds the variant digit, which must be 8,
    // 9, A or B.
    return uuid[14] == '4' && std::string("89AB").find(uuid[19]) != std::string::npos;
  };
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string uuid = CLV_System::NewUUIDString().ToStdString();
    ASSERT_TRUE(wellFormed(uuid)) << uuid;
    seen.insert(uuid);
  }
  // 200 calls must give 200 distinct values.
  EXPECT_EQ(seen.size(), 200u);
  // The third argument (48879, 0xBEEF) fills the fourth group. The first argument (4660, 0x1234)
  // becomes eight hex digits, followed by the second (154, 0x9A) as four digits, and the first
  // three groups stay zero. The next case shows the first argument filling all eight of its
  // digits.
  EXPECT_EQ(CLV_System::LegacyUUIDString(4660, 154, 48879).ToStdString(),
            "00000000-0000-0000-BEEF-00001234009A");
  EXPECT_EQ(CLV_System::LegacyUUIDString(0xFFFFFFFF, 0, 0).ToStdString(),
            "00000000-0000-0000-0000-FFFFFFFF0000");
}

TEST(SystemRandom, RandomNumberStaysInRangeAndIsUniform) {
  // A bound of 1 or 0 always gives 0.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(CLV_System::RandomNumber(1), 0u);
  EXPECT_EQ(CLV_System::RandomNumber(0), 0u);
  // Ten buckets, 20,000 draws: the chi-square statistic has 9 degrees of freedom; 40 is far
  // beyond any fair outcome (p < 1e-5) and far below what a biased or broken generator gives.
  constexpr int kBuckets = 10, kDraws = 20000;
  int counts[kBuckets] = {};
  for (int i = 0; i < kDraws; ++i) {
    const uint32_t r = CLV_System::RandomNumber(kBuckets);
    ASSERT_LT(r, static_cast<uint32_t>(kBuckets));
    ++counts[r];
  }
  double chi = 0;
  // Each bucket expects 20000 / 10 = 2000 draws, and chi sums (count - 2000)^2 / 2000 over the ten
  // buckets.
  for (int c : counts) chi += std::pow(c - kDraws / kBuckets, 2) / (kDraws / kBuckets);
  EXPECT_LT(chi, 40.0);
  // A range that does not divide 2^32 still never exceeds its bound.
  for (int i = 0; i < 1000; ++i) ASSERT_LT(CLV_System::RandomNumber(0x80000001u), 0x80000001u);
  std::set<uint32_t> values;
  for (int i = 0; i < 64; ++i) values.insert(CLV_System::Random32());
  // Allowing a few repeats among 64 draws of 32 bits keeps the check from failing by chance.
  EXPECT_GT(values.size(), 60u);
}

TEST(SystemPaths, DataFilesBesideTheProgramOrInTheOverride) {
  // An empty override selects the folder beside the program, so only the file names are checked.
  CLV_System::SetDataFolderOverride({});
  const std::string shortList = CLV_System::StdioPathToFile(0).ToStdString();
  EXPECT_TRUE(shortList.ends_with("/RandomWordsDictionaryShort.txt")) << shortList;
  EXPECT_TRUE(CLV_System::StdioPathToFile(1).ToStdString().ends_with("/RandomWordsDictionary.txt"));
  EXPECT_TRUE(CLV_System::StdioPathToFile(2).ToStdString().ends_with("/Phonemes.txt"));
  // Index 3 has no file and throws code 5.
  EXPECT_LV_THROW_CODE(CLV_System::StdioPathToFile(3), 5);
  // The override replaces the folder and keeps the file name. It is cleared at the end so that
  // later tests see the default folder again.
  CLV_System::SetDataFolderOverride("/opt/somewhere");
  EXPECT_EQ(CLV_System::StdioPathToFile(2).ToStdString(), "/opt/somewhere/Phonemes.txt");
  CLV_System::SetDataFolderOverride({});
}

TEST(SystemCallbacks, DefaultsAndInstalledCallbacks) {
  // Without callbacks, Query returns 0, and AskPassword succeeds with a password of three
  // characters.
  EXPECT_EQ(CLV_System::Query(kLVQueryRecordAccessDates, 0), 0);
  CLV_String password;
  EXPECT_TRUE(CLV_System::AskPassword(password, nullptr));
  EXPECT_EQ(password.Length(), 3u);

  // An installed callback replaces the default, and passing nullptr removes it. The callbacks are
  // process-wide, so the test removes each one it installs.
  CLV_System::SetQueryCallback([](int32_t kind, int32_t) { return kind == 3 ? 1 : 0; });
  CLV_System::SetAskPasswordCallback([](CLV_String&, CLV_Document*) { return false; });
  EXPECT_EQ(CLV_System::Query(3, 0), 1);
  EXPECT_FALSE(CLV_System::AskPassword(password, nullptr));
  CLV_System::SetQueryCallback(nullptr);
  CLV_System::SetAskPasswordCallback(nullptr);

  int beeps = 0;
  CLV_System::SetBeepCallback([&] { ++beeps; });
  CLV_System::Beep();
  EXPECT_EQ(beeps, 1);
  CLV_System::SetBeepCallback(nullptr);
}

TEST(SystemCallbacks, RememberedPasswordIsOneCopyReplacedClearedAndTakenOnce) {
  EXPECT_FALSE(CLV_System::TakeRememberedPassword().has_value());
  CLV_String first("first");
  CLV_System::SetRememberedPassword(first);
  first.SetUtf8("changed");
  EXPECT_TRUE(CLV_System::HasRememberedPassword());
  // Setting a second password replaces the first one. Taking it returns "second" once and leaves
  // nothing stored.
  CLV_System::SetRememberedPassword(CLV_String("second"));
  const std::optional<CLV_String> taken = CLV_System::TakeRememberedPassword();
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(taken->ToStdString(), "second");
  EXPECT_FALSE(CLV_System::HasRememberedPassword());
  EXPECT_FALSE(CLV_System::TakeRememberedPassword().has_value());
  CLV_System::SetRememberedPassword(CLV_String("third"));
  // Clear discards a password that was never taken.
  CLV_System::ClearRememberedPassword();
  EXPECT_FALSE(CLV_System::TakeRememberedPassword().has_value());
}

TEST(SystemCallbacks, ARememberedPasswordGoesToExactlyOneOfManyTakers) {
  constexpr int kRounds = 300;
  constexpr int kTakers = 4;
  for (int round = 0; round < kRounds; ++round) {
    CLV_System::SetRememberedPassword(CLV_String("remembered master password"));
    std::atomic<int> ready{0};
    std::atomic<int> got{0};
    std::atomic<int> intact{0};
    std::vector<std::thread> takers;
    for (int i = 0; i < kTakers; ++i) {
      // Each taker waits until all four threads have started, so the takes happen as close
      // together as possible. In each of 300 rounds, exactly one taker must get the password, and
      // it must arrive whole.
      takers.emplace_back([&] {
        ++ready;
        while (ready < kTakers) std::this_thread::yield();
        if (std::optional<CLV_String> taken = CLV_System::TakeRememberedPassword()) {
          ++got;
          if (taken->ToStdString() == "remembered master password") ++intact;
        }
      });
    }
    for (std::thread& taker : takers) taker.join();
    ASSERT_EQ(got, 1) << "round " << round;
    ASSERT_EQ(intact, 1) << "round " << round;
  }
}

TEST(Exception, ThreeConstructors) {
  // File() keeps only the file name, without the folder or the extension. An exception built from
  // a message has code 0.
  const CLV_Exception message("Bad thing", "/src/core/wallet/CLV_Document.cpp", "CLV_Document::Read", 42);
  EXPECT_EQ(message.Message().ToStdString(), "Bad thing");
  EXPECT_EQ(message.File().ToStdString(), "CLV_Document");
  EXPECT_EQ(message.Function().ToStdString(), "CLV_Document::Read");
  EXPECT_EQ(message.Line(), 42);
  EXPECT_EQ(message.Code(), 0);

  // The code constructor leaves the message empty.
  const CLV_Exception code(7, "CLV_Stream.cpp", "CLV_StStreamReadBlock::CLV_StStreamReadBlock", 10);
  EXPECT_TRUE(code.Message().IsEmpty());
  EXPECT_EQ(code.Code(), 7);

  const CLV_Exception detail(29, CLV_String("row 12"));
  EXPECT_EQ(detail.Code(), 29);
  EXPECT_EQ(detail.Detail().ToStdString(), "row 12");
  EXPECT_TRUE(detail.File().IsEmpty());
  EXPECT_EQ(detail.Line(), 0);
}

}  // namespace
