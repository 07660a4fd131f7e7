// The timed synchronization of idle time with an injected clock, the background run it starts
// (nothing shown, the remote change in the local wallet), and the find-device page without the
// discovery library.

#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <chrono>
#include <optional>

#include "SyncWizardWorld.h"
#include "WalletWindowDriver.h"
#include "framework/CLVStrings.h"
#include "net/CLVBonjour.h"
#include "support/TestClock.h"
#include "ui/CLVEditEntryView.h"
#include "ui/CSyncProgressDlg.h"
#include "ui/CSyncWizFindDevice.h"
#include "ui/CSyncWizPages.h"
#include "ui/CSyncWizStringIds.h"
#include "ui/ClockvalewinDoc.h"
#include "ui/ClockvalewinView.h"
#include "ui/LVCommands.h"

namespace {

using Titles = std::vector<std::string>;

TEST(TimedSyncRule, ThirtySecondsAfterStartAtTheEarliestThenNoMoreOftenThanTheInterval) {
  struct Case {
    int32_t interval;
    int64_t sinceStart;
    int64_t sinceLast;
    bool due;
  };
  const Case cases[] = {
      {-1, 100000, 100000, false},                           // off
      {-7, 100000, 100000, false},                           // any negative interval is off
      {900, 29, 100000, false},                              // too soon after the start
      {900, 30, 100000, true},     {900, 3600, 899, false},  // the last one is too recent
      {900, 3600, 900, true},      {0, 30, 0, true},
      {120, 3600, -5, true},  // the last time lies ahead: the clock was set back
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClockvalewinApp::TimedSyncDue(c.interval, c.sinceStart, c.sinceLast), c.due)
        << c.interval << " " << c.sinceStart << " " << c.sinceLast;
  }
}

class TimedSyncTest : public SyncWizardWorld {
 protected:
  void SetUp() override {
    SyncWizardWorld::SetUp();
    start_ = SystemTimeToUnixMilliseconds(App()->StartTime());
    clock_.emplace(std::chrono::system_clock::time_point(std::chrono::milliseconds(start_)));
    App()->SetSyncClock(*clock_);
  }
  // The clock moves on to this many seconds after the program's start.
  void MoveTo(int64_t seconds) { clock_->Advance(std::chrono::seconds(seconds) - clock_->Elapsed()); }
  // How many seconds after the program's start the clock is.
  int64_t Offset() const {
    return std::chrono::duration_cast<std::chrono::seconds>(clock_->Elapsed()).count();
  }
  // The idle moment at this many seconds after the start; true when a background run started.
  bool IdleAt(int64_t seconds) {
    MoveTo(seconds);
    const SYSTEMTIME before = App()->Settings().lastTimedSync;
    App()->CheckTimedSync();
    return !(App()->Settings().lastTimedSync == before);
  }
  // Waits until the background run is over and the driver waits again.
  bool BackgroundRunEnds() {
    return WaitUntil([this] { return App()->SyncDriverIdle() && !SyncDriver().background; });
  }
  int64_t start_ = 0;
  std::optional<TestClock> clock_;
};

TEST_F(TimedSyncTest, ABackgroundRunShowsNothingAndBringsTheRemoteChangeIntoTheLocalWallet) {
  const QString local = AddLocalWallet(QStringLiteral("Personal.lockvale4"), {{"Bank", "me", "b4nk", ""}});
  PutRemote(QStringLiteral("Personal.lockvale4"), WalletBytes(kMaster, {{"Mail", "me", "m41l", ""}}));
  StoreSource({"Personal.lockvale4"});
  App()->Settings().syncInterval = 900;
  App()->Settings().lastTimedSync = SystemTimeYear2000();

  // The wizard is made hidden; its driver first has to reach its first (unshown) page.
  EXPECT_FALSE(IdleAt(31));
  ASSERT_NE(App()->SyncWizardIfMade(), nullptr);
  ASSERT_TRUE(WaitUntil([this] { return App()->SyncDriverIdle(); }));
  EXPECT_FALSE(Wizard().isVisible());
  ASSERT_TRUE(IdleAt(32));
  EXPECT_EQ(SystemTimeToUnixMilliseconds(App()->Settings().lastTimedSync), start_ + 32000);
  ASSERT_TRUE(BackgroundRunEnds());

  EXPECT_FALSE(Wizard().isVisible());
  EXPECT_FALSE(Wizard().ProgressDialog()->isVisible());
  EXPECT_TRUE(Driver().Unexpected().empty());
  EXPECT_EQ(TitlesIn(local), (Titles{"Bank", "Mail"}));
  // The run ended where a background run ends: on the start page, unseen.
  EXPECT_EQ(SyncDriver().currentStep, StepRecentSyncs);
}

