// The merge of two wallets kept encrypted: the masters check, the four modes, deletions and the
// two entry passes on the cases that matter, with wallets made by the wallet's own writer under
// one password and read back as synchronization reads them.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "MergeTestWallets.h"
#include "runtime/CLV_Exception.h"
#include "sync/CLV_Synchronize.h"

namespace {

using lvtest::DeletionIds;
using lvtest::EntryIds;
using lvtest::EntryTitles;
using lvtest::MergeWalletSpec;
using lvtest::ReadDecrypted;
using lvtest::ReadKeptEncrypted;
using lvtest::WriteMergeWallet;
using lvtest::WrittenBytes;
using Ids = std::vector<std::string>;

using lvtest::kU1;
using lvtest::kU2;
using lvtest::kU3;

// Two wallets read kept-encrypted, with the bytes they were read from.
class Merge : public ::testing::Test {
 protected:
  void Load(const MergeWalletSpec& first, const MergeWalletSpec& second) {
    firstBytes_ = WriteMergeWallet(first);
    secondBytes_ = WriteMergeWallet(second);
    ReadKeptEncrypted(first_, firstBytes_);
    ReadKeptEncrypted(second_, secondBytes_);
  }
  void Run(CLV_SyncMergeMode mode = CLV_SyncMergeMode::Merge) {
    CLV_Synchronize merge(first_, second_, mode);
  }

  // The titles of a merged document, written and read back with the password.
  static Ids TitlesAfterWriting(CLV_Document& merged) {
    CLV_Document reader;
    ReadDecrypted(reader, WrittenBytes(merged));
    return EntryTitles(reader);
  }

  // Both documents hold the very same deletion objects.
  void ExpectSharedDeletions() const {
    ASSERT_EQ(first_.Deletions().Count(), second_.Deletions().Count());
    for (uint32_t i = 0; i < first_.Deletions().Count(); ++i)
      EXPECT_EQ(first_.Deletions()[i], second_.Deletions()[i]) << "deletion " << i;
  }

  void ExpectIdentitiesExchanged() const {
    EXPECT_EQ(first_.PartnerUUID(), second_.DocumentUUID());
    EXPECT_EQ(second_.PartnerUUID(), first_.DocumentUUID());
    EXPECT_FALSE(first_.DocumentUUID().IsEmpty());
  }

