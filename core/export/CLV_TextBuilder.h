#pragma once
// A text assembled piece by piece in a wiping buffer that doubles its room when it runs out, so
// that building a large export or a long import field costs linear time (a memory block grows by
// a bounded step, which turns many small appends into quadratic copying).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "runtime/CLV_MemoryBlock.h"
#include "runtime/CLV_String.h"

class CLV_TextBuilder {
 public:
  explicit CLV_TextBuilder(size_t reserve = 0);

  // Inline: exports and listings append a few bytes at a time, most often into room there is.
  void Append(std::string_view bytes) {
    if (bytes.empty()) return;
    if (bytes.size() > buffer_.Length() - length_) Reserve(length_ + bytes.size());
    std::memcpy(buffer_.Bytes() + length_, bytes.data(), bytes.size());
    length_ += bytes.size();
  }
  void Append(char c) { Append(std::string_view(&c, 1)); }
  size_t Length() const { return length_; }
  bool IsEmpty() const { return length_ == 0; }
  std::string_view View() const { return {reinterpret_cast<const char*>(buffer_.Bytes()), length_}; }
  // Forgets the text (its bytes are wiped) and keeps the room.
  void Clear();
  // The text as a core string.
  CLV_String ToString() const { return CLV_String(View()); }

 private:
  void Reserve(size_t needed);

  CLV_MemoryBlock buffer_;
  size_t length_ = 0;
};
