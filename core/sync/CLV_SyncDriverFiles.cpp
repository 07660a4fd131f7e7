// The run operations that merge, copy and write the wallets: file synchronization, writing a
// local wallet (to disk or into the window that has it open) and the master reset in both
// directions.
//
// A failed upload, local write or delete does not stop the run at once when going on loses
// nothing (the other pairs are independent of it): it is logged with its pair, recorded, and the
// run ends as failed once every pair was tried. It is never reported as success: a wallet counts
// as uploaded only once the source took it.
//
// A copy that comes from the source is checked before anything of it is merged (see
// CLV_IncomingCopy.h): a damaged one, or one under another master password, fails its pair and
// nothing is written for that pair on either side; the other pairs go on. Where the master
// password is known (the wallet is open in a window, or the command line proved it), every record
// of the copy is decrypted and read first, because damage inside an encrypted part is invisible to
// the merge.

#include <string>

#include "runtime/CLV_System.h"
#include "sync/CLV_IncomingCopy.h"
#include "sync/CLV_SyncDriver.h"
#include "sync/CLV_Synchronize.h"
#include "wallet/CLV_Document.h"

namespace {

constexpr const char* kSynchronizeFiles = "CLV_SyncDriver::SynchronizeFiles";
constexpr const char* kWriteToFile = "CLV_SyncDriver::WriteToFileOrFillOpenDocument";
constexpr const char* kReset = "CLV_SyncDriver::ResetSyncAsMasterModePrimary";
constexpr const char* kReplaceAll = "CLV_SyncDriver::ReplaceAllLocalFromRemote";

CLV_String Decimal(int32_t value) {
  return CLV_String(std::to_string(value));
}

// The remembered master password lives only while an open document reads itself again.
class RememberedPasswordScope {
 public:
  explicit RememberedPasswordScope(const CLV_String& password) {
    CLV_System::SetRememberedPassword(password);
  }
  ~RememberedPasswordScope() { CLV_System::ClearRememberedPassword(); }
  RememberedPasswordScope(const RememberedPasswordScope&) = delete;
  RememberedPasswordScope& operator=(const RememberedPasswordScope&) = delete;
};

}  // namespace

void CLV_SyncDriver::SynchronizeFiles() {
  CLV_SyncOneSourceInfo& source = CurSource();
  ShowProgress(kLVProgressSynchronizing);
  ui_.AddLogLine(kLVLogFilesPairCount, Decimal(static_cast<int32_t>(source.pairs.Count())));
  ui_.AddLogLine(kLVLogFilesSource, source.DisplayName(false));
  ui_.AddLogLine(kLVLogFilesMergeAlways, Decimal(source.mergeAlways ? 1 : 0));
  // A replacement the user asked for belongs to this run only.
  struct ForgetReplacements {
    CLV_Array<CLV_String>& names;
    ~ForgetReplacements() { names.RemoveAllObjects(); }
  } forget{replaceRemoteNames};
  for (uint32_t i = 0; i < source.pairs.Count(); ++i) {
    const CLV_Ref<CLV_SyncFilePair> pair(source.pairs[i]);
    if (background && !pair->enabled) continue;
    ui_.AddLogLine(kLVLogPairStart, pair->name);
    int32_t direction = 0;
    const int32_t action = pair->EffectiveAction(direction);
    if (action == kLVSyncSkip) {
      ui_.AddLogLine(direction == kLVSyncSkip ? kLVLogPairSkippedByDirection : kLVLogPairSkippedNoFiles,
                     CLV_String());
      continue;
    }
    CLV_SyncClientNotificationOfFileUseChangeInfo info(*pair, ui_);
    if (info.skip) continue;
    SynchronizePair(*pair, action, direction, info);
  }
  source.lastSyncTime = CLV_System::Now();
}

