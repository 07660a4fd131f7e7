#pragma once
// Builds stored records byte by byte, the way another copy of the program lays them out, so that
// the readers are checked against the layout rather than against our own writers.

#include <cstdint>
#include <string_view>
#include <vector>

#include "runtime/CLV_MemoryBlock.h"

class SyncTestBytes {
 public:
  SyncTestBytes& Int32(uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes_.push_back(static_cast<uint8_t>(v >> shift));
    return *this;
  }
  SyncTestBytes& Tag(std::string_view tag) {
    for (char c : tag) bytes_.push_back(static_cast<uint8_t>(c));
    return *this;
  }
  SyncTestBytes& Byte(uint8_t v) {
    bytes_.push_back(v);
    return *this;
  }
  SyncTestBytes& Str(std::string_view text) {
    Int32(static_cast<uint32_t>(text.size()));
    for (char c : text) bytes_.push_back(static_cast<uint8_t>(c));
    return *this;
  }
  SyncTestBytes& Append(const SyncTestBytes& other) {
    bytes_.insert(bytes_.end(), other.bytes_.begin(), other.bytes_.end());
    return *this;
  }
  SyncTestBytes& Truncate(size_t n) {
    bytes_.resize(n);
    return *this;
  }

  const std::vector<uint8_t>& Vector() const { return bytes_; }
  size_t Size() const { return bytes_.size(); }
  CLV_MemoryBlock Block() const {
    return CLV_MemoryBlock(bytes_.data(), static_cast<uint32_t>(bytes_.size()));
  }

 private:
  std::vector<uint8_t> bytes_;
};

inline std::vector<uint8_t> LVBlockBytes(const CLV_MemoryBlock& block) {
  return std::vector<uint8_t>(block.Bytes(), block.Bytes() + block.Length());
}
