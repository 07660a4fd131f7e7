#pragma once
// Runs every synchronization of the program: the interactive wizard and the periodic background
// run. It lives on the sync thread (CLV_SyncThread) for the life of the process and moves
// through numbered steps (CLV_SyncUISteps); at a step that needs the user it asks the UI
// delegate to show the page and blocks until the user interface releases it. All network
// traffic goes through the network delegate made for the current source's kind.
//
// The step machine is in CLV_SyncDriver.cpp, the run operations that talk to the source and
// merge and write the wallets in CLV_SyncDriverRun.cpp and CLV_SyncDriverFiles.cpp; the source's
// lock is a CLV_SyncSourceLock the driver holds.
//
// Threads: everything runs on the sync thread except StartBackgroundSync, Cancel, RequestStop
// and the wizard pages' reading and writing of the fields, which the user-interface thread does
// while the driver waits in WaitForUser (the UI delegate's hand-over orders the two threads).
// The request flags and runMode may also change under a running transfer (Cancel), so they are
// atomic.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "runtime/CLV_Array.h"
#include "runtime/CLV_Exception.h"
#include "runtime/CLV_MemoryBlock.h"
#include "runtime/CLV_Object.h"
#include "runtime/CLV_String.h"
#include "sync/CLV_SyncClientNetworkDelegate.h"
#include "sync/CLV_SyncClientNotificationOfFileUseChangeInfo.h"
#include "sync/CLV_SyncClientUIDelegate.h"
#include "sync/CLV_SyncPreferences.h"
#include "sync/CLV_SyncServerLock.h"
#include "sync/CLV_SyncSourceLock.h"
#include "sync/CLV_SyncUISteps.h"

class CLV_Document;

// Run modes.
enum CLV_SyncRunMode : int32_t {
  kLVRunWizardNewSource = 0,
  kLVRunQuick = 1,  // a stored source without pages: the start page's quick choice, every background run
  kLVRunWizardStoredSource = 2,
};

class CLV_SyncDriver : public CLV_Object {
 public:
  // How often an upload whose file changed on the source meanwhile is merged again and retried.
  static constexpr int kConditionalUploadRounds = 4;

  // Gives the UI delegate its back pointer. The sources are the process-wide ones unless a test
  // passes its own.
  explicit CLV_SyncDriver(CLV_SyncClientUIDelegate& ui, CLV_SyncAllSourcesInfo& sources = SyncSources());
  ~CLV_SyncDriver() override;
  CLV_SyncDriver(const CLV_SyncDriver&) = delete;
  CLV_SyncDriver& operator=(const CLV_SyncDriver&) = delete;

  // The driver loop. Returns only after RequestStop (at process end).
  void Run();
  // Asks Run to return: the transfer in progress is cancelled and a wait is released.
  void RequestStop();

  // Shows a step (or, in a quick run, only records it) and waits for the user.
  void RunStep(CLV_SyncUISteps step);
  // Processes currentStep: what finishing that step does.
  void ThreadSwitch();
  // Starts a background run over the stored internet sources; false when refused.
  bool StartBackgroundSync();
  // Moves a background run to its next internet source; true when the run is finished.
  bool NextBackgroundSource();
  void SelectSource(CLV_SyncOneSourceInfo* source);
  // The current source; code 30 when there is none.
  CLV_SyncOneSourceInfo& CurSource();
  // The current source's base URL, followed by the subfolder and "/" when one is in use.
  CLV_String BaseURL();
  void PasswordInKeyChainOrAsk(CLV_SyncUISteps step);
  // From the user-interface thread: aborts the transfer in progress; a background run ends, any
  // other run goes on showing every page.
  void Cancel();

  // --- Run operations ---------------------------------------------------------------------
  CLV_String StartSyncURL(int32_t mode, int32_t welcome);
  // 0, or 50 when the device wants a (new) pairing number.
  int32_t SendUserEnteredPairingNumber(int32_t mode, int32_t number);
  void RetrieveInformation();
  void SetRemoteLock(CLV_SyncServerLock& lock, bool acquire, const CLV_Array<CLV_String>& names) {
    sourceLock_.Set(lock, acquire, names);
  }
  // Gives the source's lock back at the end of a run (CLV_SyncSourceLock::Release).
  void ReleaseSyncLock(bool withMasterFile) { sourceLock_.Release(withMasterFile); }
  void SynchronizeFiles();
  void WriteToFileOrFillOpenDocument(CLV_SyncClientNotificationOfFileUseChangeInfo& info);
  void ReplaceAllLocalFromRemote();
  void ResetSyncAsMasterModePrimary();
  void EndSync();

  // --- State ------------------------------------------------------------------------------
  CLV_SyncClientNetworkDelegate* NetworkDelegate() const { return networkDelegate_.get(); }
  CLV_SyncClientUIDelegate& UIDelegate() const { return ui_; }
  CLV_SyncAllSourcesInfo& Sources() const { return sources_; }
  const CLV_PodBlock<int32_t>& StepHistory() const { return stepHistory_; }
  // The failures of this run that did not stop it (uploads, local writes, deletes, unreadable
  // pairs), each naming its pair or file. A run that had any ends as failed: a file run on its
  // results page with the first of them as the error line that closes its log, a master reset
  // or an acceptance of another computer's wallets with the first of them as its error.
  const std::vector<CLV_Exception>& RunFailures() const { return runFailures_; }