void CLV_SyncDriver::SynchronizePair(CLV_SyncFilePair& pair, int32_t action, int32_t direction,
                                     CLV_SyncClientNotificationOfFileUseChangeInfo& info) {
  CLV_SyncOneSourceInfo& source = CurSource();
  CLV_Document local(true);
  CLV_Document remote(true);
  CLV_MemoryBlock& localContents = pair.localFile.Data();
  CLV_MemoryBlock& remoteContents = pair.remoteFile.Data();
  if (pair.localPresent) {
    ThrowIfFailed(pair.localFile.ReadContents(), kSynchronizeFiles);
    if (!ReadSide(local, localContents, pair, true, kSynchronizeFiles)) return;
  }
  // The copy on the source is not even read when the user had this computer's wallet replace it.
  const bool replaceRemote = pair.localPresent && pair.remotePresent &&
                             replaceRemoteNames.ContainsObject(pair.name, CLV_StringComparator());
  if (pair.remotePresent && !replaceRemote) {
    ThrowIfFailed(pair.remoteFile.ReadContents(), kSynchronizeFiles);
    if (!ReadSide(remote, remoteContents, pair, false, kSynchronizeFiles)) return;
    if (!CheckSourceCopyWithPassword(remote, pair, info.password, kSynchronizeFiles)) return;
  }

  bool upload = false;
  bool writeLocal = false;
  int32_t mode = 0;
  if (replaceRemote) {
    remoteContents.Assign(localContents);
    ui_.AddLogLine(kLVLogSourceCopyReplaced, CLV_String());
    upload = true;
    mode = kLVSyncLocalReplacesRemote;
  } else if (pair.localPresent && pair.remotePresent) {
    mode = source.mergeAlways ? kLVSyncMerge : action;
    if (!MergeSides(pair, local, remote, mode)) return;
    upload = mode != kLVSyncRemoteReplacesLocal;
    writeLocal = mode != kLVSyncLocalReplacesRemote;
  } else if (pair.remotePresent) {
    if (Kind() == kLVServerDevice &&
        !remoteNames.ContainsObject(pair.name, CLV_StringComparatorCaseInsensitive())) {
      ui_.AddLogLine(kLVLogDeviceLacksFile, CLV_String());
      return;
    }
    if (direction == kLVSyncMerge && !source.mergeAlways)
      ui_.AddLogLine(kLVLogFirstSyncRemoteOnly, CLV_String());
    const CLV_String path = ui_.ChooseLocalPath(pair.name);
    pair.localFile.Path() = path;
    if (const uint32_t kept = LVKeepOldRecordsOut(remote, remote); kept > 0) {
      ui_.AddLogLine(kLVLogOldRecordsKeptOut, Decimal(static_cast<int32_t>(kept)));
      remote.WriteToBlock(localContents);
    } else {
      localContents.Assign(remoteContents);
    }
    ui_.LocalFileWritten(path);
    ui_.AddLogLine(kLVLogLocalCreated, path);
    writeLocal = true;
  } else {
    if (direction == kLVSyncMerge && !source.mergeAlways)
      ui_.AddLogLine(kLVLogFirstSyncLocalOnly, CLV_String());
    remoteContents.Assign(localContents);
    ui_.AddLogLine(kLVLogLocalCopiedToSource, CLV_String());
    upload = true;
    mode = source.mergeAlways ? kLVSyncMerge : action;
  }
  if (localContents.IsEmpty() || remoteContents.IsEmpty()) Throw(kLVSyncContentsEmpty, kSynchronizeFiles);

  if (upload && UploadMerged(pair, local, mode, info.password)) writeLocal = true;
  if (writeLocal) {
    ui_.AddLogLine(kLVLogLocalWritten, CLV_String());
    WriteToFileOrFillOpenDocument(info);
  }
}

bool CLV_SyncDriver::ReadSide(CLV_Document& document, const CLV_MemoryBlock& bytes,
                              const CLV_SyncFilePair& pair, bool localSide, const char* method) {
  const CLV_CopyCheck check = LVReadCopy(document, bytes);
  if (check.IsSound()) return true;
  // A wallet read with errors misses entries: writing the merge back would lose them for good.
  if (localSide) {
    ui_.AddLogLine(kLVLogPairUnreadable, CLV_String("local"));
    RecordFailure(kLVErrorBadRecord, method, pair.name);
  } else {
    ui_.AddLogLine(kLVLogSourceCopyDamaged, CLV_String(check.reason));
    RecordFailure(kLVSyncSourceCopyDamaged, method, pair.name);
  }
  return false;
}

bool CLV_SyncDriver::CheckSourceCopyWithPassword(const CLV_Document& remote, const CLV_SyncFilePair& pair,
                                                 const CLV_String& password, const char* method) {
  if (password.IsEmpty()) return true;
  const CLV_CopyCheck check = LVCheckCopyWithPassword(remote, password);
  switch (check.verdict) {
    case CLV_CopyVerdict::Sound:
      return true;
    case CLV_CopyVerdict::OtherMasterPassword:
      ui_.AddLogLine(kLVLogSourceCopyOtherMaster, CLV_String());
      RecordFailure(kLVErrorMastersDiffer, method, pair.name);
      return false;
    default:
      ui_.AddLogLine(kLVLogSourceCopyDamaged, CLV_String(check.reason));
      RecordFailure(kLVSyncSourceCopyDamaged, method, pair.name);
      return false;
  }
}

