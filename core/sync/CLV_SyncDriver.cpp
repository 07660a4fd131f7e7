// The step machine of the sync driver: the loop, the steps, background runs and the requests of
// the user interface.

#include "sync/CLV_SyncDriver.h"

#include <string>
#include <string_view>
#include <utility>

#include "runtime/CLV_System.h"

namespace {

// Method names carried by the exceptions this file raises, so that an error tells where it arose.
constexpr const char* kCurSource = "CLV_SyncDriver::CurSource";
constexpr const char* kThreadSwitch = "CLV_SyncDriver::ThreadSwitch";
constexpr const char* kPasswordInKeyChainOrAsk = "CLV_SyncDriver::PasswordInKeyChainOrAsk";

// The filter of background runs: only MobileMe, WebDAV and Dropbox sources take part; devices and
// every other kind are skipped.
bool IsInternetSource(const CLV_SyncOneSourceInfo& source) {
  const int32_t kind = source.serverInfo.serverKind;
  return kind == kLVServerMobileMe || kind == kLVServerWebDAV || kind == kLVServerDropbox;
}

// Any kind other than MobileMe or WebDAV gets the Dropbox login page.
CLV_SyncUISteps LoginStep(int32_t kind) {
  switch (kind) {
    case kLVServerMobileMe:
      return StepMobileMeLogin;
    case kLVServerWebDAV:
      return StepWebDAVLogin;
    default:
      return StepDropboxLogin;
  }
}

}  // namespace

CLV_SyncDriver::CLV_SyncDriver(CLV_SyncClientUIDelegate& ui, CLV_SyncAllSourcesInfo& sources)
    : ui_(ui), sources_(sources) {
  // The UI delegate holds a plain back pointer; the destructor clears it only while it still
  // points at this driver.
  ui_.driver = this;
}

CLV_SyncDriver::~CLV_SyncDriver() {
  if (ui_.driver == this) ui_.driver = nullptr;
}

// --- The loop ---------------------------------------------------------------------------------

void CLV_SyncDriver::Run() {
  // Run starts with both override flags cleared and no sync folder, so nothing found by an earlier
  // Run carries over.
  lockFile.override = false;
  masterFile.override = false;
  subfolder = CLV_String();
  try {
    // Each pass runs the work for currentStep; RunFailed reports a pass's error and the loop goes
    // on, so only a stop request ends it, either through the flag or as StopRequested.
    while (!stopRequested_) {
      // RunStep sets this flag; it stays false when ThreadSwitch returns without showing a page.
      stepRan_ = false;
      try {
        ThreadSwitch();
        // A step that leads nowhere (the results page, a page the loop does not process) stays
        // shown until the user asks for something.
        if (!stepRan_) WaitAndHandleRequests();
      } catch (const CLV_Exception& error) {
        RunFailed(error);
      } catch (const std::exception& error) {
        // Standard exceptions are wrapped with code 0, so RunFailed treats them like the core's
        // own errors.
        RunFailed(CLV_Exception(error.what(), "CLV_SyncDriver", "CLV_SyncDriver::Run", 0));
      }
    }
  } catch (const StopRequested&) {
  }
}

void CLV_SyncDriver::RunFailed(const CLV_Exception& error) {
  // A transfer cancelled because the program ends is nobody's business any more.
  if (stopRequested_) throw StopRequested();
  if (!background) ui_.SetProgress(kLVProgressIdle);
  CLV_String title;
  CLV_String message;
  ui_.FormatError(error, title, message);
  ui_.AddLogLine(kLVLogError, title);
  if (background) {
    // Nobody is asked: the next internet source follows.
    if (NextBackgroundSource()) RunStep(static_cast<CLV_SyncUISteps>(currentStep.load()));
    return;
  }
  // A quick run that failed falls back to the wizard; a wrong or missing password or a 401 also
  // sets backgroundFailed, which StepAfterLogin reads to make the run quick again once a login
  // passes.
  if (runMode == kLVRunQuick) {
    runMode = kLVRunWizardStoredSource;
    const int32_t code = error.Code();
    if (code == kLVErrorWrongPassword || code == kLVSyncPasswordEmpty || code == kLVSyncNoPassword ||
        code == kLVSyncNotAuthorized)
      backgroundFailed = true;
  }
  if (error.Code() != kLVSyncCancelled) ui_.ReportError(error);
  // The page of the failed step is shown again, and RunStep waits there for the user.
  RunStep(static_cast<CLV_SyncUISteps>(currentStep.load()));
}

