#pragma once
// The sync log kept for the user while the program runs: one group of lines per sync run. It is
// held by the user-interface delegate and never saved.

#include <cstdint>

#include "runtime/CLV_Array.h"
#include "runtime/CLV_Object.h"
#include "runtime/CLV_String.h"

// The events of a run; the delegate's formatter gives each its display text.
enum CLV_SyncLogMessageType : int32_t {
  kLVLogRunStartSource = 0,    // source display name
  kLVLogRunStartNew = 1,       // empty
  kLVLogFilesPairCount = 2,    // number of file pairs, decimal
  kLVLogFilesMergeAlways = 3,  // mergeAlways as 0 or 1
  kLVLogFilesSource = 4,       // source display name
  kLVLogPairStart = 5,         // pair name
  kLVLogMadeMaster = 6,        // source display name
  kLVLogError = 7,             // the error's title; closes the run's group
  kLVLogPairSkippedByDirection = 8,
  kLVLogPairMerged = 9,     // merge mode, decimal
  kLVLogLocalCreated = 10,  // local path
  kLVLogLocalCopiedToSource = 11,
  kLVLogDeviceLacksFile = 12,
  kLVLogLocalWritten = 15,
  kLVLogRemoteUploaded = 16,
  kLVLogPairSkippedNoFiles = 17,
  kLVLogFirstSyncLocalOnly = 18,
  kLVLogFirstSyncRemoteOnly = 19,
  kLVLogResetPush = 20,  // pair name
  kLVLogResetComplete = 21,
  // Failures that do not stop the run at once but make it end as failed (the run's error line
  // follows once every pair was tried):
  kLVLogUploadFailed = 22,        // the result code of the upload, decimal
  kLVLogLocalWriteFailed = 23,    // local path
  kLVLogRemoteDeleteFailed = 24,  // the result code of the delete, decimal
  kLVLogPairUnreadable = 25,      // which side: "local" or "remote"
  // The file on the source changed between download and upload: it is downloaded and merged
  // again.
  kLVLogRemoteChangedMergeAgain = 26,  // pair name
  // A copy on the source that is not merged (the run ends as failed), and the way out.
  kLVLogSourceCopyDamaged = 28,      // what is wrong with it, an English phrase
  kLVLogSourceCopyOtherMaster = 29,  // empty
  kLVLogSourceCopyReplaced = 30,     // empty: the user had this computer's wallet replace it
  // Entry records of an older version that came with the source's copy: they stay there, carried
  // as they are, and never enter the wallet on this computer (nothing here can read them).
  kLVLogOldRecordsKeptOut = 31,  // how many, decimal
};

// Types 0 to 7 summarize a run; every other type is a detail line.
constexpr bool LVIsSummaryLogType(int32_t type) {
  return type >= 0 && type <= 7;
}

class CLV_LogLine : public CLV_Object {
 public:
  CLV_LogLine(bool lineIsNotError, bool lineIsDetail, const CLV_String& lineText)
      : notError(lineIsNotError), isDetail(lineIsDetail), text(lineText) {}

  bool notError;  // false only for an error line
  bool isDetail;
  CLV_String text;  // the formatted line
};

class CLV_LogGroup : public CLV_Object {
 public:
  bool open = true;  // false once an error closed the run
  CLV_Array<CLV_LogLine> lines;
};
