#include "sync/CLV_Synchronize.h"

#include <algorithm>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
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

// The ordinal keys of an entry list, element for element. A deque never moves its elements, so
// views of its keys stay valid while it grows.
using KeyList = std::deque<std::u16string>;

KeyList OrdinalKeys(const EntryList& entries) {
  KeyList keys;
  for (const CLV_PasswordData* entry : entries) keys.push_back(LVOrdinalKey(entry->UUID()));
  return keys;
}

// A deletion with its folded key.
struct KeyedDeletion {
  CLV_Deletion* deletion;
  std::u16string key;
};

void AppendFoldedKeys(const DeletionList& deletions, std::vector<KeyedDeletion>& keyed) {
  for (CLV_Deletion* deletion : deletions)
    keyed.push_back({deletion, LVFoldedKey(LVOrdinalKey(deletion->UUID()))});
}

// Makes the list hold exactly the kept objects, in their order.
template <class T, class Item, class Pointer>
void ReplaceContents(CLV_Array<T>& list, const std::vector<Item>& kept, Pointer pointer) {
  // Held while the list lets go, so that only the objects left out can be destroyed.
  std::vector<CLV_Ref<T>> hold;
  hold.reserve(kept.size());
  for (const Item& item : kept) hold.emplace_back(pointer(item));
  list.RemoveAllObjects();
  for (const CLV_Ref<T>& object : hold) list.AddObject(object.Get());
}

// The first document's deletions followed by the second's are stably sorted by UUID (A-Z
// folded) and cut down to the first deletion of each UUID; both documents then hold that list.
// keyed holds the two lists' deletions with their keys in that order; the result is the final
// list with its keys.
std::vector<KeyedDeletion> MergeDeletions(DeletionList& first, DeletionList& second,
                                          std::vector<KeyedDeletion> keyed) {
  first.AddObjectsFromArray(second);
  if (first.Count() > 1) {
    std::vector<KeyedDeletion> kept;
    const bool ordered =
        std::none_of(keyed.begin(), keyed.end(), [](const KeyedDeletion& d) { return LVKeyHasNul(d.key); });
    if (ordered) {
      // The keys order the deletions as the folding comparison does, and are equal where it
      // finds them equal: a stable sort of the keys gives the list's own stable sort.
      std::stable_sort(keyed.begin(), keyed.end(),
                       [](const KeyedDeletion& a, const KeyedDeletion& b) { return a.key < b.key; });
      for (KeyedDeletion& item : keyed) {
        if (kept.empty() || kept.back().key != item.key) kept.push_back(std::move(item));
      }
    } else {
      // A UUID with a NUL unit: the comparison is no order then, so the list's own sort and
      // the comparison itself decide.
      const CLV_DeletionComparator comparator;
      first.SortUsingComparator(comparator);
      for (CLV_Deletion* deletion : first) {
        if (kept.empty() || !comparator.IsEqual(*deletion, *kept.back().deletion))
          kept.push_back({deletion, LVFoldedKey(LVOrdinalKey(deletion->UUID()))});
      }
    }
    ReplaceContents(first, kept, [](const KeyedDeletion& item) { return item.deletion; });
    keyed = std::move(kept);
  }
  second.CopyFrom(first, 0, first.Count());
  return keyed;
}

// The merged deletion list, answering whether a deletion names an entry's UUID as a scan with
// CLV_DeletionComparator would.
class DeletionIndex {
 public:
  explicit DeletionIndex(std::vector<KeyedDeletion> deletions)
      : deletions_(std::move(deletions)), next_(deletions_.size(), kNone) {
    heads_.reserve(deletions_.size());
    for (uint32_t i = 0; i < deletions_.size(); ++i) {
      auto [slot, inserted] = heads_.try_emplace(LVMatchPart(deletions_[i].key), i);
      if (!inserted) next_[i] = std::exchange(slot->second, i);
    }
  }

  bool Names(std::u16string_view entryKey, const CLV_String& uuid) const {
    scratch_ = LVFoldedKey(entryKey);
    const auto slot = heads_.find(LVMatchPart(scratch_));
    if (slot == heads_.end()) return false;
    // Without NUL units, equal match parts are equal UUIDs; a NUL unit needs the comparison.
    if (!LVKeyHasNul(scratch_)) return true;
    for (uint32_t i = slot->second; i != kNone; i = next_[i]) {
      if (uuid.CompareCaseInsensitive(deletions_[i].deletion->UUID()) == 0) return true;
    }
    return false;
  }

 private:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  std::vector<KeyedDeletion> deletions_;
  std::vector<uint32_t> next_;                               // further deletions of one match part
  std::unordered_map<std::u16string_view, uint32_t> heads_;  // views of deletions_' keys
  mutable std::u16string scratch_;
};

