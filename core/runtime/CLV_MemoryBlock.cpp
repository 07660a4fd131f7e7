#include "runtime/CLV_MemoryBlock.h"

#include <string.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "runtime/CLV_Exception.h"
#include "runtime/CLV_System.h"

namespace {
constexpr uint32_t kFirstGrowth = 16;
constexpr uint32_t kGrowthLimit = 256;
}  // namespace

void LVSecureZero(void* p, size_t n) {
  // explicit_bzero is never optimised away, and runs at memset's speed.
  if (p != nullptr && n != 0) ::explicit_bzero(p, n);
}

void LVThrowPodOutOfRange(const char* function, int line) {
  throw CLV_Exception("Out of range", "CLV_MemoryBlock.h", function, line);
}

CLV_MemoryBlock::CLV_MemoryBlock(const void* bytes, uint32_t n) {
  if (n == 0) return;
  growth_ = kFirstGrowth;
  capacity_ = n + kFirstGrowth;
  data_ = static_cast<uint8_t*>(CLV_System::Allocate(capacity_));
  length_ = n;
  if (bytes != nullptr) std::memcpy(data_, bytes, n);
}

CLV_MemoryBlock::CLV_MemoryBlock(uint32_t n) {
  growth_ = kFirstGrowth;
  capacity_ = n + kFirstGrowth;
  data_ = static_cast<uint8_t*>(CLV_System::Allocate(capacity_));
  length_ = n;
}

CLV_MemoryBlock::CLV_MemoryBlock(const CLV_MemoryBlock& other) : CLV_Object(other) {
  Assign(other);
}

CLV_MemoryBlock& CLV_MemoryBlock::operator=(const CLV_MemoryBlock& other) {
  if (this != &other) Assign(other);
  return *this;
}

