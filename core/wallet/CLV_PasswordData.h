#pragma once
// One wallet entry: an account's texts, dates, colour, its identity across synchronized copies
// and the bookkeeping synchronization needs.
//
// Stored record (one "Pdat" block of the wallet file, big-endian):
//   plain part  : version 4, UUID (string), flag byte, changed since sync (byte), category (string),
//                 carried block (sized data), carried integer, encrypted part (sized data)
//   secret block: title, URL, user name, password, user-name label, password label, notes (strings),
//                 modified, accessed (seconds since 1970, 0 stays 0), carried secret integer,
//                 colour (3 x 16-bit), extension list (sized data of sized items; item 0 = browser)
// The UUID, the category and the synchronization flag stay readable without the password.
//
// Values this program does not interpret (flag byte, carried integer, carried block, carried
// secret integer, extension items beyond the browser) are kept exactly as read and written back
// unchanged by every read, write and copy.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/CLV_Array.h"
#include "runtime/CLV_MemoryBlock.h"
#include "runtime/CLV_Object.h"
#include "runtime/CLV_Stream.h"
#include "runtime/CLV_String.h"
#include "wallet/CLV_EntrySearchText.h"

class CLV_BlowFish;
class CLV_Document;
class CLV_EntryTitles;

// Field identifiers used by setters, import mapping and exports.
enum CLV_FieldConstants : int32_t {
  kLVFieldTitle = 1,
  kLVFieldCategory = 2,
  kLVFieldBrowser = 3,
  kLVFieldURL = 4,
  kLVFieldUserName = 5,
  kLVFieldUserNameLabel = 6,
  kLVFieldPassword = 7,
  kLVFieldPasswordLabel = 8,
  kLVFieldNotes = 9,
};

// Sort field identifiers: a different numbering, used by the document's sort setting.
enum CLV_SortField : int32_t {
  kLVSortTitle = 1,
  kLVSortURL = 2,
  kLVSortUserName = 3,
  kLVSortCategory = 4,
  kLVSortPassword = 5,
  kLVSortModified = 6,
  kLVSortAccessed = 7,
};

class CLV_PasswordData : public CLV_Object {
 public:
  // Version written into every stored record.
  static constexpr uint32_t kRecordVersion = 4;
  // Stored dates count from 1970; in memory they count from 2001.
  static constexpr uint32_t kUnixEpochShift = 978307200;
  // Records older than version 4 counted from 1904.
  static constexpr uint32_t kOldEpochShift = 3061152000u;

  // Empty texts, numbers 0, modified and accessed = now. The UUID is given when the entry is
  // added to a document (CLV_Document::AddEntry).
  explicit CLV_PasswordData(CLV_Document* document = nullptr);
  // Made and modified at that time (a wallet's read asks the clock once for all its entries).
  CLV_PasswordData(CLV_Document* document, uint32_t now);
  // Copies every field (carried values, extension items and stored encrypted data included);
  // the copy belongs to the same document until SetDocument says otherwise.
  CLV_PasswordData(const CLV_PasswordData& other);
  CLV_PasswordData& operator=(const CLV_PasswordData& other);
  ~CLV_PasswordData() override;

  // --- Fields -------------------------------------------------------------------------------
  const CLV_String& UUID() const { return uuid_; }
  const CLV_String& Title() const { return title_; }
  const CLV_String& Category() const { return category_; }
  const CLV_String& Browser() const { return browser_; }
  const CLV_String& URL() const { return url_; }
  const CLV_String& UserName() const { return userName_; }
  const CLV_String& UserNameLabel() const { return userNameLabel_; }
  const CLV_String& Password() const { return password_; }
  const CLV_String& PasswordLabel() const { return passwordLabel_; }
  const CLV_String& Notes() const { return notes_; }
  // The text of a field 1 ... 9; any other identifier gives the empty text.
  const CLV_String& Field(int32_t field) const;

