#pragma once
// The world of the sync tests: one WebDAV server on 127.0.0.1 and computers that synchronize
// with it. A computer is a home folder of its own (its own Lockvale settings, identity and
// protected storage) with a wallet folder, and lockvale-cli runs in it as its user would run it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "CliRunner.h"
#include "support/DavServers.h"
#include "support/IndependentWallet.h"
#include "support/TempDir.h"

namespace synctest {

using Bytes = std::vector<uint8_t>;
using e2e::RunResult;

inline constexpr const char* kWalletName = "family.lockvale4";
inline constexpr const char* kMaster = "shared master 1";

// The documented exit codes of the tool.
enum Exit { kSuccess = 0, kUsage = 1, kPassword = 2, kDamaged = 3, kFile = 4, kSource = 5, kBusy = 6 };

enum class ServerKind { kApacheBasic, kApacheDigest, kRclone, kNginx };

inline std::string ServerName(ServerKind kind) {
  switch (kind) {
    case ServerKind::kApacheBasic:
      return "ApacheBasic";
    case ServerKind::kApacheDigest:
      return "ApacheDigest";
    case ServerKind::kNginx:
      return "Nginx";
    default:
      return "Rclone";
  }
}

// One WebDAV server with the tests' user; its folder is read and changed directly by the tests.
class Server {
 public:
  explicit Server(ServerKind kind) {
    if (kind == ServerKind::kRclone) {
      rclone_ = std::make_unique<nettest::RcloneDav>();
      started_ = rclone_->Start();
    } else if (kind == ServerKind::kNginx) {
      nginx_ = std::make_unique<nettest::NginxDav>();
      started_ = nginx_->Start();
    } else {
      apache_ = std::make_unique<nettest::ApacheDav>(kind == ServerKind::kApacheDigest
                                                         ? nettest::ApacheDav::Auth::kDigest
                                                         : nettest::ApacheDav::Auth::kBasic);
      started_ = apache_->Start();
    }
  }
  bool Started() const { return started_; }
  std::string Url() const {
    return apache_ ? apache_->BaseUrl() : nginx_ ? nginx_->BaseUrl() : rclone_->BaseUrl();
  }
  std::filesystem::path Folder() const {
    return apache_ ? apache_->Folder() : nginx_ ? nginx_->Folder() : rclone_->Folder();
  }
  // The sync folder that the first run creates.
  std::filesystem::path SyncFolder() const { return Folder() / "Lockvale"; }
  std::string Log() const { return apache_ ? apache_->Log() : nginx_ ? nginx_->Log() : rclone_->Log(); }

 private:
  std::unique_ptr<nettest::ApacheDav> apache_;
  std::unique_ptr<nettest::NginxDav> nginx_;
  std::unique_ptr<nettest::RcloneDav> rclone_;
  bool started_ = false;
};

inline Bytes ReadBytes(const std::filesystem::path& path) {
  const std::string text = nettest::ReadText(path);
  return Bytes(text.begin(), text.end());
}
inline void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
  nettest::WriteText(path, std::string(bytes.begin(), bytes.end()));
}

// What a wallet holds, as a set comparable across computers: each entry's identity and fields,
// and the deleted identities.
struct Contents {
  std::set<std::tuple<std::string, std::string, std::string, std::string>>
      entries;  // uuid, title, user, password
  std::set<std::string> deletions;

  std::set<std::string> Titles() const {
    std::set<std::string> titles;
    for (const auto& entry : entries) titles.insert(std::get<1>(entry));
    return titles;
  }
  friend bool operator==(const Contents&, const Contents&) = default;
};

inline Contents ContentsOf(const Bytes& file, const std::string& password = kMaster) {
  const lvtest::Wallet wallet = lvtest::ReadWallet(file, password);
  Contents contents;
  for (const lvtest::Entry& entry : wallet.entries)
    contents.entries.emplace(entry.uuid, entry.title, entry.userName, entry.password);
  for (const auto& [uuid, checksum] : wallet.deletions) contents.deletions.insert(uuid);
  return contents;
}

inline void PrintTo(const Contents& contents, std::ostream* out) {
  *out << "{";
  for (const auto& title : contents.Titles()) *out << title << " ";
  *out << "| " << contents.deletions.size() << " deletions}";
}

// A wallet of n entries written by the independent writer: titles "prefix number", identities
// numbered under the tag.
inline Bytes MakeWalletBytes(const std::string& prefix, unsigned tag, int n) {
  lvtest::Wallet wallet;
  char uuid[40];
  std::snprintf(uuid, sizeof uuid, "%08X-D0C0-4000-8000-000000000000", tag);
  wallet.documentUUID = uuid;
  for (int i = 0; i < n; ++i) {
    lvtest::Entry entry;
    std::snprintf(uuid, sizeof uuid, "%08X-0000-4000-8000-%012d", tag, i);
    entry.uuid = uuid;
    entry.title = prefix + " " + std::to_string(i);
    entry.userName = "user" + std::to_string(i);
    entry.password = "secret-" + prefix + "-" + std::to_string(i);
    entry.category = "General";
    entry.modified = 1700000000;
    wallet.entries.push_back(entry);
  }
  return lvtest::WriteWallet(wallet, kMaster);
}

