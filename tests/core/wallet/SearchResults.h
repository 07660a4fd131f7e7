#pragma once
// What a text search must show, found by comparing every entry of the wallet plainly, and what
// the wallet shows: the search tests hold the one to the other.

#include <vector>

#include "runtime/CLV_String.h"
#include "wallet/CLV_Document.h"
#include "wallet/CLV_PasswordData.h"

namespace lvtest {

inline std::vector<const CLV_PasswordData*> EntriesMatchingPlainly(const CLV_Document& document,
                                                                   const CLV_String& text) {
  std::vector<const CLV_PasswordData*> found;
  for (const CLV_PasswordData* entry : document.AllEntries()) {
    if (CLV_Document::MatchesText(*entry, text)) found.push_back(entry);
  }
  return found;
}

inline std::vector<const CLV_PasswordData*> EntriesShownNow(const CLV_Document& document) {
  std::vector<const CLV_PasswordData*> shown;
  for (const CLV_PasswordData* entry : document.ShownEntries()) shown.push_back(entry);
  return shown;
}

}  // namespace lvtest
