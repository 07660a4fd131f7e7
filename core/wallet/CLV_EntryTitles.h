#pragma once
// The entries of a document by title, for resolving the references ("[:" title ":]") of many
// entries in one go: each lookup finds what CLV_Document::FindEntryByTitle finds (the first entry
// in the document's list whose title is the same text), without going through the list. Made on
// the first lookup; the document's list and its entries' titles must not change while it is used.

#include <string>
#include <unordered_map>

#include "runtime/CLV_String.h"

class CLV_Document;
class CLV_PasswordData;

class CLV_EntryTitles {
 public:
  explicit CLV_EntryTitles(const CLV_Document& document) : document_(document) {}
  CLV_EntryTitles(const CLV_EntryTitles&) = delete;
  CLV_EntryTitles& operator=(const CLV_EntryTitles&) = delete;

  CLV_PasswordData* Find(const CLV_String& title) const;

 private:
  // Titles compare as their UTF-16 forms (see LVSameText), so that is the key.
  static std::u16string Key(const CLV_String& title);

  const CLV_Document& document_;
  mutable bool made_ = false;
  mutable std::unordered_map<std::u16string, CLV_PasswordData*> byTitle_;
};
