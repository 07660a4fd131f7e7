#include "export/CLV_TextFileSink.h"

#include <unistd.h>

#include <cerrno>

#include "export/CLV_TextExport.h"
#include "runtime/CLV_String.h"

namespace {

// Where the text can be cut: after an ASCII byte other than CR. An ASCII byte ends every UTF-8
// sequence, and a line feed after it is a lone one in the whole text too.
bool EndsAPiece(char c) {
  return static_cast<unsigned char>(c) < 0x80 && c != '\r';
}

void WriteAll(int fd, const uint8_t* bytes, size_t n) {
  while (n > 0) {
    const ssize_t written = ::write(fd, bytes, n);
    if (written < 0) {
      if (errno == EINTR) continue;
      throw CLV_TextFileSink::WriteFailed{errno};
    }
    bytes += written;
    n -= static_cast<size_t>(written);
  }
}

}  // namespace

void CLV_TextFileSink::Write(std::string_view piece) {
  size_t cut = piece.size();
  while (cut > 0 && !EndsAPiece(piece[cut - 1])) --cut;
  if (cut > 0 && !heldBack_.IsEmpty()) {
    heldBack_.Append(piece.substr(0, cut));
    WriteConverted(heldBack_.View());
    heldBack_.Clear();
  } else if (cut > 0) {
    WriteConverted(piece.substr(0, cut));
  }
  heldBack_.Append(piece.substr(cut));
}

void CLV_TextFileSink::Finish() {
  if (!heldBack_.IsEmpty() || !markWritten_) WriteConverted(heldBack_.View());
  heldBack_.Clear();
}

void CLV_TextFileSink::WriteConverted(std::string_view text) {
  // The conversion of the whole file, applied to a piece; the mark it starts with is written once.
  LVTextFileBytes(CLV_String(text), bytes_);
  const struct WipeAfterwards {
    CLV_MemoryBlock& bytes;
    ~WipeAfterwards() { LVSecureZero(bytes.Bytes(), bytes.Length()); }
  } wipe{bytes_};
  const size_t skipped = markWritten_ ? 2 : 0;
  WriteAll(fd_, bytes_.Bytes() + skipped, bytes_.Length() - skipped);
  markWritten_ = true;
}
