// Reading a wallet file from disk: a file that starts as the reader requires is read whole; any
// other file no further than its first bytes, from which the reader refuses it exactly as it
// refuses the whole file. A gigabyte of zeros is refused while the reader may grow by only a
// small part of it.

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "WalletTestSupport.h"
#include "platform/CLV_PosixSystem.h"
#include "support/AddressSpace.h"
#include "support/IndependentWallet.h"
#include "support/TempDir.h"
#include "wallet/CLV_Document.h"
#include "wallet/CLV_WalletFile.h"

namespace {

// What the reader says about the bytes: "" when it reads them, else its message.
std::string ReaderVerdict(const CLV_MemoryBlock& bytes) {
  CLV_Document document(true);
  try {
    document.ReadFromBlock(bytes);
    return "";
  } catch (const CLV_Exception& error) {
    return error.Message().ToStdString();
  }
}

std::vector<uint8_t> Text(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> Wallet(bool fileTag) {
  lvtest::WalletFields fields;
  fields.fileTag = fileTag;
  fields.reference = lvtest::ReferenceFor("pw");
  return lvtest::WalletFile(fields);
}

struct StartCase {
  const char* name;
  std::vector<uint8_t> contents;
  bool readWhole;
};

class WalletFileStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(WalletFileStart, DecidesHowMuchIsRead) {
  const StartCase& c = GetParam();
  TempDir dir;
  WriteFileBytes(dir / "file", c.contents);
  CLV_MemoryBlock bytes;
  ASSERT_EQ(LVReadWalletFile(dir / "file", bytes), 0);
  const size_t expected = c.readWhole ? c.contents.size() : kLVWalletStartLength;
  EXPECT_EQ(lvtest::Bytes(bytes), std::vector<uint8_t>(c.contents.begin(), c.contents.begin() + expected));
  // Whatever was read, the reader's verdict is the one on the whole file.
  EXPECT_EQ(ReaderVerdict(bytes), ReaderVerdict(lvtest::ToBlock(c.contents)));
}

INSTANTIATE_TEST_SUITE_P(
    Reader, WalletFileStart,
    ::testing::Values(StartCase{"Wallet", Wallet(true), true},
                      StartCase{"WalletWithoutFileTag", Wallet(false), true}, StartCase{"Empty", {}, true},
                      StartCase{"FileTagAlone", Text("LV_4"), true},
                      StartCase{"ShorterThanTheStart", Text("LV_4Fis"), true},
                      StartCase{"Zeros", std::vector<uint8_t>(4096, 0), false},
                      StartCase{"FileTagTwice", Text("LV_4LV_4Fish and more"), false},
                      StartCase{"CipherTagMisspelt", Text("LV_4fish and more bytes"), false},
                      StartCase{"Text", Text("This is a letter, not a wallet at all."), false}),
    [](const ::testing::TestParamInfo<StartCase>& start) { return std::string(start.param.name); });

// A file of 1 GiB (the most any whole-file read accepts) that is no wallet: refused although the
// reading process may grow by only 64 MiB.
TEST(WalletFile, LargeFileThatIsNoWalletIsNotReadWhole) {
  if (!lvtest::kAddressSpaceLimitWorks) GTEST_SKIP() << "AddressSanitizer reserves the address space";
  TempDir dir;
  const std::filesystem::path path = dir / "zeros.lockvale4";
  {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // Sparse: the zeros take no room on the disk.
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kLVMaxWholeFileBytes)), 0);
    ::close(fd);
  }
  const int result = lvtest::ExitCodeWithAddressSpaceGrowth(64 << 20, [&] {
    CLV_MemoryBlock bytes;
    if (LVReadWalletFile(path, bytes) != 0) return 1;
    if (bytes.Length() != kLVWalletStartLength) return 2;
    return ReaderVerdict(bytes) == "expected blowfish reference buffer" ? 0 : 3;
  });
  EXPECT_EQ(result, 0) << lvtest::kChildThrew << ": an allocation failed (the file was read whole)";
}

}  // namespace
