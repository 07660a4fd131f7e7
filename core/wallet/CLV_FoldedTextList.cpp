/*
 * Keeps the folded search texts of a list's entries packed one after another in large
 * wiped-on-release blocks, each text followed by a separator, with one slot per entry giving its
 * block, byte range and list position. Start begins a list, and the Append calls add slots in slot
 * order, so slot ends rise within each block. FindAll scans each block's bytes for the needle and
 * maps each hit to its slot, then asks the callback about slots whose text is not kept.
 * AskEntriesAt turns slots of changed entries into such asked slots. TakeBlocksOf wipes another
 * list's blocks and keeps them as spares for reuse.
 */
#include "wallet/CLV_FoldedTextList.h"

#include <algorithm>
#include <cstring>

#include "wallet/CLV_EntrySearchText.h"

namespace {

// The set bits of a bit map, ascending.
std::vector<uint32_t> SetBits(const std::vector<uint64_t>& bits, size_t expected) {
  // Ascending because words are visited in order and left &= left - 1 clears the lowest set bit
  // each time: word 1 holding 0b1010 gives 65, then 67.
  std::vector<uint32_t> numbers;
  numbers.reserve(expected);
  for (size_t word = 0; word < bits.size(); ++word) {
    for (uint64_t left = bits[word]; left != 0; left &= left - 1)
      numbers.push_back(static_cast<uint32_t>(word * 64 + static_cast<size_t>(__builtin_ctzll(left))));
  }
  return numbers;
}

}  // namespace

// Unlike Clear, spares_ survive, so blocks taken over earlier are reused by BlockWithRoom.
void CLV_FoldedTextList::Start(uint32_t positions, uint32_t expectedSlots) {
  blocks_.clear();
  slots_.clear();
  askSlots_.clear();
  slotOfPosition_.clear();
  changedSlots_ = 0;
  slots_.reserve(expectedSlots);
  positions_ = positions;
}

// Only the used bytes of each block are wiped before it becomes a spare; the other list's spares
// are moved over as they are.
void CLV_FoldedTextList::TakeBlocksOf(CLV_FoldedTextList& other) {
  for (Block& block : other.blocks_) {
    LVSecureZero(block.bytes.Bytes(), block.used);
    spares_.push_back(std::move(block.bytes));
  }
  for (CLV_MemoryBlock& spare : other.spares_) spares_.push_back(std::move(spare));
  other.Clear();
}

void CLV_FoldedTextList::Clear() {
  blocks_.clear();
  spares_.clear();
  slots_.clear();
  askSlots_.clear();
  slotOfPosition_.clear();
  changedSlots_ = 0;
  positions_ = 0;
}

uint32_t CLV_FoldedTextList::Append(uint32_t position, const CLV_EntrySearchText& texts) {
  return AppendText(position, texts.WellFormed(), texts.WellFormed() ? texts.Folded() : std::string_view());
}

// Only the last spare is tried, and only when it holds needed bytes; a fresh block is at least
// kBlockBytes. firstSlot lets FindAll know which slots a block's bytes belong to.
CLV_FoldedTextList::Block& CLV_FoldedTextList::BlockWithRoom(uint64_t needed) {
  if (blocks_.empty() || blocks_.back().used + needed > blocks_.back().bytes.Length()) {
    Block block;
    if (!spares_.empty() && spares_.back().Length() >= needed) {
      block.bytes = std::move(spares_.back());
      spares_.pop_back();
    } else {
      block.bytes = CLV_MemoryBlock(std::max<uint32_t>(kBlockBytes, static_cast<uint32_t>(needed)));
    }
    block.firstSlot = static_cast<uint32_t>(slots_.size());
    blocks_.push_back(std::move(block));
  }
  return blocks_.back();
}

// slotOfPosition_ is kept current only once AskEntriesAt has built it; while empty it is left
// alone.
uint32_t CLV_FoldedTextList::AddSlot(Slot slot) {
  const auto number = static_cast<uint32_t>(slots_.size());
  if (AsksEntry(slot)) askSlots_.push_back(number);
  slots_.push_back(slot);
  if (!slotOfPosition_.empty()) slotOfPosition_[slot.position] = number;
  return number;
}

