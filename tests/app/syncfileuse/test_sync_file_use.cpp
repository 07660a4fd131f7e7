// A sync run that meets wallets open in windows of the running program: the real driver on its
// own sync thread against a remote folder in memory, with a user interface that carries the
// driver's announcements to the window thread as blocking calls (the sync thread waits while the
// program handles them, and this thread keeps the event loop going meanwhile).

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ShellWorld.h"
#include "WalletFiles.h"
#include "WalletWindowDriver.h"
#include "core/sync/MemoryRemote.h"
#include "core/sync/MemoryRemoteSource.h"
#include "core/sync/ScriptedSyncUI.h"
#include "core/sync/SyncWallets.h"
#include "framework/CLVMultiDocTemplate.h"
#include "runtime/CLV_System.h"
#include "support/DamagedCopies.h"
#include "sync/CLV_SyncThread.h"
#include "ui/CLVEditEntryView.h"
#include "ui/ClockvalewinApp.h"
#include "ui/ClockvalewinDoc.h"
#include "ui/LVCommands.h"

namespace {

using Info = CLV_SyncClientNotificationOfFileUseChangeInfo;
using Titles = std::vector<std::string>;

const std::string kPassword = "shared master";
const QString kWallet = QStringLiteral("Personal.lockvale4");

std::vector<WalletEntrySpec> Entries(const Titles& titles) {
  std::vector<WalletEntrySpec> entries;
  for (const std::string& title : titles) entries.push_back({title, "user of " + title, "pw " + title, ""});
  return entries;
}

Titles Sorted(Titles titles) {
  std::sort(titles.begin(), titles.end());
  return titles;
}

Titles Rows(ClockvalewinView* view) {
  Titles titles;
  for (const QString& title : view->RowTitles()) titles.push_back(title.toStdString());
  return Sorted(titles);
}

// The program's side of the sync user interface, as far as wallets in windows go: the driver's
// announcements reach the program on the window thread while the sync thread waits.
class WindowSyncUI : public ScriptedSyncUI {
 public:
  explicit WindowSyncUI(ClockvalewinApp& app) : app_(app) {}

  // Runs on the window thread right after the program took note of a start or an end of use.
  std::function<void(Info&)> afterProgram;

  void FileUseChanged(Info& info) override {
    fileUse.push_back((info.inUse ? "start " : "end ") + info.pair.name.ToStdString());
    QMetaObject::invokeMethod(
        &app_,
        [this, &info] {
          app_.SyncFileUseChanged(info);
          if (afterProgram) afterProgram(info);
        },
        Qt::BlockingQueuedConnection);
  }
  void WaitForUser() override {
    blocked_ = true;
    ScriptedSyncUI::WaitForUser();
  }
  void ReleaseDriver() override {
    blocked_ = false;
    ScriptedSyncUI::ReleaseDriver();
  }

  // Keeps the event loop going until the driver waits for a page, and returns that page.
  int PumpUntilPage() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!blocked_) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the sync driver never waited for the user";
        return -1;
      }
      QTest::qWait(2);
    }
    return driver->currentStep;
  }
  // The start page's quick choice of the stored source; returns the page the run ends on.
  int QuickSync() {
    Release([](CLV_SyncDriver& d) {
      d.runMode = kLVRunQuick;
      d.currentSourceIndex = 0;
      d.currentStep = StepRecentSyncs;
    });
    return PumpUntilPage();
  }

 private:
  ClockvalewinApp& app_;
  std::atomic<bool> blocked_ = false;
};

class SyncFileUse : public ShellWorld, protected WalletWindowDriver {
 protected:
  void SetUp() override {
    ShellWorld::SetUp();
    StartApp();
    // The program's own transports would go to the network: this run's go to the folder in memory.
    factory_ = std::make_unique<lvtest::RemoteFactory>(remote_);
    remote_.MakeFolder(lvtest::kRemoteBase);
    remote_.MakeFolder(lvtest::kRemoteFolder);
    sources_.sources.AddObject(lvtest::WebDAVSource());
    sources_.Save();
    auto ui = std::make_unique<WindowSyncUI>(*App());
    ui_ = ui.get();
    // A wallet that only the source has arrives in the test's own folder, not where the test runs.
    ASSERT_TRUE(QDir().mkpath(Path("downloads")));
    ui_->newWalletFolder = Path("downloads").toStdString();
    thread_ = std::make_unique<CLV_SyncThread>(std::move(ui), sources_);
    factory_->Register(thread_->Driver(), "A");
    ASSERT_EQ(ui_->PumpUntilPage(), StepRecentSyncs);
  }
  void TearDown() override {
    thread_.reset();
    factory_.reset();
    ShellWorld::TearDown();
  }

