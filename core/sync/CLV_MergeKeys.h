#pragma once
// Keys under which the merge finds entries and deletions by hashing instead of scanning. A key
// stands for one text and is equal for two texts exactly when the text comparison the merge
// relies on calls them equal:
//
//   ordinal key: CLV_String::Compare(a, b) == 0  <=>  OrdinalKey(a) == OrdinalKey(b)
//   folded key : a deletion UUID's key under the A-Z-folding comparison
//                (CLV_String::CompareCaseInsensitive), which also orders deletions like that
//                comparison does, as long as no key holds a NUL unit.
//
// A key is the text's UTF-16 units (what both comparisons look at) behind one marker unit:
// kLVKeyText for a text with bytes, kLVKeyEmpty alone for the empty text. The comparisons put the
// empty text after every other one and equal only to itself; the markers keep that order.
//
// The folding comparison treats the end of the shorter text as a NUL unit, so "ab" equals
// "ab\0x" while "ab\0x" and "ab\0y" differ: for texts with NUL units it is neither an order nor
// an equivalence. MatchPart (the folded key cut at its first NUL unit) is shared by every pair of
// texts that comparison calls equal; for a key without NUL units, equal match parts also mean
// equal texts. Only texts with NUL units need a check by the comparison itself.

#include <string>
#include <string_view>

#include "runtime/CLV_String.h"

inline constexpr char16_t kLVKeyText = 0x0001;
inline constexpr char16_t kLVKeyEmpty = 0xFFFF;

// The marker and the text's UTF-16 units (ASCII texts are widened without a conversion).
std::u16string LVOrdinalKey(const CLV_String& text);
// The ordinal key with A-Z folded to a-z, as the case-insensitive comparison sees it.
std::u16string LVFoldedKey(std::u16string_view ordinalKey);
// Whether a key's text holds a NUL unit.
bool LVKeyHasNul(std::u16string_view key);
// The folded key up to its first NUL unit.
std::u16string_view LVMatchPart(std::u16string_view foldedKey);
