// lockvale-cli sync with a Dropbox account, against the tests' fake of the service on 127.0.0.1
// (its hosts in each computer's registry stand-in): each computer's first run prints the address
// where the user allows Lockvale to use the account and goes on after Enter; later runs go
// through alone; a revoked access asks again.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include "SyncWorld.h"
#include "net/FakeDropbox.h"

namespace synctest {
namespace {

// One computer: a home folder with its wallet and its settings, which point at the fake service.
class DropboxHome {
 public:
  explicit DropboxHome(const nettest::FakeDropbox& service) {
    const std::filesystem::path config = home_.Path() / ".config" / "Quillfield Software";
    std::filesystem::create_directories(config);
    std::ofstream(config / "Lockvale.conf") << "[Settings]\nDropboxAPIHost=" << service.Host("api")
                                            << "\nDropboxContentHost=" << service.Host("content")
                                            << "\nDropboxWebHost=" << service.Host("web") << "\n";
    std::filesystem::create_directories(home_.Path() / "wallets");
  }
  std::filesystem::path Wallet() const { return home_.Path() / "wallets" / kWalletName; }
  std::vector<std::string> Environment() const { return e2e::Environment(home_.Path()); }
  std::filesystem::path Path() const { return home_.Path(); }

  RunResult Cli(const std::vector<std::string>& args, const std::string& input) const {
    return e2e::RunProgram(LV_CLI_PROGRAM, args, input, Environment(), std::chrono::seconds(120));
  }
  void Create(const std::string& title) const {
    ASSERT_EQ(Cli({"create", Wallet().string(), "--password-stdin"}, std::string(kMaster) + "\n").exitCode,
              kSuccess);
    Add(title);
  }
  void Add(const std::string& title) const {
    const RunResult added =
        Cli({"add", Wallet().string(), "--title", title, "--password", "pw", "--password-stdin"},
            std::string(kMaster) + "\n");
    ASSERT_EQ(added.exitCode, kSuccess) << added.err;
  }
  std::string Titles() const {
    const RunResult listed = Cli({"ls", Wallet().string(), "--password-stdin"}, std::string(kMaster) + "\n");
    EXPECT_EQ(listed.exitCode, kSuccess) << listed.err;
    return listed.out;
  }
  std::vector<std::string> SyncArguments() const {
    return {"sync", Wallet().string(), "--dropbox", "--password-stdin"};
  }

