// lockvale-cli sync killed with SIGKILL in the middle of a run: nothing is lost on either side,
// and the next runs complete.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "SyncWorld.h"

namespace synctest {
namespace {

TEST(CliSyncKill, KilledRunsLoseNothingAndTheNextRunsComplete) {
  Server server(ServerKind::kApacheBasic);
  ASSERT_TRUE(server.Started()) << server.Log();
  Computer a(server);
  Computer b(server);
  // Wallets large enough that a run takes a while: 3000 entries each, none shared.
  WriteBytes(a.Wallet(), MakeWalletBytes("A", 0xA, 3000));
  WriteBytes(b.Wallet(), MakeWalletBytes("B", 0xB, 3000));
  const Contents bBefore = b.Read();
  ASSERT_EQ(a.Sync().exitCode, kSuccess);
  const std::filesystem::path lock = server.SyncFolder() / "SyncLockFile.txt";
  const std::filesystem::path remote = server.SyncFolder() / kWalletName;

  // Killed as soon as it holds the lock on the source: in the middle of its run by construction.
  RunningCli first(b, b.SyncArguments(), Computer::SyncInput());
  ASSERT_TRUE(first.Started());
  bool locked = false;
  for (int i = 0; i < 20000 && !locked; ++i) {
    locked = std::filesystem::exists(lock);
    if (!locked) std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  ASSERT_TRUE(locked) << "the run never took the lock";
  ASSERT_TRUE(first.Kill()) << "the run ended before it was killed";
  EXPECT_TRUE(std::filesystem::exists(lock)) << "a killed run leaves its lock on the source";

  // Then at moments spread over a run (the runs of a killed computer go on from its own lock;
  // the wallet lock folder the killed program left beside the wallet is passed with --force).
  for (const int milliseconds : {30, 80, 150, 250, 400, 600}) {
    RunningCli run(b, b.SyncArguments({"--force"}), Computer::SyncInput());
    ASSERT_TRUE(run.Started());
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    run.Kill();
    // Whatever moment it hit, both wallets are whole: the local one and the source's.
    Contents local, onSource;
    ASSERT_NO_THROW(local = b.Read()) << "after a kill at " << milliseconds << " ms";
    ASSERT_NO_THROW(onSource = ContentsOf(ReadBytes(remote))) << "after a kill at " << milliseconds << " ms";
    for (const auto& entry : bBefore.entries) EXPECT_TRUE(local.entries.contains(entry));
  }

  const RunResult resumed = b.Sync({"--force"});
  EXPECT_EQ(resumed.exitCode, kSuccess) << resumed.err;
  EXPECT_FALSE(std::filesystem::exists(lock));
  const RunResult other = a.Sync();
  EXPECT_EQ(other.exitCode, kSuccess) << other.err;
  ASSERT_EQ(b.Sync({"--force"}).exitCode, kSuccess);

  const Contents all = a.Read();
  EXPECT_EQ(all.entries.size(), 6000u);
  EXPECT_EQ(b.Read(), all);
  EXPECT_EQ(ContentsOf(ReadBytes(remote)), all);
}

}  // namespace
}  // namespace synctest
