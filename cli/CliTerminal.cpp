#include "CliTerminal.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "CliCommon.h"
#include "CliUtf8.h"

namespace {

// A line longer than this is not a password anyone typed.
constexpr uint32_t kMaxLine = 65536;

// State the signal handlers read: only plain data and async-signal-safe calls.
volatile sig_atomic_t gEchoOffFd = -1;
struct termios gSavedTerminal;
constexpr int kLockSlots = 64;  // sync holds one for each wallet it is given
char gLockPaths[kLockSlots][PATH_MAX];
char gLockHolderPaths[kLockSlots][PATH_MAX];  // the file inside each folder that names its holder
volatile sig_atomic_t gLockHeld[kLockSlots] = {};

void OnSignal(int signal) {
  if (gEchoOffFd >= 0) {
    ::tcsetattr(gEchoOffFd, TCSANOW, &gSavedTerminal);
    const ssize_t ignored = ::write(gEchoOffFd, "\n", 1);
    (void)ignored;
  }
  for (int i = 0; i < kLockSlots; ++i) {
    if (!gLockHeld[i]) continue;
    ::unlink(gLockHolderPaths[i]);
    ::rmdir(gLockPaths[i]);
  }
  if (signal == SIGINT) {
    static const char kCancelled[] = "lockvale-cli: cancelled\n";
    const ssize_t ignored = ::write(STDERR_FILENO, kCancelled, sizeof kCancelled - 1);
    (void)ignored;
    ::_exit(kCliExitPassword);
  }
  if (signal == SIGTERM || signal == SIGHUP) {
    // Their default action ends the process without a core: ending by the signal itself tells
    // the parent what happened. It is delivered when this handler returns.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    return;
  }
  // SIGQUIT's default action writes a core, with every secret of the process in it: end with
  // the shell's code for the signal instead.
  ::_exit(128 + signal);
}

// Reads one line from the descriptor into the answer, without its line end. False at the end of
// the input before any character.
bool ReadLine(int fd, CLV_String& answer) {
  answer.SetLength(0);
  bool any = false;
  for (;;) {
    char c = 0;
    const ssize_t got = ::read(fd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    any = true;
    if (c == '\n') break;
    if (answer.Length() >= kMaxLine) {
      LVSecureZero(&c, 1);
      answer.SetLength(0);
      throw CliError(kCliExitPassword, "the password line is too long");
    }
    answer.AppendByte(static_cast<uint8_t>(c));
    LVSecureZero(&c, 1);
  }
  if (answer.Length() > 0 && answer.Bytes()[answer.Length() - 1] == '\r')
    answer.SetLength(answer.Length() - 1);
  return any;
}

class Terminal {
 public:
  Terminal() : fd_(::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY)) {}
  ~Terminal() {
    if (fd_ >= 0) ::close(fd_);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  void Write(const std::string& text) {
    const ssize_t ignored = ::write(fd_, text.data(), text.size());
    (void)ignored;
  }
  // Echo goes off before the prompt appears, so that nothing typed after it is shown; input
  // typed ahead is kept.
  bool AskWithoutEcho(const std::string& prompt, CLV_String& answer) {
    struct termios quiet {};
    const bool canSilence = ::tcgetattr(fd_, &gSavedTerminal) == 0;
    if (canSilence) {
      quiet = gSavedTerminal;
      quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK);
      quiet.c_lflag |= ICANON;
      gEchoOffFd = fd_;
      ::tcsetattr(fd_, TCSANOW, &quiet);
    }
    Write(prompt);
    bool answered = false;
    try {
      answered = ReadLine(fd_, answer);
    } catch (...) {
      Restore(canSilence);
      throw;
    }
    Restore(canSilence);
    return answered;
  }

 private:
  void Restore(bool silenced) {
    if (!silenced) return;
    ::tcsetattr(fd_, TCSANOW, &gSavedTerminal);
    gEchoOffFd = -1;
    Write("\n");
  }

  int fd_;
};

}  // namespace

bool CliPasswords::Ask(const std::string& prompt, CLV_String& answer) {
  if (fromStdin_) return ReadLine(STDIN_FILENO, answer);
  Terminal terminal;
  if (!terminal.IsOpen()) {
    throw CliError(kCliExitUsage, "no terminal to ask for a password; give it with --password-stdin");
  }
  return terminal.AskWithoutEcho(prompt, answer);
}

CLV_String CliPasswords::AskNew(const std::string& prompt, const std::string& file) {
  CLV_String password;
  if (!Ask(prompt, password)) throw CliError(kCliExitPassword, file + ": cancelled");
  if (password.IsEmpty()) throw CliError(kCliExitPassword, file + ": an empty password is not accepted");
  // The desktop program keys the wallet with the UTF-8 of what is typed into it: bytes that are
  // not UTF-8 could never be typed there again.
  if (!CliIsValidUtf8(password.AsStringView())) {
    throw CliError(kCliExitPassword, file + ": the new password is not valid UTF-8 (is the terminal or the " +
                                         "input in another encoding?); it is not accepted");
  }
  if (!fromStdin_) {
    CLV_String again;
    if (!Ask("Type it again: ", again)) throw CliError(kCliExitPassword, file + ": cancelled");
    if (!again.IsEqualBytes(password)) throw CliError(kCliExitPassword, file + ": the two passwords differ");
  }
  return password;
}

void CliPasswords::Tell(const std::string& text) {
  if (fromStdin_) return;
  Terminal terminal;
  if (terminal.IsOpen()) terminal.Write(text + "\n");
}

void CliInstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::sigaction(signal, &action, nullptr);
}

int CliRegisterLockFolder(const std::string& path, const std::string& holderFile) {
  for (int i = 0; i < kLockSlots; ++i) {
    if (gLockHeld[i]) continue;
    if (path.size() >= PATH_MAX || holderFile.size() >= PATH_MAX) return -1;
    std::memcpy(gLockPaths[i], path.c_str(), path.size() + 1);
    std::memcpy(gLockHolderPaths[i], holderFile.c_str(), holderFile.size() + 1);
    gLockHeld[i] = 1;
    return i;
  }
  return -1;
}

void CliForgetLockFolder(int slot) {
  if (slot >= 0 && slot < kLockSlots) gLockHeld[slot] = 0;
}
