#pragma once
// A long text made line by line in pieces of a megabyte's room, for an export whose length is
// known only at its end: a piece is never copied to grow (one text of the whole export is copied
// each time its room doubles), and a line is never cut between two pieces, so that every piece
// but the last ends where its writer ended a line. The pieces are wiped when released.

#include <cstddef>
#include <string_view>
#include <vector>

#include "export/CLV_TextBuilder.h"
#include "runtime/CLV_MemoryBlock.h"

class CLV_TextPieces {
 public:
  CLV_TextPieces();

  // The piece the next line goes into: a new one once the last is about full.
  CLV_TextBuilder& ForNextLine();
  // Which of Views() the last line went into.
  size_t LastPiece() const { return pieces_.size() - 1; }
  std::vector<std::string_view> Views() const;
  size_t Length() const;
  // Replaces bytes with the whole text.
  void CopyTo(CLV_MemoryBlock& bytes) const;

 private:
  std::vector<CLV_TextBuilder> pieces_;
};
