// Whole sync runs between computers that share one remote folder: real wallet files in
// temporary folders, the driver on its own sync thread, a scripted user interface, and an
// in-memory remote folder that answers like a WebDAV server (ETags, conditional writes).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "MemoryRemote.h"
#include "MemoryRemoteSource.h"
#include "SyncTestFolder.h"
#include "SyncWallets.h"
#include "runtime/CLV_System.h"

namespace {

using lvtest::kLockPath;
using lvtest::kMasterPath;
using lvtest::kRemoteFolder;
using lvtest::SyncComputer;
using lvtest::Titles;
using lvtest::TitlesOfBytes;
using Names = std::vector<std::string>;

// `kRemoteWallet` is built by plain concatenation of the remote sync folder and the wallet's name.
const std::string kWallet = "Personal.lockvale4";
const std::string kRemoteWallet = kRemoteFolder + kWallet;

// Each test gets a temporary folder holding its preference file and one in-memory remote in which
// only the base folder exists. The sync folder itself is made by the first run or by the test.
// `factory_` is built from `remote_`, and members are initialized in declaration order, so
// `remote_` must stay declared before it.
class SyncRuns : public ::testing::Test {
 protected:
  // The preference file is set before any computer starts, so the sources and times the driver
  // saves land in this test's folder.
  SyncRuns() {
    CLV_System::SetPreferenceFile(folder_ / "prefs");
    remote_.MakeFolder(lvtest::kRemoteBase);
  }

  // Each computer gets its own subfolder and shares the fixture's remote through the factory. Its
  // identity is both the requester name in the remote's log and what its lock file holds, for
  // example "A". A short settle time keeps the tests that wait out the lock's settle time brief.
  std::unique_ptr<SyncComputer> Start(const std::string& identity) {
    auto computer =
        std::make_unique<SyncComputer>(identity, folder_ / identity, factory_, lvtest::WebDAVSource());
    EXPECT_EQ(computer->FirstPage(), StepRecentSyncs);
    // The driver waits on its first page: its settings are the test's to change.
    computer->Driver().lockSettle = std::chrono::milliseconds(20);
    return computer;
  }

  // Compares whole request lines, for example "PUT <path> [if-absent]" for a create-only-if-absent
  // upload.
  bool Requested(const std::string& who, const std::string& line) const {
    for (const std::string& request : remote_.Log(who)) {
      if (request == line) return true;
    }
    return false;
  }
  // `rfind` with position 0 only tests the prefix, so every request line that starts with "PUT "
  // counts.
  int Puts(const std::string& who) const {
    int puts = 0;
    for (const std::string& request : remote_.Log(who)) puts += request.rfind("PUT ", 0) == 0 ? 1 : 0;
    return puts;
  }

