// A wallet far larger than the writer's chunks (thousands of entries, tens of thousands of
// deletions), built by hand from the layout: every way of writing it gives exactly those bytes,
// and a save that fails half-way leaves the file it would replace as it was.

#include <filesystem>
#include <string>
#include <vector>

#include "WalletTestSupport.h"
#include "runtime/CLV_Stream.h"
#include "runtime/CLV_WriteStreams.h"
#include "support/IndependentWallet.h"
#include "support/TempDir.h"
#include "wallet/CLV_Document.h"

namespace {

constexpr const char* kLargeWalletPassword = "large wallet";

// 4,000 entries of different sizes and 30,000 deletions: some 2 MB, many chunks of the writer.
std::vector<uint8_t> LargeWalletFile() {
  lvtest::WalletFields w;
  w.reference = lvtest::ReferenceFor(kLargeWalletPassword);
  lvtest::PreferenceFields p;
  p.openingTime = 0;
  w.preferences = lvtest::PreferencesBlock(p);
  w.partnerUUID = "PARTNER-UUID";
  for (uint32_t i = 0; i < 30000; ++i) {
    w.deletions.emplace_back("DE1E7ED0-0000-4000-8000-" + std::to_string(100000000000 + i),
                             static_cast<uint16_t>(i * 40503u));
  }
  for (uint32_t i = 0; i < 4000; ++i) {
    lvtest::RecordFields f;
    f.uuid = "E0000000-0000-4000-8000-" + std::to_string(100000000000 + i);
    f.title = "Entry " + std::to_string(i);
    f.category = i % 3 == 0 ? "" : "Category " + std::to_string(i % 7);
    f.notes = std::string(i % 97, 'n');
    f.password = "secret " + std::to_string(i * 7919u);
    f.storedModified = 978307200 + 1000 + i;  // after the stored dates' zero
    w.records.push_back(lvtest::Record(f, kLargeWalletPassword));
  }
  return lvtest::WalletFile(w);
}

class LargeWalletWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = LargeWalletFile();
    // The opening time is the only field a write changes; a wallet that stored 0 gets the time
    // of this read, which the expected bytes take over.
    document_.SetPassword(CLV_String(kLargeWalletPassword));
    ASSERT_EQ(document_.ReadFromBlock(lvtest::ToBlock(file_)), 0);
    ASSERT_EQ(document_.AllEntries().Count(), 4000u);
    ASSERT_EQ(document_.Deletions().Count(), 30000u);
    CLV_MemoryBlock written;
    document_.WriteToBlock(written);
    expected_ = lvtest::Bytes(written);
  }

  std::vector<uint8_t> file_;
  std::vector<uint8_t> expected_;
  CLV_Document document_;
};

TEST_F(LargeWalletWrite, WritesTheBytesItRead) {
  // Apart from the opening time (4 bytes in the preferences), what was read is written back.
  ASSERT_EQ(expected_.size(), file_.size());
  size_t differing = 0;
  for (size_t i = 0; i < file_.size(); ++i) differing += expected_[i] != file_[i] ? 1 : 0;
  EXPECT_LE(differing, 4u);
  EXPECT_TRUE(std::equal(file_.begin() + 300, file_.end(), expected_.begin() + 300));
  EXPECT_GT(file_.size(), 4 * size_t{CLV_ChunkedBlockStream::kChunkBytes});
}

TEST_F(LargeWalletWrite, EveryWayOfWritingGivesTheSameBytes) {
  // Into a block that holds something already: the wallet is appended after it.
  CLV_MemoryBlock prefilled(reinterpret_cast<const uint8_t*>("ABC"), 3);
  CLV_ChunkedBlockStream chunks;
  document_.WriteVersion4ContentsTo(chunks);
  EXPECT_EQ(chunks.GetLength(), expected_.size());
  chunks.MoveInto(prefilled);
  EXPECT_EQ(chunks.GetLength(), 0u);
  std::vector<uint8_t> withPrefix = {'A', 'B', 'C'};
  withPrefix.insert(withPrefix.end(), expected_.begin(), expected_.end());
  EXPECT_EQ(lvtest::Bytes(prefilled), withPrefix);

  // Into a stream that is no memory stream, chunk by chunk.
  CLV_ChunkedBlockStream outer;
  document_.SetStream(&outer);
  document_.WriteVersion4Contents();
  document_.SetStream(nullptr);
  CLV_MemoryBlock fromOuter;
  outer.MoveInto(fromOuter);
  EXPECT_EQ(lvtest::Bytes(fromOuter), expected_);

  // To a file, through the save's buffer.
  TempDir dir;
  const std::filesystem::path path = dir / "large.lockvale4";
  ASSERT_EQ(SaveWrittenToFile(path, [this](CLV_Stream& out) { document_.WriteVersion4ContentsTo(out); }), 0);
  EXPECT_EQ(ReadFileBytes(path), expected_);
}

TEST_F(LargeWalletWrite, AFailedWriteLeavesTheFileAsItWas) {
  TempDir dir;
  const std::filesystem::path path = dir / "large.lockvale4";
  WriteFileBytes(path, file_);
  // The writer fails after more than one buffer of the file has gone to the temporary file.
  const auto failing = [this](CLV_Stream& out) {
    document_.WriteVersion4ContentsTo(out);
    EXPECT_GT(out.GetLength(), CLV_FileWriteStream::kBufferBytes);
    LV_THROW("Can't allocate", "CLV_System::Allocate");
  };
  lvtest::ExpectMessageError([&] { SaveWrittenToFile(path, failing); }, "Can't allocate",
                             "CLV_System::Allocate");
  EXPECT_EQ(ReadFileBytes(path), file_);
  size_t files = 0;
  for ([[maybe_unused]] const auto& item : std::filesystem::directory_iterator(dir.Path())) ++files;
  EXPECT_EQ(files, 1u);
}

}  // namespace
