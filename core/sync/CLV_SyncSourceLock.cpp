// The lock that keeps two computers' runs on one source apart: taking it when a run starts,
// breaking another's when the user says so, and giving it back at the end, after checking that
// it was held all along and that the source still holds what the run uploaded.
//
// The lock is the file "SyncLockFile.txt" with the holder's identity, which other programs read.
// Writing it is not enough on servers that neither lock files nor honour "If-None-Match" (nginx):
// two runs would both write it and both go on. So a run first makes the folder ".SyncLock/":
// making a folder that exists is refused, and the server makes it for one of two runs only. A
// folder that is there while no lock file names anybody was left by a run killed in between; it
// is taken over after several settle times (a live holder writes its file long before), and the
// lock file written then is read back after another settle time, so that of two runs taking it
// over the one whose file stayed goes on.
//
// Servers that make a folder twice without a word (rclone) have WebDAV locks, under which the
// transport creates the lock file only when it is absent.

#include "sync/CLV_SyncSourceLock.h"

#include <thread>

#include "runtime/CLV_System.h"
#include "sync/CLV_SyncDriver.h"

namespace {

constexpr const char* kSetRemoteLock = "CLV_SyncDriver::SetRemoteLock";
constexpr const char* kReleaseSyncLock = "CLV_SyncDriver::ReleaseSyncLock";

bool ContainsCaseInsensitive(const CLV_Array<CLV_String>& names, const CLV_String& name) {
  for (const CLV_String* listed : names) {
    if (listed->IsEqualCaseInsensitive(name)) return true;
  }
  return false;
}

CLV_MemoryBlock TextBytes(const CLV_String& text) {
  return CLV_MemoryBlock(text.Bytes(), text.Length());
}

}  // namespace

const CLV_String CLV_SyncSourceLock::kFolderName(".SyncLock/");

int32_t CLV_SyncSourceLock::ReadOwner(const CLV_SyncServerLock& lock, CLV_String& owner) {
  CLV_MemoryBlock text;
  std::string etag;
  const int32_t fetched = driver_.Network().GetFile(driver_.BaseURL(), lock.name, text, etag);
  owner = fetched == kLVSyncOK ? CLV_String(text.AsStringView()) : CLV_String();
  return fetched;
}

void CLV_SyncSourceLock::Settle(int factor) {
  std::this_thread::sleep_for(driver_.lockSettle * factor);
}

void CLV_SyncSourceLock::Break(const CLV_SyncServerLock& lock) {
  CLV_SyncClientNetworkDelegate& network = driver_.Network();
  CLV_System::LogWriteWithString(u"breaking the lock of the source:", lock.name);
  // A WebDAV lock the other computer held on the file (it was killed while writing it) refuses
  // the delete until it times out.
  network.BreakLocks(driver_.BaseURL(), lock.name);
  network.DeleteFile(driver_.BaseURL(), lock.name);
}

void CLV_SyncSourceLock::TakeFolder(CLV_SyncServerLock& lock) {
  CLV_SyncClientNetworkDelegate& network = driver_.Network();
  const CLV_String identity = network.OwnIdentity();
  folderTakenOver_ = false;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int32_t made = network.CreateFolder(driver_.BaseURL(), kFolderName);
    if (made == kLVSyncOK) return;
    if (made != kLVSyncRefusedNotAllowed) {
      // A server that cannot be reached fails the run here; one that makes no folders there has
      // the lock file alone.
      if (LVIsSyncTransferFailure(made) || made == kLVSyncNotAuthorized) driver_.Throw(made, kSetRemoteLock);
      CLV_System::LogWriteWithString(u"no lock folder on the source, the lock file alone; code",
                                     CLV_String(std::to_string(made)));
      return;
    }
    CLV_String owner;
    driver_.ThrowIfFailed(ReadOwner(lock, owner), kSetRemoteLock);
    if (owner.IsEmpty()) {
      // Another run between making the folder and writing the file, or one killed there.
      Settle(kFolderSettleFactor);
      driver_.ThrowIfFailed(ReadOwner(lock, owner), kSetRemoteLock);
      if (owner.IsEmpty()) {
        CLV_System::LogWriteNarrow("the lock folder of the source names nobody: taken over");
        folderTakenOver_ = true;
        return;
      }
    }
    // This installation's, left by a run that did not finish: the run goes on under it.
    if (owner.IsEqualBytes(identity)) return;
    if (!lock.override) driver_.Throw(kLVSyncLockedByOther, kSetRemoteLock);
    Break(lock);
    network.DeleteFile(driver_.BaseURL(), kFolderName);
  }
  driver_.Throw(kLVSyncLockedByOther, kSetRemoteLock);
}

