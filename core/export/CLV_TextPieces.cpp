/*
 * Keeps an export's text as a list of builders, each made with a megabyte's room. ForNextLine
 * hands out the last builder, or a new one once the last reaches kPieceFull. Views, Length and
 * CopyTo read the pieces in order.
 */
#include "export/CLV_TextPieces.h"

#include <cstring>

#include "runtime/CLV_Exception.h"

namespace {

constexpr size_t kPieceRoom = 1 << 20;
// A line starts a new piece past this, so that a piece seldom grows for its last line.
constexpr size_t kPieceFull = kPieceRoom - 16 * 1024;

}  // namespace

CLV_TextPieces::CLV_TextPieces() {
  pieces_.emplace_back(kPieceRoom);
}

CLV_TextBuilder& CLV_TextPieces::ForNextLine() {
  // A piece below kPieceFull still has at least 16 KB of room, so a line shorter than that fits
  // without the piece growing.
  if (pieces_.back().Length() >= kPieceFull) pieces_.emplace_back(kPieceRoom);
  return pieces_.back();
}

std::vector<std::string_view> CLV_TextPieces::Views() const {
  std::vector<std::string_view> views;
  views.reserve(pieces_.size());
  for (const CLV_TextBuilder& piece : pieces_) views.push_back(piece.View());
  return views;
}

size_t CLV_TextPieces::Length() const {
  size_t length = 0;
  for (const CLV_TextBuilder& piece : pieces_) length += piece.Length();
  return length;
}

void CLV_TextPieces::CopyTo(CLV_MemoryBlock& bytes) const {
  const size_t length = Length();
  // The length must fit the block's 32-bit length, so a larger total raises instead of being
  // truncated.
  if (length > 0xFFFFFF00u) LV_THROW("Can't allocate", "CLV_System::Allocate");
  bytes.SetLength(0);
  if (length == 0) return;
  bytes.SetLength(static_cast<uint32_t>(length));
  uint8_t* out = bytes.Bytes();
  for (const CLV_TextBuilder& piece : pieces_) {
    if (piece.Length() == 0) continue;
    std::memcpy(out, piece.View().data(), piece.Length());
    out += piece.Length();
  }
}
