// lockvale-cli sync killed with SIGKILL in the middle of a run: nothing is lost on either side,
// and the next runs complete.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "SyncWorld.h"

namespace synctest {
namespace {

// Starts lockvale-cli in the computer's environment with the input on its standard input (a
// pipe that is closed once written) and its output thrown away.
pid_t StartCli(const Computer& computer, const std::vector<std::string>& args, const std::string& input) {
  std::vector<std::string> argv = {LV_CLI_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  const std::vector<std::string> environment = computer.Environment();
  std::vector<char*> argp, envp;
  for (const std::string& a : argv) argp.push_back(const_cast<char*>(a.c_str()));
  argp.push_back(nullptr);
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  int in[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    ::dup2(in[0], 0);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execve(argp[0], argp.data(), envp.data());
    ::_exit(127);
  }
  ::close(in[0]);
  const ssize_t written = ::write(in[1], input.data(), input.size());
  (void)written;
  ::close(in[1]);
  return pid;
}

// SIGKILL and reap; true when the program was still running (and so was killed by it).
bool Kill(pid_t pid) {
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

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
  const pid_t first = StartCli(b, b.SyncArguments(), Computer::SyncInput());
  ASSERT_GT(first, 0);
  bool locked = false;
  for (int i = 0; i < 20000 && !locked; ++i) {
    locked = std::filesystem::exists(lock);
    if (!locked) std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  ASSERT_TRUE(locked) << "the run never took the lock";
  ASSERT_TRUE(Kill(first)) << "the run ended before it was killed";
  EXPECT_TRUE(std::filesystem::exists(lock)) << "a killed run leaves its lock on the source";

  // Then at moments spread over a run (the runs of a killed computer go on from its own lock;
  // the wallet lock folder the killed program left beside the wallet is passed with --force).
  for (const int milliseconds : {30, 80, 150, 250, 400, 600}) {
    const pid_t pid = StartCli(b, b.SyncArguments({"--force"}), Computer::SyncInput());
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    Kill(pid);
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
