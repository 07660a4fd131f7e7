#include "wallet/CLV_Categories.h"

#include <string>
#include <unordered_set>

#include "wallet/CLV_Document.h"
#include "wallet/CLV_WalletText.h"

void CLV_Categories::RebuildCategoryList() {
  names_.RemoveAllObjects();
  if (document_ == nullptr) return;
  // Names already met byte for byte need no comparison with the list at all.
  std::unordered_set<std::string_view> seen;
  const CLV_StringComparator exact;
  for (const CLV_PasswordData* entry : document_->AllEntries()) {
    const CLV_String& category = entry->Category();
    if (category.IsEmpty() || seen.count(category.AsStringView()) != 0) continue;
    if (names_.ContainsObject(category, exact)) continue;
    const CLV_String* added = names_.AddObject(std::make_unique<CLV_String>(category));
    seen.insert(added->AsStringView());
  }
  names_.SortUsingComparator(CLV_StringComparatorCaseInsensitive());
}

void CLV_Categories::RenameCategory(const CLV_String& oldName, const CLV_String& newName) {
  if (document_ == nullptr) return;
  for (CLV_PasswordData* entry : document_->AllEntries()) {
    if (LVSameText(entry->Category(), oldName)) entry->SetCategoryText(newName);
  }
}
