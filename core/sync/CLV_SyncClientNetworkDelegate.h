#pragma once
// The transport of a synchronization as the driver sees it: one object per chosen source,
// created by the factory installed in the system services (CLV_System::MakeNetworkDelegate) and
// replaced whenever a source kind is chosen. Every operation runs on the sync thread except
// Cancel, which the user interface calls while a transfer may be running.
//
// URLs are folder addresses ending in "/"; names are file names inside that folder. Operations
// return 0 or a code of CLV_SyncCode (or, for Get, the HTTP client's transfer code):
//
//   operation              failed transfer  2xx   404               401  other status s
//   ListFolder             T                0     0 (empty list)    42   R(s); 61 no listing
//   CreateFolder, Delete   T                0     R(404)            42   R(s)
//   PutFile                T                0     R(404)            42   R(s)  412 -> 412
//   GetFile                T                0     0 (no contents)   42   R(s)
//
// T is LVSyncTransferFailure(transfer code), R(s) LVSyncRefusal(s) (CLV_SyncCodes.h): what
// failed stays known up to the words the user reads. Transports of services with their own codes
// (Dropbox) keep them.
//
// Conditional writes. A wallet downloaded with an ETag is uploaded "only if the file still has
// that ETag" (If-Match), the lock file is created "only if absent" (If-None-Match: *); the server
// answers 412 when the condition fails and PutFile returns kLVSyncPreconditionFailed. No ETag known
// means an unconditional request, so a server that gives no ETags works as one without
// conditional requests always did.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "runtime/CLV_Array.h"
#include "runtime/CLV_MemoryBlock.h"
#include "runtime/CLV_Object.h"
#include "runtime/CLV_String.h"
#include "sync/CLV_KeyValueArray.h"
#include "sync/CLV_SyncCodes.h"
#include "sync/CLV_SyncPreferences.h"

class CLV_SyncDriver;

// The precondition of an upload.
class CLV_SyncPutCondition {
 public:
  enum class Kind {
    Always,      // unconditional
    IfAbsent,    // If-None-Match: *
    IfETagMatch  // If-Match: <etag>
  };

  static CLV_SyncPutCondition Always() { return CLV_SyncPutCondition(Kind::Always, {}); }
  static CLV_SyncPutCondition OnlyIfAbsent() { return CLV_SyncPutCondition(Kind::IfAbsent, {}); }
  // No ETag known gives an unconditional upload. A weak ETag ("W/...", which servers give for a
  // file changed within the last second) is kept: If-Match compares strongly, so the transport
  // waits for the server to give the same tag strong before it sends it.
  static CLV_SyncPutCondition OnlyIfETag(const std::string& etag) {
    if (etag.empty()) return Always();
    return CLV_SyncPutCondition(Kind::IfETagMatch, etag);
  }

  Kind GetKind() const { return kind_; }
  // The ETag exactly as the server sent it (quotes included); empty unless IfETagMatch.
  const std::string& ETag() const { return etag_; }

 private:
  CLV_SyncPutCondition(Kind kind, std::string etag) : kind_(kind), etag_(std::move(etag)) {}

  Kind kind_;
  std::string etag_;
};

class CLV_SyncClientNetworkDelegate : public CLV_Object {
 public:
  CLV_SyncClientNetworkDelegate() = default;
  CLV_SyncClientNetworkDelegate(const CLV_SyncClientNetworkDelegate&) = delete;
  CLV_SyncClientNetworkDelegate& operator=(const CLV_SyncClientNetworkDelegate&) = delete;

  // From now on, do not verify TLS certificates and host names. Called with the base URL when the
  // source's trustAnyCertificate is set; the only way to switch verification off.
  virtual void TrustAnyCertificate(const CLV_String& url) = 0;
  // GET the URL, sending requestHeaders. Gives the HTTP status, the response headers and, for a
  // status of 200..299, the body. Returns 0 once a transfer completed, whatever its status, else
  // the transfer's code.
  virtual int32_t Get(const CLV_String& url, int32_t& status, CLV_KeyValueArray& responseHeaders,
                      CLV_MemoryBlock& body) = 0;
  // The identifier of this installation: the text of lock files and the "Pid" header.
  virtual CLV_String OwnIdentity() = 0;
  // This computer's display name: the "From" header.
  virtual CLV_String OwnName() = 0;
  // The names in the folder at the URL, in the server's order; folder names end in "/" and the
  // folder itself may be listed under its own name. Names starting with "." are left out.
  virtual int32_t ListFolder(const CLV_String& url, CLV_Array<CLV_String>& names) = 0;
  virtual int32_t CreateFolder(const CLV_String& url, const CLV_String& name) = 0;
  // Stores the bytes as the named file inside the URL under the given precondition.
  virtual int32_t PutFile(const CLV_String& url, const CLV_String& name, const CLV_MemoryBlock& contents,
                          const CLV_SyncPutCondition& condition) = 0;
  // Fetches the named file into contents (replaced; empty when the file does not exist) and
  // gives the response's ETag exactly as sent (quotes and a weak "W/" prefix included), or an
  // empty text when the server sent none or the file does not exist.
  virtual int32_t GetFile(const CLV_String& url, const CLV_String& name, CLV_MemoryBlock& contents,
                          std::string& etag) = 0;
  virtual int32_t DeleteFile(const CLV_String& url, const CLV_String& name) = 0;
  // Gives back every write lock that anybody holds on the named file (the user chose to break
  // another computer's lock, which may have been killed while it held one). Transports without
  // such locks have nothing to do.
  virtual int32_t BreakLocks(const CLV_String& /*url*/, const CLV_String& /*name*/) { return 0; }
  // Called with 1 when the find-device page is about to be shown; the driver does not use the
  // value.
  virtual int32_t NotifyFindDevice(int32_t /*showing*/) { return 0; }
  // Aborts the transfer in progress as soon as possible; that transfer then returns 42. Called
  // from the user-interface thread.
  virtual void Cancel() = 0;

  // For MobileMe sources only (else 0): 34 when the trimmed member name contains "@", 32 when it
  // is empty, 33 when the password is empty.
  static int32_t CheckCredentials(const CLV_SyncOneSourceInfo& source) {
    const CLV_SyncServerInfo& server = source.serverInfo;
    if (server.serverKind != kLVServerMobileMe) return kLVSyncOK;
    std::string_view name = server.userName.AsStringView();
    const auto first = name.find_first_not_of(" \t\r\n");
    name = first == std::string_view::npos ? std::string_view() : name.substr(first);
    name = name.substr(0, name.find_last_not_of(" \t\r\n") + 1);
    if (name.find('@') != std::string_view::npos) return kLVSyncMemberNameHasAt;
    if (name.empty()) return kLVSyncMemberNameEmpty;
    if (server.password.IsEmpty()) return kLVSyncPasswordEmpty;
    return kLVSyncOK;
  }

  CLV_SyncDriver* driver = nullptr;  // set by the driver when it takes the delegate
  // The source this transport serves, kept current by the driver: its user name and password
  // are read before each request (the password may be typed after the delegate was made).
  const CLV_SyncOneSourceInfo* source = nullptr;
  // Sent with device requests: "Pid", "From" and "Version", filled once by the driver.
  CLV_KeyValueArray requestHeaders;
};
