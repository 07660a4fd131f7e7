#pragma once
// The folded search texts (CLV_EntrySearchText) of every entry of a list, copied one after the
// other into large blocks, in the order in which a scan visited the entries ("slots"), each text
// followed by a byte that well-formed UTF-8 never holds. A search of the whole list then reads
// its memory in one sweep, where the entries and their own folded blocks lie all over it: at a
// million entries, waiting on memory for each entry in turn cost several times what the matching
// itself does. A well-formed needle never holds the separator, so a match never spans two
// entries. An entry with a malformed text has no bytes here; the search asks the entry itself.
//
// The blocks hold passwords and notes: they come from the core's memory and are wiped when
// released. The list stands for the entries' texts as they were copied; its owner drops it as
// soon as any entry may have changed (CLV_EntryListStamp).

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include "runtime/CLV_MemoryBlock.h"
#include "runtime/CLV_String.h"
#include "wallet/CLV_EntrySearchText.h"

class CLV_FoldedTextList {
 public:
  // Texts are copied into blocks of this size at least (a longer text gets a block of its own).
  static constexpr uint32_t kBlockBytes = 1u << 20;

  // Starts an empty list for a list of entries with that many positions, with room for the
  // slots expected.
  void Start(uint32_t positions, uint32_t expectedSlots);
  // Empties the other list, wipes its blocks and keeps them (and those it kept) for the slots
  // this one is given next: a search after a change copies a million entries' texts again, and
  // writing over memory that is mapped already costs a fraction of mapping new memory.
  void TakeBlocksOf(CLV_FoldedTextList& other);
  // Lets go of the blocks taken and not used.
  void DropSpareBlocks() { spares_.clear(); }
  void Clear();
  bool IsEmpty() const { return slots_.empty(); }
  // Gives the next slot the entry at the position, with its texts (built); returns the slot.
  uint32_t Append(uint32_t position, const CLV_EntrySearchText& texts);
  // The same with the entry's nine texts (CLV_PasswordData::SearchFields), folded here.
  uint32_t AppendFields(uint32_t position,
                        const std::array<const CLV_String*, CLV_EntrySearchText::kFieldCount>& fields);
  // The list of entries, filled as its slots were appended, has that many positions.
  void SetPositionCount(uint32_t positions) { positions_ = positions; }
  // The entries of the list changed places: the entry at position p is at newPositions[p] now.
  void Renumber(const std::vector<uint32_t>& newPositions);
  // The entries at these positions changed: their copied texts are wiped, and the search asks
  // the entries themselves from now on. False (the list unchanged) when more than
  // MostChangedSlots(slots) entries would be asked for a change: the owner copies the texts anew
  // then.
  bool AskEntriesAt(const std::vector<uint32_t>& positions);
  static constexpr size_t MostChangedSlots(size_t slotCount) { return std::max<size_t>(64, slotCount / 64); }

  // Decides for an entry with a malformed text whether it matches: given its position.
  using AskEntry = std::function<bool(uint32_t position)>;
  // The entries found: their slots ascending, and their positions ascending (in the list's
  // order), read off the slots as each is found, while it is in the cache.
  struct Found {
    std::vector<uint32_t> slotNumbers;
    std::vector<uint32_t> positions;
    // Whether their texts were copied (all of them).
    bool copied = false;
  };
  // The slots whose text contains the folded needle (not empty). Their texts are copied to
  // copyFound (when given, started) as each is found, while they are in the cache, unless they
  // are more than copyLimit: a search that types on then sweeps the texts of the last result
  // alone, one after the other, instead of looking for them all over the large list.
  Found FindAll(std::string_view needle, const AskEntry& askEntry, CLV_FoldedTextList* copyFound = nullptr,
                uint32_t copyLimit = 0) const;
  uint32_t SlotCount() const { return static_cast<uint32_t>(slots_.size()); }

 private:
  // A slot's text lies in block `block` from `begin` up to `end`, where its separator is; an
  // entry with a malformed text has begin == end (a well-formed one has eight separators).
  struct Slot {
    uint32_t block = 0;
    uint32_t begin = 0;
    uint32_t end = 0;
    uint32_t position = 0;
  };
  struct Block {
    CLV_MemoryBlock bytes;
    uint32_t used = 0;
    uint32_t firstSlot = 0;
  };

  bool AsksEntry(const Slot& slot) const { return slot.begin == slot.end; }
  // One bit per position of the list.
  std::vector<uint64_t> PositionBits() const { return std::vector<uint64_t>((positions_ + 63) / 64); }
  std::string_view TextOf(const Slot& slot) const;
  // Appends a slot with the text, or with none for an entry with a malformed text.
  uint32_t AppendText(uint32_t position, bool wellFormed, std::string_view text);
  // The block the next slot's bytes go to, with room for that many.
  Block& BlockWithRoom(uint64_t needed);
  uint32_t AddSlot(Slot slot);
  // The first slot from `from` on whose text ends after the offset (in the slot's block).
  uint32_t SlotEndingAfter(uint32_t from, uint32_t to, uint32_t offset) const;

  std::vector<Block> blocks_;
  std::vector<CLV_MemoryBlock> spares_;
  std::vector<Slot> slots_;
  uint32_t positions_ = 0;
  // Ascending.
  std::vector<uint32_t> askSlots_;
  // The slot of each position, made when first needed (kNoSlot for a position without one).
  static constexpr uint32_t kNoSlot = UINT32_MAX;
  std::vector<uint32_t> slotOfPosition_;
  // Slots asked since their entries changed.
  size_t changedSlots_ = 0;
};

// Whether the folded text holds the folded needle (not empty). The C library's memchr finds the
// candidates for the first byte; an entry's texts are short, so this costs less than setting up
// a general substring search for each text.
inline bool LVContainsFolded(std::string_view hay, std::string_view needle) {
  if (needle.size() > hay.size()) return false;
  const char* at = hay.data();
  const char* const lastStart = hay.data() + (hay.size() - needle.size());
  while (at <= lastStart) {
    at = static_cast<const char*>(std::memchr(at, needle[0], static_cast<size_t>(lastStart - at) + 1));
    if (at == nullptr) return false;
    if (std::memcmp(at + 1, needle.data() + 1, needle.size() - 1) == 0) return true;
    ++at;
  }
  return false;
}
