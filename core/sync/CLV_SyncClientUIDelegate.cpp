/*
 * Appends each formatted event to the newest group of the delegate's log, creating the first group
 * when the log is still empty.
 */
#include "sync/CLV_SyncClientUIDelegate.h"

#include <memory>

void CLV_SyncClientUIDelegate::AddLogLine(int32_t type, const CLV_String& text) {
  if (log.Count() == 0) log.AddObject(std::make_unique<CLV_LogGroup>());
  CLV_LogGroup* group = log[log.Count() - 1];
  // Two run starts in a row share one group, because the second finds it still empty.
  if ((type == kLVLogRunStartSource || type == kLVLogRunStartNew) && group->lines.Count() > 0) {
    group = log.AddObject(std::make_unique<CLV_LogGroup>());
  }
  const CLV_String formatted = FormatLogLine(type, text);
  if (formatted.IsEmpty()) return;
  group->lines.AddObject(
      std::make_unique<CLV_LogLine>(type != kLVLogError, !LVIsSummaryLogType(type), formatted));
  if (type == kLVLogError) group->open = false;
}
