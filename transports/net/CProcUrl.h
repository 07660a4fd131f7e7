#pragma once
// The program's HTTP client: one libcurl easy handle with the options, retry rules, credential
// handling and diagnostic trace of every synchronization transfer. Each transport is a CProcUrl
// as well as a network delegate.
//
// Every request operation resets the handle, sets the fixed options again, runs the request and
// returns 0 or a libcurl transfer code (42 after a cancel); the HTTP status is in LastStatus().
// TLS transfers verify the server's certificate and host name against the authorities of the
// CA bundle unless the source asked to trust any certificate.
//
// No transfer waits for ever on a peer that went silent: a connection that does not open in
// time, or a transfer during which nothing arrives or leaves for a while (a device that accepts
// and never answers), ends as timed out (transfer code 28). A time-out is not tried again: a
// server that went silent once is silent the next time too, and each try would add the whole
// wait to the user's.
//
// A 401 answer ends the request unless AskCredentials gives other credentials: the same ones
// again would only count failures against the account.

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "CLVCaBundle.h"
#include "CLVDiscoveryLookup.h"
#include "CUT_DataSource.h"
#include "runtime/CLV_Clock.h"
#include "runtime/CLV_String.h"

class CLVProtectedStore;

// What a client needs from its surroundings. Every pointer may be left null: no discovery
// (CLVNoDiscovery), the process's CA bundle, the real clock (whose pauses really wait).
struct CProcUrlServices {
  CLVDiscoveryLookup* discovery = nullptr;
  CLVCaBundle* caBundle = nullptr;
  CLV_Clock* clock = nullptr;
  // Data folder of the process's CA bundle when caBundle is null (default: the preference
  // file's folder).
  std::filesystem::path dataFolder;
  // Write every transfer into the diagnostic log (the client's debug trace).
  bool debugTrace = false;
  // How long a connection may take to open.
  std::chrono::seconds connectTimeout{20};
  // How long a transfer may go on with nothing sent or received before it counts as timed out.
  std::chrono::seconds stallTimeout{30};
};

class CProcUrl {
 public:
  static constexpr int kMaxAttempts = 4;
  static constexpr std::chrono::milliseconds kRetryPause{4000};
  static constexpr int kCancelled = CURLE_ABORTED_BY_CALLBACK;  // 42
  static constexpr uint32_t kListingBufferSize = 32768;
  // A folder of wallets lists in a few kilobytes; a listing larger than this is cut off (the
  // transfer fails, ListingTooLarge tells why).
  static constexpr size_t kMaxListingBytes = 4 * 1024 * 1024;
  // No wallet is larger than the largest file the program reads; a download past it is no wallet,
  // and a server sending without end must not fill the memory.
  static constexpr size_t kMaxDownloadBytes = size_t{1} << 30;

  explicit CProcUrl(CProcUrlServices services = {});
  CProcUrl(const CProcUrl&) = delete;
  CProcUrl& operator=(const CProcUrl&) = delete;
  virtual ~CProcUrl();

  // Request operations.
  int MakeCollection(const CLV_String& url, bool escape = false);
  int Delete(const CLV_String& url, bool escape = false);
  int Put(CUT_DataSource& source, const CLV_String& url, bool escape = false);
  int Post(CUT_DataSource& source, const CLV_String& url, bool escape, CUT_DataSource* sink = nullptr);
  int Get(CUT_DataSource& sink, const CLV_String& url, bool escape);
  // The headers of a GET without its body.
  int Head(const CLV_String& url);
  int PropFind(const CLV_String& url, CLV_String& result, bool escape = false);
  // How many bytes a downloaded file may have (kMaxDownloadBytes; tests make it smaller).
  size_t LargestDownload() const { return largestDownload_; }
  void SetLargestDownload(size_t bytes) { largestDownload_ = bytes; }
  // Whether the last PropFind's answer was cut off at kMaxListingBytes.
  bool ListingTooLarge() const { return listingTooLarge_; }
  // WebDAV write locks: LOCK takes an exclusive lock on the URL for the given time (token gets the
  // "Lock-Token" the server answered, brackets included; empty when it gave none), UNLOCK gives it
  // back.
  int Lock(const CLV_String& url, std::string_view owner, int seconds, std::string& token);
  int Unlock(const CLV_String& url, const std::string& token);

  // A header line ("Name: value") for the next request operation; the operation's own headers
  // are added after it, and all are dropped when it ends.
  void AddRequestHeader(std::string_view line);

  // From any thread: abort the transfer in progress as soon as possible; it returns 42.
  void Cancel();

