#include "CliWalletLayout.h"

#include <algorithm>
#include <cstddef>

#include "wallet/CLV_Document.h"

namespace {

constexpr uint32_t kPrefetchDistance = 4096;  // bytes: some records of typical size
constexpr uint32_t kCacheLine = 64;

class Walker {
 public:
  explicit Walker(const CLV_MemoryBlock& file) : bytes_(file.Bytes()), size_(file.Length()) {}

  bool Int32(uint32_t& value) {
    if (size_ - position_ < 4) return false;
    value = (static_cast<uint32_t>(bytes_[position_]) << 24) |
            (static_cast<uint32_t>(bytes_[position_ + 1]) << 16) |
            (static_cast<uint32_t>(bytes_[position_ + 2]) << 8) | bytes_[position_ + 3];
    position_ += 4;
    return true;
  }
  bool Tag(uint32_t expected) {
    uint32_t tag = 0;
    return Int32(tag) && tag == expected;
  }
  // Sized data: a 32-bit length (all ones meaning none) and the bytes.
  bool Data() {
    uint32_t length = 0;
    if (!Int32(length)) return false;
    if (length == 0xFFFFFFFFu) length = 0;
    if (length > size_ - position_) return false;
    position_ += length;
    return true;
  }
  bool AtEnd() const { return position_ == size_; }
  // Asks for every cache line up to some records ahead that was not asked for yet.
  void PrefetchAhead() {
    const size_t until = std::min<size_t>(size_t{position_} + kPrefetchDistance, size_);
    for (; prefetched_ < until; prefetched_ += kCacheLine) __builtin_prefetch(bytes_ + prefetched_);
  }

 private:
  const uint8_t* bytes_;
  uint32_t size_;
  uint32_t position_ = 0;
  size_t prefetched_ = 0;
};

}  // namespace

bool CliRecordsAreContiguous(const CLV_MemoryBlock& file) {
  Walker walker(file);
  uint32_t first = 0;
  if (!walker.Int32(first)) return false;
  if (first != CLV_Document::kTagFile) walker = Walker(file);
  if (!walker.Tag(CLV_Document::kTagFish) || !walker.Data()) return false;
  if (!walker.Tag(CLV_Document::kTagPref) || !walker.Data()) return false;
  if (!walker.Tag(CLV_Document::kTagDele) || !walker.Data()) return false;
  if (!walker.Tag(CLV_Document::kTagSyIn) || !walker.Data() || !walker.Data()) return false;
  while (!walker.AtEnd()) {
    // Only a record's first bytes are read: the file's memory, long since left by the reader, is
    // asked for some records ahead, which the processor does not guess from such steps.
    walker.PrefetchAhead();
    if (!walker.Tag(CLV_Document::kTagPdat) || !walker.Data()) return false;
  }
  return true;
}
