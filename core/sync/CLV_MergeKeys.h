#pragma once
// Keys under which the merge finds entries and deletions by hashing instead of scanning. A key
// is a text as the core's text comparisons see it (its UTF-16 units) with two hashes, and its
// tests give exactly the answers of those comparisons:
//
//   OrdinalEqual(a, b)  <=>  CLV_String::Compare(a, b) == 0          (entry UUIDs)
//   FoldedOrder(a, b)   ~    CLV_String::CompareCaseInsensitive(a, b) (deletion UUIDs, A-Z folded;
//                            the empty text after every other one)
//
// The folding comparison treats the end of the shorter text as a NUL unit, so "ab" equals
// "ab\0x" while "ab\0x" and "ab\0y" differ: for texts with NUL units it is neither an order nor
// an equivalence. Every pair of texts it calls equal has equal match parts (the folded units
// before the first NUL, and the same emptiness); for a text without NUL units equal match parts
// also mean equal texts. So MatchEqual finds every candidate, and only texts with NUL units need
// a check by the comparison itself.
//
// ASCII texts (all UUIDs this program makes) are read in place, one byte per unit; any other text
// is converted once, by the comparisons' own conversion, into storage the caller keeps. A key
// refers to the text's bytes, so the text must outlive it and stay unchanged.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "runtime/CLV_String.h"

class LVMergeKey {
 public:
  LVMergeKey() = default;
  // The key of a text; non-ASCII texts are converted into the storage.
  LVMergeKey(const CLV_String& text, std::deque<std::u16string>& storage);

  uint32_t Length() const { return length_; }
  bool IsEmpty() const { return length_ == 0; }
  char16_t Unit(uint32_t i) const {
    return wide_ != nullptr ? wide_[i] : static_cast<unsigned char>(narrow_[i]);
  }
  bool HasNul() const { return matchLength_ != length_; }
  uint64_t OrdinalHash() const { return ordinalHash_; }
  uint64_t MatchHash() const { return matchHash_; }

  static bool OrdinalEqual(const LVMergeKey& a, const LVMergeKey& b);
  static bool MatchEqual(const LVMergeKey& a, const LVMergeKey& b);
  // The sign of the folding comparison; meaningful as an order only for texts without NUL units.
  static int FoldedOrder(const LVMergeKey& a, const LVMergeKey& b);

 private:
  const char* narrow_ = nullptr;    // ASCII bytes in place
  const char16_t* wide_ = nullptr;  // converted units in the caller's storage
  uint32_t length_ = 0;             // units
  uint32_t matchLength_ = 0;        // units before the first NUL
  uint64_t ordinalHash_ = 0;
  uint64_t matchHash_ = 0;
};

// An open-addressing hash table of element numbers (0, 1, ...) that the caller keeps keys for.
// Several elements may share a hash; Find visits every element stored under one hash, in the
// order they were added. The table does not grow: it is made for the most elements it will hold.
class LVMergeIndex {
 public:
  explicit LVMergeIndex(uint32_t capacity);

  void Add(uint64_t hash, uint32_t element);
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

  static constexpr uint32_t kNone = 0xFFFFFFFFu;

 private:
  static uint32_t Tag(uint64_t hash) { return static_cast<uint32_t>(hash >> 32); }

  std::vector<uint64_t> slots_;  // (tag << 32) | (element + 1); 0 = free
  uint64_t mask_ = 0;
  uint32_t capacity_ = 0;
  uint32_t count_ = 0;
};
