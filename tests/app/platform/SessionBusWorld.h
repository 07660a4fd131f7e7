#pragma once
// A private D-Bus session bus, and optionally a real Secret Service (gnome-keyring) on it, for
// the tests of the user key. Everything lives in a temporary folder; every process started here
// is stopped by its id when the object goes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ProtectedTestWorld.h"

extern char** environ;

// Starts a program with arguments, stdin from a file (or /dev/null) and output into a file.
inline pid_t StartProgram(const std::vector<std::string>& argv, const std::filesystem::path& input,
                          const std::filesystem::path& output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.empty() ? "/dev/null" : input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

inline void StopProgram(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  pid = -1;
}

inline bool ProgramExists(const char* name) {
  const char* path = std::getenv("PATH");
  std::string paths = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= paths.size()) {
    const size_t end = paths.find(':', start);
    const std::string dir = paths.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty() && ::access((std::filesystem::path(dir) / name).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

// Polls a condition a bounded number of times (a start-up wait, not a measurement).
template <class Condition>
bool WaitFor(Condition condition, int tries = 200) {
  for (int i = 0; i < tries; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

class SessionBusWorld {
 public:
  SessionBusWorld() {
    // The user key is looked up once per process, and GLib keeps one session bus per process.
    static bool used = false;
    reused_ = used;
    used = true;
    runtime_ = root_.Path() / "run";
    std::filesystem::create_directories(runtime_);
    std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    ::setenv("HOME", (root_.Path() / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root_.Path() / "home" / "data").c_str(), 1);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  ~SessionBusWorld() {
    StopProgram(keyring_);
    StopProgram(bus_);
    if (silent_ >= 0) ::close(silent_);
  }
  SessionBusWorld(const SessionBusWorld&) = delete;
  SessionBusWorld& operator=(const SessionBusWorld&) = delete;

  // Whether this process already ran another bus scenario (only a fresh process gives a fair one).
  bool Reused() const { return reused_; }
  const std::filesystem::path& Root() const { return root_.Path(); }
  std::filesystem::path DataFolder(const char* name) const { return root_.Path() / name; }

  // A real bus daemon of our own, with no services to start.
  bool StartBus() {
    const auto socket = root_.Path() / "bus";
    std::filesystem::create_directories(root_.Path() / "services");
    const auto config = root_.Path() / "bus.conf";
    WriteText(
        config,
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig><type>session</type><listen>unix:path=" +
            socket.string() + "</listen><auth>EXTERNAL</auth><servicedir>" +
            (root_.Path() / "services").string() +
            "</servicedir><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
            "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    bus_ = StartProgram({"dbus-daemon", "--config-file=" + config.string(), "--nofork"}, {},
                        root_.Path() / "bus.log");
    if (bus_ <= 0 || !WaitFor([&] { return std::filesystem::exists(socket); })) return false;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket.string()).c_str(), 1);
    return true;
  }

  // gnome-keyring's Secret Service on our bus, with a login keyring unlocked by a password on
  // its standard input.
  bool StartKeyring() {
    const auto password = root_.Path() / "password";
    WriteText(password, "keyring-password");
    keyring_ = StartProgram({"gnome-keyring-daemon", "--unlock", "--foreground", "--components=secrets"},
                            password, root_.Path() / "keyring.log");
    if (keyring_ <= 0) return false;
    return WaitFor([&] {
      const auto reply = root_.Path() / "owner.txt";
      pid_t ask = StartProgram(
          {"dbus-send", "--session", "--dest=org.freedesktop.DBus", "--print-reply", "/org/freedesktop/DBus",
           "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"},
          {}, reply);
      int status = 0;
      ::waitpid(ask, &status, 0);
      const Bytes text = ReadFileBytes(reply);
      return std::string(text.begin(), text.end()).find("boolean true") != std::string::npos;
    });
  }

  // Locks the login keyring, as a screen lock or a timer would.
  bool LockKeyring() {
    const auto reply = root_.Path() / "lock.txt";
    pid_t ask = StartProgram({"dbus-send", "--session", "--dest=org.freedesktop.secrets", "--print-reply",
                              "/org/freedesktop/secrets", "org.freedesktop.Secret.Service.Lock",
                              "array:objpath:/org/freedesktop/secrets/collection/login"},
                             {}, reply);
    int status = 0;
    ::waitpid(ask, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  // A socket that takes connections and never says a word: a session bus that hangs.
  bool StartSilentBus() {
    const auto path = root_.Path() / "silent";
    silent_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (silent_ < 0 || ::bind(silent_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(silent_, 8) != 0)
      return false;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + path.string()).c_str(), 1);
    return true;
  }

 private:
  static void WriteText(const std::filesystem::path& file, const std::string& text) {
    WriteFileBytes(file, Bytes(text.begin(), text.end()));
  }

  TempFolder root_;
  std::filesystem::path runtime_;
  pid_t bus_ = -1;
  pid_t keyring_ = -1;
  int silent_ = -1;
  bool reused_ = false;
};