// The flag is set before the transfer is cancelled, so that the error the aborted transfer raises
// reaches RunFailed with the flag already set and turns into StopRequested; the release wakes a
// pending WaitForUser.
void CLV_SyncDriver::RequestStop() {
  stopRequested_ = true;
  {
    std::lock_guard lock(networkMutex_);
    if (networkDelegate_) networkDelegate_->Cancel();
  }
  ui_.ReleaseDriver();
}

void CLV_SyncDriver::RunStep(CLV_SyncUISteps step) {
  stepRan_ = true;
  // Only a wizard run tells the transport that the find-device page is about to be shown.
  if (step == StepFindDevice && runMode != kLVRunQuick && networkDelegate_)
    networkDelegate_->NotifyFindDevice(1);
  if (cancelRequested) {
    // A cancelled run, background or not, ends on the start page.
    currentStep = StepRecentSyncs;
    runMode = kLVRunWizardStoredSource;
    backRequested = showResultsRequested = restartRequested = cancelRequested = false;
    background = false;
    ui_.SetBackgroundMode(false);
    ClearMasterFlags();
    step = StepRecentSyncs;
  } else if (runMode == kLVRunQuick) {
    // A quick run passes through every step but the start and results pages: it only records the
    // step, and because stepRan_ is already set the loop processes that step at once, without
    // waiting.
    if (step != StepRecentSyncs && step != StepResults) {
      currentStep = step;
      return;
    }
    if (!background) {
      ui_.SetProgress(kLVProgressIdle);
    } else if (NextBackgroundSource()) {
      step = StepRecentSyncs;
    } else {
      return;
    }
  } else if (!background) {
    ui_.SetProgress(kLVProgressIdle);
  }

  currentStep = step;
  // Only a step that differs from the last entry is appended, so showing a page again leaves one
  // entry for Back to pass over.
  if (stepHistory_.ItemCount() == 0 || stepHistory_.ItemAtIndex(stepHistory_.ItemCount() - 1) != step)
    stepHistory_.AppendItem(step);
  ui_.ShowStep(step);
  WaitAndHandleRequests();
}

// Waits for the user, then serves results and Back requests in place, each followed by another
// wait, until a request needs the loop.
void CLV_SyncDriver::WaitAndHandleRequests() {
  ui_.WaitForUser();
  if (stopRequested_) throw StopRequested();
  while (showResultsRequested || backRequested) {
    if (showResultsRequested) {
      showResultsRequested = false;
      currentStep = StepResults;
      ui_.ShowStep(StepResults);
    } else {
      backRequested = false;
      const uint32_t count = stepHistory_.ItemCount();
      if (count >= 2) {
        // The history's length is counted in bytes, one int32_t per step: with [RecentSyncs,
        // ChooseSource, WebDAVLogin] the count is 3, the length becomes 8 bytes and ChooseSource
        // is shown; a single entry leaves Back without effect.
        stepHistory_.SetLength((count - 1) * sizeof(int32_t));
        currentStep = stepHistory_.ItemAtIndex(count - 2);
        if (currentStep == StepRecentSyncs) ClearMasterFlags();
        ui_.ShowStep(static_cast<CLV_SyncUISteps>(currentStep.load()));
      }
    }
    ui_.WaitForUser();
    if (stopRequested_) throw StopRequested();
  }
  // StepNone makes the next ThreadSwitch reload the sources and start from the beginning.
  if (restartRequested) {
    restartRequested = false;
    ClearMasterFlags();
    currentStep = StepNone;
  }
}