// The first entry of a list under each ordinal key: what a scan in list order finds first.
class FirstEntryIndex {
 public:
  FirstEntryIndex(const EntryList& entries, const KeyList& keys) {
    map_.reserve(keys.size() * 5 / 4);
    for (uint32_t i = 0; i < entries.Count(); ++i) Add(keys[i], entries[i]);
  }
  // The key's text must outlive the index.
  void Add(std::u16string_view key, CLV_PasswordData* entry) { map_.try_emplace(key, entry); }
  CLV_PasswordData* Find(std::u16string_view key) const {
    const auto found = map_.find(key);
    return found == map_.end() ? nullptr : found->second;
  }

 private:
  std::unordered_map<std::u16string_view, CLV_PasswordData*> map_;
};

// Two entries with equal UUIDs are the same version when the entry comparison finds no
// difference; for two kept-encrypted entries that is equal categories.
bool SameVersion(const CLV_PasswordData& entry, const CLV_PasswordData& match) {
  if (entry.KeepsEncrypted() && match.KeepsEncrypted() && entry.Category().IsEqualBytes(match.Category()))
    return true;
  return CLV_PasswordDataComparator().IsEqual(entry, match);
}

// Takes out, for every noted entry, its first remaining occurrence in the list (by identity),
// with its key. Returns how many went.
uint32_t RemoveNoted(EntryList& list, KeyList& keys, const std::vector<CLV_PasswordData*>& noted) {
  if (noted.empty()) return 0;
  std::unordered_map<const CLV_PasswordData*, uint32_t> pending;
  for (const CLV_PasswordData* entry : noted) ++pending[entry];
  std::vector<CLV_PasswordData*> kept;
  KeyList keptKeys;
  for (uint32_t i = 0; i < list.Count(); ++i) {
    CLV_PasswordData* entry = list[i];
    if (auto slot = pending.find(entry); slot != pending.end() && slot->second > 0) {
      --slot->second;
      continue;
    }
    kept.push_back(entry);
    keptKeys.push_back(std::move(keys[i]));
  }
  ReplaceContents(list, kept, [](CLV_PasswordData* entry) { return entry; });
  keys = std::move(keptKeys);
  return static_cast<uint32_t>(noted.size());
}

struct PassCounts {
  uint32_t added = 0;
  uint32_t removed = 0;
};

// One pass over `from` in list order (appends go to `to` only, so `from` keeps its length): an
// entry whose UUID `to` lacks leaves `from` when a deletion names it and is appended to `to`
// otherwise; an entry that `to` holds in another version is appended to `to` as well. Entries
// appended here are found by later lookups of this pass, as a scan of `to` would find them.
PassCounts Pass(EntryList& from, KeyList& fromKeys, EntryList& to, KeyList& toKeys,
                const DeletionIndex& deletions) {
  PassCounts counts;
  FirstEntryIndex index(to, toKeys);
  std::vector<CLV_PasswordData*> noted;
  const uint32_t count = from.Count();
  for (uint32_t i = 0; i < count; ++i) {
    CLV_PasswordData* entry = from[i];
    const std::u16string& key = fromKeys[i];
    const CLV_PasswordData* match = index.Find(key);
    if (match == nullptr) {
      if (deletions.Names(key, entry->UUID())) {
        noted.push_back(entry);
        continue;
      }
      to.AddObject(entry);
      toKeys.push_back(key);
      index.Add(toKeys.back(), entry);
      ++counts.added;
    } else if (!SameVersion(*entry, *match)) {
      to.AddObject(entry);
      toKeys.push_back(key);
      ++counts.added;
    }
  }
  counts.removed = RemoveNoted(from, fromKeys, noted);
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
  // Every key is made before anything changes.
  KeyList firstKeys = OrdinalKeys(first.AllEntries());
  KeyList secondKeys = OrdinalKeys(second.AllEntries());
  std::vector<KeyedDeletion> keyed;
  keyed.reserve(first.Deletions().Count() + second.Deletions().Count());
  AppendFoldedKeys(first.Deletions(), keyed);
  AppendFoldedKeys(second.Deletions(), keyed);

  // Both passes test against the same union of deletions.
  const DeletionIndex deletions(MergeDeletions(first.Deletions(), second.Deletions(), std::move(keyed)));
  const PassCounts firstPass =
      Pass(first.AllEntries(), firstKeys, second.AllEntries(), secondKeys, deletions);
  const PassCounts secondPass =
      Pass(second.AllEntries(), secondKeys, first.AllEntries(), firstKeys, deletions);
  addedToSecond_ = firstPass.added;
  removedFromFirst_ = firstPass.removed;
  addedToFirst_ = secondPass.added;
  removedFromSecond_ = secondPass.removed;
}
