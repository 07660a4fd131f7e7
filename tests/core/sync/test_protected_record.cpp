// The plaintext record behind every protected secret: its exact bytes, and that only a record
// ending in the marker ever gives a text back.

#include <gtest/gtest.h>

#include <string>

#include "SyncTestBytes.h"
#include "sync/CLV_ProtectedRecord.h"

namespace {

// The fixed 17-byte trailer that every record must end with. Its last byte is zero.
const std::vector<uint8_t> kMarker = {0x2A, 0x2A, 0x43, 0x4C, 0x56, 0x4B, 0x43, 0x45, 0x48,
                                      0x43, 0x47, 0x49, 0x53, 0x2A, 0x2A, 0x2A, 0x00};

// Appends the full trailer after whatever bytes are given.
SyncTestBytes WithMarker(SyncTestBytes bytes) {
  for (uint8_t b : kMarker) bytes.Byte(b);
  return bytes;
}

TEST(ProtectedRecord, LayoutIsUtf16TextTerminatorAndMarker) {
  CLV_MemoryBlock record;
  LVBuildProtectedRecord(CLV_String("pä€"), record);
  // Each character is written as a little-endian UTF-16 unit: p is 70 00, ä (U+00E4) is E4 00 and
  // € (U+20AC) is AC 20. A 00 00 terminator follows, then the trailer.
  std::vector<uint8_t> expected = {'p', 0, 0xE4, 0, 0xAC, 0x20, 0, 0};
  expected.insert(expected.end(), kMarker.begin(), kMarker.end());
  EXPECT_EQ(LVBlockBytes(record), expected);
  EXPECT_EQ(LVParseProtectedRecord(record).ToStdString(), "pä€");
}

TEST(ProtectedRecord, RoundTripsTexts) {
  for (const char* text : {"a", "correct horse battery staple", "🔑 clé", "tab\tand\nnewline"}) {
    CLV_MemoryBlock record;
    LVBuildProtectedRecord(CLV_String(text), record);
    EXPECT_EQ(LVParseProtectedRecord(record).ToStdString(), text);
  }
  CLV_MemoryBlock empty;
  LVBuildProtectedRecord(CLV_String(), empty);
  // An empty text still gets its 2-byte terminator, so the record is 2 + 17 = 19 bytes.
  EXPECT_EQ(empty.Length(), 2u + 17u);
  EXPECT_TRUE(LVParseProtectedRecord(empty).IsEmpty());
}

TEST(ProtectedRecord, OnlyWellFormedRecordsGiveText) {
  struct Case {
    const char* what;
    SyncTestBytes bytes;
    const char* text;
  };
  SyncTestBytes markerWithoutZero;
  markerWithoutZero.Byte('a').Byte(0).Byte(0).Byte(0);
  // The whole trailer except its final zero byte.
  for (size_t i = 0; i + 1 < kMarker.size(); ++i) markerWithoutZero.Byte(kMarker[i]);
  SyncTestBytes damagedMarker = WithMarker(SyncTestBytes().Byte('a').Byte(0).Byte(0).Byte(0));
  // The record keeps its full length, but its last three bytes no longer match the trailer.
  damagedMarker.Truncate(damagedMarker.Size() - 3).Byte('X').Byte('*').Byte(0);

  const Case cases[] = {
      {"nothing", SyncTestBytes(), ""},
      {"marker only", WithMarker(SyncTestBytes()), ""},
      {"text without marker", SyncTestBytes().Byte('a').Byte(0).Byte(0).Byte(0), ""},
      {"marker without its zero", markerWithoutZero, ""},
      {"damaged marker", damagedMarker, ""},
      {"no terminator before the marker", WithMarker(SyncTestBytes().Byte('a').Byte(0).Byte('b').Byte(0)),
       ""},
      {"odd text length", WithMarker(SyncTestBytes().Byte('a').Byte(0).Byte('b')), ""},
      {"text ends at its terminator",
       WithMarker(
           SyncTestBytes().Byte('o').Byte(0).Byte('k').Byte(0).Byte(0).Byte(0).Byte('x').Byte(0).Byte(0)),
       "ok"},
      {"lone surrogate", WithMarker(SyncTestBytes().Byte(0x00).Byte(0xD8).Byte(0).Byte(0)), nullptr},
  };
  for (const Case& c : cases) {
    const CLV_String text = LVParseProtectedRecord(c.bytes.Block());
    if (c.text != nullptr) {
      EXPECT_EQ(text.ToStdString(), c.text) << c.what;
    }
  }
}

}  // namespace
