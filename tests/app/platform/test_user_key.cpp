// Where the user's key lives: the Secret Service when one answers on the session bus, the key
// file otherwise, and never a hang when the bus is missing or stuck. Each scenario needs a fresh
// process (ctest runs every test in its own).

#include <gtest/gtest.h>

#include "SessionBusWorld.h"
#include "platform/CLVSecretService.h"

namespace {

constexpr auto kAutomatic = CLVUserKey::Store::kAutomatic;

#define LV_FRESH_PROCESS(world) \
  if ((world).Reused()) GTEST_SKIP() << "needs a process of its own: run it through ctest"

std::string RoundTrip(CProtectedData& data, const char* text) {
  return data.UnprotectText(data.ProtectText(CLV_String(text))).ToStdString();
}

TEST(UserKey, WithoutASessionBusTheKeyFileIsUsed) {
  SessionBusWorld world;
  LV_FRESH_PROCESS(world);
  CProtectedData data(world.DataFolder("Lockvale"), kAutomatic);
  EXPECT_EQ(RoundTrip(data, "no bus"), "no bus");
  EXPECT_TRUE(std::filesystem::exists(world.DataFolder("Lockvale") / "protected.key"));
}

TEST(UserKey, ABusThatNeverAnswersDoesNotHangAndTheKeyFileIsUsed) {
  SessionBusWorld world;
  LV_FRESH_PROCESS(world);
  ASSERT_TRUE(world.StartSilentBus());
  // A short time-out: the test shows that it ends the wait, not how long it is.
  constexpr std::chrono::milliseconds kTimeout(100);
  CProtectedData data(world.DataFolder("Lockvale"), kAutomatic, kTimeout);
  EXPECT_EQ(RoundTrip(data, "stuck bus"), "stuck bus");
  EXPECT_TRUE(std::filesystem::exists(world.DataFolder("Lockvale") / "protected.key"));
  EXPECT_TRUE(CLVSecretService::GivenUp());
  // Later objects do not wait for the stuck bus again (however long they would), and read the
  // same key.
  CProtectedData later(world.DataFolder("Lockvale"), kAutomatic, std::chrono::hours(1));
  EXPECT_EQ(RoundTrip(later, "again"), "again");
}

TEST(UserKey, ABusWithoutSecretServiceFallsBackToTheKeyFile) {
  SessionBusWorld world;
  LV_FRESH_PROCESS(world);
  if (!ProgramExists("dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
  ASSERT_TRUE(world.StartBus());
  CProtectedData data(world.DataFolder("Lockvale"), kAutomatic);
  EXPECT_EQ(RoundTrip(data, "plain bus"), "plain bus");
  EXPECT_TRUE(std::filesystem::exists(world.DataFolder("Lockvale") / "protected.key"));
}

TEST(UserKey, SecretServiceKeepsTheKeyAndNoKeyFileIsWritten) {
  SessionBusWorld world;
  LV_FRESH_PROCESS(world);
  if (!ProgramExists("dbus-daemon") || !ProgramExists("gnome-keyring-daemon"))
    GTEST_SKIP() << "dbus-daemon or gnome-keyring is not installed";
  ASSERT_TRUE(world.StartBus());
  ASSERT_TRUE(world.StartKeyring());

  CProtectedData data(world.DataFolder("Lockvale"), kAutomatic);
  const CLV_MemoryBlock sealed = data.ProtectText(CLV_String("in the keyring"));
  ASSERT_FALSE(sealed.IsEmpty());
  EXPECT_FALSE(std::filesystem::exists(world.DataFolder("Lockvale") / "protected.key"));
  EXPECT_EQ(data.UnprotectText(sealed).ToStdString(), "in the keyring");

  // The key belongs to the user, not to the folder: another object finds it in the keyring ...
  CProtectedData other(world.DataFolder("Elsewhere"), kAutomatic);
  EXPECT_EQ(other.UnprotectText(sealed).ToStdString(), "in the keyring");
  // ... and something that cannot reach the keyring cannot open the record.
  CProtectedData fileOnly(world.DataFolder("Lockvale"), CLVUserKey::Store::kKeyFileOnly);
  EXPECT_EQ(fileOnly.UnprotectText(sealed).ToStdString(), "");
}

TEST(UserKey, RecordsUnderTheKeyFileStayReadableOnceASecretServiceRuns) {
  SessionBusWorld world;
  LV_FRESH_PROCESS(world);
  if (!ProgramExists("dbus-daemon") || !ProgramExists("gnome-keyring-daemon"))
    GTEST_SKIP() << "dbus-daemon or gnome-keyring is not installed";
  CLV_MemoryBlock sealed;
  {
    CProtectedData before(world.DataFolder("Lockvale"), CLVUserKey::Store::kKeyFileOnly);
    sealed = before.ProtectText(CLV_String("from the file days"));
  }
  ASSERT_TRUE(world.StartBus());
  ASSERT_TRUE(world.StartKeyring());
  CProtectedData after(world.DataFolder("Lockvale"), kAutomatic);
  EXPECT_EQ(after.UnprotectText(sealed).ToStdString(), "from the file days");
  EXPECT_EQ(RoundTrip(after, "new"), "new");
}

TEST(UserKey, ALockedKeyringIsNeverOpenedAndTheKeyFileIsUsed) {
  SessionBusWorld world;
  LV_FRESH_PROCESS(world);
  if (!ProgramExists("dbus-daemon") || !ProgramExists("gnome-keyring-daemon"))
    GTEST_SKIP() << "dbus-daemon or gnome-keyring is not installed";
  ASSERT_TRUE(world.StartBus());
  ASSERT_TRUE(world.StartKeyring());
  CLV_MemoryBlock sealed;
  {
    CProtectedData unlocked(world.DataFolder("Lockvale"), kAutomatic);
    sealed = unlocked.ProtectText(CLV_String("behind the lock"));
    ASSERT_FALSE(sealed.IsEmpty());
  }
  ASSERT_TRUE(world.LockKeyring());

  // Opening the keyring would prompt for its password: the key stays out of reach instead.
  CProtectedData locked(world.DataFolder("Lockvale"), kAutomatic);
  EXPECT_EQ(locked.UnprotectText(sealed).ToStdString(), "");
  EXPECT_EQ(RoundTrip(locked, "meanwhile"), "meanwhile");
  EXPECT_TRUE(std::filesystem::exists(world.DataFolder("Lockvale") / "protected.key"));
}

}  // namespace