  void SetCredentials(const CLV_String& userName, const CLV_String& password);
  void SetSkipCertificateCheck(bool skip) { skipCertificateCheck_ = skip; }
  bool SkipCertificateCheck() const { return skipCertificateCheck_; }
  void SetOAuth(std::string consumerKey, std::string consumerSecret, std::string token,
                std::string tokenSecret);
  // The token pair alone (the request pair during authorization, the access pair afterwards).
  void SetOAuthToken(std::string token, std::string tokenSecret);
  const std::string& OAuthToken() const { return oauthToken_; }
  const std::string& OAuthTokenSecret() const { return oauthTokenSecret_; }
  // With signing on, every request is signed with OAuth 1.0 PLAINTEXT: GET, PUT and the other
  // methods in the URL's query, POST as form parameters of its (form-encoded) body.
  void SetOAuthSigning(bool on) { oauthSigning_ = on; }
  bool OAuthSigning() const { return oauthSigning_; }
  // Reads the protected access token pair of a Dropbox account; a missing, unreadable or
  // half-written pair leaves both empty.
  void LoadTokens(CLVProtectedStore& store, const CLV_String& tokenName);

  // Collects the response headers of the next transfers (name, trimmed value); null to stop.
  void SetResponseHeaders(std::vector<std::pair<std::string, std::string>>* headers) {
    responseHeaders_ = headers;
  }

  int32_t LastStatus() const { return lastStatus_; }
  bool DebugTrace() const { return services_.debugTrace; }
  CLVDiscoveryLookup& Discovery() { return *services_.discovery; }

  // The URL as it is sent: a ".local." host resolved, and with escape, the last path segment
  // (or the query after its "?") percent-encoded.
  std::string PrepareUrl(const CLV_String& url, bool escape);
  // The escaping step alone.
  static std::string EscapeLastSegment(std::string_view url);

 protected:
  // One received response header line; the base ignores it.
  virtual void HeaderReceived(std::string_view line);
  // Credentials for a 401 answer; true when the user gave them. The base declines.
  virtual bool AskCredentials(CLV_String& userName, CLV_String& password);
  // Called before each transfer.
  virtual void Prepare() {}
  // A pause between attempts on the services' clock, cut short by a cancel (and skipped after
  // one that came before it).
  void RetryPause(std::chrono::milliseconds duration);

  CLV_String userName_;
  CLV_String password_;

 private:
  struct HandleDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
  };
  struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
  };

  void ResetHandle();
  int Request(const char* method, const CLV_String& url, bool escape);
  // The URL signed (and, for POST, the body replaced by the signed one).
  std::string Sign(const char* method, const std::string& url);
  int Perform();
  void ApplyCredentials();
  void Rewind();
  std::string ResolveLocalHost(std::string url);
  const std::filesystem::path& CaBundlePath();

  static size_t WriteCallback(char* data, size_t size, size_t count, void* client);
  static size_t ReadCallback(char* buffer, size_t size, size_t count, void* client);
  static int SeekCallback(void* client, curl_off_t offset, int origin);
  static size_t HeaderCallback(char* data, size_t size, size_t count, void* client);
  static int ProgressCallback(void* client, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
  static curl_socket_t OpenSocketCallback(void* client, curlsocktype purpose, struct curl_sockaddr* address);
  static int CloseSocketCallback(void* client, curl_socket_t socket);
  static int DebugCallback(CURL* handle, curl_infotype type, char* data, size_t size, void* client);

  CProcUrlServices services_;
  std::unique_ptr<CLVNoDiscovery> ownDiscovery_;
  std::unique_ptr<CURL, HandleDeleter> handle_;
  std::unique_ptr<curl_slist, ListDeleter> headerList_;
  CUT_DataSource* uploadSource_ = nullptr;
  CUT_DataSource* downloadSink_ = nullptr;
  int32_t lastStatus_ = 0;
  std::atomic<bool> cancelRequested_{false};
  bool skipCertificateCheck_ = false;
  bool listingTooLarge_ = false;
  size_t largestDownload_ = kMaxDownloadBytes;
  // Progress of the transfer under way (sync thread only): what moved last, and when.
  curl_off_t lastReceived_ = -1;
  curl_off_t lastSent_ = -1;
  std::chrono::steady_clock::time_point lastProgress_;
  bool stalled_ = false;
  std::vector<std::pair<std::string, std::string>>* responseHeaders_ = nullptr;

  std::string consumerKey_, consumerSecret_, oauthToken_, oauthTokenSecret_;
  bool oauthSigning_ = false;
  // The signed body of a POST, which replaces the caller's for the transfer.
  std::unique_ptr<CUT_DataSource> signedBody_;

  // The socket of the transfer, so that a cancel from another thread can shut it down; guarded,
  // because libcurl may close it (and the system reuse its number) at any time.
  std::mutex socketMutex_;
  curl_socket_t socket_ = CURL_SOCKET_BAD;
  // Asked to stop by a cancel from another thread, replaced once the cancelled request is over;
  // guarded because the two threads reach it. Never held together with socketMutex_.
  std::mutex pauseMutex_;
  std::stop_source pauseStop_;
};
