#pragma once
// The plaintext of a protected secret: the text in UTF-16 little-endian with its terminating
// zero unit, followed by a 17-byte marker (sixteen ASCII characters and a zero byte). The marker
// lets a reader tell its own records from anything else that happens to decrypt.

#include <cstdint>

#include "runtime/CLV_MemoryBlock.h"
#include "runtime/CLV_String.h"

inline constexpr char kLVProtectedMarker[] = "**CLVKCEHCGIS***";  // with its zero: 17 bytes
inline constexpr uint32_t kLVProtectedMarkerLength = sizeof(kLVProtectedMarker);

// Replaces record by the plaintext for text.
void LVBuildProtectedRecord(const CLV_String& text, CLV_MemoryBlock& record);

// The text of a record that ends with the marker: the UTF-16 units before the first zero unit,
// which must lie before the marker. Anything else (no marker, no terminator, text that does not
// convert) gives the empty text. Never throws.
CLV_String LVParseProtectedRecord(const CLV_MemoryBlock& record);