// Does the work behind the current page and hands the page that follows to RunStep; cases that
// call RunStep themselves, or have nothing to do, return without it.
void CLV_SyncDriver::ThreadSwitch() {
  CLV_SyncUISteps next = StepNone;
  switch (currentStep) {
    case StepNone:
      stepHistory_.SetLength(0);
      SelectSource(nullptr);
      sources_.Load();
      backgroundFailed = false;
      // With no stored source the run goes straight to choosing one.
      next = sources_.Count() == 0 ? StepChooseSource : StepRecentSyncs;
      break;

    case StepRecentSyncs:
      if (const std::optional<CLV_SyncUISteps> after = StepAfterRecentSyncs()) {
        next = *after;
        break;
      }
      return;

    case StepChooseSource: {
      const int32_t kind = Kind();
      if (kind < kLVServerDevice || kind > kLVServerITunes) Throw(kLVSyncNoSource, kThreadSwitch);
      // The transport for the chosen kind is made before anything reaches the source; iTunes needs
      // no login, a device needs finding first.
      MakeNetworkDelegate();
      if (kind == kLVServerDevice) {
        next = StepFindDevice;
      } else if (kind == kLVServerITunes) {
        RetrieveInformation();
        next = StepMatchFiles;
      } else {
        // PasswordInKeyChainOrAsk shows the login page itself, so returning here keeps a second
        // page from following.
        PasswordInKeyChainOrAsk(LoginStep(kind));
        return;
      }
      break;
    }

    case StepMobileMeLogin:
    case StepWebDAVLogin:
    case StepDropboxLogin:
      next = StepAfterLogin();
      break;

    case StepFindDevice:
      if (CurSource().serverInfo.address.IsEmpty()) Throw(kLVSyncDeviceAddressEmpty, kThreadSwitch);
      // When the device does not answer kLVSyncPairingNumberWanted to a request with number 0, the
      // run fetches and matches without the pairing page.
      if (SendUserEnteredPairingNumber(2, 0) != kLVSyncPairingNumberWanted) {
        RetrieveAndMatch();
        return;
      }
      next = StepPairing;
      break;

    case StepPairing:
      if (SendUserEnteredPairingNumber(2, pairingNumber) != kLVSyncPairingNumberWanted) {
        RetrieveAndMatch();
        return;
      }
      // The number the user typed still got kLVSyncPairingNumberWanted, so the pairing failed.
      Throw(kLVSyncPairingRejected, kThreadSwitch);

    case StepResetStart:
      ReleaseSyncLock(true);
      next = StepResults;
      break;

    case StepAcceptNewData:
      ReplaceAllLocalFromRemote();
      // Every pair is tried first; then any failure recorded on the way fails the run.
      ThrowFirstFailure();
      next = StepResults;
      break;

    case StepMatchFiles:
      next = StepAfterMatchFiles();
      break;

    default:
      return;
  }
  RunStep(next);
}

// Decides what follows the start page; nullopt means that no step follows, either because the
// login page was already shown or because the run mode leaves the start page waiting for the user.
std::optional<CLV_SyncUISteps> CLV_SyncDriver::StepAfterRecentSyncs() {
  // Making or following a master always runs through the wizard.
  if (makeMaster || masterFileFound) runMode = kLVRunWizardStoredSource;
  if (runMode == kLVRunWizardNewSource) {
    SelectSource(nullptr);
    return StepChooseSource;
  }
  if (runMode != kLVRunQuick && runMode != kLVRunWizardStoredSource) return std::nullopt;
  // The run works on a copy of the stored source; no copy for the index ends the run with
  // kLVSyncNoStoredSource.
  if (const CLV_Ref<CLV_SyncOneSourceInfo> stored = sources_.CopyForRun(currentSourceIndex))
    SelectSource(stored.Get());
  else
    Throw(kLVSyncNoStoredSource, kThreadSwitch);
  CLV_System::LogWriteWithString(u"syncing title:", CurSource().DisplayName(false));
  if (makeMaster || masterFileFound) {
    MakeNetworkDelegate();
    if (Kind() == kLVServerDevice) return StepFindDevice;
    PasswordInKeyChainOrAsk(LoginStep(Kind()));
    return std::nullopt;
  }
  // The wizard shows the source page; a quick run passes through it to the kind's own handling.
  return StepChooseSource;
}

