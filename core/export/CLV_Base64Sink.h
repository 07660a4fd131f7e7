#pragma once
// A text handed on as base64 (RFC 4648, padded) as its pieces come: the same characters
// CLV_HTMLText::Base64Encode gives for the whole text, without ever holding it. The bytes of a
// piece that do not fill a group of three wait for the next piece.

#include <cstdint>
#include <string_view>

#include "export/CLV_TextBuilder.h"
#include "export/CLV_TextSink.h"

class CLV_Base64Sink final : public CLV_TextSink {
 public:
  explicit CLV_Base64Sink(CLV_TextSink& out) : out_(out) {}
  ~CLV_Base64Sink() override;

  void Write(std::string_view piece) override;
  // Hands on the last group, padded; the text's characters are whole only after this.
  void Finish();

 private:
  void HandOn(std::string_view bytes);
  std::string_view Waiting() const;

  CLV_TextSink& out_;
  // The bytes of a group of three not yet complete (wiped once encoded).
  uint8_t group_[3] = {};
  size_t waitingCount_ = 0;
  CLV_TextBuilder encoded_;
};