// One computer: a home folder and the wallet folder in it.
class Computer {
 public:
  explicit Computer(const Server& server) : server_(server) {
    std::filesystem::create_directories(Wallets());
  }

  std::filesystem::path Home() const { return home_.Path(); }
  std::filesystem::path Wallets() const { return home_.Path() / "wallets"; }
  std::filesystem::path Wallet(const std::string& name = kWalletName) const { return Wallets() / name; }
  std::vector<std::string> Environment() const {
    std::vector<std::string> environment = e2e::Environment(home_.Path());
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    return environment;
  }

  RunResult Cli(const std::vector<std::string>& args, const std::string& input = "") const {
    return e2e::RunProgram(program, args, input, Environment(), std::chrono::seconds(120));
  }
  // The arguments of a sync of the wallet with the server given on the command line, and the
  // lines it reads: the wallet's master password, then the server's password.
  std::vector<std::string> SyncArguments(const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> args = {"sync",   Wallet().string(), "--url",           server_.Url(),
                                     "--user", nettest::kDavUser, "--password-stdin"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  static std::string SyncInput() { return std::string(kMaster) + "\n" + nettest::kDavPassword + "\n"; }
  RunResult Sync(const std::vector<std::string>& extra = {}) const {
    return Cli(SyncArguments(extra), SyncInput());
  }

  void Create() const {
    const RunResult made =
        Cli({"create", Wallet().string(), "--password-stdin"}, std::string(kMaster) + "\n");
    ASSERT_EQ(made.exitCode, kSuccess) << made.err;
  }
  void Add(const std::string& title, const std::string& password = "pw") const {
    const RunResult added = Cli({"add", Wallet().string(), "--title", title, "--username", "someone",
                                 "--password", password, "--password-stdin"},
                                std::string(kMaster) + "\n");
    ASSERT_EQ(added.exitCode, kSuccess) << added.err;
  }
  void Remove(const std::string& title) const {
    const RunResult removed =
        Cli({"rm", Wallet().string(), title, "--password-stdin"}, std::string(kMaster) + "\n");
    ASSERT_EQ(removed.exitCode, kSuccess) << removed.err;
  }
  Bytes FileBytes() const { return ReadBytes(Wallet()); }
  Contents Read() const { return ContentsOf(ReadBytes(Wallet())); }

  std::vector<std::string> extraEnvironment;
  // The program that Cli runs: the tool, or a test-only copy of it.
  std::string program = LV_CLI_PROGRAM;

 private:
  const Server& server_;
  TempDir home_;
};

// lockvale-cli running in the background in a computer's environment: its standard input a pipe
// the test writes to (and closes when it wants), its output in a file.
class RunningCli {
 public:
  RunningCli(const Computer& computer, const std::vector<std::string>& args, const std::string& input,
             const std::filesystem::path& output = "/dev/null")
      : RunningCli(computer.Environment(), args, input, output) {}
  RunningCli(const std::vector<std::string>& environment, const std::vector<std::string>& args,
             const std::string& input, const std::filesystem::path& output) {
    std::vector<std::string> argv = {LV_CLI_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> argp, envp;
    for (const std::string& a : argv) argp.push_back(const_cast<char*>(a.c_str()));
    argp.push_back(nullptr);
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    int in[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setsid();
      ::dup2(in[0], 0);
      const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(out, 1);
      ::dup2(out, 2);
      ::execve(argp[0], argp.data(), envp.data());
      ::_exit(127);
    }
    ::close(in[0]);
    input_ = in[1];
    Write(input);
  }
  ~RunningCli() {
    CloseInput();
    if (pid_ > 0) Kill();
  }
  RunningCli(const RunningCli&) = delete;
  RunningCli& operator=(const RunningCli&) = delete;

  bool Started() const { return pid_ > 0; }
  void Write(const std::string& text) {
    if (input_ < 0) return;
    const ssize_t written = ::write(input_, text.data(), text.size());
    (void)written;
  }
  void CloseInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }
  // The exit code (128 + signal number when a signal ended it).
  int Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  void Signal(int signal) { ::kill(pid_, signal); }
  // SIGKILL; true when the program was still running (and so was ended by it).
  bool Kill() {
    ::kill(pid_, SIGKILL);
    return Wait() == 128 + SIGKILL;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
};

}  // namespace synctest
