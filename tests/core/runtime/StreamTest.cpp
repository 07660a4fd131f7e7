/*
 * Checks CLV_MemoryStream's binary encoding and the file helpers built on it, by writing into a
 * CLV_MemoryBlock and reading the same block back through a second stream. The tests fix the byte
 * layout of each primitive, the position a failed read leaves behind, how tagged and versioned
 * records are framed and checked, and the return codes of whole-file loading and saving. Each test
 * builds its own blocks, streams and temporary folder, so no test depends on another running
 * first.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "runtime/CLV_Stream.h"
#include "support/ExceptionMatchers.h"
#include "support/TempDir.h"

namespace {

// Copies a block's bytes into a vector, so EXPECT_EQ can compare whole contents and print them on
// failure.
std::vector<uint8_t> Bytes(const CLV_MemoryBlock& block) {
  return {block.Bytes(), block.Bytes() + block.Length()};
}

CLV_MemoryBlock Block(std::vector<uint8_t> bytes) {
  return CLV_MemoryBlock(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

TEST(Stream, PrimitiveEncodings) {
  CLV_MemoryBlock block;
  CLV_MemoryStream out(block);
  out.WriteInt32(1);
  out.WriteInt32(LVTag("Fish"));
  out.WriteInt16(0xBEEF);
  out.WriteByte(0x7F);
  out.WriteString(CLV_String("dog"));
  out.WriteString(CLV_String());
  out.WriteColor({0x0102, 0x0304, 0xFFFF});
  out.WriteRect({{-1, 2, 3, 4}});
  out.WriteBytes(CLV_String("raw"));
  // The expected bytes show the layout. Integers are big-endian. A string is a 4-byte length
  // followed by its bytes, so the empty one is just 0,0,0,0. The colour is three 16-bit values and
  // the rect four, with -1 written as 0xFF,0xFF. WriteBytes puts out raw bytes with no length
  // word.
  EXPECT_EQ(Bytes(block),
            (std::vector<uint8_t>{0,    0,    0,    1,    'F', 'i', 's', 'h', 0xBE, 0xEF, 0x7F, 0,   0,
                                  0,    3,    'd',  'o',  'g', 0,   0,   0,   0,    1,    2,    3,   4,
                                  0xFF, 0xFF, 0xFF, 0xFF, 0,   2,   0,   3,   0,    4,    'r',  'a', 'w'}));

  // A second stream over the same block starts reading at position 0.
  CLV_MemoryStream in(block);
  EXPECT_EQ(in.ReadInt32(), 1u);
  EXPECT_EQ(in.ReadInt32(), LVTag("Fish"));
  EXPECT_EQ(in.ReadInt16(), 0xBEEF);
  EXPECT_EQ(in.ReadByte(), 0x7F);
  EXPECT_EQ(in.ReadString().ToStdString(), "dog");
  EXPECT_TRUE(in.ReadString().IsEmpty());
  EXPECT_EQ(in.ReadColor(), (CLV_Color{0x0102, 0x0304, 0xFFFF}));
  EXPECT_EQ(in.ReadRect(), (CLV_Rect{{-1, 2, 3, 4}}));
  // WriteBytes wrote no length word, so its three bytes are left unread and Remaining reports 3.
  EXPECT_EQ(in.Remaining(), 3u);
}

TEST(Stream, SizedDataBounds) {
  // A length word of 0xFFFFFFFF reads as no data: the destination's earlier "junk" is replaced by
  // an empty block, and only the length word is consumed.
  CLV_MemoryBlock minusOne = Block({0xFF, 0xFF, 0xFF, 0xFF});
  CLV_MemoryStream a(minusOne);
  CLV_MemoryBlock data("junk", 4);
  a.ReadData(data);
  EXPECT_TRUE(data.IsEmpty());
  EXPECT_EQ(a.Position(), 4u);

  // The length word claims 10 bytes but only 9 follow, so ReadData throws after taking the length
  // word, which leaves the position at 4 rather than 0.
  CLV_MemoryBlock tooLong = Block({0, 0, 0, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  CLV_MemoryStream b(tooLong);
  EXPECT_LV_THROW(b.ReadData(data), "ReadData out of range.", "CLV_Stream::ReadData");
  EXPECT_EQ(b.Position(), 4u);

  CLV_MemoryBlock three = Block({1, 2, 3});
  CLV_MemoryStream c(three);
  // A fixed-size read checks the remaining length before consuming anything, so after the failed
  // 4-byte read the first two bytes can still be read, with one byte left over.
  EXPECT_LV_THROW(c.ReadInt32(), "GetBytes out of range.", "CLV_Stream::GetBytes");
  EXPECT_EQ(c.Position(), 0u);  // nothing consumed
  EXPECT_EQ(c.ReadInt16(), 0x0102);
  EXPECT_FALSE(c.AtEnd());
}

TEST(Stream, LegacyStrings) {
  // ReadSystemString takes a 4-byte length and decodes the bytes as Windows-1252, where 0xE9 is é
  // and 0x80 is the euro sign.
  CLV_MemoryBlock ansi = Block({0, 0, 0, 2, 0xE9, 0x80});
  CLV_MemoryStream a(ansi);
  EXPECT_EQ(a.ReadSystemString().ToStdString(), "é€");
  // A Pascal string has a one-byte length and is converted from Mac OS Roman, which is refused
  // even for the empty string, so the error comes from the conversion step.
  for (std::vector<uint8_t> pascal : {std::vector<uint8_t>{0}, std::vector<uint8_t>{2, 'h', 'i'}}) {
    CLV_MemoryBlock block = Block(pascal);
    CLV_MemoryStream p(block);
    EXPECT_LV_THROW(p.ReadPascalString(), "MAC OS Roman not supported", "_ConvertString");
  }
}

TEST(Stream, PeekAndScan) {
  CLV_MemoryBlock block = Block({9, 9, 9, 'P', 'd', 'a', 't', 1});
  CLV_MemoryStream s(block);
  uint32_t value = 0;
  // PeekInt32 reads a big-endian word without moving: 9,9,9,'P' give 0x09090950, and the position
  // stays at 0.
  EXPECT_TRUE(s.PeekInt32(value));
  EXPECT_EQ(value, 0x09090950u);
  EXPECT_EQ(s.Position(), 0u);
  // The scan steps one byte at a time, so a tag at the unaligned offset 3 is found, and the stream
  // is left on its first byte.
  EXPECT_TRUE(s.ScanForInt32(LVTag("Pdat")));
  EXPECT_EQ(s.Position(), 3u);
  // A missing tag leaves the stream at its end and returns false. A later peek with fewer than
  // four bytes left then returns false instead of throwing.
  EXPECT_FALSE(s.ScanForInt32(LVTag("Dele")));
  EXPECT_EQ(s.Position(), 8u);
  EXPECT_TRUE(s.AtEnd());
  EXPECT_FALSE(s.PeekInt32(value));
}

// Shows the versioned framing pattern. The write block wraps the payload in framing keyed by kTag.
// The read block checks that tag and exposes the version it read. A field added in version 2 is
// written and read only when the version allows it.
struct Record {
  static constexpr uint32_t kTag = LVTag("Test");
  uint32_t a = 0, b = 0;
  void Write(CLV_Stream& s, uint32_t version) const {
    CLV_StStreamWriteBlock frame(s, kTag, version);
    s.WriteInt32(a);
    if (version >= 2) s.WriteInt32(b);
  }
  void Read(CLV_Stream& s) {
    CLV_StStreamReadBlock frame(s, kTag);
    a = s.ReadInt32();
    // Against version 1 data, b is never assigned, so it keeps whatever the object held before.
    if (frame.Version() >= 2) b = s.ReadInt32();
  }
};

TEST(Stream, VersionedRecordFraming) {
  CLV_MemoryBlock block;
  CLV_MemoryStream out(block);
  Record{7, 8}.Write(out, 2);
  Record{5, 6}.Write(out, 1);
  // The framing adds 12 bytes per record: the version 2 record is 8 payload bytes plus 12, which
  // is 20, and the version 1 record is 4 plus 12, which is 16.
  EXPECT_EQ(Bytes(block).size(), 20u + 16u);
  CLV_MemoryStream in(block);
  Record r;
  r.Read(in);
  EXPECT_EQ(r.a, 7u);
  EXPECT_EQ(r.b, 8u);
  Record old;
  old.Read(in);
  EXPECT_EQ(old.a, 5u);
  EXPECT_EQ(old.b, 0u);
  EXPECT_TRUE(in.AtEnd());

  // A damaged trailing tag is consumed and accepted.
  block.SetByteAtIndex('X', 19);
  CLV_MemoryStream again(block);
  r.Read(again);
  EXPECT_NO_THROW(old.Read(again));
  EXPECT_TRUE(again.AtEnd());

  // A wrong leading tag is code 7.
  block.SetByteAtIndex('X', 0);
  CLV_MemoryStream wrong(block);
  EXPECT_LV_THROW_CODE(r.Read(wrong), 7);
}

TEST(Stream, NestedBlockSizeCheck) {
  CLV_MemoryBlock block = Block({0, 0, 0, 1, 0, 0, 0, 2});
  CLV_MemoryStream s(block);
  // The check is created at the current position with the number of bytes its block should take.
  // Check compares that number with what has been read since; here 4 are expected and 4 are read.
  CLV_MemoryBlockStreamCheck exact(s, 4);
  s.ReadInt32();
  EXPECT_NO_THROW(exact.Check());
  // This check expects 2 bytes, but the read that follows takes 4, so Check throws.
  CLV_MemoryBlockStreamCheck wrong(s, 2);
  s.ReadInt32();
  EXPECT_LV_THROW(wrong.Check(), "corrupted data block", "CLV_MemoryBlockStreamCheck::Check");
}

TEST(WholeFile, LoadAndSave) {
  TempDir dir;
  std::unique_ptr<CLV_MemoryStream> stream;
  // With the third argument true, a missing file is not an error: the call returns 0 and still
  // hands back an empty stream. With false, the same call returns ENOENT.
  EXPECT_EQ(LoadFileIntoStream(dir / "missing", stream, true), 0);
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->GetLength(), 0u);
  EXPECT_EQ(LoadFileIntoStream(dir / "missing", stream, false), ENOENT);
  // When missing files are allowed, a missing parent folder also counts as a missing file. A
  // folder passed in place of a file gives EISDIR.
  EXPECT_EQ(LoadFileIntoStream(dir / "no-folder" / "missing", stream, true), 0);
  EXPECT_EQ(LoadFileIntoStream(dir.Path(), stream, true), EISDIR);
  // An empty path returns 0 even when missing files are not allowed.
  EXPECT_EQ(LoadFileIntoStream({}, stream, false), 0);

  CLV_MemoryBlock block = Block({0, 0, 0, 3, 'a', 'b', 'c'});
  CLV_MemoryStream out(block);
  // With true, the block is saved as it is, length word included.
  EXPECT_EQ(SaveStreamToFile(dir / "whole", out, true), 0);
  EXPECT_EQ(ReadFileBytes(dir / "whole"), (std::vector<uint8_t>{0, 0, 0, 3, 'a', 'b', 'c'}));
  EXPECT_EQ(SaveStreamToFile(dir / "whole", out, false), 0);  // replaces, without the length word
  EXPECT_EQ(ReadFileBytes(dir / "whole"), (std::vector<uint8_t>{'a', 'b', 'c'}));
  EXPECT_EQ(LoadFileIntoStream(dir / "whole", stream, false), 0);
  EXPECT_EQ(Bytes(dynamic_cast<CLV_MemoryStream&>(*stream).Block()), (std::vector<uint8_t>{'a', 'b', 'c'}));
  // A save into a missing folder fails with a non-zero code.
  EXPECT_NE(SaveStreamToFile(dir / "no-folder" / "x", out, true), 0);
  // Nothing but the target is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(WholeFile, OSFile) {
  TempDir dir;
  // CLV_OSFile holds a path and a data block. WriteContents saves the block to the path and
  // ReadContents fills the block from it, each returning 0 on success.
  CLV_OSFile file(CLV_String((dir / "data").string()));
  file.Data().AppendBytes("secret", 6);
  EXPECT_EQ(file.WriteContents(), 0);
  EXPECT_EQ(ReadFileBytes(dir / "data"), (std::vector<uint8_t>{'s', 'e', 'c', 'r', 'e', 't'}));
  CLV_OSFile reader(CLV_String((dir / "data").string()));
  EXPECT_EQ(reader.ReadContents(), 0);
  EXPECT_EQ(reader.Data().AsStringView(), "secret");
  CLV_OSFile missing(CLV_String((dir / "none").string()));
  // A missing file on read and a missing folder on write both return 11.
  EXPECT_EQ(missing.ReadContents(), 11);
  CLV_OSFile unwritable(CLV_String((dir / "none" / "x").string()));
  EXPECT_EQ(unwritable.WriteContents(), 11);
  // With no path, ReadContents returns 0 and leaves the data block as it was.
  CLV_OSFile unnamed;
  unnamed.Data().AppendBytes("kept", 4);
  EXPECT_EQ(unnamed.ReadContents(), 0);
  EXPECT_EQ(unnamed.Data().AsStringView(), "kept");
}

}  // namespace