// A 5-byte text appended at used 100 gets begin 100 and end 105, the separator goes to byte 105,
// and used becomes 106. A malformed text gets an empty range and so is asked.
uint32_t CLV_FoldedTextList::AppendText(uint32_t position, bool wellFormed, std::string_view bytes) {
  Block& block = BlockWithRoom(wellFormed ? bytes.size() + 1 : 0);
  Slot slot;
  slot.block = static_cast<uint32_t>(blocks_.size() - 1);
  slot.begin = block.used;
  slot.end = block.used;
  slot.position = position;
  if (wellFormed) {
    uint8_t* to = block.bytes.Bytes() + block.used;
    std::memcpy(to, bytes.data(), bytes.size());
    to[bytes.size()] = CLV_EntrySearchText::kFieldSeparator;
    slot.end = block.used + static_cast<uint32_t>(bytes.size());
    block.used = slot.end + 1;
  }
  return AddSlot(slot);
}

uint32_t CLV_FoldedTextList::AppendFields(
    uint32_t position, const std::array<const CLV_String*, CLV_EntrySearchText::kFieldCount>& fields) {
  const uint64_t length = LVFoldedFieldsLength(fields);
  // One byte more for the trailing separator behind the joined fields.
  Block& block = BlockWithRoom(length + 1);
  Slot slot;
  slot.block = static_cast<uint32_t>(blocks_.size() - 1);
  slot.begin = block.used;
  slot.end = block.used;
  slot.position = position;
  uint8_t* to = block.bytes.Bytes() + block.used;
  if (LVFoldFields(fields, to)) {
    to[length] = CLV_EntrySearchText::kFieldSeparator;
    slot.end = block.used + static_cast<uint32_t>(length);
    block.used = slot.end + 1;
  } else {
    // What was folded before the malformed text is not kept.
    LVSecureZero(to, static_cast<size_t>(length));
  }
  // On failure used is not advanced, so the wiped bytes are overwritten by the next append and the
  // slot keeps an empty range.
  return AddSlot(slot);
}

// newPositions maps each old position to its new one; the position map is stale afterwards and is
// built again by the next AskEntriesAt.
void CLV_FoldedTextList::Renumber(const std::vector<uint32_t>& newPositions) {
  for (Slot& slot : slots_) slot.position = newPositions[slot.position];
  slotOfPosition_.clear();
}

bool CLV_FoldedTextList::AskEntriesAt(const std::vector<uint32_t>& positions) {
  // The limit counts every position asked for, even ones skipped below; over it nothing is
  // changed.
  if (changedSlots_ + positions.size() > MostChangedSlots(slots_.size())) return false;
  if (slotOfPosition_.empty()) {
    slotOfPosition_.assign(positions_, kNoSlot);
    for (uint32_t s = 0; s < slots_.size(); ++s) slotOfPosition_[slots_[s].position] = s;
  }
  for (uint32_t position : positions) {
    const uint32_t s = position < positions_ ? slotOfPosition_[position] : kNoSlot;
    if (s == kNoSlot || AsksEntry(slots_[s])) continue;
    Slot& slot = slots_[s];
    // Separators where the text was: a needle never holds one, so no match starts or ends in
    // them, and the slots' ends stay in order for the search.
    std::memset(blocks_[slot.block].bytes.Bytes() + slot.begin, CLV_EntrySearchText::kFieldSeparator,
                slot.end - slot.begin);
    // The block's used length stays, so the bytes of later slots keep their offsets.
    slot.end = slot.begin;
    ++changedSlots_;
    // Kept ascending so that FindAll can merge asked slots with text matches.
    askSlots_.insert(std::lower_bound(askSlots_.begin(), askSlots_.end(), s), s);
  }
  return true;
}

std::string_view CLV_FoldedTextList::TextOf(const Slot& slot) const {
  return {reinterpret_cast<const char*>(blocks_[slot.block].bytes.Bytes()) + slot.begin,
          slot.end - slot.begin};
}

