#include "wallet/CLV_TextSearch.h"

#include <cstring>

#include "wallet/CLV_Document.h"
#include "wallet/CLV_EntrySearchText.h"
#include "wallet/CLV_PasswordData.h"

namespace {

bool Contains(std::string_view hay, std::string_view needle) {
  if (needle.size() > hay.size()) return false;
  if (needle.size() == 1) return std::memchr(hay.data(), needle[0], hay.size()) != nullptr;
  return ::memmem(hay.data(), hay.size(), needle.data(), needle.size()) != nullptr;
}

}  // namespace

CLV_SearchNeedle::CLV_SearchNeedle(const CLV_String& text) : text_(text) {
  if (text.IsEmpty()) return;
  folded_.SetLength(text.Length());
  wellFormed_ = LVFoldWellFormedText(text.AsStringView(), folded_.Bytes());
}

bool CLV_SearchNeedle::Matches(const CLV_PasswordData& entry) const {
  // An empty text is never found.
  if (text_.IsEmpty()) return false;
  if (wellFormed_) {
    const CLV_EntrySearchText& folded = entry.FoldedSearchText();
    if (folded.WellFormed()) return Contains(folded.Folded(), Folded());
  }
  return CLV_Document::MatchesText(entry, text_);
}

bool CLV_SearchNeedle::Narrows(const CLV_SearchNeedle& wider) const {
  if (!wellFormed_ || !wider.wellFormed_ || text_.IsEmpty() || wider.text_.IsEmpty()) return false;
  return Contains(Folded(), wider.Folded());
}

bool CLV_TextSearchMemo::StillValidFor(const CLV_Array<CLV_PasswordData>& all) const {
  if (!valid_ || changeCount_ != CLV_EntrySearchText::ChangeCount() || list_.size() != all.Count())
    return false;
  for (uint32_t i = 0; i < all.Count(); ++i) {
    if (list_[i] != all.ObjectAtIndex(i)) return false;
  }
  return true;
}

std::vector<CLV_PasswordData*> CLV_TextSearchMemo::Search(const CLV_Array<CLV_PasswordData>& all,
                                                          const CLV_SearchNeedle& needle) {
  std::vector<uint32_t> found;
  lastNarrowed_ = StillValidFor(all) && needle.Narrows(CLV_SearchNeedle(text_));
  if (lastNarrowed_) {
    for (uint32_t i : found_) {
      if (needle.Matches(*all.ObjectAtIndex(i))) found.push_back(i);
    }
  } else {
    for (uint32_t i = 0; i < all.Count(); ++i) {
      if (needle.Matches(*all.ObjectAtIndex(i))) found.push_back(i);
    }
    list_.resize(all.Count());
    for (uint32_t i = 0; i < all.Count(); ++i) list_[i] = all.ObjectAtIndex(i);
  }
  std::vector<CLV_PasswordData*> result;
  result.reserve(found.size());
  for (uint32_t i : found) result.push_back(all.ObjectAtIndex(i));
  // Building the entries' folded texts changes none of them, so the count taken now stands for
  // the list that was searched.
  text_ = needle.Text();
  found_ = std::move(found);
  changeCount_ = CLV_EntrySearchText::ChangeCount();
  valid_ = true;
  return result;
}

void CLV_TextSearchMemo::Forget() {
  valid_ = false;
  lastNarrowed_ = false;
  text_.SetLength(0);
  list_.clear();
  found_.clear();
}
