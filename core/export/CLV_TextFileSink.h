#pragma once
// A text file written for the user as its text is made: the same bytes LVTextFileBytes gives for
// the whole text (the mark FF FE, UTF-16 little-endian, CR LF), without ever holding the whole
// text or the whole file.

#include <cstdint>
#include <string_view>

#include "export/CLV_TextBuilder.h"
#include "export/CLV_TextSink.h"
#include "runtime/CLV_MemoryBlock.h"

class CLV_TextFileSink final : public CLV_TextSink {
 public:
  // What Write and Finish throw when the file cannot take the bytes: errno of the write.
  struct WriteFailed {
    int32_t error;
  };

  // Writes to the open file descriptor, which stays the caller's.
  explicit CLV_TextFileSink(int fd) : fd_(fd) {}

  void Write(std::string_view piece) override;
  // Writes what is still held back; the file is whole only after this.
  void Finish();

 private:
  void WriteConverted(std::string_view text);

  int fd_;
  bool markWritten_ = false;
  // The end of the last piece from its last plain ASCII byte on: converted with what follows,
  // so that a character, a damaged sequence or a CR LF cut between pieces becomes the units it
  // is in the whole text.
  CLV_TextBuilder heldBack_;
  CLV_MemoryBlock bytes_;
};