  // When the text differs from the current one: store it, mark dirty and changed since sync,
  // then ReKey. An equal text changes nothing. Unknown field identifiers are ignored.
  void SetField(int32_t field, const CLV_String& text);
  // Replaces the category text only: no dirty or changed-since-sync flag, no new UUID (the
  // renaming of a category in every entry).
  void SetCategoryText(const CLV_String& category) {
    category_ = category;
    searchText_.Invalidate();
  }
  // The nine texts folded for the text search, in MatchesText's field order; built on first use,
  // wiped whenever a text changes.
  const CLV_EntrySearchText& FoldedSearchText() const;
  // The nine texts in the search's field order.
  std::array<const CLV_String*, CLV_EntrySearchText::kFieldCount> SearchFields() const {
    return {&title_,         &category_, &browser_,       &url_,  &userName_,
            &userNameLabel_, &password_, &passwordLabel_, &notes_};
  }
  // The folded texts as they are (perhaps not built yet), to read ahead of a search.
  const CLV_EntrySearchText* FoldedSearchTextAddress() const { return &searchText_; }

  uint8_t FlagByte() const { return flagByte_; }
  bool ChangedSinceSync() const { return changedSinceSync_ != 0; }
  void SetChangedSinceSync(bool changed) { changedSinceSync_ = changed ? 1 : 0; }
  uint32_t CarriedInteger() const { return carriedInteger_; }
  const CLV_MemoryBlock& CarriedBlock() const { return carriedBlock_; }
  uint32_t CarriedSecretInteger() const { return carriedSecretInteger_; }
  // The extension list as last read; item 0 is the browser as it was stored.
  const CLV_Array<CLV_MemoryBlock>& ExtensionItems() const { return extensionItems_; }
  CLV_Color Colour() const { return colour_; }
  void SetColour(const CLV_Color& colour) { colour_ = colour; }

  uint32_t Modified() const { return modified_; }
  uint32_t Accessed() const { return accessed_; }
  void SetModified(uint32_t time) {
    modified_ = time;
    searchText_.CountChangeOfEntry();
  }
  void SetAccessed(uint32_t time) {
    accessed_ = time;
    searchText_.CountChangeOfEntry();
  }
  // modified = now; changed since sync.
  void TouchModified();
  // accessed = now, when the application records access dates (query 3).
  void TouchAccessed();

  bool IsDirty() const { return dirty_; }
  void SetDirty(bool dirty) { dirty_ = dirty; }

  // Identity. AddEntry gives a fresh UUID; the merge and tests may set one.
  void SetUUID(const CLV_String& uuid) {
    uuid_ = uuid;
    searchText_.CountChangeOfEntry();
  }
  // The UUID before the first change in this document's life; empty until then.
  const CLV_String& PreviousUUID() const { return previousUUID_; }
  uint16_t ChecksumAtReKey() const { return checksumAtReKey_; }
  // Checksum16 of the whole stored record as last read or freshly written.
  uint32_t RecordChecksum() const { return recordChecksum_; }
  // The encrypted part exactly as read; kept only in a document without its password.
  const CLV_MemoryBlock& StoredEncryptedData() const { return storedEncryptedData_; }

  CLV_Document* Document() const { return document_; }
  void SetDocument(CLV_Document* document) {
    document_ = document;
    searchText_.CountChangeOfEntry();
  }
  // True when the owning document keeps its entries encrypted (opened without its password);
  // for an entry whose document is gone, true when it holds a stored encrypted part.
  bool KeepsEncrypted() const;

  // Duplicating: takes every data field of the source (the nine texts, the dates, the colour and
  // the record's extension items) and marks this entry changed, but none of the source's
  // identity or synchronization bookkeeping (UUID, previous UUID, checksums, encrypted parts).
  void CopyDataFrom(const CLV_PasswordData& source);

  // --- Identity change ---------------------------------------------------------------------
  // On the first change of an entry with a UUID: remember the UUID and record checksum, add
  // them to the document's deletion list and take a fresh UUID. Later changes keep it.
  void ReKey();

