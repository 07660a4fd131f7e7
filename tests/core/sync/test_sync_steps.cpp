// The sync driver's step machine on its real thread: the pages it shows and waits on, the
// user's back, restart and cancel requests, quick and background runs and the errors that only
// the driver raises, against the in-memory remote folder and a scripted user interface.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "MemoryRemote.h"
#include "MemoryRemoteSource.h"
#include "QuietSyncUI.h"
#include "SyncTestFolder.h"
#include "SyncWallets.h"
#include "runtime/CLV_System.h"

namespace {

using lvtest::kRemoteFolder;
using lvtest::SyncComputer;
using Names = std::vector<std::string>;
using Steps = std::vector<int>;

const std::string kOfferedWallet = "Personal.lockvale4";

// A device-kind source at the given address, named by UpdateDisplayName from its kind.
std::unique_ptr<CLV_SyncOneSourceInfo> DeviceSource(const std::string& address) {
  auto source = std::make_unique<CLV_SyncOneSourceInfo>();
  source->serverInfo.serverKind = kLVServerDevice;
  source->serverInfo.address = CLV_String(address);
  source->UpdateDisplayName();
  return source;
}

// Points the preferences file into folder_, where stored sources are saved and loaded, and creates
// the remote base folder before any computer starts.
class SyncSteps : public ::testing::Test {
 protected:
  SyncSteps() {
    CLV_System::SetPreferenceFile(folder_ / "prefs");
    remote_.MakeFolder(lvtest::kRemoteBase);
  }

  // Computer "A" with one stored source, a WebDAV one by default; nullptr starts it with no stored
  // source at all.
  std::unique_ptr<SyncComputer> Start(
      std::unique_ptr<CLV_SyncOneSourceInfo> source = lvtest::WebDAVSource()) {
    return std::make_unique<SyncComputer>("A", folder_ / "A", factory_, std::move(source));
  }

