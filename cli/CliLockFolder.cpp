/*
 * Takes a wallet's lock folder for this tool and writes into it who holds it, so that a later run
 * can tell a folder left by a killed run on this host from one held elsewhere. Take first tries
 * Make; when the folder exists, it reads the holder file, parses it with FromText and asks
 * IsGoneFromThisHost, then either removes and remakes the folder or throws. A holder is known by
 * its host, process id and start ticks from /proc, so a reused process id with another start time
 * counts as gone. Make and the destructor hold the interrupting signals while the folder, its
 * holder file and the handlers' registration change together.
 */
#include "CliLockFolder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <fstream>
#include <sstream>

#include "CliCommon.h"
#include "CliTerminal.h"
#include "platform/CLV_PosixSystem.h"

namespace {

constexpr const char* kHolderTag = "lockvale-cli lock holder";

std::string ThisHost() {
  // Passing one byte less than the buffer keeps its last byte zero, so the name stays terminated
  // even if gethostname cuts it short; a failure gives an empty host, which IsGoneFromThisHost
  // never judges gone.
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return std::string();
  return name;
}

// Field 22 of /proc/PID/stat: when the process started, in clock ticks after boot. The
// command's name (field 2) may hold spaces and parentheses, so the fields are counted after its
// last ")".
std::optional<unsigned long long> StartTicks(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(in, text)) return std::nullopt;
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  // The text after ")" begins with field 3, the state, so field 22 is the 20th word read.
  for (int number = 3; fields >> field; ++number) {
    if (number == 22) return std::stoull(field);
  }
  return std::nullopt;
}

// The interrupting signals held for a scope: the folder, its holder file and the handlers'
// record of them change together.
class InterruptsHeld {
 public:
  InterruptsHeld() {
    sigset_t held;
    sigemptyset(&held);
    // The signals are blocked, not ignored: one that arrives now is delivered when the destructor
    // restores the previous mask, after the folder and its registration agree.
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, signal);
    ::sigprocmask(SIG_BLOCK, &held, &previous_);
  }
  ~InterruptsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace

CliLockHolder CliLockHolder::OfThisProcess() {
  CliLockHolder holder;
  holder.host = ThisHost();
  holder.pid = static_cast<long>(::getpid());
  holder.startTicks = StartTicks(holder.pid).value_or(0);
  return holder;
}

std::string CliLockHolder::Text() const {
  return std::string(kHolderTag) + "\nhost " + host + "\nprocess " + std::to_string(pid) + "\nstarted " +
         std::to_string(startTicks) + "\n";
}

std::optional<CliLockHolder> CliLockHolder::FromText(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  // An empty or missing holder file, or any text not opening with the tag, gives no holder, and
  // Take then treats the folder as held elsewhere.
  if (!std::getline(lines, line) || line != kHolderTag) return std::nullopt;
  CliLockHolder holder;
  bool hasHost = false, hasPid = false, hasStart = false;
  // stol and stoull throw on a non-number or an overflow, which becomes no holder; unknown lines
  // are skipped, and a repeated line replaces the earlier value.
  try {
    while (std::getline(lines, line)) {
      if (line.starts_with("host ")) {
        holder.host = line.substr(5);
        hasHost = true;
      } else if (line.starts_with("process ")) {
        holder.pid = std::stol(line.substr(8));
        hasPid = true;
      } else if (line.starts_with("started ")) {
        holder.startTicks = std::stoull(line.substr(8));
        hasStart = true;
      }
    }
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!hasHost || !hasPid || !hasStart || holder.pid <= 0) return std::nullopt;
  return holder;
}

bool CliLockHolder::IsGoneFromThisHost() const {
  // Only a holder on this host can be judged, since /proc describes only this host's processes.
  if (host.empty() || host != ThisHost()) return false;
  const std::optional<unsigned long long> started = StartTicks(pid);
  return !started || *started != startTicks;
}

CliLockFolder::CliLockFolder(const std::filesystem::path& wallet)
    : path_(PathFor(wallet)), holderFile_(path_ / kHolderFileName) {}

CliLockFolder::~CliLockFolder() {
  // A folder this object never made is left alone.
  if (!held_) return;
  const InterruptsHeld held;
  ::unlink(holderFile_.c_str());
  ::rmdir(path_.c_str());
  CliForgetLockFolder(slot_);
}

std::filesystem::path CliLockFolder::PathFor(const std::filesystem::path& wallet) {
  return wallet.parent_path() / ("." + wallet.filename().string());
}

bool CliLockFolder::Exists() const {
  std::error_code error;
  return std::filesystem::exists(path_, error);
}

bool CliLockFolder::Make() {
  const InterruptsHeld held;
  // mkdir both tests and takes the folder in one step; on failure errno, often EEXIST, is left for
  // Take.
  if (::mkdir(path_.c_str(), 0700) != 0) return false;
  const std::string text = CliLockHolder::OfThisProcess().Text();
  // O_EXCL and O_NOFOLLOW refuse a file or link already at the holder's path.
  const int file = ::open(holderFile_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (file >= 0) {
    const ssize_t written = ::write(file, text.data(), text.size());
    (void)written;  // a folder without its holder is still a lock, only never taken over
    ::close(file);
  }
  held_ = true;
  slot_ = CliRegisterLockFolder(path_.string(), holderFile_.string());
  return true;
}

bool CliLockFolder::RemoveOverridden() {
  ::unlink(holderFile_.c_str());
  // The holder file goes first because rmdir removes only an empty folder; ENOENT counts as
  // success, since the folder is gone and Make can try again.
  return ::rmdir(path_.c_str()) == 0 || errno == ENOENT;
}

void CliLockFolder::Take(bool force, const std::string& walletName) {
  if (Make()) return;
  // errno is saved at once, before the file reads below can change it.
  int error = errno;
  if (error == EEXIST) {
    std::ifstream in(holderFile_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::optional<CliLockHolder> holder = CliLockHolder::FromText(text.str());
    const bool gone = holder && holder->IsGoneFromThisHost();
    if (gone) {
      CliWarn(walletName + ": its lock folder " + path_.filename().string() + " was left by lockvale-cli " +
              "(process " + std::to_string(holder->pid) + " on this computer), which is gone; taken over");
    } else if (force) {
      CliWarn(walletName + ": --force: the lock folder " + path_.filename().string() +
              " is removed and taken over");
    }
    if (gone || force) {
      // When removing or remaking fails, that failure's errno is the one reported below.
      if (RemoveOverridden() && Make()) return;
      error = errno;
    } else {
      const std::string who =
          holder ? "lockvale-cli (process " + std::to_string(holder->pid) + " on " + holder->host + ")"
                 : "Lockvale";
      throw CliError(kCliExitFile,
                     walletName + ": the wallet is open in " + who + " (its lock folder " +
                         path_.filename().string() +
                         " exists); close it there first, or use --force if no program has it open");
    }
  }
  throw CliError(kCliExitFile, walletName + ": cannot take the wallet's lock " + path_.string() + ": " +
                                   CLV_PosixSystem::FileErrorText(error));
}
