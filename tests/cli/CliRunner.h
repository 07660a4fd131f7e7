#pragma once
// Runs the real lockvale-cli as a user would: with arguments, standard input and an environment
// of its own (a private home folder, so the user's settings are never read), in a new session
// without a controlling terminal, or on a pseudo-terminal that answers its prompts.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

struct RunResult {
  int exitCode = -1;  // 128 + signal number when the program was killed
  std::string out;
  std::string err;
};

inline std::vector<std::string> Environment(const std::filesystem::path& home) {
  return {"HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "data").string(), "LC_ALL=C.UTF-8", "TZ=UTC",
          "PATH=/usr/bin:/bin"};
}

namespace detail {

struct CStrings {
  explicit CStrings(const std::vector<std::string>& strings) {
    for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
    pointers.push_back(nullptr);
  }
  std::vector<char*> pointers;
};

inline int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace detail

// A program still running after the time limit is killed (exit code 128 + 9), so that a command
// that waits forever fails its test instead of hanging it. addressSpace, when given, limits the
// program's address space (RLIMIT_AS), so that a test sees a command that needs more memory fail.
inline RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                            const std::string& input, const std::vector<std::string>& environment,
                            std::chrono::seconds limit = std::chrono::seconds(60),
                            rlim_t addressSpace = RLIM_INFINITY) {
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  const detail::CStrings arguments(argv);
  const detail::CStrings envp(environment);
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::setsid();  // no controlling terminal: prompts must not reach the tester's terminal
    const rlimit addressSpaceLimit{addressSpace, addressSpace};
    if (addressSpace != RLIM_INFINITY && ::setrlimit(RLIMIT_AS, &addressSpaceLimit) != 0) ::_exit(126);
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::execve(program.c_str(), arguments.pointers.data(), envp.pointers.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  ::signal(SIGPIPE, SIG_IGN);
  size_t written = 0;
  while (written < input.size()) {
    const ssize_t n = ::write(in[1], input.data() + written, input.size() - written);
    if (n <= 0) break;  // the program stopped reading
    written += static_cast<size_t>(n);
  }
  ::close(in[1]);
  RunResult result;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (open > 0 && std::chrono::steady_clock::now() < deadline) {
    if (::poll(fds, 2, 1000) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
      }
    }
  }
  if (open > 0) ::kill(pid, SIGKILL);
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0) ::close(fd.fd);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.exitCode = detail::ExitCodeOf(status);
  return result;
}

// One exchange on the terminal: wait until the output shows the prompt, then type the answer
// and Enter. beforeAnswer, when given, runs while the program waits for the answer (a test
// changes the files there).
struct Exchange {
  std::string prompt;
  std::string answer;
  std::function<void()> beforeAnswer = nullptr;
};

struct TerminalRun {
  int exitCode = -1;
  std::string screen;  // everything the terminal showed, echo included
  bool allPromptsSeen = false;
};

inline TerminalRun RunOnTerminal(const std::string& program, const std::vector<std::string>& args,
                                 const std::vector<Exchange>& exchanges,
                                 const std::vector<std::string>& environment) {
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  const detail::CStrings arguments(argv);
  const detail::CStrings envp(environment);
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) throw std::runtime_error("forkpty failed");
  if (pid == 0) {
    ::execve(program.c_str(), arguments.pointers.data(), envp.pointers.data());
    ::_exit(127);
  }
  TerminalRun run;
  const auto readSome = [&](int timeoutMs) {
    pollfd fd = {master, POLLIN, 0};
    if (::poll(&fd, 1, timeoutMs) <= 0) return false;
    char buffer[1024];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) return false;
    run.screen.append(buffer, static_cast<size_t>(n));
    return true;
  };
  int status = 0;
  bool reaped = false;
  const auto exited = [&] {
    if (!reaped && ::waitpid(pid, &status, WNOHANG) == pid) reaped = true;
    return reaped;
  };
  size_t seen = 0;
  run.allPromptsSeen = true;
  for (const Exchange& exchange : exchanges) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (run.screen.find(exchange.prompt, seen) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline || (!readSome(200) && exited())) {
        break;
      }
    }
    const size_t at = run.screen.find(exchange.prompt, seen);
    if (at == std::string::npos) {
      run.allPromptsSeen = false;
      break;
    }
    seen = at + exchange.prompt.size();
    if (exchange.beforeAnswer) exchange.beforeAnswer();
    const std::string line = exchange.answer + "\n";
    if (::write(master, line.data(), line.size()) < 0) break;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (!readSome(200) && exited()) break;
  }
  if (!exited()) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  ::close(master);
  run.exitCode = detail::ExitCodeOf(status);
  return run;
}

}  // namespace e2e