// Finds the first slot in [from, to) whose end lies past offset, the slot holding that byte. From
// 10 with the match in slot 15: low moves to 11, then 13, stops since slot 17 ends past it, and
// the partition point over [13, 18) gives 15.
uint32_t CLV_FoldedTextList::SlotEndingAfter(uint32_t from, uint32_t to, uint32_t offset) const {
  // Matches are near one another when many entries match, far apart when few do: the steps
  // double until they pass the offset, then halve.
  uint32_t step = 1;
  uint32_t low = from;
  while (low + step < to && slots_[low + step].end <= offset) {
    low += step;
    step *= 2;
  }
  const uint32_t high = std::min(to, low + step + 1);
  return static_cast<uint32_t>(
      std::partition_point(slots_.begin() + low, slots_.begin() + high,
                           [offset](const Slot& slot) { return slot.end <= offset; }) -
      slots_.begin());
}

namespace {

void SetBit(std::vector<uint64_t>& bits, uint32_t number) {
  bits[number / 64] |= uint64_t{1} << (number % 64);
}

}  // namespace

CLV_FoldedTextList::Found CLV_FoldedTextList::FindAll(std::string_view needle, const AskEntry& askEntry,
                                                      CLV_FoldedTextList* copyFound,
                                                      uint32_t copyLimit) const {
  Found found;
  // The copy stops at the limit; a copy that is not whole is no copy of the result.
  const auto copy = [&](const Slot& slot) {
    if (copyFound == nullptr) return;
    if (copyFound->SlotCount() < copyLimit) {
      copyFound->AppendText(slot.position, !AsksEntry(slot), TextOf(slot));
    } else {
      copyFound->Start(copyFound->positions_, 0);
      copyFound = nullptr;
    }
  };
  std::vector<uint64_t> positions = PositionBits();
  for (size_t b = 0; b < blocks_.size(); ++b) {
    const Block& block = blocks_[b];
    const uint32_t lastSlot =
        b + 1 < blocks_.size() ? blocks_[b + 1].firstSlot : static_cast<uint32_t>(slots_.size());
    // used counts the separators too, so a block shorter than the needle cannot hold it.
    if (needle.size() > block.used) continue;
    const char* const base = reinterpret_cast<const char*>(block.bytes.Bytes());
    const char* const lastStart = base + (block.used - needle.size());
    const char* at = base;
    uint32_t slot = block.firstSlot;
    while (at <= lastStart) {
      const auto* candidate =
          static_cast<const char*>(std::memchr(at, needle[0], static_cast<size_t>(lastStart - at) + 1));
      if (candidate == nullptr) break;
      if (std::memcmp(candidate + 1, needle.data() + 1, needle.size() - 1) != 0) {
        at = candidate + 1;
        continue;
      }
      // The needle holds no separator: the match lies within the text of the slot it starts in.
      slot = SlotEndingAfter(slot, lastSlot, static_cast<uint32_t>(candidate - base));
      found.slotNumbers.push_back(slot);
      SetBit(positions, slots_[slot].position);
      copy(slots_[slot]);
      // On with the next slot's text.
      at = base + slots_[slot].end + 1;
      ++slot;
    }
  }
  std::vector<uint32_t> asked;
  // An asked slot's text is empty, so the needle never matched there and the two slot lists share
  // no number.
  for (uint32_t slot : askSlots_) {
    if (!askEntry(slots_[slot].position)) continue;
    asked.push_back(slot);
    SetBit(positions, slots_[slot].position);
    copy(slots_[slot]);
  }
  if (!asked.empty()) {
    const auto middle = static_cast<std::ptrdiff_t>(found.slotNumbers.size());
    found.slotNumbers.insert(found.slotNumbers.end(), asked.begin(), asked.end());
    std::inplace_merge(found.slotNumbers.begin(), found.slotNumbers.begin() + middle,
                       found.slotNumbers.end());
  }
  found.positions = SetBits(positions, found.slotNumbers.size());
  // True only when every found slot was copied.
  found.copied = copyFound != nullptr;
  return found;
}
