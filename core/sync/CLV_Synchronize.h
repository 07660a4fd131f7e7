#pragma once
// The merge of two wallets loaded in memory. Both documents keep their entries encrypted: entries
// move between them as they were read (shared by reference, never copied or decrypted), which
// works because equal reference buffers mean both wallets use the same master password.
//
// An edited entry takes a new UUID and leaves its old one in the deletion list, so a change
// travels as "deletion of the old identity + a new entry", and two entries with one UUID normally
// hold the same content. The merge (mode Merge):
//   1. deletions: the second's are appended to the first's; the list is stably sorted by UUID
//      (A-Z folded) and of each UUID only the first deletion stays (the first document's, when
//      both had it); both documents then share that one list;
//   2. first pass, over the first document's entries in order: an entry whose UUID the second
//      document lacks is dropped from the first when a deletion names it (case-insensitively),
//      otherwise appended to the second; an entry whose UUID the second has (exact UUID) is
//      appended to the second as well when no entry of the second with that UUID is the same
//      version (the entries of a kept-encrypted wallet compare by UUID, then category);
//   3. second pass, the mirror image over the second document's entries as they now stand.
// So both documents end with the union of the entries no deletion names; deletions win over an
// entry only one side holds, never over one both sides hold.
//
// Every lookup of the description above is a scan of a list; here it is a hash lookup on keys
// that reproduce the comparisons exactly (see CLV_MergeKeys.h), so a merge costs O(n log n)
// (the sort of the deletions) instead of O(n^2), with the same entries in the same order in both
// documents and the same deletion list.

#include <cstdint>

#include "wallet/CLV_Document.h"

// How a merge treats entries and deletions. Stored as a 32-bit integer; every value other than
// 1, 2 and 3 merges.
enum class CLV_SyncMergeMode : int32_t {
  Merge = 0,             // two-way merge
  FirstTakesSecond = 1,  // the first document's entries and deletions become the second's
  SecondTakesFirst = 2,  // the second document's entries and deletions become the first's
  EntriesUntouched = 3,  // only the identities are exchanged
};

class CLV_Synchronize {
 public:
  // Performs the merge, leaving both documents changed in memory (writing them is the caller's
  // business); afterwards each document's partner UUID is the other's document UUID. Raises
  // before changing anything: code 9 when the masters differ, a message error when both are the
  // same document or when a two-way merge is asked of a document that does not keep its entries
  // encrypted.
  CLV_Synchronize(CLV_Document& first, CLV_Document& second, CLV_SyncMergeMode mode);
  CLV_Synchronize(const CLV_Synchronize&) = delete;
  CLV_Synchronize& operator=(const CLV_Synchronize&) = delete;

  // Code 9 (source "CLV_Synchronize", "CLV_Synchronize::VerifyMastersCompatible") unless both
  // reference buffers are equal in length and bytes.
  static void VerifyMastersCompatible(const CLV_Document& first, const CLV_Document& second);

  // What a two-way merge did (all 0 for the other modes).
  uint32_t AddedToFirst() const { return addedToFirst_; }
  uint32_t AddedToSecond() const { return addedToSecond_; }
  uint32_t RemovedFromFirst() const { return removedFromFirst_; }
  uint32_t RemovedFromSecond() const { return removedFromSecond_; }

 private:
  void Merge(CLV_Document& first, CLV_Document& second);

  uint32_t addedToFirst_ = 0;
  uint32_t addedToSecond_ = 0;
  uint32_t removedFromFirst_ = 0;
  uint32_t removedFromSecond_ = 0;
};
