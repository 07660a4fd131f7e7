#pragma once
// The network delegate of devices on the local network, MobileMe and WebDAV servers, on the
// HTTP client. Folder operations are WebDAV requests (PROPFIND, MKCOL, PUT, GET, DELETE) on the
// folder URL + the percent-encoded file name; results follow the table of
// CLV_SyncClientNetworkDelegate. A cancelled transfer gives 42 whatever the operation.
//
// Results: 0; 42 for a 401 or a cancelled transfer; a failed transfer as
// LVSyncTransferFailure(its code) (time-out, refused connection, unknown host, TLS); any other
// status the operation cannot go on with as LVSyncRefusal(status) (409: the parent folder is
// missing, 405 to MKCOL: the folder exists, 507: the server is full ...). A listing that is not
// a WebDAV multistatus (a web page, junk, an answer cut off) is kLVSyncNotWebDav, never an
// empty folder, and one larger than any folder of wallets kLVSyncListingTooLarge. Folders
// (CreateFolder, and names ending in "/") are addressed with a trailing "/".
//
// Uploads carry the precondition the driver asks for: "If-None-Match: *" to create the lock file
// only when it is absent, "If-Match" with the ETag a wallet was downloaded with; a server that
// refuses the precondition answers 412, which PutFile hands on. A download hands back the
// response's ETag as it was sent. A weak ETag (a file changed within the server's clock
// resolution) is waited on until the server gives it strong, and then sent; only a server whose
// ETags stay weak gets the upload without a condition (the driver's lock and its read-back of the
// upload still hold).
//
// A server checks "If-None-Match: *" and then writes, so two computers creating the lock file at
// the same moment may both be told they created it (Apache does this). Where the server has
// WebDAV locks, the lock file is therefore created under an exclusive write lock: whoever gets
// the lock checks that the file is absent, writes it and unlocks; the other is refused as if the
// file were there (412). Peers that do not lock only ever see the file absent, being written, or
// written. A server without locks gets the plain conditional upload.
//
// A write lock of this installation that was never given back (the program was killed while it
// held it) would refuse this installation's next runs until it times out: a delete or a lock
// refused as locked (423) looks for such a lock, gives it back and is sent again. Locks of other
// owners are never touched: such a lock lasts only while its computer checks or creates the lock
// file, so a delete it refuses is tried again a little later.
//
// The user name and password are those of the source the driver keeps in `source`, read again
// before every request (the user may type the password after the delegate was made); device
// sources send none.

#include <chrono>
#include <string>

#include "CProcUrl.h"
#include "sync/CLV_SyncClientNetworkDelegate.h"

class CWebDavNetworkDelegate : public CLV_SyncClientNetworkDelegate, public CProcUrl {
 public:
  // How long the lock taken to create the lock file lasts if it is never given back.
  static constexpr int kLockSeconds = 60;
  // A delete refused because another computer holds a write lock on the file (for the moment it
  // checks or creates the lock file) is tried again this often, after this pause.
  static constexpr int kLockedDeleteRetries = 10;
  static constexpr std::chrono::milliseconds kLockedDeletePause{200};
  // How long a weak ETag is given to turn strong (Apache: one second after the file changed).
  static constexpr std::chrono::milliseconds kWeakETagSettle{1100};

  // ownIdentity: this installation's identifier (lock files, the "Pid" header).
  CWebDavNetworkDelegate(CLV_String ownIdentity, CProcUrlServices services = {});

  void TrustAnyCertificate(const CLV_String& url) override;
  int32_t Get(const CLV_String& url, int32_t& status, CLV_KeyValueArray& responseHeaders,
              CLV_MemoryBlock& body) override;
  CLV_String OwnIdentity() override { return ownIdentity_; }
  CLV_String OwnName() override;
  int32_t ListFolder(const CLV_String& url, CLV_Array<CLV_String>& names) override;
  int32_t CreateFolder(const CLV_String& url, const CLV_String& name) override;
  int32_t PutFile(const CLV_String& url, const CLV_String& name, const CLV_MemoryBlock& contents,
                  const CLV_SyncPutCondition& condition) override;
  int32_t GetFile(const CLV_String& url, const CLV_String& name, CLV_MemoryBlock& contents,
                  std::string& etag) override;
  int32_t DeleteFile(const CLV_String& url, const CLV_String& name) override;
  int32_t BreakLocks(const CLV_String& url, const CLV_String& name) override;
  int32_t NotifyFindDevice(int32_t) override { return 3; }
  void Cancel() override { CProcUrl::Cancel(); }

 private:
  // The upload of a file that must not exist yet, under a write lock where the server has them.
  int32_t PutIfAbsent(const CLV_String& url, const CLV_String& name, const CLV_MemoryBlock& contents);
  int32_t PutWithPrecondition(const CLV_String& fileUrl, const CLV_MemoryBlock& contents);
  // Gives back the write locks on the file whose owner is this installation; true when there
  // was one.
  bool ReleaseOwnStaleLocks(const CLV_String& fileUrl);
  // Before each operation: the request headers the driver set (devices: "Pid", "From",
  // "Version") and the source's credentials onto the client; no credentials for devices.
  void TakeSourceSettings();
  // The weak ETag replaced by its strong form once the server gives that (empty when it never
  // does); kLVSyncPreconditionFailed when the file changed meanwhile.
  int32_t SettleWeakETag(const CLV_String& fileUrl, std::string& etag);
  // The file's ETag now (empty: none, or no such file).
  int32_t CurrentETag(const CLV_String& fileUrl, std::string& etag);
  // A delegate result for a finished request (see the results above).
  int32_t ResultOf(int transferCode) const;

  CLV_String ownIdentity_;
};
