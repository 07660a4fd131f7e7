#include "sync/CLV_MergeKeys.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
constexpr uint64_t kOrdinalSeed = 0x243F6A8885A308D3ull;
constexpr uint64_t kMatchSeed = 0x13198A2E03707344ull;
constexpr uint64_t kWideMatchSeed = 0xA4093822299F31D0ull;
constexpr uint64_t kBytes01 = 0x0101010101010101ull;
constexpr uint64_t kBytes80 = 0x8080808080808080ull;

uint64_t Mix(uint64_t hash, uint64_t word) {
  hash = (hash ^ word) * kMultiplier;
  return hash ^ (hash >> 29);
}

uint64_t Finish(uint64_t hash, uint64_t length) {
  hash ^= length;
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDull;
  hash ^= hash >> 33;
  hash *= 0xC4CEB9FE1A85EC53ull;
  return hash ^ (hash >> 33);
}

char16_t Fold(char16_t unit) {
  return (unit >= u'A' && unit <= u'Z') ? static_cast<char16_t>(unit + 32) : unit;
}

// Up to 8 bytes as one word, the missing ones zero.
uint64_t LoadWord(const char* bytes, size_t n) {
  uint64_t word = 0;
  std::memcpy(&word, bytes, n);
  return word;
}

// The bytes 'A' to 'Z' of a word of ASCII bytes made lower case, all eight at once: adding
// 0x80 - 'A' sets a byte's top bit from 'A' on, adding 0x80 - 'Z' - 1 from after 'Z' on (ASCII
// bytes never carry into their neighbours), and the top bit moved to 0x20 is the folding.
uint64_t FoldWord(uint64_t word) {
  const uint64_t fromA = word + kBytes01 * (0x80 - 'A');
  const uint64_t afterZ = word + kBytes01 * (0x80 - 'Z' - 1);
  return word | ((fromA & ~afterZ & kBytes80) >> 2);
}

// The ordinal hash of an ASCII text, eight bytes at a time.
uint64_t NarrowOrdinalHash(const char* bytes, size_t n) {
  uint64_t hash = kOrdinalSeed;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) hash = Mix(hash, LoadWord(bytes + i, 8));
  if (i < n) hash = Mix(hash, LoadWord(bytes + i, n - i));
  return Finish(hash, n);
}

// The match hash of an ASCII match part (folded, no NUL in it). A converted text whose match
// part is ASCII hashes through here too, so that equal match parts have equal hashes whatever
// form their texts take.
uint64_t NarrowMatchHash(const char* bytes, size_t n, bool emptyText) {
  uint64_t hash = kMatchSeed;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) hash = Mix(hash, FoldWord(LoadWord(bytes + i, 8)));
  if (i < n) hash = Mix(hash, FoldWord(LoadWord(bytes + i, n - i)));
  return Finish(hash, (static_cast<uint64_t>(n) << 1) | (emptyText ? 1 : 0));
}

bool IsAscii(const char* bytes, size_t n) {
  uint64_t seen = 0;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) seen |= LoadWord(bytes + i, 8);
  if (i < n) seen |= LoadWord(bytes + i, n - i);
  return (seen & kBytes80) == 0;
}

}  // namespace

void LVMergeKey::SetAscii(std::string_view bytes) {
  narrow_ = bytes.data();
  length_ = static_cast<uint32_t>(bytes.size());
  const void* nul = length_ == 0 ? nullptr : std::memchr(narrow_, 0, length_);
  matchLength_ = nul == nullptr ? length_ : static_cast<uint32_t>(static_cast<const char*>(nul) - narrow_);
  ordinalHash_ = NarrowOrdinalHash(narrow_, length_);
  matchHash_ = NarrowMatchHash(narrow_, matchLength_, length_ == 0);
  if (length_ <= kInline && length_ > 0) std::memcpy(inline_, narrow_, length_);
}