  // A wallet of this computer that takes part in synchronization.
  QString Offer(const QString& name, const Titles& titles, bool saveAfterEveryChange = false) {
    const QString path = WalletPath(name);
    EXPECT_TRUE(WriteWallet(path, kPassword, Entries(titles), saveAfterEveryChange));
    ui_->localFiles.emplace_back(path.toStdString());
    return path;
  }
  ClockvalewinDoc* OpenWindow(const QString& path) {
    Driver().Expect(ModalDriver::EnterPassword(QString::fromStdString(kPassword)));
    auto* document = qobject_cast<ClockvalewinDoc*>(App()->OpenDocumentFile(path));
    EXPECT_NE(document, nullptr);
    EXPECT_TRUE(Driver().AllDone());
    return document;
  }
  void StoreRemote(const QString& name, const Titles& titles, const std::string& password = kPassword) {
    const QByteArray bytes = WalletBytes(password, Entries(titles));
    remote_.Store(lvtest::kRemoteFolder + name.toStdString(), bytes.toStdString());
  }
  Titles RemoteTitles(const QString& name) const {
    return lvtest::TitlesOfBytes(remote_.Read(lvtest::kRemoteFolder + name.toStdString()), kPassword);
  }
  static Titles TitlesOnDisk(const QString& path) {
    bool ok = false;
    return Sorted(WalletTitles(path, kPassword, &ok));
  }
  bool Uploaded(const QString& name) const {
    const std::string put = "PUT " + lvtest::kRemoteFolder + name.toStdString();
    for (const std::string& line : remote_.Log("A")) {
      if (line.rfind(put, 0) == 0) return true;
    }
    return false;
  }
  int QuickSync() {
    const int page = ui_->QuickSync();
    Flush();
    return page;
  }

  MemoryRemote remote_;
  std::unique_ptr<lvtest::RemoteFactory> factory_;
  CLV_SyncAllSourcesInfo sources_;
  WindowSyncUI* ui_ = nullptr;
  std::unique_ptr<CLV_SyncThread> thread_;
};

// What the window looked like while the driver held its wallet.
struct SeenDuringRun {
  bool seen = false;
  bool listVisible = true;
  bool windowEnabled = true;
  int rows = -1;
  bool passwordHandedOver = false;
};

std::function<void(Info&)> Watch(ClockvalewinDoc* document, SeenDuringRun& seen) {
  return [document, &seen](Info& info) {
    if (!info.inUse || seen.seen) return;
    seen.seen = true;
    ClockvalewinView* view = WalletWindowDriver::ViewOf(document);
    seen.listVisible = view->isVisible();
    seen.windowEnabled = WalletWindowDriver::FrameOf(document)->isEnabled();
    seen.rows = static_cast<int>(view->RowTitles().size());
    seen.passwordHandedOver =
        info.password.ToStdString() == kPassword && info.openDocument == document->Wallet();
  };
}

