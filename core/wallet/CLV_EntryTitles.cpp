#include "wallet/CLV_EntryTitles.h"

#include <algorithm>

#include "wallet/CLV_Document.h"

std::u16string CLV_EntryTitles::Key(const CLV_String& title) {
  const std::string_view bytes = title.AsStringView();
  if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::u16string(bytes.begin(), bytes.end());
  const CLV_WideBlock units = title.Utf16();
  return std::u16string(units.Items(), units.Items() + units.ItemCount());
}

CLV_PasswordData* CLV_EntryTitles::Find(const CLV_String& title) const {
  if (!made_) {
    const CLV_Array<CLV_PasswordData>& entries = document_.AllEntries();
    byTitle_.reserve(entries.Count());
    // The first entry of a title keeps its place: later ones with the same title are not found.
    for (CLV_PasswordData* entry : entries) byTitle_.emplace(Key(entry->Title()), entry);
    made_ = true;
  }
  const auto found = byTitle_.find(Key(title));
  return found == byTitle_.end() ? nullptr : found->second;
}
