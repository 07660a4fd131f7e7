// lockvale-cli sync: stored sources and passwords, wallets that arrive from the source, and the
// runs that must stop before anything is written.

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <thread>

#include "SyncWorld.h"

namespace synctest {
namespace {

// Each test gets its own fixture: a server of kind kApacheBasic and two computers, a_ and b_, that
// sync against it. SetUp stops the test at once, printing the server's log, when the server did
// not start.
class CliSyncOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.Started()) << server_.Log(); }

  // Reads the server's copy of the default wallet straight from the server's sync folder on disk,
  // so tests can compare its bytes or contents without running another sync.
  std::filesystem::path RemoteWallet() const { return server_.SyncFolder() / kWalletName; }

  // Declared before a_ and b_, so it is constructed first; both computers are built from it, and
  // C++ initializes members in declaration order.
  Server server_{ServerKind::kApacheBasic};
  Computer a_{server_};
  Computer b_{server_};
};

// A WebDAV write lock on a file of the server, taken as another computer's run does while it
// writes the lock file; true when the server granted it.
bool LockOnServer(const std::string& url, const std::string& owner) {
  // Sends one raw WebDAV LOCK request with curl, outside the tool. It returns false when curl
  // cannot be initialized, when the transfer fails, or when the server answers with any status
  // other than 200 or 201.
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return false;
  // An exclusive write lock whose owner element carries the caller's text. The test passes the
  // same text it writes into the lock file, so the lock reads as that computer's.
  const std::string body =
      "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<D:lockinfo xmlns:D=\"DAV:\"><D:lockscope><D:exclusive/>"
      "</D:lockscope><D:locktype><D:write/></D:locktype><D:owner>" +
      owner + "</D:owner></D:lockinfo>";
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/xml");
  // Asks the server to hold the lock for 600 seconds.
  headers = curl_slist_append(headers, "Timeout: Second-600");
  const std::string credentials = std::string(nettest::kDavUser) + ":" + nettest::kDavPassword;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "LOCK");
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_USERPWD, credentials.c_str());
  // "*" makes curl ignore any proxy settings in the environment, so the request goes straight to
  // the local server.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  // Takes in the response body and reports every byte as handled. Without it, curl's default
  // writer would print the body to standard output. A smaller count would make curl abort the
  // transfer.
  curl_easy_setopt(
      curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) { return size * count; });
  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  // A granted lock answers 200 on an existing file and 201 when the lock itself created the file,
  // which happens when the lock file is absent.
  return code == CURLE_OK && (status == 200 || status == 201);
}

// Walks every regular file below the folder, however deep, and reads each as text. It returns true
// at the first file that contains the byte sequence. The iterator throws if the folder does not
// exist.
bool FolderHolds(const std::filesystem::path& folder, const std::string& bytes) {
  for (const auto& file : std::filesystem::recursive_directory_iterator(folder)) {
    if (file.is_regular_file() && nettest::ReadText(file.path()).find(bytes) != std::string::npos)
      return true;
  }
  return false;
}

TEST_F(CliSyncOptionsTest, ASourceGivenOnceIsStoredAndItsSavedPasswordIsNotAskedAgain) {
  a_.Create();
  a_.Add("A one");
  // This first run names the source and, with --save-password, also stores the server password.
  // The later run names neither.
  const RunResult first = a_.Sync({"--save-password"});
  ASSERT_EQ(first.exitCode, kSuccess) << first.err;

  // The stored source, with only the wallet's master password on standard input.
  const std::vector<std::string> stored = {"sync", a_.Wallet().string(), "--password-stdin"};
  a_.Add("A two");
  // Standard input holds only the master password. If the tool asked for the server password
  // again, it would find no input and the run would not succeed.
  const RunResult again = a_.Cli(stored, std::string(kMaster) + "\n");
  ASSERT_EQ(again.exitCode, kSuccess) << again.err;
  EXPECT_EQ(ContentsOf(ReadBytes(RemoteWallet())).Titles(), (std::set<std::string>{"A one", "A two"}));

  // Kept sealed: neither its UTF-8 nor its UTF-16 is anywhere in the settings.
  std::string utf16;
  // Builds the UTF-16LE form by following each character with a zero byte, so "ab" becomes
  // 'a',0,'b',0. This holds for characters below 128.
  for (const char c : std::string(nettest::kDavPassword)) utf16 += std::string{c, '\0'};
  EXPECT_FALSE(FolderHolds(a_.Home() / "data", nettest::kDavPassword));
  EXPECT_FALSE(FolderHolds(a_.Home() / "data", utf16));

  // Without the user's key the stored password cannot be read: it is asked again, and missing
  // input ends the run before anything is sent.
  std::filesystem::remove(a_.Home() / "data" / "Lockvale" / "protected.key");
  const RunResult unreadable = a_.Cli(stored, std::string(kMaster) + "\n");
  EXPECT_EQ(unreadable.exitCode, kPassword) << unreadable.err;
}

