#pragma once
// A user-interface delegate that shows nothing and answers every question with nothing, for
// tests of the parts of the delegate that work on their own (the log). Tests override what they
// observe.

#include "sync/CLV_SyncClientNotificationOfFileUseChangeInfo.h"
#include "sync/CLV_SyncClientUIDelegate.h"

class QuietSyncUI : public CLV_SyncClientUIDelegate {
 public:
  void ReportError(const CLV_Exception&) override {}
  void SetProgress(int32_t) override {}
  void ShowStep(CLV_SyncUISteps) override {}
  void LoadStoredPassword(CLV_SyncOneSourceInfo&) override {}
  void StoreSourcePassword(const CLV_SyncOneSourceInfo&) override {}
  CLV_Array<CLV_String> GetLocalFiles() override { return {}; }
  void LocalFileWritten(const CLV_String&) override {}
  CLV_String ChooseLocalPath(const CLV_String&) override { return {}; }
  CLV_String FormatLogLine(int32_t, const CLV_String& text) override { return text; }
  void FormatError(const CLV_Exception&, CLV_String&, CLV_String&) override {}
  void SetBackgroundMode(bool) override {}
  void FileUseChanged(CLV_SyncClientNotificationOfFileUseChangeInfo&) override {}
  bool IsVisible() override { return false; }
};