  CLV_Document first_{true};
  CLV_Document second_{true};
  std::vector<uint8_t> firstBytes_;
  std::vector<uint8_t> secondBytes_;
};

TEST_F(Merge, DifferentMasterPasswordsRaiseCode9AndChangeNothing) {
  MergeWalletSpec first{{{kU1, "Bank", "a"}}, {kU3}};
  MergeWalletSpec second{{{kU2, "Mail", "b"}}, {kU1}};
  second.password = "another password";
  Load(first, second);
  for (const auto mode : {CLV_SyncMergeMode::Merge, CLV_SyncMergeMode::FirstTakesSecond,
                          CLV_SyncMergeMode::SecondTakesFirst, CLV_SyncMergeMode::EntriesUntouched}) {
    try {
      Run(mode);
      ADD_FAILURE() << "no exception for mode " << static_cast<int>(mode);
    } catch (const CLV_Exception& error) {
      EXPECT_EQ(error.Code(), 9);
      EXPECT_EQ(error.File().ToStdString(), "CLV_Synchronize");
      EXPECT_EQ(error.Function().ToStdString(), "CLV_Synchronize::VerifyMastersCompatible");
      EXPECT_TRUE(error.Message().IsEmpty());
    }
    EXPECT_EQ(WrittenBytes(first_), firstBytes_);
    EXPECT_EQ(WrittenBytes(second_), secondBytes_);
  }
}

TEST_F(Merge, TwoEmptyWalletsOnlyLearnEachOther) {
  MergeWalletSpec first;
  first.documentUUID = kU1;
  MergeWalletSpec second;
  second.documentUUID = kU2;
  Load(first, second);
  Run();
  EXPECT_EQ(first_.AllEntries().Count(), 0u);
  EXPECT_EQ(second_.AllEntries().Count(), 0u);
  EXPECT_EQ(first_.Deletions().Count(), 0u);
  ExpectIdentitiesExchanged();
  // The files differ from what was read only in the partner UUID, the last item of an empty
  // wallet: an empty string became the other's 36-character UUID.
  auto expected = [](std::vector<uint8_t> bytes, const std::string& partner) {
    bytes.resize(bytes.size() - 4);
    bytes.insert(bytes.end(), {0, 0, 0, 36});
    bytes.insert(bytes.end(), partner.begin(), partner.end());
    return bytes;
  };
  EXPECT_EQ(WrittenBytes(first_), expected(firstBytes_, kU2));
  EXPECT_EQ(WrittenBytes(second_), expected(secondBytes_, kU1));
}

TEST_F(Merge, EntryDeletedOnOneSideLeavesTheOther) {
  Load({{{kU1, "Mail", "deleted in B"}, {kU2, "Bank", "kept"}}, {}}, {{{kU2, "Bank", "kept"}}, {kU1}});
  Run();
  EXPECT_EQ(EntryIds(first_), Ids{kU2 + "/Bank"});
  EXPECT_EQ(EntryIds(second_), Ids{kU2 + "/Bank"});
  EXPECT_EQ(DeletionIds(first_), Ids{kU1});
  ExpectSharedDeletions();
  EXPECT_EQ(TitlesAfterWriting(first_), Ids{"kept"});
}

TEST_F(Merge, SameUUIDAndCategoryIsOneVersionWhateverTheSecrets) {
  Load({{{kU1, "Bank", "first body"}}, {}}, {{{kU1, "Bank", "second body"}}, {}});
  CLV_PasswordData* const firstEntry = first_.AllEntries()[0];
  CLV_PasswordData* const secondEntry = second_.AllEntries()[0];
  Run();
  ASSERT_EQ(first_.AllEntries().Count(), 1u);
  ASSERT_EQ(second_.AllEntries().Count(), 1u);
  EXPECT_EQ(first_.AllEntries()[0], firstEntry);
  EXPECT_EQ(second_.AllEntries()[0], secondEntry);
  EXPECT_EQ(TitlesAfterWriting(first_), Ids{"first body"});
  EXPECT_EQ(TitlesAfterWriting(second_), Ids{"second body"});
}

TEST_F(Merge, DifferentCategoriesEndUpTwiceInEachWallet) {
  Load({{{kU1, "Bank", "banking"}}, {}}, {{{kU1, "Mail", "mailing"}}, {}});
  Run();
  EXPECT_EQ(EntryIds(first_), (Ids{kU1 + "/Bank", kU1 + "/Mail"}));
  EXPECT_EQ(EntryIds(second_), (Ids{kU1 + "/Mail", kU1 + "/Bank"}));
  EXPECT_EQ(TitlesAfterWriting(first_), (Ids{"banking", "mailing"}));
  EXPECT_EQ(TitlesAfterWriting(second_), (Ids{"mailing", "banking"}));
}

// Two versions of one entry, already on both sides after an earlier merge: each version is
// found on the other side (not only the first entry of its UUID), so merging again adds nothing,
// however often the wallets are merged.
TEST_F(Merge, TwoVersionsOfOneEntryOnBothSidesGainNoCopyAtLaterMerges) {
  Load({{{kU1, "Bank", "banking"}, {kU1, "Mail", "mailing"}}, {}},
       {{{kU1, "Bank", "banking"}, {kU1, "Mail", "mailing"}, {kU2, "", "new"}}, {}});
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("merge " + std::to_string(round + 1));
    Run();
    EXPECT_EQ(EntryIds(first_), (Ids{kU1 + "/Bank", kU1 + "/Mail", kU2 + "/"}));
    EXPECT_EQ(EntryIds(second_), (Ids{kU1 + "/Bank", kU1 + "/Mail", kU2 + "/"}));
  }
  // A version only one side holds still travels, beside the versions both hold.
  Load({{{kU1, "Mail", "mailing"}, {kU1, "Web", "web"}}, {}},
       {{{kU1, "Bank", "banking"}, {kU1, "Mail", "mailing"}}, {}});
  Run();
  EXPECT_EQ(EntryIds(first_), (Ids{kU1 + "/Mail", kU1 + "/Web", kU1 + "/Bank"}));
  EXPECT_EQ(EntryIds(second_), (Ids{kU1 + "/Bank", kU1 + "/Mail", kU1 + "/Web"}));
  EXPECT_EQ(TitlesAfterWriting(first_), (Ids{"mailing", "web", "banking"}));
}

TEST_F(Merge, NewEntriesOfEachSideAreAppendedInOrder) {
  Load({{{kU1, "", "one"}, {kU2, "", "two"}}, {}}, {{{kU3, "Web", "three"}, {kU1, "", "one"}}, {}});
  Run();
  EXPECT_EQ(EntryIds(first_), (Ids{kU1 + "/", kU2 + "/", kU3 + "/Web"}));
  EXPECT_EQ(EntryIds(second_), (Ids{kU3 + "/Web", kU1 + "/", kU2 + "/"}));
}

TEST_F(Merge, DeletionUUIDsDifferingInCaseAreOneDeletionTheFirstWalletsSurvives) {
  std::string upper = kU3;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  Load({{}, {kU3, kU2}}, {{}, {upper, kU1}});
  CLV_Deletion* const firstsOwn = first_.Deletions()[0];
  Run();
  // Sorted without regard to case: kU1 < kU2 < kU3; of kU3 and its upper-case twin the first
  // wallet's stays.
  EXPECT_EQ(DeletionIds(first_), (Ids{kU1, kU2, kU3}));
  EXPECT_EQ(first_.Deletions()[2], firstsOwn);
  ExpectSharedDeletions();
}

