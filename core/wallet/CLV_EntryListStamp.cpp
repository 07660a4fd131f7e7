#include "wallet/CLV_EntryListStamp.h"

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
