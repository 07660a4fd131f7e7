#pragma once
// A wallet in memory: its entries, master password and cipher, the reference buffer that
// recognises the password, the document preferences, the deletion list synchronization needs
// and the identities of this wallet and of the wallet it was last synchronized with.
//
// Wallet file (version 4; integers big-endian, "data" = 32-bit length + bytes, "string" = data
// holding UTF-8):
//   "LV_4"  (optional when reading)
//   "Fish"  data: the 256-byte reference buffer (CLV_BlowFish::MakeReference)
//   "Pref"  data: preferences block (34 bytes, see CLV_DocumentPreferences)
//   "Dele"  data: for each deletion: UUID (string), checksum (16-bit)
//   "SyIn"  document UUID (string), partner UUID (string)
//   "Pdat"  data: one stored entry record (CLV_PasswordData), repeated in all-entries order
//
// Two kinds of document exist. A normal one asks for the password, decrypts every entry and
// writes a fresh reference buffer and freshly encrypted entries. One that keeps its entries
// encrypted (the synchronization's kind) never asks for a password: entries keep their
// encrypted parts exactly as read, and the reference buffer and the preferences block read are
// written back unchanged, so reading and writing such a document changes no byte of the wallet
// (apart from creating a document UUID the file did not have).
//
// Reading is tolerant: damaged entries are skipped or kept with what could be read, logged and
// counted; the count is the result of the read, and the application refuses a wallet with
// errors. Every damaged record counts, but only 1000 more damaged entries than intact ones are
// kept, so that a file made of tiny damaged records cannot make the entries cost memory out of
// proportion to what the file holds.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "runtime/CLV_Array.h"
#include "runtime/CLV_MemoryBlock.h"
#include "runtime/CLV_Object.h"
#include "runtime/CLV_Stream.h"
#include "runtime/CLV_String.h"
#include "wallet/CLV_BlowFish.h"
#include "wallet/CLV_Categories.h"
#include "wallet/CLV_Deletion.h"
#include "wallet/CLV_EntryOrder.h"
#include "wallet/CLV_PasswordData.h"
#include "wallet/CLV_TextSearch.h"

// How AskUserPassword obtains the password.
enum CLV_AskMode : int32_t {
  kLVAskStoredPassword = 1,  // the document's stored password (ReadFromBlock)
  kLVAskInteractive = 2,     // remembered password, then up to three prompts
};

struct CLV_DocumentPreferences {
  static constexpr uint32_t kDefaultCarriedValue = 1337014875;
  static constexpr CLV_Color kDefaultListColour{0xEF60, 0xF3DB, 0xFE47};

  uint32_t openingTime = 0;          // written as the first value (now, for a new document)
  uint32_t previousOpeningTime = 0;  // the first value as read
  uint32_t carriedValue = kDefaultCarriedValue;
  uint8_t carriedFlag1 = 0;
  uint32_t sortSetting = 1;  // bits 0-30: CLV_SortField; bit 31: descending
  CLV_Rect rectangle;
  bool saveAfterEveryChange = false;
  CLV_Color listColour = kDefaultListColour;
  bool maskPasswords = true;
  uint8_t carriedFlag2 = 0;
};

class CLV_Document : public CLV_Object {
 public:
  static constexpr uint32_t kTagFile = LVTag("LV_4");
  static constexpr uint32_t kTagFish = LVTag("Fish");
  static constexpr uint32_t kTagPref = LVTag("Pref");
  static constexpr uint32_t kTagDele = LVTag("Dele");
  static constexpr uint32_t kTagSyIn = LVTag("SyIn");
  static constexpr uint32_t kTagPdat = LVTag("Pdat");
  static constexpr uint32_t kPreferencesVersion = 4;
  static constexpr uint32_t kVersionNothingRead = 5;
  static constexpr uint32_t kVersion4 = 4;
  static constexpr uint32_t kSortDescendingBit = 0x80000000u;

  // An empty document, preferences at their defaults (mask passwords unless the application's
  // query 1 answers 2). keepEncrypted: the document is read and written without its password.
  explicit CLV_Document(bool keepEncrypted = false);
  // A deep copy: every field, the cipher's schedule included; the entries, deletions and lists
  // are copied into new objects owned by (and pointing at) the copy.
  CLV_Document(const CLV_Document& other);
  CLV_Document& operator=(const CLV_Document&) = delete;
  ~CLV_Document() override;

  bool KeepsEncrypted() const { return keepEncrypted_; }

  // --- Reading and writing ------------------------------------------------------------------
  // The stream used by the next read or write; not owned.
  void SetStream(CLV_Stream* stream) { stream_ = stream; }
  CLV_Stream* Stream() const { return stream_; }