  // rfind with position 0 only matches at the start, so this asks whether any recorded request
  // path begins with prefix.
  bool RequestedUnder(const std::string& prefix) const {
    for (const MemoryRemote::Request& request : remote_.Requests()) {
      if (request.path.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }

  SyncTestFolder folder_;
  MemoryRemote remote_;
  lvtest::RemoteFactory factory_{remote_};
};

// The hand-over between driver and user interface must not lose a release that arrives before the
// driver waits; each wait is bounded by 30 seconds, so a lost release fails the test instead of
// hanging it.
TEST(SyncHandOver, AReleaseBeforeTheWaitIsKept) {
  QuietSyncUI ui;
  ui.ReleaseDriver();
  ui.ReleaseDriver();  // several releases before one wait count once
  auto waited = std::async(std::launch::async, [&] { ui.WaitForUser(); });
  const bool returned = waited.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  if (!returned) ui.ReleaseDriver();  // lets the waiting thread end before the test fails
  ASSERT_TRUE(returned) << "the release before the wait was lost";

  // And a release that comes while the driver waits wakes it.
  auto blocked = std::async(std::launch::async, [&] { ui.WaitForUser(); });
  ui.ReleaseDriver();
  ASSERT_EQ(blocked.wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

// Without a stored source the first page is the choice of source and the run log holds only "1:";
// with one, the wizard opens on the recent-syncs list with that single step in its history.
TEST_F(SyncSteps, TheWizardStartsWithTheChoiceOfSourceWithoutStoredSourcesElseWithTheList) {
  auto without = Start(nullptr);
  EXPECT_EQ(without->FirstPage(), StepChooseSource);
  EXPECT_EQ(without->UI().LastRunLog(), Names{"1:"});
  without.reset();
  auto with = Start();
  EXPECT_EQ(with->FirstPage(), StepRecentSyncs);
  EXPECT_EQ(with->Driver().StepHistory().ItemCount(), 1u);
}

TEST_F(SyncSteps, BackGoesToThePreviousPageAndRestartStartsOver) {
  auto a = Start(nullptr);
  ASSERT_EQ(a->FirstPage(), StepChooseSource);
  // The choice-of-source page fills in the new source.
  EXPECT_EQ(a->UI().Next([](CLV_SyncDriver& driver) {
    driver.CurSource().serverInfo.serverKind = kLVServerWebDAV;
    driver.CurSource().serverInfo.address = CLV_String(lvtest::kRemoteBase);
  }),
            StepWebDAVLogin);
  // Back pops the step history, here from the login page to the choice of source.
  EXPECT_EQ(a->UI().Next([](CLV_SyncDriver& driver) { driver.backRequested = true; }), StepChooseSource);
  // Back on the first page only waits again.
  const size_t shown = a->UI().shownSteps.size();
  EXPECT_EQ(a->UI().Next([](CLV_SyncDriver& driver) { driver.backRequested = true; }), StepChooseSource);
  EXPECT_EQ(a->UI().shownSteps.size(), shown);
  // The results page on request, then a restart: step 0 again, which shows the first page.
  EXPECT_EQ(a->UI().Next([](CLV_SyncDriver& driver) { driver.showResultsRequested = true; }), StepResults);
  // Restart leaves a single entry in the history: the first page, shown again.
  EXPECT_EQ(a->UI().Next([](CLV_SyncDriver& driver) { driver.restartRequested = true; }), StepChooseSource);
  EXPECT_EQ(a->Driver().StepHistory().ItemCount(), 1u);
  EXPECT_EQ(a->UI().shownSteps,
            (Steps{StepChooseSource, StepWebDAVLogin, StepChooseSource, StepResults, StepChooseSource}));
}

// WizardSync(true) asks for a master reset and sets makeMaster; backing onto the start page clears
// it before any master file reaches the remote.
TEST_F(SyncSteps, BackOntoTheStartPageDropsARequestedMasterReset) {
  auto a = Start();
  EXPECT_EQ(a->WizardSync(true), StepWebDAVLogin);
  EXPECT_TRUE(a->Driver().makeMaster);
  EXPECT_EQ(a->UI().Next([](CLV_SyncDriver& driver) { driver.backRequested = true; }), StepRecentSyncs);
  EXPECT_FALSE(a->Driver().makeMaster);
  EXPECT_FALSE(remote_.Has(lvtest::kMasterPath));
}

// A quick run against an empty remote folder finds no pair and stops on the login page with
// kLVSyncNoFilePairs.
TEST_F(SyncSteps, NothingToSynchronizeEndsWithCode48) {
  auto a = Start();
  EXPECT_EQ(a->QuickSync(), StepWebDAVLogin);
  EXPECT_EQ(a->UI().reportedErrors, std::vector<int32_t>{kLVSyncNoFilePairs});
  // A listed file that is no wallet, and names that are never wallets, are dropped too.
  remote_.Store(kRemoteFolder + "notes.txt", "hello");
  remote_.Store(kRemoteFolder + "empty.lockvale4", "");
  remote_.MakeFolder(kRemoteFolder + "sub/");
  // The second run reports the same code again and the stored source keeps no pair.
  EXPECT_EQ(a->QuickSync(), StepWebDAVLogin);
  EXPECT_EQ(a->UI().reportedErrors, (std::vector<int32_t>{kLVSyncNoFilePairs, kLVSyncNoFilePairs}));
  EXPECT_EQ(a->Sources().sources[0]->pairs.Count(), 0u);
}

TEST_F(SyncSteps, AQuickRunIgnoresUnknownRemoteFilesUnlessNewFilesAreAcceptedTheWizardNever) {
  auto source = lvtest::WebDAVSource();
  source->acceptNewFiles = false;
  auto a = Start(std::move(source));
  lvtest::WriteWallet(a->Offer(kOfferedWallet), {"mine"});
  remote_.MakeFolder(kRemoteFolder);
  remote_.Store(kRemoteFolder + "Other.lockvale4", lvtest::MakeWalletBytes({"other"}));

  EXPECT_EQ(a->QuickSync(), StepResults);
  EXPECT_FALSE(std::filesystem::exists(a->Wallet("Other.lockvale4")));
  EXPECT_EQ(a->Sources().sources[0]->pairs.Count(), 1u);

  EXPECT_EQ(a->WizardSync(), StepChooseSource);
  EXPECT_EQ(a->UI().Next(), StepWebDAVLogin);
  EXPECT_EQ(a->UI().Next(), StepMatchFiles);
  // The file page shows the run's pairs; the stored source takes them when the run goes on.
  EXPECT_EQ(a->Driver().CurSource().pairs.Count(), 2u);
  EXPECT_EQ(a->UI().Next(), StepResults);
  EXPECT_EQ(a->Sources().sources[0]->pairs.Count(), 2u);
  EXPECT_EQ(lvtest::Titles(a->Wallet("Other.lockvale4")), Names{"other"});
  EXPECT_TRUE(a->UI().reportedErrors.empty());
}

// A master file already on the remote with another computer's content stops the reset on the login
// page: no lock file is made and the offered wallet is not uploaded.
TEST_F(SyncSteps, AMasterFileOfAnotherComputerStopsAResetWithCode56) {
  auto a = Start();
  lvtest::WriteWallet(a->Offer(kOfferedWallet), {"mine"});
  remote_.MakeFolder(kRemoteFolder);
  remote_.Store(lvtest::kMasterPath, "C");
  EXPECT_EQ(a->WizardSync(true), StepWebDAVLogin);
  EXPECT_EQ(a->UI().Next(), StepWebDAVLogin);
  EXPECT_EQ(a->UI().reportedErrors, std::vector<int32_t>{kLVSyncMasterFileExists});
  EXPECT_FALSE(remote_.Has(lvtest::kLockPath));
  EXPECT_FALSE(remote_.Has(kRemoteFolder + kOfferedWallet));
}

// The refused quick run stops on the login page and sets backgroundFailed; once the login page
// supplies the right password, the run goes straight on to results and uploads the wallet.
TEST_F(SyncSteps, AQuickRunRefusedItsPasswordAsksOnceAndThenGoesOnWithoutPages) {
  remote_.requiredPassword = "right";
  auto a = Start();
  lvtest::WriteWallet(a->Offer(kOfferedWallet), {"mine"});
  EXPECT_EQ(a->QuickSync(), StepWebDAVLogin);
  EXPECT_EQ(a->UI().reportedErrors, std::vector<int32_t>{kLVSyncNotAuthorized});
  EXPECT_TRUE(a->Driver().backgroundFailed);
  // The login page takes the right password; the match page is not shown.
  EXPECT_EQ(a->UI().Next(
                [](CLV_SyncDriver& driver) { driver.CurSource().serverInfo.password = CLV_String("right"); }),
            StepResults);
  EXPECT_EQ(lvtest::TitlesOfBytes(remote_.Read(kRemoteFolder + kOfferedWallet)), Names{"mine"});
  EXPECT_EQ(a->UI().shownSteps.back(), StepResults);
  EXPECT_EQ(std::count(a->UI().shownSteps.begin(), a->UI().shownSteps.end(), StepMatchFiles), 0);
}

// savePassword with an empty password makes the run look for a stored one; the UI has none at
// first, so the run ends with kLVSyncNoPassword. Once the UI holds "kept", the next quick run
// succeeds and adds no second error.
TEST_F(SyncSteps, AStoredPasswordIsLoadedAndAMissingOneEndsWithCode36) {
  auto source = lvtest::WebDAVSource();
  source->serverInfo.savePassword = true;
  source->serverInfo.password = CLV_String();
  remote_.requiredPassword = "kept";
  auto a = Start(std::move(source));
  lvtest::WriteWallet(a->Offer(kOfferedWallet), {"mine"});
  EXPECT_EQ(a->QuickSync(), StepWebDAVLogin);
  EXPECT_EQ(a->UI().reportedErrors, std::vector<int32_t>{kLVSyncNoPassword});

  a->UI().storedPassword = "kept";
  EXPECT_EQ(a->QuickSync(), StepResults);
  EXPECT_EQ(a->UI().reportedErrors.size(), 1u);
  EXPECT_EQ(lvtest::TitlesOfBytes(remote_.Read(kRemoteFolder + kOfferedWallet)), Names{"mine"});
}

class BackgroundRuns : public SyncSteps {
 protected:
  // Two internet sources with a device between them.
  std::unique_ptr<SyncComputer> StartWithThreeSources() {
    remote_.MakeFolder("http://second.test/dav/");
    auto a = Start();
    a->Sources().sources.AddObject(DeviceSource("phone.local"));
    a->Sources().sources.AddObject(lvtest::WebDAVSource("http://second.test/dav/"));
    lvtest::WriteWallet(a->Offer(kOfferedWallet), {"mine"});
    return a;
  }
};

// A background run switches the UI into background mode and back, shows the progress page between
// two recent-syncs pages, uploads the wallet to both WebDAV folders and sends no request to the
// device. The factory's count is 2, matching the two internet sources, and the driver ends outside
// background mode in stored-source wizard mode.
TEST_F(BackgroundRuns, EveryInternetSourceIsSynchronizedInTurnAndNoDeviceIsContacted) {
  auto a = StartWithThreeSources();
  ASSERT_TRUE(a->Driver().StartBackgroundSync());
  EXPECT_EQ(a->UI().AwaitPage(), StepRecentSyncs);
  EXPECT_EQ(a->UI().backgroundModes, (std::vector<bool>{true, false}));
  EXPECT_EQ(a->UI().shownSteps, (Steps{StepRecentSyncs, StepBackgroundProgress, StepRecentSyncs}));
  EXPECT_TRUE(a->UI().reportedErrors.empty());
  EXPECT_EQ(lvtest::TitlesOfBytes(remote_.Read(kRemoteFolder + kOfferedWallet)), Names{"mine"});
  EXPECT_EQ(lvtest::TitlesOfBytes(remote_.Read("http://second.test/dav/Lockvale/" + kOfferedWallet)),
            Names{"mine"});
  EXPECT_FALSE(RequestedUnder("http://phone.local"));
  EXPECT_EQ(factory_.Made(), 2);
  EXPECT_FALSE(a->Driver().background);
  EXPECT_EQ(a->Driver().runMode, kLVRunWizardStoredSource);
}

// The upload to the first source fails with kLVSyncUploadFailed; no error reaches the UI, and the
// second source still receives the wallet.
TEST_F(BackgroundRuns, AnErrorIsLoggedNotShownAndTheNextSourceFollows) {
  remote_.failPut[kRemoteFolder + kOfferedWallet] = kLVSyncUploadFailed;
  auto a = StartWithThreeSources();
  ASSERT_TRUE(a->Driver().StartBackgroundSync());
  EXPECT_EQ(a->UI().AwaitPage(), StepRecentSyncs);
  EXPECT_TRUE(a->UI().reportedErrors.empty());
  bool closedWithError = false;
  // closedWithError is overwritten for each closed group, so only the last closed group's last
  // line decides the check.
  for (const CLV_LogGroup* group : a->UI().log) {
    if (!group->open)
      closedWithError = group->lines[group->lines.Count() - 1]->text.ToStdString() == "7:error 45";
  }
  EXPECT_TRUE(closedWithError);
  EXPECT_EQ(lvtest::TitlesOfBytes(remote_.Read("http://second.test/dav/Lockvale/" + kOfferedWallet)),
            Names{"mine"});
}

// The hook cancels just as the first source's folder is listed: the run returns to the start page
// without an error, clears background and cancelRequested, uploads nothing and never reaches the
// second source.
TEST_F(BackgroundRuns, CancellingEndsTheRunOnTheStartPage) {
  auto a = StartWithThreeSources();
  CLV_SyncDriver& driver = a->Driver();
  remote_.beforeRequest = [&](const MemoryRemote::Request& request) {
    if (request.method == "PROPFIND" && request.path == kRemoteFolder) driver.Cancel();
  };
  ASSERT_TRUE(driver.StartBackgroundSync());
  EXPECT_EQ(a->UI().AwaitPage(), StepRecentSyncs);
  EXPECT_TRUE(a->UI().reportedErrors.empty());
  EXPECT_FALSE(driver.background);
  EXPECT_FALSE(driver.cancelRequested);
  EXPECT_FALSE(RequestedUnder("http://second.test/"));
  EXPECT_FALSE(remote_.Has(kRemoteFolder + kOfferedWallet));
}

// A background start is refused while the visible wizard is on a page other than recent syncs,
// while a quick run or another background run is active, and when no internet source is stored
// (only a device, or nothing). The factory's count stays at 2 from the one accepted run, so the
// refused starts do not raise it.
TEST_F(BackgroundRuns, AreRefusedWhileTheyCannotRun) {
  {
    auto a = StartWithThreeSources();
    CLV_SyncDriver& driver = a->Driver();
    a->UI().visible = true;
    driver.currentStep = StepMatchFiles;
    EXPECT_FALSE(driver.StartBackgroundSync()) << "the wizard is busy on a page";
    driver.currentStep = StepRecentSyncs;
    a->UI().visible = false;
    driver.runMode = kLVRunQuick;
    EXPECT_FALSE(driver.StartBackgroundSync()) << "a quick run is active";
    driver.runMode = kLVRunWizardStoredSource;
    driver.background = true;
    EXPECT_FALSE(driver.StartBackgroundSync()) << "a background run is active";
    driver.background = false;
    a->UI().visible = true;  // the start page may be visible
    EXPECT_TRUE(driver.StartBackgroundSync());
    EXPECT_EQ(a->UI().AwaitPage(), StepRecentSyncs);
  }
  auto devicesOnly = Start(DeviceSource("phone.local"));
  EXPECT_FALSE(devicesOnly->Driver().StartBackgroundSync());
  devicesOnly.reset();
  auto none = Start(nullptr);
  EXPECT_FALSE(none->Driver().StartBackgroundSync());
  EXPECT_EQ(factory_.Made(), 2);
}

class DeviceRuns : public SyncSteps {
 protected:
  // Requests to the device are recorded under this base URL, made of its address and port 1025.
  const std::string base_ = "http://phone.local:1025/";
};

// The device answers each GET with status 200 and a pid header. The expected log holds no
// lock-file request: StartSync with mode=2, a listing, StartSync with mode=0, a listing, the
// upload, then EndSync. The pid becomes the stored source's pairingID, and the driver sends three
// request headers, with From naming this computer.
TEST_F(DeviceRuns, APairedDeviceIsSynchronizedWithoutLockFilesAndToldTheRunIsOver) {
  remote_.MakeFolder(base_);
  remote_.onGet = [](const std::string&, int32_t& status, CLV_KeyValueArray& headers, CLV_MemoryBlock&) {
    status = 200;
    headers.Set(CLV_String("pid"), CLV_String("device-7"));
    return 0;
  };
  auto a = Start(DeviceSource("phone.local"));
  lvtest::WriteWallet(a->Offer(kOfferedWallet), {"mine"});
  EXPECT_EQ(a->WizardSync(), StepChooseSource);
  EXPECT_EQ(a->UI().Next(), StepFindDevice);
  EXPECT_EQ(a->UI().Next(), StepMatchFiles);
  EXPECT_EQ(a->UI().Next(), StepResults);
  EXPECT_TRUE(a->UI().reportedErrors.empty());
  EXPECT_EQ(remote_.Log("A"), (Names{"GET " + base_ + "StartSync.cgi?mode=2", "PROPFIND " + base_,
                                     "GET " + base_ + "StartSync.cgi?mode=0", "PROPFIND " + base_,
                                     "PUT " + base_ + kOfferedWallet, "GET " + base_ + "EndSync.cgi"}));
  EXPECT_EQ(a->Sources().sources[0]->serverInfo.pairingID.ToStdString(), "device-7");
  auto* network = a->Driver().NetworkDelegate();
  ASSERT_NE(network, nullptr);
  EXPECT_EQ(network->requestHeaders.Count(), 3u);
  EXPECT_EQ(network->requestHeaders.Find(CLV_String("From"))->ToStdString(), "computer A");
}

// After a quick run on the WebDAV source, the UI moves the driver to the stored device at index 1;
// that device's StartSync must go to its own base URL, not to the WebDAV address.
TEST_F(DeviceRuns, ADeviceAfterAnInternetSourceIsAskedAtItsOwnAddress) {
  remote_.MakeFolder(base_);
  auto a = Start();
  a->Sources().sources.AddObject(DeviceSource("phone.local"));
  lvtest::WriteWallet(a->Offer(kOfferedWallet), {"mine"});
  ASSERT_EQ(a->QuickSync(), StepResults);
  EXPECT_EQ(a->UI().Next([](CLV_SyncDriver& driver) {
    driver.runMode = kLVRunWizardStoredSource;
    driver.currentSourceIndex = 1;
    driver.currentStep = StepRecentSyncs;
  }),
            StepChooseSource);
  EXPECT_EQ(a->UI().Next(), StepFindDevice);
  EXPECT_EQ(a->UI().Next(), StepMatchFiles);
  EXPECT_EQ(a->UI().reportedErrors, std::vector<int32_t>{});
  EXPECT_TRUE(RequestedUnder(base_ + "StartSync.cgi?mode=2"));
}

// A 404 to StartSync opens the pairing page; the number entered there is sent as welcome=4711, and
// another 404 rejects it with kLVSyncPairingRejected. A 403 gives kLVSyncDeviceRefused instead,
// and the driver stays on the pairing page.
TEST_F(DeviceRuns, ADeviceThatWantsANumberGetsThePairingPageAndARefusedNumberCode51) {
  remote_.MakeFolder(base_);
  int32_t answer = 404;
  remote_.onGet = [&](const std::string&, int32_t& status, CLV_KeyValueArray&, CLV_MemoryBlock&) {
    status = answer;
    return 0;
  };
  auto a = Start(DeviceSource("phone.local"));
  EXPECT_EQ(a->WizardSync(), StepChooseSource);
  EXPECT_EQ(a->UI().Next(), StepFindDevice);
  EXPECT_EQ(a->UI().Next(), StepPairing);
  EXPECT_EQ(a->UI().Next([](CLV_SyncDriver& driver) { driver.pairingNumber = 4711; }), StepPairing);
  EXPECT_EQ(a->UI().reportedErrors, std::vector<int32_t>{kLVSyncPairingRejected});
  EXPECT_EQ(remote_.Log("A").back(), "GET " + base_ + "StartSync.cgi?mode=2&welcome=4711");

  answer = 403;
  EXPECT_EQ(a->UI().Next(), StepPairing);
  EXPECT_EQ(a->UI().reportedErrors, (std::vector<int32_t>{kLVSyncPairingRejected, kLVSyncDeviceRefused}));
}

// A device that cannot be reached is reported as unreachable at its address: the transfer's own
// code never passes for one of the core's (7 is a damaged wallet, 6 a wrong password, 8 a
// cancel that is never shown).
TEST_F(DeviceRuns, ADeviceThatCannotBeReachedIsReportedUnreachableAtItsAddress) {
  struct Case {
    int32_t transfer;  // what the transport's Get gave
    int32_t raised;
    std::string detail;
  };
  // Each case starts a fresh computer whose GET returns the given transfer code and sets no
  // status. Codes 6, 7 and 28 map to named errors, while 8 and 56 map to kLVSyncTransferBase plus
  // the code, each with address and port as the detail. kLVSyncNotAuthorized passes through
  // unchanged and without detail. The run log ends with "7:error" and the raised code.
  for (const Case& c :
       {Case{6, kLVSyncHostNotFound, "phone.local:1025"}, Case{7, kLVSyncCannotConnect, "phone.local:1025"},
        Case{8, kLVSyncTransferBase + 8, "phone.local:1025"}, Case{28, kLVSyncTimedOut, "phone.local:1025"},
        Case{56, kLVSyncTransferBase + 56, "phone.local:1025"},
        // The transport's cancel is no failed transfer.
        Case{kLVSyncNotAuthorized, kLVSyncNotAuthorized, ""}}) {
    SCOPED_TRACE(c.transfer);
    remote_.onGet = [&c](const std::string&, int32_t&, CLV_KeyValueArray&, CLV_MemoryBlock&) {
      return c.transfer;
    };
    auto a = Start(DeviceSource("phone.local"));
    EXPECT_EQ(a->WizardSync(), StepChooseSource);
    EXPECT_EQ(a->UI().Next(), StepFindDevice);
    EXPECT_EQ(a->UI().Next(), StepFindDevice);
    EXPECT_EQ(a->UI().reportedErrors, std::vector<int32_t>{c.raised});
    EXPECT_EQ(a->UI().reportedDetails, Names{c.detail});
    EXPECT_EQ(a->UI().LastRunLog().back(), "7:error " + std::to_string(c.raised));
  }
}

// The device refuses First.lockvale4 with kLVSyncTransferFailed: the UI gets no error,
// Second.lockvale4 still arrives and EndSync is still the last request. The failure shows in the
// run log as a "22:" line and as the closing "7:error" line, and the driver keeps exactly one run
// failure that names its function.
TEST_F(DeviceRuns, AnUploadTheDeviceRefusesEndsTheRunOnItsResultsAndTheOtherWalletsStillGoThrough) {
  remote_.MakeFolder(base_);
  remote_.onGet = [](const std::string&, int32_t& status, CLV_KeyValueArray& headers, CLV_MemoryBlock&) {
    status = 200;
    headers.Set(CLV_String("Pid"), CLV_String("device-7"));
    return 0;
  };
  remote_.failPut[base_ + "First.lockvale4"] = kLVSyncTransferFailed;
  auto a = Start(DeviceSource("phone.local"));
  lvtest::WriteWallet(a->Offer("First.lockvale4"), {"one"});
  lvtest::WriteWallet(a->Offer("Second.lockvale4"), {"two"});
  EXPECT_EQ(a->WizardSync(), StepChooseSource);
  EXPECT_EQ(a->UI().Next(), StepFindDevice);
  EXPECT_EQ(a->UI().Next(), StepMatchFiles);
  EXPECT_EQ(a->UI().Next(), StepResults);
  EXPECT_TRUE(a->UI().reportedErrors.empty());
  EXPECT_FALSE(remote_.Has(base_ + "First.lockvale4"));
  EXPECT_EQ(lvtest::TitlesOfBytes(remote_.Read(base_ + "Second.lockvale4")), Names{"two"});
  EXPECT_EQ(remote_.Log("A").back(), "GET " + base_ + "EndSync.cgi") << "the device is told the run is over";
  EXPECT_TRUE(a->UI().LastRunLogged("22:" + std::to_string(kLVSyncTransferFailed)));
  EXPECT_EQ(a->UI().LastRunLog().back(), "7:error " + std::to_string(kLVSyncTransferFailed));
  ASSERT_EQ(a->Driver().RunFailures().size(), 1u);
  EXPECT_FALSE(a->Driver().RunFailures().front().Function().IsEmpty());
}

}  // namespace
