#pragma once
// Memory bounds without timing: code runs in a child process whose address space (RLIMIT_AS) may
// grow by no more than a given number of bytes beyond what the child holds when it starts. An
// operation that needs more fails its allocation there, and the test sees the child's exit code.
//
// AddressSanitizer reserves terabytes of address space for its shadow memory, so a limit means
// nothing under it; tests skip when kAddressSpaceLimitWorks is false.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

namespace lvtest {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSpaceLimitWorks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSpaceLimitWorks = false;
#else
inline constexpr bool kAddressSpaceLimitWorks = true;
#endif
#else
inline constexpr bool kAddressSpaceLimitWorks = true;
#endif

// The process's address space now (VmSize), in bytes; 0 when the kernel does not say.
inline uint64_t AddressSpaceBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmSize:", 0) == 0) return std::strtoull(line.c_str() + 7, nullptr, 10) * 1024;
  }
  return 0;
}

// Exit codes of the child beside the action's own.
inline constexpr int kChildLimitNotSet = 125;
inline constexpr int kChildThrew = 126;  // an exception left the action (a failed allocation, say)

// Runs the action in a child process limited to its address space at the start plus growth
// bytes; returns the action's result as the child's exit code, or -1 when a signal ended it.
inline int ExitCodeWithAddressSpaceGrowth(uint64_t growth, const std::function<int()>& action) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    const uint64_t now = AddressSpaceBytes();
    const rlimit limit{now + growth, now + growth};
    if (now == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(kChildLimitNotSet);
    int code = kChildThrew;
    try {
      code = action();
    } catch (...) {
    }
    ::_exit(code);
  }
  if (child < 0) return -1;
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace lvtest