TEST_F(CliSyncOptionsTest, OnATerminalTheMasterPasswordAndThenTheServerPasswordAreAsked) {
  a_.Create();
  a_.Add("A one");
  // Each pair is a prompt the terminal must show and the answer typed after it. The list order is
  // the order the prompts must appear in.
  const e2e::TerminalRun run = e2e::RunOnTerminal(
      LV_CLI_PROGRAM, {"sync", a_.Wallet().string(), "--url", server_.Url(), "--user", nettest::kDavUser},
      {{"Master password for " + a_.Wallet().string() + ": ", kMaster},
       {"Password for " + std::string(nettest::kDavUser) + " at " + server_.Url() + ": ",
        nettest::kDavPassword}},
      a_.Environment());
  EXPECT_TRUE(run.allPromptsSeen) << run.screen;
  EXPECT_EQ(run.exitCode, kSuccess) << run.screen;
  EXPECT_EQ(run.screen.find(nettest::kDavPassword), std::string::npos) << "typed without echo";
  EXPECT_EQ(ContentsOf(ReadBytes(RemoteWallet())), a_.Read());
}

TEST_F(CliSyncOptionsTest, AWalletOnlyOnTheSourceIsWrittenIntoTheFolderUnderAFreeName) {
  a_.Create();
  a_.Add("A one");
  ASSERT_EQ(a_.Sync().exitCode, kSuccess);

  // A file of the user's already holds the wallet's name in the target folder, so the arriving
  // copy must take the next free name instead of overwriting it.
  const std::filesystem::path folder = b_.Home() / "arrived";
  std::filesystem::create_directories(folder);
  nettest::WriteText(folder / kWalletName, "a file of the user's that must stay");
  // No local wallet is named, only --folder, so no master password is read. Standard input carries
  // just the server password.
  const RunResult arrived = b_.Cli({"sync", "--url", server_.Url(), "--user", nettest::kDavUser, "--folder",
                                    folder.string(), "--password-stdin"},
                                   std::string(nettest::kDavPassword) + "\n");
  ASSERT_EQ(arrived.exitCode, kSuccess) << arrived.err;
  EXPECT_EQ(nettest::ReadText(folder / kWalletName), "a file of the user's that must stay");
  EXPECT_EQ(ReadBytes(folder / "family (2).lockvale4"), ReadBytes(RemoteWallet()));
  EXPECT_NE(arrived.out.find("family (2).lockvale4"), std::string::npos) << arrived.out;
}

TEST_F(CliSyncOptionsTest, AWalletUnderAnotherMasterPasswordIsNeitherMergedNorWritten) {
  a_.Create();
  a_.Add("A one");
  ASSERT_EQ(a_.Sync().exitCode, kSuccess);
  // Creates b's wallet under the same name as a's, but with a different master password.
  ASSERT_EQ(b_.Cli({"create", b_.Wallet().string(), "--password-stdin"}, "another master\n").exitCode,
            kSuccess);
  const Bytes local = b_.FileBytes();
  const Bytes remote = ReadBytes(RemoteWallet());

  // Standard input holds b's master password, then the server password.
  const RunResult refused =
      b_.Cli(b_.SyncArguments(), std::string("another master\n") + nettest::kDavPassword + "\n");
  EXPECT_EQ(refused.exitCode, kPassword) << refused.err;
  EXPECT_NE(refused.err.find("another master password"), std::string::npos) << refused.err;
  EXPECT_EQ(b_.FileBytes(), local);
  EXPECT_EQ(ReadBytes(RemoteWallet()), remote);
}

TEST_F(CliSyncOptionsTest, AWrongServerPasswordEndsTheRunWithThePasswordCode) {
  a_.Create();
  const Bytes before = a_.FileBytes();
  // A refused password is final: sent again it would count against the account.
  const RunResult refused = a_.Cli(a_.SyncArguments(), std::string(kMaster) + "\nnot the password\n");
  EXPECT_EQ(refused.exitCode, kPassword) << refused.err;
  EXPECT_NE(refused.err.find("refused the user name or password"), std::string::npos) << refused.err;
  // The refusal is reported as a plain sentence, with no "(error" code text beside it.
  EXPECT_EQ(refused.err.find("(error"), std::string::npos) << refused.err;
  EXPECT_EQ(a_.FileBytes(), before);
  // No sync folder exists on the server, which shows the run stopped before writing anything
  // there.
  EXPECT_FALSE(std::filesystem::exists(server_.SyncFolder()));
}