CLV_MemoryBlock::CLV_MemoryBlock(CLV_MemoryBlock&& other) noexcept
    : CLV_Object(other),
      data_(std::exchange(other.data_, nullptr)),
      length_(std::exchange(other.length_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      growth_(std::exchange(other.growth_, 0)) {}

CLV_MemoryBlock& CLV_MemoryBlock::operator=(CLV_MemoryBlock&& other) noexcept {
  if (this != &other) {
    ReleaseCachedForm();
    WipeAndFree();
    data_ = std::exchange(other.data_, nullptr);
    length_ = std::exchange(other.length_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    growth_ = std::exchange(other.growth_, 0);
  }
  return *this;
}

CLV_MemoryBlock::~CLV_MemoryBlock() {
  WipeAndFree();
}

void CLV_MemoryBlock::WipeAndFree() {
  if (data_ != nullptr) {
    // The secure heap, where every block comes from, wipes the whole allocation as it takes it
    // back: wiping the bytes here as well cost a large block (a wallet file, an export) twice.
    // The destructor must not throw; a damaged guard is reported by Free's own check on
    // explicit frees, and here the storage is released regardless.
    try {
      CLV_System::Free(data_);
    } catch (...) {
      CLV_System::FreeUnchecked(data_);
    }
  }
  data_ = nullptr;
  length_ = capacity_ = growth_ = 0;
}

int32_t CLV_MemoryBlock::Compare(const CLV_Object& other) const {
  const auto& block = static_cast<const CLV_MemoryBlock&>(other);
  if (length_ != block.length_) return static_cast<int32_t>(length_ - block.length_);
  for (uint32_t i = 0; i < length_; ++i) {
    if (data_[i] != block.data_[i])
      return static_cast<int32_t>(data_[i]) - static_cast<int32_t>(block.data_[i]);
  }
  return 0;
}

void CLV_MemoryBlock::Assign(const CLV_MemoryBlock& source) {
  if (this == &source) return;
  ReleaseCachedForm();
  // Take the copy first so that a failed allocation leaves this block as it was.
  uint8_t* copy = nullptr;
  if (source.data_ != nullptr) {
    copy = static_cast<uint8_t*>(CLV_System::Allocate(source.capacity_));
    std::memcpy(copy, source.data_, source.capacity_);
  }
  WipeAndFree();
  data_ = copy;
  length_ = source.length_;
  capacity_ = source.capacity_;
  growth_ = 0;
}

void CLV_MemoryBlock::SetLength(uint32_t n) {
  if (n == 0) {
    ReleaseCachedForm();
    WipeAndFree();
    return;
  }
  CLV_System::CheckGuards(data_);
  if (n <= capacity_) {
    // Bytes beyond the length are always zero, so only a shrunk tail needs wiping; regrown
    // bytes are zero already.
    if (n < length_) LVSecureZero(data_ + n, length_ - n);
    length_ = n;
    return;
  }
  if (growth_ == 0) {
    growth_ = kFirstGrowth;
  } else if (growth_ < kGrowthLimit) {
    growth_ *= 4;
  }
  const uint64_t wanted = static_cast<uint64_t>(n) + growth_;
  if (wanted > 0xFFFFFFF0u) LV_THROW("Can't allocate", "CLV_System::Allocate");
  auto* grown = static_cast<uint8_t*>(CLV_System::Allocate(static_cast<uint32_t>(wanted)));
  if (data_ != nullptr) std::memcpy(grown, data_, length_);
  uint8_t* old = data_;
  const uint32_t oldLength = length_;
  data_ = grown;
  capacity_ = static_cast<uint32_t>(wanted);
  length_ = n;
  if (old != nullptr) {
    LVSecureZero(old, oldLength);
    CLV_System::Free(old);
  }
}

void CLV_MemoryBlock::AppendBytes(const void* bytes, uint32_t n) {
  if (n == 0) return;
  const uint32_t oldLength = length_;
  if (static_cast<uint64_t>(oldLength) + n > 0xFFFFFFF0u) LV_THROW("Can't allocate", "CLV_System::Allocate");
  // The source may lie inside this block; keep it valid across the reallocation.
  if (bytes != nullptr && data_ != nullptr && static_cast<const uint8_t*>(bytes) >= data_ &&
      static_cast<const uint8_t*>(bytes) < data_ + capacity_) {
    CLV_MemoryBlock copy(bytes, n);
    AppendBytes(copy.Bytes(), n);
    return;
  }
  SetLength(oldLength + n);
  if (bytes != nullptr) std::memcpy(data_ + oldLength, bytes, n);
}

uint8_t CLV_MemoryBlock::ByteAtIndex(uint32_t i) const {
  if (i >= length_) LV_THROW("out of range", "CLV_MemoryBlock::ByteAtIndex");
  return data_[i];
}

void CLV_MemoryBlock::SetByteAtIndex(uint8_t c, uint32_t i) {
  if (i >= length_) LV_THROW("out of range", "CLV_MemoryBlock::SetByteAtIndex");
  data_[i] = c;
}

uint16_t CLV_MemoryBlock::Checksum16() const {
  // A 32-bit sum of big-endian words (wrapping like the stored fingerprints always did), then
  // folded; not inverted. The sum is 256 times the sum of the words' first bytes plus the sum of
  // their second bytes: those two sums are taken eight bytes at a time, four of each in 16-bit
  // lanes that are emptied before they can overflow.
  const uint32_t words = length_ / 2;
  uint64_t firstBytes = 0;
  uint64_t secondBytes = 0;
  uint32_t w = 0;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t kLowBytes = 0x00FF00FF00FF00FFull;
    const auto laneSum = [](uint64_t lanes) {
      return (lanes & 0xFFFF) + ((lanes >> 16) & 0xFFFF) + ((lanes >> 32) & 0xFFFF) + (lanes >> 48);
    };
    // At most 257 additions of bytes fit a 16-bit lane.
    constexpr uint32_t kWordsPerRound = 256 * 4;
    while (w + 4 <= words) {
      const uint32_t roundEnd = w + std::min(kWordsPerRound, (words - w) / 4 * 4);
      uint64_t firstLanes = 0;
      uint64_t secondLanes = 0;
      for (; w < roundEnd; w += 4) {
        uint64_t eight;
        std::memcpy(&eight, data_ + 2 * w, 8);
        firstLanes += eight & kLowBytes;
        secondLanes += (eight >> 8) & kLowBytes;
      }
      firstBytes += laneSum(firstLanes);
      secondBytes += laneSum(secondLanes);
    }
  }
  for (; w < words; ++w) {
    firstBytes += data_[2 * w];
    secondBytes += data_[2 * w + 1];
  }
  auto sum = static_cast<uint32_t>(firstBytes * 256 + secondBytes);
  while (sum > 0xFFFF) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(sum);
}