  // Reads a whole wallet from the stream. The header's errors ("nil stream", "expected ...",
  // "unknown document preferences version", "corrupted data block") end the read by raising;
  // so do a wrong password (code 6) and a cancelled prompt (code 8). Damaged entries do not:
  // the result is the number of entry errors (0 for a sound wallet). With header only set, it
  // stops after the "SyIn" section and returns 0 without asking for a password.
  int32_t ReadVersion4FileContents(int32_t askMode);
  // Reads the entries after a header-only read (code 7 when no header was read).
  int32_t ReadToCompletion();
  // Writes the whole wallet to the stream, which must be empty ("nil stream", "stream not reset
  // for writing document.", "no original reference buffer to write").
  void WriteVersion4Contents();
  // Writes the same bytes to any stream, in the file's order, as they are made (a stream to a
  // file never holds the whole wallet). Raises what WriteVersion4Contents raises, except the
  // check for an empty stream.
  void WriteVersion4ContentsTo(CLV_Stream& out);
  // Empties the block and writes the wallet into it.
  void WriteToBlock(CLV_MemoryBlock& block);
  // Reads a wallet from the block with the stored password (ask mode 1).
  int32_t ReadFromBlock(const CLV_MemoryBlock& block);
  // True when the block starts with the tag "LV_4".
  static bool IsWalletData(const CLV_MemoryBlock& block);

  // Bytes the last read passed over while looking for the next "Pdat" record. The read does not
  // count them as errors, but a wallet read with skipped bytes may have lost a whole entry (a
  // damaged record tag hides the record): callers must not write such a wallet back unasked.
  uint32_t SkippedBytes() const { return skippedBytes_; }

  void SetHeaderOnly(bool headerOnly) { headerOnly_ = headerOnly; }
  bool HeaderOnly() const { return headerOnly_; }
  // 5 until a header was read, 4 afterwards.
  uint32_t VersionRead() const { return versionRead_; }
  int32_t AskMode() const { return askMode_; }

  // --- Password -----------------------------------------------------------------------------
  // Keys the cipher and stores the password.
  void SetPassword(const CLV_String& password);
  bool IsPassword(const CLV_String& text) const { return password_.IsEqualBytes(text); }
  // Empty for a new wallet that has none yet.
  const CLV_String& Password() const { return password_; }
  CLV_BlowFish& Cipher() { return cipher_; }
  const CLV_BlowFish& Cipher() const { return cipher_; }
  // Obtains the password by the ask mode and verifies it against the reference buffer: code 6
  // for a wrong password, code 8 when the user cancels the prompt.
  void AskUserPassword(int32_t askMode);
  // While the prompt is up: how many typed passwords this request has refused so far, so that
  // the prompt can say the last one was wrong.
  int32_t PasswordTriesFailed() const { return passwordTriesFailed_; }
  // The "Fish" block as read (emptied once a normal document has its password).
  const CLV_MemoryBlock& ReferenceBuffer() const { return referenceBuffer_; }

  // --- Synchronization bookkeeping ----------------------------------------------------------
  CLV_Array<CLV_Deletion>& Deletions() { return deletions_; }
  const CLV_Array<CLV_Deletion>& Deletions() const { return deletions_; }
  void AddDeletion(const CLV_String& uuid, uint16_t checksum);
  // Empty until first needed (a write, a read, a copy); see EnsureDocumentUUID.
  const CLV_String& DocumentUUID() const { return documentUUID_; }
  // Creates the document UUID when there is none yet, and returns it.
  const CLV_String& EnsureDocumentUUID() const;
  void SetDocumentUUID(const CLV_String& uuid) { documentUUID_ = uuid; }
  const CLV_String& PartnerUUID() const { return partnerUUID_; }
  void SetPartnerUUID(const CLV_String& uuid) { partnerUUID_ = uuid; }

  // The file's path, set by the application and shown in the password prompt.
  const CLV_String& Path() const { return path_; }
  void SetPath(const CLV_String& path) { path_ = path; }

  // --- Preferences --------------------------------------------------------------------------
  const CLV_DocumentPreferences& Preferences() const { return preferences_; }
  int32_t SortField() const { return static_cast<int32_t>(preferences_.sortSetting & ~kSortDescendingBit); }
  bool SortDescending() const { return (preferences_.sortSetting & kSortDescendingBit) != 0; }
  uint32_t SortSetting() const { return preferences_.sortSetting; }
  void SetSortSetting(int32_t field, bool descending);
  CLV_Color ListColour() const { return preferences_.listColour; }
  void SetListColour(const CLV_Color& colour);
  // (r/65535 + g/65535 + b/65535) / 3 < 0.3 in single precision.
  bool IsListColourDark() const;
  bool MaskPasswords() const { return preferences_.maskPasswords; }
  void SetMaskPasswords(bool mask);
  bool SaveAfterEveryChange() const { return preferences_.saveAfterEveryChange; }
  void SetSaveAfterEveryChange(bool save);

  // --- Entries, search and sorting ----------------------------------------------------------
  // Every entry, in the current sort order (also the order written to the file). Callers may
  // change the list directly (the merge shares entries between two kept-encrypted documents);
  // an entry's Document() stays the document that made it, which decides how it is written.
  CLV_Array<CLV_PasswordData>& AllEntries() { return allEntries_; }
  const CLV_Array<CLV_PasswordData>& AllEntries() const { return allEntries_; }
  // The entries that pass the current search.
  CLV_Array<CLV_PasswordData>& ShownEntries() { return shownEntries_; }
  const CLV_Array<CLV_PasswordData>& ShownEntries() const { return shownEntries_; }

