#include "sync/CLV_Synchronize.h"

#include <algorithm>
#include <cstring>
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

// How many elements ahead the walks over entries and deletions ask for memory they will read.
constexpr uint32_t kAhead = 8;

using EntryList = CLV_Array<CLV_PasswordData>;
using DeletionList = CLV_Array<CLV_Deletion>;

// An entry as the passes see it, in one cache line: its UUID's hash and the UUID itself when it
// is ASCII and short (as every UUID this program makes is), and what decides whether two entries
// with one UUID are the same version. Longer or converted texts are read from the entry.
struct EntryRecord {
  static constexpr uint8_t kNotCopied = 0xFF;
  static constexpr uint32_t kUUIDRoom = 37;
  static constexpr uint32_t kCategoryRoom = 8;

  EntryRecord(CLV_PasswordData* entryIn, std::deque<std::u16string>& storage) : entry(entryIn) {
    const LVMergeKey key(entry->UUID(), storage);
    hash = key.OrdinalHash();
    uuidLength = Copy(entry->UUID().AsStringView(), key.IsNarrow(), uuid, kUUIDRoom);
    categoryLength = Copy(entry->Category().AsStringView(), true, category, kCategoryRoom);
    keepsEncrypted = entry->KeepsEncrypted();
  }

  // The key for the deletion lookup.
  LVMergeKey Key(std::deque<std::u16string>& storage) const {
    return uuidLength != kNotCopied ? LVMergeKey(std::string_view(uuid, uuidLength))
                                    : LVMergeKey(entry->UUID(), storage);
  }

  // CLV_String::Compare(a's UUID, b's UUID) == 0.
  static bool SameUUID(const EntryRecord& a, const EntryRecord& b) {
    if (a.hash != b.hash) return false;
    if (a.uuidLength != kNotCopied && b.uuidLength != kNotCopied)
      return a.uuidLength == b.uuidLength && std::memcmp(a.uuid, b.uuid, a.uuidLength) == 0;
    // A copied UUID is short ASCII; one not copied is longer or not ASCII: never equal.
    if (a.uuidLength != kNotCopied || b.uuidLength != kNotCopied) return false;
    return a.entry->UUID().Compare(b.entry->UUID()) == 0;
  }

  // Whether the categories have the same bytes.
  static bool SameCategoryBytes(const EntryRecord& a, const EntryRecord& b) {
    if (a.categoryLength != kNotCopied && b.categoryLength != kNotCopied)
      return a.categoryLength == b.categoryLength &&
             std::memcmp(a.category, b.category, a.categoryLength) == 0;
    return a.entry->Category().IsEqualBytes(b.entry->Category());
  }

  uint64_t hash;  // LVMergeKey::OrdinalHash of the UUID
  CLV_PasswordData* entry;
  char uuid[kUUIDRoom];
  uint8_t uuidLength;      // kNotCopied: read the entry's own
  uint8_t categoryLength;  // kNotCopied: read the entry's own
  bool keepsEncrypted;
  char category[kCategoryRoom];

 private:
  static uint8_t Copy(std::string_view text, bool ascii, char* room, uint32_t roomSize) {
    if (!ascii || text.size() > roomSize) return kNotCopied;
    if (!text.empty()) std::memcpy(room, text.data(), text.size());
    return static_cast<uint8_t>(text.size());
  }
};
static_assert(sizeof(EntryRecord) == 64);

// One document's entry list with a record for each element, in the same order.
struct EntrySide {
  // room: the records to make space for at once.
  EntrySide(EntryList& entries, uint32_t room, std::deque<std::u16string>& storage) : list(entries) {
    const uint32_t count = list.Count();
    records.reserve(room);
    for (uint32_t i = 0; i < count; ++i) {
      // Entries and their texts lie all over the heap: ask for them a few entries ahead.
      if (i + 2 * kAhead < count) {
        const CLV_PasswordData* later = list[i + 2 * kAhead];
        __builtin_prefetch(&later->UUID());
        __builtin_prefetch(&later->Category());
      }
      if (i + kAhead < count) {
        const CLV_PasswordData* later = list[i + kAhead];
        __builtin_prefetch(later->UUID().Bytes());
        __builtin_prefetch(later->Category().Bytes());
      }
      records.emplace_back(list[i], storage);
    }
  }
  void Append(const EntryRecord& record) {
    list.AddObject(record.entry);
    records.push_back(record);
  }

  EntryList& list;
  std::vector<EntryRecord> records;
};

struct DeletionRecord {
  DeletionRecord(CLV_Deletion* deletionIn, const LVMergeKey& key)
      : deletion(deletionIn), uuid(key), prefix(key.SortPrefix()) {}

