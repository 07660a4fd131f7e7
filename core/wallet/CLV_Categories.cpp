#include "wallet/CLV_Categories.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "wallet/CLV_Document.h"
#include "wallet/CLV_EntryOrder.h"
#include "wallet/CLV_WalletText.h"

namespace {

// A set of byte texts that lie elsewhere (and stay there while the set is in use), kept as their
// hashes and places in one array, looked up by linear probing: a lookup reads one slot, and the
// text's bytes only when the hashes are equal. A node-based set takes a node and a bucket per
// text and reads both on every lookup, which for a wallet of many distinct categories no longer
// fits the processor's caches.
class TextSet {
 public:
  // Whether the text is in the set already; adds it when it is not. The text is not empty.
  bool Insert(std::string_view text) {
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    const uint64_t hash = std::hash<std::string_view>{}(text);
    for (size_t i = hash & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      Slot& slot = slots_[i];
      if (slot.bytes == nullptr) {
        slot = {hash, text.data(), text.size()};
        ++count_;
        return false;
      }
      if (slot.hash == hash && std::string_view(slot.bytes, slot.length) == text) return true;
    }
  }

 private:
  struct Slot {
    uint64_t hash = 0;
    const char* bytes = nullptr;  // null: a free slot
    size_t length = 0;
  };

  void Grow() {
    std::vector<Slot> old(std::max<size_t>(16, slots_.size() * 2));
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.bytes == nullptr) continue;
      size_t i = slot.hash & mask;
      while (slots_[i].bytes != nullptr) i = (i + 1) & mask;
      slots_[i] = slot;
    }
  }

  std::vector<Slot> slots_;
  size_t count_ = 0;
};

std::string_view BytesOf(const CLV_WideBlock& wide) {
  return {reinterpret_cast<const char*>(wide.Bytes()), wide.Length()};
}

}  // namespace

void CLV_Categories::RebuildCategoryList() {
  names_.RemoveAllObjects();
  if (document_ == nullptr) return;
  // Names already met byte for byte need no comparison at all. Otherwise two names are the same
  // category when their UTF-16 forms are equal (the exact comparison): an ASCII name only when
  // its bytes are equal (other names have a unit above 0x7F), while a name with other bytes may
  // equal a different byte sequence (invalid UTF-8 reads as U+FFFD), so those are looked up by
  // their UTF-16 form. Both lookups are hashed, so that a wallet with a great many categories
  // stays linear. The UTF-16 forms are entry text, kept in blocks that are wiped when released.
  TextSet seen;
  std::vector<CLV_WideBlock> wideForms;
  TextSet seenWide;  // the UTF-16 forms' bytes
  // The entries lie anywhere in memory (a sorted list visits them in no order of their addresses)
  // and each category's bytes in a block of their own: both are fetched some entries ahead, so
  // that a large wallet's pass does not wait on memory twice for every entry.
  const CLV_Array<CLV_PasswordData>& entries = document_->AllEntries();
  const uint32_t count = entries.Count();
  constexpr uint32_t kAhead = 16;
  for (uint32_t i = 0; i < count; ++i) {
    if (i + 2 * kAhead < count) __builtin_prefetch(&entries.ObjectAtIndex(i + 2 * kAhead)->Category());
    if (i + kAhead < count) __builtin_prefetch(entries.ObjectAtIndex(i + kAhead)->Category().Bytes());
    const CLV_String& category = entries.ObjectAtIndex(i)->Category();
    if (category.IsEmpty()) continue;
    // The entry's text is looked up and kept in the set: the entries stay as they are during the
    // pass, and the name added is a copy of the same bytes.
    const std::string_view bytes = category.AsStringView();
    if (seen.Insert(bytes)) continue;
    const bool ascii =
        std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) {
      CLV_WideBlock wide = category.Utf16();
      if (seenWide.Insert(BytesOf(wide))) continue;
      // The block's bytes stay where they are when the vector moves it.
      wideForms.emplace_back(std::move(wide));
    }
    names_.AddObject(std::make_unique<CLV_String>(category));
  }
  // On keys made once per name where they give the comparator's stable order.
  if (const auto positions = LVSortedTextPositions(names_)) {
    names_.PermuteByPositions(*positions);
  } else {
    names_.SortUsingComparator(CLV_StringComparatorCaseInsensitive());
  }
}

void CLV_Categories::RenameCategory(const CLV_String& oldName, const CLV_String& newName) {
  if (document_ == nullptr) return;
  for (CLV_PasswordData* entry : document_->AllEntries()) {
    if (LVSameText(entry->Category(), oldName)) entry->SetCategoryText(newName);
  }
}
