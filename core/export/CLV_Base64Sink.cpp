/*
 * Encodes a text to base64 as its pieces arrive: each whole run of three-byte groups goes straight
 * through HandOn to the wrapped sink, and at most two leftover bytes wait in group_ for the next
 * Write or Finish. Finish must come last, since it encodes and pads the waiting bytes and then
 * wipes them.
 */
#include "export/CLV_Base64Sink.h"

#include <span>

#include "export/CLV_HTMLText.h"
#include "runtime/CLV_MemoryBlock.h"

CLV_Base64Sink::~CLV_Base64Sink() {
  LVSecureZero(group_, sizeof group_);
}

void CLV_Base64Sink::Write(std::string_view piece) {
  if (waitingCount_ > 0) {
    // The group the last piece began is completed from this one first.
    while (waitingCount_ < sizeof group_ && !piece.empty()) {
      group_[waitingCount_++] = static_cast<uint8_t>(piece.front());
      piece.remove_prefix(1);
    }
    if (waitingCount_ < sizeof group_) return;
    HandOn(Waiting());
    waitingCount_ = 0;
  }
  // Only a multiple of three is encoded now, so no padding appears mid-text: for 7 bytes, 6 are
  // encoded and 1 waits in group_.
  const size_t whole = piece.size() - piece.size() % sizeof group_;
  HandOn(piece.substr(0, whole));
  for (const char c : piece.substr(whole)) group_[waitingCount_++] = static_cast<uint8_t>(c);
}

void CLV_Base64Sink::Finish() {
  HandOn(Waiting());
  waitingCount_ = 0;
  LVSecureZero(group_, sizeof group_);
}

std::string_view CLV_Base64Sink::Waiting() const {
  return {reinterpret_cast<const char*>(group_), waitingCount_};
}

void CLV_Base64Sink::HandOn(std::string_view bytes) {
  if (bytes.empty()) return;
  encoded_.Clear();
  CLV_HTMLText::Base64Encode(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), encoded_);
  out_.Write(encoded_.View());
  encoded_.Clear();
}