  CLV_Deletion* deletion;
  LVMergeKey uuid;
  LVMergeKey::Prefix prefix;  // orders most pairs without reading their texts
};

void AppendRecords(const DeletionList& deletions, std::vector<DeletionRecord>& records,
                   std::deque<std::u16string>& storage) {
  const uint32_t count = deletions.Count();
  for (uint32_t i = 0; i < count; ++i) {
    if (i + 2 * kAhead < count) __builtin_prefetch(&deletions[i + 2 * kAhead]->UUID());
    if (i + kAhead < count) __builtin_prefetch(deletions[i + kAhead]->UUID().Bytes());
    records.emplace_back(deletions[i], LVMergeKey(deletions[i]->UUID(), storage));
  }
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
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        return LVMergeKey::FoldedOrder(a.uuid, b.uuid) < 0;
      });
      for (const DeletionRecord& record : records) {
        if (kept.empty() || kept.back().prefix != record.prefix ||
            LVMergeKey::FoldedOrder(kept.back().uuid, record.uuid) != 0)
          kept.push_back(record);
      }
    } else {
      // A UUID with a NUL unit: the comparison is no order then, so the list's own sort and the
      // comparison itself decide.
      const CLV_DeletionComparator comparator;
      first.SortUsingComparator(comparator);
      for (CLV_Deletion* deletion : first) {
        if (kept.empty() || !comparator.IsEqual(*deletion, *kept.back().deletion))
          kept.emplace_back(deletion, LVMergeKey(deletion->UUID(), storage));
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
    const auto hashOf = [this](uint32_t i) { return deletions_[i].uuid.MatchHash(); };
    for (uint32_t i = 0; i < deletions_.size(); ++i) index_.Add(hashOf(i), i, hashOf);
  }

  bool Names(const EntryRecord& entry, std::deque<std::u16string>& storage) const {
    const LVMergeKey key = entry.Key(storage);
    const auto names = [&](uint32_t i) {
      const DeletionRecord& deletion = deletions_[i];
      if (!LVMergeKey::MatchEqual(deletion.uuid, key)) return false;
      // Without NUL units in the entry's UUID, equal match parts are equal UUIDs.
      return !key.HasNul() || entry.entry->UUID().CompareCaseInsensitive(deletion.deletion->UUID()) == 0;
    };
    return index_.Find(key.MatchHash(), names) != LVMergeIndex::kNone;
  }

 private:
  std::vector<DeletionRecord> deletions_;
  LVMergeIndex index_;
};

// Two entries with equal UUIDs are the same version when the entry comparison finds no
// difference; for two kept-encrypted entries that is equal categories.
bool SameVersion(const EntryRecord& entry, const EntryRecord& match) {
  if (entry.keepsEncrypted && match.keepsEncrypted && EntryRecord::SameCategoryBytes(entry, match))
    return true;
  return CLV_PasswordDataComparator().IsEqual(*entry.entry, *match.entry);
}

void PrefetchObject(const CLV_PasswordData* entry) {
  const char* bytes = reinterpret_cast<const char*>(entry);
  for (size_t offset = 0; offset < sizeof(CLV_PasswordData); offset += 64) __builtin_prefetch(bytes + offset);
}

void PrefetchBlocks(const CLV_PasswordData& entry) {
  for (const CLV_MemoryBlock* block :
       {static_cast<const CLV_MemoryBlock*>(&entry.UUID()),
        static_cast<const CLV_MemoryBlock*>(&entry.Category()), &entry.StoredEncryptedData()}) {
    if (block->Bytes() == nullptr) continue;
    __builtin_prefetch(block->Bytes() - 8);
    __builtin_prefetch(block->Bytes() + block->Length());
  }
}

// Takes the elements at the positions (ascending) out of the list and its records. Every
// occurrence of a noted entry is noted (the passes decide alike for one entry wherever it
// stands), so this is what removing each noted entry by identity gives.
void RemoveAt(EntrySide& side, const std::vector<uint32_t>& positions) {
  if (positions.empty()) return;
  // The entries taken out are held here and destroyed afterwards, a few of them ahead asked for
  // in memory (destroying one reads all of it and the headers of its blocks); the entries that
  // stay are not touched at all.
  std::vector<CLV_Ref<CLV_PasswordData>> removed;
  removed.reserve(positions.size());
  for (size_t k = 0; k < positions.size(); ++k) {
    if (k + kAhead < positions.size()) __builtin_prefetch(side.records[positions[k + kAhead]].entry);
    removed.emplace_back(side.records[positions[k]].entry);
  }
  side.list.RemoveObjectsAtIndexes(positions);

  uint32_t kept = positions.front();
  size_t next = 0;
  for (uint32_t i = positions.front(); i < side.records.size(); ++i) {
    if (next < positions.size() && positions[next] == i) {
      ++next;
      continue;
    }
    side.records[kept++] = side.records[i];
  }
  side.records.erase(side.records.begin() + kept, side.records.end());

  for (size_t k = 0; k < removed.size(); ++k) {
    if (k + 4 < removed.size()) PrefetchObject(removed[k + 4].Get());
    if (k + 2 < removed.size()) PrefetchBlocks(*removed[k + 2]);
    removed[k].Reset();
  }
}

