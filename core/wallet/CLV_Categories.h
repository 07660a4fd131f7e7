#pragma once
// The small companions of a wallet document: the kind of the current search, the list of
// category names in use and the (always empty) list of browser names.

#include <cstdint>

#include "runtime/CLV_Array.h"
#include "runtime/CLV_Object.h"
#include "runtime/CLV_String.h"

class CLV_Document;

enum CLV_SearchKind : int32_t {
  kLVSearchAll = 1,
  kLVSearchText = 2,
  kLVSearchCategory = 3,
};

// The kind of the last search of a document.
class CLV_Search : public CLV_Object {
 public:
  int32_t Kind() const { return kind_; }
  void SetKind(int32_t kind) { kind_ = kind; }

 private:
  int32_t kind_ = kLVSearchAll;
};

// The category names used by a document's entries.
class CLV_Categories : public CLV_Object {
 public:
  explicit CLV_Categories(CLV_Document* document = nullptr) : document_(document) {}

  CLV_Document* Document() const { return document_; }
  void SetDocument(CLV_Document* document) { document_ = document; }
  const CLV_Array<CLV_String>& Names() const { return names_; }
  CLV_Array<CLV_String>& Names() { return names_; }

  // Every non-empty category of the document's entries once (case-sensitive), then sorted
  // case-insensitively (stable), so names differing only in case stay apart, side by side.
  void RebuildCategoryList();
  // Every entry whose category is exactly oldName gets newName. Only the text changes: no dirty
  // or changed-since-sync flag, no new UUID. The caller marks the document modified.
  void RenameCategory(const CLV_String& oldName, const CLV_String& newName);

 private:
  CLV_Document* document_;
  CLV_Array<CLV_String> names_;
};

// Browser names: created, copied and destroyed with the document, never filled.
class CLV_Browser : public CLV_Object {
 public:
  explicit CLV_Browser(CLV_Document* document = nullptr) : document_(document) {}

  CLV_Document* Document() const { return document_; }
  void SetDocument(CLV_Document* document) { document_ = document; }
  const CLV_Array<CLV_String>& Names() const { return names_; }
  CLV_Array<CLV_String>& Names() { return names_; }

 private:
  CLV_Document* document_;
  CLV_Array<CLV_String> names_;
};
