#pragma once
// What the kernel says about this process's memory (/proc/self/smaps), and a search of all of it
// (through /proc/self/mem, so that unreadable or sanitizer-poisoned bytes never fault) for a
// secret's bytes: a test shows that a secret left no copy behind by searching for it once the code
// under test is done with it.
//
// What the search finds must be a copy, so the original must not lie in the searched memory: make
// it in an OwnMapping that the search leaves out, or take a literal (the one place in the
// program's read-only data where it is, the pattern's own address, is no hit), never a string
// built at run time.

#include <fcntl.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace lvtest {

// AddressSanitizer replaces mlock with a call that does nothing (its shadow memory could not be
// locked anyway), so locking can only be seen without it.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kMlockIsReal = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kMlockIsReal = false;
#else
inline constexpr bool kMlockIsReal = true;
#endif
#else
inline constexpr bool kMlockIsReal = true;
#endif

struct MemoryRegion {
  uintptr_t start = 0;
  uintptr_t end = 0;
  std::string permissions;
  std::string name;
  long lockedKb = 0;
  std::vector<std::string> flags;  // VmFlags: "dd" = left out of core files, "lo" = locked

  bool Has(const std::string& flag) const {
    for (const std::string& f : flags)
      if (f == flag) return true;
    return false;
  }
  bool Contains(const void* p) const {
    const auto a = reinterpret_cast<uintptr_t>(p);
    return a >= start && a < end;
  }
};

inline std::vector<MemoryRegion> Regions() {
  std::vector<MemoryRegion> regions;
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  while (std::getline(smaps, line)) {
    const size_t dash = line.find('-');
    const size_t space = line.find(' ');
    if (dash != std::string::npos && space != std::string::npos && dash < space &&
        line.find_first_not_of("0123456789abcdef") == dash) {
      MemoryRegion region;
      region.start = std::strtoull(line.substr(0, dash).c_str(), nullptr, 16);
      region.end = std::strtoull(line.substr(dash + 1, space - dash - 1).c_str(), nullptr, 16);
      std::istringstream fields(line.substr(space + 1));
      std::string offset, device, inode;
      fields >> region.permissions >> offset >> device >> inode;
      std::getline(fields >> std::ws, region.name);
      regions.push_back(region);
    } else if (!regions.empty() && line.rfind("Locked:", 0) == 0) {
      regions.back().lockedKb = std::atol(line.c_str() + 7);
    } else if (!regions.empty() && line.rfind("VmFlags:", 0) == 0) {
      std::istringstream flags(line.substr(8));
      std::string flag;
      while (flags >> flag) regions.back().flags.push_back(flag);
    }
  }
  return regions;
}

inline MemoryRegion RegionOf(const void* p) {
  for (const MemoryRegion& region : Regions())
    if (region.Contains(p)) return region;
  return {};
}

// Overwrites the stack below the caller. The test's own copies of a secret pass through vector
// registers, which the dynamic linker or the kernel may save on the stack; a search that is about
// heap memory scrubs that residue first so that only real copies are found.
[[gnu::noinline]] inline void ScrubStackBelowCaller() {
  volatile uint8_t area[256 * 1024];
  ::explicit_bzero(const_cast<uint8_t*>(area), sizeof area);
  asm volatile("" : : "r"(area) : "memory");
}

// A private page-aligned buffer of its own mapping, so that a search can leave it out.
class OwnMapping {
 public:
  explicit OwnMapping(size_t n)
      : size_((n + 4095) & ~size_t{4095}),
        data_(static_cast<uint8_t*>(
            ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))) {}
  ~OwnMapping() {
    ::explicit_bzero(data_, size_);
    ::munmap(data_, size_);
  }
  OwnMapping(const OwnMapping&) = delete;
  OwnMapping& operator=(const OwnMapping&) = delete;
  uint8_t* Data() { return data_; }
  bool Contains(uintptr_t a) const {
    return a >= reinterpret_cast<uintptr_t>(data_) && a < reinterpret_cast<uintptr_t>(data_) + size_;
  }

 private:
  size_t size_;
  uint8_t* data_;
};

// Every address in readable memory where the n bytes at pattern occur, except the pattern's own
// address and inside the given own mappings (where the pattern itself and the search's buffer
// live). Regions beyond 4 GiB are a sanitizer's shadow reservations, not data, and are not
// searched.
[[gnu::noinline]] inline std::vector<uintptr_t> FindInMemory(
    const uint8_t* pattern, size_t n, const std::vector<const OwnMapping*>& except = {}) {
  constexpr size_t kChunk = 1 << 20;
  OwnMapping buffer(kChunk + n);
  std::vector<uintptr_t> hits;
  const int mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
  if (mem < 0) return hits;
  // The stack below this frame is the search's own scratch: the pattern passes through vector
  // registers that the dynamic linker may save there while the search runs.
  const auto scratchEnd = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  auto ownMapping = [&](uintptr_t a) {
    if (buffer.Contains(a)) return true;
    for (const OwnMapping* m : except)
      if (m->Contains(a)) return true;
    return false;
  };
  auto skipped = [&](uintptr_t a) {
    return a == reinterpret_cast<uintptr_t>(pattern) || ownMapping(a) ||
           (a < scratchEnd && scratchEnd - a < (uintptr_t{1} << 20));
  };
  for (const MemoryRegion& region : Regions()) {
    if (region.permissions.empty() || region.permissions[0] != 'r' || region.name == "[vvar]" ||
        region.name == "[vsyscall]" || ownMapping(region.start) ||
        region.end - region.start > (uintptr_t{1} << 32))
      continue;
    for (uintptr_t at = region.start; at < region.end; at += kChunk) {
      const size_t want = std::min<uintptr_t>(kChunk + n - 1, region.end - at);
      const ssize_t got = ::pread(mem, buffer.Data(), want, static_cast<off_t>(at));
      if (got <= 0) break;
      const uint8_t* from = buffer.Data();
      const uint8_t* end = buffer.Data() + got;
      while (const void* found = ::memmem(from, static_cast<size_t>(end - from), pattern, n)) {
        const auto* hit = static_cast<const uint8_t*>(found);
        const uintptr_t address = at + static_cast<uintptr_t>(hit - buffer.Data());
        if (address < at + kChunk && !skipped(address)) hits.push_back(address);
        from = hit + 1;
      }
      if (static_cast<size_t>(got) < want) break;  // a page that cannot be read ends the region
    }
  }
  ::close(mem);
  return hits;
}

// The same for a text's UTF-16 bytes, as the desktop program's fields hold them.
inline std::vector<uintptr_t> FindInMemory(std::u16string_view text,
                                           const std::vector<const OwnMapping*>& except = {}) {
  return FindInMemory(reinterpret_cast<const uint8_t*>(text.data()), text.size() * sizeof(char16_t), except);
}

}  // namespace lvtest