struct PassCounts {
  uint32_t added = 0;
  uint32_t removed = 0;
};

// One pass over `from` in list order (appends go to `to` only, so `from` keeps its length): an
// entry whose UUID `to` lacks leaves `from` when a deletion names it and is appended to `to`
// otherwise; an entry whose UUID `to` holds only in other versions is appended to `to` as well.
// An entry counts as held when `to` has the same version anywhere, not only as its first entry
// of that UUID: a wallet with two versions of one entry would otherwise gain a copy at every
// merge. Entries
// appended here are found by later lookups of this pass, as a scan of `to` would find them.
PassCounts Pass(EntrySide& from, EntrySide& to, const DeletionIndex& deletions,
                std::deque<std::u16string>& storage) {
  PassCounts counts;
  // Every element of `to` is indexed, duplicates included: lookups visit equal hashes in the
  // order added, so the first equal UUID found is the first in list order.
  const auto hashOf = [&to](uint32_t element) { return to.records[element].hash; };
  const uint32_t toCount = static_cast<uint32_t>(to.records.size());
  LVMergeIndex index(toCount + from.list.Count() / 8);
  for (uint32_t i = 0; i < toCount; ++i) {
    if (i + kAhead < toCount) index.Prefetch(to.records[i + kAhead].hash);
    index.Add(to.records[i].hash, i, hashOf);
  }
  std::vector<uint32_t> noted;
  const uint32_t count = from.list.Count();
  for (uint32_t i = 0; i < count; ++i) {
    // The lookups land all over the table and the other side's records: the memory of later
    // lookups is asked for in two steps ahead of them.
    if (i + 2 * kAhead < count) index.Prefetch(from.records[i + 2 * kAhead].hash);
    if (i + kAhead < count) {
      const uint32_t element = index.Find(from.records[i + kAhead].hash, [](uint32_t) { return true; });
      if (element != LVMergeIndex::kNone) __builtin_prefetch(&to.records[element]);
    }
    const EntryRecord& record = from.records[i];
    const uint32_t match = index.Find(
        record.hash, [&](uint32_t element) { return EntryRecord::SameUUID(to.records[element], record); });
    if (match == LVMergeIndex::kNone) {
      if (deletions.Names(record, storage)) {
        noted.push_back(i);
        continue;
      }
    } else if (SameVersion(record, to.records[match]) || index.Find(record.hash, [&](uint32_t element) {
                 return EntryRecord::SameUUID(to.records[element], record) &&
                        SameVersion(record, to.records[element]);
               }) != LVMergeIndex::kNone) {
      // The other side holds this version, perhaps beside another version of the same UUID.
      continue;
    }
    const uint32_t added = static_cast<uint32_t>(to.records.size());
    to.Append(record);
    index.Add(record.hash, added, hashOf);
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
  // Room for a side's own entries and some from the other side; more makes the list grow.
  const uint32_t room = std::max(first.AllEntries().Count(), second.AllEntries().Count()) / 8 * 9 + 16;
  EntrySide firstSide(first.AllEntries(), room, storage);
  EntrySide secondSide(second.AllEntries(), room, storage);
  std::vector<DeletionRecord> records;
  records.reserve(first.Deletions().Count() + second.Deletions().Count());
  AppendRecords(first.Deletions(), records, storage);
  AppendRecords(second.Deletions(), records, storage);

  // Both passes test against the same union of deletions.
  const DeletionIndex deletions(
      MergeDeletions(first.Deletions(), second.Deletions(), std::move(records), storage));
  const PassCounts firstPass = Pass(firstSide, secondSide, deletions, storage);
  const PassCounts secondPass = Pass(secondSide, firstSide, deletions, storage);
  addedToSecond_ = firstPass.added;
  removedFromFirst_ = firstPass.removed;
  addedToFirst_ = secondPass.added;
  removedFromSecond_ = secondPass.removed;
}
