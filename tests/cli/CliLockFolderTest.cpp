// The wallet's lock folder as the tool keeps it: a folder left by a killed run of the tool on this
// computer is taken over (the user is told), one of a running program or of another computer is
// respected, and no signal leaves a folder behind.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <fstream>
#include <sstream>
#include <thread>

#include "CliTestSupport.h"

extern char** environ;

namespace e2e {
namespace {

std::string ThisHost() {
  char name[HOST_NAME_MAX + 1] = {};
  ::gethostname(name, sizeof name - 1);
  return name;
}

// When a process started, in clock ticks after boot (field 22 of /proc/PID/stat).
std::string StartTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(in, text);
  std::istringstream fields(text.substr(text.rfind(')') + 1));
  std::string field;
  for (int number = 3; fields >> field; ++number) {
    if (number == 22) return field;
  }
  return "0";
}

// The id of a process that has ended.
pid_t EndedProcess() {
  pid_t pid = -1;
  char* argv[] = {const_cast<char*>("true"), nullptr};
  if (::posix_spawnp(&pid, "true", nullptr, nullptr, argv, environ) != 0) return -1;
  ::waitpid(pid, nullptr, 0);
  return pid;
}

class LockFolder : public CliTest {
 protected:
  void SetUp() override {
    MakeWallet("w.lockvale4", "right", {{"Alpha", "a", "pa", ""}});
    wallet = PathOf("w.lockvale4");
    folder = dir / ".w.lockvale4";
  }

  // A lock folder whose holder file names the host, the process and its start.
  void LeaveFolder(const std::string& host, pid_t pid, const std::string& started) const {
    std::filesystem::create_directory(folder);
    std::ofstream(folder / "holder") << "lockvale-cli lock holder\nhost " << host << "\nprocess " << pid
                                     << "\nstarted " << started << "\n";
  }

  RunResult Add(const std::string& title) const {
    return RunWith({"add", wallet, "--title", title}, "right\n");
  }
  size_t Entries() const { return ReadBack("w.lockvale4", "right").entries.size(); }

  std::string wallet;
  std::filesystem::path folder;
};

TEST_F(LockFolder, OneLeftByAKilledRunOfTheToolIsTakenOverAndTheUserIsTold) {
  struct Left {
    const char* why;
    pid_t pid;
    std::string started;
  };
  // The process is gone; or its id belongs now to a process that started at another time.
  for (const Left& left : {Left{"gone", EndedProcess(), "12345"}, Left{"id reused", ::getpid(), "1"}}) {
    LeaveFolder(ThisHost(), left.pid, left.started);
    const RunResult added = Add(std::string("After ") + left.why);
    EXPECT_EQ(added.exitCode, kSuccess) << left.why << ": " << added.err;
    EXPECT_TRUE(Contains(added.err, "was left by lockvale-cli (process " + std::to_string(left.pid)))
        << left.why << ": " << added.err;
    EXPECT_TRUE(Contains(added.err, "taken over")) << added.err;
    EXPECT_FALSE(std::filesystem::exists(folder)) << left.why;
  }
  EXPECT_EQ(Entries(), 3u);
}

TEST_F(LockFolder, OneOfARunningProgramOrOfAnotherComputerIsRespected) {
  struct Held {
    const char* who;
    std::string host;
    pid_t pid;
    std::string started;
  };
  for (const Held& held : {Held{"running here", ThisHost(), ::getpid(), StartTicks(::getpid())},
                           Held{"another computer", "another-computer", EndedProcess(), "12345"}}) {
    LeaveFolder(held.host, held.pid, held.started);
    const RunResult refused = Add("Refused");
    EXPECT_EQ(refused.exitCode, kFile) << held.who << ": " << refused.err;
    EXPECT_TRUE(Contains(refused.err, "the wallet is open in lockvale-cli (process " +
                                          std::to_string(held.pid) + " on " + held.host + ")"))
        << refused.err;
    EXPECT_TRUE(std::filesystem::exists(folder / "holder")) << held.who;
    std::filesystem::remove_all(folder);
  }
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(LockFolder, ATerminatingSignalAtAnyMomentLeavesNoFolderBehind) {
  // The tool is ended at moments spread over its start, lock and write; whatever it was doing,
  // its folder goes with it and the wallet stays readable.
  const std::vector<std::string> environment = Environment(dir.Path());
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  const std::string program = LV_CLI_PROGRAM;
  for (int moment = 0; moment < 150; ++moment) {
    int in[2];
    ASSERT_EQ(::pipe(in), 0);
    std::vector<std::string> args = {
        program, "add", wallet, "--title", "T" + std::to_string(moment), "--password-stdin"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    const ssize_t written = ::write(in[1], "right\n", 6);
    (void)written;
    ::close(in[1]);
    std::this_thread::sleep_for(std::chrono::microseconds(100 * moment));
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_FALSE(std::filesystem::exists(folder)) << "left behind by the run ended at moment " << moment;
  }
  const size_t entries = Entries();
  EXPECT_GE(entries, 1u);
  EXPECT_LE(entries, 151u);
}

}  // namespace
}  // namespace e2e
