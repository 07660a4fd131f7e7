// The sync wizard page by page against Apache's WebDAV server: a new source set up, its files
// matched and synchronized, the results; a quick run from the start page; Back through the pages;
// the lock of another computer broken from the error message; the directions of the file list.

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QRadioButton>

#include "SyncWizardWorld.h"
#include "app/CFileSyncList.h"
#include "ui/CSyncFileListCtrl.h"
#include "ui/CSyncWizMatchFiles.h"
#include "ui/CSyncWizPages.h"
#include "ui/LVCommands.h"

namespace {

using Titles = std::vector<std::string>;

const std::vector<WalletEntrySpec> kHere = {{"Bank", "me", "b4nk", "https://bank.example.org"}};
const std::vector<WalletEntrySpec> kThere = {{"Mail", "me@example.org", "m41l", "https://mail.example.org"}};

class SyncWizardTest : public SyncWizardWorld {};

TEST_F(SyncWizardTest, ANewWebDavSourceIsSetUpPageByPageAndItsWalletsAreSynchronized) {
  const QString local = AddLocalWallet(QStringLiteral("Personal.lockvale4"), kHere);
  PutRemote(QStringLiteral("Personal.lockvale4"), WalletBytes(kMaster, kThere));
  PutRemote(QStringLiteral("Work.lockvale4"), WalletBytes(kMaster, {{"Desk", "w", "d3sk", ""}}));

  App()->OnSyncNow();
  // Without stored sources the first page is the choice of source; nothing lies behind it.
  ASSERT_TRUE(ShowsStep(StepChooseSource));
  EXPECT_EQ(Wizard().windowTitle(), QStringLiteral("Sync"));
  EXPECT_EQ(Wizard().BackButton()->text(), QStringLiteral("&Logs"));
  Control<QRadioButton>(StepChooseSource, "webDav")->setChecked(true);
  Press(Wizard().NextButton());

  ASSERT_TRUE(ShowsStep(StepWebDAVLogin));
  EXPECT_EQ(Wizard().BackButton()->text(), QStringLiteral("< &Back"));
  Control<QLineEdit>(StepWebDAVLogin, "address")->setText(QString::fromStdString(dav_.BaseUrl()));
  Control<QLineEdit>(StepWebDAVLogin, "userName")->setText(QString::fromLatin1(nettest::kDavUser));
  Control<QLineEdit>(StepWebDAVLogin, "password")->setText(QString::fromLatin1(nettest::kDavPassword));
  Press(Wizard().NextButton());

  ASSERT_TRUE(ShowsStep(StepMatchFiles));
  CSyncFileListCtrl* list = PageOf<CSyncWizMatchFiles>(StepMatchFiles)->FileList();
  ASSERT_EQ(list->topLevelItemCount(), 2);
  for (int row = 0; row < 2; ++row) EXPECT_EQ(list->ActionText(row), QStringLiteral("Merge"));
  Press(Wizard().NextButton());

  ASSERT_TRUE(ShowsStep(StepResults));
  EXPECT_TRUE(Wizard().FinishButton()->isVisible());
  EXPECT_FALSE(Wizard().CancelButton()->isVisible());
  const QString results = PageOf<CSyncWizResults>(StepResults)->Text();
  EXPECT_TRUE(results.contains(QStringLiteral("Uploaded to the source"))) << results.toStdString();
  EXPECT_FALSE(results.contains(QStringLiteral("FAILED"))) << results.toStdString();

  // Both copies of the shared wallet hold both entries; the wallet only the server had arrived.
  EXPECT_EQ(TitlesIn(local), (Titles{"Bank", "Mail"}));
  EXPECT_EQ(TitlesIn(RemotePath(QStringLiteral("Personal.lockvale4"))), (Titles{"Bank", "Mail"}));
  const QString arrived = DownloadPath(QStringLiteral("Work.lockvale4"));
  EXPECT_EQ(TitlesIn(arrived), (Titles{"Desk"}));
  {
    CFileSyncList::Lock lock(CFileSyncList::CriticalSection());
    EXPECT_GE(App()->Settings().fileSyncList.IndexOfPath(arrived), 0);
  }
  // The lock is given back, and the source is stored for the next time.
  EXPECT_FALSE(QFileInfo::exists(RemotePath(QStringLiteral("SyncLockFile.txt"))));
  SyncSources().Load();
  ASSERT_EQ(SyncSources().sources.Count(), 1u);
  EXPECT_EQ(SyncSources().sources[0]->serverInfo.address.ToStdString(), dav_.BaseUrl());

  Press(Wizard().FinishButton());
  EXPECT_FALSE(Wizard().isVisible());
}

TEST_F(SyncWizardTest, TheStartPageRunsAStoredSourceWithoutPagesToTheResults) {
  const QString local = AddLocalWallet(QStringLiteral("Personal.lockvale4"), kHere);
  PutRemote(QStringLiteral("Personal.lockvale4"), WalletBytes(kMaster, kThere));
  StoreSource({"Personal.lockvale4"});

  App()->OnSyncNow();
  ASSERT_TRUE(ShowsStep(StepRecentSyncs));
  auto* sources = Control<QListWidget>(StepRecentSyncs, "sources");
  ASSERT_EQ(sources->count(), 1);
  EXPECT_TRUE(sources->item(0)->text().endsWith(QStringLiteral(",  n/a")))
      << sources->item(0)->text().toStdString();
  EXPECT_TRUE(Control<QRadioButton>(StepRecentSyncs, "quickSync")->isChecked());
  Press(Wizard().NextButton());

  // No login page, no file list: straight to the results.
  ASSERT_TRUE(ShowsStep(StepResults));
  EXPECT_EQ(TitlesIn(local), (Titles{"Bank", "Mail"}));
  EXPECT_EQ(TitlesIn(RemotePath(QStringLiteral("Personal.lockvale4"))), (Titles{"Bank", "Mail"}));
  std::vector<int32_t> shown;
  for (uint32_t i = 0; i < SyncDriver().StepHistory().ItemCount(); ++i)
    shown.push_back(SyncDriver().StepHistory().ItemAtIndex(i));
  EXPECT_EQ(shown, (std::vector<int32_t>{StepRecentSyncs, StepResults}));
}

TEST_F(SyncWizardTest, BackGoesThroughTheShownPagesAndLogsShowsTheResultsFromTheStart) {
  StoreSource({});
  App()->OnSyncNow();
  ASSERT_TRUE(ShowsStep(StepRecentSyncs));
  EXPECT_EQ(Wizard().BackButton()->text(), QStringLiteral("&Logs"));
  Control<QRadioButton>(StepRecentSyncs, "allPages")->setChecked(true);
  Press(Wizard().NextButton());

  ASSERT_TRUE(ShowsStep(StepChooseSource));
  EXPECT_TRUE(Control<QRadioButton>(StepChooseSource, "webDav")->isChecked());
  Press(Wizard().NextButton());
  ASSERT_TRUE(ShowsStep(StepWebDAVLogin));
  // The stored source's address and its stored password fill the page.
  EXPECT_EQ(Control<QLineEdit>(StepWebDAVLogin, "address")->text().toStdString(), dav_.BaseUrl());
  EXPECT_EQ(Control<QLineEdit>(StepWebDAVLogin, "password")->text(),
            QString::fromLatin1(nettest::kDavPassword));

  Press(Wizard().BackButton());
  ASSERT_TRUE(ShowsStep(StepChooseSource));
  EXPECT_EQ(Wizard().BackButton()->text(), QStringLiteral("< &Back"));
  Press(Wizard().BackButton());
  ASSERT_TRUE(ShowsStep(StepRecentSyncs));
  EXPECT_EQ(Wizard().BackButton()->text(), QStringLiteral("&Logs"));

  // From the start page the button shows the log: the stored source was taken up once.
  Press(Wizard().BackButton());
  ASSERT_TRUE(ShowsStep(StepResults));
  EXPECT_EQ(PageOf<CSyncWizResults>(StepResults)->Text(),
            QStringLiteral("Synchronization with ") + QString::fromStdString(dav_.BaseUrl()));
  EXPECT_FALSE(Wizard().BackButton()->isEnabled());
}

TEST_F(SyncWizardTest, BeforeAnyRunTheLogsButtonShowsNoLogs) {
  App()->OnSyncNow();
  ASSERT_TRUE(ShowsStep(StepChooseSource));
  Press(Wizard().BackButton());
  ASSERT_TRUE(ShowsStep(StepResults));
  EXPECT_EQ(PageOf<CSyncWizResults>(StepResults)->Text(), QStringLiteral("No logs."));
}

TEST_F(SyncWizardTest, TheLockOfAnotherComputerIsBrokenFromTheErrorMessageAndTheRunGoesOn) {
  const QString local = AddLocalWallet(QStringLiteral("Personal.lockvale4"), kHere);
  PutRemote(QStringLiteral("Personal.lockvale4"), WalletBytes(kMaster, kThere));
  PutRemote(QStringLiteral("SyncLockFile.txt"),
            QByteArrayLiteral("11111111-aaaa-bbbb-cccc-another-computer"));
  StoreSource({"Personal.lockvale4"});

  QString shownText;
  Driver().Expect([&shownText](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    shownText = box->text();
    auto* breakLock = box->findChild<QPushButton*>(QStringLiteral("breakLock"));
    ASSERT_NE(breakLock, nullptr);
    breakLock->click();
  });
  App()->OnSyncNow();
  ASSERT_TRUE(ShowsStep(StepRecentSyncs));
  Press(Wizard().NextButton());

  // The failed quick run goes on showing its pages once the lock is broken.
  ASSERT_TRUE(ShowsStep(StepMatchFiles));
  EXPECT_TRUE(Driver().AllDone());
  EXPECT_TRUE(shownText.contains(QStringLiteral("lock file"))) << shownText.toStdString();
  Press(Wizard().NextButton());
  ASSERT_TRUE(ShowsStep(StepResults));
  EXPECT_EQ(TitlesIn(local), (Titles{"Bank", "Mail"}));
  EXPECT_FALSE(QFileInfo::exists(RemotePath(QStringLiteral("SyncLockFile.txt"))));
  EXPECT_TRUE(Driver().Unexpected().empty());
}

// A new user with a wallet open and an empty sync file list: the wizard offers the open wallet
// first, chosen, and the run synchronizes it.
TEST_F(SyncWizardTest, ANewSynchronizationOffersTheOpenWalletFirstAndSynchronizesIt) {
  const QString open = WalletPath(QStringLiteral("Personal.lockvale4"));
  ASSERT_TRUE(WriteWallet(open, kMaster, kHere));
  const QString other = WalletPath(QStringLiteral("Other.lockvale4"));
  ASSERT_TRUE(WriteWallet(other, kMaster, kThere));
  Driver().Expect(ModalDriver::EnterPassword(QString::fromLatin1(kMaster)));
  ASSERT_NE(App()->OpenDocumentFile(other), nullptr);
  Driver().Expect(ModalDriver::EnterPassword(QString::fromLatin1(kMaster)));
  ASSERT_NE(App()->OpenDocumentFile(open), nullptr);
  ASSERT_TRUE(Driver().AllDone());

  App()->OnSyncNow();
  ASSERT_TRUE(WaitUntil([this] {
    return Wizard().isVisible() && Wizard().ActiveStep() == StepChooseLocalFiles &&
           Wizard().UI()->IsWaiting();
  }));
  auto* page = PageOf<CSyncWizChooseLocalFiles>(StepChooseLocalFiles);
  ASSERT_GE(page->Files()->count(), 2);
  EXPECT_EQ(page->Files()->item(0)->text(), open) << "the wallet of the active window comes first";
  EXPECT_EQ(page->Chosen(), (QStringList{open, other}));
  page->Files()->item(1)->setCheckState(Qt::Unchecked);
  Press(Wizard().NextButton());

  ASSERT_TRUE(ShowsStep(StepChooseSource));
  {
    CFileSyncList::Lock lock(CFileSyncList::CriticalSection());
    EXPECT_EQ(App()->Settings().fileSyncList.Paths(false), QStringList{open});
  }
  Control<QRadioButton>(StepChooseSource, "webDav")->setChecked(true);
  Press(Wizard().NextButton());
  ASSERT_TRUE(ShowsStep(StepWebDAVLogin));
  Control<QLineEdit>(StepWebDAVLogin, "address")->setText(QString::fromStdString(dav_.BaseUrl()));
  Control<QLineEdit>(StepWebDAVLogin, "userName")->setText(QString::fromLatin1(nettest::kDavUser));
  Control<QLineEdit>(StepWebDAVLogin, "password")->setText(QString::fromLatin1(nettest::kDavPassword));
  Press(Wizard().NextButton());
  ASSERT_TRUE(ShowsStep(StepMatchFiles));
  Press(Wizard().NextButton());
  ASSERT_TRUE(ShowsStep(StepResults));
  EXPECT_EQ(TitlesIn(RemotePath(QStringLiteral("Personal.lockvale4"))), (Titles{"Bank"}));
  EXPECT_FALSE(QFileInfo::exists(RemotePath(QStringLiteral("Other.lockvale4"))));
  EXPECT_TRUE(Driver().Unexpected().empty());
}

// A run that fails after the login page: the next run shows the address and user name typed,
// while the password was kept nowhere in the settings.
TEST_F(SyncWizardTest, TheAddressAndUserNameTypedAreShownAgainAfterAFailedRunWithoutThePassword) {
  Driver().Expect(ModalDriver::Ok());  // nothing to synchronize: no wallet on either side
  App()->OnSyncNow();
  ASSERT_TRUE(WaitUntil([this] {
    return Wizard().isVisible() && Wizard().ActiveStep() == StepChooseLocalFiles &&
           Wizard().UI()->IsWaiting();
  }));
  EXPECT_EQ(PageOf<CSyncWizChooseLocalFiles>(StepChooseLocalFiles)->Files()->count(), 0);
  Press(Wizard().NextButton());
  ASSERT_TRUE(ShowsStep(StepChooseSource));
  Control<QRadioButton>(StepChooseSource, "webDav")->setChecked(true);
  Press(Wizard().NextButton());
  ASSERT_TRUE(ShowsStep(StepWebDAVLogin));
  const QString address = QString::fromStdString(dav_.BaseUrl());
  Control<QLineEdit>(StepWebDAVLogin, "address")->setText(address);
  Control<QLineEdit>(StepWebDAVLogin, "userName")->setText(QString::fromLatin1(nettest::kDavUser));
  Control<QLineEdit>(StepWebDAVLogin, "password")->setText(QString::fromLatin1(nettest::kDavPassword));
  Press(Wizard().NextButton());
  ASSERT_TRUE(WaitUntil([this] { return Driver().AllDone() && Wizard().UI()->IsWaiting(); }));
  Press(Wizard().CancelButton());
  ASSERT_TRUE(WaitUntil([this] { return App()->SyncDriverIdle(); }));

  App()->OnSyncNow();
  ASSERT_TRUE(ShowsStep(StepRecentSyncs));
  ASSERT_EQ(Control<QListWidget>(StepRecentSyncs, "sources")->count(), 1);
  Control<QRadioButton>(StepRecentSyncs, "allPages")->setChecked(true);
  Press(Wizard().NextButton());
  ASSERT_TRUE(ShowsStep(StepChooseSource));
  EXPECT_TRUE(Control<QRadioButton>(StepChooseSource, "webDav")->isChecked());
  Press(Wizard().NextButton());
  ASSERT_TRUE(ShowsStep(StepWebDAVLogin));
  EXPECT_EQ(Control<QLineEdit>(StepWebDAVLogin, "address")->text(), address);
  EXPECT_EQ(Control<QLineEdit>(StepWebDAVLogin, "userName")->text(), QString::fromLatin1(nettest::kDavUser));
  EXPECT_TRUE(Control<QLineEdit>(StepWebDAVLogin, "password")->text().isEmpty());
  EXPECT_FALSE(ReadFileBytes(QString::fromStdString(CLV_System::PreferenceFile().string()))
                   .contains(QByteArray(nettest::kDavPassword)));
  EXPECT_EQ(Driver().Unexpected(), std::vector<QString>());
}

// Making this computer the master from the settings window must survive the wizard's coming up,
// which starts the driver over (and that clears the driver's flag).
TEST_F(SyncWizardTest, MakingThisComputerTheMasterFromTheSettingsReplacesTheSourcesWallets) {
  const QString local = AddLocalWallet(QStringLiteral("Personal.lockvale4"), kHere);
  PutRemote(QStringLiteral("Personal.lockvale4"), WalletBytes(kMaster, kThere));
  StoreSource({});
  StoreSource({"Personal.lockvale4"});
  // The wizard ran once and was put away: the driver waits, and opening it starts over.
  App()->OnSyncNow();
  ASSERT_TRUE(ShowsStep(StepRecentSyncs));
  Press(Wizard().CancelButton());
  ASSERT_FALSE(Wizard().isVisible());

  App()->RequestMakeMaster(1);
  ASSERT_TRUE(ShowsStep(StepRecentSyncs));
  EXPECT_TRUE(SyncDriver().makeMaster);
  EXPECT_EQ(Control<QListWidget>(StepRecentSyncs, "sources")->currentRow(), 1);
  Press(Wizard().NextButton());
  // The stored password may spare the login page.
  ASSERT_TRUE(WaitUntil([&] {
    return Wizard().UI()->IsWaiting() &&
           (SyncDriver().currentStep == StepWebDAVLogin || SyncDriver().currentStep == StepResetStart);
  }));
  if (SyncDriver().currentStep == StepWebDAVLogin) Press(Wizard().NextButton());
  ASSERT_TRUE(ShowsStep(StepResetStart));
  // The source now holds this computer's wallet as it is; this computer's is unchanged.
  EXPECT_EQ(TitlesIn(RemotePath(QStringLiteral("Personal.lockvale4"))), (Titles{"Bank"}));
  EXPECT_EQ(TitlesIn(local), (Titles{"Bank"}));
}

TEST_F(SyncWizardTest, WithoutBreakingTheLockNothingIsWritten) {
  const QString local = AddLocalWallet(QStringLiteral("Personal.lockvale4"), kHere);
  PutRemote(QStringLiteral("Personal.lockvale4"), WalletBytes(kMaster, kThere));
  PutRemote(QStringLiteral("SyncLockFile.txt"), QByteArrayLiteral("another computer"));
  StoreSource({"Personal.lockvale4"});
  Driver().Expect(ModalDriver::Ok());
  App()->OnSyncNow();
  ASSERT_TRUE(ShowsStep(StepRecentSyncs));
  Press(Wizard().NextButton());
  // The error leaves the run on the login page of the source.
  ASSERT_TRUE(ShowsStep(StepWebDAVLogin));
  EXPECT_TRUE(Driver().AllDone());
  EXPECT_EQ(TitlesIn(local), (Titles{"Bank"}));
  EXPECT_EQ(ReadFileBytes(RemotePath(QStringLiteral("SyncLockFile.txt"))),
            QByteArrayLiteral("another computer"));
}

// The rows' directions decide what is written: merged, this computer's copy over the other, the
// other over this computer's, or nothing.
TEST_F(SyncWizardTest, TheDirectionChosenInTheFileListsMenuDecidesWhatIsWritten) {
  struct Case {
    uint32_t command;
    const char* actionText;
    Titles local;
    Titles remote;
  };
  const Case cases[] = {
      {ID_SYNC_DIRECTION_MERGE, "Merge", {"Bank", "Mail"}, {"Bank", "Mail"}},
      {ID_SYNC_DIRECTION_LOCAL_TO_REMOTE, "Replace", {"Bank"}, {"Bank"}},
      {ID_SYNC_DIRECTION_REMOTE_TO_LOCAL, "Replace", {"Mail"}, {"Mail"}},
      {ID_SYNC_DIRECTION_SKIP, "Skip", {"Bank"}, {"Mail"}},
  };
  StoreSource({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const QString local = WalletPath(QStringLiteral("Personal.lockvale4"));
    ASSERT_TRUE(WriteWallet(local, kMaster, kHere));
    {
      CFileSyncList::Lock lock(CFileSyncList::CriticalSection());
      if (App()->Settings().fileSyncList.IndexOfPath(local) < 0) App()->Settings().fileSyncList.Append(local);
    }
    PutRemote(QStringLiteral("Personal.lockvale4"), WalletBytes(kMaster, kThere));

    App()->OnSyncNow();
    ASSERT_TRUE(ShowsStep(StepRecentSyncs));
    Control<QRadioButton>(StepRecentSyncs, "allPages")->setChecked(true);
    Press(Wizard().NextButton());
    ASSERT_TRUE(ShowsStep(StepChooseSource));
    Press(Wizard().NextButton());
    ASSERT_TRUE(ShowsStep(StepWebDAVLogin));
    Press(Wizard().NextButton());
    ASSERT_TRUE(ShowsStep(StepMatchFiles));

    auto* page = PageOf<CSyncWizMatchFiles>(StepMatchFiles);
    page->MergeAlways()->setChecked(false);
    CSyncFileListCtrl* list = page->FileList();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    list->setCurrentItem(list->topLevelItem(0));
    auto* choice = list->DirectionMenu()->findChild<QAction*>(QString::number(c.command));
    ASSERT_NE(choice, nullptr);
    choice->trigger();
    EXPECT_EQ(list->ActionText(0), QString::fromLatin1(c.actionText));
    Press(Wizard().NextButton());

    ASSERT_TRUE(ShowsStep(StepResults));
    EXPECT_EQ(TitlesIn(local), c.local);
    EXPECT_EQ(TitlesIn(RemotePath(QStringLiteral("Personal.lockvale4"))), c.remote);
    Press(Wizard().FinishButton());
  }
}

}  // namespace

namespace {

TEST_F(SyncWizardTest, AWalletArrivingFromTheSourceNeverReplacesAFileOfTheSameName) {
  AddLocalWallet(QStringLiteral("Personal.lockvale4"), kHere);
  PutRemote(QStringLiteral("Work.lockvale4"), WalletBytes(kMaster, {{"Desk", "w", "d3sk", ""}}));
  StoreSource({"Personal.lockvale4"});
  // A wallet of that name is in the download folder already (it left the sync list, or came
  // from another source).
  ASSERT_TRUE(QDir().mkpath(CSyncClientUI::DownloadFolder()));
  const QString existing = DownloadPath(QStringLiteral("Work.lockvale4"));
  ASSERT_TRUE(WriteWallet(existing, kMaster, {{"Private", "p", "pr1v", ""}}));

  App()->OnSyncNow();
  ASSERT_TRUE(ShowsStep(StepRecentSyncs));
  Press(Wizard().NextButton());
  ASSERT_TRUE(ShowsStep(StepResults));
  EXPECT_EQ(TitlesIn(existing), (Titles{"Private"}));
  EXPECT_EQ(TitlesIn(DownloadPath(QStringLiteral("Work (2).lockvale4"))), (Titles{"Desk"}));
}

// A copy on the server that cannot be merged (here: under another master password) fails its
// wallet and leaves both sides as they were; the results page offers to replace it with this
// computer's wallet, and does so only once the user confirms.
TEST_F(SyncWizardTest, AServerCopyThatCannotBeMergedIsReplacedFromTheResultsOnlyOnceTheUserConfirms) {
  const QString name = QStringLiteral("Personal.lockvale4");
  const QString local = AddLocalWallet(name, kHere);
  const QByteArray foreign = WalletBytes("another master", kThere);
  PutRemote(name, foreign);
  StoreSource({"Personal.lockvale4"});
  const QByteArray here = ReadFileBytes(local);

  App()->OnSyncNow();
  ASSERT_TRUE(ShowsStep(StepRecentSyncs));
  Press(Wizard().NextButton());
  ASSERT_TRUE(ShowsStep(StepResults));
  auto* results = PageOf<CSyncWizResults>(StepResults);
  EXPECT_TRUE(results->Text().contains(QStringLiteral("ANOTHER MASTER PASSWORD")))
      << results->Text().toStdString();
  EXPECT_EQ(results->ReplaceableWallets(), QStringList{name});
  EXPECT_EQ(ReadFileBytes(local), here);
  EXPECT_EQ(ReadFileBytes(RemotePath(name)), foreign);
  auto* replace = Control<QPushButton>(StepResults, "replaceRemote");
  ASSERT_NE(replace, nullptr);
  EXPECT_TRUE(replace->text().contains(name));

  // Declined: nothing happens.
  Driver().Expect([](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    box->button(QMessageBox::No)->click();
  });
  Press(replace);
  EXPECT_TRUE(Driver().AllDone());
  ASSERT_TRUE(ShowsStep(StepResults));
  EXPECT_EQ(ReadFileBytes(RemotePath(name)), foreign);

  // Confirmed: a run replaces the server's copy with the wallet here, as it is.
  Driver().Expect([](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    box->button(QMessageBox::Yes)->click();
  });
  Press(replace);
  EXPECT_TRUE(Driver().AllDone());
  ASSERT_TRUE(WaitUntil([&] { return ReadFileBytes(RemotePath(name)) == here; }))
      << results->Text().toStdString() << " step " << SyncDriver().currentStep.load() << " mode "
      << SyncDriver().runMode.load() << " waiting " << Wizard().UI()->IsWaiting() << " unexpected "
      << Driver().Unexpected().size();
  ASSERT_TRUE(ShowsStep(StepResults));
  EXPECT_EQ(ReadFileBytes(local), here);
  EXPECT_TRUE(results->ReplaceableWallets().isEmpty());
  EXPECT_TRUE(SyncDriver().RunFailures().empty());
  EXPECT_TRUE(SyncDriver().replaceRemoteNames.Count() == 0);
  EXPECT_TRUE(Driver().Unexpected().empty());
}

}  // namespace
