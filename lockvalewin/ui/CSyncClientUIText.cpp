// The words of the sync log and of sync errors, from the resource bundle.

#include <QString>

#include "framework/CLVStrings.h"
#include "net/CDropBoxNetworkDelgate.h"
#include "runtime/CLV_System.h"
#include "sync/CLV_SyncCodes.h"
#include "sync/CLV_SyncLog.h"
#include "ui/CSyncClientUI.h"
#include "ui/CSyncWizStringIds.h"
#include "ui/SecureText.h"

namespace {

// The error's title: the sync codes first (a code of the core shares its number with a
// transfer code of the HTTP client, and the core's meaning is the one the driver raises), then
// the transfer codes.
uint32_t ErrorTitleId(int32_t code) {
  switch (code) {
    case kLVSyncContentsEmpty:
    case kLVErrorWrongPassword:
    case kLVErrorBadRecord:
    case kLVSyncCancelled:
    case kLVErrorMastersDiffer:
    case kLVErrorFileAccess:
    case kLVSyncCreateFolderFailed:
    case kLVSyncListingFailed:
    case kLVSyncOpenDocumentNoPassword:
    case kLVSyncNoSource:
    case kLVSyncMemberNameEmpty:
    case kLVSyncPasswordEmpty:
    case kLVSyncMemberNameHasAt:
    case kLVSyncDeviceAddressEmpty:
    case kLVSyncNoPassword:
    case kLVSyncDeviceRefused:
    case kLVSyncNoStoredSource:
    case kLVSyncAuthorizationNeeded:
    case kLVSyncTransferFailed:
    case kLVSyncNotAuthorized:
    case kLVSyncLockedByOther:
    case kLVSyncUploadFailed:
    case kLVSyncNoFilePairs:
    case kLVSyncPairingRejected:
    case kLVSyncMasterFileExists:
    case kLVSyncSourceCopyDamaged:
      return IDS_SYNC_ERROR_FIRST + static_cast<uint32_t>(code);
    case kLVSyncPreconditionFailed:
      return IDS_SYNC_ERROR_PRECONDITION;
    case kLVSyncLockTakenOver:
      return IDS_SYNC_ERROR_LOCK_TAKEN_OVER;
    case kLVSyncUploadNotKept:
      return IDS_SYNC_ERROR_UPLOAD_NOT_KEPT;
    case 28:
      return IDS_SYNC_ERROR_TIMED_OUT;
    case 60:
      return IDS_SYNC_ERROR_CERTIFICATE;
    default:
      return IDS_SYNC_ERROR_OTHER;
  }
}

// The title of a transfer that failed on its way to an address (the error's detail); most of
// them name the address.
QString TransferFailureTitle(int32_t code, const QString& address, bool& named) {
  named = true;
  const int32_t transfer = code - kLVSyncTransferBase;
  uint32_t id = IDS_SYNC_ERROR_NETWORK;
  switch (code) {
    case kLVSyncHostNotFound:
      id = IDS_SYNC_ERROR_HOST_NOT_FOUND;
      break;
    case kLVSyncCannotConnect:
      id = IDS_SYNC_ERROR_CANNOT_CONNECT;
      break;
    case kLVSyncTimedOut:
      id = IDS_SYNC_ERROR_NO_ANSWER;
      break;
    case kLVSyncTransferBase + 35:
    case kLVSyncTransferBase + 58:
    case kLVSyncTransferBase + 59:
    case kLVSyncTransferBase + 60:
    case kLVSyncTransferBase + 77:
    case kLVSyncTransferBase + 83:
      id = IDS_SYNC_ERROR_TLS;
      break;
    default:
      break;
  }
  // The address came from outside: it is put in last, so that nothing in it is taken for a
  // placeholder.
  return CLVStrings::Get(id)
      .replace(QLatin1String("%2"), QString::number(transfer))
      .replace(QLatin1String("%1"), address);
}

// The title of a request the source refused with an HTTP status, about an address or a wallet.
QString RefusalTitle(int32_t code, const QString& about) {
  const int32_t status = code - kLVSyncRefusalBase;
  uint32_t id = IDS_SYNC_ERROR_REFUSED_OTHER;
  switch (status) {
    case 403:
      id = IDS_SYNC_ERROR_REFUSED_FORBIDDEN;
      break;
    case 404:
      id = IDS_SYNC_ERROR_REFUSED_MISSING;
      break;
    case 405:
      id = IDS_SYNC_ERROR_REFUSED_NOT_ALLOWED;
      break;
    case 409:
      id = IDS_SYNC_ERROR_REFUSED_CONFLICT;
      break;
    case 423:
      id = IDS_SYNC_ERROR_REFUSED_LOCKED;
      break;
    case 507:
      id = IDS_SYNC_ERROR_REFUSED_FULL;
      break;
    default:
      if (status >= 500) id = IDS_SYNC_ERROR_REFUSED_SERVER_FAILED;
      break;
  }
  // What came from outside goes in last, so that nothing in it is taken for a placeholder.
  return CLVStrings::Get(id)
      .replace(QLatin1String("%2"), QString::number(status))
      .replace(QLatin1String("%1"), about);
}

// The title of an error that names what it is about (%1): the answer was no WebDAV folder, or a
// listing far too large.
QString AboutTitle(uint32_t id, const QString& about) {
  return CLVStrings::Get(id).replace(QLatin1String("%1"), about);
}

}  // namespace