CLV_SyncUISteps CLV_SyncDriver::StepAfterLogin() {
  // The credentials are checked before any request goes out.
  ThrowIfFailed(CLV_SyncClientNetworkDelegate::CheckCredentials(CurSource()), kThreadSwitch);
  RetrieveInformation();
  // The password is stored only after RetrieveInformation succeeded, so a failed login never saves
  // it, and quick runs never store it.
  if (runMode != kLVRunQuick) StorePasswordIfWanted();
  if (makeMaster) {
    ResetSyncAsMasterModePrimary();
    // A wallet the reset could not push or write ends the run as failed; the lock and the
    // master file stay, and the next try of this installation finds them its own.
    ThrowFirstFailure();
    return StepResetStart;
  }
  if (masterFileFound) return StepAcceptNewData;
  if (backgroundFailed) runMode = kLVRunQuick;
  return StepMatchFiles;
}

CLV_SyncUISteps CLV_SyncDriver::StepAfterMatchFiles() {
  SynchronizeFiles();
  // The lock is released only after every pair has been synchronized.
  ReleaseSyncLock(false);
  // The run's source is a copy: the stored one takes its values (a new one is added).
  sources_.StoreRunSource(CurSource());
  if (Kind() == kLVServerDevice) EndSync();
  // A foreground quick run returns to the wizard for the next start.
  if (!background && runMode == kLVRunQuick) runMode = kLVRunWizardStoredSource;
  // The run went through every pair, and the pairs that failed on the way do not undo the
  // others: the run ends on its results, where its log says which failed and ends as failed.
  LogRunFailed();
  return StepResults;
}

// The device path after pairing: the same handling of makeMaster as StepAfterLogin, but without
// the lock release of StepResetStart.
void CLV_SyncDriver::RetrieveAndMatch() {
  RetrieveInformation();
  if (makeMaster) {
    ResetSyncAsMasterModePrimary();
    ThrowFirstFailure();
    RunStep(StepResults);
  } else {
    RunStep(StepMatchFiles);
  }
}

// --- Sources ----------------------------------------------------------------------------------

void CLV_SyncDriver::SelectSource(CLV_SyncOneSourceInfo* source) {
  // The driver takes the given copy, or starts a blank source; either way a run start is logged,
  // which opens a new log group once the last one holds lines.
  if (source != nullptr) {
    ui_.AddLogLine(kLVLogRunStartSource, source->DisplayName(false));
    currentSource_.Reset(source);
  } else {
    ui_.AddLogLine(kLVLogRunStartNew, CLV_String());
    currentSource_ =
        LVMakeRef<CLV_SyncOneSourceInfo>(CLV_SyncOneSourceInfo::kVersion, CLV_SyncOneSourceInfo::kMagic);
  }
  // The sync folder belongs to the source it was found on: a device asked right after an
  // internet source must not be asked inside that source's folder.
  subfolder = CLV_String();
  // The failures recorded belong to the previous source's run.
  runFailures_.clear();
  // The transport reads its source before each request, so it is pointed at the new one under the
  // lock that guards networkDelegate_ against the user-interface thread.
  std::lock_guard lock(networkMutex_);
  if (networkDelegate_) networkDelegate_->source = currentSource_.Get();
}

