#pragma once
// The core's growable byte buffer. It is written for a program that holds passwords: every byte
// it gives back to the allocator is zeroed first, and the bytes between its length and its
// capacity are always zero.

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "runtime/CLV_Object.h"

// A (location, length) pair in UTF-16 code units; a failed search gives kNotFound.
struct CLV_Range {
  static constexpr uint32_t kNotFound = 2147483647u;
  uint32_t location = kNotFound;
  uint32_t length = 0;

  bool Found() const { return location != kNotFound; }
  friend bool operator==(const CLV_Range&, const CLV_Range&) = default;
};

class CLV_MemoryBlock : public CLV_Object {
 public:
  CLV_MemoryBlock() = default;
  CLV_MemoryBlock(const void* bytes, uint32_t n);  // n = 0 leaves the block empty
  explicit CLV_MemoryBlock(uint32_t n);            // n zero bytes, capacity n + 16
  CLV_MemoryBlock(const CLV_MemoryBlock& other);
  CLV_MemoryBlock& operator=(const CLV_MemoryBlock& other);
  CLV_MemoryBlock(CLV_MemoryBlock&& other) noexcept;
  CLV_MemoryBlock& operator=(CLV_MemoryBlock&& other) noexcept;
  ~CLV_MemoryBlock() override;

  int32_t Compare(const CLV_Object& other) const override;
  // Drops whatever transient form a subclass keeps beside its bytes.
  virtual void ReleaseCachedForm() {}
  // Makes this block an exact copy of the source, zero tail included; growth restarts at 16.
  virtual void Assign(const CLV_MemoryBlock& source);

  uint8_t* Bytes() { return data_; }
  const uint8_t* Bytes() const { return data_; }
  uint32_t Length() const { return length_; }
  uint32_t Capacity() const { return capacity_; }
  bool IsEmpty() const { return length_ == 0; }
  std::span<const uint8_t> View() const { return {data_, length_}; }
  std::string_view AsStringView() const { return {reinterpret_cast<const char*>(data_), length_}; }

  void SetLength(uint32_t n);
  void AppendBytes(const void* bytes, uint32_t n);
  void AppendBlock(const CLV_MemoryBlock& other) { AppendBytes(other.data_, other.length_); }
  void AppendByte(uint8_t c) { AppendBytes(&c, 1); }
  uint8_t ByteAtIndex(uint32_t i) const;
  void SetByteAtIndex(uint8_t c, uint32_t i);
  uint16_t Checksum16() const;

 protected:
  // Zeroes and frees the storage and clears all four fields.
  void WipeAndFree();

 private:
  uint8_t* data_ = nullptr;
  uint32_t length_ = 0;
  uint32_t capacity_ = 0;
  uint32_t growth_ = 0;
};

// Overwrites memory in a way the optimiser may not remove.
void LVSecureZero(void* p, size_t n);

// The name a typed block uses in its "Out of range" error.
template <class T>
struct CLV_PodBlockName {
  static constexpr const char* kItemAtIndex = "CLV_PodBlock<T>::ItemAtIndex";
};
template <>
struct CLV_PodBlockName<uint16_t> {
  static constexpr const char* kItemAtIndex = "CLV_PodBlock<unsigned short>::ItemAtIndex";
};
template <>
struct CLV_PodBlockName<CLV_Range> {
  static constexpr const char* kItemAtIndex = "CLV_PodBlock<struct CLV_Range>::ItemAtIndex";
};

[[noreturn]] void LVThrowPodOutOfRange(const char* function, int line);

// A memory block viewed as an array of plain values.
template <class T>
class CLV_PodBlock : public CLV_MemoryBlock {
 public:
  using CLV_MemoryBlock::CLV_MemoryBlock;
  CLV_PodBlock() = default;

  uint32_t ItemCount() const { return Length() / sizeof(T); }
  T ItemAtIndex(uint32_t i) const {
    if (i >= ItemCount()) LVThrowPodOutOfRange(CLV_PodBlockName<T>::kItemAtIndex, __LINE__);
    T value;
    std::memcpy(&value, Bytes() + i * sizeof(T), sizeof(T));
    return value;
  }
  void AppendItem(const T& value) { AppendBytes(&value, sizeof(T)); }
  const T* Items() const { return reinterpret_cast<const T*>(Bytes()); }
  T* Items() { return reinterpret_cast<T*>(Bytes()); }
};

using CLV_WideBlock = CLV_PodBlock<uint16_t>;
