#include "wallet/CLV_TextSearch.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "wallet/CLV_Document.h"
#include "wallet/CLV_EntrySearchText.h"
#include "wallet/CLV_PasswordData.h"

CLV_SearchNeedle::CLV_SearchNeedle(const CLV_String& text) : text_(text) {
  if (text.IsEmpty()) return;
  folded_.SetLength(text.Length());
  wellFormed_ = LVFoldWellFormedText(text.AsStringView(), folded_.Bytes());
}

bool CLV_SearchNeedle::Matches(const CLV_PasswordData& entry) const {
  // An empty text is never found.
  if (text_.IsEmpty()) return false;
  if (wellFormed_) {
    const CLV_EntrySearchText& folded = entry.FoldedSearchText();
    if (folded.WellFormed()) return LVContainsFolded(folded.Folded(), Folded());
  }
  return CLV_Document::MatchesText(entry, text_);
}

bool CLV_SearchNeedle::MatchesFolded(std::string_view folded) const {
  return LVContainsFolded(folded, Folded());
}

bool CLV_SearchNeedle::MatchesOnce(const CLV_PasswordData& entry, CLV_MemoryBlock& scratch) const {
  if (!wellFormed_ || text_.IsEmpty() || entry.FoldedSearchTextAddress()->IsBuilt()) return Matches(entry);
  const auto fields = entry.SearchFields();
  const auto length = static_cast<uint32_t>(LVFoldedFieldsLength(fields));
  if (scratch.Length() < length) scratch.SetLength(length);
  if (!LVFoldFields(fields, scratch.Bytes())) return CLV_Document::MatchesText(entry, text_);
  return LVContainsFolded({reinterpret_cast<const char*>(scratch.Bytes()), length}, Folded());
}

bool CLV_SearchNeedle::Narrows(const CLV_SearchNeedle& wider) const {
  if (!wellFormed_ || !wider.wellFormed_ || text_.IsEmpty() || wider.text_.IsEmpty()) return false;
  return LVContainsFolded(Folded(), wider.Folded());
}

namespace {

// Every position of a list, for the scan of the whole list.
struct AllPositions {
  uint32_t count;
  uint32_t size() const { return count; }
  uint32_t operator[](uint32_t i) const { return i; }
};

// How far ahead the scan asks for an entry, then (texts not folded yet) for the texts' places
// in it, and then for its folded bytes or its texts' bytes.
constexpr uint32_t kEntryAhead = 16;
constexpr uint32_t kTextsAhead = 12;
constexpr uint32_t kBytesAhead = 8;

// The first search after an open folds every entry's nine texts, each in a block of its own
// somewhere in memory: their places in the entry are asked for first, their bytes later.
void PrefetchTextsToFold(const CLV_PasswordData& entry) {
  if (entry.FoldedSearchTextAddress()->IsBuilt()) return;
  for (int32_t field = kLVFieldTitle; field <= kLVFieldNotes; ++field)
    __builtin_prefetch(&entry.Field(field));
}

void PrefetchBytesToSearch(const CLV_PasswordData& entry) {
  const CLV_EntrySearchText& texts = *entry.FoldedSearchTextAddress();
  if (texts.IsBuilt()) {
    texts.PrefetchBytes();
    return;
  }
  for (int32_t field = kLVFieldTitle; field <= kLVFieldNotes; ++field) {
    if (const uint8_t* bytes = entry.Field(field).Bytes()) __builtin_prefetch(bytes);
  }
}

// The most entries found whose texts are copied for a search that types on: a quarter of the
// list (beyond it the copy costs more than sweeping the whole list's texts saves).
uint32_t CopyLimit(uint32_t listCount) {
  return listCount / 4;
}

// The list's positions in the order of its entries' addresses, or none when that is the list's
// own order. The entries and their texts were allocated as the file was read: a list sorted from
// a foreign stored order visits their memory at random, the order of the addresses in turn.
std::vector<uint32_t> PositionsByAddress(const CLV_Array<CLV_PasswordData>& all) {
  const uint32_t count = all.Count();
  const std::less<const CLV_PasswordData*> lower;
  bool ascending = true;
  for (uint32_t i = 1; ascending && i < count; ++i)
    ascending = lower(all.ObjectAtIndex(i - 1), all.ObjectAtIndex(i));
  if (ascending) return {};
  std::vector<std::pair<const CLV_PasswordData*, uint32_t>> byAddress(count);
  for (uint32_t i = 0; i < count; ++i) byAddress[i] = {all.ObjectAtIndex(i), i};
  std::sort(byAddress.begin(), byAddress.end(), [&lower](const auto& a, const auto& b) {
    if (a.first != b.first) return lower(a.first, b.first);
    return a.second < b.second;
  });
  std::vector<uint32_t> positions(count);
  for (uint32_t k = 0; k < count; ++k) positions[k] = byAddress[k].second;
  return positions;
}

// Asks for what the scan of the entries at the positions reads, some entries ahead of entry i.
template <class Positions>
void PrefetchAhead(const CLV_Array<CLV_PasswordData>& all, const Positions& positions, uint32_t i) {
  const auto n = static_cast<uint32_t>(positions.size());
  if (i + kEntryAhead < n)
    __builtin_prefetch(all.ObjectAtIndex(positions[i + kEntryAhead])->FoldedSearchTextAddress());
  if (i + kTextsAhead < n) PrefetchTextsToFold(*all.ObjectAtIndex(positions[i + kTextsAhead]));
  if (i + kBytesAhead < n) PrefetchBytesToSearch(*all.ObjectAtIndex(positions[i + kBytesAhead]));
}

}  // namespace