  // --- Stored record -----------------------------------------------------------------------
  // Empties the block and writes the stored record. A document without its password writes the
  // stored encrypted part unchanged ("no original encrypted data to write" when there is none),
  // and a record of an older version exactly as it was read.
  void WriteDataWithFish(CLV_MemoryBlock& block, const CLV_BlowFish& cipher);
  // Reads a stored record (versions 4 and older). On failure the fields read so far stay in the
  // entry (the document recovers what it can) and the error propagates. The record's frame is
  // checked before anything is decrypted, so that a document without its password finds the
  // damage it can see: the encrypted part must hold whole cipher blocks (at least one) and end
  // the record.
  void ReadDataWithFish(const CLV_MemoryBlock& block, const CLV_BlowFish& cipher);
  // The same, with the time the read takes for the present (an access date too far beyond it is
  // dropped).
  void ReadDataWithFish(const CLV_MemoryBlock& block, const CLV_BlowFish& cipher, uint32_t now);
  // A record older than version 4 kept whole by a document without its password: it can be
  // carried, never read.
  bool IsKeptOldRecord() const { return !storedOldRecord_.IsEmpty(); }
  // For an entry kept encrypted: decrypts its encrypted part with the cipher and reads the
  // secret block as a document with the password would, raising what that read raises. The
  // entry itself stays as it is.
  void CheckEncryptedPart(const CLV_BlowFish& cipher) const;

  // --- Plain transfer form (clipboard, drag and drop) ---------------------------------------
  // Form version 1: title, URL, user name, password, user-name label, password label, notes,
  // modified, accessed (unshifted), colour, browser, category; no UUID. Code 21 for an entry
  // whose data is still encrypted.
  std::unique_ptr<CLV_MemoryBlock> Serialize() const;
  // Reads the form when its first byte is 1; otherwise, or when the form is cut short, the entry
  // is left unchanged. Returns whether the entry took the form's values.
  bool Deserialize(const CLV_MemoryBlock& block);

  // --- Ordering -----------------------------------------------------------------------------
  // Entries of two documents without their passwords compare by UUID, then category. Mixing
  // the two kinds of document raises "can't compare encrypted with unencrypted data.". Otherwise
  // by sort field 1 ... 7 (texts case-insensitively with empty texts last, dates numerically);
  // other fields raise "unknown sort field id". Negated when descending.
  int32_t Compare(const CLV_PasswordData& other, int32_t sortField, bool descending) const;
  // With the owning document's sort setting (title ascending without a document).
  int32_t Compare(const CLV_Object& other) const override;

  // --- References ("[:" title ":]") ---------------------------------------------------------
  // The user name (flag set) or password with references to other entries' same field resolved.
  // A reference loop raises code 8; a title no entry has leaves its reference in place.
  CLV_String ResolveField(bool userNameField) const;
  // The same, with the titles looked up in an index of this entry's document: resolving every
  // entry of a wallet stays linear in its size.
  CLV_String ResolveField(bool userNameField, const CLV_EntryTitles& titles) const;
  // When the title changes, references to the old title in every entry of the document follow
  // it; with alsoSetOwnTitle, this entry's title is then set as by SetField.
  void RenameTitle(const CLV_String& newTitle, bool alsoSetOwnTitle);

 private:
  CLV_String& MutableField(int32_t field);
  struct ResolveContext;
  CLV_String ResolveField(bool userNameField, ResolveContext& context) const;
  void WriteSecretBlock(CLV_Stream& stream) const;
  void ReadSecretBlock(CLV_Stream& stream, uint32_t version, uint32_t now);

  CLV_String uuid_;
  CLV_String title_;
  CLV_String category_;
  CLV_String browser_;
  CLV_String url_;
  CLV_String userName_;
  CLV_String userNameLabel_;
  CLV_String password_;
  CLV_String passwordLabel_;
  CLV_String notes_;
  uint8_t flagByte_ = 0;
  uint8_t changedSinceSync_ = 0;  // the stored byte, kept as read
  uint32_t carriedInteger_ = 0;
  CLV_MemoryBlock carriedBlock_;
  uint16_t checksumAtReKey_ = 0;
  CLV_String previousUUID_;
  CLV_MemoryBlock storedEncryptedData_;
  // A record older than version 4 read without the password, whole: its identity comes from
  // its checksum and its encrypted part has the old layout, so it can only be written back as
  // it came.
  CLV_MemoryBlock storedOldRecord_;
  uint32_t recordChecksum_ = 0;
  uint32_t carriedSecretInteger_ = 0;
  CLV_Array<CLV_MemoryBlock> extensionItems_;
  CLV_Color colour_;
  CLV_Document* document_ = nullptr;
  CLV_EntrySearchText searchText_;
  uint32_t modified_ = 0;
  uint32_t accessed_ = 0;
  bool dirty_ = false;
};
