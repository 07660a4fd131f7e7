#pragma once
// The network delegate of Dropbox sources: version 1 of the Dropbox REST API on the HTTP client,
// authorized with three-legged OAuth 1.0 (PLAINTEXT signatures) and answered in JSON.
//
// The access token pair lives in protected storage under the account's token name (its
// pairingID + "trxdeee", the secret under the name + "x"), never in the sync settings. Without a
// usable pair a request starts authorization: the stored pair is wiped, a request token is
// fetched and the page where the user approves access (on the web host) becomes the process's
// authorization URL; the operation ends with 39 (authorization needed). Once the user approved in
// the browser, the next listing (or the wizard's Dropbox page) exchanges the request token for an
// access token and stores it. A token the service revokes (401) or refuses (403) starts
// authorization again.
//
// Results, beyond 39 for the authorization cases:
//   listing        17 for a failed transfer or another status; a missing folder lists empty
//   create folder  13
//   upload         45 (the service keeps no conditions: every upload is unconditional)
//   download       45 for any failure, 401 included (it does not restart authorization)
//   delete         0 whatever the service answered, except that 401/403 start authorization
//
// The account is the one of the source the driver keeps in `source`; its tokens are read when
// the source is first seen (or changes), before the first request.

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "CLVDropboxApp.h"
#include "CLVProtectedStore.h"
#include "CProcUrl.h"
#include "sync/CLV_SyncClientNetworkDelegate.h"
#include "sync/CLV_SyncDelegateFactory.h"

inline constexpr int32_t kLVSyncAuthorizationNeeded = 39;
inline constexpr int32_t kLVSyncListingFailed = 17;
inline constexpr int32_t kLVSyncCreateFolderFailed = 13;

class CDropBoxNetworkDelgate : public CLV_SyncClientNetworkDelegate, public CProcUrl {
 public:
  static constexpr char kRoot[] = "dropbox";
  static constexpr char kFileLimit[] = "20000";

  // ownIdentity: this installation's identifier (lock files); store: where the token pair is
  // kept.
  CDropBoxNetworkDelgate(CLV_String ownIdentity, CLVProtectedStore& store, CLVDropboxHosts hosts = {},
                         CProcUrlServices services = {});

  void TrustAnyCertificate(const CLV_String&) override {}
  // Only device sources use it.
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
  int32_t NotifyFindDevice(int32_t) override { return 0; }
  void Cancel() override { CProcUrl::Cancel(); }

  // --- Authorization (also for the wizard's Dropbox page) -------------------------------------
  // Always 39: wipes the stored pair, fetches a request token and publishes the authorization URL.
  int32_t StartAuthorization();
  // 0 when an access token is at hand or was just fetched; otherwise 39. With restartOn403, a
  // refusal (403) starts authorization again as a revocation (401) always does.
  int32_t EnsureAccessToken(bool restartOn403);
  bool AuthorizationPending() const { return authorizationPending_; }
  // An access token is held and no authorization is under way.
  bool HoldsToken();
  // The token name of the current source's account.
  CLV_String TokenName() const;

  // The page where the user approves access, for the request token fetched last in this
  // process; empty until one was fetched and again once its access token was stored.
  static std::string AuthorizationURL();
  static void SetAuthorizationURL(std::string url);

  const CLVDropboxHosts& Hosts() const { return hosts_; }

 private:
  // Reads the current source's token pair when its account was not read yet.
  void TakeSourceTokens();
  // The source folder for the service: the URL without leading and trailing "/".
  static std::string FolderPath(const CLV_String& url);
  // "/1/..." on a host, then "/dropbox" and the path, each segment percent-encoded.
  static std::string FileUrl(const std::string& host, std::string_view endpoint, std::string_view path);
  // A form body "root=dropbox&path=..." with the path percent-encoded.
  static std::string FormBody(std::string_view path);
  int32_t AuthorizationOutcome(int transferCode, int32_t otherwise);
  bool Succeeded(int transferCode) const;

  CLV_String ownIdentity_;
  CLVProtectedStore& store_;
  CLVDropboxHosts hosts_;
  bool authorizationPending_ = false;
  bool tokensRead_ = false;
  CLV_String tokensReadFor_;
};

// The Dropbox entry of a program's network delegate factory (LVNetworkDelegateFactory): each
// transport gets the installation's identifier (asked for when the transport is made, as the
// settings may be loaded after the factory is installed), the process's protected storage and the
// configured hosts.
CLV_NetworkDelegateMaker LVDropboxDelegateMaker(std::function<CLV_String()> ownIdentity,
                                                std::shared_ptr<CLVProtectedStore> store,
                                                CLVDropboxHosts hosts, CProcUrlServices services = {});
