// Neither program may leave a core file: a core holds every secret the process had in memory.
// The programs run as real processes with the core size limit raised as far as it goes, so that
// only the programs' own protection stands between a fatal signal and a core file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/CLV_PosixSystem.h"
#include "support/TempDir.h"

namespace {

// Lets a child write a core file if it is allowed to: soft limit up to the hard limit.
void AllowCores() {
  struct rlimit limit {};
  ::getrlimit(RLIMIT_CORE, &limit);
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_CORE, &limit);
}

bool CoresCanBeWritten() {
  struct rlimit limit {};
  return ::getrlimit(RLIMIT_CORE, &limit) == 0 && limit.rlim_max != 0;
}

// Any file a dump may have left in the folder (the kernel's default names are "core" and
// "core.PID").
bool FolderHasCore(const std::filesystem::path& folder) {
  for (const auto& item : std::filesystem::directory_iterator(folder))
    if (item.path().filename().string().rfind("core", 0) == 0) return true;
  return false;
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

// The soft core size limit of a process as /proc shows it ("0", "unlimited", ...).
std::string CoreLimitOf(pid_t pid) {
  std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
  std::string line;
  while (std::getline(limits, line)) {
    if (line.rfind("Max core file size", 0) != 0) continue;
    std::istringstream fields(line.substr(std::strlen("Max core file size")));
    std::string soft;
    fields >> soft;
    return soft;
  }
  return {};
}

// True while the process sits in read() on its standard input (system call 0, descriptor 0).
bool ReadsStandardInput(pid_t pid) {
  std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
  std::string number, fd;
  syscall >> number >> fd;
  return number == "0" && fd == "0x0";
}

// A program started in its own folder, with cores allowed and its standard input a pipe that
// stays open (so that it waits there); killed and reaped at the end if still running.
class RunningProgram {
 public:
  RunningProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                 const std::filesystem::path& folder) {
    int input[2];
    if (::pipe2(input, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const std::string log = (folder / "output.log").string();
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      if (::chdir(folder.c_str()) != 0) ::_exit(126);
      AllowCores();
      ::dup2(input[0], STDIN_FILENO);
      const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(out, STDOUT_FILENO);
      ::dup2(out, STDERR_FILENO);
      ::execve(args[0], args.data(), envp.data());
      ::_exit(127);
    }
    ::close(input[0]);
    input_ = input[1];
  }
  ~RunningProgram() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    ::close(input_);
  }
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  pid_t Pid() const { return pid_; }
  bool Running() {
    if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
    return pid_ > 0;
  }
  // Sends the signal and returns the wait status.
  int Signal(int number) {
    ::kill(pid_, number);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
};

std::string SignalName(int number) {
  return strsignal(number);
}

TEST(CoreDumps, TheStartUpProtectionMakesTheProcessUndumpable) {
  if (!CoresCanBeWritten()) GTEST_SKIP() << "the hard core size limit is 0 here";
  TempDir dir;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::chdir(dir.Path().c_str()) != 0) ::_exit(10);
    AllowCores();
    if (!CLV_PosixSystem::ForbidCoreDumps()) ::_exit(11);
    if (::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0) ::_exit(12);
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_CORE, &limit) != 0 || limit.rlim_cur != 0) ::_exit(13);
    // Even with the limit raised again, the undumpable process leaves no core.
    AllowCores();
    ::raise(SIGQUIT);
    ::_exit(14);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGQUIT);
  EXPECT_FALSE(WCOREDUMP(status));
  EXPECT_FALSE(FolderHasCore(dir.Path()));
}

// AddressSanitizer installs its own SIGSEGV handler, which reports and exits with an error.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizerHandlesSegv = true;
#else
constexpr bool kSanitizerHandlesSegv = false;
#endif

struct SignalCase {
  int number;
  bool endsByExit;  // true: exits with 128 + signal; false: killed by the signal
};

