// The entry lists of a CLV_Document: adding and deleting entries, the three kinds of search and
// sorting.

#include <unordered_map>
#include <vector>

#include "runtime/CLV_System.h"
#include "wallet/CLV_Document.h"
#include "wallet/CLV_EntryOrder.h"
#include "wallet/CLV_PasswordDataComparator.h"
#include "wallet/CLV_WalletText.h"

void CLV_Document::AddEntry(CLV_PasswordData* entry) {
  entry->SetDocument(this);
  entry->SetUUID(CLV_System::NewUUIDString());
  shownEntries_.AddObject(entry);
  allEntries_.AddObject(entry);
}

void CLV_Document::DeleteEntry(CLV_PasswordData* entry) {
  // Held until both lists have let go of it.
  CLV_Ref<CLV_PasswordData> keep(entry);
  if (cipher_.IsReady()) {
    CLV_MemoryBlock record;
    entry->WriteDataWithFish(record, cipher_);
    AddDeletion(entry->UUID(), record.Checksum16());
  }
  allEntries_.RemoveObject(entry);
  shownEntries_.RemoveObject(entry);
}

namespace {

// Removes the first occurrence of each doomed object (as often as it is doomed), keeping the
// order of the rest.
void RemoveFirstOccurrences(CLV_ObjectArray& list, std::unordered_map<const CLV_Object*, int> doomed) {
  std::vector<uint32_t> indexes;
  for (uint32_t i = 0; i < list.Count(); ++i) {
    auto it = doomed.find(list.ObjectAtIndex(i));
    if (it == doomed.end() || it->second == 0) continue;
    --it->second;
    indexes.push_back(i);
  }
  list.RemoveObjectsAtIndexes(indexes);
}

}  // namespace

void CLV_Document::DeleteEntries(const std::vector<CLV_PasswordData*>& entries) {
  // Held until both lists have let go of them.
  std::vector<CLV_Ref<CLV_PasswordData>> keep;
  keep.reserve(entries.size());
  std::unordered_map<const CLV_Object*, int> doomed;
  for (CLV_PasswordData* entry : entries) {
    keep.emplace_back(entry);
    if (cipher_.IsReady()) {
      CLV_MemoryBlock record;
      entry->WriteDataWithFish(record, cipher_);
      AddDeletion(entry->UUID(), record.Checksum16());
    }
    ++doomed[entry];
  }
  RemoveFirstOccurrences(allEntries_, doomed);
  RemoveFirstOccurrences(shownEntries_, doomed);
}

CLV_PasswordData* CLV_Document::FindEntryByTitle(const CLV_String& title) const {
  for (CLV_PasswordData* entry : allEntries_) {
    if (LVSameText(entry->Title(), title)) return entry;
  }
  return nullptr;
}

void CLV_Document::ShowAll() {
  search_.SetKind(kLVSearchAll);
  searchText_.SetLength(0);
  searchInResults_ = false;
  shownEntries_.CopyFrom(allEntries_, 0, allEntries_.Count());
}

bool CLV_Document::MatchesText(const CLV_PasswordData& entry, const CLV_String& text) {
  static constexpr int32_t kFields[] = {kLVFieldTitle,    kLVFieldCategory,      kLVFieldBrowser,
                                        kLVFieldURL,      kLVFieldUserName,      kLVFieldUserNameLabel,
                                        kLVFieldPassword, kLVFieldPasswordLabel, kLVFieldNotes};
  for (int32_t field : kFields) {
    if (LVContainsText(entry.Field(field), text)) return true;
  }
  return false;
}

void CLV_Document::ShowMatching(bool inResults, const std::function<bool(const CLV_PasswordData&)>& matches) {
  if (inResults) {
    // Within the results a search narrows the shown list.
    const CLV_Array<CLV_PasswordData> shown(shownEntries_);
    shownEntries_.RemoveAllObjects();
    for (CLV_PasswordData* entry : shown) {
      if (matches(*entry)) shownEntries_.AddObject(entry);
    }
    return;
  }
  shownEntries_.RemoveAllObjects();
  for (CLV_PasswordData* entry : allEntries_) {
    if (matches(*entry)) shownEntries_.AddObject(entry);
  }
}

