/*
 * Finds local instance sockets named after the probe and a user id, and talks to each with one
 * fixed 16-byte request: four 32-bit words in network order, carrying a kind, a message and two
 * zeros. A send-kind request waits for a 32-bit reply, while a post-kind request ends after the
 * write. Each exchange runs as the socket's owner; when the caller is root and not the owner, it
 * runs in a forked child that changed identity. BringUpRunning repeats scan, probe and close under
 * one overall deadline.
 */
#include "InstanceCloser.h"

#include <arpa/inet.h>
#include <grp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "SetupLog.h"

const char16_t kProbeMessageName[] = u"IAMLV-{2988979A-D076-4af6-9C4B-AE6A767490AC}";

namespace {

constexpr uint32_t kKindSend = 1;
constexpr uint32_t kKindPost = 2;
constexpr char kSource[] = "setupaid BringUpRunningLV";

std::string ProbeNameUtf8() {
  std::string name;
  for (const char16_t* p = kProbeMessageName; *p != 0; ++p) name.push_back(static_cast<char>(*p));
  return name;
}

// Closes the descriptor when it goes out of scope, so every early return in Exchange releases the
// socket.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Polls with the time left before the deadline. It gives false once less than one millisecond
// remains, on timeout, or when none of the requested events came.
bool WaitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return false;
  pollfd one{fd, events, 0};
  return ::poll(&one, 1, static_cast<int>(left.count())) == 1 && (one.revents & events) != 0;
}

// One request on the socket as the current user; the reply when one is wanted.
std::optional<uint32_t> Exchange(const InstanceSocket& target, uint32_t kind, uint32_t message,
                                 std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = target.path.string();
  // The path and its terminating NUL must fit in sun_path; a longer path cannot be addressed.
  if (path.size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  Fd sock{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
  if (sock.fd < 0) return std::nullopt;
  if (::connect(sock.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // The socket is non-blocking, so connect may report EINPROGRESS or EAGAIN. The connection is
    // then awaited for writability under the same deadline.
    if (errno != EINPROGRESS && errno != EAGAIN) return std::nullopt;
    if (!WaitFor(sock.fd, POLLOUT, deadline)) return std::nullopt;
  }
  // The listener must be the socket's owner, as the program itself insists.
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(sock.fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != target.owner)
    return std::nullopt;
  const uint32_t request[4] = {htonl(kind), htonl(message), 0, 0};
  if (::send(sock.fd, request, sizeof request, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof request))
    return std::nullopt;
  // A post gets no reply, so success is just the full 16-byte write, reported as 0.
  if (kind != kKindSend) return 0;
  uint32_t reply = 0;
  size_t got = 0;
  // The reply may arrive in pieces. Each read waits under the one deadline, and a read of 0 means
  // the peer closed before answering.
  while (got < sizeof reply) {
    if (!WaitFor(sock.fd, POLLIN, deadline)) return std::nullopt;
    const ssize_t n = ::recv(sock.fd, reinterpret_cast<char*>(&reply) + got, sizeof reply - got, 0);
    if (n <= 0) return std::nullopt;
    got += static_cast<size_t>(n);
  }
  return ntohl(reply);
}

// Runs the request as the socket's owner: directly when that is us, else in a child process
// that dropped to the owner's identity (only root can).
std::optional<uint32_t> ExchangeAsOwner(const InstanceSocket& target, uint32_t kind, uint32_t message,
                                        std::chrono::milliseconds timeout) {
  if (target.owner == ::geteuid()) return Exchange(target, kind, message, timeout);
  if (::geteuid() != 0) return std::nullopt;
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    // Groups go first, then the group id, then the user id, because once the user id is no longer
    // root the others can no longer be changed. Any failure exits with 2.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(target.group, target.group, target.group) != 0 ||
        ::setresuid(target.owner, target.owner, target.owner) != 0)
      ::_exit(2);
    const auto reply = Exchange(target, kind, message, timeout);
    ::_exit(reply && *reply == (kind == kKindSend ? message : 0) ? 0 : 1);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // Only the exit code crosses back, so the reply is rebuilt: the probe value for a send whose
  // reply matched, or 0 for a post.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return kind == kKindSend ? message : 0;
}

void AddSocketsIn(const std::filesystem::path& folder, std::vector<InstanceSocket>& found) {
  const std::string prefix = ProbeNameUtf8() + "-";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    const std::string uidText = name.substr(prefix.size());
    // Only an all-digit, non-empty tail after the prefix is taken as a user id; anything else is
    // skipped.
    if (uidText.empty() || uidText.find_first_not_of("0123456789") != std::string::npos) continue;
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) continue;
    // The name carries its user; a socket owned by someone else is not that user's instance.
    if (std::to_string(info.st_uid) != uidText) continue;
    found.push_back({entry.path(), info.st_uid, info.st_gid});
  }
}

}  // namespace