CLV_String CSyncClientUI::FormatLogLine(int32_t type, const CLV_String& text) {
  // The driver's idle start (before a source is chosen) is no run of its own.
  if (type == kLVLogRunStartNew) return CLV_String();
  const QString argument = LVQString(text);
  if (type == kLVLogPairMerged) {
    const QString mode = argument.trimmed();
    return LVCoreString(CLVStrings::Get(mode == QLatin1String("1")   ? IDS_SYNC_LOG_MERGED_LOCAL_REPLACES
                                        : mode == QLatin1String("2") ? IDS_SYNC_LOG_MERGED_REMOTE_REPLACES
                                                                     : IDS_SYNC_LOG_MERGED_BOTH_WAYS));
  }
  if (type == kLVLogUploadFailed || type == kLVLogRemoteDeleteFailed) {
    // The argument is the code of the failure: its words take its place.
    CLV_String title;
    CLV_String message;
    FormatError(CLV_Exception(argument.toInt(), CLV_String()), title, message);
    return LVCoreString(CLVStrings::Get(IDS_SYNC_LOG_FIRST + static_cast<uint32_t>(type))
                            .replace(QLatin1String("%1"), LVQString(title)));
  }
  const bool known = type >= kLVLogRunStartSource && type <= kLVLogOldRecordsKeptOut &&
                     IDS_SYNC_LOG_FIRST + static_cast<uint32_t>(type) != IDS_SYNC_LOG_OTHER &&
                     CLVStrings::Has(IDS_SYNC_LOG_FIRST + static_cast<uint32_t>(type));
  const QString line = known ? CLVStrings::Get(IDS_SYNC_LOG_FIRST + static_cast<uint32_t>(type))
                                   .replace(QLatin1String("%1"), argument)
                             : CLVStrings::Get(IDS_SYNC_LOG_OTHER).arg(type).arg(argument);
  return LVCoreString(line);
}

void CSyncClientUI::FormatError(const CLV_Exception& error, CLV_String& title, CLV_String& message) {
  const int32_t code = error.Code();
  const QString item = LVQString(error.Detail());
  QString heading;
  bool named = false;  // the heading holds the detail
  if (LVIsSyncTransferFailure(code)) {
    heading = TransferFailureTitle(code, item, named);
  } else if (LVIsSyncRefusal(code)) {
    heading = RefusalTitle(code, item);
    named = true;
  } else if (code == kLVSyncNotWebDav || code == kLVSyncListingTooLarge) {
    heading = AboutTitle(
        code == kLVSyncNotWebDav ? IDS_SYNC_ERROR_NOT_WEBDAV : IDS_SYNC_ERROR_LISTING_TOO_LARGE, item);
    named = true;
  } else {
    heading = CLVStrings::Get(ErrorTitleId(code));
    if (heading.contains(QLatin1String("%1"))) heading = heading.arg(code);
    if (code == 0 && !error.Message().IsEmpty()) heading = LVQString(error.Message());
  }
  // The run's log shows the title alone: it names what the error is about (a wallet, an address).
  const QString about =
      item.isEmpty() || named ? heading : CLVStrings::Get(IDS_SYNC_ERROR_ABOUT).arg(heading, item);
  const QString detail = item.isEmpty() || named ? QString() : item + u'\n';
  const QString where = error.Function().IsEmpty() ? LVQString(error.File()) : LVQString(error.Function());
  title = LVCoreString(about);
  // The user reads what happened; the code and where it arose go to the debug log.
  CLV_System::LogWriteNarrow(
      QStringLiteral("sync error %1 in %2: %3").arg(QString::number(code), where, item).toUtf8().constData());
  // One pass over the format: nothing that came from outside is taken for a placeholder.
  message =
      LVCoreString(CLVStrings::Get(where.isEmpty() ? IDS_SYNC_ERROR_MESSAGE_NO_PLACE : IDS_SYNC_ERROR_MESSAGE)
                       .arg(heading, detail));
}
