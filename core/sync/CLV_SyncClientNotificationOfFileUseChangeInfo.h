#pragma once
// Tells the user interface that the sync driver starts or stops working on one local wallet,
// and carries back what the user interface hands over: the document of a window that has the
// wallet open with its master password, its own data for the end of use, or a request to leave
// the pair alone in this run. One object per file pair while the driver works on it.

#include <memory>

#include "runtime/CLV_Object.h"
#include "runtime/CLV_String.h"
#include "sync/CLV_SyncClientUIDelegate.h"
#include "sync/CLV_SyncPreferences.h"

class CLV_Document;

class CLV_SyncClientNotificationOfFileUseChangeInfo : public CLV_Object {
 public:
  // Announces the start of use when the pair's local wallet is present.
  CLV_SyncClientNotificationOfFileUseChangeInfo(CLV_SyncFilePair& filePair, CLV_SyncClientUIDelegate& ui)
      : pair(filePair), uiDelegate(ui) {
    if (pair.localPresent) uiDelegate.FileUseChanged(*this);
  }
  // Announces the end of use when the user interface took note of the start.
  ~CLV_SyncClientNotificationOfFileUseChangeInfo() override {
    if (!announced) return;
    inUse = false;
    try {
      uiDelegate.FileUseChanged(*this);
    } catch (...) {
      // The end of use must reach no one else: an error here cannot undo the pair's work.
    }
  }
  CLV_SyncClientNotificationOfFileUseChangeInfo(const CLV_SyncClientNotificationOfFileUseChangeInfo&) =
      delete;
  CLV_SyncClientNotificationOfFileUseChangeInfo& operator=(
      const CLV_SyncClientNotificationOfFileUseChangeInfo&) = delete;

  CLV_SyncFilePair& pair;
  CLV_SyncClientUIDelegate& uiDelegate;
  bool inUse = true;
  bool announced = false;                // set by the user interface at the start of use
  CLV_Document* openDocument = nullptr;  // a window's document holding this wallet, if any
  CLV_String password;                   // that document's master password
  std::shared_ptr<void> userData;        // the user interface's own, until the end of use
  bool skip = false;                     // leave this pair alone in this run
};