uint32_t ProbeMessage() {
  // Computes 32-bit FNV-1a over the UTF-16 units of the name. The result keeps the low 14 bits and
  // sets the top two of 16, so it always lies between 0xC000 and 0xFFFF.
  uint32_t hash = 2166136261u;
  for (const char16_t* p = kProbeMessageName; *p != 0; ++p) {
    hash ^= static_cast<uint32_t>(*p);
    hash *= 16777619u;
  }
  return 0xC000u | (hash & 0x3FFFu);
}

std::vector<InstanceSocket> FindInstanceSockets(const std::vector<std::filesystem::path>& folders,
                                                bool standardPlaces) {
  std::vector<InstanceSocket> found;
  for (const auto& folder : folders) AddSocketsIn(folder, found);
  if (standardPlaces) {
    std::error_code error;
    for (const auto& user : std::filesystem::directory_iterator("/run/user", error))
      AddSocketsIn(user.path(), found);
    for (const auto& entry : std::filesystem::directory_iterator("/tmp", error)) {
      if (entry.path().filename().string().rfind("lockvale-runtime-", 0) == 0)
        AddSocketsIn(entry.path(), found);
    }
  }
  // Sorting and dropping equal paths removes a socket found twice, as when a given folder is also
  // one of the standard places.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  found.erase(
      std::unique(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.path == b.path; }),
      found.end());
  return found;
}

bool ProbeInstance(const InstanceSocket& socket, std::chrono::milliseconds timeout) {
  const auto reply = ExchangeAsOwner(socket, kKindSend, ProbeMessage(), timeout);
  return reply && *reply == ProbeMessage();
}

bool CloseInstance(const InstanceSocket& socket, std::chrono::milliseconds timeout) {
  return ExchangeAsOwner(socket, kKindPost, kCloseMessage, timeout).has_value();
}

int BringUpRunning(const BringUpOptions& options) {
  SetupLog(kSource, "Begin BringUpRunningLV");
  const auto deadline = std::chrono::steady_clock::now() + options.timeLimit;
  for (;;) {
    std::optional<InstanceSocket> running;
    for (const auto& socket : FindInstanceSockets(options.runtimeFolders, options.standardPlaces)) {
      // Each round rescans and stops at the first socket that answers the probe; sockets that do
      // not answer are ignored.
      if (ProbeInstance(socket, options.probeTimeout)) {
        running = socket;
        break;
      }
    }
    if (!running) return 0;
    // The deadline is only checked while something still answers. With the defaults, a limit of
    // 30000 ms is logged as 30 s.
    if (std::chrono::steady_clock::now() >= deadline) {
      SetupLog(kSource, "Gave up: an instance still answers at " + running->path.string() + " after " +
                            std::to_string(options.timeLimit.count() / 1000) + " s");
      return 0;
    }
    SetupLog(kSource, "Sending close message");
    // The close result is not checked; the next round's probe decides whether the instance went
    // away.
    CloseInstance(*running, options.probeTimeout);
    std::this_thread::sleep_for(options.pause);
  }
}
