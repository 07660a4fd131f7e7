#include "sync/CLV_MergeKeys.h"

#include <algorithm>

std::u16string LVOrdinalKey(const CLV_String& text) {
  if (text.IsEmpty()) return std::u16string(1, kLVKeyEmpty);
  const std::string_view bytes = text.AsStringView();
  std::u16string key;
  if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    key.reserve(bytes.size() + 1);
    key.push_back(kLVKeyText);
    for (char c : bytes) key.push_back(static_cast<char16_t>(c));
    return key;
  }
  // Anything else goes through the same conversion the comparisons use, so that malformed
  // bytes end up as the same replacement units there and here.
  key.push_back(kLVKeyText);
  key += text.ToU16String();
  return key;
}

std::u16string LVFoldedKey(std::u16string_view ordinalKey) {
  std::u16string folded(ordinalKey);
  for (char16_t& unit : folded) {
    if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit + 32);
  }
  return folded;
}

bool LVKeyHasNul(std::u16string_view key) {
  return key.find(u'\0') != std::u16string_view::npos;
}

std::u16string_view LVMatchPart(std::u16string_view foldedKey) {
  return foldedKey.substr(0, foldedKey.find(u'\0'));
}