TEST(CoreDumps, TheCommandLineToolLeavesNoCoreOnAnySignal) {
#ifndef LV_CLI_PROGRAM
  GTEST_SKIP() << "lockvale-cli is not part of this build";
#else
  if (!CoresCanBeWritten()) GTEST_SKIP() << "the hard core size limit is 0 here";
  // The tool waits for the master password on standard input, its signal handlers in place.
  // SIGQUIT goes through the tool's own handler, which must not re-raise it into a core; the
  // others end the process by their default action.
  const SignalCase cases[] = {{SIGQUIT, true}, {SIGSEGV, false}, {SIGABRT, false}, {SIGTERM, false}};
  for (const SignalCase& c : cases) {
    SCOPED_TRACE(SignalName(c.number));
    TempDir dir;
    WriteFileBytes(dir / "wallet.lockvale4", {'L', 'V', '_', '4'});
    RunningProgram program({LV_CLI_PROGRAM, "ls", "wallet.lockvale4", "--password-stdin"},
                           {"HOME=" + dir.Path().string(), "LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin"},
                           dir.Path());
    ASSERT_TRUE(WaitUntil([&] { return ReadsStandardInput(program.Pid()); }, std::chrono::seconds(20)))
        << "the tool never waited for its password";
    EXPECT_EQ(CoreLimitOf(program.Pid()), "0");
    const int status = program.Signal(c.number);
    EXPECT_FALSE(WCOREDUMP(status));
    EXPECT_FALSE(FolderHasCore(dir.Path()));
    if (c.endsByExit) {
      ASSERT_TRUE(WIFEXITED(status)) << "killed by " << SignalName(WTERMSIG(status));
      EXPECT_EQ(WEXITSTATUS(status), 128 + c.number);
    } else {
      // Killed by the signal; under AddressSanitizer its own handler reports SIGSEGV and exits
      // with an error instead. Never a success.
      EXPECT_TRUE(WIFSIGNALED(status) || (kSanitizerHandlesSegv && WEXITSTATUS(status) != 0));
    }
  }
#endif
}

TEST(CoreDumps, TheDesktopProgramLeavesNoCoreOnFatalSignals) {
#ifndef LV_DESKTOP_PROGRAM
  GTEST_SKIP() << "lockvalewin is not part of this build";
#else
  if (!CoresCanBeWritten()) GTEST_SKIP() << "the hard core size limit is 0 here";
  for (int number : {SIGQUIT, SIGSEGV, SIGABRT}) {
    SCOPED_TRACE(SignalName(number));
    TempDir dir;
    const std::filesystem::path home = dir / "home";
    const std::filesystem::path runtime = dir / "run";
    std::filesystem::create_directories(home);
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    RunningProgram program(
        {LV_DESKTOP_PROGRAM},
        {"HOME=" + home.string(), "XDG_RUNTIME_DIR=" + runtime.string(),
         "XDG_DATA_HOME=" + (home / "data").string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
         "QT_QPA_PLATFORM=offscreen", "LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin"},
        dir.Path());
    // Running once it answers on its instance socket.
    const std::filesystem::path socket =
        runtime / ("IAMLV-{2988979A-D076-4af6-9C4B-AE6A767490AC}-" + std::to_string(::getuid()));
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(socket) || !program.Running(); },
                          std::chrono::seconds(30)));
    ASSERT_TRUE(program.Running()) << "the program ended at start";
    EXPECT_EQ(CoreLimitOf(program.Pid()), "0");
    const int status = program.Signal(number);
    EXPECT_FALSE(WCOREDUMP(status));
    if (kSanitizerHandlesSegv && number == SIGSEGV && WIFEXITED(status)) {
      // Under AddressSanitizer its own handler reports SIGSEGV and exits with an error instead.
      // Never a success.
      EXPECT_NE(WEXITSTATUS(status), 0);
    } else {
      ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
      EXPECT_EQ(WTERMSIG(status), number);
    }
    EXPECT_FALSE(FolderHasCore(dir.Path()));
  }
#endif
}

}  // namespace
