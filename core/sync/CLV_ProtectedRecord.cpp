/*
 * Builds and parses a protected record: the text as little-endian UTF-16 units, a two-byte zero
 * terminator, then the 17-byte kLVProtectedMarker. Parsing returns an empty string for any record
 * that does not have this shape.
 */
#include "sync/CLV_ProtectedRecord.h"

#include <cstring>

static_assert(kLVProtectedMarkerLength == 17);

void LVBuildProtectedRecord(const CLV_String& text, CLV_MemoryBlock& record) {
  const CLV_WideBlock units = text.Utf16();
  record.SetLength(0);
  for (uint32_t i = 0; i < units.ItemCount(); ++i) {
    const uint16_t unit = units.ItemAtIndex(i);
    // The low byte is written first, which matches the kLVEncodingUTF16LE decoding used in
    // LVParseProtectedRecord.
    const uint8_t bytes[2] = {static_cast<uint8_t>(unit & 0xFF), static_cast<uint8_t>(unit >> 8)};
    record.AppendBytes(bytes, 2);
  }
  const uint8_t terminator[2] = {0, 0};
  record.AppendBytes(terminator, 2);
  record.AppendBytes(kLVProtectedMarker, kLVProtectedMarkerLength);
}

CLV_String LVParseProtectedRecord(const CLV_MemoryBlock& record) {
  if (record.Length() < kLVProtectedMarkerLength) return CLV_String();
  const uint32_t textEnd = record.Length() - kLVProtectedMarkerLength;
  if (std::memcmp(record.Bytes() + textEnd, kLVProtectedMarker, kLVProtectedMarkerLength) != 0)
    return CLV_String();
  // The text is the zero-terminated UTF-16 string at the start; its terminator must come before
  // the marker, so a damaged record is never read past it.
  uint32_t length = 0;
  // The scan moves two bytes at a time, and only a unit whose two bytes are both zero ends it. For
  // example, the text "ab" is built as 4 + 2 + 17 = 23 bytes, so textEnd is 6 and the scan stops
  // at 4.
  while (length + 2 <= textEnd && (record.ByteAtIndex(length) != 0 || record.ByteAtIndex(length + 1) != 0)) {
    length += 2;
  }
  // A record with no terminator before the marker is rejected here, and so is one whose text is
  // empty.
  if (length + 2 > textEnd || length == 0) return CLV_String();
  // If the units cannot be converted, the parse returns an empty string instead of throwing.
  try {
    CLV_MemoryBlock units(record.Bytes(), length);
    return CLV_String(units, kLVEncodingUTF16LE);
  } catch (...) {
    return CLV_String();
  }
}
