#pragma once
// The lock that keeps two computers' runs on one source apart (CLV_SyncSourceLock.cpp tells how
// it is taken). The driver holds one for its life and lends it its transport, its source's
// address and its run's failures; it lives on the sync thread like the driver.

#include <utility>
#include <vector>

#include "runtime/CLV_Array.h"
#include "runtime/CLV_MemoryBlock.h"
#include "runtime/CLV_String.h"
#include "sync/CLV_SyncServerLock.h"

class CLV_SyncDriver;
class CLV_SyncFilePair;

class CLV_SyncSourceLock {
 public:
  // The folder whose making takes the source's lock.
  static const CLV_String kFolderName;

  explicit CLV_SyncSourceLock(CLV_SyncDriver& driver) : driver_(driver) {}
  CLV_SyncSourceLock(const CLV_SyncSourceLock&) = delete;
  CLV_SyncSourceLock& operator=(const CLV_SyncSourceLock&) = delete;

  // Takes (or gives back) the lock or master file on the source; names is the listing of the
  // source that the run has. Code 44 when another installation holds it.
  void Set(CLV_SyncServerLock& lock, bool acquire, const CLV_Array<CLV_String>& names);
  // A wallet the source took: checked again before the lock is given back.
  void RecordUpload(CLV_SyncFilePair& pair);
  // Gives the lock back at the end of a run (with the master file after a reset), once the lock
  // file still names this installation (else code 63) and every wallet the run uploaded is still
  // there as sent (else a failure of that wallet, code 64).
  void Release(bool withMasterFile);

 private:
  void TakeFolder(CLV_SyncServerLock& lock);
  int32_t ReadOwner(const CLV_SyncServerLock& lock, CLV_String& owner);
  // Waits the driver's settle time, times the factor.
  void Settle(int factor = 1);
  // A lock folder that names nobody is taken over only after this many settle times: its holder
  // may be a run between making the folder and writing the lock file, slowed down by a loaded
  // machine or by the HTTP client's pause before it tries a busy server again.
  static constexpr int kFolderSettleFactor = 5;
  void Break(const CLV_SyncServerLock& lock);

  CLV_SyncDriver& driver_;
  bool folderTakenOver_ = false;  // the lock folder was left by a run killed before its lock file
  std::vector<std::pair<CLV_String, CLV_MemoryBlock>> uploaded_;  // name and bytes, this run
};
