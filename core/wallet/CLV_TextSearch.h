#pragma once
// The text search of a wallet's entries, fast enough to run on every keystroke over a wallet of
// 100,000 entries, with exactly the results of CLV_Document::MatchesText:
// - each entry's nine texts are folded once (CLV_EntrySearchText) and searched as one block of
//   bytes (memchr finds the candidates), the entries read ahead of the scan;
// - a search whose text contains the previous search's text (typing on) looks only through the
//   previous result, as long as no entry was made, destroyed or changed and the all-entries list
//   is the same (CLV_TextSearchMemo).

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
  // The entries at the positions (in the list) that the needle matches.
  template <class Positions>
  void Scan(const CLV_Array<CLV_PasswordData>& all, const CLV_SearchNeedle& needle,
            const Positions& positions, std::vector<uint32_t>& found) const;

  bool lastNarrowed_ = false;
  CLV_String text_;
  CLV_EntryListStamp list_;
  std::vector<uint32_t> found_;
};
