// lockvale-cli sync against a real WebDAV server whose copy of a wallet is damaged or hostile:
// the copy is never merged into the wallet on this computer, which afterwards reads whole (in the
// independent reader) and can still be changed; the run fails that wallet with a sentence that
// names it, writes nothing for it on either side, and synchronizes the other wallet all the same.
// The way out replaces the server's copy with this computer's wallet.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "SyncWorld.h"
#include "support/DamagedCopies.h"

namespace synctest {
namespace {

using lvdamage::DamageCase;
using lvdamage::Finding;

constexpr const char* kOtherWallet = "work.lockvale4";

std::string AsText(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}
Bytes AsBytes(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

class SyncWithDamagedCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Started()) << server_.Log();
    computer_.Create();
    computer_.Add("Bank");
    computer_.Add("Mail");
    const RunResult made =
        computer_.Cli({"create", Other().string(), "--password-stdin"}, std::string(kMaster) + "\n");
    ASSERT_EQ(made.exitCode, kSuccess) << made.err;
    AddTo(Other(), "Work 1");
    const RunResult first = SyncBoth();
    ASSERT_EQ(first.exitCode, kSuccess) << first.err << first.out;
    // A change that the next run must still carry to the server, whatever happens to the other
    // wallet.
    AddTo(Other(), "Work 2");
  }

  std::filesystem::path Other() const { return computer_.Wallet(kOtherWallet); }
  std::filesystem::path ServerCopy(const std::string& name = kWalletName) const {
    return server_.SyncFolder() / name;
  }
  void AddTo(const std::filesystem::path& wallet, const std::string& title) const {
    const RunResult added =
        computer_.Cli({"add", wallet.string(), "--title", title, "--password", "pw", "--password-stdin"},
                      std::string(kMaster) + "\n");
    ASSERT_EQ(added.exitCode, kSuccess) << added.err;
  }
  RunResult SyncBoth(const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> args = {
        "sync",   computer_.Wallet().string(), Other().string(),  "--url", server_.Url(),
        "--user", nettest::kDavUser,           "--password-stdin"};
    args.insert(args.end(), extra.begin(), extra.end());
    return computer_.Cli(args, std::string(kMaster) + "\n" + kMaster + "\n" + nettest::kDavPassword + "\n");
  }
  // The server's copy made from the sound one by the case.
  std::string PlaceCopy(const DamageCase& damage) const {
    const std::string copy = damage.make(AsText(ReadBytes(ServerCopy())), kMaster);
    WriteBytes(ServerCopy(), AsBytes(copy));
    return copy;
  }
  // After every run: the wallet here reads whole and can be changed; the other wallet's change
  // reached the server.
  void ExpectLocalWalletsSound() const {
    std::set<std::string> titles;
    EXPECT_NO_THROW(titles = computer_.Read().Titles())
        << "the wallet on this computer no longer reads whole";
    EXPECT_EQ(titles, (std::set<std::string>{"Bank", "Mail"}));
    AddTo(computer_.Wallet(), "Changed afterwards");
    std::set<std::string> uploaded;
    EXPECT_NO_THROW(uploaded = ContentsOf(ReadBytes(ServerCopy(kOtherWallet))).Titles());
    EXPECT_EQ(uploaded, (std::set<std::string>{"Work 1", "Work 2"}));
  }

  Server server_{ServerKind::kApacheBasic};
  Computer computer_{server_};
};

class SyncWithEachCopy : public SyncWithDamagedCopy, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(SyncWithEachCopy, TheWalletHereNeverTakesDamageAndTheRunSaysWhatHappened) {
  const Finding finding = GetParam().finding;
  const Bytes before = computer_.FileBytes();
  const std::string copy = PlaceCopy(GetParam());

  const RunResult run = SyncBoth();
  const Bytes after = computer_.FileBytes();
  ExpectLocalWalletsSound();
  if (finding == Finding::kSound || finding == Finding::kSoundWithOldEntry) {
    EXPECT_EQ(run.exitCode, kSuccess) << run.err << run.out;
    if (finding == Finding::kSoundWithOldEntry) {
      // Carried on the server as it came; never brought here.
      EXPECT_NE(AsText(ReadBytes(ServerCopy())).find(lvdamage::VersionTwoRecord(kMaster)), std::string::npos);
      EXPECT_NE(run.out.find("of an older version stay on the source only"), std::string::npos) << run.out;
    }
    return;
  }
  // Nothing written for the wallet on either side.
  EXPECT_EQ(after, before);
  EXPECT_EQ(AsText(ReadBytes(ServerCopy())), copy);
  EXPECT_NE(run.err.find("not every wallet was synchronized"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("--replace-remote family.lockvale4"), std::string::npos) << run.err;
  if (finding == Finding::kOtherPassword) {
    EXPECT_EQ(run.exitCode, kPassword) << run.err << run.out;
    EXPECT_NE(run.err.find("family.lockvale4: the wallet on the source has another master password"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("ANOTHER MASTER PASSWORD"), std::string::npos) << run.out;
  } else {
    EXPECT_EQ(run.exitCode, kDamaged) << run.err << run.out;
    EXPECT_NE(run.err.find("family.lockvale4: the copy on the source is damaged"), std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("THE COPY ON THE SOURCE IS DAMAGED"), std::string::npos) << run.out;
  }
}

TEST_P(SyncWithEachCopy, TheWayOutReplacesTheServersCopyWithTheWalletHere) {
  const Finding finding = GetParam().finding;
  if (finding == Finding::kSound || finding == Finding::kSoundWithOldEntry)
    GTEST_SKIP() << "nothing to replace";
  PlaceCopy(GetParam());
  const RunResult failed = SyncBoth();
  ASSERT_NE(failed.exitCode, kSuccess) << failed.out;

  const RunResult replaced = SyncBoth({"--replace-remote", kWalletName});
  EXPECT_EQ(replaced.exitCode, kSuccess) << replaced.err << replaced.out;
  EXPECT_NE(replaced.out.find("replaced by this computer's wallet"), std::string::npos) << replaced.out;
  EXPECT_EQ(ReadBytes(ServerCopy()), computer_.FileBytes());
  ExpectLocalWalletsSound();
  // Only that run: the next one merges again.
  const RunResult next = SyncBoth();
  EXPECT_EQ(next.exitCode, kSuccess) << next.err << next.out;
  EXPECT_EQ(next.out.find("replaced by this computer's wallet"), std::string::npos) << next.out;
  EXPECT_EQ(ContentsOf(ReadBytes(ServerCopy())).Titles(),
            (std::set<std::string>{"Bank", "Mail", "Changed afterwards"}));
}

INSTANTIATE_TEST_SUITE_P(Copies, SyncWithEachCopy, ::testing::ValuesIn(lvdamage::DamageCases()),
                         [](const ::testing::TestParamInfo<DamageCase>& copy) {
                           return std::string(copy.param.name);
                         });

TEST_F(SyncWithDamagedCopy, ReplaceRemoteNamesOneOfTheWalletsGiven) {
  const RunResult run = SyncBoth({"--replace-remote", "elsewhere.lockvale4"});
  EXPECT_EQ(run.exitCode, kUsage) << run.err;
  EXPECT_NE(run.err.find("elsewhere.lockvale4"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace synctest