TEST_F(SyncFileUse, AnOpenWalletGetsTheMergeInItsWindowAndItsFileStaysAsItWas) {
  const QString path = Offer(kWallet, {"local"});
  StoreRemote(kWallet, {"remote"});
  ClockvalewinDoc* document = OpenWindow(path);
  ASSERT_NE(document, nullptr);
  const QByteArray onDisk = ReadFileBytes(path);
  SeenDuringRun seen;
  ui_->afterProgram = Watch(document, seen);

  EXPECT_EQ(QuickSync(), StepResults);
  EXPECT_TRUE(ui_->reportedErrors.empty());

  // While the driver read the merge into the document, the list was gone and the window took no
  // input; the document's own master password went to the driver.
  ASSERT_TRUE(seen.seen);
  EXPECT_FALSE(seen.listVisible);
  EXPECT_FALSE(seen.windowEnabled);
  EXPECT_EQ(seen.rows, 0);
  EXPECT_TRUE(seen.passwordHandedOver);

  ClockvalewinView* view = ViewOf(document);
  EXPECT_TRUE(view->isVisible());
  EXPECT_TRUE(FrameOf(document)->isEnabled());
  EXPECT_EQ(Rows(view), (Titles{"local", "remote"}));
  EXPECT_TRUE(document->IsModified());
  EXPECT_EQ(ReadFileBytes(path), onDisk);
  EXPECT_EQ(RemoteTitles(kWallet), (Titles{"local", "remote"}));
  // Nobody was asked for the password, and it is not left behind.
  EXPECT_TRUE(Driver().AllDone());
  EXPECT_TRUE(Driver().Unexpected().empty());
  EXPECT_FALSE(CLV_System::HasRememberedPassword());
  EXPECT_EQ(ui_->fileUse, (Titles{"start Personal.lockvale4", "end Personal.lockvale4"}));
}

TEST_F(SyncFileUse, AWindowLeftModifiedByARunTakesTheNextRunsButNotOnceTheUserChangedIt) {
  const QString path = Offer(kWallet, {"local"});
  StoreRemote(kWallet, {"remote"});
  ClockvalewinDoc* document = OpenWindow(path);
  ASSERT_NE(document, nullptr);
  ASSERT_EQ(QuickSync(), StepResults);
  ASSERT_TRUE(document->IsModified());

  // Another computer adds an entry; the window, changed by the sync alone, gets it as well.
  const std::string remoteWallet = lvtest::kRemoteFolder + kWallet.toStdString();
  {
    const std::filesystem::path other = (Root() + QStringLiteral("/other.lockvale4")).toStdString();
    lvtest::WriteFileBytes(other, remote_.Read(remoteWallet));
    lvtest::AddEntry(other, "added elsewhere");
    remote_.Store(remoteWallet, lvtest::ReadFileBytes(other));
  }
  ui_->fileUse.clear();
  EXPECT_EQ(QuickSync(), StepResults);
  EXPECT_TRUE(ui_->reportedErrors.empty());
  EXPECT_EQ(ui_->fileUse, (Titles{"start Personal.lockvale4", "end Personal.lockvale4"}));
  EXPECT_EQ(Rows(ViewOf(document)), (Titles{"added elsewhere", "local", "remote"}));

  // The user deletes an entry and has not saved: the next run leaves the window alone.
  Select(document, {QStringLiteral("local")});
  Driver().Expect(ModalDriver::Ok());
  Command(document, ID_DELETE_ENTRY);
  ASSERT_TRUE(Driver().AllDone());
  ASSERT_EQ(Rows(ViewOf(document)), (Titles{"added elsewhere", "remote"}));
  ui_->fileUse.clear();
  EXPECT_EQ(QuickSync(), StepResults);
  EXPECT_EQ(ui_->fileUse, (Titles{"start Personal.lockvale4"}));
  EXPECT_EQ(Rows(ViewOf(document)), (Titles{"added elsewhere", "remote"}));
  EXPECT_TRUE(document->IsModified());
}

TEST_F(SyncFileUse, WithSaveAfterEveryChangeTheMergedWalletIsSavedAtOnce) {
  const QString path = Offer(kWallet, {"local"}, true);
  StoreRemote(kWallet, {"remote"});
  ClockvalewinDoc* document = OpenWindow(path);
  ASSERT_NE(document, nullptr);

  EXPECT_EQ(QuickSync(), StepResults);
  EXPECT_TRUE(ui_->reportedErrors.empty());
  EXPECT_FALSE(document->IsModified());
  EXPECT_EQ(TitlesOnDisk(path), (Titles{"local", "remote"}));
  EXPECT_EQ(Rows(ViewOf(document)), (Titles{"local", "remote"}));
}

