#pragma once
// A list of entries as it was at one moment: the entries in order and the process's entry change
// count (CLV_EntrySearchText::ChangeCount). While a list still matches its stamp, nothing that a
// search, a sort or the category list could notice has changed in it, so what was worked out
// from it then (a search result, a sorted order) still holds. Taking and matching a stamp reads
// the list's element pointers only, never the entries.

#include <cstdint>
#include <vector>

#include "runtime/CLV_Array.h"

class CLV_PasswordData;

class CLV_EntryListStamp {
 public:
  void Take(const CLV_Array<CLV_PasswordData>& list);
  void Clear();
  bool Matches(const CLV_Array<CLV_PasswordData>& list) const;
  // True when the other list holds entries of the stamped list in the stamped order (each at most
  // as often as it appears there): a part of a sorted list is sorted.
  bool HasInOrder(const CLV_Array<CLV_PasswordData>& part) const;

 private:
  bool taken_ = false;
  uint64_t changeCount_ = 0;
  std::vector<const CLV_PasswordData*> entries_;
};
