// lockvale-cli sync between two computers (two home folders) through one WebDAV folder.

#include <gtest/gtest.h>

#include <thread>

#include "MergeTranscription.h"
#include "SyncWorld.h"
#include "runtime/CLV_MemoryBlock.h"
#include "wallet/CLV_Document.h"

namespace synctest {
namespace {

// The independent merge of two wallet files, both sides' results read back.
Contents TranscribedMergeOf(const Bytes& first, const Bytes& second) {
  CLV_Document a(true);
  CLV_Document b(true);
  EXPECT_EQ(a.ReadFromBlock(CLV_MemoryBlock(first.data(), static_cast<uint32_t>(first.size()))), 0);
  EXPECT_EQ(b.ReadFromBlock(CLV_MemoryBlock(second.data(), static_cast<uint32_t>(second.size()))), 0);
  lvtest::TranscribedMerge(a, b, 0);
  CLV_MemoryBlock written;
  a.WriteToBlock(written);
  const Contents merged = ContentsOf(Bytes(written.Bytes(), written.Bytes() + written.Length()));
  b.WriteToBlock(written);
  EXPECT_EQ(ContentsOf(Bytes(written.Bytes(), written.Bytes() + written.Length())), merged)
      << "the transcription leaves the two sides different";
  return merged;
}

class CliSyncTest : public ::testing::TestWithParam<ServerKind> {
 protected:
  void SetUp() override {
    server_ = std::make_unique<Server>(GetParam());
    ASSERT_TRUE(server_->Started()) << server_->Log();
    a_ = std::make_unique<Computer>(*server_);
    b_ = std::make_unique<Computer>(*server_);
  }

  std::filesystem::path RemoteWallet() const { return server_->SyncFolder() / kWalletName; }
  Contents Remote() const { return ContentsOf(ReadBytes(RemoteWallet())); }
  static void ExpectSynced(const RunResult& run, const char* who) {
    EXPECT_EQ(run.exitCode, kSuccess) << who << ": " << run.err << run.out;
  }