LVMergeKey::LVMergeKey(const CLV_String& text, std::deque<std::u16string>& storage) {
  const std::string_view bytes = text.AsStringView();
  if (IsAscii(bytes.data(), bytes.size())) {
    SetAscii(bytes);
    return;
  }

  // The comparisons' own conversion, so that malformed bytes become the same replacement units
  // here and there. A converted text always has a unit of 0x80 or above, so it never equals an
  // ASCII text under either comparison, except through the NUL rule.
  const std::u16string& units = storage.emplace_back(text.ToU16String());
  wide_ = units.data();
  length_ = static_cast<uint32_t>(units.size());
  matchLength_ = static_cast<uint32_t>(std::min<size_t>(units.find(u'\0'), length_));
  uint64_t ordinal = kOrdinalSeed ^ kMultiplier;
  for (uint32_t i = 0; i < length_; i += 4) {
    uint64_t word = 0;
    for (uint32_t k = i; k < std::min(i + 4, length_); ++k) word = (word << 16) | units[k];
    ordinal = Mix(ordinal, word);
  }
  ordinalHash_ = Finish(ordinal, length_);
  const bool asciiMatch =
      std::all_of(units.begin(), units.begin() + matchLength_, [](char16_t unit) { return unit < 0x80; });
  if (asciiMatch) {
    const std::string narrowed(units.begin(), units.begin() + matchLength_);
    matchHash_ = NarrowMatchHash(narrowed.data(), matchLength_, false);
  } else {
    uint64_t match = kWideMatchSeed;
    for (uint32_t i = 0; i < matchLength_; ++i) match = Mix(match, Fold(units[i]));
    matchHash_ = Finish(match, matchLength_);
  }
}

LVMergeKey::Prefix LVMergeKey::SortPrefix() const {
  if (IsEmpty()) return {~0ull, ~0ull};
  Prefix prefix;
  for (uint32_t i = 0; i < 8; ++i) {
    const uint64_t unit = i < length_ ? Fold(Unit(i)) : 0;
    if (i < 4) {
      prefix.high = (prefix.high << 16) | unit;
    } else {
      prefix.low = (prefix.low << 16) | unit;
    }
  }
  return prefix;
}

bool LVMergeKey::MatchEqual(const LVMergeKey& a, const LVMergeKey& b) {
  if (a.IsEmpty() != b.IsEmpty() || a.matchLength_ != b.matchLength_ || a.matchHash_ != b.matchHash_)
    return false;
  for (uint32_t i = 0; i < a.matchLength_; ++i) {
    if (Fold(a.Unit(i)) != Fold(b.Unit(i))) return false;
  }
  return true;
}

int LVMergeKey::FoldedOrder(const LVMergeKey& a, const LVMergeKey& b) {
  // Step for step what CLV_String::CompareCaseInsensitive does with the units.
  if (a.IsEmpty() || b.IsEmpty()) return (a.IsEmpty() ? 1 : 0) - (b.IsEmpty() ? 1 : 0);
  const uint32_t n = std::min(a.length_, b.length_);
  for (uint32_t i = 0; i < n; ++i) {
    const int fa = Fold(a.Unit(i));
    const int fb = Fold(b.Unit(i));
    if (fa != fb) return fa - fb;
  }
  if (a.length_ == b.length_) return 0;
  return a.length_ < b.length_ ? -static_cast<int>(Fold(b.Unit(n))) : static_cast<int>(Fold(a.Unit(n)));
}

LVMergeIndex::LVMergeIndex(uint32_t expected) {
  uint64_t size = 16;
  while (size < static_cast<uint64_t>(expected) * 2) size <<= 1;
  Resize(size);
}

void LVMergeIndex::Resize(uint64_t size) {
  slots_.assign(size, 0);
  mask_ = size - 1;
}

void LVMergeIndex::Place(uint64_t hash, uint32_t element) {
  uint64_t slot = hash & mask_;
  while (slots_[slot] != 0) slot = (slot + 1) & mask_;
  slots_[slot] = (static_cast<uint64_t>(Tag(hash)) << 32) | (static_cast<uint64_t>(element) + 1);
}