CLV_SyncOneSourceInfo& CLV_SyncDriver::CurSource() {
  if (!currentSource_) Throw(kLVSyncNoSource, kCurSource);
  return *currentSource_;
}

// A base "X/" with subfolder "S" gives "X/S/"; without a subfolder the base stays as it is.
CLV_String CLV_SyncDriver::BaseURL() {
  CLV_String url = CurSource().BaseURL();
  if (!subfolder.IsEmpty()) {
    url.AppendString(subfolder);
    url.AppendUtf8("/");
  }
  return url;
}

int32_t CLV_SyncDriver::Kind() {
  return CurSource().serverInfo.serverKind;
}

// Only devices and iTunes use no lock files.
bool CLV_SyncDriver::UsesLockFiles() {
  const int32_t kind = Kind();
  return kind != kLVServerDevice && kind != kLVServerITunes;
}

void CLV_SyncDriver::MakeNetworkDelegate() {
  std::shared_ptr<CLV_SyncClientNetworkDelegate> made;
  {
    // The old transport goes first: a source has one connection at a time.
    std::lock_guard lock(networkMutex_);
    networkDelegate_.reset();
  }
  // The factory runs outside the lock; if it throws, networkDelegate_ stays empty and Network
  // throws kLVSyncNoSource.
  made = CLV_System::MakeNetworkDelegate(*this);
  if (made) {
    // The back links are set before the delegate becomes visible under the lock.
    made->driver = this;
    made->source = currentSource_.Get();
  }
  std::lock_guard lock(networkMutex_);
  networkDelegate_ = std::move(made);
}

CLV_SyncClientNetworkDelegate& CLV_SyncDriver::Network() {
  // Kinds without a transport (kind 5) cannot reach their source.
  if (!networkDelegate_) Throw(kLVSyncNoSource, "CLV_SyncDriver::Network");
  return *networkDelegate_;
}

// Loads a saved password, shows the login page and waits; in a quick run RunStep returns at once,
// so a source that should have a saved password but has none fails with kLVSyncNoPassword, which
// RunFailed counts as a credentials failure.
void CLV_SyncDriver::PasswordInKeyChainOrAsk(CLV_SyncUISteps step) {
  CLV_SyncOneSourceInfo& source = CurSource();
  const bool stored = source.serverInfo.savePassword;
  if (stored) ui_.LoadStoredPassword(source);
  const bool missing = stored && source.serverInfo.password.IsEmpty();
  RunStep(step);
  if (missing && CurSource().serverInfo.password.IsEmpty())
    Throw(kLVSyncNoPassword, kPasswordInKeyChainOrAsk);
}

void CLV_SyncDriver::StorePasswordIfWanted() {
  CLV_SyncOneSourceInfo& source = CurSource();
  // An empty password is never stored, even when saving is wanted.
  if (source.serverInfo.savePassword && !source.serverInfo.password.IsEmpty())
    ui_.StoreSourcePassword(source);
}

// --- Background runs --------------------------------------------------------------------------

bool CLV_SyncDriver::StartBackgroundSync() {
  const int32_t step = currentStep;
  if (ui_.IsVisible() && step != StepNone && step != StepRecentSyncs && step != StepResults) return false;
  if (runMode == kLVRunQuick || background) return false;
  int32_t index = -1;
  {
    // The copy is the driver's once it is selected: this reference goes before the sync thread
    // is released.
    const CLV_Ref<CLV_SyncOneSourceInfo> first = sources_.CopyNextForRun(index, IsInternetSource);
    if (!first) return false;
    SelectSource(first.Get());
  }
  currentSourceIndex = index;
  // All run state is set before the release below, so the sync thread wakes up into the background
  // run.
  background = true;
  runMode = kLVRunQuick;
  currentStep = StepRecentSyncs;
  ClearMasterFlags();
  // The pages are told before the driver runs on, so that nothing the driver shows can come
  // before them.
  ui_.SetBackgroundMode(true);
  ui_.ShowStep(StepBackgroundProgress);
  ui_.ReleaseDriver();
  return true;
}

