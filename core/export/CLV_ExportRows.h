#pragma once
// The rows of a text or CSV export made in the order the entries lie in memory and read back in
// the shown order. A list sorted from a foreign stored order visits the entries' memory at
// random; a row depends on its entry alone, so each is made where the entry's memory comes next
// (the entries and their texts were allocated as the file was read) into pieces of their own
// (wiped when released), and only the finished rows, a few dozen bytes each and side by side,
// are gathered in the shown order.

#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "export/CLV_TextBuilder.h"
#include "export/CLV_TextPieces.h"
#include "runtime/CLV_Array.h"
#include "wallet/CLV_PasswordData.h"

// Asks for the first few hundred bytes of a row: the rows read in the shown order lie at random
// in the memory they were made in, and asked for some rows ahead, the waits overlap.
inline void LVPrefetchRow(std::string_view row) {
  constexpr size_t kLine = 64;
  constexpr size_t kAhead = 4 * kLine;
  const size_t asked = row.size() < kAhead ? row.size() : kAhead;
  for (size_t at = 0; at < asked; at += kLine) __builtin_prefetch(row.data() + at);
}

class CLV_ExportRows {
 public:
  // makeRow(text, entry) appends the row of entry to text and nothing else; a makeRow that takes
  // a third argument is also given the entry's place in the list. The texts of every field of the
  // entries some rows ahead are asked for.
  template <typename MakeRow>
  CLV_ExportRows(const CLV_Array<CLV_PasswordData>& shown, MakeRow makeRow)
      : CLV_ExportRows(shown, makeRow, PrefetchTexts) {}
  // The same where prefetchEntry(entry) asks for those of the entry's texts that the rows read.
  template <typename MakeRow, typename PrefetchEntry>
  CLV_ExportRows(const CLV_Array<CLV_PasswordData>& shown, MakeRow makeRow, PrefetchEntry prefetchEntry) {
    const std::vector<uint32_t> order = MemoryOrder(shown);
    places_.resize(order.size());
    for (size_t k = 0; k < order.size(); ++k) {
      if (k + kPrefetchStep < order.size()) prefetchEntry(*shown.ObjectAtIndex(order[k + kPrefetchStep]));
      CLV_TextBuilder& text = pieces_.ForNextLine();
      const size_t start = text.Length();
      const CLV_PasswordData& entry = *shown.ObjectAtIndex(order[k]);
      if constexpr (std::is_invocable_v<MakeRow&, CLV_TextBuilder&, const CLV_PasswordData&, uint32_t>) {
        makeRow(text, entry, order[k]);
      } else {
        makeRow(text, entry);
      }
      places_[order[k]] = {static_cast<uint32_t>(pieces_.LastPiece()), static_cast<uint32_t>(start),
                           static_cast<uint32_t>(text.Length() - start)};
    }
    pieceViews_ = pieces_.Views();
  }

  uint32_t Count() const { return static_cast<uint32_t>(places_.size()); }
  // The row of the shown entry i.
  std::string_view Row(uint32_t i) const {
    const Place& place = places_[i];
    return pieceViews_[place.piece].substr(place.start, place.length);
  }
  size_t Length() const { return pieces_.Length(); }

 private:
  // A piece holds about a megabyte: its places fit in 32 bits, a third of the row's memory.
  struct Place {
    uint32_t piece = 0;
    uint32_t start = 0;
    uint32_t length = 0;
  };

  // The shown entries' places in the list, in the order of their addresses.
  static std::vector<uint32_t> MemoryOrder(const CLV_Array<CLV_PasswordData>& shown);
  // Asks for the texts of every field of the entry.
  static void PrefetchTexts(const CLV_PasswordData& entry);

  static constexpr size_t kPrefetchStep = 8;  // rows

  CLV_TextPieces pieces_;
  std::vector<Place> places_;
  std::vector<std::string_view> pieceViews_;
};
