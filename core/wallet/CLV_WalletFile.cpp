/*
 * Tells a wallet file from other files by its leading tags, so that reading can stop early. It
 * also checks whether a file on disk holds given bytes without loading it whole, comparing
 * fixed-size pieces as they are read.
 */
#include "wallet/CLV_WalletFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/CLV_PosixSystem.h"
#include "wallet/CLV_Document.h"

namespace {

// Reads four bytes big-endian, so bytes 01 02 03 04 give 0x01020304. Callers must first check that
// four bytes exist at offset.
uint32_t TagAt(const CLV_MemoryBlock& block, uint32_t offset) {
  const uint8_t* b = block.Bytes() + offset;
  return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
         (static_cast<uint32_t>(b[2]) << 8) | b[3];
}

constexpr uint32_t kComparedPieceBytes = 256 * 1024;

}  // namespace

bool LVHasWalletStart(const CLV_MemoryBlock& start) {
  const uint32_t length = start.Length();
  if (length >= 4 && TagAt(start, 0) == CLV_Document::kTagFish) return true;
  // The two-tag form needs all eight bytes.
  return length >= 8 && TagAt(start, 0) == CLV_Document::kTagFile &&
         TagAt(start, 4) == CLV_Document::kTagFish;
}

int32_t LVReadWalletFile(const std::filesystem::path& path, CLV_MemoryBlock& bytes) {
  return CLV_PosixSystem::ReadWholeFileIfStartWanted(path, bytes, kLVWalletStartLength, LVHasWalletStart);
}

int32_t LVFileHoldsBytes(const std::filesystem::path& path, const CLV_MemoryBlock& bytes, bool& same) {
  same = false;
  int fd = -1;
  struct stat info {};
  if (const int32_t error = CLV_PosixSystem::OpenRegularFile(path, fd, info); error != 0) return error;
  int32_t error = 0;
  // A size mismatch answers false with error 0, without reading.
  if (static_cast<uint64_t>(info.st_size) == bytes.Length()) {
    // The file may be changing while it is read: what decides is what the reads give, up to the
    // end of the file.
    CLV_MemoryBlock piece(kComparedPieceBytes);
    uint32_t offset = 0;
    same = true;
    while (same) {
      const ssize_t got = ::read(fd, piece.Bytes(), kComparedPieceBytes);
      if (got < 0) {
        if (errno == EINTR) continue;
        error = errno;
        same = false;
        break;
      }
      if (got == 0) break;
      const auto n = static_cast<uint32_t>(got);
      // The length check keeps memcmp inside bytes if the file grew since stat. A piece that
      // differs ends the loop.
      same = n <= bytes.Length() - offset && std::memcmp(piece.Bytes(), bytes.Bytes() + offset, n) == 0;
      offset += n;
    }
    // A file that shrank stops short of the length and so differs.
    same = same && offset == bytes.Length();
  }
  ::close(fd);
  return error;
}
