#pragma once
// A user-interface delegate that a test drives the way the wizard's pages would: the driver
// runs on its real sync thread, the test waits until it blocks on a page (AwaitPage), looks at
// what it did, sets the requests a page would set and releases it (Release). Everything the
// driver tells the user interface is recorded.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "sync/CLV_SyncClientNotificationOfFileUseChangeInfo.h"
#include "sync/CLV_SyncClientUIDelegate.h"
#include "sync/CLV_SyncDriver.h"

class ScriptedSyncUI : public CLV_SyncClientUIDelegate {
 public:
  // --- What the test gives the driver ------------------------------------------------------
  std::vector<std::filesystem::path> localFiles;
  std::filesystem::path newWalletFolder;  // where ChooseLocalPath puts a new wallet
  std::string storedPassword;             // protected storage of the test's one source
  bool visible = false;
  // Called at each start of a wallet's use (may set skip, openDocument and password).
  std::function<void(CLV_SyncClientNotificationOfFileUseChangeInfo&)> onFileUseStart;

  // --- What the driver told the user interface (read while the driver waits) --------------
  std::vector<int> shownSteps;
  std::vector<int32_t> reportedErrors;
  std::vector<std::string> reportedDetails;
  std::vector<bool> backgroundModes;
  std::vector<int32_t> progress;
  std::vector<std::string> writtenFiles;
  std::vector<std::string> fileUse;  // "start NAME" / "end NAME"
  int passwordsStored = 0;

  // --- Driving -------------------------------------------------------------------------------
  // Waits until the driver blocks on a page and returns that page (the driver's currentStep);
  // -1 and a test failure when nothing happens for a long time.
  int AwaitPage() {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::seconds(30), [this] { return waiting_; })) {
      ADD_FAILURE() << "the sync driver never waited for the user";
      return -1;
    }
    return waitingStep_;
  }
  // Lets the page's requests be set, then releases the driver.
  void Release(const std::function<void(CLV_SyncDriver&)>& page = {}) {
    if (page) page(*driver);
    ReleaseDriver();
  }
  // Releases the driver and waits for its next page.
  int Next(const std::function<void(CLV_SyncDriver&)>& page = {}) {
    Release(page);
    return AwaitPage();
  }

  // The lines of the last run's log group, "type:text" each.
  std::vector<std::string> LastRunLog() const {
    std::vector<std::string> lines;
    if (log.Count() == 0) return lines;
    for (const CLV_LogLine* line : log[log.Count() - 1]->lines) lines.push_back(line->text.ToStdString());
    return lines;
  }
  bool LastRunLogged(const std::string& line) const {
    for (const std::string& logged : LastRunLog()) {
      if (logged == line) return true;
    }
    return false;
  }

  // --- The delegate -----------------------------------------------------------------------------
  void WaitForUser() override {
    {
      std::lock_guard lock(mutex_);
      waiting_ = true;
      waitingStep_ = driver->currentStep;
    }
    changed_.notify_all();
    CLV_SyncClientUIDelegate::WaitForUser();
  }
  // Whoever releases the driver (a page, StartBackgroundSync) ends the wait AwaitPage saw.
  void ReleaseDriver() override {
    {
      std::lock_guard lock(mutex_);
      waiting_ = false;
    }
    CLV_SyncClientUIDelegate::ReleaseDriver();
  }
  void ReportError(const CLV_Exception& error) override {
    reportedErrors.push_back(error.Code());
    reportedDetails.push_back(error.Detail().ToStdString());
  }
  void SetProgress(int32_t stage) override { progress.push_back(stage); }
  void ShowStep(CLV_SyncUISteps step) override { shownSteps.push_back(step); }
  void LoadStoredPassword(CLV_SyncOneSourceInfo& source) override {
    source.serverInfo.password = CLV_String(storedPassword);
  }
  void StoreSourcePassword(const CLV_SyncOneSourceInfo& source) override {
    storedPassword = source.serverInfo.password.ToStdString();
    ++passwordsStored;
  }
  CLV_Array<CLV_String> GetLocalFiles() override {
    CLV_Array<CLV_String> paths;
    for (const auto& path : localFiles) {
      if (std::filesystem::exists(path)) paths.AddObject(std::make_unique<CLV_String>(path.string()));
    }
    return paths;
  }
  void LocalFileWritten(const CLV_String& path) override {
    writtenFiles.push_back(path.ToStdString());
    localFiles.emplace_back(path.ToStdString());
  }
  CLV_String ChooseLocalPath(const CLV_String& remoteName) override {
    return CLV_String((newWalletFolder / remoteName.ToStdString()).string());
  }
  CLV_String FormatLogLine(int32_t type, const CLV_String& text) override {
    return CLV_String(std::to_string(type) + ":" + text.ToStdString());
  }
  void FormatError(const CLV_Exception& error, CLV_String& title, CLV_String& message) override {
    title = CLV_String("error " + std::to_string(error.Code()));
    message = CLV_String(error.what());
  }
  void SetBackgroundMode(bool background) override { backgroundModes.push_back(background); }
  void FileUseChanged(CLV_SyncClientNotificationOfFileUseChangeInfo& info) override {
    fileUse.push_back((info.inUse ? "start " : "end ") + info.pair.name.ToStdString());
    if (info.inUse) {
      info.announced = true;
      if (onFileUseStart) onFileUseStart(info);
    }
  }
  bool IsVisible() override { return visible; }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool waiting_ = false;
  int waitingStep_ = -1;
};
