// The sync driver's use of a local wallet that may be open in a wallet window.

#include "sync/CLV_SyncClientNotificationOfFileUseChangeInfo.h"
#include "ui/ClockvalewinApp.h"

void ClockvalewinApp::SyncFileUseChanged(CLV_SyncClientNotificationOfFileUseChangeInfo& /*info*/) {
  // No window takes part yet: the driver reads and writes the file on disk.
}
