#pragma once
// The desktop program's side of the sync driver: every slot that touches a window is a blocking
// call from the sync thread to the sync wizard on the user-interface thread (message 1058 with
// kind 1 ShowStep, 2 ReportError, 3 SetProgress, 5 FileUseChanged); the hand-over back is the
// base class's auto-reset event. The sync file list is read and extended under its lock, and
// source passwords live in protected storage.
//
// A blocking call waits until the wizard handled it, like a window message sent to another
// thread. At the end of the program Detach lets every waiting call (and every later one) return
// without touching a window, so that joining the sync thread never waits on a thread that is
// itself waiting for the join.

#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "sync/CLV_SyncClientNotificationOfFileUseChangeInfo.h"
#include "sync/CLV_SyncClientUIDelegate.h"

class CAppSettings;
class CProtectedData;
class CSyncWiz;

class CSyncClientUI : public CLV_SyncClientUIDelegate {
 public:
  // Kinds of message 1058.
  enum MessageKind : int32_t { kShowStep = 1, kReportError = 2, kSetProgress = 3, kFileUseChanged = 5 };

  CSyncClientUI(CSyncWiz& wizard, CAppSettings& settings);
  ~CSyncClientUI() override;

  // From the user-interface thread, before the sync thread is stopped: no window is used any
  // more, and a call waiting for the window returns.
  void Detach();
  // Whether the driver is blocked in WaitForUser and no release is pending: only then may the
  // user-interface thread change the driver's state.
  bool IsWaiting() const { return waiting_; }

  void ReportError(const CLV_Exception& error) override;
  void SetProgress(int32_t stage) override;
  void ShowStep(CLV_SyncUISteps step) override;
  void LoadStoredPassword(CLV_SyncOneSourceInfo& source) override;
  void StoreSourcePassword(const CLV_SyncOneSourceInfo& source) override;
  void ForgetSourcePassword(const CLV_SyncOneSourceInfo& source) override;
  void WaitForUser() override;
  void ReleaseDriver() override;
  CLV_Array<CLV_String> GetLocalFiles() override;
  void LocalFileWritten(const CLV_String& path) override;
  CLV_String ChooseLocalPath(const CLV_String& remoteName) override;
  CLV_String FormatLogLine(int32_t type, const CLV_String& text) override;
  void FormatError(const CLV_Exception& error, CLV_String& title, CLV_String& message) override;
  void SetBackgroundMode(bool background) override;
  void FileUseChanged(CLV_SyncClientNotificationOfFileUseChangeInfo& info) override;
  bool IsVisible() override;

  // The folder where wallets that arrive from a source are written: the documents folder +
  // "Lockvale/SyncDownloads".
  static QString DownloadFolder();

 private:
  // Runs the work on the wizard's thread and waits for it; false when detached (the work did
  // not run). On the wizard's own thread it runs at once.
  bool CallWizard(const std::function<void()>& work);
  CProtectedData& Protected();

  CSyncWiz& wizard_;
  CAppSettings& settings_;
  std::unique_ptr<CProtectedData> protected_;
  std::mutex waitMutex_;
  std::atomic<bool> waiting_ = false;
  bool releasePending_ = false;  // under waitMutex_

  // The calls in flight and the detach share one state, so that a call posted before the detach
  // does not run after its caller gave up waiting.
  struct CallState;
  std::shared_ptr<CallState> calls_;
};