namespace {

// Makes the shown list the entries found, in their order. Every entry shown is counted as held,
// and a large wallet's entries lie all over memory: when the entries found are a part of those
// shown, in the same order (typing on, a search after Show All), only those no longer shown are
// let go and the others are not touched at all; otherwise each new one is asked for some
// entries ahead.
void ShowFound(CLV_Array<CLV_PasswordData>& shown, const std::vector<CLV_PasswordData*>& found) {
  if (!found.empty() && found.size() <= shown.Count()) {
    std::vector<uint32_t> dropped;
    size_t next = 0;
    for (uint32_t i = 0; i < shown.Count(); ++i) {
      if (next < found.size() && shown.ObjectAtIndex(i) == found[next]) {
        ++next;
      } else if (shown.Count() - i - 1 < found.size() - next) {
        break;  // too few left for the rest of the entries found
      } else {
        dropped.push_back(i);
      }
    }
    if (next == found.size()) {
      shown.RemoveObjectsAtIndexes(dropped);
      return;
    }
  }
  shown.RemoveAllObjects();
  constexpr size_t kAhead = 16;
  for (size_t i = 0; i < found.size(); ++i) {
    if (i + kAhead < found.size()) __builtin_prefetch(found[i + kAhead], 1);
    shown.AddObject(found[i]);
  }
}

}  // namespace

void CLV_Document::SearchText(const CLV_String& text, bool inResults) {
  search_.SetKind(kLVSearchText);
  searchText_ = text;
  searchInResults_ = inResults;
  const CLV_SearchNeedle needle(text);
  if (inResults) {
    ShowMatching(true, [&](const CLV_PasswordData& entry) { return needle.Matches(entry); });
    return;
  }
  ShowFound(shownEntries_, lastTextSearch_.Search(allEntries_, needle));
}

void CLV_Document::ShowCategory(const CLV_String& name, bool inResults) {
  search_.SetKind(kLVSearchCategory);
  searchText_ = name;
  searchInResults_ = inResults;
  ShowMatching(inResults, [&](const CLV_PasswordData& entry) { return LVSameText(entry.Category(), name); });
}

namespace {

bool SameEntries(const CLV_ObjectArray& a, const CLV_ObjectArray& b) {
  if (a.Count() != b.Count()) return false;
  for (uint32_t i = 0; i < a.Count(); ++i) {
    if (a.ObjectAtIndex(i) != b.ObjectAtIndex(i)) return false;
  }
  return true;
}

}  // namespace

void CLV_Document::SortEntries() {
  // Each entry compares by its own document's sort setting: an entry of another document (or of
  // none) leaves only the comparators to say what the order is. The all-entries list as its last
  // keyed sort left it, with no entry changed since, was this document's then and is still.
  const bool keysHeld = allEntriesSortKeys_.Holds(allEntries_);
  const auto allOwn = [this, keysHeld](const CLV_Array<CLV_PasswordData>& list) {
    if (&list == &allEntries_ && keysHeld) return true;
    // The list the read filled, unchanged since, holds the entries the read made for this document.
    if (&list == &allEntries_ && readOrder_.InOrder(list, SortField(), SortDescending()).has_value())
      return true;
    for (const CLV_PasswordData* entry : list) {
      if (entry->Document() != this) return false;
    }
    return true;
  };
  // Right after an open or ShowAll the two lists are the same list; one pass over the entries
  // (which lie all over memory) and one sort serve both.
  const bool sameLists = SameEntries(shownEntries_, allEntries_);
  if (!allOwn(allEntries_) || (!sameLists && !allOwn(shownEntries_))) {
    SortEntriesWithComparators();
    return;
  }
  if (sameLists) {
    // A change of direction of the sort the keys were kept from (a click on the column's
    // header): the list was compared with the one that sort left a moment ago.
    const bool textsHeld = keysHeld && lastTextSearch_.HoldsTextCopiesOf(allEntries_);
    std::vector<uint32_t> movedFrom;
    if (keysHeld && !KeepsEncrypted() &&
        allEntriesSortKeys_.SortHeldInDirection(allEntries_, SortField(), SortDescending(), &shownEntries_,
                                                textsHeld ? &movedFrom : nullptr)) {
      readOrder_.Forget();
      if (textsHeld && !movedFrom.empty()) lastTextSearch_.ListMoved(allEntries_, movedFrom);
      return;
    }
    SortList(allEntries_, &shownEntries_);
    return;
  }
  SortList(shownEntries_, nullptr);
  SortList(allEntries_, nullptr);
}

