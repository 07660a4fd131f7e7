#pragma once
// Looks for a byte pattern in this process's private writable memory: the heap and the anonymous
// read-write mappings (other heaps, thread stacks, a sanitizer's allocator), read through
// /proc/self/mem so that nothing faults. A test shows that a secret left no copy behind by
// searching for it once the code under test is done with it.
//
// The pattern must not itself live in the scanned memory: pass a view of a literal (the
// program's read-only data), never of a string built at run time. Mappings of 64 MiB and more
// are reservations (a sanitizer's shadow memory), not heaps, and are skipped.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace lvtest {

struct MemoryRegion {
  uintptr_t begin = 0;
  uintptr_t end = 0;
};

// The heap and the anonymous private read-write mappings of this process (not the main stack).
inline std::vector<MemoryRegion> PrivateWritableRegions() {
  constexpr uintptr_t kLargestScanned = uintptr_t{64} << 20;
  std::vector<MemoryRegion> regions;
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    // begin-end perms offset device inode [name]
    std::istringstream fields(line);
    std::string range, perms, offset, device, inode, name;
    fields >> range >> perms >> offset >> device >> inode;
    std::getline(fields >> std::ws, name);
    if (perms.size() < 4 || perms[0] != 'r' || perms[1] != 'w' || perms[3] != 'p') continue;
    if (!name.empty() && name != "[heap]") continue;
    const size_t dash = range.find('-');
    MemoryRegion region;
    region.begin = std::stoull(range.substr(0, dash), nullptr, 16);
    region.end = std::stoull(range.substr(dash + 1), nullptr, 16);
    if (region.end - region.begin >= kLargestScanned) continue;
    regions.push_back(region);
  }
  return regions;
}

// How many times the bytes occur in the heap and the anonymous writable mappings.
inline int CountInPrivateMemory(std::string_view pattern) {
  if (pattern.empty()) return 0;
  constexpr size_t kChunk = size_t{1} << 20;
  const int mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
  if (mem < 0) return -1;
  // Chunks overlap by the pattern's length less one, so that a copy across two chunks is seen.
  std::vector<char> buffer(kChunk + pattern.size());
  const auto own = reinterpret_cast<uintptr_t>(buffer.data());
  const uintptr_t ownEnd = own + buffer.size();
  int found = 0;
  const size_t overlap = pattern.size() - 1;
  auto scan = [&](uintptr_t begin, uintptr_t end) {
    for (uintptr_t at = begin; at < end; at += kChunk) {
      const size_t wanted = static_cast<size_t>(std::min<uintptr_t>(end - at, kChunk + overlap));
      const ssize_t got = ::pread(mem, buffer.data(), wanted, static_cast<off_t>(at));
      if (got <= 0) return;  // a page that cannot be read ends this range
      const char* data = buffer.data();
      const size_t size = static_cast<size_t>(got);
      // A copy that starts in the overlap belongs to the next chunk, unless there is none.
      const bool last = at + kChunk >= end || size < wanted;
      const size_t counted = last ? size : kChunk;
      for (const char* hit = data;
           (hit = static_cast<const char*>(::memmem(hit, size - static_cast<size_t>(hit - data),
                                                    pattern.data(), pattern.size()))) != nullptr &&
           static_cast<size_t>(hit - data) < counted;
           ++hit) {
        ++found;
      }
      if (size < wanted) return;
    }
  };
  for (const MemoryRegion& region : PrivateWritableRegions()) {
    // The scan's own buffer holds whatever was read last; it is no copy of anything.
    if (region.end <= own || region.begin >= ownEnd) {
      scan(region.begin, region.end);
    } else {
      scan(region.begin, own);
      scan(ownEnd, region.end);
    }
  }
  ::close(mem);
  return found;
}

// The same for a UTF-16 text, as its bytes in memory.
inline int CountInPrivateMemory(std::u16string_view text) {
  return CountInPrivateMemory(
      std::string_view(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t)));
}

}  // namespace lvtest