  SyncTestFolder folder_;
  MemoryRemote remote_;
  lvtest::RemoteFactory factory_{remote_};
};

TEST_F(SyncRuns, FirstComputerCreatesTheFolderAndUploadsTheSecondGetsANewWallet) {
  auto a = Start("A");
  lvtest::WriteWallet(a->Offer(kWallet), {"mail", "bank"});
  const std::string aBytes = lvtest::ReadFileBytes(a->Wallet(kWallet));

  // The remote starts with only the base folder, so this run creates the sync folder, takes the
  // lock, uploads and gives the lock back.
  EXPECT_EQ(a->QuickSync(), StepResults);
  EXPECT_TRUE(a->UI().reportedErrors.empty());
  EXPECT_TRUE(remote_.HasFolder(kRemoteFolder));
  EXPECT_EQ(remote_.Read(kRemoteWallet), aBytes);  // a local-only wallet is copied as it is
  EXPECT_FALSE(remote_.Has(kLockPath));
  // The lock is created only if absent, a new wallet only if nobody created it meanwhile.
  EXPECT_TRUE(Requested("A", "PUT " + kLockPath + " [if-absent]"));
  EXPECT_TRUE(Requested("A", "PUT " + kRemoteWallet + " [if-absent]"));
  EXPECT_TRUE(Requested("A", "DELETE " + kLockPath));
  EXPECT_TRUE(a->UI().LastRunLogged("11:"));
  EXPECT_TRUE(a->UI().LastRunLogged("16:"));
  // The wallet's use is bracketed by one start notice and one end notice.
  EXPECT_EQ(a->UI().fileUse, (Names{"start " + kWallet, "end " + kWallet}));
  // A successful run stores a non-zero sync time in the source.
  EXPECT_GT(a->Sources().sources[0]->lastSyncTime, 0u);

  auto b = Start("B");
  EXPECT_EQ(b->QuickSync(), StepResults);
  EXPECT_TRUE(b->UI().reportedErrors.empty());
  // B has no local wallet, so the remote one is written at B's wallet path, and that is the only
  // file B writes.
  EXPECT_EQ(b->UI().writtenFiles, Names{b->Wallet(kWallet).string()});
  EXPECT_EQ(Titles(b->Wallet(kWallet)), (Names{"bank", "mail"}));
  EXPECT_TRUE(b->UI().LastRunLogged("10:" + b->Wallet(kWallet).string()));
  EXPECT_EQ(Puts("B"), 1);  // only the lock: nothing to upload
}

TEST_F(SyncRuns, ChangesAndDeletionsOfBothComputersEndInBothWallets) {
  auto a = Start("A");
  auto b = Start("B");
  lvtest::WriteWallet(a->Offer(kWallet), {"mail", "bank", "shop"});
  ASSERT_EQ(a->QuickSync(), StepResults);
  ASSERT_EQ(b->QuickSync(), StepResults);
  ASSERT_EQ(Titles(b->Wallet(kWallet)), (Names{"bank", "mail", "shop"}));

  lvtest::DeleteEntry(a->Wallet(kWallet), "bank");
  lvtest::AddEntry(a->Wallet(kWallet), "news");
  lvtest::RenameEntry(b->Wallet(kWallet), "mail", "email");
  lvtest::DeleteEntry(b->Wallet(kWallet), "shop");
  lvtest::AddEntry(b->Wallet(kWallet), "games");

  // A uploads its own edits, B merges them with its edits and uploads the result, and A's second
  // run fetches B's merge. After these three runs all three copies agree.
  ASSERT_EQ(a->QuickSync(), StepResults);
  ASSERT_EQ(b->QuickSync(), StepResults);
  ASSERT_EQ(a->QuickSync(), StepResults);
  const Names expected{"email", "games", "news"};
  EXPECT_EQ(Titles(a->Wallet(kWallet)), expected);
  EXPECT_EQ(Titles(b->Wallet(kWallet)), expected);
  EXPECT_EQ(TitlesOfBytes(remote_.Read(kRemoteWallet)), expected);
  EXPECT_TRUE(a->UI().reportedErrors.empty());
  EXPECT_TRUE(b->UI().reportedErrors.empty());
  EXPECT_TRUE(b->UI().LastRunLogged("9:0"));
}

// The lock holds another installation's name, "C". The run must touch neither side, and it
// switches to the stored-source wizard so the user sees the login page with the error.
TEST_F(SyncRuns, LockOfAnotherInstallationStopsTheRunWithCode44UntilTheUserBreaksIt) {
  auto a = Start("A");
  lvtest::WriteWallet(a->Offer(kWallet), {"local"});
  const std::string localBytes = lvtest::ReadFileBytes(a->Wallet(kWallet));
  remote_.MakeFolder(kRemoteFolder);
  remote_.Store(kRemoteWallet, lvtest::MakeWalletBytes({"remote"}));
  remote_.Store(kLockPath, "C");
  const auto before = remote_.Files();

  // The quick run stops and shows the login page again, with the error.
  EXPECT_EQ(a->QuickSync(), StepWebDAVLogin);
  EXPECT_EQ(a->UI().reportedErrors, std::vector<int32_t>{kLVSyncLockedByOther});
  EXPECT_EQ(remote_.Files(), before);
  EXPECT_EQ(lvtest::ReadFileBytes(a->Wallet(kWallet)), localBytes);
  EXPECT_EQ(Puts("A"), 0);
  EXPECT_EQ(a->UI().LastRunLog().back(), "7:error 44");
  EXPECT_EQ(a->Driver().runMode, kLVRunWizardStoredSource);

  // Breaking the lock runs the step again; the run now shows its pages.
  EXPECT_EQ(a->UI().Next([](CLV_SyncDriver& driver) { driver.lockFile.override = true; }), StepMatchFiles);
  EXPECT_EQ(remote_.Read(kLockPath), "A");
  EXPECT_EQ(a->UI().Next(), StepResults);
  // With the lock broken, both wallets' entries end up on both sides.
  EXPECT_EQ(Titles(a->Wallet(kWallet)), (Names{"local", "remote"}));
  EXPECT_EQ(TitlesOfBytes(remote_.Read(kRemoteWallet)), (Names{"local", "remote"}));
  EXPECT_FALSE(remote_.Has(kLockPath));
}

// `beforeRequest` runs before the remote answers each request. Here the folder appears just before
// A's own create request, and finding the folder already there must not fail the run.
TEST_F(SyncRuns, ASyncFolderThatAnotherComputerMadeSinceTheListingServesTheRun) {
  auto a = Start("A");
  lvtest::WriteWallet(a->Offer(kWallet), {"mail"});
  remote_.beforeRequest = [this](const MemoryRemote::Request& request) {
    if (request.method == "MKCOL" && request.who == "A") remote_.MakeFolder(kRemoteFolder);
  };
  EXPECT_EQ(a->QuickSync(), StepResults);
  EXPECT_TRUE(a->UI().reportedErrors.empty());
  EXPECT_EQ(TitlesOfBytes(remote_.Read(kRemoteWallet)), Names{"mail"});
}

TEST_F(SyncRuns, ALockFileGoneSinceTheListingIsTakenLikeAnAbsentOne) {
  auto a = Start("A");
  lvtest::WriteWallet(a->Offer(kWallet), {"mail"});
  remote_.MakeFolder(kRemoteFolder);
  remote_.Store(kLockPath, "B");
  bool given = false;
  remote_.beforeRequest = [&](const MemoryRemote::Request& request) {
    // B finishes its run and gives the lock back between A's listing and A's look at the lock.
    if (!given && request.method == "GET" && request.path == kLockPath && request.who == "A") {
      given = true;
      remote_.Remove(MemoryRemote::Request{"B", "DELETE", kLockPath, ""});
    }
  };
  EXPECT_EQ(a->QuickSync(), StepResults);
  EXPECT_TRUE(a->UI().reportedErrors.empty());
  EXPECT_TRUE(Requested("A", "PUT " + kLockPath + " [if-absent]"));
  EXPECT_EQ(TitlesOfBytes(remote_.Read(kRemoteWallet)), Names{"mail"});
  EXPECT_FALSE(remote_.Has(kLockPath));
}

TEST_F(SyncRuns, ALockFileWrittenWithinTheSettleTimeIsNeitherDeletedNorOverwritten) {
  auto a = Start("A");
  lvtest::WriteWallet(a->Offer(kWallet), {"mail"});
  remote_.MakeFolder(kRemoteFolder);
  remote_.Store(kLockPath, "");  // another computer is writing it
  int looks = 0;
  remote_.beforeRequest = [&](const MemoryRemote::Request& request) {
    // `looks` advances only on A's reads of the lock, because the condition before it
    // short-circuits. On the second read, the file that was first empty has been filled with "C",
    // and A must then report the lock without deleting or overwriting it.
    if (request.method == "GET" && request.path == kLockPath && request.who == "A" && ++looks == 2)
      remote_.Store(kLockPath, "C");
  };
  EXPECT_EQ(a->QuickSync(), StepWebDAVLogin);
  EXPECT_EQ(a->UI().reportedErrors, std::vector<int32_t>{kLVSyncLockedByOther});
  EXPECT_FALSE(Requested("A", "DELETE " + kLockPath));
  EXPECT_EQ(remote_.Read(kLockPath), "C");
  EXPECT_FALSE(remote_.Has(kRemoteWallet));
}

TEST_F(SyncRuns, AnEmptyLockFileLeftBehindGoesAfterTheSettleTime) {
  // A computer killed between creating the lock file and writing it (a write lock on an absent
  // file makes an empty one) must not block the source for good.
  auto a = Start("A");
  lvtest::WriteWallet(a->Offer(kWallet), {"mail"});
  remote_.MakeFolder(kRemoteFolder);
  // An empty lock file that stays empty past the settle time is removed, and the run goes on.
  remote_.Store(kLockPath, "");
  EXPECT_EQ(a->QuickSync(), StepResults);
  EXPECT_TRUE(a->UI().reportedErrors.empty());
  EXPECT_EQ(TitlesOfBytes(remote_.Read(kRemoteWallet)), Names{"mail"});
  EXPECT_FALSE(remote_.Has(kLockPath));
}

TEST_F(SyncRuns, OnAServerWithoutConditionsTheLockFolderKeepsASecondRunOut) {
  // B takes the lock between A's listing and A's taking it; the server would let A's lock file
  // overwrite B's.
  remote_.honourConditions = false;
  auto a = Start("A");
  lvtest::WriteWallet(a->Offer(kWallet), {"mail"});
  remote_.MakeFolder(kRemoteFolder);
  bool taken = false;
  remote_.beforeRequest = [&](const MemoryRemote::Request& request) {
    if (request.who != "A" || taken || request.method == "PROPFIND") return;
    taken = true;
    remote_.MakeFolder(kRemoteFolder + ".SyncLock/");
    remote_.Store(kLockPath, "B");
  };
  EXPECT_EQ(a->QuickSync(), StepWebDAVLogin);
  EXPECT_EQ(a->UI().reportedErrors, std::vector<int32_t>{kLVSyncLockedByOther});
  EXPECT_EQ(remote_.Read(kLockPath), "B");
  EXPECT_FALSE(remote_.Has(kRemoteWallet));
}

TEST_F(SyncRuns, ALockFolderLeftByAKilledRunIsTakenOverAndGivenBack) {
  auto a = Start("A");
  lvtest::WriteWallet(a->Offer(kWallet), {"mail"});
  remote_.MakeFolder(kRemoteFolder);
  // A lock folder with no lock file inside is taken over, and the run removes it at its end.
  remote_.MakeFolder(kRemoteFolder + ".SyncLock/");
  EXPECT_EQ(a->QuickSync(), StepResults);
  EXPECT_TRUE(a->UI().reportedErrors.empty());
  EXPECT_EQ(TitlesOfBytes(remote_.Read(kRemoteWallet)), Names{"mail"});
  EXPECT_FALSE(remote_.Has(kLockPath));
  EXPECT_FALSE(remote_.HasFolder(kRemoteFolder + ".SyncLock/"));
}

TEST_F(SyncRuns, ALockBrokenDuringTheRunEndsItAsFailedAndLeavesTheOthersLock) {
  auto a = Start("A");
  lvtest::WriteWallet(a->Offer(kWallet), {"mail"});
  remote_.MakeFolder(kRemoteFolder);
  // When A uploads the wallet, C's name replaces A's in the lock. The run must fail with the
  // taken-over code and leave C's lock in place.
  remote_.beforeRequest = [&](const MemoryRemote::Request& request) {
    if (request.who == "A" && request.method == "PUT" && request.path == kRemoteWallet)
      remote_.Store(kLockPath, "C");  // C broke A's lock
  };
  EXPECT_NE(a->QuickSync(), StepResults);
  EXPECT_EQ(a->UI().reportedErrors, std::vector<int32_t>{kLVSyncLockTakenOver});
  EXPECT_EQ(remote_.Read(kLockPath), "C");
}

TEST_F(SyncRuns, AnUploadTheSourceNoLongerHoldsIsAFailureNotASuccess) {
  auto a = Start("A");
  lvtest::WriteWallet(a->Offer(kWallet), {"mail"});
  remote_.MakeFolder(kRemoteFolder);
  bool uploaded = false;
  // `uploaded` is updated after the check, so A's download before its upload is left alone. Only
  // A's read of the wallet after its upload finds other bytes, and that is recorded as a failure
  // with the wallet's name as its detail, while the run still reaches its results.
  remote_.beforeRequest = [&](const MemoryRemote::Request& request) {
    if (request.who != "A" || request.path != kRemoteWallet) return;
    // Another computer's upload replaces A's before A's run ends.
    if (uploaded && request.method == "GET") remote_.Store(kRemoteWallet, "another computer's wallet");
    uploaded = uploaded || request.method == "PUT";
  };
  EXPECT_EQ(a->QuickSync(), StepResults);
  ASSERT_EQ(a->Driver().RunFailures().size(), 1u);
  EXPECT_EQ(a->Driver().RunFailures().front().Code(), kLVSyncUploadNotKept);
  EXPECT_EQ(a->Driver().RunFailures().front().Detail().ToStdString(), kWallet);
  EXPECT_EQ(a->UI().LastRunLog().back(), "7:error " + std::to_string(kLVSyncUploadNotKept));
  EXPECT_TRUE(a->UI().LastRunLogged("22:" + std::to_string(kLVSyncUploadNotKept)));
  EXPECT_FALSE(remote_.Has(kLockPath));
}

TEST_F(SyncRuns, AFileListedMoreThanOnceIsFetchedOnce) {
  auto a = Start("A");
  lvtest::WriteWallet(a->Offer(kWallet), {"mail"});
  remote_.MakeFolder(kRemoteFolder);
  remote_.Store(kRemoteWallet, lvtest::MakeWalletBytes({"remote"}));
  // Each file appears 50 times in the listing, yet the wallet is read only twice.
  remote_.listEachFileTimes = 50;
  EXPECT_EQ(a->QuickSync(), StepResults);
  int gets = 0;
  for (const std::string& line : remote_.Log("A")) gets += line == "GET " + kRemoteWallet ? 1 : 0;
  EXPECT_EQ(gets, 2);  // the download, and the look after the upload
  EXPECT_EQ(TitlesOfBytes(remote_.Read(kRemoteWallet)), (Names{"mail", "remote"}));
}

TEST_F(SyncRuns, ALockTakenBetweenListingAndWritingIsNotOverwritten) {
  auto a = Start("A");
  lvtest::WriteWallet(a->Offer(kWallet), {"local"});
  remote_.MakeFolder(kRemoteFolder);
  // C's lock is stored just before A's create-only-if-absent upload of the lock arrives. The
  // honoured condition refuses A's upload, so A reports the lock and writes no wallet.
  remote_.beforeRequest = [this](const MemoryRemote::Request& request) {
    if (request.method == "PUT" && request.path == kLockPath && request.who == "A")
      remote_.Store(kLockPath, "C");
  };
  EXPECT_EQ(a->QuickSync(), StepWebDAVLogin);
  EXPECT_EQ(a->UI().reportedErrors, std::vector<int32_t>{kLVSyncLockedByOther});
  EXPECT_EQ(remote_.Read(kLockPath), "C");
  EXPECT_FALSE(remote_.Has(kRemoteWallet));
}

TEST_F(SyncRuns, MasterResetPushesThisComputersWalletsAndTheOtherComputerTakesThem) {
  auto a = Start("A");
  auto b = Start("B");
  lvtest::WriteWallet(a->Offer(kWallet), {"kept", "dropped"});
  ASSERT_EQ(a->QuickSync(), StepResults);
  ASSERT_EQ(b->QuickSync(), StepResults);
  lvtest::DeleteEntry(a->Wallet(kWallet), "dropped");
  lvtest::AddEntry(b->Wallet(kWallet), "only on B");

  // A is made master: the login page, then the reset page while the source is held.
  EXPECT_EQ(a->WizardSync(true), StepWebDAVLogin);
  EXPECT_EQ(a->UI().Next(), StepResetStart);
  EXPECT_TRUE(a->UI().reportedErrors.empty());
  EXPECT_EQ(remote_.Read(kMasterPath), "A");
  EXPECT_EQ(remote_.Read(kLockPath), "A");
  EXPECT_EQ(TitlesOfBytes(remote_.Read(kRemoteWallet)), Names{"kept"});
  EXPECT_EQ(remote_.Read(kRemoteWallet), lvtest::ReadFileBytes(a->Wallet(kWallet)));
  CLV_Document pushed(true);
  const std::string pushedBytes = remote_.Read(kRemoteWallet);
  ASSERT_EQ(
      pushed.ReadFromBlock(CLV_MemoryBlock(pushedBytes.data(), static_cast<uint32_t>(pushedBytes.size()))),
      0);
  // The pushed wallet is exactly A's file and carries no deletion records, so "dropped" leaves no
  // trace in it.
  EXPECT_EQ(pushed.Deletions().Count(), 0u);
  EXPECT_TRUE(a->UI().LastRunLogged("20:" + kWallet));
  EXPECT_TRUE(a->UI().LastRunLogged("21:"));

  // B finds the master file: no lock, nothing uploaded, its wallet replaced.
  const int bPuts = Puts("B");
  EXPECT_EQ(b->QuickSync(), StepResults);
  EXPECT_TRUE(b->UI().reportedErrors.empty());
  EXPECT_EQ(Puts("B"), bPuts);
  EXPECT_EQ(Titles(b->Wallet(kWallet)), Names{"kept"});
  EXPECT_EQ(b->Driver().currentStep, StepResults);

  // Leaving the reset page frees the source.
  EXPECT_EQ(a->UI().Next(), StepResults);
  EXPECT_FALSE(remote_.Has(kLockPath));
  EXPECT_FALSE(remote_.Has(kMasterPath));
}

// The lines the run logged for one pair: from its "5:NAME" to the next pair or the run's end.
Names PairLines(const Names& log, const std::string& name) {
  Names lines;
  bool inPair = false;
  for (const std::string& line : log) {
    if (line.rfind("5:", 0) == 0 || line.rfind("7:", 0) == 0) inPair = line == "5:" + name;
    if (inPair) lines.push_back(line);
  }
  return lines;
}

// A pair that fails does not undo the others: the run goes through every pair and ends on its
// results, which say which pair failed and end as failed. No error box interrupts it.
TEST_F(SyncRuns, AFailedUploadIsReportedAndTheOtherPairsStillSynchronize) {
  // Each refusal code gets its own folder, remote and computer, so nothing from the first pass can
  // affect the second.
  for (const int32_t refusal : {kLVSyncUploadFailed, kLVSyncTransferFailed}) {
    SCOPED_TRACE(refusal);
    SyncTestFolder home;
    MemoryRemote remote;
    remote.MakeFolder(lvtest::kRemoteBase);
    remote.MakeFolder(kRemoteFolder);
    // Only the upload of First is refused, with the code of this pass.
    remote.failPut[kRemoteFolder + "First.lockvale4"] = refusal;
    lvtest::RemoteFactory factory(remote);
    SyncComputer a("A", home.Path() / "A", factory, lvtest::WebDAVSource());
    ASSERT_EQ(a.FirstPage(), StepRecentSyncs);
    lvtest::WriteWallet(a.Offer("First.lockvale4"), {"one"});
    lvtest::WriteWallet(a.Offer("Second.lockvale4"), {"two"});

    EXPECT_EQ(a.QuickSync(), StepResults);
    EXPECT_TRUE(a.UI().reportedErrors.empty());
    const Names log = a.UI().LastRunLog();
    const Names first = PairLines(log, "First.lockvale4");
    EXPECT_NE(std::find(first.begin(), first.end(), "22:" + std::to_string(refusal)), first.end());
    EXPECT_EQ(std::find(first.begin(), first.end(), "16:"), first.end()) << "never logged as uploaded";
    const Names second = PairLines(log, "Second.lockvale4");
    EXPECT_NE(std::find(second.begin(), second.end(), "16:"), second.end());
    EXPECT_EQ(log.back(), "7:error " + std::to_string(refusal));
    // The error line closes the run's last log group, which is how the log marks the run as
    // failed.
    EXPECT_FALSE(a.UI().log[a.UI().log.Count() - 1]->open) << "the run's log ends as failed";
    ASSERT_EQ(a.Driver().RunFailures().size(), 1u);
    const CLV_Exception& failure = a.Driver().RunFailures().front();
    EXPECT_EQ(failure.Code(), refusal);
    EXPECT_EQ(failure.Detail().ToStdString(), "First.lockvale4");
    EXPECT_EQ(failure.Function().ToStdString(), "CLV_SyncDriver::SynchronizeFiles");
    EXPECT_FALSE(remote.Has(kRemoteFolder + "First.lockvale4"));
    EXPECT_EQ(TitlesOfBytes(remote.Read(kRemoteFolder + "Second.lockvale4")), Names{"two"});
    EXPECT_FALSE(remote.Has(kLockPath));
    // The sync time is stored even though one pair failed.
    EXPECT_GT(a.Sources().sources[0]->lastSyncTime, 0u);
  }
}

TEST_F(SyncRuns, AFailedLocalWriteIsReportedAndTheOtherPairsStillSynchronize) {
  auto b = Start("B");
  remote_.MakeFolder(kRemoteFolder);
  remote_.Store(kRemoteWallet, lvtest::MakeWalletBytes({"remote"}));
  lvtest::WriteWallet(b->Offer("Own.lockvale4"), {"own"});
  // The new wallet's folder does not exist: it cannot be written.
  b->UI().newWalletFolder = b->Wallet("missing folder");

  EXPECT_EQ(b->QuickSync(), StepResults);
  EXPECT_TRUE(b->UI().reportedErrors.empty());
  const std::string target = (b->Wallet("missing folder") / kWallet).string();
  EXPECT_TRUE(b->UI().LastRunLogged("23:" + target));
  EXPECT_EQ(b->UI().LastRunLog().back(), "7:error " + std::to_string(kLVErrorFileAccess));
  ASSERT_EQ(b->Driver().RunFailures().size(), 1u);
  EXPECT_EQ(b->Driver().RunFailures().front().Detail().ToStdString(), target);
  EXPECT_EQ(b->Driver().RunFailures().front().Function().ToStdString(),
            "CLV_SyncDriver::WriteToFileOrFillOpenDocument");
  EXPECT_EQ(TitlesOfBytes(remote_.Read(kRemoteFolder + "Own.lockvale4")), Names{"own"});
}

TEST_F(SyncRuns, AFailedDeleteDuringAMasterResetFailsTheResetAndTheSameComputerCanFinishIt) {
  auto a = Start("A");
  lvtest::WriteWallet(a->Offer(kWallet), {"mine"});
  remote_.MakeFolder(kRemoteFolder);
  remote_.Store(kRemoteWallet, lvtest::MakeWalletBytes({"old"}));
  // Deleting the old remote wallet during the reset fails with the transfer code. The reset
  // returns to the login page and leaves A's master file behind.
  remote_.failDelete[kRemoteWallet] = kLVSyncTransferFailed;

  EXPECT_EQ(a->WizardSync(true), StepWebDAVLogin);
  EXPECT_EQ(a->UI().Next(), StepWebDAVLogin);
  EXPECT_EQ(a->UI().reportedErrors, std::vector<int32_t>{kLVSyncTransferFailed});
  EXPECT_TRUE(a->UI().LastRunLogged("24:41"));
  EXPECT_EQ(a->UI().LastRunLog().back(), "7:error 41");
  EXPECT_EQ(remote_.Read(kMasterPath), "A");

  // The master file this computer left behind does not stop its next try.
  remote_.failDelete.clear();
  // Once deletes succeed again, the master file written by this same computer does not block it,
  // and no second error is reported.
  EXPECT_EQ(a->UI().Next(), StepResetStart);
  EXPECT_EQ(a->UI().reportedErrors.size(), 1u);
  EXPECT_EQ(TitlesOfBytes(remote_.Read(kRemoteWallet)), Names{"mine"});
  EXPECT_EQ(a->UI().Next(), StepResults);
  EXPECT_FALSE(remote_.Has(kMasterPath));
}

// Another computer's write between this run's download and upload: the upload is refused (the
// ETag changed), the new version is downloaded and merged in, and nothing is lost.
TEST_F(SyncRuns, AWalletChangedOnTheSourceDuringTheRunIsMergedAgainBeforeTheUpload) {
  // `conditional` switches both ETags and the honouring of conditions, so each pass is either a
  // server with full conditional support or one with none.
  for (const bool conditional : {true, false}) {
    SCOPED_TRACE(conditional ? "server with ETags" : "server without conditional requests");
    SyncTestFolder home;
    MemoryRemote remote;
    remote.sendETags = conditional;
    remote.honourConditions = conditional;
    remote.MakeFolder(lvtest::kRemoteBase);
    remote.MakeFolder(kRemoteFolder);
    remote.Store(kRemoteWallet, lvtest::MakeWalletBytes({"shared"}));
    lvtest::RemoteFactory factory(remote);
    SyncComputer a("A", home / "A", factory, lvtest::WebDAVSource());
    // A's wallet starts as a byte copy of the remote one, so both hold "shared".
    lvtest::WriteFileBytes(a.Offer(kWallet), remote.Read(kRemoteWallet));
    lvtest::AddEntry(a.Wallet(kWallet), "from A");
    int intrusions = 0;
    remote.beforeRequest = [&](const MemoryRemote::Request& request) {
      // `intrusions++ > 0` returns on every later upload of the wallet, so the other computer
      // writes only once, just before A's first upload.
      if (request.method != "PUT" || request.path != kRemoteWallet || intrusions++ > 0) return;
      std::string bytes = remote.Read(kRemoteWallet);
      const std::filesystem::path scratch = home / "intruder.lockvale4";
      lvtest::WriteFileBytes(scratch, bytes);
      lvtest::AddEntry(scratch, "from elsewhere");
      remote.Store(kRemoteWallet, lvtest::ReadFileBytes(scratch));
    };

    EXPECT_EQ(a.QuickSync(), StepResults);
    EXPECT_TRUE(a.UI().reportedErrors.empty());
    if (conditional) {
      const Names all{"from A", "from elsewhere", "shared"};
      EXPECT_EQ(TitlesOfBytes(remote.Read(kRemoteWallet)), all);
      EXPECT_EQ(Titles(a.Wallet(kWallet)), all);
      // With ETags, A's first upload is refused, and the run downloads again, merges and uploads,
      // logging a "26:" line for the wallet. Without them, the other computer's entry is lost.
      EXPECT_TRUE(a.UI().LastRunLogged("26:" + kWallet));
    } else {
      // Without ETags the upload is unconditional, as it always was.
      EXPECT_EQ(TitlesOfBytes(remote.Read(kRemoteWallet)), (Names{"from A", "shared"}));
      bool unconditional = false;
      for (const std::string& line : remote.Log("A")) unconditional |= line == "PUT " + kRemoteWallet;
      EXPECT_TRUE(unconditional);
    }
  }
}

TEST_F(SyncRuns, AWalletAnotherComputerPutBeforeThisRunHeldTheLockIsMergedNotOverwritten) {
  // Two first runs at once on a server without conditional requests (nginx): the other computer's
  // whole run (lock, upload of its new wallet, release) falls between this run's listing and its
  // taking the lock. What this run listed before it held the lock must not decide what it fetches.
  remote_.honourConditions = false;
  remote_.sendETags = false;
  auto a = Start("A");
  lvtest::WriteFileBytes(a->Offer(kWallet), lvtest::MakeWalletBytes({"from A"}));
  remote_.MakeFolder(kRemoteFolder);
  bool intruded = false;
  remote_.beforeRequest = [&](const MemoryRemote::Request& request) {
    // The other computer's wallet is stored once, at A's first create request, which comes after
    // A's listing.
    if (request.who != "A" || intruded || request.method != "MKCOL") return;
    intruded = true;
    remote_.Store(kRemoteWallet, lvtest::MakeWalletBytes({"from elsewhere"}));
  };

  EXPECT_EQ(a->QuickSync(), StepResults);
  EXPECT_TRUE(intruded);
  EXPECT_TRUE(a->UI().reportedErrors.empty());
  const Names both{"from A", "from elsewhere"};
  EXPECT_EQ(TitlesOfBytes(remote_.Read(kRemoteWallet)), both);
  EXPECT_EQ(Titles(a->Wallet(kWallet)), both);
}

TEST_F(SyncRuns, AWalletOpenInAWindowGetsTheMergeInTheWindowAndASkippedOneIsLeftAlone) {
  auto a = Start("A");
  lvtest::WriteWallet(a->Offer(kWallet), {"local"});
  lvtest::WriteWallet(a->Offer("Busy.lockvale4"), {"busy"});
  remote_.MakeFolder(kRemoteFolder);
  remote_.Store(kRemoteWallet, lvtest::MakeWalletBytes({"remote"}));
  const std::string onDisk = lvtest::ReadFileBytes(a->Wallet(kWallet));

  CLV_Document window;
  window.SetPassword(CLV_String(lvtest::kSyncPassword));
  ASSERT_EQ(window.ReadFromBlock(CLV_MemoryBlock(onDisk.data(), static_cast<uint32_t>(onDisk.size()))), 0);
  // Busy is skipped. The main wallet is handed to the open window with its password, so the merge
  // goes into the window: the file on disk stays the same while the remote gets the merge.
  a->UI().onFileUseStart = [&](CLV_SyncClientNotificationOfFileUseChangeInfo& info) {
    if (info.pair.name.ToStdString() == "Busy.lockvale4") info.skip = true;
    if (info.pair.name.ToStdString() == kWallet) {
      info.openDocument = &window;
      info.password = CLV_String(lvtest::kSyncPassword);
    }
  };

  EXPECT_EQ(a->QuickSync(), StepResults);
  EXPECT_TRUE(a->UI().reportedErrors.empty());
  Names shown;
  for (const CLV_PasswordData* entry : window.ShownEntries()) shown.push_back(entry->Title().ToStdString());
  EXPECT_EQ(shown, (Names{"local", "remote"}));
  EXPECT_EQ(lvtest::ReadFileBytes(a->Wallet(kWallet)), onDisk);
  EXPECT_EQ(TitlesOfBytes(remote_.Read(kRemoteWallet)), (Names{"local", "remote"}));
  EXPECT_FALSE(remote_.Has(kRemoteFolder + "Busy.lockvale4"));
  // The password passed for the open window is not kept by the system.
  EXPECT_FALSE(CLV_System::HasRememberedPassword());
}

TEST(SyncPutCondition, NoETagGivesAnUnconditionalUploadAWeakOneIsKept) {
  using Kind = CLV_SyncPutCondition::Kind;
  // With an empty ETag the upload is unconditional. Weak and strong ETags are both kept exactly as
  // given.
  EXPECT_EQ(CLV_SyncPutCondition::OnlyIfETag("").GetKind(), Kind::Always);
  const CLV_SyncPutCondition weak = CLV_SyncPutCondition::OnlyIfETag("W/\"5-abc\"");
  EXPECT_EQ(weak.GetKind(), Kind::IfETagMatch);
  EXPECT_EQ(weak.ETag(), "W/\"5-abc\"");
  const CLV_SyncPutCondition strong = CLV_SyncPutCondition::OnlyIfETag("\"5-abc\"");
  EXPECT_EQ(strong.GetKind(), Kind::IfETagMatch);
  EXPECT_EQ(strong.ETag(), "\"5-abc\"");
  EXPECT_EQ(CLV_SyncPutCondition::OnlyIfAbsent().GetKind(), Kind::IfAbsent);
}

}  // namespace