void CLV_Document::SortList(CLV_Array<CLV_PasswordData>& list, CLV_Array<CLV_PasswordData>* sameOrder) {
  const int32_t field = SortField();
  const bool descending = SortDescending();
  // One comparison per entry when nothing has to move: a list read from a file this program
  // wrote, or shown after a search, comes in the sorted order. The read compared its entries
  // already, while they were in the cache.
  std::optional<bool> inOrder;
  if (&list == &allEntries_) {
    inOrder = readOrder_.InOrder(list, field, descending);
    readOrder_.Forget();
  }
  if (!inOrder) inOrder = LVEntriesInSortOrder(list, field, descending);
  if (*inOrder) return;
  // Every entry here is this document's, kept encrypted exactly when the document keeps its
  // entries so: no pass over the entries has to ask each one. The all-entries list keeps its
  // keys for its next sort.
  if (!KeepsEncrypted()) {
    if (&list == &allEntries_) {
      // The text search's copy of the entries' texts follows them to their places (the first
      // sort after an open moves a wallet stored in a foreign order).
      const bool textsHeld = lastTextSearch_.HoldsTextCopiesOf(list);
      std::vector<uint32_t> movedFrom;
      if (allEntriesSortKeys_.Sort(list, field, descending, sameOrder, textsHeld ? &movedFrom : nullptr)) {
        if (textsHeld && !movedFrom.empty()) lastTextSearch_.ListMoved(list, movedFrom);
        return;
      }
    } else if (const auto positions = LVSortedPositionsOfDecrypted(list, field, descending)) {
      list.PermuteByPositions(*positions);
      if (sameOrder != nullptr) sameOrder->PermuteByPositions(*positions);
      return;
    }
  }
  SortListWithComparators(list);
  if (sameOrder != nullptr) sameOrder->CopyFrom(list, 0, list.Count());
}

void CLV_Document::SortListWithComparators(CLV_Array<CLV_PasswordData>& list) {
  const int32_t field = SortField();
  const bool descending = SortDescending();
  const CLV_PasswordDataComparator comparator;
  if (field != kLVSortTitle) {
    const uint32_t saved = preferences_.sortSetting;
    preferences_.sortSetting = kLVSortTitle | (descending ? kSortDescendingBit : 0u);
    try {
      list.SortUsingComparator(comparator);
    } catch (...) {
      preferences_.sortSetting = saved;
      throw;
    }
    preferences_.sortSetting = saved;
  }
  list.SortUsingComparator(comparator);
}

void CLV_Document::SortEntriesWithComparators() {
  const int32_t field = SortField();
  const bool descending = SortDescending();
  const CLV_PasswordDataComparator comparator;
  // Titles first: the stable sort by the chosen field then leaves equal keys in title order,
  // in the same direction as the main key.
  if (field != kLVSortTitle) {
    const uint32_t saved = preferences_.sortSetting;
    preferences_.sortSetting = kLVSortTitle | (descending ? kSortDescendingBit : 0u);
    try {
      shownEntries_.SortUsingComparator(comparator);
      allEntries_.SortUsingComparator(comparator);
    } catch (...) {
      preferences_.sortSetting = saved;
      throw;
    }
    preferences_.sortSetting = saved;
  }
  shownEntries_.SortUsingComparator(comparator);
  allEntries_.SortUsingComparator(comparator);
}
