#pragma once
// Closes every running Lockvale of every user before the package replaces its files. A running
// instance listens on a local socket in its user's private runtime folder, named after the probe
// message and the user id; it answers the probe and shuts down on the close message. Only a
// process of the same user may talk to it, so for another user's instance the conversation runs
// in a child process that has become that user.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct InstanceSocket {
  std::filesystem::path path;
  uid_t owner = 0;
  gid_t group = 0;
};

// The probe's name, the same as the desktop program's, and the value both derive from it.
extern const char16_t kProbeMessageName[];
uint32_t ProbeMessage();
constexpr uint32_t kCloseMessage = 0x0010;

// The instance sockets in the given runtime folders, and in each user's usual ones
// (/run/user/UID and the private temporary folders) when standardPlaces is set.
std::vector<InstanceSocket> FindInstanceSockets(const std::vector<std::filesystem::path>& folders,
                                                bool standardPlaces);

// Sends the probe; true when the instance answered it with the probe.
bool ProbeInstance(const InstanceSocket& socket, std::chrono::milliseconds timeout);
// Asks the instance to close (no answer is awaited).
bool CloseInstance(const InstanceSocket& socket, std::chrono::milliseconds timeout);

struct BringUpOptions {
  std::vector<std::filesystem::path> runtimeFolders;
  bool standardPlaces = true;
  std::chrono::milliseconds probeTimeout{200};
  std::chrono::milliseconds pause{200};
  // An instance that never closes must not hold an upgrade forever.
  std::chrono::milliseconds timeLimit{30000};
};

// Probe, close, wait, repeat until nobody answers or the time limit passed. Always 0.
int BringUpRunning(const BringUpOptions& options);
