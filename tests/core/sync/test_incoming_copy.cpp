// What the checks of an incoming wallet copy find, case by case: the read that needs no password
// (as the merge reads a copy) and the decrypting check with the master password. The same copies
// go through the local file merge, which must write neither file for a copy it refuses and keep
// older records in the file they are in.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "SyncTestFolder.h"
#include "SyncWallets.h"
#include "support/DamagedCopies.h"
#include "sync/CLV_IncomingCopy.h"
#include "sync/CLV_LocalFileMerge.h"

namespace {

using lvdamage::DamageCase;
using lvdamage::Finding;

CLV_MemoryBlock Block(const std::string& bytes) {
  return CLV_MemoryBlock(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

class IncomingCopy : public ::testing::TestWithParam<DamageCase> {
 protected:
  const std::string sound_ = lvtest::MakeWalletBytes({"Bank", "Mail"});
  const std::string copy_ = GetParam().make(sound_, lvtest::kSyncPassword);
};

TEST_P(IncomingCopy, EachCheckFindsTheDamageItCanSee) {
  const Finding finding = GetParam().finding;
  CLV_Document document(true);
  const CLV_CopyCheck read = LVReadCopy(document, Block(copy_));
  if (finding == Finding::kDamaged) {
    EXPECT_EQ(read.verdict, CLV_CopyVerdict::Damaged);
    EXPECT_FALSE(read.reason.empty());
    return;
  }
  ASSERT_TRUE(read.IsSound()) << read.reason;
  const CLV_CopyCheck decrypted = LVCheckCopyWithPassword(document, CLV_String(lvtest::kSyncPassword));
  switch (finding) {
    case Finding::kDamagedInside:
      EXPECT_EQ(decrypted.verdict, CLV_CopyVerdict::Damaged);
      break;
    case Finding::kOtherPassword:
      EXPECT_EQ(decrypted.verdict, CLV_CopyVerdict::OtherMasterPassword);
      break;
    default:
      EXPECT_TRUE(decrypted.IsSound()) << decrypted.reason;
      // Read without the password, the copy is written back as it came, an older record
      // included.
      CLV_MemoryBlock written;
      document.WriteToBlock(written);
      EXPECT_EQ(std::string(written.AsStringView()), copy_);
  }
}

// The local file merge with the master password refuses what either check finds and writes
// nothing; a sound copy is merged, and an older record stays in the file it came in.
TEST_P(IncomingCopy, LocalFileMergeWithThePasswordWritesNothingForACopyItRefuses) {
  SyncTestFolder folder;
  const std::filesystem::path mine = folder / "mine.lockvale4";
  const std::filesystem::path other = folder / "other.lockvale4";
  const std::string mineBytes = lvtest::MakeWalletBytes({"Home"});
  lvtest::WriteFileBytes(mine, mineBytes);
  lvtest::WriteFileBytes(other, copy_);

  const CLV_FileMergeResult result =
      LVMergeWalletFiles(mine, other, CLV_SyncMergeMode::Merge, CLV_String(lvtest::kSyncPassword));
  const Finding finding = GetParam().finding;
  if (finding == Finding::kSound || finding == Finding::kSoundWithOldEntry) {
    ASSERT_TRUE(result.Succeeded()) << result.message;
    // The merged wallet reads whole with the password: no record it cannot read came in.
    const std::vector<std::string> titles = lvtest::TitlesOfBytes(lvtest::ReadFileBytes(mine));
    EXPECT_TRUE(std::find(titles.begin(), titles.end(), "Home") != titles.end());
    EXPECT_TRUE(std::find(titles.begin(), titles.end(), "Bank") != titles.end());
    EXPECT_TRUE(std::find(titles.begin(), titles.end(), "<damaged>") == titles.end());
    if (finding == Finding::kSoundWithOldEntry) {
      EXPECT_NE(lvtest::ReadFileBytes(other).find(lvdamage::VersionTwoRecord(lvtest::kSyncPassword)),
                std::string::npos);
    }
    return;
  }
  EXPECT_FALSE(result.Succeeded());
  EXPECT_EQ(result.status, finding == Finding::kOtherPassword ? CLV_FileMergeStatus::MastersDiffer
                                                              : CLV_FileMergeStatus::Damaged)
      << result.message;
  EXPECT_NE(result.message.find("other.lockvale4"), std::string::npos) << result.message;
  EXPECT_EQ(lvtest::ReadFileBytes(mine), mineBytes);
  EXPECT_EQ(lvtest::ReadFileBytes(other), copy_);
}

INSTANTIATE_TEST_SUITE_P(Copies, IncomingCopy, ::testing::ValuesIn(lvdamage::DamageCases()),
                         [](const ::testing::TestParamInfo<DamageCase>& copy) {
                           return std::string(copy.param.name);
                         });

}  // namespace
