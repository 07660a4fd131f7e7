#pragma once
// The order CLV_Document::SortEntries gives a list of entries, found without the comparators'
// merge sorts where that is possible: first a check whether the list is in that order already,
// then a sort on keys made once per entry.
//
// The order. SortEntries sorts stably by title and then stably by the sort field, both in the
// direction of the sort setting. The second sort keeps equal field keys in the order of the
// first, which kept equal titles in the order they had, so the result is the list ordered by
// (field key, title key) in that direction, ties in their previous order. Sorting records of
// (field key, title rank) with any sort gives that same order, as long as the keys compare
// as the entries' own comparison does and that comparison is a proper ordering. It is one for
// every field but one case: CLV_String::CompareCaseInsensitive lets a text's end compare as a
// zero unit, so with a NUL in a text "a" equals both "a\0" and "a\0b" while those two differ.
// Lists with such a text keep the comparators' merge sort, which alone gives the order it gives.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "runtime/CLV_Array.h"
#include "wallet/CLV_EntryListStamp.h"
#include "wallet/CLV_PasswordData.h"

// True when sorting the list by (field, then title) in the direction given would move nothing:
// every entry orders after or level with the one before it. False as well when a compared text
// holds a NUL, for which "already in order" cannot be told from neighbours alone. Entries of a
// document without its password compare by UUID and category whatever the field says (the
// comparison of CLV_PasswordData), and are checked that way.
bool LVEntriesInSortOrder(const CLV_Array<CLV_PasswordData>& list, int32_t field, bool descending);

// LVEntriesInSortOrder's answer for a list found while the list is filled, one entry at a time
// with the same comparisons: a wallet's entries checked as each is read, its texts still in the
// cache, spare the first sort a pass over a million entries that no longer fit the caches. The
// answer stands while the list is the one filled (its CLV_EntryListStamp: the same entries in
// the same order, none changed) and only for the field and direction it was found for.
class CLV_ListOrderWatch {
 public:
  // Starts a new list, to be sorted by field in that direction.
  void Start(int32_t field, bool descending);
  // The entry just added at the list's end; the one before it stays alive in the list.
  void Follow(const CLV_PasswordData& entry);
  // The list is complete as it is now.
  void Finish(const CLV_Array<CLV_PasswordData>& list);
  // What LVEntriesInSortOrder would answer for the list; nothing when the answer no longer
  // stands, or where that check would raise an error rather than answer.
  std::optional<bool> InOrder(const CLV_Array<CLV_PasswordData>& list, int32_t field, bool descending) const;
  void Forget();

 private:
  enum class State { kInOrder, kOutOfOrder, kUnknown };
  State state_ = State::kUnknown;  // of the entries given so far
  bool finished_ = false;
  int32_t field_ = 0;
  bool descending_ = false;
  uint32_t given_ = 0;
  const CLV_PasswordData* last_ = nullptr;
  CLV_EntryListStamp list_;
};

// The positions of the list's entries in the order of the two stable sorts, computed on keys:
// element i of the result is the position of the entry that goes to place i. Nothing when keys
// cannot stand in for the comparison (an encrypted entry, a field other than 1 to 7, a text with
// a NUL); the caller then sorts with the comparators. Every key that holds entry text lives in
// blocks that are wiped when they are released.
std::optional<std::vector<uint32_t>> LVSortedPositions(const CLV_Array<CLV_PasswordData>& list, int32_t field,
                                                       bool descending);

// The same for a list whose entries the caller knows to be decrypted, without asking each.
std::optional<std::vector<uint32_t>> LVSortedPositionsOfDecrypted(const CLV_Array<CLV_PasswordData>& list,
                                                                  int32_t field, bool descending);

// The same for texts alone: the positions in the order of a stable sort by
// CLV_String::CompareCaseInsensitive, ascending; nothing when a text holds a NUL.
std::optional<std::vector<uint32_t>> LVSortedTextPositions(const CLV_Array<CLV_String>& texts);

// The keyed sort of one list that keeps its keys for the next sort of the same list: while the
// list holds the same entries in the order the last sort left them and no entry changed (its
// CLV_EntryListStamp), a new sort (another direction, another field) sorts the keys it has
// instead of visiting every entry again (a large wallet's entries lie all over memory, the keys
// in two blocks one after the other), and a change of direction alone reverses the runs of equal
// keys. The order is that of LVSortedPositionsOfDecrypted.
class CLV_EntrySortMemo {
 public:
  CLV_EntrySortMemo();
  // A document's copy has entries of its own: nothing of the original's keys applies.
  CLV_EntrySortMemo(const CLV_EntrySortMemo&);
  CLV_EntrySortMemo& operator=(const CLV_EntrySortMemo&) = delete;
  ~CLV_EntrySortMemo();

  // Sorts the list of decrypted entries, and sameOrder (the same entries in the same order)
  // with it. False, with nothing moved, where keys cannot stand in for the comparison (see
  // LVSortedPositions).
  // When movedFrom is given and the entries were sorted on keys anew, it receives where each
  // entry came from: the entry now at place i was at (*movedFrom)[i]; it is left empty otherwise.
  bool Sort(CLV_Array<CLV_PasswordData>& list, int32_t field, bool descending,
            CLV_Array<CLV_PasswordData>* sameOrder, std::vector<uint32_t>* movedFrom = nullptr);
  // True when the list is the one the last Sort left, with no entry changed since (nor made,
  // destroyed or given to another document).
  bool Holds(const CLV_Array<CLV_PasswordData>& list) const;
  // For a list that Holds answered true for just now (nothing changed since): sorts it, and
  // sameOrder with it, when the sort keeps the field of the last one (the same direction moves
  // nothing, the other one turns the runs around), without comparing the whole list with the one
  // the last sort left again; false, with nothing moved, for another field.
  // movedFrom, when given, is filled as by Sort when the entries were turned around.
  bool SortHeldInDirection(CLV_Array<CLV_PasswordData>& list, int32_t field, bool descending,
                           CLV_Array<CLV_PasswordData>* sameOrder,
                           std::vector<uint32_t>* movedFrom = nullptr);
  // Lets go of the keys (their blocks are wiped).
  void Forget();

 private:
  // The list as the last Sort left it, in the other direction.
  void ReverseDirection(CLV_Array<CLV_PasswordData>& list, CLV_Array<CLV_PasswordData>* sameOrder,
                        std::vector<uint32_t>* movedFrom);

  struct Keys;
  std::unique_ptr<Keys> keys_;
};
