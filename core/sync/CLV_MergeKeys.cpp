#include "sync/CLV_MergeKeys.h"

#include <algorithm>
#include <cstring>

#include "runtime/CLV_Exception.h"

namespace {

constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;

// Four units at a time into the hash.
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

}  // namespace

LVMergeKey::LVMergeKey(const CLV_String& text, std::deque<std::u16string>& storage) {
  const std::string_view bytes = text.AsStringView();
  if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    narrow_ = bytes.data();
    length_ = static_cast<uint32_t>(bytes.size());
  } else {
    // The comparisons' own conversion, so that malformed bytes become the same replacement
    // units here and there. A non-ASCII text always has a unit of 0x80 or above, so it never
    // equals an ASCII text under either comparison, except through the NUL rule above.
    const std::u16string& units = storage.emplace_back(text.ToU16String());
    wide_ = units.data();
    length_ = static_cast<uint32_t>(units.size());
  }

  uint64_t ordinal = 0x243F6A8885A308D3ull;
  uint64_t match = 0x13198A2E03707344ull;
  uint64_t ordinalWord = 0;
  uint64_t matchWord = 0;
  matchLength_ = length_;
  for (uint32_t i = 0; i < length_; ++i) {
    const char16_t unit = Unit(i);
    ordinalWord = (ordinalWord << 16) | unit;
    if ((i & 3) == 3) {
      ordinal = Mix(ordinal, ordinalWord);
      ordinalWord = 0;
    }
    if (i < matchLength_) {
      if (unit == 0) {
        matchLength_ = i;
      } else {
        matchWord = (matchWord << 16) | Fold(unit);
        if ((i & 3) == 3) {
          match = Mix(match, matchWord);
          matchWord = 0;
        }
      }
    }
  }
  ordinalHash_ = Finish(Mix(ordinal, ordinalWord), length_);
  // The empty text differs from every other one, even from one whose match part is empty.
  matchHash_ =
      Finish(Mix(match, matchWord), (static_cast<uint64_t>(matchLength_) << 1) | (length_ == 0 ? 1 : 0));
}

bool LVMergeKey::OrdinalEqual(const LVMergeKey& a, const LVMergeKey& b) {
  if (a.length_ != b.length_ || a.ordinalHash_ != b.ordinalHash_) return false;
  if (a.length_ == 0) return true;
  if ((a.wide_ != nullptr) != (b.wide_ != nullptr)) return false;
  return a.wide_ != nullptr ? std::memcmp(a.wide_, b.wide_, a.length_ * sizeof(char16_t)) == 0
                            : std::memcmp(a.narrow_, b.narrow_, a.length_) == 0;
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

LVMergeIndex::LVMergeIndex(uint32_t capacity) : capacity_(capacity) {
  uint64_t size = 16;
  while (size < static_cast<uint64_t>(capacity) * 2) size <<= 1;
  slots_.assign(size, 0);
  mask_ = size - 1;
}

void LVMergeIndex::Add(uint64_t hash, uint32_t element) {
  if (count_ >= capacity_) LV_THROW("merge index full", "LVMergeIndex::Add");
  uint64_t slot = hash & mask_;
  while (slots_[slot] != 0) slot = (slot + 1) & mask_;
  slots_[slot] = (static_cast<uint64_t>(Tag(hash)) << 32) | (static_cast<uint64_t>(element) + 1);
  ++count_;
}