TEST_F(SyncFileUse, AWalletTheRunDoesNotChangeIsNotMarkedModified) {
  const QString path = Offer(kWallet, {"bank", "mail"});
  // Runs with no window open: the first copies the wallet to the source, the second merges the
  // two and records the partner in both, after which a run changes nothing.
  ASSERT_EQ(QuickSync(), StepResults);
  ASSERT_EQ(QuickSync(), StepResults);
  ClockvalewinDoc* document = OpenWindow(path);
  ASSERT_NE(document, nullptr);

  EXPECT_EQ(QuickSync(), StepResults);
  EXPECT_TRUE(ui_->reportedErrors.empty());
  EXPECT_FALSE(document->IsModified());
  EXPECT_TRUE(ViewOf(document)->isVisible());
  EXPECT_EQ(Rows(ViewOf(document)), (Titles{"bank", "mail"}));
}

TEST_F(SyncFileUse, AnOpenEntryEditorOrUnsavedChangesLeaveThePairAlone) {
  struct Case {
    const char* what;
    std::function<void(ClockvalewinDoc*)> prepare;
  };
  const std::vector<Case> cases = {
      {"an entry editor is open",
       [](ClockvalewinDoc* document) {
         Select(document, {QStringLiteral("local")});
         Command(document, ID_OPEN_ENTRY);
         ASSERT_EQ(CLVEditEntryView::Editors(*document).size(), 1u);
       }},
      // The driver merges the file on disk, which lacks them: reading the merge into the window
      // would throw them away.
      {"the window has unsaved changes", [](ClockvalewinDoc* document) { document->SetModifiedFlag(true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString name = QString::fromLatin1(c.what).replace(u' ', u'-') + QStringLiteral(".lockvale4");
    const QString path = Offer(name, {"local"});
    StoreRemote(name, {"remote"});
    const QByteArray onDisk = ReadFileBytes(path);
    ClockvalewinDoc* document = OpenWindow(path);
    ASSERT_NE(document, nullptr);
    c.prepare(document);
    ui_->fileUse.clear();

    EXPECT_EQ(QuickSync(), StepResults);
    EXPECT_TRUE(ui_->reportedErrors.empty());
    EXPECT_EQ(ui_->fileUse, (Titles{"start " + name.toStdString()}));
    EXPECT_FALSE(Uploaded(name));
    EXPECT_EQ(RemoteTitles(name), (Titles{"remote"}));
    EXPECT_EQ(ReadFileBytes(path), onDisk);
    EXPECT_TRUE(ViewOf(document)->isVisible());
    EXPECT_EQ(Rows(ViewOf(document)), (Titles{"local"}));
    ui_->localFiles.clear();
  }
}

TEST_F(SyncFileUse, ThePathMatchesWithoutRegardToCaseAndOtherWindowsAreLeftAlone) {
  const QString path = WalletPath(kWallet);
  ASSERT_TRUE(WriteWallet(path, kPassword, Entries({"local"})));
  // The sync file list names the wallet with other capitals than the window does.
  const QString otherCapitals = WalletPath(QStringLiteral("PERSONAL.lockvale4"));
  ASSERT_TRUE(QFile::link(path, otherCapitals));
  ui_->localFiles.emplace_back(otherCapitals.toStdString());
  StoreRemote(QStringLiteral("PERSONAL.lockvale4"), {"remote"});
  const QString otherPath = WalletPath(QStringLiteral("Other.lockvale4"));
  ASSERT_TRUE(WriteWallet(otherPath, kPassword, Entries({"other"})));

  ClockvalewinDoc* document = OpenWindow(path);
  ClockvalewinDoc* other = OpenWindow(otherPath);
  ASSERT_NE(document, nullptr);
  ASSERT_NE(other, nullptr);
  const QByteArray onDisk = ReadFileBytes(path);
  bool otherVisibleDuringRun = false;
  ui_->afterProgram = [&](Info& info) {
    if (info.inUse) otherVisibleDuringRun = ViewOf(other)->isVisible() && FrameOf(other)->isEnabled();
  };

  EXPECT_EQ(QuickSync(), StepResults);
  EXPECT_TRUE(ui_->reportedErrors.empty());
  EXPECT_EQ(Rows(ViewOf(document)), (Titles{"local", "remote"}));
  EXPECT_TRUE(document->IsModified());
  EXPECT_EQ(ReadFileBytes(path), onDisk);
  EXPECT_TRUE(otherVisibleDuringRun);
  EXPECT_EQ(Rows(ViewOf(other)), (Titles{"other"}));
  EXPECT_FALSE(other->IsModified());
}

TEST_F(SyncFileUse, ARunThatFailsOnTheWalletGivesTheWindowBackAsItWas) {
  const QString path = Offer(kWallet, {"local"}, true);
  // Another master password on the other computer: the pair fails (nothing written for it) and
  // the run ends on its results, which say so.
  StoreRemote(kWallet, {"remote"}, "another master");
  ClockvalewinDoc* document = OpenWindow(path);
  ASSERT_NE(document, nullptr);
  const QByteArray onDisk = ReadFileBytes(path);
  SeenDuringRun seen;
  ui_->afterProgram = Watch(document, seen);

  EXPECT_EQ(QuickSync(), StepResults);
  ASSERT_EQ(thread_->Driver().RunFailures().size(), 1u);
  EXPECT_EQ(thread_->Driver().RunFailures().front().Code(), kLVErrorMastersDiffer);
  EXPECT_EQ(thread_->Driver().RunFailures().front().Detail().ToStdString(), kWallet.toStdString());
  EXPECT_FALSE(Uploaded(kWallet));
  ASSERT_TRUE(seen.seen);
  EXPECT_FALSE(seen.listVisible);
  EXPECT_TRUE(ViewOf(document)->isVisible());
  EXPECT_TRUE(FrameOf(document)->isEnabled());
  EXPECT_EQ(Rows(ViewOf(document)), (Titles{"local"}));
  EXPECT_FALSE(document->IsModified());
  EXPECT_EQ(ReadFileBytes(path), onDisk);
}

TEST_F(SyncFileUse, ClosingTheWindowOrExitingMeanwhileWaitsForTheDriver) {
  const QString path = Offer(kWallet, {"local"});
  ASSERT_EQ(QuickSync(), StepResults);
  ASSERT_EQ(QuickSync(), StepResults);
  ClockvalewinDoc* document = OpenWindow(path);
  ASSERT_NE(document, nullptr);
  QPointer<ClockvalewinDoc> watched = document;
  ui_->fileUse.clear();
  bool openAfterRequests = false;
  ui_->afterProgram = [&](Info& info) {
    if (!info.inUse) return;
    FrameOf(document)->close();
    App()->OnAppExit();
    openAfterRequests = watched != nullptr && !watched->IsClosing() && FrameOf(document) != nullptr &&
                        !FrameOf(document)->IsDestroyed();
  };

  EXPECT_EQ(QuickSync(), StepResults);
  EXPECT_TRUE(openAfterRequests);
  EXPECT_EQ(ui_->fileUse, (Titles{"start Personal.lockvale4", "end Personal.lockvale4"}));
  // Once the driver let go, the window closed and the program went its way out.
  QTest::qWait(20);
  Flush();
  EXPECT_EQ(watched, nullptr);
  EXPECT_TRUE(App()->WalletTemplate()->Documents().empty());
  EXPECT_TRUE(Driver().Unexpected().empty());
}

TEST_F(SyncFileUse, TheIdleTimeRunningOutMeanwhileSavesTheMergedWalletOnceTheDriverIsDone) {
  const QString path = Offer(kWallet, {"local"});
  StoreRemote(kWallet, {"remote"});
  ClockvalewinDoc* document = OpenWindow(path);
  ASSERT_NE(document, nullptr);
  QPointer<ClockvalewinDoc> watched = document;
  bool openAfterTimeout = false;
  ui_->afterProgram = [&](Info& info) {
    if (!info.inUse) return;
    App()->OnIdleTimeout();
    openAfterTimeout = watched != nullptr && !watched->IsClosing();
  };

  EXPECT_EQ(QuickSync(), StepResults);
  EXPECT_TRUE(openAfterTimeout);
  QTest::qWait(20);
  Flush();
  // Nobody is there to answer a save question: the merge is saved and the window closed.
  EXPECT_EQ(watched, nullptr);
  EXPECT_TRUE(Driver().Unexpected().empty());
  EXPECT_EQ(TitlesOnDisk(path), (Titles{"local", "remote"}));
}

TEST_F(SyncFileUse, ADamagedWalletFromTheSourceNeverReplacesTheOpenOne) {
  // With the preference that saves after every change, a document emptied by a broken read
  // would be written over the wallet at once.
  const QString path = Offer(kWallet, {"bank", "mail"}, true);
  // Another computer was made master: its copy replaces the local wallet without a merge. The
  // copy begins like a wallet and breaks off inside its first section.
  remote_.Store(lvtest::kMasterPath, "another computer");
  remote_.Store(lvtest::kRemoteFolder + kWallet.toStdString(),
                std::string("LV_4Fish\x00\x00\x01\x00", 12) + "abc");
  ClockvalewinDoc* document = OpenWindow(path);
  ASSERT_NE(document, nullptr);
  const QByteArray onDisk = ReadFileBytes(path);

  QuickSync();
  EXPECT_EQ(ui_->fileUse, (Titles{"start Personal.lockvale4", "end Personal.lockvale4"}));
  EXPECT_FALSE(ui_->reportedErrors.empty());
  EXPECT_EQ(Rows(ViewOf(document)), (Titles{"bank", "mail"}));
  EXPECT_TRUE(ViewOf(document)->isVisible());
  EXPECT_FALSE(document->IsModified());
  EXPECT_EQ(ReadFileBytes(path), onDisk);
  EXPECT_FALSE(CLV_System::HasRememberedPassword());
}

TEST_F(SyncFileUse, AReplacementUnderAnotherMasterPasswordAsksNobodyAndKeepsTheOpenWallet) {
  const QString path = Offer(kWallet, {"bank", "mail"}, true);
  // Another computer was made master of a wallet under another master password: its copy
  // replaces the local one without a merge, and the window's password does not open it.
  remote_.Store(lvtest::kMasterPath, "another computer");
  StoreRemote(kWallet, {"remote"}, "another master");
  ClockvalewinDoc* document = OpenWindow(path);
  ASSERT_NE(document, nullptr);
  const QByteArray onDisk = ReadFileBytes(path);

  QuickSync();
  // No password prompt can come up from the sync thread.
  EXPECT_TRUE(Driver().Unexpected().empty());
  EXPECT_EQ(Rows(ViewOf(document)), (Titles{"bank", "mail"}));
  EXPECT_TRUE(ViewOf(document)->isVisible());
  EXPECT_FALSE(document->IsModified());
  EXPECT_EQ(ReadFileBytes(path), onDisk);
  EXPECT_FALSE(CLV_System::HasRememberedPassword());
}

// Damage inside an encrypted part shows only to a reader with the master password, and the
// window hands the driver its wallet's: a copy on the source whose new entry decrypts into
// nothing readable is not merged, so neither the window nor the source gets anything of it.
TEST_F(SyncFileUse, ACopyDamagedInsideAnEncryptedPartReachesNeitherTheWindowNorTheSource) {
  const QString path = Offer(kWallet, {"bank", "mail"}, true);
  for (const lvdamage::DamageCase& damage : lvdamage::DamageCases()) {
    if (std::string(damage.name) != "HugeLengthInTheSecretBlock") continue;
    remote_.Store(lvtest::kRemoteFolder + kWallet.toStdString(),
                  damage.make(WalletBytes(kPassword, Entries({"remote"})).toStdString(), kPassword));
  }
  const std::string copy = remote_.Read(lvtest::kRemoteFolder + kWallet.toStdString());
  ClockvalewinDoc* document = OpenWindow(path);
  ASSERT_NE(document, nullptr);
  const QByteArray onDisk = ReadFileBytes(path);

  EXPECT_EQ(QuickSync(), StepResults);
  EXPECT_EQ(Rows(ViewOf(document)), (Titles{"bank", "mail"}));
  EXPECT_TRUE(ViewOf(document)->isVisible());
  EXPECT_FALSE(document->IsModified());
  EXPECT_EQ(ReadFileBytes(path), onDisk);
  EXPECT_EQ(remote_.Read(lvtest::kRemoteFolder + kWallet.toStdString()), copy);
  EXPECT_FALSE(Uploaded(kWallet));
  ASSERT_FALSE(thread_->Driver().RunFailures().empty());
  EXPECT_EQ(thread_->Driver().RunFailures().front().Code(), kLVSyncSourceCopyDamaged);
  EXPECT_FALSE(CLV_System::HasRememberedPassword());
}
}  // namespace
