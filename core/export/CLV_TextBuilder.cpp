/*
 * Grows and wipes the buffer behind the builder: Append calls Reserve only when the bytes don't
 * fit, and Clear wipes only the used bytes.
 */
#include "export/CLV_TextBuilder.h"

#include <algorithm>
#include <cstring>

#include "runtime/CLV_Exception.h"

CLV_TextBuilder::CLV_TextBuilder(size_t reserve) {
  if (reserve > 0) Reserve(reserve);
}

void CLV_TextBuilder::Reserve(size_t needed) {
  if (needed <= buffer_.Length()) return;
  if (needed > 0xFFFFFF00u) LV_THROW("Can't allocate", "CLV_System::Allocate");
  // Room at least doubles and is never below 64 bytes, so a 100-byte buffer that needs 130 grows
  // to 200.
  const size_t room = std::min<size_t>(
      std::max<size_t>({needed, 2 * static_cast<size_t>(buffer_.Length()), 64}), 0xFFFFFF00u);
  CLV_MemoryBlock grown(static_cast<uint32_t>(room));
  if (length_ > 0) std::memcpy(grown.Bytes(), buffer_.Bytes(), length_);
  buffer_ = std::move(grown);  // the old room is wiped as it is released
}

void CLV_TextBuilder::Clear() {
  LVSecureZero(buffer_.Bytes(), length_);
  length_ = 0;
}
