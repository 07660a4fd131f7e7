#include "wallet/CLV_WalletText.h"

#include <algorithm>

namespace {

bool IsAscii(const CLV_String& text) {
  const uint8_t* b = text.Bytes();
  for (uint32_t i = 0; i < text.Length(); ++i) {
    if (b[i] >= 0x80) return false;
  }
  return true;
}

inline uint8_t FoldAZ(uint8_t c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + 32) : c;
}

}  // namespace

bool LVSameText(const CLV_String& a, const CLV_String& b) {
  if (a.IsEqualBytes(b)) return true;
  // Different ASCII texts stay different in UTF-16; anything else is decided by the conversion
  // (malformed UTF-8 may turn different bytes into the same characters).
  if (IsAscii(a) && IsAscii(b)) return false;
  return a.Compare(b) == 0;
}

bool LVContainsText(const CLV_String& hay, const CLV_String& needle) {
  if (needle.IsEmpty()) return false;
  if (!IsAscii(needle)) return hay.ContainsString(needle);
  // An ASCII needle can only match ASCII characters, and the UTF-8 to UTF-16 conversion maps
  // every ASCII byte to the same unit and every other byte into units above 0x7F (malformed
  // sequences included), so searching the bytes finds exactly what searching the units finds.
  const uint8_t* h = hay.Bytes();
  const uint8_t* n = needle.Bytes();
  const uint32_t hayLength = hay.Length();
  const uint32_t needleLength = needle.Length();
  if (needleLength > hayLength) return false;
  const uint8_t first = FoldAZ(n[0]);
  for (uint32_t i = 0; i + needleLength <= hayLength; ++i) {
    if (FoldAZ(h[i]) != first) continue;
    uint32_t k = 1;
    while (k < needleLength && FoldAZ(h[i + k]) == FoldAZ(n[k])) ++k;
    if (k == needleLength) return true;
  }
  return false;
}