template <class Positions>
void CLV_TextSearchMemo::Scan(const CLV_Array<CLV_PasswordData>& all, const CLV_SearchNeedle& needle,
                              const Positions& positions, std::vector<uint32_t>& found,
                              CLV_FoldedTextList* build, CLV_FoldedTextList* foundTexts,
                              bool* foundCopied) const {
  const auto n = static_cast<uint32_t>(positions.size());
  const uint32_t copyLimit = CopyLimit(all.Count());
  for (uint32_t i = 0; i < n; ++i) {
    PrefetchAhead(all, positions, i);
    const uint32_t position = positions[i];
    const CLV_PasswordData& entry = *all.ObjectAtIndex(position);
    const bool matches = needle.Matches(entry);
    if (matches) found.push_back(position);
    // The needle searched the folded texts, so they are built.
    if (build != nullptr) {
      build->Append(position, *entry.FoldedSearchTextAddress());
      if (matches && *foundCopied) {
        if (foundTexts->SlotCount() < copyLimit) {
          foundTexts->Append(position, *entry.FoldedSearchTextAddress());
        } else {
          *foundCopied = false;
        }
      }
    }
  }
}

template <class Positions>
void CLV_TextSearchMemo::ScanOnce(const CLV_Array<CLV_PasswordData>& all, const CLV_SearchNeedle& needle,
                                  const Positions& positions, std::vector<uint32_t>& found) const {
  const auto n = static_cast<uint32_t>(positions.size());
  CLV_MemoryBlock scratch;
  for (uint32_t i = 0; i < n; ++i) {
    PrefetchAhead(all, positions, i);
    const uint32_t position = positions[i];
    if (needle.MatchesOnce(*all.ObjectAtIndex(position), scratch)) found.push_back(position);
  }
}