  CLV_Array<CLV_String> remoteNames;  // names of the sync folder's last listing (devices)
  int32_t currentSourceIndex = -1;    // the chosen stored source
  CLV_String subfolder;               // "" or "Lockvale"
  CLV_SyncServerLock lockFile{"SyncLockFile.txt"};
  CLV_SyncServerLock masterFile{"MasterSyncFile.txt"};
  int32_t pairingNumber = 0;
  std::atomic<bool> backRequested = false;
  std::atomic<bool> showResultsRequested = false;
  std::atomic<bool> restartRequested = false;
  std::atomic<bool> cancelRequested = false;
  std::atomic<int32_t> currentStep = StepNone;
  std::atomic<int32_t> runMode = kLVRunWizardNewSource;
  std::atomic<bool> background = false;
  bool backgroundFailed = false;  // the last quick run ended on a connection or password error
  bool makeMaster = false;        // the user asked to make this computer the master of the source
  bool masterFileFound = false;   // another computer is being made master
  // How long a lock that names nobody is given to be written by its holder, and a lock file
  // written over a left lock folder to show whether it stayed.
  std::chrono::milliseconds lockSettle{2000};
  // Wallets (pair names) whose copy on the source this computer's wallet replaces as it is in the
  // next file run, without merging: the way out when that copy is damaged or under another master
  // password. The user confirmed it; the file run forgets it when it ends.
  CLV_Array<CLV_String> replaceRemoteNames;

 private:
  // The lock uses the driver's transport, the source's address, its errors and its run's failures.
  friend class CLV_SyncSourceLock;

  // Thrown out of a wait once RequestStop was called; Run returns on it.
  struct StopRequested {};

  void WaitAndHandleRequests();
  // The error path of the loop: logs the error, reports it (unless in the background) and shows
  // the current page again.
  void RunFailed(const CLV_Exception& error);
  void ClearMasterFlags() {
    makeMaster = false;
    masterFileFound = false;
  }
  void MakeNetworkDelegate();
  CLV_SyncClientNetworkDelegate& Network();
  void RetrieveAndMatch();
  // The work of ThreadSwitch's longer steps; each returns the step that comes next (none: the
  // driver waits where it is, or a login page was asked for).
  std::optional<CLV_SyncUISteps> StepAfterRecentSyncs();
  CLV_SyncUISteps StepAfterLogin();
  CLV_SyncUISteps StepAfterMatchFiles();
  // The parts of RetrieveInformation, in their order: the listing of the source (the sync folder
  // made on a first run where lock files are used), the lock taken (or a reset in progress
  // found) with the listing taken again under it, the source's wallets fetched, and this
  // computer's wallets added.
  void ListSyncFolder(CLV_Array<CLV_String>& names);
  void LockSource(CLV_Array<CLV_String>& names);
  void FetchRemoteWallets(const CLV_Array<CLV_String>& names);
  void AddLocalWallets();
  void StorePasswordIfWanted();
  int32_t Kind();
  bool UsesLockFiles();
  bool SendsConditionalRequests() { return UsesLockFiles(); }
  void ShowProgress(int32_t stage);
  [[noreturn]] void Throw(int32_t code, const char* method);
  void ThrowIfFailed(int32_t code, const char* method);
  // A non-zero result of the network delegate's Get: its cancel stays what it is, a failed
  // transfer is raised as one (LVSyncTransferFailure) naming the source's address.
  [[noreturn]] void ThrowFailedTransfer(int32_t result, const char* method);
  // The current source's address as the user knows it: host (and port, path) without scheme.
  CLV_String SourceAddress();
  // Records a failure that does not stop the run at once.
  void RecordFailure(int32_t code, const char* method, const CLV_String& detail);
  void ThrowFirstFailure();
  // Closes the run's log with the first recorded failure as its error line; nothing when none.
  void LogRunFailed();

  // One file pair of SynchronizeFiles, between its notification's start and end.
  void SynchronizePair(CLV_SyncFilePair& pair, int32_t action, int32_t direction,
                       CLV_SyncClientNotificationOfFileUseChangeInfo& info);
  // Uploads the pair's remote contents under the precondition the run's download gives; when the
  // file changed on the source meanwhile, downloads it, merges it into both documents again and
  // retries. Returns whether the local contents changed (they must then be written).
  // password: the local wallet's master password when known (checks what is downloaded again).
  bool UploadMerged(CLV_SyncFilePair& pair, CLV_Document& local, int32_t mode, const CLV_String& password);
  // Reads a pair's side into a document; false (failure recorded for the method) when it is no
  // sound wallet.
  bool ReadSide(CLV_Document& document, const CLV_MemoryBlock& bytes, const CLV_SyncFilePair& pair,
                bool localSide, const char* method);
  // With the master password (when known, else true): false (failure recorded) when a record of
  // the source's copy does not decrypt into a readable entry, or the copy has another password.
  bool CheckSourceCopyWithPassword(const CLV_Document& remote, const CLV_SyncFilePair& pair,
                                   const CLV_String& password, const char* method);
  // False (failure recorded, nothing written) when the masters differ.
  bool MergeSides(CLV_SyncFilePair& pair, CLV_Document& local, CLV_Document& remote, int32_t mode);

  CLV_SyncClientUIDelegate& ui_;
  CLV_SyncAllSourcesInfo& sources_;
  // Replaced on the sync thread; Cancel reads it from the other thread under the mutex.
  std::mutex networkMutex_;
  std::shared_ptr<CLV_SyncClientNetworkDelegate> networkDelegate_;
  CLV_Ref<CLV_SyncOneSourceInfo> currentSource_;
  CLV_PodBlock<int32_t> stepHistory_;
  std::atomic<bool> stopRequested_ = false;
  bool stepRan_ = false;  // ThreadSwitch reached RunStep
  std::vector<CLV_Exception> runFailures_;
  CLV_SyncSourceLock sourceLock_{*this};
};
