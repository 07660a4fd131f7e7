#include "sync/CLV_Synchronize.h"

#include <algorithm>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/CLV_Exception.h"
#include "sync/CLV_MergeKeys.h"
#include "wallet/CLV_PasswordDataComparator.h"

namespace {

constexpr const char* kConstructor = "CLV_Synchronize::CLV_Synchronize";
constexpr const char* kVerify = "CLV_Synchronize::VerifyMastersCompatible";

using EntryList = CLV_Array<CLV_PasswordData>;
using DeletionList = CLV_Array<CLV_Deletion>;

// An entry as the passes see it, gathered in one walk over its list: its UUID key and what
// decides whether two entries with one UUID are the same version.
struct EntryRecord {
  CLV_PasswordData* entry;
  LVMergeKey uuid;
  bool keepsEncrypted;
  std::string_view category;
};

// One document's entry list with a record for each element, in the same order.
struct EntrySide {
  EntrySide(EntryList& entries, std::deque<std::u16string>& storage) : list(entries) {
    records.reserve(list.Count());
    for (CLV_PasswordData* entry : list)
      records.push_back({entry, LVMergeKey(entry->UUID(), storage), entry->KeepsEncrypted(),
                         entry->Category().AsStringView()});
  }
  void Append(const EntryRecord& record) {
    list.AddObject(record.entry);
    records.push_back(record);
  }

  EntryList& list;
  std::vector<EntryRecord> records;
};

struct DeletionRecord {
  CLV_Deletion* deletion;
  LVMergeKey uuid;
};

void AppendRecords(const DeletionList& deletions, std::vector<DeletionRecord>& records,
                   std::deque<std::u16string>& storage) {
  for (CLV_Deletion* deletion : deletions)
    records.push_back({deletion, LVMergeKey(deletion->UUID(), storage)});
}

// Makes the list hold exactly the kept deletions, in their order.
void ReplaceContents(DeletionList& list, const std::vector<DeletionRecord>& kept) {
  // Held while the list lets go, so that only the deletions left out are destroyed.
  std::vector<CLV_Ref<CLV_Deletion>> hold;
  hold.reserve(kept.size());
  for (const DeletionRecord& record : kept) hold.emplace_back(record.deletion);
  list.RemoveAllObjects();
  for (const CLV_Ref<CLV_Deletion>& deletion : hold) list.AddObject(deletion.Get());
}

// The first document's deletions followed by the second's are stably sorted by UUID (A-Z
// folded) and cut down to the first deletion of each UUID; both documents then hold that list.
// records holds the two lists' deletions in that order; the result holds the final list's.
std::vector<DeletionRecord> MergeDeletions(DeletionList& first, DeletionList& second,
                                           std::vector<DeletionRecord> records,
                                           std::deque<std::u16string>& storage) {
  first.AddObjectsFromArray(second);
  if (first.Count() > 1) {
    std::vector<DeletionRecord> kept;
    const bool ordered = std::none_of(records.begin(), records.end(),
                                      [](const DeletionRecord& record) { return record.uuid.HasNul(); });
    if (ordered) {
      // Without NUL units the folding comparison is an order whose equal elements are equal
      // keys, so a stable sort of the keys is the list's own stable sort.
      std::stable_sort(records.begin(), records.end(), [](const DeletionRecord& a, const DeletionRecord& b) {
        return LVMergeKey::FoldedOrder(a.uuid, b.uuid) < 0;
      });
      for (const DeletionRecord& record : records) {
        if (kept.empty() || LVMergeKey::FoldedOrder(kept.back().uuid, record.uuid) != 0)
          kept.push_back(record);
      }
    } else {
      // A UUID with a NUL unit: the comparison is no order then, so the list's own sort and the
      // comparison itself decide.
      const CLV_DeletionComparator comparator;
      first.SortUsingComparator(comparator);
      for (CLV_Deletion* deletion : first) {
        if (kept.empty() || !comparator.IsEqual(*deletion, *kept.back().deletion))
          kept.push_back({deletion, LVMergeKey(deletion->UUID(), storage)});
      }
    }
    ReplaceContents(first, kept);
    records = std::move(kept);
  }
  second.CopyFrom(first, 0, first.Count());
  return records;
}

// The merged deletion list, answering whether a deletion names an entry's UUID as a scan with
// CLV_DeletionComparator would.
class DeletionIndex {
 public:
  explicit DeletionIndex(std::vector<DeletionRecord> deletions)
      : deletions_(std::move(deletions)), index_(static_cast<uint32_t>(deletions_.size())) {
    for (uint32_t i = 0; i < deletions_.size(); ++i) index_.Add(deletions_[i].uuid.MatchHash(), i);
  }

  bool Names(const EntryRecord& entry) const {
    const auto names = [&](uint32_t i) {
      const DeletionRecord& deletion = deletions_[i];
      if (!LVMergeKey::MatchEqual(deletion.uuid, entry.uuid)) return false;
      // Without NUL units in the entry's UUID, equal match parts are equal UUIDs.
      return !entry.uuid.HasNul() ||
             entry.entry->UUID().CompareCaseInsensitive(deletion.deletion->UUID()) == 0;
    };
    return index_.Find(entry.uuid.MatchHash(), names) != LVMergeIndex::kNone;
  }

