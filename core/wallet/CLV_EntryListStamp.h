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
  // When the list holds the stamped entries, each once, and every change counted since the
  // stamp was taken is known with its entry (CLV_EntrySearchText::ChangedSince): puts the
  // positions in the list of the entries changed since in `changed` (ascending, each once) and,
  // when the entries changed places (a sort), the place of each stamped one in the list in
  // `newPositions` (else it is left empty); takes the stamp anew and returns true. What was
  // worked out from the list then holds for every other entry. Reads the entries' addresses,
  // never the entries.
  bool CatchUp(const CLV_Array<CLV_PasswordData>& list, std::vector<uint32_t>& changed,
               std::vector<uint32_t>& newPositions);
  // When the list holds the stamped entries in the stamped order and every change counted since
  // is known and left every entry's texts as they were (a date set, a new identity): takes the
  // count anew and returns true. What was worked out from the entries' texts in the list's order
  // alone (the category list) still holds then.
  bool CatchUpWithTextsUnchanged(const CLV_Array<CLV_PasswordData>& list);
  // True when the other list holds entries of the stamped list in the stamped order (each at most
  // as often as it appears there): a part of a sorted list is sorted.
  bool HasInOrder(const CLV_Array<CLV_PasswordData>& part) const;

 private:
  // The place in the list of each stamped entry; false when an entry is not there, or twice.
  bool FindNewPositions(const CLV_Array<CLV_PasswordData>& list, std::vector<uint32_t>& newPositions) const;

  bool taken_ = false;
  uint64_t changeCount_ = 0;
  std::vector<const CLV_PasswordData*> entries_;
};
