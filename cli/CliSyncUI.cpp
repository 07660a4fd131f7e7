#include "CliSyncUI.h"

#include <memory>
#include <utility>

#include "net/CDropBoxNetworkDelgate.h"
#include "platform/CProtectedData.h"
#include "sync/CLV_SyncCodes.h"
#include "sync/CLV_SyncDriver.h"
#include "sync/CLV_SyncLog.h"
#include "sync/CLV_SyncPreferences.h"

CliSyncUI::CliSyncUI(std::vector<std::filesystem::path> wallets, std::filesystem::path newWalletFolder,
                     CProtectedData* protectedData)
    : wallets_(std::move(wallets)),
      newWalletFolder_(std::move(newWalletFolder)),
      protectedData_(protectedData) {}

int32_t CliSyncUI::AwaitStop() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return waiting_; });
  return driver != nullptr ? static_cast<int32_t>(driver->currentStep) : StepNone;
}

void CliSyncUI::WaitForUser() {
  {
    std::lock_guard lock(mutex_);
    waiting_ = true;
  }
  changed_.notify_all();
  CLV_SyncClientUIDelegate::WaitForUser();
}

void CliSyncUI::ReleaseDriver() {
  {
    std::lock_guard lock(mutex_);
    waiting_ = false;
  }
  CLV_SyncClientUIDelegate::ReleaseDriver();
}

void CliSyncUI::ReportError(const CLV_Exception& error) {
  error_ = error;
}

void CliSyncUI::LoadStoredPassword(CLV_SyncOneSourceInfo& source) {
  // The command asked for the password already when none was stored: a stored one that cannot
  // be read (another user's key, a damaged record) does not take its place.
  if (protectedData_ == nullptr) return;
  CLV_String kept = source.serverInfo.password;
  protectedData_->LoadStoredPassword(source);
  if (source.serverInfo.password.IsEmpty()) source.serverInfo.password = kept;
}

void CliSyncUI::StoreSourcePassword(const CLV_SyncOneSourceInfo& source) {
  if (protectedData_ != nullptr) protectedData_->StoreSourcePassword(source);
}

CLV_Array<CLV_String> CliSyncUI::GetLocalFiles() {
  CLV_Array<CLV_String> paths;
  for (const std::filesystem::path& wallet : wallets_) {
    std::error_code error;
    if (std::filesystem::exists(wallet, error))
      paths.AddObject(std::make_unique<CLV_String>(wallet.string()));
  }
  return paths;
}

void CliSyncUI::LocalFileWritten(const CLV_String& path) {
  created_.push_back(path.ToStdString());
}

CLV_String CliSyncUI::ChooseLocalPath(const CLV_String& remoteName) {
  // A wallet that arrives from the source never takes the place of a file already there: it
  // gets a free name beside it, "NAME (2).EXT" and so on.
  const std::filesystem::path wanted = newWalletFolder_ / remoteName.ToStdString();
  std::filesystem::path chosen = wanted;
  std::error_code error;
  for (int number = 2; std::filesystem::exists(chosen, error); ++number) {
    chosen = newWalletFolder_ /
             (wanted.stem().string() + " (" + std::to_string(number) + ")" + wanted.extension().string());
  }
  return CLV_String(chosen.string());
}

void CliSyncUI::FileUseChanged(CLV_SyncClientNotificationOfFileUseChangeInfo& info) {
  // The command took each wallet's lock folder before the run (or was told to go on without it),
  // so no window of the desktop program holds one of them: the driver writes the files itself.
  // It is handed the master password only, so that it can decrypt what the source sends.
  if (!info.inUse) return;
  const auto found = passwords_.find(info.pair.localFile.Path().ToStdString());
  if (found != passwords_.end()) info.password = found->second;
}