  // The entry joins this document with a fresh UUID (even when it had one), shown and all.
  void AddEntry(CLV_PasswordData* entry);
  void AddEntry(std::unique_ptr<CLV_PasswordData> entry) {
    AddEntry(CLV_Ref<CLV_PasswordData>(std::move(entry)).Get());
  }
  // Records the deletion when the cipher has a key, then removes the entry from both lists
  // (which destroys it unless someone else holds it).
  void DeleteEntry(CLV_PasswordData* entry);
  // What DeleteEntry does for each entry in turn (the same deletion records in the same order,
  // the same lists), in one pass over each list: deleting a whole wallet's entries stays linear.
  void DeleteEntries(const std::vector<CLV_PasswordData*>& entries);
  // The first entry whose title equals the text exactly, or null.
  CLV_PasswordData* FindEntryByTitle(const CLV_String& title) const;
  void ShowAll();
  // Shows the entries for which MatchesText holds (the in-results flag is recorded; every
  // caller passes false, which starts from an empty shown list). Typing on looks only through
  // the last result while no entry changed (CLV_TextSearchMemo).
  void SearchText(const CLV_String& text, bool inResults);
  // The last text search, for those who want to know how it ran.
  const CLV_TextSearchMemo& LastTextSearch() const { return lastTextSearch_; }
  // A program that searches the wallet once has the search keep no copy of the entries' texts
  // for the searches after it (CLV_TextSearchMemo::SetCopiesTexts).
  void SetSearchesOnce() { lastTextSearch_.SetCopiesTexts(false); }
  // A program that searches what it opens (the wallet window): the read copies every entry's
  // folded texts as it reads them, for the first search.
  void SetCopiesSearchTextsOnRead() { lastTextSearch_.SetCopiesTextsWhileFilling(true); }
  // Shows the entries whose category is exactly the name.
  void ShowCategory(const CLV_String& name, bool inResults);
  // True when one of the nine text fields contains the text (A-Z folded, nothing else).
  static bool MatchesText(const CLV_PasswordData& entry, const CLV_String& text);
  // Stable sort of both lists by title, then by the sort setting's field when it is not title.
  // A list already in that order is left as it is after one comparison per entry; others are
  // sorted on keys made once per entry where keys give the comparators' order exactly.
  void SortEntries();
  // The same order through the comparators' merge sorts alone: the reference the faster path of
  // SortEntries is held to.
  void SortEntriesWithComparators();

  CLV_Categories& Categories() { return categories_; }
  const CLV_Categories& Categories() const { return categories_; }
  CLV_Browser& Browsers() { return browsers_; }
  const CLV_Search& Search() const { return search_; }
  bool SearchInResults() const { return searchInResults_; }
  const CLV_String& SearchString() const { return searchText_; }

  // Both documents written with WriteToBlock, compared as memory blocks.
  int32_t Compare(const CLV_Object& other) const override;

 private:
  int32_t ReadVersion4FileContentsCompletion();
  // Sorts one list as SortEntries does; sameOrder, when given, holds the same entries in the
  // same order and is given the same order.
  void SortList(CLV_Array<CLV_PasswordData>& list, CLV_Array<CLV_PasswordData>* sameOrder);
  void SortListWithComparators(CLV_Array<CLV_PasswordData>& list);
  void ShowMatching(bool inResults, const std::function<bool(const CLV_PasswordData&)>& matches);
  void ReadDocumentPreferences();
  void WritePreferencesBlock(CLV_Stream& stream) const;
  void PreferencesChanged() { preferencesAsRead_.SetLength(0); }

  CLV_Array<CLV_Deletion> deletions_;
  bool keepEncrypted_;
  CLV_Stream* stream_ = nullptr;
  CLV_MemoryBlock referenceBuffer_;
  CLV_BlowFish cipher_;
  CLV_String password_;
  int32_t passwordTriesFailed_ = 0;
  bool headerOnly_ = false;
  uint32_t skippedBytes_ = 0;
  uint32_t versionRead_ = kVersionNothingRead;
  int32_t askMode_ = kLVAskStoredPassword;
  mutable CLV_String documentUUID_;  // created on first need, also by const users
  CLV_String partnerUUID_;
  CLV_String path_;
  CLV_Categories categories_;
  CLV_Browser browsers_;
  CLV_Array<CLV_PasswordData> allEntries_;
  CLV_Array<CLV_PasswordData> shownEntries_;
  CLV_Search search_;
  bool searchInResults_ = false;
  CLV_String searchText_;
  CLV_TextSearchMemo lastTextSearch_;
  // The keys of the all-entries list's last keyed sort, for the next sort of the same list.
  CLV_EntrySortMemo allEntriesSortKeys_;
  // Whether the read left the all-entries list in the sort setting's order, for its first sort.
  CLV_ListOrderWatch readOrder_;
  CLV_DocumentPreferences preferences_;
  // The preferences block exactly as read, written back by a document that keeps its entries
  // encrypted as long as no preference was changed.
  CLV_MemoryBlock preferencesAsRead_;
};
