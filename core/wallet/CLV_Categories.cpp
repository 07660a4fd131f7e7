#include "wallet/CLV_Categories.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "wallet/CLV_Document.h"
#include "wallet/CLV_EntryOrder.h"
#include "wallet/CLV_WalletText.h"

void CLV_Categories::RebuildCategoryList() {
  names_.RemoveAllObjects();
  if (document_ == nullptr) return;
  // Names already met byte for byte need no comparison at all. Otherwise two names are the same
  // category when their UTF-16 forms are equal (the exact comparison): an ASCII name only when
  // its bytes are equal (other names have a unit above 0x7F), while a name with other bytes may
  // equal a different byte sequence (invalid UTF-8 reads as U+FFFD), so those are looked up by
  // their UTF-16 form. Both lookups are hashed, so that a wallet with a great many categories
  // stays linear. The UTF-16 forms are entry text, kept in blocks that are wiped when released.
  std::unordered_set<std::string_view> seen;
  std::vector<CLV_WideBlock> wideForms;
  std::unordered_set<std::u16string_view> seenWide;
  const auto view = [](const CLV_WideBlock& wide) {
    return std::u16string_view(reinterpret_cast<const char16_t*>(wide.Items()), wide.ItemCount());
  };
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
    if (category.IsEmpty() || seen.count(category.AsStringView()) != 0) continue;
    const std::string_view bytes = category.AsStringView();
    const bool ascii =
        std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) {
      CLV_WideBlock wide = category.Utf16();
      if (seenWide.count(view(wide)) != 0) continue;
      // The block's bytes stay where they are when the vector moves it.
      seenWide.insert(view(wideForms.emplace_back(std::move(wide))));
    }
    const CLV_String* added = names_.AddObject(std::make_unique<CLV_String>(category));
    seen.insert(added->AsStringView());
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