bool CLV_SyncDriver::MergeSides(CLV_SyncFilePair& pair, CLV_Document& local, CLV_Document& remote,
                                int32_t mode) {
  try {
    const CLV_Synchronize merge(remote, local, static_cast<CLV_SyncMergeMode>(mode));
  } catch (const CLV_Exception& error) {
    if (error.Code() != kLVErrorMastersDiffer) {
      if (error.Code() == 0) throw;
      throw CLV_Exception(error.Code(), "CLV_SyncDriver", kSynchronizeFiles, 0, pair.name);
    }
    // A sound wallet under another master password: its entries cannot move into this one. The
    // other pairs do not depend on it.
    ui_.AddLogLine(kLVLogSourceCopyOtherMaster, CLV_String());
    RecordFailure(kLVErrorMastersDiffer, kSynchronizeFiles, pair.name);
    return false;
  }
  if (const uint32_t kept = LVKeepOldRecordsOut(local, remote); kept > 0)
    ui_.AddLogLine(kLVLogOldRecordsKeptOut, Decimal(static_cast<int32_t>(kept)));
  local.WriteToBlock(pair.localFile.Data());
  remote.WriteToBlock(pair.remoteFile.Data());
  ui_.AddLogLine(kLVLogPairMerged, Decimal(mode));
  return true;
}

bool CLV_SyncDriver::UploadMerged(CLV_SyncFilePair& pair, CLV_Document& local, int32_t mode,
                                  const CLV_String& password) {
  CLV_SyncClientNetworkDelegate& network = Network();
  bool localChanged = false;
  for (int round = 1;; ++round) {
    CLV_SyncPutCondition condition = CLV_SyncPutCondition::Always();
    if (SendsConditionalRequests()) {
      condition = pair.remotePresent ? CLV_SyncPutCondition::OnlyIfETag(pair.remoteETag)
                                     : CLV_SyncPutCondition::OnlyIfAbsent();
    }
    const int32_t result = network.PutFile(BaseURL(), pair.name, pair.remoteFile.Data(), condition);
    if (result == 0) {
      sourceLock_.RecordUpload(pair);
      ui_.AddLogLine(kLVLogRemoteUploaded, CLV_String());
      return localChanged;
    }
    if (result != kLVSyncPreconditionFailed || round == kConditionalUploadRounds) {
      ui_.AddLogLine(kLVLogUploadFailed, Decimal(result));
      RecordFailure(result, kSynchronizeFiles, pair.name);
      return localChanged;
    }
    // Another computer replaced the file since this run read it: its version is merged in too,
    // so that neither computer's changes are lost.
    ui_.AddLogLine(kLVLogRemoteChangedMergeAgain, pair.name);
    CLV_MemoryBlock contents;
    std::string etag;
    const int32_t fetched = network.GetFile(BaseURL(), pair.name, contents, etag);
    if (fetched != 0) {
      ui_.AddLogLine(kLVLogUploadFailed, Decimal(fetched));
      RecordFailure(fetched, kSynchronizeFiles, pair.name);
      return localChanged;
    }
    if (contents.IsEmpty()) {
      // Deleted meanwhile: the merged wallet is put as a new file.
      pair.remotePresent = false;
      pair.remoteETag.clear();
      continue;
    }
    CLV_Document remote(true);
    if (!ReadSide(remote, contents, pair, false, kSynchronizeFiles)) return localChanged;
    if (!CheckSourceCopyWithPassword(remote, pair, password, kSynchronizeFiles)) return localChanged;
    pair.remoteETag = etag;
    pair.remotePresent = true;
    if (!MergeSides(pair, local, remote, mode)) return localChanged;
    localChanged = localChanged || mode != kLVSyncLocalReplacesRemote;
  }
}

