// The local file merge on real wallet files in a temporary folder: both files merged and written
// back readable with the password; nothing written when the masters differ, a wallet is damaged
// or not a wallet at all, or both paths name one file.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "MergeTestWallets.h"
#include "SyncTestFolder.h"
#include "sync/CLV_LocalFileMerge.h"

namespace {

using lvtest::DeletionIds;
using lvtest::EntryIds;
using lvtest::EntryTitles;
using lvtest::MergeWalletSpec;
using lvtest::WriteMergeWallet;
using Ids = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;

using lvtest::kU1;
using lvtest::kU2;
using lvtest::kU3;
// A fourth id beside kU1 to kU3. Several specs use it both as an entry and as a deletion record.
const std::string kU4 = "44444444-5f4e-4d3c-2b1a-0f9e8d7c6b5a";

Bytes ReadBytes(const std::filesystem::path& path) {
  // A missing file reads as no bytes.
  const std::string text = SyncTestFolder::ReadText(path);
  return Bytes(text.begin(), text.end());
}

void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // The stream truncates and overwrites in place, so tests can store damaged or non-wallet bytes
  // exactly as given.
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class LocalFileMerge : public ::testing::Test {
 protected:
  // The written bytes are kept so that ExpectUntouched can compare each file byte for byte after a
  // refused merge.
  void Write(const MergeWalletSpec& first, const MergeWalletSpec& second) {
    firstBytes_ = WriteMergeWallet(first);
    secondBytes_ = WriteMergeWallet(second);
    WriteBytes(firstPath_, firstBytes_);
    WriteBytes(secondPath_, secondBytes_);
  }

  // The file read with the password, every entry decrypted.
  static void Open(CLV_Document& document, const std::filesystem::path& path,
                   const std::string& password = "correct horse") {
    // Opening uses this password by default, so a merged file that no longer opens with it fails
    // the test here.
    lvtest::ReadDecrypted(document, ReadBytes(path), password);
  }

  // Compares both files with the bytes last stored in firstBytes_ and secondBytes_, including
  // bytes a test damaged on purpose.
  void ExpectUntouched() const {
    EXPECT_EQ(ReadBytes(firstPath_), firstBytes_);
    EXPECT_EQ(ReadBytes(secondPath_), secondBytes_);
  }

  SyncTestFolder folder_;
  // The file names contain spaces, and the tests look for them in merge messages.
  std::filesystem::path firstPath_ = folder_ / "sync file.lockvale4";
  std::filesystem::path secondPath_ = folder_ / "open wallet.lockvale4";
  Bytes firstBytes_;
  Bytes secondBytes_;
};

TEST_F(LocalFileMerge, MergesBothFilesReadableWithThePassword) {
  // The first file holds kU1, kU2 and kU3 and has deleted kU4. The second holds kU2 and kU4 and
  // has deleted kU3. The merge drops kU3 from the first and kU4 from the second, then adds kU1 to
  // the second. Each file ends with kU1 and kU2 and the same two deletions, which gives the counts
  // checked below.
  Write(
      {{{kU1, "Bank", "only in the sync file"}, {kU2, "", "shared"}, {kU3, "", "deleted elsewhere"}}, {kU4}},
      {{{kU2, "", "shared"}, {kU4, "Mail", "deleted in the sync file"}}, {kU3}});
  const CLV_FileMergeResult result = LVMergeWalletFiles(firstPath_, secondPath_, CLV_SyncMergeMode::Merge);
  ASSERT_TRUE(result.Succeeded()) << result.message;
  EXPECT_TRUE(result.firstWritten);
  EXPECT_TRUE(result.secondWritten);
  EXPECT_EQ(result.firstEntries, 2u);
  EXPECT_EQ(result.secondEntries, 2u);
  EXPECT_EQ(result.deletions, 2u);
  EXPECT_EQ(result.addedToSecond, 1u);
  EXPECT_EQ(result.removedFromFirst, 1u);
  EXPECT_EQ(result.removedFromSecond, 1u);

  CLV_Document first;
  CLV_Document second;
  Open(first, firstPath_);
  Open(second, secondPath_);
  // The first file keeps its own entry order, while the second gets kU1 appended after its shared
  // entry.
  EXPECT_EQ(EntryTitles(first), (Ids{"only in the sync file", "shared"}));
  EXPECT_EQ(EntryTitles(second), (Ids{"shared", "only in the sync file"}));
  EXPECT_EQ(DeletionIds(first), (Ids{kU4, kU3}));
  EXPECT_EQ(DeletionIds(second), (Ids{kU4, kU3}));
  // Each merged document records the other as its partner.
  EXPECT_EQ(first.PartnerUUID(), second.DocumentUUID());
  EXPECT_EQ(second.PartnerUUID(), first.DocumentUUID());
  // The merged files keep the wallets' own reference buffers: the password still opens them and
  // a second merge finds the same masters and nothing more to do.
  const Bytes firstMerged = ReadBytes(firstPath_);
  const Bytes secondMerged = ReadBytes(secondPath_);
  const CLV_FileMergeResult again = LVMergeWalletFiles(firstPath_, secondPath_, CLV_SyncMergeMode::Merge);
  ASSERT_TRUE(again.Succeeded()) << again.message;
  // The second pass makes no change and leaves both files byte for byte as the first pass wrote
  // them.
  EXPECT_EQ(again.addedToFirst + again.addedToSecond + again.removedFromFirst + again.removedFromSecond, 0u);
  EXPECT_EQ(ReadBytes(firstPath_), firstMerged);
  EXPECT_EQ(ReadBytes(secondPath_), secondMerged);
}

TEST_F(LocalFileMerge, TheModeDecidesWhichFileTakesTheOther) {
  // Under SecondTakesFirst the second file's own kU2 entry does not survive. It ends with exactly
  // the first file's entry and deletion.
  Write({{{kU1, "Bank", "sync file's"}}, {kU3}}, {{{kU2, "", "open wallet's"}}, {}});
  const CLV_FileMergeResult result =
      LVMergeWalletFiles(firstPath_, secondPath_, CLV_SyncMergeMode::SecondTakesFirst);
  ASSERT_TRUE(result.Succeeded()) << result.message;
  CLV_Document second;
  Open(second, secondPath_);
  EXPECT_EQ(EntryTitles(second), Ids{"sync file's"});
  EXPECT_EQ(DeletionIds(second), Ids{kU3});
}

TEST_F(LocalFileMerge, DifferentMasterPasswordsTouchNeitherFile) {
  MergeWalletSpec second{{{kU2, "", "b"}}, {kU1}};
  second.password = "a different password";
  Write({{{kU1, "", "a"}}, {}}, second);
  const CLV_FileMergeResult result = LVMergeWalletFiles(firstPath_, secondPath_, CLV_SyncMergeMode::Merge);
  EXPECT_EQ(result.status, CLV_FileMergeStatus::MastersDiffer);
  EXPECT_EQ(result.code, 9);
  EXPECT_FALSE(result.firstWritten);
  EXPECT_FALSE(result.secondWritten);
  EXPECT_NE(result.message.find("different master passwords"), std::string::npos);
  ExpectUntouched();
}

TEST_F(LocalFileMerge, ADamagedWalletIsRefusedAndNothingWritten) {
  Write({{{kU1, "", "a"}, {kU3, "", "c"}}, {}}, {{{kU2, "", "b"}}, {}});
  // The sync file cut short inside its last entry record: the reader keeps going and counts it.
  firstBytes_.resize(firstBytes_.size() - 5);
  WriteBytes(firstPath_, firstBytes_);
  CLV_FileMergeResult result = LVMergeWalletFiles(firstPath_, secondPath_, CLV_SyncMergeMode::Merge);
  EXPECT_EQ(result.status, CLV_FileMergeStatus::Damaged);
  // file tells which of the two paths was at fault: 1 for the first, 2 for the second.
  EXPECT_EQ(result.file, 1);
  EXPECT_GT(result.code, 0);
  ExpectUntouched();

  // The same for the second file, whatever the mode.
  Write({{{kU1, "", "a"}}, {}}, {{{kU2, "", "b"}}, {}});
  // Five bytes of junk after a complete wallet are also refused as damage, even in a mode where
  // only the first file would be written.
  secondBytes_.insert(secondBytes_.end(), {'j', 'u', 'n', 'k', '!'});
  WriteBytes(secondPath_, secondBytes_);
  result = LVMergeWalletFiles(firstPath_, secondPath_, CLV_SyncMergeMode::FirstTakesSecond);
  EXPECT_EQ(result.status, CLV_FileMergeStatus::Damaged);
  EXPECT_EQ(result.file, 2);
  ExpectUntouched();
}

TEST_F(LocalFileMerge, AWalletWithAHiddenEntryRecordIsRefused) {
  Write({{{kU1, "", "a"}, {kU2, "", "b"}, {kU3, "", "c"}}, {}}, {{{kU4, "", "d"}}, {}});
  // A damaged tag of the middle record: the reader skips that record without counting an error.
  const Bytes tag = {'P', 'd', 'a', 't'};
  // The first search finds the first entry's tag, and the search from just past it finds the
  // second entry's tag.
  auto at = std::search(firstBytes_.begin(), firstBytes_.end(), tag.begin(), tag.end());
  at = std::search(at + 4, firstBytes_.end(), tag.begin(), tag.end());
  ASSERT_NE(at, firstBytes_.end());
  // Changing one byte of that tag makes the reader skip the whole record. The merge must still
  // refuse the file although the read reports no error.
  at[0] = 'Q';
  WriteBytes(firstPath_, firstBytes_);
  const CLV_FileMergeResult result = LVMergeWalletFiles(firstPath_, secondPath_, CLV_SyncMergeMode::Merge);
  EXPECT_EQ(result.status, CLV_FileMergeStatus::Damaged);
  EXPECT_EQ(result.file, 1);
  ExpectUntouched();
}

TEST_F(LocalFileMerge, FilesThatAreNoWalletsOrMissingAreReported) {
  Write({{{kU1, "", "a"}}, {}}, {{{kU2, "", "b"}}, {}});
  struct Case {
    Bytes firstFile;
    CLV_FileMergeStatus status;
  };
  // An empty file, plain text, and a wallet cut to its first 100 bytes must each be reported as
  // NotAWallet for file 1.
  const std::vector<Case> cases = {
      {{}, CLV_FileMergeStatus::NotAWallet},
      {{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, CLV_FileMergeStatus::NotAWallet},
      // A wallet's first 100 bytes: inside the reference buffer.
      {Bytes(firstBytes_.begin(), firstBytes_.begin() + 100), CLV_FileMergeStatus::NotAWallet},
  };
  const Bytes original = firstBytes_;
  for (const Case& c : cases) {
    firstBytes_ = c.firstFile;
    WriteBytes(firstPath_, firstBytes_);
    const CLV_FileMergeResult result = LVMergeWalletFiles(firstPath_, secondPath_, CLV_SyncMergeMode::Merge);
    EXPECT_EQ(result.status, c.status) << result.message;
    EXPECT_EQ(result.file, 1);
    // The message names the first file so the user knows which wallet to look at.
    EXPECT_NE(result.message.find("sync file.lockvale4"), std::string::npos) << result.message;
    // Neither the broken first file nor the second file may be rewritten.
    ExpectUntouched();
  }

  std::filesystem::remove(firstPath_);
  const CLV_FileMergeResult missing = LVMergeWalletFiles(firstPath_, secondPath_, CLV_SyncMergeMode::Merge);
  EXPECT_EQ(missing.status, CLV_FileMergeStatus::ReadFailed);
  // A missing file is reported with errno ENOENT in code, and the merge must not create it.
  EXPECT_EQ(missing.code, ENOENT);
  EXPECT_FALSE(std::filesystem::exists(firstPath_));
  // Only the second file can be compared, because the first no longer exists.
  EXPECT_EQ(ReadBytes(secondPath_), secondBytes_);
}

TEST_F(LocalFileMerge, OneFileUnderTwoNamesIsNotMergedWithItself) {
  // Duplicates of one UUID in different categories would multiply if a wallet met itself.
  Write({{{kU1, "Bank", "a"}, {kU1, "Mail", "b"}}, {}}, {{}, {}});
  const std::filesystem::path link = folder_ / "link.lockvale4";
  std::filesystem::create_symlink(firstPath_, link);
  // The same path, a symlink to it, and a path with a "." component all name one file. Each must
  // be reported as SameFile with nothing written.
  for (const auto& other : {firstPath_, link, folder_ / "." / "sync file.lockvale4"}) {
    const CLV_FileMergeResult result = LVMergeWalletFiles(firstPath_, other, CLV_SyncMergeMode::Merge);
    EXPECT_EQ(result.status, CLV_FileMergeStatus::SameFile) << other;
    ExpectUntouched();
  }
}

TEST_F(LocalFileMerge, ALinkedWalletStaysALinkAndTheFileItNamesIsWritten) {
  Write({{{kU1, "", "a"}}, {}}, {{{kU2, "", "b"}}, {}});
  const std::filesystem::path link = folder_ / "wallet link.lockvale4";
  // The link target is a bare file name, which resolves relative to the link's own directory.
  std::filesystem::create_symlink(secondPath_.filename(), link);
  const CLV_FileMergeResult result = LVMergeWalletFiles(firstPath_, link, CLV_SyncMergeMode::Merge);
  ASSERT_TRUE(result.Succeeded()) << result.message;
  // The merge writes through the link: the link itself stays, and the named file gets the merged
  // entries.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  CLV_Document second;
  Open(second, secondPath_);
  EXPECT_EQ(EntryTitles(second), (Ids{"b", "a"}));
}

TEST_F(LocalFileMerge, WrittenFilesKeepTheirPermissions) {
  Write({{{kU1, "", "a"}}, {}}, {{{kU2, "", "b"}}, {}});
  // The two files get different modes, 0600 and 0640, so a merge that reset both to one mode would
  // fail one of the checks.
  std::filesystem::permissions(firstPath_,
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  std::filesystem::permissions(secondPath_, std::filesystem::perms::owner_read |
                                                std::filesystem::perms::owner_write |
                                                std::filesystem::perms::group_read);
  ASSERT_TRUE(LVMergeWalletFiles(firstPath_, secondPath_, CLV_SyncMergeMode::Merge).Succeeded());
  struct stat info {};
  ASSERT_EQ(::stat(firstPath_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(secondPath_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  // No temporary file is left beside them.
  int files = 0;
  // The folder held only the two wallets before the merge, so any third item would be a leftover
  // temporary file.
  for ([[maybe_unused]] const auto& item : std::filesystem::directory_iterator(folder_.Path())) ++files;
  EXPECT_EQ(files, 2);
}

}  // namespace
