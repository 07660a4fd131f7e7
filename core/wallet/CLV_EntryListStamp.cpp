#include "wallet/CLV_EntryListStamp.h"

#include <algorithm>

#include "wallet/CLV_EntrySearchText.h"
#include "wallet/CLV_PasswordData.h"

void CLV_EntryListStamp::Take(const CLV_Array<CLV_PasswordData>& list) {
  entries_.resize(list.Count());
  for (uint32_t i = 0; i < list.Count(); ++i) entries_[i] = list.ObjectAtIndex(i);
  changeCount_ = CLV_EntrySearchText::ChangeCount();
  taken_ = true;
}

void CLV_EntryListStamp::Clear() {
  taken_ = false;
  entries_.clear();
}

bool CLV_EntryListStamp::Matches(const CLV_Array<CLV_PasswordData>& list) const {
  if (!taken_ || changeCount_ != CLV_EntrySearchText::ChangeCount() || entries_.size() != list.Count())
    return false;
  for (uint32_t i = 0; i < list.Count(); ++i) {
    if (entries_[i] != list.ObjectAtIndex(i)) return false;
  }
  return true;
}

bool CLV_EntryListStamp::CatchUp(const CLV_Array<CLV_PasswordData>& list, std::vector<uint32_t>& changed) {
  changed.clear();
  if (!taken_ || entries_.size() != list.Count()) return false;
  std::vector<const CLV_EntrySearchText*> changedTexts;
  if (!CLV_EntrySearchText::ChangedSince(changeCount_, changedTexts)) return false;
  std::sort(changedTexts.begin(), changedTexts.end(), std::less<>());
  changedTexts.erase(std::unique(changedTexts.begin(), changedTexts.end()), changedTexts.end());
  // Most entries changed none of the few texts: a bit per address class rules them out before
  // the search among the changed ones.
  const auto addressClass = [](const CLV_EntrySearchText* texts) {
    return uint64_t{1} << ((reinterpret_cast<uintptr_t>(texts) >> 4) % 64);
  };
  uint64_t classes = 0;
  for (const CLV_EntrySearchText* texts : changedTexts) classes |= addressClass(texts);
  for (uint32_t i = 0; i < list.Count(); ++i) {
    const CLV_PasswordData* entry = list.ObjectAtIndex(i);
    if (entries_[i] != entry) {
      changed.clear();
      return false;
    }
    const CLV_EntrySearchText* texts = entry->FoldedSearchTextAddress();
    if ((classes & addressClass(texts)) != 0 &&
        std::binary_search(changedTexts.begin(), changedTexts.end(), texts, std::less<>()))
      changed.push_back(i);
  }
  changeCount_ = CLV_EntrySearchText::ChangeCount();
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
