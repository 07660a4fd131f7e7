/*
 * Decodes and checks UTF-8 one character at a time. CliDecodeUtf8 takes the length from the lead
 * byte, folds in each continuation byte's six bits, and returns 0 for anything malformed.
 * CliIsValidUtf8 steps through a text with it and stops at the first 0.
 */
#include "CliUtf8.h"

size_t CliDecodeUtf8(std::string_view text, size_t i, uint32_t& code) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  const uint8_t lead = byte(i);
  size_t length = 0;
  if (lead < 0x80) {
    code = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    code = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  // i itself must be below text.size(), since the lead byte is read before any bounds check.
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  // kSmallest[n] is the lowest value an n-byte form may carry. For example, C0 80 decodes to 0,
  // which is below 0x80, so it is refused as overlong.
  static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

bool CliIsValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    uint32_t code = 0;
    const size_t length = CliDecodeUtf8(text, i, code);
    if (length == 0) return false;
    i += length;
  }
  return true;
}
