#pragma once
// The text search of a wallet's entries, fast enough to run on every keystroke over a wallet of
// 100,000 entries, with exactly the results of CLV_Document::MatchesText:
// - each entry's nine texts are folded once (CLV_EntrySearchText) and searched as one block of
//   bytes (memchr finds the candidates), the entries read ahead of the scan;
// - a search whose text contains the previous search's text (typing on) looks only through the
//   previous result, as long as no entry was made, destroyed or changed and the all-entries list
//   is the same (CLV_TextSearchMemo);
// - while that holds, the next search reads the folded texts where the last one found them
//   without visiting the entries again (a large wallet's entries lie all over memory, while the
//   folded blocks were made one after the other in the order of the list).

#include <cstdint>
#include <string_view>
#include <vector>

#include "runtime/CLV_Array.h"
#include "runtime/CLV_MemoryBlock.h"
#include "runtime/CLV_String.h"
#include "wallet/CLV_EntryListStamp.h"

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
  // True when every entry this needle matches is sure to match the other one as well: the other
  // text, folded, occurs in this one. False whenever either text is empty or malformed.
  bool Narrows(const CLV_SearchNeedle& wider) const;

 private:
  std::string_view Folded() const { return folded_.AsStringView(); }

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
  // Whether the last call of Search looked only through the result before it.
  bool LastSearchNarrowed() const { return lastNarrowed_; }

 private:
  // The entries at the positions (in the list) that the needle matches; where each entry's
  // folded texts lie goes to remember[position] when it is given.
  struct FoldedAt;
  template <class Positions>
  void Scan(const CLV_Array<CLV_PasswordData>& all, const CLV_SearchNeedle& needle,
            const Positions& positions, std::vector<uint32_t>& found, FoldedAt* remember) const;
  // The same from the remembered folded texts (FoldedAt), for a needle that searches them.
  template <class Positions>
  void ScanFolded(const CLV_Array<CLV_PasswordData>& all, const CLV_SearchNeedle& needle,
                  const Positions& positions, std::vector<uint32_t>& found) const;
  // An entry's folded bytes, or kAskEntry as length when they are not kept (a malformed text).
  // The blocks stay where they are while the entry's texts do not change, and any change ends
  // the list's stamp.
  struct FoldedAt {
    const char* bytes = nullptr;
    uint32_t length = 0;
  };
  static constexpr uint32_t kAskEntry = UINT32_MAX;

  bool lastNarrowed_ = false;
  CLV_String text_;
  CLV_EntryListStamp list_;
  std::vector<uint32_t> found_;
  // Empty, or one per entry of the stamped list.
  std::vector<FoldedAt> folded_;
};