CLV_String CliSyncUI::FormatLogLine(int32_t type, const CLV_String& text) {
  const std::string argument = text.ToStdString();
  std::string line;
  switch (type) {
    case kLVLogRunStartSource:
      line = "Synchronizing with " + argument;
      break;
    case kLVLogRunStartNew:
      return CLV_String();  // the driver's idle start; the run itself starts on its source
    case kLVLogFilesPairCount:
      line = "  " + argument + " wallet(s) to synchronize";
      break;
    case kLVLogFilesMergeAlways:
    case kLVLogFilesSource:
      return CLV_String();
    case kLVLogPairStart:
      line = "  " + argument + ":";
      break;
    case kLVLogMadeMaster:
      line = "This computer is made the master of " + argument;
      break;
    case kLVLogError:
      line = "Failed: " + argument;
      break;
    case kLVLogPairSkippedByDirection:
      line = "    skipped (its direction says so)";
      break;
    case kLVLogPairMerged:
      line = "    merged (mode " + argument + ")";
      break;
    case kLVLogLocalCreated:
      line = "    new local wallet " + argument;
      break;
    case kLVLogLocalCopiedToSource:
      line = "    only on this computer: to be copied to the source";
      break;
    case kLVLogDeviceLacksFile:
      line = "    the device does not hold this wallet";
      break;
    case kLVLogLocalWritten:
      line = "    local wallet written";
      break;
    case kLVLogRemoteUploaded:
      line = "    uploaded";
      break;
    case kLVLogPairSkippedNoFiles:
      line = "    skipped (no file on either side)";
      break;
    case kLVLogFirstSyncLocalOnly:
    case kLVLogFirstSyncRemoteOnly:
      line = "    first synchronization of this wallet";
      break;
    case kLVLogResetPush:
      line = "  " + argument + ": to be pushed to the source";
      break;
    case kLVLogResetComplete:
      line = "Reset complete";
      break;
    case kLVLogUploadFailed:
      line = "    NOT UPLOADED: the source did not take this wallet (error " + argument + ")";
      break;
    case kLVLogLocalWriteFailed:
      line = "    WRITING " + argument + " FAILED";
      break;
    case kLVLogRemoteDeleteFailed:
      line = "    DELETING ON THE SOURCE FAILED (error " + argument + ")";
      break;
    case kLVLogPairUnreadable:
      line = "    the " + argument + " wallet is damaged: left alone";
      break;
    case kLVLogRemoteChangedMergeAgain:
      line = "    changed on the source meanwhile: merged again";
      break;
    case kLVLogSourceCopyDamaged:
      line = "    THE COPY ON THE SOURCE IS DAMAGED (" + argument + "): not merged, nothing written for it";
      break;
    case kLVLogSourceCopyOtherMaster:
      line = "    THE COPY ON THE SOURCE HAS ANOTHER MASTER PASSWORD: not merged, nothing written for it";
      break;
    case kLVLogSourceCopyReplaced:
      line = "    the copy on the source is replaced by this computer's wallet, as asked";
      break;
    case kLVLogOldRecordsKeptOut:
      line = "    " + argument + " entry record(s) of an older version stay on the source only";
      break;
    default:
      line = "  (event " + std::to_string(type) + ") " + argument;
      break;
  }
  return CLV_String(line);
}

std::string CliSyncUI::ErrorText(const CLV_Exception& error) {
  const int32_t code = error.Code();
  const std::string detail = error.Detail().ToStdString();
  const std::string about = detail.empty() ? std::string() : detail + ": ";
  switch (code) {
    case kLVSyncContentsEmpty:
      return about + "a wallet of the pair has no contents";
    case kLVErrorWrongPassword:
    case kLVSyncPasswordEmpty:
    case kLVSyncNoPassword:
      return "no password for the source";
    case kLVErrorBadRecord:
      return about + "a wallet is damaged; it was left as it is";
    case kLVErrorMastersDiffer:
      return about + "the wallet on the source has another master password; nothing of it was merged";
    case kLVErrorFileAccess:
      return about + "a local wallet cannot be read or written";
    case kLVSyncNoSource:
      return "the source cannot be reached by this program (unknown kind)";
    case kLVSyncTransferFailed:
      return about + "the server refused the request or could not be reached";
    case kLVSyncNotAuthorized:
      return "the server refused the user name or password";
    case kLVSyncAuthorizationNeeded:
      return "Lockvale is not allowed to use the Dropbox account (the service could not be asked, or "
             "access was not allowed)";
    case kLVSyncListingFailed:
      return "the Dropbox folder could not be listed";
    case kLVSyncCreateFolderFailed:
      return "the Dropbox folder could not be made";
    case kLVSyncLockedByOther:
      return "another computer is synchronizing with this source (its lock file SyncLockFile.txt is there); "
             "try again later, or use --break-lock if no other computer is synchronizing";
    case kLVSyncUploadFailed:
      return about + "an upload failed";
    case kLVSyncNoFilePairs:
      return "nothing to synchronize: no wallet named here and none on the source";
    case kLVSyncMasterFileExists:
      return "another computer is being made the master of this source";
    case kLVSyncSourceCopyDamaged:
      return about +
             "the copy on the source is damaged; nothing of it was merged and nothing was written for it";
    case kLVSyncPreconditionFailed:
      return about + "the file kept changing on the source while it was being merged";
    default:
      break;
  }
  if (!LVIsSyncTransferFailure(code)) return about + error.what();
  // A transfer of the HTTP client that failed on its way to the address in the detail.
  switch (code - kLVSyncTransferBase) {
    case 6:
      return detail + " cannot be reached: its host name is not known";
    case 7:
      return detail + " cannot be reached: nothing there accepts the connection";
    case 28:
      return detail + " cannot be reached: it did not answer in time";
    case 35:
    case 60:
      return detail + ": the server's certificate is not trusted (TLS)";
    default:
      return "the connection to " + detail + " failed (network error " +
             std::to_string(code - kLVSyncTransferBase) + ")";
  }
}

void CliSyncUI::FormatError(const CLV_Exception& error, CLV_String& title, CLV_String& message) {
  title = CLV_String(ErrorText(error) + " (error " + std::to_string(error.Code()) + ")");
  message = CLV_String(error.what());
}
