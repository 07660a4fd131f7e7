#pragma once
// The network delegate of devices on the local network, MobileMe and WebDAV servers, on the
// HTTP client. Folder operations are WebDAV requests (PROPFIND, MKCOL, PUT, GET, DELETE) on the
// folder URL + the percent-encoded file name; results follow the table of
// CLV_SyncClientNetworkDelegate. A cancelled transfer gives 42 whatever the operation.
//
// Uploads carry the precondition the driver asks for: "If-None-Match: *" to create the lock file
// only when it is absent, "If-Match" with the ETag a wallet was downloaded with; a server that
// refuses the precondition answers 412, which PutFile hands on. A download hands back the
// response's ETag as it was sent.
//
// The user name and password are those of the source the driver keeps in `source`, read again
// before every request (the user may type the password after the delegate was made); device
// sources send none.

#include <string>

#include "CProcUrl.h"
#include "sync/CLV_SyncClientNetworkDelegate.h"

class CWebDavNetworkDelegate : public CLV_SyncClientNetworkDelegate, public CProcUrl {
 public:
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
  int32_t NotifyFindDevice(int32_t) override { return 3; }
  void Cancel() override { CProcUrl::Cancel(); }

 private:
  // The source's credentials onto the client; none for devices.
  void TakeSourceCredentials();
  // A delegate result for a finished request: the code for a failed transfer, 0 for 2xx,
  // otherwise by status.
  int32_t ResultOf(int transferCode, int32_t failedCode) const;

  CLV_String ownIdentity_;
};
