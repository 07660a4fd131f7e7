#pragma once
// Keys under which the merge finds entries and deletions by hashing instead of scanning. A key
// is a text as the core's text comparisons see it (its UTF-16 units) with two hashes, and its
// tests give exactly the answers of those comparisons:
//
//   OrdinalHash         equal for texts that CLV_String::Compare calls equal (entry UUIDs; an
//                       ASCII text and a converted one never are, so each form hashes its own way)
//   FoldedOrder(a, b)   the sign of CLV_String::CompareCaseInsensitive(a, b) (deletion UUIDs, A-Z
//                       folded; the empty text after every other one)
//   MatchHash, MatchEqual  see below
//
// The folding comparison treats the end of the shorter text as a NUL unit, so "ab" equals
// "ab\0x" while "ab\0x" and "ab\0y" differ: for texts with NUL units it is neither an order nor
// an equivalence. Every pair of texts it calls equal has equal match parts (the folded units
// before the first NUL, and the same emptiness); for a text without NUL units equal match parts
// also mean equal texts. So MatchEqual finds every candidate, and only texts with NUL units need
// a check by the comparison itself.
//
// ASCII texts (all UUIDs this program makes) are taken one byte per unit, short ones copied into
// the key; any other text is converted once, by the comparisons' own conversion, into storage the
// caller keeps. A key of a longer text refers to the text's bytes, so the text must outlive it
// and stay unchanged.

#include <compare>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/CLV_Exception.h"
#include "runtime/CLV_String.h"

class LVMergeKey {
 public:
  LVMergeKey() = default;
  // The key of a text; non-ASCII texts are converted into the storage.
  LVMergeKey(const CLV_String& text, std::deque<std::u16string>& storage);
  // The key of bytes known to be ASCII.
  explicit LVMergeKey(std::string_view ascii) { SetAscii(ascii); }

  // Whether the text is ASCII (one byte per unit).
  bool IsNarrow() const { return wide_ == nullptr; }

  uint32_t Length() const { return length_; }
  bool IsEmpty() const { return length_ == 0; }
  char16_t Unit(uint32_t i) const {
    return wide_ != nullptr ? wide_[i] : static_cast<unsigned char>(Narrow()[i]);
  }
  bool HasNul() const { return matchLength_ != length_; }
  uint64_t OrdinalHash() const { return ordinalHash_; }
  uint64_t MatchHash() const { return matchHash_; }

  // The first eight folded units, 16 bits each, the missing ones 0 (all ones for the empty
  // text). For texts without NUL units, two different prefixes order their texts as FoldedOrder
  // does; equal prefixes say nothing.
  struct Prefix {
    uint64_t high = 0;
    uint64_t low = 0;
    friend auto operator<=>(const Prefix&, const Prefix&) = default;
  };
  Prefix SortPrefix() const;

  static bool MatchEqual(const LVMergeKey& a, const LVMergeKey& b);
  // The sign of the folding comparison; meaningful as an order only for texts without NUL units.
  static int FoldedOrder(const LVMergeKey& a, const LVMergeKey& b);

 private:
  void SetAscii(std::string_view bytes);

  // ASCII texts up to this length are copied into the key, so that comparing keys reads no
  // memory elsewhere (a UUID has 36).
  static constexpr uint32_t kInline = 40;
  const char* Narrow() const { return length_ <= kInline ? inline_ : narrow_; }

  char inline_[kInline] = {};
  const char* narrow_ = nullptr;    // longer ASCII texts in place
  const char16_t* wide_ = nullptr;  // converted units in the caller's storage
  uint32_t length_ = 0;             // units
  uint32_t matchLength_ = 0;        // units before the first NUL
  uint64_t ordinalHash_ = 0;
  uint64_t matchHash_ = 0;
};

// An open-addressing hash table of element numbers that the caller keeps keys for. Elements are
// added as 0, 1, 2, ... in this order, each once; several may share a hash, and Find visits the
// elements stored under one hash in the order they were added.
class LVMergeIndex {
 public:
  // Room for this many elements before the table grows.
  explicit LVMergeIndex(uint32_t expected);

  // hashOf(element) gives the hash of an element added before, for placing them again when
  // the table grows.
  template <class HashOf>
  void Add(uint64_t hash, uint32_t element, HashOf hashOf) {
    if (element != count_) LV_THROW("merge index out of order", "LVMergeIndex::Add");
    if ((static_cast<uint64_t>(count_) + 1) * 2 > slots_.size()) {
      Resize(slots_.size() * 2);
      for (uint32_t earlier = 0; earlier < count_; ++earlier) Place(hashOf(earlier), earlier);
    }
    Place(hash, element);
    ++count_;
  }
  // Calls visit(element) for each element added under the hash, in the order added, until visit
  // returns true; returns that element, or kNone.
  template <class Visit>
  uint32_t Find(uint64_t hash, Visit visit) const {
    const uint32_t tag = Tag(hash);
    for (uint64_t slot = hash & mask_;; slot = (slot + 1) & mask_) {
      const uint64_t value = slots_[slot];
      if (value == 0) return kNone;
      if (static_cast<uint32_t>(value >> 32) == tag) {
        const uint32_t element = static_cast<uint32_t>(value) - 1;
        if (visit(element)) return element;
      }
    }
  }
  // Asks for the memory a Find of the hash will read first.
  void Prefetch(uint64_t hash) const { __builtin_prefetch(&slots_[hash & mask_]); }

  static constexpr uint32_t kNone = 0xFFFFFFFFu;

 private:
  static uint32_t Tag(uint64_t hash) { return static_cast<uint32_t>(hash >> 32); }
  void Resize(uint64_t size);
  void Place(uint64_t hash, uint32_t element);

  std::vector<uint64_t> slots_;  // (tag << 32) | (element + 1); 0 = free
  uint64_t mask_ = 0;
  uint32_t count_ = 0;
};