// The whole way through the program's own wizard and delegate: a background run reaches a wallet
// that is open in a window. The window shows the merge without anyone typing the password and
// without the driver writing the file; with an entry editor open, the wallet is left alone.
TEST_F(TimedSyncTest, ABackgroundRunMergesIntoAnOpenWindowUnlessAnEditorIsOpen) {
  for (const bool editorOpen : {false, true}) {
    SCOPED_TRACE(editorOpen ? "an editor is open" : "no editor");
    const QString name =
        editorOpen ? QStringLiteral("Edited.lockvale4") : QStringLiteral("Personal.lockvale4");
    const QString local = AddLocalWallet(name, {{"Bank", "me", "b4nk", ""}});
    PutRemote(name, WalletBytes(kMaster, {{"Mail", "me", "m41l", ""}}));
    StoreSource({name.toStdString()});
    Driver().Expect(ModalDriver::EnterPassword(QString::fromLatin1(kMaster)));
    auto* document = qobject_cast<ClockvalewinDoc*>(App()->OpenDocumentFile(local));
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(Driver().AllDone());
    if (editorOpen) {
      WalletWindowDriver::Select(document, {QStringLiteral("Bank")});
      WalletWindowDriver::Command(document, ID_OPEN_ENTRY);
      ASSERT_EQ(CLVEditEntryView::Editors(*document).size(), 1u);
    }
    const QByteArray onDisk = ReadFileBytes(local);
    App()->Settings().syncInterval = 900;
    App()->Settings().lastTimedSync = SystemTimeYear2000();
    MoveTo(Offset() + 1000);

    if (App()->SyncWizardIfMade() == nullptr) {
      EXPECT_FALSE(IdleAt(Offset() + 31));
      ASSERT_TRUE(WaitUntil([this] { return App()->SyncDriverIdle(); }));
    }
    ASSERT_TRUE(IdleAt(Offset() + 1));
    ASSERT_TRUE(BackgroundRunEnds());
    Flush();

    const QStringList rows = WalletWindowDriver::ViewOf(document)->RowTitles();
    EXPECT_TRUE(ReadFileBytes(local) == onDisk) << "the driver never writes a file that a window holds";
    if (editorOpen) {
      EXPECT_EQ(rows, QStringList{QStringLiteral("Bank")});
      EXPECT_EQ(TitlesIn(RemotePath(name)), (Titles{"Mail"})) << "nothing of the pair travels";
    } else {
      EXPECT_EQ(rows, (QStringList{QStringLiteral("Bank"), QStringLiteral("Mail")}));
      EXPECT_TRUE(document->IsModified());
      EXPECT_EQ(TitlesIn(RemotePath(name)), (Titles{"Bank", "Mail"}));
    }
    EXPECT_TRUE(WalletWindowDriver::ViewOf(document)->isVisible());
    EXPECT_FALSE(Wizard().isVisible());
    EXPECT_TRUE(Driver().Unexpected().empty());
  }
}

TEST_F(TimedSyncTest, TheIntervalPassesBetweenTwoTimedRuns) {
  AddLocalWallet(QStringLiteral("Personal.lockvale4"), {{"Bank", "me", "b4nk", ""}});
  StoreSource({"Personal.lockvale4"});
  App()->Settings().syncInterval = 900;
  App()->Settings().lastTimedSync = SystemTimeYear2000();

  EXPECT_FALSE(IdleAt(29));
  EXPECT_EQ(App()->SyncWizardIfMade(), nullptr) << "nothing is made before 30 seconds";
  EXPECT_FALSE(IdleAt(30));
  ASSERT_TRUE(WaitUntil([this] { return App()->SyncDriverIdle(); }));
  ASSERT_TRUE(IdleAt(30));
  ASSERT_TRUE(BackgroundRunEnds());
  EXPECT_FALSE(IdleAt(30 + 899));
  ASSERT_TRUE(IdleAt(30 + 900));
  ASSERT_TRUE(BackgroundRunEnds());
  EXPECT_FALSE(Wizard().isVisible());
}

TEST_F(TimedSyncTest, AFailedBackgroundRunBringsTheWizardUpWithItsLog) {
  AddLocalWallet(QStringLiteral("Personal.lockvale4"), {{"Bank", "me", "b4nk", ""}});
  PutRemote(QStringLiteral("SyncLockFile.txt"), QByteArrayLiteral("another computer"));
  StoreSource({"Personal.lockvale4"});
  App()->Settings().syncInterval = 900;
  App()->Settings().lastTimedSync = SystemTimeYear2000();
  IdleAt(31);
  ASSERT_TRUE(WaitUntil([this] { return App()->SyncDriverIdle(); }));
  ASSERT_TRUE(IdleAt(32));
  ASSERT_TRUE(ShowsStep(StepResults));
  const QString results = qobject_cast<CSyncWizResults*>(Wizard().Page(StepResults))->Text();
  EXPECT_TRUE(results.contains(QStringLiteral("Failed: Another computer"))) << results.toStdString();
  EXPECT_TRUE(Driver().Unexpected().empty()) << "no message box: the log says it";
}