void CLV_SyncSourceLock::Set(CLV_SyncServerLock& lock, bool acquire, const CLV_Array<CLV_String>& names) {
  if (!driver_.UsesLockFiles()) return;
  CLV_SyncClientNetworkDelegate& network = driver_.Network();
  if (!acquire) {
    driver_.ThrowIfFailed(network.DeleteFile(driver_.BaseURL(), lock.name), kSetRemoteLock);
    return;
  }
  const bool isLockFile = &lock == &driver_.lockFile;
  if (isLockFile) {
    uploaded_.clear();
    TakeFolder(lock);
  }
  const CLV_String identity = network.OwnIdentity();
  const auto heldByUs = [&] {
    CLV_String owner;
    return ReadOwner(lock, owner) == kLVSyncOK && owner.IsEqualBytes(identity);
  };
  if (ContainsCaseInsensitive(names, lock.name) || folderTakenOver_) {
    CLV_String owner;
    const int32_t fetched = ReadOwner(lock, owner);
    if (fetched == kLVSyncOK && owner.IsEqualBytes(identity)) return;
    if (fetched == kLVSyncOK && owner.IsEmpty()) {
      // A lock file that names nobody: gone since the listing, being written by another
      // computer (a server with write locks lists the name as soon as it is locked), or left
      // empty by a writer that was killed. It gets the settle time to be written; one still empty
      // then is a leftover and goes.
      if (!lock.override) {
        Settle();
        if (ReadOwner(lock, owner) == kLVSyncOK && !owner.IsEmpty()) {
          if (owner.IsEqualBytes(identity)) return;
          driver_.Throw(kLVSyncLockedByOther, kSetRemoteLock);
        }
      }
      Break(lock);
    } else {
      if (!lock.override) driver_.Throw(kLVSyncLockedByOther, kSetRemoteLock);
      Break(lock);
    }
  }
  // Created only if absent: when another installation wrote it since the listing, the server
  // refuses, and this run must not believe it holds the lock. Any other failure is ignored, as
  // a server that cannot store the lock could never be synchronized otherwise.
  if (network.PutFile(driver_.BaseURL(), lock.name, TextBytes(identity),
                      CLV_SyncPutCondition::OnlyIfAbsent()) == kLVSyncPreconditionFailed &&
      !heldByUs())
    driver_.Throw(kLVSyncLockedByOther, kSetRemoteLock);
  if (folderTakenOver_ && isLockFile) {
    // Two runs that took over a left folder at once both wrote the file; the one whose file
    // stayed goes on.
    Settle();
    if (!heldByUs()) driver_.Throw(kLVSyncLockedByOther, kSetRemoteLock);
  }
}

void CLV_SyncSourceLock::RecordUpload(CLV_SyncFilePair& pair) {
  // Devices hold no lock that could be broken: nothing is checked there.
  if (!driver_.UsesLockFiles()) return;
  uploaded_.emplace_back(pair.name, pair.remoteFile.Data());
}

void CLV_SyncSourceLock::Release(bool withMasterFile) {
  if (!driver_.UsesLockFiles()) return;
  CLV_SyncClientNetworkDelegate& network = driver_.Network();
  // The lock must still be this run's: a lock file that is gone or names another installation
  // now was broken during the run, and what this run uploaded may be overwritten.
  CLV_String owner;
  driver_.ThrowIfFailed(ReadOwner(driver_.lockFile, owner), kReleaseSyncLock);
  if (!owner.IsEqualBytes(network.OwnIdentity())) {
    uploaded_.clear();
    driver_.Throw(kLVSyncLockTakenOver, kReleaseSyncLock);
  }
  // What counted as uploaded must still be there as it was sent.
  for (const auto& [name, bytes] : uploaded_) {
    CLV_MemoryBlock held;
    std::string etag;
    const int32_t fetched = network.GetFile(driver_.BaseURL(), name, held, etag);
    if (fetched != kLVSyncOK || held.Compare(bytes) != 0) {
      // Found after every pair was done: the line names its wallet again.
      driver_.UIDelegate().AddLogLine(kLVLogPairStart, name);
      driver_.UIDelegate().AddLogLine(kLVLogUploadFailed, CLV_String(std::to_string(kLVSyncUploadNotKept)));
      driver_.RecordFailure(kLVSyncUploadNotKept, kReleaseSyncLock, name);
    }
  }
  uploaded_.clear();
  driver_.ThrowIfFailed(network.DeleteFile(driver_.BaseURL(), driver_.lockFile.name), kReleaseSyncLock);
  if (withMasterFile)
    driver_.ThrowIfFailed(network.DeleteFile(driver_.BaseURL(), driver_.masterFile.name), kReleaseSyncLock);
  // Servers without folders never had one.
  network.DeleteFile(driver_.BaseURL(), kFolderName);
}
