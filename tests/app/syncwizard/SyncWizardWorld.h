#pragma once
// A running program with its sync wizard and a real WebDAV server: wallets on this computer and
// on the server, stored sources, and the waits of a user who watches the wizard's pages.

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ShellWorld.h"
#include "WalletFiles.h"
#include "app/CFileSyncList.h"
#include "platform/CProtectedData.h"
#include "runtime/CLV_System.h"
#include "support/DavServers.h"
#include "sync/CLV_SyncDriver.h"
#include "sync/CLV_SyncPreferences.h"
#include "ui/CSyncClientUI.h"
#include "ui/CSyncWiz.h"
#include "ui/CSyncWizPropertyPage.h"
#include "wallet/CLV_Document.h"
#include "wallet/CLV_PasswordData.h"

class SyncWizardWorld : public ShellWorld {
 protected:
  static constexpr const char* kMaster = "master pw";

  void SetUp() override {
    ShellWorld::SetUp();
    // Protected storage keeps its key in a file of the test's data folder, never in a desktop
    // keyring the machine may run.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_TRUE(dav_.Start()) << dav_.Log();
    BeforeStart();
    StartApp();
    ASSERT_TRUE(QDir().mkpath(RemoteFolder()));
    GiveToServer(RemoteFolder());
  }

  // What a test sets up before the program starts (the registry stand-in's values).
  virtual void BeforeStart() {}

  // --- The server's side ----------------------------------------------------------------------
  QString RemoteFolder() const { return QString::fromStdString((dav_.Folder() / "Lockvale").string()); }
  QString RemotePath(const QString& name) const { return RemoteFolder() + u'/' + name; }
  // The server's workers (nobody, when the tests run as root) must own what the test puts there.
  static void GiveToServer(const QString& path) {
    if (::geteuid() != 0) return;
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(::chown(path.toLocal8Bit().constData(), nobody->pw_uid, nobody->pw_gid), 0);
  }
  void PutRemote(const QString& name, const QByteArray& bytes) {
    ASSERT_TRUE(WriteFileBytes(RemotePath(name), bytes));
    GiveToServer(RemotePath(name));
  }

  // --- This computer's side -------------------------------------------------------------------
  QString AddLocalWallet(const QString& name, const std::vector<WalletEntrySpec>& entries) {
    const QString path = WalletPath(name);
    EXPECT_TRUE(WriteWallet(path, kMaster, entries));
    CFileSyncList::Lock lock(CFileSyncList::CriticalSection());
    App()->Settings().fileSyncList.Append(path);
    return path;
  }
  // The titles of a wallet file's entries, sorted; empty when it cannot be read.
  static std::vector<std::string> TitlesIn(const QString& path) {
    const QByteArray bytes = ReadFileBytes(path);
    if (bytes.isEmpty()) return {};
    CLV_MemoryBlock block(bytes.constData(), static_cast<uint32_t>(bytes.size()));
    CLV_Document wallet;
    wallet.SetPassword(CLV_String(kMaster));
    if (wallet.ReadFromBlock(block) != 0) return {};
    std::vector<std::string> titles;
    for (uint32_t i = 0; i < wallet.AllEntries().Count(); ++i)
      titles.push_back(wallet.AllEntries()[i]->Title().ToStdString());
    std::sort(titles.begin(), titles.end());
    return titles;
  }
  static QString DownloadPath(const QString& name) { return CSyncClientUI::DownloadFolder() + u'/' + name; }

  // A stored WebDAV source for the server with its password in protected storage and a pair for
  // each named wallet.
  void StoreSource(const std::vector<std::string>& pairNames) {
    CLV_SyncAllSourcesInfo& sources = SyncSources();
    sources.Load();
    auto source = std::make_unique<CLV_SyncOneSourceInfo>();
    source->serverInfo.serverKind = kLVServerWebDAV;
    source->serverInfo.address = CLV_String(dav_.BaseUrl());
    source->serverInfo.userName = CLV_String(nettest::kDavUser);
    source->serverInfo.password = CLV_String(nettest::kDavPassword);
    source->serverInfo.savePassword = true;
    source->UpdateDisplayName();
    for (const std::string& name : pairNames) {
      auto pair = std::make_unique<CLV_SyncFilePair>();
      pair->name = CLV_String(name);
      source->pairs.AddObject(std::move(pair));
    }
    CProtectedData(CLV_System::PreferenceFile().parent_path()).StoreSourcePassword(*source);
    source->serverInfo.password = CLV_String();
    sources.sources.AddObject(std::move(source));
    sources.Save();
  }

  // --- The wizard -----------------------------------------------------------------------------
  CSyncWiz& Wizard() { return App()->SyncWizard(); }
  CLV_SyncDriver& SyncDriver() { return *App()->SyncDriver(); }

  static bool WaitUntil(const std::function<bool()>& condition, int milliseconds = 30000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
      if (clock.elapsed() > milliseconds) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      QTest::qWait(5);
    }
    return true;
  }
  // Waits until the wizard shows the step and the driver waits for the user there.
  ::testing::AssertionResult ShowsStep(int step) {
    const bool shown = WaitUntil([&] {
      // With no wallet of this computer taking part, the wallets to include come before the
      // choice of source: a test waiting for a later page takes them as offered.
      if (step != StepChooseLocalFiles && Wizard().isVisible() &&
          Wizard().ActiveStep() == StepChooseLocalFiles && Wizard().UI()->IsWaiting() &&
          Wizard().NextButton()->isEnabled())
        Wizard().NextButton()->click();
      return Wizard().isVisible() && Wizard().ActiveStep() == step && Wizard().UI()->IsWaiting() &&
             SyncDriver().currentStep == step;
    });
    if (shown) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the wizard shows step " << Wizard().ActiveStep() << " (visible " << Wizard().isVisible()
           << "), the driver is at " << SyncDriver().currentStep.load() << ", not " << step << "\n"
           << dav_.Log();
  }
  template <class Page>
  Page* PageOf(int step) {
    return qobject_cast<Page*>(Wizard().Page(step));
  }
  template <class Widget>
  Widget* Control(int step, const char* name) {
    return Wizard().Page(step)->findChild<Widget*>(QString::fromLatin1(name));
  }
  static void Press(QPushButton* button) {
    ASSERT_TRUE(button->isVisible() && button->isEnabled()) << button->text().toStdString();
    button->click();
  }

  nettest::ApacheDav dav_;
};