 private:
  TempDir home_;
};

class CliSyncDropbox : public ::testing::Test {
 protected:
  // A run that needs the user's permission: the tool prints the address and waits; the user
  // allows access in the browser and presses Enter. The run's exit code and output.
  int SyncAllowingAccess(const DropboxHome& home, std::string& output) {
    // Each run its own file, so that nothing of an earlier run is read.
    const std::filesystem::path log = home.Path() / ("sync-output-" + std::to_string(++runs_) + ".txt");
    RunningCli run(home.Environment(), home.SyncArguments(), std::string(kMaster) + "\n", log);
    EXPECT_TRUE(run.Started());
    const std::regex address(R"(\n  (http://127\.0\.0\.1:\d+/1/oauth/authorize\?oauth_token=\S+)\n)");
    std::smatch found;
    for (int i = 0; i < 800; ++i) {
      output = nettest::ReadText(log);
      if (std::regex_search(output, found, address)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    if (found.empty()) {
      ADD_FAILURE() << "no authorization address: " << output;
      return -1;
    }
    std::string location;
    EXPECT_EQ(service_.Approve(found[1].str(), location), 302) << service_.Log();
    run.Write("\n");
    const int exitCode = run.Wait();
    output = nettest::ReadText(log);
    return exitCode;
  }

  TempDir folder_;
  nettest::FakeDropbox service_{folder_.Path() / "service"};
  int runs_ = 0;
};

TEST_F(CliSyncDropbox, TwoComputersAllowAccessOnceMergeAndAskAgainAfterARevocation) {
  DropboxHome a(service_);
  DropboxHome b(service_);
  a.Create("mail");
  b.Create("bank");

  std::string output;
  ASSERT_EQ(SyncAllowingAccess(a, output), kSuccess) << output << service_.Log();
  EXPECT_NE(output.find("Lockvale needs your permission to use your Dropbox."), std::string::npos) << output;
  // Asking for the permission is part of a first run, not a failure of it.
  EXPECT_EQ(output.find("Failed"), std::string::npos) << output;
  EXPECT_TRUE(std::filesystem::exists(service_.Files() / "Lockvale" / kWalletName));
  ASSERT_EQ(SyncAllowingAccess(b, output), kSuccess) << output;
  EXPECT_NE(b.Titles().find("mail"), std::string::npos);

  // Allowed now: the next runs go through without the user.
  const RunResult quick = a.Cli(a.SyncArguments(), std::string(kMaster) + "\n");
  ASSERT_EQ(quick.exitCode, kSuccess) << quick.out << quick.err;
  EXPECT_EQ(quick.out.find("permission"), std::string::npos) << quick.out;
  const std::string titles = a.Titles();
  EXPECT_NE(titles.find("mail"), std::string::npos) << titles;
  EXPECT_NE(titles.find("bank"), std::string::npos) << titles;

  // The user takes the permission back: the next run asks again, then goes on.
  service_.Control("revoke");
  b.Add("news");
  ASSERT_EQ(SyncAllowingAccess(b, output), kSuccess) << output;
  // The revocation took every computer's permission.
  ASSERT_EQ(SyncAllowingAccess(a, output), kSuccess) << output;
  EXPECT_NE(a.Titles().find("news"), std::string::npos);
}

// The service's uploads carry no condition: only the lock folder (the service makes a folder
// once) keeps two computers' runs apart. A run that succeeds has put everything its wallet holds
// on the service.
TEST_F(CliSyncDropbox, SimultaneousSyncsLoseNoEntry) {
  DropboxHome a(service_);
  DropboxHome b(service_);
  a.Create("first of A");
  b.Create("first of B");
  std::string output;
  ASSERT_EQ(SyncAllowingAccess(a, output), kSuccess) << output;
  ASSERT_EQ(SyncAllowingAccess(b, output), kSuccess) << output;
  const std::filesystem::path remote = service_.Files() / "Lockvale" / kWalletName;
  int lost = 0;
  int refused = 0;
  for (int round = 0; round < 8; ++round) {
    a.Add("A " + std::to_string(round));
    b.Add("B " + std::to_string(round));
    RunResult ranA, ranB;
    std::thread runA([&] { ranA = a.Cli(a.SyncArguments(), std::string(kMaster) + "\n"); });
    std::thread runB([&] { ranB = b.Cli(b.SyncArguments(), std::string(kMaster) + "\n"); });
    runA.join();
    runB.join();
    const Contents onService = ContentsOf(ReadBytes(remote));
    for (const auto& [run, home] : {std::pair{&ranA, &a}, std::pair{&ranB, &b}}) {
      if (run->exitCode == kBusy) {
        ++refused;
        continue;
      }
      ASSERT_EQ(run->exitCode, kSuccess) << "round " << round << ": " << run->err << run->out;
      for (const auto& entry : ContentsOf(ReadBytes(home->Wallet())).entries)
        lost += onService.entries.contains(entry) ? 0 : 1;
    }
  }
  EXPECT_EQ(lost, 0) << "entries of a successful run that the service no longer holds";
  std::cout << "runs refused because the other computer held the lock: " << refused << " of 16\n";
}

TEST_F(CliSyncDropbox, WithoutTheUsersPermissionTheRunEndsAsRefused) {
  DropboxHome a(service_);
  a.Create("mail");
  // Standard input ends where Enter would be pressed.
  const RunResult refused = a.Cli(a.SyncArguments(), std::string(kMaster) + "\n");
  EXPECT_EQ(refused.exitCode, kPassword) << refused.out << refused.err;
  EXPECT_NE(refused.out.find("/1/oauth/authorize?oauth_token="), std::string::npos) << refused.out;
  EXPECT_NE(refused.err.find("not allowed to use the Dropbox account"), std::string::npos) << refused.err;
  EXPECT_FALSE(std::filesystem::exists(service_.Files() / "Lockvale" / kWalletName));
}

}  // namespace
}  // namespace synctest