TEST_F(Merge, EntryUUIDsDifferingInCaseAreDifferentEntriesButDeletionsIgnoreCase) {
  std::string upper1 = kU1;
  std::string upper2 = kU2;
  for (std::string* text : {&upper1, &upper2}) {
    for (char& c : *text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  // kU1 lives on both sides in different letter case: two entries. kU2 exists only in the first
  // wallet and the second deleted it under its upper-case spelling: it goes.
  Load({{{kU1, "", "lower"}, {kU2, "", "deleted"}}, {}}, {{{upper1, "", "upper"}}, {upper2}});
  Run();
  EXPECT_EQ(EntryIds(first_), (Ids{kU1 + "/", upper1 + "/"}));
  EXPECT_EQ(EntryIds(second_), (Ids{upper1 + "/", kU1 + "/"}));
  EXPECT_EQ(TitlesAfterWriting(first_), (Ids{"lower", "upper"}));
}

TEST_F(Merge, EntryOnBothSidesSurvivesADeletionOfItsUUID) {
  Load({{{kU1, "Bank", "kept"}}, {kU1}}, {{{kU1, "Bank", "kept"}}, {}});
  Run();
  EXPECT_EQ(EntryIds(first_), Ids{kU1 + "/Bank"});
  EXPECT_EQ(EntryIds(second_), Ids{kU1 + "/Bank"});
  EXPECT_EQ(DeletionIds(second_), Ids{kU1});
}

TEST_F(Merge, AnEditTravelsAsDeletionAndNewEntry) {
  // One wallet, copied to two places; the copy at the first place has one entry edited.
  const std::vector<uint8_t> original =
      WriteMergeWallet({{{kU1, "Bank", "old title"}, {kU2, "", "other"}}, {}});
  CLV_Document editor;
  ReadDecrypted(editor, original);
  editor.AllEntries()[0]->SetField(kLVFieldTitle, CLV_String("new title"));
  const std::string newUUID = editor.AllEntries()[0]->UUID().ToStdString();
  ASSERT_NE(newUUID, kU1);
  ReadKeptEncrypted(first_, WrittenBytes(editor));
  ReadKeptEncrypted(second_, original);
  Run();
  EXPECT_EQ(EntryIds(first_), (Ids{newUUID + "/Bank", kU2 + "/"}));
  EXPECT_EQ(EntryIds(second_), (Ids{kU2 + "/", newUUID + "/Bank"}));
  EXPECT_EQ(DeletionIds(second_), Ids{kU1});
  EXPECT_EQ(TitlesAfterWriting(second_), (Ids{"other", "new title"}));
}

TEST_F(Merge, FirstTakesSecondEvenWhenTheSecondIsEmpty) {
  Load({{{kU1, "Bank", "gone"}}, {kU2}}, {{}, {}});
  Run(CLV_SyncMergeMode::FirstTakesSecond);
  EXPECT_EQ(first_.AllEntries().Count(), 0u);
  EXPECT_EQ(first_.Deletions().Count(), 0u);
  ExpectIdentitiesExchanged();
}

TEST_F(Merge, TakingOverSharesTheEntriesAndMarksThemSynchronized) {
  for (const auto mode : {CLV_SyncMergeMode::FirstTakesSecond, CLV_SyncMergeMode::SecondTakesFirst}) {
    first_.AllEntries().RemoveAllObjects();
    second_.AllEntries().RemoveAllObjects();
    Load({{{kU1, "Bank", "first's"}}, {kU3}}, {{{kU2, "Mail", "second's"}, {kU3, "", "x"}}, {kU1}});
    const bool firstTakes = mode == CLV_SyncMergeMode::FirstTakesSecond;
    CLV_Document& target = firstTakes ? first_ : second_;
    CLV_Document& source = firstTakes ? second_ : first_;
    const Ids sourceEntries = EntryIds(source);
    const Ids sourceDeletions = DeletionIds(source);
    for (const CLV_PasswordData* entry : source.AllEntries()) ASSERT_TRUE(entry->ChangedSinceSync());
    Run(mode);
    EXPECT_EQ(EntryIds(target), sourceEntries);
    EXPECT_EQ(DeletionIds(target), sourceDeletions);
    ExpectSharedDeletions();
    for (uint32_t i = 0; i < source.AllEntries().Count(); ++i) {
      EXPECT_EQ(target.AllEntries()[i], source.AllEntries()[i]);
      EXPECT_FALSE(source.AllEntries()[i]->ChangedSinceSync());
    }
    ExpectIdentitiesExchanged();
  }
}

TEST_F(Merge, EntriesUntouchedOnlyExchangesIdentities) {
  Load({{{kU1, "Bank", "a"}}, {kU2}}, {{{kU2, "Mail", "b"}}, {kU1}});
  Run(CLV_SyncMergeMode::EntriesUntouched);
  EXPECT_EQ(EntryIds(first_), Ids{kU1 + "/Bank"});
  EXPECT_EQ(EntryIds(second_), Ids{kU2 + "/Mail"});
  EXPECT_EQ(DeletionIds(first_), Ids{kU2});
  EXPECT_EQ(DeletionIds(second_), Ids{kU1});
  ExpectIdentitiesExchanged();
}

TEST_F(Merge, AnyOtherModeValueMerges) {
  const MergeWalletSpec first{{{kU1, "Bank", "a"}, {kU3, "", "c"}}, {kU2}};
  const MergeWalletSpec second{{{kU2, "Mail", "b"}, {kU1, "Mail", "a2"}}, {kU3}};
  Load(first, second);
  Run(CLV_SyncMergeMode::Merge);
  const Ids mergedFirst = EntryIds(first_);
  const Ids mergedSecond = EntryIds(second_);
  EXPECT_EQ(mergedFirst, (Ids{kU1 + "/Bank", kU1 + "/Mail"}));
  for (const int32_t value : {4, -1, 1000}) {
    CLV_Document first2(true);
    CLV_Document second2(true);
    ReadKeptEncrypted(first2, firstBytes_);
    ReadKeptEncrypted(second2, secondBytes_);
    CLV_Synchronize merge(first2, second2, static_cast<CLV_SyncMergeMode>(value));
    EXPECT_EQ(EntryIds(first2), mergedFirst) << value;
    EXPECT_EQ(EntryIds(second2), mergedSecond) << value;
  }
}

TEST_F(Merge, AWalletIsNotMergedWithItself) {
  Load({{{kU1, "Bank", "a"}, {kU1, "Mail", "b"}}, {}}, {{}, {}});
  try {
    CLV_Synchronize merge(first_, first_, CLV_SyncMergeMode::Merge);
    ADD_FAILURE() << "no exception";
  } catch (const CLV_Exception& error) {
    EXPECT_EQ(error.Message().ToStdString(), "can't merge a document with itself");
  }
  EXPECT_EQ(WrittenBytes(first_), firstBytes_);
}

TEST_F(Merge, ATwoWayMergeNeedsWalletsKeptEncrypted) {
  // Decrypted wallets drop the reference buffer they read (the next write makes a fresh one), so
  // two of them pass the masters check; their entries would compare by title, not by version.
  const std::vector<uint8_t> firstBytes = WriteMergeWallet({{{kU1, "Bank", "a"}}, {}});
  const std::vector<uint8_t> secondBytes = WriteMergeWallet({{{kU2, "Bank", "b"}}, {kU1}});
  CLV_Document first;
  CLV_Document second;
  ReadDecrypted(first, firstBytes);
  ReadDecrypted(second, secondBytes);
  try {
    CLV_Synchronize merge(first, second, CLV_SyncMergeMode::Merge);
    ADD_FAILURE() << "no exception";
  } catch (const CLV_Exception& error) {
    EXPECT_EQ(error.Message().ToStdString(), "documents to merge must keep their entries encrypted");
    EXPECT_EQ(error.Function().ToStdString(), "CLV_Synchronize::CLV_Synchronize");
  }
  EXPECT_EQ(EntryIds(first), Ids{kU1 + "/Bank"});
  EXPECT_EQ(EntryIds(second), Ids{kU2 + "/Bank"});
  EXPECT_EQ(DeletionIds(first), Ids{});
  EXPECT_TRUE(first.PartnerUUID().IsEmpty());
  // A decrypted wallet against a kept-encrypted one fails the masters check already.
  Load({{{kU1, "Bank", "a"}}, {}}, {{}, {}});
  try {
    CLV_Synchronize merge(first_, second, CLV_SyncMergeMode::Merge);
    ADD_FAILURE() << "no exception";
  } catch (const CLV_Exception& error) {
    EXPECT_EQ(error.Code(), 9);
  }
}

TEST_F(Merge, StatisticsCountWhatMoved) {
  Load({{{kU1, "", "a"}, {kU2, "", "b"}}, {}}, {{{kU3, "", "c"}}, {kU2}});
  CLV_Synchronize merge(first_, second_, CLV_SyncMergeMode::Merge);
  EXPECT_EQ(merge.AddedToSecond(), 1u);     // kU1
  EXPECT_EQ(merge.RemovedFromFirst(), 1u);  // kU2
  EXPECT_EQ(merge.AddedToFirst(), 1u);      // kU3
  EXPECT_EQ(merge.RemovedFromSecond(), 0u);
}

}  // namespace