bool CLV_SyncDriver::NextBackgroundSource() {
  // Returns false after it has chosen the next internet source and set the start step; true when
  // no background run is going on, or after it ended the run because it was cancelled or no source
  // is left.
  if (!background) return true;
  if (!cancelRequested) {
    int32_t index = currentSourceIndex;
    if (const CLV_Ref<CLV_SyncOneSourceInfo> next = sources_.CopyNextForRun(index, IsInternetSource)) {
      SelectSource(next.Get());
      currentSourceIndex = index;
      currentStep = StepRecentSyncs;
      // The history is cleared so that Back cannot lead to the previous source's pages.
      stepHistory_.SetLength(0);
      return false;
    }
  }
  currentStep = StepRecentSyncs;
  runMode = kLVRunWizardStoredSource;
  background = false;
  ui_.SetBackgroundMode(false);
  ClearMasterFlags();
  return true;
}

void CLV_SyncDriver::Cancel() {
  {
    std::lock_guard lock(networkMutex_);
    if (networkDelegate_) networkDelegate_->Cancel();
  }
  // In a background run the flag makes RunStep end the run on the start page; a foreground run
  // only leaves quick mode.
  if (background) {
    cancelRequested = true;
  } else {
    runMode = kLVRunWizardStoredSource;
  }
}

// --- Errors -----------------------------------------------------------------------------------

void CLV_SyncDriver::Throw(int32_t code, const char* method) {
  throw CLV_Exception(code, "CLV_SyncDriver", method, 0);
}

void CLV_SyncDriver::ThrowIfFailed(int32_t code, const char* method) {
  if (code == 0) return;
  // What went wrong on the way to the source, or at it, names the source's address.
  if (LVIsSyncTransferFailure(code) || LVIsSyncRefusal(code) || code == kLVSyncNotWebDav ||
      code == kLVSyncListingTooLarge)
    throw CLV_Exception(code, "CLV_SyncDriver", method, 0, SourceAddress());
  Throw(code, method);
}

void CLV_SyncDriver::ThrowFailedTransfer(int32_t result, const char* method) {
  // A 401 or a cancelled transfer keeps 42; any other result is moved up, so transfer code 28 is
  // raised as 1028, kLVSyncTimedOut.
  if (result == kLVSyncNotAuthorized) Throw(result, method);
  throw CLV_Exception(LVSyncTransferFailure(result), "CLV_SyncDriver", method, 0, SourceAddress());
}

CLV_String CLV_SyncDriver::SourceAddress() {
  const CLV_String base = CurSource().BaseURL();
  std::string_view url = base.AsStringView();
  if (const size_t scheme = url.find("://"); scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  while (url.ends_with('/')) url.remove_suffix(1);
  return CLV_String(url);
}

void CLV_SyncDriver::RecordFailure(int32_t code, const char* method, const CLV_String& detail) {
  // The failure is kept for the end of the run instead of being thrown, so the other pairs still
  // run.
  runFailures_.emplace_back(code, "CLV_SyncDriver", method, 0, detail);
}

void CLV_SyncDriver::LogRunFailed() {
  // Only the first failure is logged, as an error line that closes the run's log group.
  if (runFailures_.empty()) return;
  CLV_String title;
  CLV_String message;
  ui_.FormatError(runFailures_.front(), title, message);
  ui_.AddLogLine(kLVLogError, title);
}

void CLV_SyncDriver::ThrowFirstFailure() {
  if (runFailures_.empty()) return;
  // The failure is copied before the list is cleared, and the clearing keeps a later call from
  // throwing it again.
  const CLV_Exception first = runFailures_.front();
  runFailures_.clear();
  throw first;
}

void CLV_SyncDriver::ShowProgress(int32_t stage) {
  // Background runs show no progress stages.
  if (!background) ui_.SetProgress(stage);
}