TEST_F(TimedSyncTest, TheUsersOwnRunPutsTheNextTimedOneOffAndATimedRunNeverTakesTheShownResultsAway) {
  AddLocalWallet(QStringLiteral("Personal.lockvale4"), {{"Bank", "me", "b4nk", ""}});
  StoreSource({"Personal.lockvale4"});
  App()->Settings().syncInterval = 86400;
  App()->Settings().lastTimedSync = SystemTimeYear2000();  // as on a first run

  MoveTo(60);
  App()->OnSyncNow();
  ASSERT_TRUE(ShowsStep(StepRecentSyncs));
  Press(Wizard().NextButton());
  ASSERT_TRUE(ShowsStep(StepResults));
  const QString results = qobject_cast<CSyncWizResults*>(Wizard().Page(StepResults))->Text();
  EXPECT_EQ(SystemTimeToUnixMilliseconds(App()->Settings().lastTimedSync), start_ + 60000);

  // Right after the user's run no timed run is due.
  EXPECT_FALSE(IdleAt(61));
  // Due or not, none starts while the wizard shows its results.
  App()->Settings().lastTimedSync = SystemTimeYear2000();
  EXPECT_FALSE(IdleAt(62));
  EXPECT_FALSE(IdleAt(200000));
  Flush();
  EXPECT_TRUE(Wizard().isVisible());
  EXPECT_EQ(Wizard().ActiveStep(), StepResults);
  EXPECT_EQ(SyncDriver().currentStep, StepResults);
  EXPECT_FALSE(SyncDriver().background);
  EXPECT_EQ(qobject_cast<CSyncWizResults*>(Wizard().Page(StepResults))->Text(), results);

  // Once the user has closed the wizard, the timed run that is due starts.
  Press(Wizard().FinishButton());
  ASSERT_TRUE(IdleAt(200001));
  ASSERT_TRUE(BackgroundRunEnds());
  EXPECT_FALSE(Wizard().isVisible());
}

TEST_F(TimedSyncTest, TheSynchronizeCommandIsOffDuringABackgroundRun) {
  StoreSource({});
  EXPECT_TRUE(App()->SyncDriverIdle());
  App()->Settings().syncInterval = 60;
  App()->Settings().lastTimedSync = SystemTimeYear2000();
  IdleAt(31);
  ASSERT_TRUE(WaitUntil([this] { return App()->SyncDriverIdle(); }));
  CLVCmdUI update;
  update.id = ID_SYNC_NOW;
  App()->OnUpdateCmdUI(update);
  EXPECT_TRUE(update.enabled);
  SyncDriver().background = true;  // as while a run is under way
  CLVCmdUI during;
  during.id = ID_SYNC_NOW;
  App()->OnUpdateCmdUI(during);
  EXPECT_FALSE(during.enabled);
  SyncDriver().background = false;
}

TEST_F(TimedSyncTest, WithoutTheDiscoveryLibraryTheFindDevicePageAsksForAnAddress) {
  CLVBonjour::Options options;
  options.libraryName = "libdns_sd-missing-for-this-test.so.1";
  CLVBonjour missing(std::move(options));
  ASSERT_FALSE(missing.Available());

  App()->OnSyncNow();
  ASSERT_TRUE(ShowsStep(StepChooseSource));
  auto* page = qobject_cast<CSyncWizFindDevice*>(Wizard().Page(StepFindDevice));
  page->SetDiscovery(&missing);
  Control<QRadioButton>(StepChooseSource, "device")->setChecked(true);
  Press(Wizard().NextButton());
  ASSERT_TRUE(ShowsStep(StepFindDevice));
  EXPECT_FALSE(page->Devices()->isVisible());
  EXPECT_TRUE(page->NoDiscoveryText()->isVisible());
  EXPECT_EQ(page->NoDiscoveryText()->text(), LVString(IDS_SYNC_NO_DISCOVERY));
  EXPECT_FALSE(LVString(IDS_SYNC_NO_DISCOVERY).isEmpty());
  // A typed address goes to the device's port.
  page->findChild<QLineEdit*>(QStringLiteral("address"))->setText(QStringLiteral("192.0.2.7"));
  page->Collect(SyncDriver());
  EXPECT_EQ(SyncDriver().CurSource().serverInfo.address.ToStdString(), "192.0.2.7");
  EXPECT_EQ(SyncDriver().CurSource().serverInfo.port, 5756);
  EXPECT_TRUE(SyncDriver().CurSource().serverInfo.manualAddress);
  page->SetDiscovery(nullptr);
}

}  // namespace