std::vector<CLV_PasswordData*> CLV_TextSearchMemo::Search(const CLV_Array<CLV_PasswordData>& all,
                                                          const CLV_SearchNeedle& needle) {
  if (filling_) Forget();
  std::vector<uint32_t> found;
  const bool sameList = list_.Matches(all);
  lastNarrowed_ = sameList && needle.Narrows(CLV_SearchNeedle(text_));
  // When a few entries of the same list changed since (a date set by a copy of a password, an
  // entry edited) or the list was sorted, the copied texts of the others still hold: the changed
  // ones are asked themselves. The last result is not used: a changed entry may match now.
  bool textsHold = sameList;
  if (!sameList && !folded_.IsEmpty() && needle.SearchesFoldedTexts()) {
    std::vector<uint32_t> changed;
    std::vector<uint32_t> newPositions;
    textsHold = list_.CatchUp(all, changed, newPositions);
    if (textsHold && !newPositions.empty()) folded_.Renumber(newPositions);
    textsHold = textsHold && folded_.AskEntriesAt(changed);
  }
  const bool foldedKnown = textsHold && !folded_.IsEmpty() && needle.SearchesFoldedTexts();
  lastCaughtUp_ = foldedKnown && !sameList;
  // A scan of the whole list with a needle that searches folded texts has every entry fold its
  // texts: they are copied one after the other for the next search over the same list, from the
  // moment the list's stamp is taken anew, and so are those of the entries found.
  CLV_FoldedTextList folded;
  CLV_FoldedTextList foundTexts;
  bool foundCopied = false;
  if (!foldedKnown) folded.TakeBlocksOf(folded_);
  foundTexts.TakeBlocksOf(spareBlocks_);
  if (foldedKnown) {
    const auto askEntry = [&](uint32_t position) { return needle.Matches(*all.ObjectAtIndex(position)); };
    foundTexts.Start(all.Count(), 0);
    // Every entry the needle matches is in the last result when it narrows that one.
    const CLV_FoldedTextList& searched = lastNarrowed_ && foundCopied_ ? foundTexts_ : folded_;
    CLV_FoldedTextList::Found hits =
        searched.FindAll(needle.Folded(), askEntry, &foundTexts, CopyLimit(all.Count()));
    found = std::move(hits.positions);
    foundCopied = hits.copied;
  } else if (lastNarrowed_) {
    Scan(all, needle, found_, found, nullptr, nullptr, nullptr);
  } else {
    CLV_FoldedTextList* build = nullptr;
    if (needle.SearchesFoldedTexts() && copiesTexts_) {
      folded.Start(all.Count(), all.Count());
      foundTexts.Start(all.Count(), 0);
      build = &folded;
      foundCopied = true;
    }
    // Whether an entry matches depends on the entry alone: the scan goes through the entries in
    // the order of their memory, and the found positions are put back in the list's order.
    const std::vector<uint32_t> byAddress = PositionsByAddress(all);
    if (!copiesTexts_) {
      if (byAddress.empty()) {
        ScanOnce(all, needle, AllPositions{all.Count()}, found);
      } else {
        ScanOnce(all, needle, byAddress, found);
        std::sort(found.begin(), found.end());
      }
    } else if (byAddress.empty()) {
      Scan(all, needle, AllPositions{all.Count()}, found, build, &foundTexts, &foundCopied);
    } else {
      Scan(all, needle, byAddress, found, build, &foundTexts, &foundCopied);
      std::sort(found.begin(), found.end());
    }
  }
  if (!foundCopied) spareBlocks_.TakeBlocksOf(foundTexts);
  folded.DropSpareBlocks();
  foundTexts.DropSpareBlocks();
  std::vector<CLV_PasswordData*> result;
  result.reserve(found.size());
  for (uint32_t i : found) result.push_back(all.ObjectAtIndex(i));
  // Building the entries' folded texts changes none of them, so the stamp taken now stands for
  // the list that was searched.
  text_ = needle.Text();
  found_ = std::move(found);
  spareBlocks_.TakeBlocksOf(foundTexts_);
  foundTexts_ = std::move(foundTexts);
  foundCopied_ = foundCopied;
  // A list that matched its stamp, or caught up with it, is the stamped one still.
  if (!textsHold) list_.Take(all);
  if (!foldedKnown) folded_ = std::move(folded);
  return result;
}

void CLV_TextSearchMemo::ListMoved(const CLV_Array<CLV_PasswordData>& list,
                                   const std::vector<uint32_t>& movedFrom) {
  std::vector<uint32_t> newPositions(movedFrom.size());
  for (uint32_t place = 0; place < movedFrom.size(); ++place) newPositions[movedFrom[place]] = place;
  folded_.Renumber(newPositions);
  list_.Take(list);
  text_.SetLength(0);
  found_.clear();
  spareBlocks_.TakeBlocksOf(foundTexts_);
  foundCopied_ = false;
}

void CLV_TextSearchMemo::StartFilling(bool copiesTexts) {
  Forget();
  if (!copiesTexts || !copiesWhileFilling_ || !copiesTexts_) return;
  filling_ = true;
  filled_ = 0;
  folded_.Start(0, 0);
}

void CLV_TextSearchMemo::Fill(const CLV_PasswordData& entry) {
  if (!filling_) return;
  folded_.AppendFields(filled_++, entry.SearchFields());
}

void CLV_TextSearchMemo::FinishFilling(const CLV_Array<CLV_PasswordData>& list) {
  if (!filling_) return;
  filling_ = false;
  if (list.Count() != filled_) {
    Forget();
    return;
  }
  folded_.SetPositionCount(filled_);
  list_.Take(list);
}

void CLV_TextSearchMemo::Forget() {
  filling_ = false;
  lastNarrowed_ = false;
  lastCaughtUp_ = false;
  text_.SetLength(0);
  list_.Clear();
  found_.clear();
  folded_.Clear();
  foundTexts_.Clear();
  foundCopied_ = false;
  spareBlocks_.Clear();
}
