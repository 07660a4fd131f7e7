#pragma once
// The nine searchable texts of one entry, folded once for the text search: A-Z lowered (nothing
// else), joined by a byte that well-formed UTF-8 never holds, so that a match never spans two
// fields. Searching these bytes finds exactly what the UTF-16 search of each field finds, as
// long as every field is well-formed UTF-8; an entry with a malformed field says so, and the
// search checks it field by field instead.
//
// The folded bytes hold passwords and notes: they live in a memory block (secure heap, wiped on
// release) and are wiped as soon as the entry's texts change, to be built again on the next
// search. Every such change, and every entry made or destroyed, counts in ChangeCount, so that
// a remembered search result can tell that no entry changed since it was taken; the entries of
// the last changes are remembered too (ChangedSince), so that it can tell which ones did.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "runtime/CLV_MemoryBlock.h"
#include "runtime/CLV_String.h"

class CLV_EntrySearchText {
 public:
  static constexpr uint8_t kFieldSeparator = 0xFF;
  static constexpr size_t kFieldCount = 9;
  static constexpr uint32_t kCacheLine = 64;

  CLV_EntrySearchText();
  // A copy starts unbuilt: the texts it stands for are the copying entry's to give.
  CLV_EntrySearchText(const CLV_EntrySearchText& other);
  CLV_EntrySearchText& operator=(const CLV_EntrySearchText& other);
  ~CLV_EntrySearchText();

  // The entry's texts changed: the folded bytes are wiped and counted as stale.
  void Invalidate();
  bool IsBuilt() const { return built_; }
  // Folds the fields (in the search's field order) when not built yet.
  void BuildIfNeeded(const std::array<const CLV_String*, kFieldCount>& fields) const;
  // False when a field is not well-formed UTF-8 (the bytes are then not kept).
  bool WellFormed() const { return wellFormed_; }
  std::string_view Folded() const { return folded_.AsStringView(); }
  // Asks the processor to fetch the folded bytes ahead of the search that will read them (a
  // wallet's entries lie all over memory, and waiting for each in turn costs more than the
  // search itself). Texts not folded yet, or not kept (malformed), have no bytes to fetch; the
  // second cache line is asked for only when the bytes reach it, so that no address is formed
  // outside them.
  void PrefetchBytes() const {
    const uint8_t* bytes = folded_.Bytes();
    if (bytes == nullptr) return;
    __builtin_prefetch(bytes);
    if (folded_.Length() > kCacheLine) __builtin_prefetch(bytes + kCacheLine);
  }

  // Changes of any entry in this process that a search or a sort can notice: its texts, its
  // dates, its identity, its document; and entries made or destroyed. Lists remembered as
  // searched or as sorted stay so while the count stays the same.
  static uint64_t ChangeCount();
  // Counts a change of this entry that leaves the texts alone (a date, the identity, the
  // document).
  void CountChangeOfEntry() const { CountChangeOf(this, false); }
  // Counts a change of entries not named: whoever asks which entries changed since is told that
  // it cannot know.
  static void CountChange() { CountChangeOf(nullptr, true); }
  // How many of the last changes are remembered with their entries.
  static constexpr uint64_t kRecentChanges = 4096;
  // When every change counted since the count was `since` is remembered with its entry: adds
  // the search texts of those entries (one for each change; an entry destroyed since may have
  // given its address to a new one) to `changed` and returns true. Changes on other threads are
  // of entries of other documents; only their number counts here.
  // When textsChanged is given, it tells whether a text of an entry changed among them, or an
  // entry was made or destroyed (a change of dates, identity or document alone leaves every
  // entry's texts as they were).
  static bool ChangedSince(uint64_t since, std::vector<const CLV_EntrySearchText*>& changed,
                           bool* textsChanged = nullptr);

 private:
  static void CountChangeOf(const CLV_EntrySearchText* texts, bool ofTexts);

  mutable CLV_MemoryBlock folded_;
  mutable bool built_ = false;
  mutable bool wellFormed_ = false;
};

// The nine texts folded one after the other, each after the first behind a separator, into the
// destination (which has room for their lengths and the separators); false when a text is not
// well-formed UTF-8 (the destination then holds part of them).
bool LVFoldFields(const std::array<const CLV_String*, CLV_EntrySearchText::kFieldCount>& fields,
                  uint8_t* destination);
// Their folded length: the texts' lengths and the separators.
uint64_t LVFoldedFieldsLength(const std::array<const CLV_String*, CLV_EntrySearchText::kFieldCount>& fields);

// A-Z to a-z, every other byte as it is.
inline uint8_t LVFoldAsciiLetter(uint8_t c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + ('a' - 'A')) : c;
}

// Copies the text with A-Z folded to the destination (which has room for it); false when the
// text is not well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool LVFoldWellFormedText(std::string_view text, uint8_t* destination);
