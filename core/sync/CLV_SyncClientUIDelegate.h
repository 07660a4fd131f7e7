#pragma once
// The user-interface side of a synchronization as the core sees it. The sync driver talks to
// the user only through this interface; the application implements it. Every slot but
// ReleaseDriver is called on the sync thread; an implementation hands window work to its own
// thread as a blocking call, so the driver never touches a window.

#include <cstdint>

#include "runtime/CLV_Array.h"
#include "runtime/CLV_Exception.h"
#include "runtime/CLV_Object.h"
#include "runtime/CLV_String.h"
#include "sync/CLV_AutoResetEvent.h"
#include "sync/CLV_SyncLog.h"
#include "sync/CLV_SyncUISteps.h"

class CLV_SyncDriver;
class CLV_SyncOneSourceInfo;
class CLV_SyncClientNotificationOfFileUseChangeInfo;

// Progress stages of SetProgress.
enum CLV_SyncProgress : int32_t {
  kLVProgressIdle = 0,
  kLVProgressContactingDevice = 1,
  kLVProgressListingSource = 2,
  kLVProgressListingSyncFolder = 3,
  kLVProgressCreatingSyncFolder = 4,
  kLVProgressDownloading = 5,
  kLVProgressSynchronizing = 6,
};

class CLV_SyncClientUIDelegate : public CLV_Object {
 public:
  CLV_SyncClientUIDelegate() = default;
  CLV_SyncClientUIDelegate(const CLV_SyncClientUIDelegate&) = delete;
  CLV_SyncClientUIDelegate& operator=(const CLV_SyncClientUIDelegate&) = delete;

  // Records one event of a run. Types 0 and 1 start a new group once the last one holds
  // lines; an error (type 7) closes the last group. Nothing is logged when the formatter
  // gives an empty text.
  void AddLogLine(int32_t type, const CLV_String& text);

  // Shows an error of the run to the user (never called for code 8).
  virtual void ReportError(const CLV_Exception& error) = 0;
  // Shows the progress stage (CLV_SyncProgress).
  virtual void SetProgress(int32_t stage) = 0;
  // Shows the page of the step.
  virtual void ShowStep(CLV_SyncUISteps step) = 0;
  // Fills the source's password from protected storage (empty when none is stored).
  virtual void LoadStoredPassword(CLV_SyncOneSourceInfo& source) = 0;
  // Stores the source's password in protected storage.
  virtual void StoreSourcePassword(const CLV_SyncOneSourceInfo& source) = 0;
  // Drops the source's stored password; the driver never calls it.
  virtual void ForgetSourcePassword(const CLV_SyncOneSourceInfo& /*source*/) {}
  // Blocks the sync thread until the user interface releases it. A release that came first is
  // not lost: the wait then returns at once.
  virtual void WaitForUser() { release_.Wait(); }
  // Releases the driver blocked in WaitForUser, or lets its next wait return at once. Called
  // from the user-interface thread after it has set the request flags.
  virtual void ReleaseDriver() { release_.Set(); }
  // The full paths of the local wallets that take part in synchronization (existing files only).
  virtual CLV_Array<CLV_String> GetLocalFiles() = 0;
  // A local wallet file was created from a remote file.
  virtual void LocalFileWritten(const CLV_String& path) = 0;
  // The local path of a new wallet made from the named remote file.
  virtual CLV_String ChooseLocalPath(const CLV_String& remoteName) = 0;
  // The display text of a log event; empty to leave the event out of the log.
  virtual CLV_String FormatLogLine(int32_t type, const CLV_String& text) = 0;
  // The title and message shown for an error.
  virtual void FormatError(const CLV_Exception& error, CLV_String& title, CLV_String& message) = 0;
  // A background run starts (true) or ends (false).
  virtual void SetBackgroundMode(bool background) = 0;
  // A local wallet starts or stops being used by the sync. At the start the user interface may
  // fill in openDocument, password, userData and skip, and sets announced to hear of the end.
  virtual void FileUseChanged(CLV_SyncClientNotificationOfFileUseChangeInfo& info) = 0;
  // Whether the sync window is visible.
  virtual bool IsVisible() = 0;

  CLV_SyncDriver* driver = nullptr;  // set by the driver's constructor
  CLV_Array<CLV_LogGroup> log;       // the runs of this process, oldest first

 private:
  CLV_AutoResetEvent release_;
};
