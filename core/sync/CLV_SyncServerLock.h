#pragma once
// A marker file in the source's sync folder whose text is the identity of the installation
// that wrote it: the lock ("SyncLockFile.txt") held during a run, and the master file
// ("MasterSyncFile.txt") that announces a master reset.

#include "runtime/CLV_Object.h"
#include "runtime/CLV_String.h"

class CLV_SyncServerLock : public CLV_Object {
 public:
  explicit CLV_SyncServerLock(const char* fileName) : name(fileName) {}

  CLV_String name;
  // Set by the user interface when the user accepts to break another installation's lock;
  // cleared when the driver loop starts.
  bool override = false;
};
