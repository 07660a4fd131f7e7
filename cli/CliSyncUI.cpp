/*
 * Answers the sync driver's delegate questions from what the command line gave, and lets the
 * command's thread block until the driver pauses at a page. On the driver's side, WaitForUser sets
 * waiting_ under mutex_ and wakes AwaitStop. ReleaseDriver clears it again before control goes
 * back to the driver. The reported error and the paths of written wallets are kept in members that
 * the command reads once AwaitStop returns. Log events and errors become terminal text here:
 * ErrorText handles known codes and passes HTTP refusals to RefusalText and curl failures to
 * TransferFailureText.
 */
#include "CliSyncUI.h"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <utility>

#include "net/CDropBoxNetworkDelgate.h"
#include "platform/CProtectedData.h"
#include "runtime/CLV_System.h"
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
  // The predicate form returns at once if the driver already stopped before this call, so a stop
  // is not missed. The step is read from the driver's currentStep, or StepNone when no driver is
  // set.
  changed_.wait(lock, [this] { return waiting_; });
  return driver != nullptr ? static_cast<int32_t>(driver->currentStep) : StepNone;
}

void CliSyncUI::WaitForUser() {
  {
    std::lock_guard lock(mutex_);
    // The flag is set under the lock and the notification is sent before the base class's
    // WaitForUser runs, so the command thread wakes even if that call does not return until the
    // driver is released.
    waiting_ = true;
  }
  changed_.notify_all();
  CLV_SyncClientUIDelegate::WaitForUser();
}

void CliSyncUI::ReleaseDriver() {
  {
    std::lock_guard lock(mutex_);
    // Cleared before the base release, so that a later AwaitStop waits for the next stop instead
    // of returning at once on this one.
    waiting_ = false;
  }
  CLV_SyncClientUIDelegate::ReleaseDriver();
}

void CliSyncUI::ReportError(const CLV_Exception& error) {
  // A later report replaces an earlier one; only the last error stays until ClearError.
  error_ = error;
}

void CliSyncUI::LoadStoredPassword(CLV_SyncOneSourceInfo& source) {
  // The command asked for the password already when none was stored: a stored one that cannot
  // be read (another user's key, a damaged record) does not take its place.
  if (protectedData_ == nullptr) return;
  CLV_String kept = source.serverInfo.password;
  protectedData_->LoadStoredPassword(source);
  // Example: the command put "typed" into the password, and the storage holds nothing readable.
  // The load leaves the password empty, so "typed" is put back.
  if (source.serverInfo.password.IsEmpty()) source.serverInfo.password = kept;
}

void CliSyncUI::StoreSourcePassword(const CLV_SyncOneSourceInfo& source) {
  if (protectedData_ != nullptr) protectedData_->StoreSourcePassword(source);
}

CLV_Array<CLV_String> CliSyncUI::GetLocalFiles() {
  CLV_Array<CLV_String> paths;
  for (const std::filesystem::path& wallet : wallets_) {
    std::error_code error;
    // A wallet that does not exist, or whose existence cannot be checked (exists then returns
    // false), is left out of the pairs.
    if (std::filesystem::exists(wallet, error))
      paths.AddObject(std::make_unique<CLV_String>(wallet.string()));
  }
  return paths;
}

void CliSyncUI::LocalFileWritten(const CLV_String& path) {
  // Every path the driver reports is kept in the order reported; CreatedWallets hands the list to
  // the command.
  created_.push_back(path.ToStdString());
}

CLV_String CliSyncUI::ChooseLocalPath(const CLV_String& remoteName) {
  // A wallet that arrives from the source never takes the place of a file already there: it
  // gets a free name beside it, "NAME (2).EXT" and so on.
  const std::filesystem::path wanted = newWalletFolder_ / remoteName.ToStdString();
  std::filesystem::path chosen = wanted;
  std::error_code error;
  // Example: "Home.wallet" exists, so "Home (2).wallet" is tried, then "Home (3).wallet", until a
  // name is free. An error from exists ends the loop with the current candidate.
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
  // The lookup uses the full path text, so it must match the keys given to SetWalletPasswords
  // exactly; with no match, info.password is left as the driver set it.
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
      // For this event and the two below, an empty string is returned instead of a line.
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
      // The argument tells the direction: "1" means the local wallet won, "2" means the source
      // copy won, and any other value means a merge both ways.
      line = argument == "1"   ? "    merged: this computer's wallet replaces the copy on the source"
             : argument == "2" ? "    merged: the copy on the source replaces this computer's wallet"
                               : "    merged both ways";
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
      // The argument carries an error code as decimal text; atoi gives 0 for text that is not a
      // number. The exception has an empty detail, so ErrorText adds no "detail: " prefix.
      line = "    NOT UPLOADED: " + ErrorText(CLV_Exception(std::atoi(argument.c_str()), CLV_String()));
      break;
    case kLVLogLocalWriteFailed:
      line = "    WRITING " + argument + " FAILED";
      break;
    case kLVLogRemoteDeleteFailed:
      line = "    DELETING ON THE SOURCE FAILED: " +
             ErrorText(CLV_Exception(std::atoi(argument.c_str()), CLV_String()));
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
      // An unknown event still shows its number, for example "  (event 42) text".
      line = "  (event " + std::to_string(type) + ") " + argument;
      break;
  }
  return CLV_String(line);
}