TEST_F(CliSyncOptionsTest, InterruptedWhileAskingItGivesBackTheLockFolderOfEveryWallet) {
  std::vector<std::string> args = {"sync"};
  std::vector<std::filesystem::path> lockFolders;
  for (const char* name : {"one.lockvale4", "two.lockvale4", "three.lockvale4"}) {
    const std::filesystem::path wallet = a_.Wallets() / name;
    ASSERT_EQ(a_.Cli({"create", wallet.string(), "--password-stdin"}, std::string(kMaster) + "\n").exitCode,
              kSuccess);
    args.push_back(wallet.string());
    // Each wallet's lock folder is a hidden sibling named "." plus the wallet name, for example
    // .one.lockvale4.
    lockFolders.push_back(a_.Wallets() / (std::string(".") + name));
  }
  args.insert(args.end(), {"--url", server_.Url(), "--user", nettest::kDavUser, "--password-stdin"});
  // Two of three master passwords: the tool holds all three wallets and waits for the third.
  RunningCli run(a_, args, std::string(kMaster) + "\n" + kMaster + "\n");
  ASSERT_TRUE(run.Started());
  bool allHeld = false;
  // Polls up to 400 times at 25 ms, about ten seconds in all, until every lock folder exists.
  for (int i = 0; i < 400 && !allHeld; ++i) {
    allHeld = std::all_of(lockFolders.begin(), lockFolders.end(), [](const std::filesystem::path& folder) {
      return std::filesystem::exists(folder);
    });
    if (!allHeld) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ASSERT_TRUE(allHeld);
  // The interrupt comes while the tool waits for the third master password. It must end with
  // kPassword and remove all three lock folders.
  run.Signal(SIGINT);
  EXPECT_EQ(run.Wait(), kPassword);
  for (const auto& folder : lockFolders) EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
}

TEST_F(CliSyncOptionsTest, CommandLinesThatNameNoUsableSourceAreRefused) {
  a_.Create();
  const std::string wallet = a_.Wallet().string();
  std::filesystem::create_directories(a_.Home() / "other");
  const std::string sameName = (a_.Home() / "other" / kWalletName).string();
  std::filesystem::copy_file(a_.Wallet(), sameName);
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"sync", wallet}, "no stored sources"},
      {{"sync", wallet, "--user", "alice"}, "--user goes with --url"},
      {{"sync", wallet, "--url", "ftp://127.0.0.1/"}, "http:// or https://"},
      {{"sync", wallet, "--url", server_.Url(), "--source", "1"}, "either --source or --url"},
      {{"sync", wallet, sameName, "--url", server_.Url()}, "two wallets named"},
  };
  // Each case is taken by value, so appending --password-stdin changes only this copy and not the
  // const list.
  for (Case c : cases) {
    c.args.push_back("--password-stdin");
    // Two master passwords cover the case that names two wallets. Every case is expected to be
    // refused before any input is read.
    const RunResult refused = a_.Cli(c.args, std::string(kMaster) + "\n" + kMaster + "\n");
    EXPECT_EQ(refused.exitCode, kUsage) << c.message << ": " << refused.err;
    EXPECT_NE(refused.err.find(c.message), std::string::npos) << refused.err;
  }
  // No case reached the server, so the sync folder was never created.
  EXPECT_FALSE(std::filesystem::exists(server_.SyncFolder()));
}

// What another computer's killed run leaves must not block the source for good: an empty lock
// file (a write lock on an absent file makes one) goes once it stayed empty for the settle time,
// and breaking the lock also gives back that computer's write lock on the lock file.
TEST_F(CliSyncOptionsTest, WhatAKilledComputerLeftOnTheSourceBlocksNoRunForGood) {
  a_.Create();
  a_.Add("A one");
  ASSERT_EQ(a_.Sync().exitCode, kSuccess);
  const std::filesystem::path lock = server_.SyncFolder() / "SyncLockFile.txt";

  // Stands in for a killed run's empty lock file. The run must wait out the settle time, remove
  // it, and complete.
  nettest::WriteText(lock, "");
  a_.Add("A two");
  const RunResult afterEmpty = a_.Sync();
  EXPECT_EQ(afterEmpty.exitCode, kSuccess) << afterEmpty.err;
  EXPECT_FALSE(std::filesystem::exists(lock));

  // A lock file with content, plus a WebDAV lock held by the same owner, imitate a computer killed
  // while holding the source. A plain run ends busy and names --break-lock.
  nettest::WriteText(lock, "killed-installation");
  ASSERT_TRUE(LockOnServer(server_.Url() + "Lockvale/SyncLockFile.txt", "killed-installation"));
  a_.Add("A three");
  const RunResult refused = a_.Sync();
  EXPECT_EQ(refused.exitCode, kBusy) << refused.err;
  EXPECT_NE(refused.err.find("--break-lock"), std::string::npos) << refused.err;
  // Breaking the lock removes both the file and the server's write lock, and the run then carries
  // "A two" and "A three" to the server.
  const RunResult broken = a_.Sync({"--break-lock"});
  EXPECT_EQ(broken.exitCode, kSuccess) << broken.err << broken.out;
  EXPECT_FALSE(std::filesystem::exists(lock));
  EXPECT_EQ(ContentsOf(ReadBytes(RemoteWallet())).Titles(),
            (std::set<std::string>{"A one", "A two", "A three"}));
}

}  // namespace
}  // namespace synctest
