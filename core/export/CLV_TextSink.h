#pragma once
// Where an export's text goes as it is made: a file written piece by piece, or memory. A large
// export handed on in pieces is never held whole, in clear or otherwise.

#include <string_view>

#include "export/CLV_TextBuilder.h"

class CLV_TextSink {
 public:
  virtual ~CLV_TextSink() = default;
  // The next piece of the text (UTF-8). The caller wipes the piece's memory afterwards: a sink
  // that keeps any of it keeps it in wiping memory of its own.
  virtual void Write(std::string_view piece) = 0;
};

// The whole text gathered in a wiping builder.
class CLV_TextBuilderSink final : public CLV_TextSink {
 public:
  explicit CLV_TextBuilderSink(CLV_TextBuilder& text) : text_(text) {}
  void Write(std::string_view piece) override { text_.Append(piece); }

 private:
  CLV_TextBuilder& text_;
};
