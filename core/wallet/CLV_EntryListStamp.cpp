/*
 * Keeps a list's entry pointers in order, together with the CLV_EntrySearchText change count, as
 * they were when Take ran. Matches then tells whether a list still has the same pointers in the
 * same order with no change counted since. CatchUp brings the stamp up to date with a reordered
 * list whose texts were edited: it reports which positions changed, and maps old places to new
 * ones through FindNewPositions. Matches, CatchUp and CatchUpWithTextsUnchanged return false
 * before Take and after Clear.
 */
#include "wallet/CLV_EntryListStamp.h"

#include <algorithm>

#include "wallet/CLV_EntrySearchText.h"
#include "wallet/CLV_PasswordData.h"

void CLV_EntryListStamp::Take(const CLV_Array<CLV_PasswordData>& list) {
  entries_.resize(list.Count());
  for (uint32_t i = 0; i < list.Count(); ++i) entries_[i] = list.ObjectAtIndex(i);
  // Changes counted after this point are what CatchUp later asks ChangedSince about.
  changeCount_ = CLV_EntrySearchText::ChangeCount();
  taken_ = true;
}

void CLV_EntryListStamp::Clear() {
  taken_ = false;
  entries_.clear();
}

bool CLV_EntryListStamp::Matches(const CLV_Array<CLV_PasswordData>& list) const {
  // Even with the same pointers, a different count means some entry's texts may have changed.
  if (!taken_ || changeCount_ != CLV_EntrySearchText::ChangeCount() || entries_.size() != list.Count())
    return false;
  for (uint32_t i = 0; i < list.Count(); ++i) {
    if (entries_[i] != list.ObjectAtIndex(i)) return false;
  }
  return true;
}

bool CLV_EntryListStamp::CatchUp(const CLV_Array<CLV_PasswordData>& list, std::vector<uint32_t>& changed,
                                 std::vector<uint32_t>& newPositions) {
  changed.clear();
  newPositions.clear();
  if (!taken_ || entries_.size() != list.Count()) return false;
  std::vector<const CLV_EntrySearchText*> changedTexts;
  // False when the changes since the stamp are not all known; the stamp is then left as it was.
  if (!CLV_EntrySearchText::ChangedSince(changeCount_, changedTexts)) return false;
  uint32_t samePlaces = 0;
  while (samePlaces < list.Count() && entries_[samePlaces] == list.ObjectAtIndex(samePlaces)) ++samePlaces;
  if (samePlaces < list.Count()) {
    // On failure, entries_ and changeCount_ stay as they were.
    if (!FindNewPositions(list, newPositions)) return false;
    for (uint32_t i = 0; i < list.Count(); ++i) entries_[i] = list.ObjectAtIndex(i);
  }
  std::sort(changedTexts.begin(), changedTexts.end(), std::less<>());
  changedTexts.erase(std::unique(changedTexts.begin(), changedTexts.end()), changedTexts.end());
  // Most entries changed none of the few texts: a bit per address class rules them out before
  // the search among the changed ones.
  const auto addressClass = [](const CLV_EntrySearchText* texts) {
    // Example: address 0x1230 >> 4 is 291, and 291 % 64 is 35, so the mask is bit 35.
    return uint64_t{1} << ((reinterpret_cast<uintptr_t>(texts) >> 4) % 64);
  };
  uint64_t classes = 0;
  for (const CLV_EntrySearchText* texts : changedTexts) classes |= addressClass(texts);
  // With no changed texts, changed stays empty and nothing is searched.
  if (classes != 0) {
    for (uint32_t i = 0; i < list.Count(); ++i) {
      const CLV_EntrySearchText* texts = list.ObjectAtIndex(i)->FoldedSearchTextAddress();
      // A shared bit only lets the entry through to the binary search, which makes the decision.
      if ((classes & addressClass(texts)) != 0 &&
          std::binary_search(changedTexts.begin(), changedTexts.end(), texts, std::less<>()))
        changed.push_back(i);
    }
  }
  changeCount_ = CLV_EntrySearchText::ChangeCount();
  return true;
}

bool CLV_EntryListStamp::CatchUpWithTextsUnchanged(const CLV_Array<CLV_PasswordData>& list) {
  if (!taken_ || entries_.size() != list.Count()) return false;
  std::vector<const CLV_EntrySearchText*> changedTexts;
  bool textsChanged = true;
  // textsChanged starts true, so the count is kept unless ChangedSince reports the texts
  // unchanged.
  if (!CLV_EntrySearchText::ChangedSince(changeCount_, changedTexts, &textsChanged) || textsChanged)
    return false;
  for (uint32_t i = 0; i < list.Count(); ++i) {
    if (entries_[i] != list.ObjectAtIndex(i)) return false;
  }
  changeCount_ = CLV_EntrySearchText::ChangeCount();
  return true;
}

bool CLV_EntryListStamp::FindNewPositions(const CLV_Array<CLV_PasswordData>& list,
                                          std::vector<uint32_t>& newPositions) const {
  // An open-addressed table of the stamped entries' addresses, at most half full.
  const auto count = static_cast<uint32_t>(entries_.size());
  uint32_t bits = 1;
  while ((size_t{1} << bits) < size_t{2} * count) ++bits;
  const size_t mask = (size_t{1} << bits) - 1;
  const auto home = [bits](const CLV_PasswordData* entry) {
    // The top bits of the product give a slot in [0, 2^bits).
    return static_cast<size_t>(((reinterpret_cast<uintptr_t>(entry) >> 4) * 0x9E3779B97F4A7C15ull) >>
                               (64 - bits));
  };
  constexpr uint32_t kEmpty = UINT32_MAX;
  std::vector<uint32_t> table(mask + 1, kEmpty);  // stamped positions
  for (uint32_t i = 0; i < count; ++i) {
    size_t at = home(entries_[i]);
    while (table[at] != kEmpty) {
      // A stamped entry that appears twice makes its place ambiguous.
      if (entries_[table[at]] == entries_[i]) return false;
      at = (at + 1) & mask;
    }
    table[at] = i;
  }
  newPositions.assign(count, kEmpty);
  for (uint32_t j = 0; j < count; ++j) {
    const CLV_PasswordData* entry = list.ObjectAtIndex(j);
    size_t at = home(entry);
    while (table[at] != kEmpty && entries_[table[at]] != entry) at = (at + 1) & mask;
    // Fails when an entry was never stamped or has already been placed. Since the counts are
    // equal, success means a one-to-one mapping.
    if (table[at] == kEmpty || newPositions[table[at]] != kEmpty) {
      newPositions.clear();
      return false;
    }
    newPositions[table[at]] = j;
  }
  return true;
}

bool CLV_EntryListStamp::HasInOrder(const CLV_Array<CLV_PasswordData>& part) const {
  size_t next = 0;
  for (uint32_t i = 0; i < part.Count(); ++i) {
    const CLV_PasswordData* entry = part.ObjectAtIndex(i);
    while (next < entries_.size() && entries_[next] != entry) ++next;
    if (next == entries_.size()) return false;
    ++next;
  }
  return true;
}