  std::unique_ptr<Server> server_;
  std::unique_ptr<Computer> a_;
  std::unique_ptr<Computer> b_;
};

TEST_P(CliSyncTest, TwoComputersEndEqualToTheIndependentMergeAndDeletionsTravel) {
  a_->Create();
  a_->Add("A one");
  a_->Add("A two");
  b_->Create();
  b_->Add("B one");

  const RunResult first = a_->Sync();
  ExpectSynced(first, "A");
  EXPECT_NE(first.out.find("uploaded"), std::string::npos) << first.out;
  ASSERT_TRUE(std::filesystem::exists(RemoteWallet())) << "the first run creates Lockvale/ and uploads";
  EXPECT_FALSE(std::filesystem::exists(server_->SyncFolder() / "SyncLockFile.txt"))
      << "the lock is given back";
  EXPECT_EQ(Remote(), a_->Read());

  ExpectSynced(b_->Sync(), "B");
  EXPECT_EQ(b_->Read().Titles(), (std::set<std::string>{"A one", "A two", "B one"}));
  EXPECT_EQ(Remote(), b_->Read());

  // Both change and delete, independently.
  a_->Add("A three");
  a_->Remove("A two");
  b_->Add("B two");
  b_->Remove("B one");
  const Contents expected = TranscribedMergeOf(a_->FileBytes(), b_->FileBytes());

  ExpectSynced(a_->Sync(), "A");
  ExpectSynced(b_->Sync(), "B");
  ExpectSynced(a_->Sync(), "A");
  EXPECT_EQ(a_->Read(), b_->Read());
  EXPECT_EQ(a_->Read(), Remote());
  EXPECT_EQ(a_->Read(), expected);
  EXPECT_EQ(a_->Read().Titles(), (std::set<std::string>{"A one", "A three", "B two"}))
      << "a deletion on either computer reaches the other";
  EXPECT_EQ(a_->Read().deletions.size(), 2u);
}

TEST_P(CliSyncTest, ALockOfAnotherComputerStopsTheRunWithoutWritingUntilItIsBroken) {
  a_->Create();
  a_->Add("A one");
  ExpectSynced(a_->Sync(), "A");
  const std::filesystem::path lock = server_->SyncFolder() / "SyncLockFile.txt";
  nettest::WriteText(lock, "another-installation");
  b_->Create();
  b_->Add("B one");
  const Bytes localBefore = b_->FileBytes();
  const Bytes remoteBefore = ReadBytes(RemoteWallet());

  const RunResult refused = b_->Sync();
  EXPECT_EQ(refused.exitCode, kBusy) << refused.err;
  EXPECT_NE(refused.err.find("another computer is synchronizing with this source"), std::string::npos)
      << refused.err;
  EXPECT_EQ(b_->FileBytes(), localBefore);
  EXPECT_EQ(ReadBytes(RemoteWallet()), remoteBefore);
  EXPECT_EQ(nettest::ReadText(lock), "another-installation");

  ExpectSynced(b_->Sync({"--break-lock"}), "B breaking the lock");
  EXPECT_EQ(b_->Read().Titles(), (std::set<std::string>{"A one", "B one"}));
  EXPECT_EQ(Remote(), b_->Read());
  EXPECT_FALSE(std::filesystem::exists(lock));
}

TEST_P(CliSyncTest, WhileAnotherComputerIsMasterTheLocalWalletIsReplacedAndNothingUploaded) {
  a_->Create();
  a_->Add("A one");
  ExpectSynced(a_->Sync(), "A");
  nettest::WriteText(server_->SyncFolder() / "MasterSyncFile.txt", "another-installation");
  b_->Create();
  b_->Add("B only");
  const Bytes remote = ReadBytes(RemoteWallet());

  const RunResult taken = b_->Sync();
  ExpectSynced(taken, "B");
  EXPECT_EQ(b_->FileBytes(), remote) << "the source's wallet replaces the local one as it is";
  EXPECT_EQ(ReadBytes(RemoteWallet()), remote);
  EXPECT_FALSE(std::filesystem::exists(server_->SyncFolder() / "SyncLockFile.txt"));
}

TEST_P(CliSyncTest, AMasterResetFromOneComputerReplacesTheOthersWalletsUntilItIsFinished) {
  a_->Create();
  a_->Add("A one");
  ExpectSynced(a_->Sync(), "A");
  b_->Create();
  b_->Add("B one");
  ExpectSynced(b_->Sync(), "B");
  ExpectSynced(a_->Sync(), "A");
  a_->Remove("B one");
  a_->Add("A only");
  b_->Add("B only");

  const std::filesystem::path output = a_->Home() / "reset.out";
  RunningCli reset(*a_, a_->SyncArguments({"--make-master"}), Computer::SyncInput(), output);
  ASSERT_TRUE(reset.Started());
  const std::filesystem::path master = server_->SyncFolder() / "MasterSyncFile.txt";
  bool waiting = false;
  for (int i = 0; i < 600 && !waiting; ++i) {
    waiting = nettest::ReadText(output).find("until the reset is finished") != std::string::npos;
    if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(waiting) << nettest::ReadText(output);
  EXPECT_TRUE(std::filesystem::exists(master));
  const Bytes pushed = ReadBytes(RemoteWallet());
  EXPECT_EQ(ContentsOf(pushed).Titles(), (std::set<std::string>{"A one", "A only"}));
  EXPECT_TRUE(ContentsOf(pushed).deletions.empty()) << "the source starts again without a deletion history";

  // Meanwhile the other computer takes the source's wallet as it is.
  ExpectSynced(b_->Sync(), "B during the reset");
  EXPECT_EQ(b_->FileBytes(), pushed);
  EXPECT_EQ(ReadBytes(RemoteWallet()), pushed);

  reset.Write("\n");
  reset.CloseInput();
  EXPECT_EQ(reset.Wait(), kSuccess) << nettest::ReadText(output);
  EXPECT_FALSE(std::filesystem::exists(master));
  EXPECT_FALSE(std::filesystem::exists(server_->SyncFolder() / "SyncLockFile.txt"));

  ExpectSynced(b_->Sync(), "B");
  ExpectSynced(a_->Sync(), "A");
  EXPECT_EQ(a_->Read(), b_->Read());
  EXPECT_EQ(a_->Read().Titles(), (std::set<std::string>{"A one", "A only"}));
}

// Both computers start a sync of the same folder at the same moment, again and again. A run may
// be refused (the other holds the lock) but a run that succeeds has put everything its wallet
// holds on the source: nothing one computer wrote is overwritten by the other.
struct Rounds {
  int lost = 0;     // rounds in which a successful run's entries were overwritten on the source
  int refused = 0;  // runs refused because the other computer held the lock
  std::vector<std::string> failures;  // runs that failed otherwise
};

Rounds SimultaneousRounds(const Computer& a, const Computer& b, const std::filesystem::path& remoteWallet,
                          int rounds) {
  Rounds result;
  for (int round = 0; round < rounds; ++round) {
    a.Add("A " + std::to_string(round));
    b.Add("B " + std::to_string(round));
    RunResult ranA, ranB;
    std::thread runA([&] { ranA = a.Sync(); });
    std::thread runB([&] { ranB = b.Sync(); });
    runA.join();
    runB.join();
    bool lost = false;
    for (const auto& [run, computer] : {std::pair{&ranA, &a}, std::pair{&ranB, &b}}) {
      if (run->exitCode == kBusy) {
        ++result.refused;
      } else if (run->exitCode != kSuccess) {
        result.failures.push_back("round " + std::to_string(round) + ": " + run->err + run->out);
      } else {
        const Contents remote = ContentsOf(ReadBytes(remoteWallet));
        for (const auto& entry : computer->Read().entries) lost = lost || !remote.entries.contains(entry);
      }
    }
    if (lost) ++result.lost;
  }
  return result;
}

TEST_P(CliSyncTest, SimultaneousSyncsTwentyTimesLoseNoEntry) {
  a_->Create();
  b_->Create();
  const Rounds rounds = SimultaneousRounds(*a_, *b_, RemoteWallet(), 20);
  EXPECT_EQ(rounds.lost, 0) << "rounds in which a successful run's entries were overwritten on the source";
  EXPECT_TRUE(rounds.failures.empty()) << rounds.failures.front();
  std::cout << "runs refused because the other computer held the lock: " << rounds.refused << " of 40\n";

  ExpectSynced(a_->Sync(), "A");
  ExpectSynced(b_->Sync(), "B");
  ExpectSynced(a_->Sync(), "A");
  std::set<std::string> all;
  for (int round = 0; round < 20; ++round) {
    all.insert("A " + std::to_string(round));
    all.insert("B " + std::to_string(round));
  }
  EXPECT_EQ(a_->Read().Titles(), all);
  EXPECT_EQ(b_->Read(), a_->Read());
}

// What the preconditions buy: the same rounds with every upload unconditional (as to a server
// without conditional requests; a test-only copy of the tool does that) let both computers
// believe they hold the lock: one overwrites what the other had just put, and the second to give
// the lock back finds it gone and fails. The outcome depends on timing, so this runs on request
// only:
//   test_cli_sync --gtest_also_run_disabled_tests --gtest_filter='*DISABLED_WithoutPreconditions*'
TEST_P(CliSyncTest, DISABLED_WithoutPreconditionsSimultaneousSyncsOverwriteEachOther) {
  for (Computer* computer : {a_.get(), b_.get()}) {
    computer->program = LV_CLI_UNCONDITIONAL_PROGRAM;
    computer->Create();
  }
  const Rounds rounds = SimultaneousRounds(*a_, *b_, RemoteWallet(), 20);
  std::cout << "rounds with entries overwritten: " << rounds.lost
            << " of 20; refused runs: " << rounds.refused
            << "; runs that failed otherwise (both believed they held the lock): " << rounds.failures.size()
            << "\n";
  EXPECT_GT(rounds.lost + static_cast<int>(rounds.failures.size()), 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, CliSyncTest,
                         ::testing::Values(ServerKind::kApacheBasic, ServerKind::kApacheDigest,
                                           ServerKind::kRclone, ServerKind::kNginx),
                         [](const ::testing::TestParamInfo<ServerKind>& server) {
                           return ServerName(server.param);
                         });

}  // namespace
}  // namespace synctest
