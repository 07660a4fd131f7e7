#pragma once
// The text search of a wallet's entries, fast enough to run on every keystroke over a wallet of
// 100,000 entries, with exactly the results of CLV_Document::MatchesText:
// - each entry's nine texts are folded once (CLV_EntrySearchText) and searched as one block of
//   bytes (memchr finds the candidates), the entries read ahead of the scan;
// - a search whose text contains the previous search's text (typing on) looks only through the
//   previous result, as long as no entry was made, destroyed or changed and the all-entries list
//   is the same (CLV_TextSearchMemo);
// - while that holds, the next search reads the folded texts from a copy of them all, one after
//   the other, that the last scan of the whole list made (CLV_FoldedTextList), without visiting
//   the entries again (a large wallet's entries lie all over memory); typing on reads a copy of
//   the texts of the last result alone, made as they were found;
// - when a few entries of the same list changed since, or the list was sorted, the copy holds
//   for the others: the search asks the changed ones themselves (CLV_EntryListStamp::CatchUp);
// - a wallet's read can make the copy as it reads the entries (StartFilling).

#include <cstdint>
#include <string_view>
#include <vector>

#include "runtime/CLV_Array.h"
#include "runtime/CLV_MemoryBlock.h"
#include "runtime/CLV_String.h"
#include "wallet/CLV_EntryListStamp.h"
#include "wallet/CLV_FoldedTextList.h"

class CLV_PasswordData;

// One search text, folded as the entries' texts are.
class CLV_SearchNeedle {
 public:
  explicit CLV_SearchNeedle(const CLV_String& text);

  const CLV_String& Text() const { return text_; }
  // As CLV_Document::MatchesText(entry, Text()).
  bool Matches(const CLV_PasswordData& entry) const;
  // Whether Matches looks only at an entry's folded texts when they are well-formed; then
  // MatchesFolded(those texts) is Matches(entry).
  bool SearchesFoldedTexts() const { return wellFormed_ && !text_.IsEmpty(); }
  bool MatchesFolded(std::string_view folded) const;
  // As Matches, for a search that will not come back to the entry: texts not folded yet are
  // folded into the scratch block (wiped when it is released) rather than kept with the entry.
  bool MatchesOnce(const CLV_PasswordData& entry, CLV_MemoryBlock& scratch) const;
  // The text folded as the entries' texts are (meaningful when SearchesFoldedTexts).
  std::string_view Folded() const { return folded_.AsStringView(); }
  // True when every entry this needle matches is sure to match the other one as well: the other
  // text, folded, occurs in this one. False whenever either text is empty or malformed.
  bool Narrows(const CLV_SearchNeedle& wider) const;

 private:
  CLV_String text_;
  CLV_MemoryBlock folded_;
  bool wellFormed_ = false;
};

// The last text search over a document's all-entries list: the needle, the list as it was and
// the positions in it of the entries found.
class CLV_TextSearchMemo {
 public:
  CLV_TextSearchMemo() = default;
  // A document's copy has entries of its own: nothing of the original's search applies.
  CLV_TextSearchMemo(const CLV_TextSearchMemo&) {}
  CLV_TextSearchMemo& operator=(const CLV_TextSearchMemo&) = delete;

  // The entries of the list that the needle matches, in list order; from the last result when
  // the needle narrows the last one and nothing changed since, else from the whole list. The
  // result is remembered for the next search.
  std::vector<CLV_PasswordData*> Search(const CLV_Array<CLV_PasswordData>& all,
                                        const CLV_SearchNeedle& needle);
  // Forgets the last search (its text is wiped).
  void Forget();
  // A list being filled (a wallet's entries as they are read), entry after entry: with
  // SetCopiesTextsWhileFilling, each entry's texts are folded and copied as it comes, while they
  // are in the cache, for the searches after it (a first search would otherwise visit a large
  // wallet's entries all over memory). The entries given stay as they are until the list is
  // finished; an unfinished list is forgotten.
  void StartFilling(bool copiesTexts);
  // The entry just added at the list's end.
  void Fill(const CLV_PasswordData& entry);
  void FinishFilling(const CLV_Array<CLV_PasswordData>& list);
  void SetCopiesTextsWhileFilling(bool copies) { copiesWhileFilling_ = copies; }
  // Whether a scan of the whole list copies the folded texts for the searches after it (the
  // default). A program that searches once gains nothing from the copy but its time and memory.
  void SetCopiesTexts(bool copies) { copiesTexts_ = copies; }
  // Whether the folded texts of the whole list searched last are held copied.
  bool HoldsTextCopies() const { return !folded_.IsEmpty(); }
  // Whether the copied texts are those of this list as it is (nothing changed since).
  bool HoldsTextCopiesOf(const CLV_Array<CLV_PasswordData>& list) const {
    return HoldsTextCopies() && !filling_ && list_.Matches(list);
  }
  // The list whose texts are held (HoldsTextCopiesOf answered true for it just before) was put
  // in a new order: the entry now at place i was at movedFrom[i]. The copied texts follow their
  // entries; the last result is not used for the next search.
  void ListMoved(const CLV_Array<CLV_PasswordData>& list, const std::vector<uint32_t>& movedFrom);
  // Whether the last call of Search looked only through the result before it.
  bool LastSearchNarrowed() const { return lastNarrowed_; }
  // Whether the last call of Search read the texts copied before entries of the list changed,
  // asking the changed entries themselves.
  bool LastSearchCaughtUp() const { return lastCaughtUp_; }

 private:
  // The entries at the positions (in the list) that the needle matches; each entry's folded
  // texts are copied to the next slot of `build` when it is given, and those of the entries
  // found to foundTexts while *foundCopied and they are not too many (else *foundCopied turns
  // false).
  template <class Positions>
  void Scan(const CLV_Array<CLV_PasswordData>& all, const CLV_SearchNeedle& needle,
            const Positions& positions, std::vector<uint32_t>& found, CLV_FoldedTextList* build,
            CLV_FoldedTextList* foundTexts, bool* foundCopied) const;
  // The entries at the positions that the needle matches, found without keeping any folded
  // texts (a program that searches once).
  template <class Positions>
  void ScanOnce(const CLV_Array<CLV_PasswordData>& all, const CLV_SearchNeedle& needle,
                const Positions& positions, std::vector<uint32_t>& found) const;

  bool lastNarrowed_ = false;
  bool lastCaughtUp_ = false;
  bool copiesTexts_ = true;
  bool copiesWhileFilling_ = false;
  bool filling_ = false;
  uint32_t filled_ = 0;
  CLV_String text_;
  CLV_EntryListStamp list_;
  std::vector<uint32_t> found_;
  // Empty, or the texts of every entry of the stamped list; then foundTexts_ holds those of the
  // entries found when foundCopied_ (a result of more than a quarter of the list is not copied:
  // a search that types on sweeps the whole list's texts then).
  CLV_FoldedTextList folded_;
  CLV_FoldedTextList foundTexts_;
  bool foundCopied_ = false;
  // The wiped blocks of the result before, for the next copy of a result.
  CLV_FoldedTextList spareBlocks_;
};