 private:
  std::vector<DeletionRecord> deletions_;
  LVMergeIndex index_;
};

// Two entries with equal UUIDs are the same version when the entry comparison finds no
// difference; for two kept-encrypted entries that is equal categories.
bool SameVersion(const EntryRecord& entry, const EntryRecord& match) {
  if (entry.keepsEncrypted && match.keepsEncrypted && entry.category == match.category) return true;
  return CLV_PasswordDataComparator().IsEqual(*entry.entry, *match.entry);
}

// Takes the elements at the positions (ascending) out of the list and its records. Every
// occurrence of a noted entry is noted (the passes decide alike for one entry wherever it
// stands), so this is what removing each noted entry by identity gives.
void RemoveAt(EntrySide& side, const std::vector<uint32_t>& positions) {
  if (positions.empty()) return;
  const uint32_t count = side.list.Count();
  uint32_t kept = positions.front();
  size_t next = 0;
  for (uint32_t i = positions.front(); i < count; ++i) {
    if (next < positions.size() && positions[next] == i) {
      ++next;
      continue;
    }
    // The slot's old element is one taken out or one already moved forward.
    side.list.ReplaceObjectAtIndex(kept, side.list[i]);
    side.records[kept] = side.records[i];
    ++kept;
  }
  while (side.list.Count() > kept) side.list.RemoveObjectAtIndex(side.list.Count() - 1);
  side.records.resize(kept);
}

struct PassCounts {
  uint32_t added = 0;
  uint32_t removed = 0;
};

// One pass over `from` in list order (appends go to `to` only, so `from` keeps its length): an
// entry whose UUID `to` lacks leaves `from` when a deletion names it and is appended to `to`
// otherwise; an entry that `to` holds in another version is appended to `to` as well. Entries
// appended here are found by later lookups of this pass, as a scan of `to` would find them.
PassCounts Pass(EntrySide& from, EntrySide& to, const DeletionIndex& deletions) {
  PassCounts counts;
  // Every element of `to` is indexed, duplicates included: lookups visit equal hashes in the
  // order added, so the first equal UUID found is the first in list order.
  LVMergeIndex index(static_cast<uint32_t>(to.records.size() + from.records.size()));
  for (uint32_t i = 0; i < to.records.size(); ++i) index.Add(to.records[i].uuid.OrdinalHash(), i);
  std::vector<uint32_t> noted;
  const uint32_t count = from.list.Count();
  for (uint32_t i = 0; i < count; ++i) {
    const EntryRecord& record = from.records[i];
    const uint32_t match = index.Find(record.uuid.OrdinalHash(), [&](uint32_t element) {
      return LVMergeKey::OrdinalEqual(to.records[element].uuid, record.uuid);
    });
    if (match == LVMergeIndex::kNone) {
      if (deletions.Names(record)) {
        noted.push_back(i);
        continue;
      }
    } else if (SameVersion(record, to.records[match])) {
      continue;
    }
    index.Add(record.uuid.OrdinalHash(), static_cast<uint32_t>(to.records.size()));
    to.Append(record);
    ++counts.added;
  }
  RemoveAt(from, noted);
  counts.removed = static_cast<uint32_t>(noted.size());
  return counts;
}

// The target's entries and deletions become the source's (the same objects); the source's
// entries count as synchronized.
void TakeOver(CLV_Document& target, CLV_Document& source) {
  for (CLV_PasswordData* entry : source.AllEntries()) entry->SetChangedSinceSync(false);
  target.AllEntries().CopyFrom(source.AllEntries(), 0, source.AllEntries().Count());
  target.Deletions().CopyFrom(source.Deletions(), 0, source.Deletions().Count());
}

}  // namespace

void CLV_Synchronize::VerifyMastersCompatible(const CLV_Document& first, const CLV_Document& second) {
  // Equal reference buffers: both wallets are encrypted under one master password, so their
  // encrypted entries can move from one file to the other unchanged.
  if (first.ReferenceBuffer().Compare(second.ReferenceBuffer()) != 0)
    LV_THROW_CODE(kLVErrorMastersDiffer, kVerify);
}

CLV_Synchronize::CLV_Synchronize(CLV_Document& first, CLV_Document& second, CLV_SyncMergeMode mode) {
  VerifyMastersCompatible(first, second);
  // A document merged with itself would see its own appended entries again and never finish.
  if (&first == &second) LV_THROW("can't merge a document with itself", kConstructor);
  switch (mode) {
    case CLV_SyncMergeMode::FirstTakesSecond:
      TakeOver(first, second);
      break;
    case CLV_SyncMergeMode::SecondTakesFirst:
      TakeOver(second, first);
      break;
    case CLV_SyncMergeMode::EntriesUntouched:
      break;
    default:
      // Decrypted entries would compare by the sort field, which says nothing about versions.
      if (!first.KeepsEncrypted() || !second.KeepsEncrypted())
        LV_THROW("documents to merge must keep their entries encrypted", kConstructor);
      Merge(first, second);
      break;
  }
  // Each wallet remembers the one it was last synchronized with.
  second.SetPartnerUUID(first.EnsureDocumentUUID());
  first.SetPartnerUUID(second.EnsureDocumentUUID());
}

void CLV_Synchronize::Merge(CLV_Document& first, CLV_Document& second) {
  // Texts that are not ASCII are converted into this storage; every key is made before anything
  // changes.
  std::deque<std::u16string> storage;
  EntrySide firstSide(first.AllEntries(), storage);
  EntrySide secondSide(second.AllEntries(), storage);
  std::vector<DeletionRecord> records;
  records.reserve(first.Deletions().Count() + second.Deletions().Count());
  AppendRecords(first.Deletions(), records, storage);
  AppendRecords(second.Deletions(), records, storage);

  // Both passes test against the same union of deletions.
  const DeletionIndex deletions(
      MergeDeletions(first.Deletions(), second.Deletions(), std::move(records), storage));
  const PassCounts firstPass = Pass(firstSide, secondSide, deletions);
  const PassCounts secondPass = Pass(secondSide, firstSide, deletions);
  addedToSecond_ = firstPass.added;
  removedFromFirst_ = firstPass.removed;
  addedToFirst_ = secondPass.added;
  removedFromSecond_ = secondPass.removed;
}