void CLV_SyncDriver::WriteToFileOrFillOpenDocument(CLV_SyncClientNotificationOfFileUseChangeInfo& info) {
  CLV_SyncFilePair& pair = info.pair;
  if (info.openDocument == nullptr) {
    if (const int32_t result = pair.localFile.WriteContents(); result != 0) {
      ui_.AddLogLine(kLVLogLocalWriteFailed, pair.localFile.Path());
      RecordFailure(result, kWriteToFile, pair.localFile.Path());
    }
    return;
  }
  if (info.password.IsEmpty()) Throw(kLVSyncOpenDocumentNoPassword, kWriteToFile);
  // The window's document takes the merged wallet in place, decrypting it with its own master
  // password (handed over as the remembered one, so nobody is asked); the file on disk stays as
  // it is until the user saves.
  CLV_Document& document = *info.openDocument;
  const RememberedPasswordScope remembered(info.password);
  CLV_MemoryStream stream(pair.localFile.Data());
  CLV_Stream* previous = document.Stream();
  document.SetStream(&stream);
  try {
    document.ReadVersion4FileContents(kLVAskInteractive);
  } catch (...) {
    document.SetStream(previous);
    throw;
  }
  document.SetStream(previous);
  document.Categories().RebuildCategoryList();
  document.Browsers().Names().RemoveAllObjects();
  document.ShowAll();
  document.SortEntries();
}

void CLV_SyncDriver::ReplaceAllLocalFromRemote() {
  CLV_SyncOneSourceInfo& source = CurSource();
  for (uint32_t i = 0; i < source.pairs.Count(); ++i) {
    const CLV_Ref<CLV_SyncFilePair> pair(source.pairs[i]);
    if (!pair->remotePresent) continue;
    if (!pair->localPresent) pair->localFile.Path() = ui_.ChooseLocalPath(pair->name);
    CLV_SyncClientNotificationOfFileUseChangeInfo info(*pair, ui_);
    if (info.skip) continue;
    // The master's copies replace the wallets here: a damaged one replaces nothing.
    CLV_Document copy(true);
    ThrowIfFailed(pair->remoteFile.ReadContents(), kReplaceAll);
    if (!ReadSide(copy, pair->remoteFile.Data(), *pair, false, kReplaceAll)) continue;
    if (!CheckSourceCopyWithPassword(copy, *pair, info.password, kReplaceAll)) continue;
    if (const uint32_t kept = LVKeepOldRecordsOut(copy, copy); kept > 0) {
      ui_.AddLogLine(kLVLogOldRecordsKeptOut, Decimal(static_cast<int32_t>(kept)));
      copy.WriteToBlock(pair->localFile.Data());
    } else {
      pair->localFile.Data().Assign(pair->remoteFile.Data());
    }
    ui_.LocalFileWritten(pair->localFile.Path());
    ui_.AddLogLine(kLVLogLocalCreated, pair->localFile.Path());
    ui_.AddLogLine(kLVLogLocalWritten, CLV_String());
    WriteToFileOrFillOpenDocument(info);
  }
}

void CLV_SyncDriver::ResetSyncAsMasterModePrimary() {
  CLV_SyncOneSourceInfo& source = CurSource();
  CLV_SyncClientNetworkDelegate& network = Network();
  ui_.AddLogLine(kLVLogMadeMaster, source.DisplayName(false));
  for (uint32_t i = 0; i < source.pairs.Count(); ++i) {
    const CLV_Ref<CLV_SyncFilePair> pair(source.pairs[i]);
    CLV_SyncClientNotificationOfFileUseChangeInfo info(*pair, ui_);
    if (info.skip || !pair->localPresent) continue;
    ui_.AddLogLine(kLVLogResetPush, pair->name);
    ThrowIfFailed(pair->localFile.ReadContents(), kReset);
    CLV_Document document(true);
    if (!ReadSide(document, pair->localFile.Data(), *pair, true, kReset)) continue;
    // The source starts again from this wallet: no deletion of earlier runs travels on.
    document.Deletions().RemoveAllObjects();
    document.WriteToBlock(pair->localFile.Data());
    if (pair->remotePresent) {
      if (const int32_t deleted = network.DeleteFile(BaseURL(), pair->name); deleted != 0) {
        // The upload below replaces the file anyway; the failure is still reported.
        ui_.AddLogLine(kLVLogRemoteDeleteFailed, Decimal(deleted));
        RecordFailure(deleted, kReset, pair->name);
      }
    }
    // This installation holds the lock and the master file: nobody else writes meanwhile.
    if (const int32_t put =
            network.PutFile(BaseURL(), pair->name, pair->localFile.Data(), CLV_SyncPutCondition::Always());
        put != 0) {
      ui_.AddLogLine(kLVLogUploadFailed, Decimal(put));
      RecordFailure(put, kReset, pair->name);
    } else {
      ui_.AddLogLine(kLVLogRemoteUploaded, CLV_String());
    }
    WriteToFileOrFillOpenDocument(info);
  }
  ui_.AddLogLine(kLVLogResetComplete, CLV_String());
  if (Kind() == kLVServerDevice) EndSync();
}
