// The settings record between threads, through the program's own code: the update check's worker
// records the time of a check, the sync thread adds a wallet to the sync file list and saves, and
// the interface saves and stores the settings window's pages, all at once. A harness that
// deadlocks must fail, not hang: each runs in a child process that a deadline ends.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "app/CAppSettings.h"
#include "runtime/CLV_System.h"
#include "ui/CSettingsDlg.h"
#include "ui/CUpdateCheck.h"

namespace {

constexpr int kRounds = 150;
// Far beyond what the rounds take even under a sanitizer on a loaded machine.
constexpr auto kDeadline = std::chrono::seconds(60);

// Runs the harness in a child process. Success: the child finished before the deadline and the
// harness returned true. A child still running at the deadline is killed.
::testing::AssertionResult FinishesBeforeTheDeadline(const std::function<bool()>& harness) {
  const pid_t child = ::fork();
  if (child < 0) return ::testing::AssertionFailure() << "fork failed";
  if (child == 0) ::_exit(harness() ? 0 : 1);
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return ::testing::AssertionFailure() << "the threads were still running at the deadline: a deadlock";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the harness failed (status " << status << ")";
}

class SettingsThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    CLV_System::SetPreferenceFile((folder_.path() + QStringLiteral("/pdata")).toStdString());
  }
  void TearDown() override { CLV_System::SetPreferenceFile({}); }

  // What the sync thread does when it wrote a new local wallet (CSyncClientUI::LocalFileWritten).
  static void AddToSyncListAndSave(CAppSettings& settings, int round) {
    {
      CFileSyncList::Lock lock(CFileSyncList::CriticalSection());
      settings.fileSyncList.Append(QStringLiteral("/wallets/%1.lockvale4").arg(round));
    }
    settings.Save();
  }

  // Whether the file holds what the record holds: every thread's last change was saved.
  static bool FileMatches(const CAppSettings& settings) {
    CAppSettings reloaded;
    reloaded.Load();
    const CAppSettings::Guard guard = settings.Lock();
    return reloaded.LastUpdateCheck == settings.LastUpdateCheck &&
           reloaded.fileSyncList == settings.fileSyncList && reloaded.defaultFile == settings.defaultFile;
  }

  QTemporaryDir folder_;
};

// The update check records its time (the record's lock, then a save) while the sync thread and
// the interface save: one lock order, so all of them get through.
TEST_F(SettingsThreads, RecordingAnUpdateCheckBesideOtherThreadsSavesEndsAndKeepsEveryChange) {
  EXPECT_TRUE(FinishesBeforeTheDeadline([] {
    CAppSettings settings;
    settings.Load();
    std::thread worker([&] {
      for (int round = 0; round < kRounds; ++round) CUpdateCheck::RecordCheck(settings);
    });
    std::thread syncThread([&] {
      for (int round = 0; round < kRounds; ++round) AddToSyncListAndSave(settings, round);
    });
    for (int round = 0; round < kRounds; ++round) settings.Save();
    worker.join();
    syncThread.join();
    return settings.fileSyncList.Count() == static_cast<size_t>(kRounds) && FileMatches(settings);
  }));
}

// The settings window's OK stores every page into the record and saves it, on the interface
// thread, while the update check and the sync thread save the same record. Without the record's
// guard around the pages' writes, the other threads' saves read values (the default wallet's path
// among them) while they change: ThreadSanitizer reports it.
TEST_F(SettingsThreads, TheSettingsWindowStoresItsPagesWhileOtherThreadsSave) {
  EXPECT_TRUE(FinishesBeforeTheDeadline([] {
    CAppSettings settings;
    settings.Load();
    std::thread worker([&] {
      for (int round = 0; round < kRounds; ++round) CUpdateCheck::RecordCheck(settings);
    });
    std::thread syncThread([&] {
      for (int round = 0; round < kRounds; ++round) AddToSyncListAndSave(settings, round);
    });
    for (int round = 0; round < kRounds / 10; ++round) {
      // Each window shows another default wallet, so that every OK stores a new text.
      settings.Change([round](CAppSettings& changed) {
        changed.defaultFile = QStringLiteral("/wallets/default-%1.lockvale4").arg(round);
      });
      CSettingsDlg::Services services;
      services.settings = &settings;
      services.save = [&settings] { settings.Save(); };
      auto* window = new CSettingsDlg(std::move(services));
      window->OnOK();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    worker.join();
    syncThread.join();
    return settings.fileSyncList.Count() == static_cast<size_t>(kRounds) && FileMatches(settings);
  }));
}

}  // namespace