std::string CliSyncUI::ErrorText(const CLV_Exception& error) {
  const int32_t code = error.Code();
  const std::string detail = error.Detail().ToStdString();
  // about is "detail: " only when there is a detail. Example: the detail "Home.wallet" with
  // kLVErrorBadRecord gives "Home.wallet: a wallet is damaged; it was left as it is". Some cases
  // below leave it out or use the detail alone.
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
    case kLVSyncLockTakenOver:
      return "another computer broke this computer's lock on the source while the run went on, so what "
             "was uploaded may be overwritten; synchronize again";
    case kLVSyncUploadNotKept:
      return about +
             "the source no longer holds what was uploaded (another computer wrote it meanwhile); "
             "synchronize again";
    case kLVSyncNotWebDav:
      return detail + " is not a WebDAV folder: the server answered with something else (check the address)";
    case kLVSyncListingTooLarge:
      return detail + ": the server's listing of the folder is far too large for a folder of wallets";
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
  // Codes with no case of their own are tested in order: a refusal, whose offset from
  // kLVSyncRefusalBase is an HTTP status (base + 404 gives "it does not exist on the server");
  // anything else that is not a transfer failure, which falls back to the exception's own text;
  // and last a transfer failure, whose offset from kLVSyncTransferBase is a curl code.
  if (LVIsSyncRefusal(code)) return about + RefusalText(code - kLVSyncRefusalBase);
  if (!LVIsSyncTransferFailure(code)) return about + error.what();
  return TransferFailureText(code - kLVSyncTransferBase, detail);
}

std::string CliSyncUI::TransferFailureText(int transfer, const std::string& detail) {
  // With no address in the detail, the messages name "the server" instead.
  const std::string where = detail.empty() ? std::string("the server") : detail;
  switch (transfer) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return where + " cannot be reached: its host name is not known";
    case CURLE_COULDNT_CONNECT:
      return where + " cannot be reached: nothing there accepts the connection";
    case CURLE_OPERATION_TIMEDOUT:
      return where + " cannot be reached: it did not answer in time";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
      return where +
             ": the secure connection failed (TLS): the server's certificate is not trusted, or the "
             "server does not speak HTTPS there";
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      return where + ": the connection broke off before the server answered";
    default:
      // curl codes without their own wording get libcurl's standard description after the address.
      return "the connection to " + where + " failed: " + curl_easy_strerror(static_cast<CURLcode>(transfer));
  }
}

std::string CliSyncUI::RefusalText(int32_t status) {
  switch (status) {
    case 403:
      return "the server does not let this user do that there";
    case 404:
      return "it does not exist on the server";
    case 405:
      return "the server does not allow that there";
    case 409:
      return "a folder on the way does not exist on the server (check the address)";
    case 423:
      return "the server holds a lock on it (another computer may be synchronizing)";
    case 507:
      return "the server is full: there is no space left for the wallets";
    default:
      break;
  }
  // Statuses not listed above split in two: 500 and higher mean a server fault; lower ones give
  // the number, for example "(HTTP status 401)".
  if (status >= 500) return "the server failed (busy or broken); try again later";
  return "the server refused the request (HTTP status " + std::to_string(status) + ")";
}

void CliSyncUI::FormatError(const CLV_Exception& error, CLV_String& title, CLV_String& message) {
  // The user reads what happened; where in the program it arose goes to the debug log.
  title = CLV_String(ErrorText(error));
  // The title carries the terminal text from ErrorText and the message the exception's own text.
  // The debug log gets the code, the function (or the file when no function is recorded) and the
  // detail, for example "sync error 7 in Upload: Home.wallet".
  message = CLV_String(error.what());
  const std::string where =
      error.Function().IsEmpty() ? error.File().ToStdString() : error.Function().ToStdString();
  CLV_System::LogWriteNarrow(
      ("sync error " + std::to_string(error.Code()) + " in " + where + ": " + error.Detail().ToStdString())
          .c_str());
}
