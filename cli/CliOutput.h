#pragma once
// Output on standard output, assembled in a wiping buffer (revealed passwords pass through it)
// and written straight to the descriptor, so no stdio buffer keeps a copy. A long listing goes
// out whenever the buffer holds a pipe's worth: its room stays small and warm in the cache,
// instead of doubling to the size of the whole listing (every page of which is touched fresh).
//
// Text output is for people: control characters are replaced, so that a title cannot move the
// cursor or recolour the terminal. --json output gives the exact values.

#include <cstdint>
#include <string_view>

#include "export/CLV_TextBuilder.h"

class CliOutput {
 public:
  CliOutput() = default;
  CliOutput(const CliOutput&) = delete;
  CliOutput& operator=(const CliOutput&) = delete;
  ~CliOutput() { Flush(); }

  CliOutput& Raw(std::string_view text) {
    buffer_.Append(text);
    return Written();
  }
  // A value for the terminal: invalid UTF-8 and control characters replaced; with multiLine, line
  // breaks (LF or CR LF) are kept as line feeds and every following line is indented by indent
  // spaces; otherwise tabs and line breaks become spaces.
  CliOutput& Printable(std::string_view text, bool multiLine = false, size_t indent = 0);
  // A JSON string literal with its quotes.
  CliOutput& JsonString(std::string_view text);
  CliOutput& JsonNumber(int64_t number);
  void Flush();

 private:
  static constexpr size_t kFlushLength = 64 * 1024;

  CliOutput& Written() {
    if (buffer_.Length() >= kFlushLength) Flush();
    return *this;
  }

  CLV_TextBuilder buffer_;
};

// Appends text as a JSON string literal with its quotes, as CliOutput::JsonString writes it.
void CliAppendJsonString(CLV_TextBuilder& out, std::string_view text);

// "2024-05-01T12:00:00Z" for a time in seconds since 2001-01-01 UTC.
std::string CliIsoTime(uint32_t coreTime);
