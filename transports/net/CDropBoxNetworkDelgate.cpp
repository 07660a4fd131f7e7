/*
 * Serves the sync driver's listing, folder creation, upload, download and delete against the
 * Dropbox version 1 REST API. Each operation first loads the current source's token pair, then
 * builds a URL or form body from the source folder and a name and sends it through the inherited
 * CProcUrl calls with OAuth signing. It maps the transfer code and HTTP status to a sync result.
 * When the service answers 401 or 403, most operations wipe the pair and fetch a request token,
 * publishing the approval page in a process-wide URL. A later EnsureAccessToken exchanges that
 * token and stores the access pair.
 */
#include "CDropBoxNetworkDelgate.h"

#include <jansson.h>

#include <memory>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "CLVTokenPair.h"
#include "runtime/CLV_WipeString.h"

namespace {

constexpr std::string_view kRequestTokenPath = "/1/oauth/request_token";
constexpr std::string_view kAuthorizePath = "/1/oauth/authorize";
constexpr std::string_view kAccessTokenPath = "/1/oauth/access_token";
constexpr std::string_view kMetadataPath = "/1/metadata";
constexpr std::string_view kFilesPath = "/1/files";
constexpr std::string_view kFilesPutPath = "/1/files_put";
constexpr std::string_view kCreateFolderPath = "/1/fileops/create_folder";
constexpr std::string_view kDeletePath = "/1/fileops/delete";
// The longest name a listing hands on, in bytes.
constexpr size_t kMaxListedName = 2046;

// One approval URL serves the whole process and every delegate, guarded by this mutex; the
// function-local static is built on first use.
std::mutex authorizationUrlMutex;
std::string& AuthorizationUrlStorage() {
  static std::string url;
  return url;
}

bool IsSuccess(int32_t status) {
  return status >= 200 && status <= 299;
}

// Percent-encodes with libcurl, which leaves only unreserved characters, so a "/" becomes %2F;
// empty text gives an empty string without calling libcurl.
std::string Escaped(std::string_view text) {
  if (text.empty()) return std::string();
  char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
  if (escaped == nullptr) throw std::bad_alloc();
  std::string result(escaped);
  curl_free(escaped);
  return result;
}

std::string Unescaped(std::string_view text) {
  // Form values encode spaces as "+", so those become spaces before percent-decoding: "a+b%2B"
  // becomes "a b+", and the decoded "+" stays as it is.
  std::string plus(text);
  for (char& c : plus) {
    if (c == '+') c = ' ';
  }
  int length = 0;
  char* decoded = curl_easy_unescape(nullptr, plus.data(), static_cast<int>(plus.size()), &length);
  if (decoded == nullptr) throw std::bad_alloc();
  std::string result(decoded, static_cast<size_t>(length));
  curl_free(decoded);
  return result;
}

// Each segment of a "/"-separated path percent-encoded, the separators kept.
std::string EscapedPath(std::string_view path) {
  std::string result;
  size_t start = 0;
  for (;;) {
    const size_t slash = path.find('/', start);
    result +=
        Escaped(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    result += '/';
    start = slash + 1;
  }
  return result;
}

// The folder path and a name joined by "/" (either may be empty).
// A folder's name as the service takes it: the listing's "/" at its end dropped.
std::string_view WithoutTrailingSlash(const CLV_String& name) {
  std::string_view text = name.AsStringView();
  if (text.ends_with('/')) text.remove_suffix(1);
  return text;
}

std::string Joined(std::string_view folder, std::string_view name) {
  std::string result(folder);
  // The separator goes only between two non-empty parts: ("f", "x") gives "f/x", ("", "x") gives
  // "x", and ("f", "") gives "f".
  if (!result.empty() && !name.empty()) result += '/';
  result.append(name);
  return result;
}

// The value of a parameter of a form-encoded body; empty when absent.
std::string FormValue(std::string_view body, std::string_view name) {
  // Walks the "&"-separated pairs comparing whole keys: for "oauth_token_secret=s&oauth_token=t"
  // the name oauth_token skips the first pair and yields "t". An empty body ends after one empty
  // pair.
  size_t start = 0;
  while (start <= body.size()) {
    size_t end = body.find('&', start);
    if (end == std::string_view::npos) end = body.size();
    const std::string_view pair = body.substr(start, end - start);
    const size_t equals = pair.find('=');
    if (equals != std::string_view::npos && pair.substr(0, equals) == name)
      return Unescaped(pair.substr(equals + 1));
    start = end + 1;
  }
  return std::string();
}

void Wipe(std::string& text) {
  LVWipeString(text);
}

// A token pair from an answer of the token endpoints; both empty unless both are there.
bool ReadTokenPair(const CLV_MemoryBlock& body, std::string& token, std::string& secret) {
  token = FormValue(body.AsStringView(), "oauth_token");
  secret = FormValue(body.AsStringView(), "oauth_token_secret");
  if (!token.empty() && !secret.empty()) return true;
  // A lone token or secret is wiped, so a half pair is never handed on.
  Wipe(token);
  Wipe(secret);
  return false;
}

struct JsonDeleter {
  void operator()(json_t* value) const { json_decref(value); }
};

// The names of a metadata answer's "contents", folders with "/" appended; nothing when the
// answer does not parse or has no contents.
void AppendListedNames(std::string_view answer, CLV_Array<CLV_String>& names) {
  json_error_t error;
  const std::unique_ptr<json_t, JsonDeleter> root(json_loadb(answer.data(), answer.size(), 0, &error));
  if (!root) return;
  json_t* contents = nullptr;  // borrowed from root
  if (json_unpack(root.get(), "{s:o}", "contents", &contents) != 0 || !json_is_array(contents)) return;
  size_t index = 0;
  json_t* element = nullptr;
  json_array_foreach(contents, index, element) {
    const char* path = nullptr;
    int isFolder = 0;
    // Elements without a string path or a boolean is_dir are skipped.
    if (json_unpack(element, "{s:s, s:b}", "path", &path, "is_dir", &isFolder) != 0) continue;
    std::string_view name(path);
    // Only the last path segment is kept: "/Wallets/Sub" as a folder becomes "Sub/". A path ending
    // in "/" leaves an empty name and is skipped.
    if (const size_t slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
    if (name.empty()) continue;
    // The limit applies before the folder "/" is added, so a folder's listed name can be one byte
    // longer.
    std::string listed(name.substr(0, kMaxListedName));
    if (isFolder != 0) listed += '/';
    names.AddObject(std::make_unique<CLV_String>(listed));
  }
}

}  // namespace

CDropBoxNetworkDelgate::CDropBoxNetworkDelgate(CLV_String ownIdentity, CLVProtectedStore& store,
                                               CLVDropboxHosts hosts, CProcUrlServices services)
    : CProcUrl(std::move(services)),
      ownIdentity_(std::move(ownIdentity)),
      store_(store),
      hosts_(std::move(hosts)) {
  // Starts with the app's key pair and an empty token pair; the account's tokens are loaded later,
  // per source, by TakeSourceTokens.
  SetOAuth(kLVDropboxAppKey, kLVDropboxAppSecret, std::string(), std::string());
  SetOAuthSigning(true);
}

std::string CDropBoxNetworkDelgate::AuthorizationURL() {
  std::lock_guard lock(authorizationUrlMutex);
  return AuthorizationUrlStorage();
}

void CDropBoxNetworkDelgate::SetAuthorizationURL(std::string url) {
  std::lock_guard lock(authorizationUrlMutex);
  AuthorizationUrlStorage() = std::move(url);
}

int32_t CDropBoxNetworkDelgate::Get(const CLV_String&, int32_t&, CLV_KeyValueArray&, CLV_MemoryBlock&) {
  throw std::logic_error("The method or operation is not implemented.");
}

CLV_String CDropBoxNetworkDelgate::OwnName() {
  return CLV_String(Discovery().OwnName());
}

CLV_String CDropBoxNetworkDelgate::TokenName() const {
  return LVTokenName(source != nullptr ? source->serverInfo.pairingID : CLV_String());
}

void CDropBoxNetworkDelgate::TakeSourceTokens() {
  const CLV_String name = TokenName();
  // The pair is read once per token name. A source with another account reloads it and drops any
  // authorization still under way for the previous one.
  if (tokensRead_ && name.IsEqualBytes(tokensReadFor_)) return;
  LoadTokens(store_, name);
  authorizationPending_ = false;
  tokensRead_ = true;
  tokensReadFor_ = name;
}

bool CDropBoxNetworkDelgate::HoldsToken() {
  TakeSourceTokens();
  return !OAuthToken().empty() && !authorizationPending_;
}

std::string CDropBoxNetworkDelgate::FolderPath(const CLV_String& url) {
  // "//Wallets/" becomes "Wallets", and "/" becomes empty, the root folder.
  std::string_view path = url.AsStringView();
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  return std::string(path);
}

std::string CDropBoxNetworkDelgate::FileUrl(const std::string& host, std::string_view endpoint,
                                            std::string_view path) {
  // For host H, "/1/files" and path "Wallets/a b" this gives H + "/1/files/dropbox/Wallets/a%20b";
  // an empty path leaves the URL ending in "dropbox/".
  std::string url = host;
  url.append(endpoint).append("/").append(kRoot).append("/").append(EscapedPath(path));
  return url;
}

std::string CDropBoxNetworkDelgate::FormBody(std::string_view path) {
  std::string body = "root=";
  // The whole path is escaped as one value, its "/" included.
  body.append(kRoot).append("&path=").append(Escaped(path));
  return body;
}

bool CDropBoxNetworkDelgate::Succeeded(int transferCode) const {
  return transferCode == 0 && IsSuccess(LastStatus());
}

// This is the shared tail of listing, folder creation, upload and delete; downloads never go
// through it.
int32_t CDropBoxNetworkDelgate::AuthorizationOutcome(int transferCode, int32_t otherwise) {
  // Only the service's answer may send the user back to the browser: a transfer that failed on
  // the way (no network, a cancel) keeps the tokens.
  if (transferCode == 0 && (LastStatus() == 401 || LastStatus() == 403)) return StartAuthorization();
  return otherwise;
}

int32_t CDropBoxNetworkDelgate::StartAuthorization() {
  TakeSourceTokens();
  // Both the in-memory pair and the stored pair are cleared before the request token is fetched. A
  // failure therefore leaves no token and no pending authorization.
  authorizationPending_ = false;
  SetOAuthToken(std::string(), std::string());
  LVStoreTokenPair(store_, TokenName(), std::string(), std::string());

  CLVUT_AppendBufferDataSource answer;
  const int code = CProcUrl::Get(answer, CLV_String(hosts_.api + std::string(kRequestTokenPath)), false);
  std::string token;
  std::string secret;
  if (!Succeeded(code) || !ReadTokenPair(answer.Contents(), token, secret)) return kLVSyncAuthorizationNeeded;

  // The approval page on the web host names the request token and the callback scheme.
  std::string url = hosts_.web + std::string(kAuthorizePath);
  url.append("?oauth_token=").append(Escaped(token));
  url.append("&osx_protocol=").append(Escaped(kLVDropboxCallbackScheme));
  // The request token becomes the signing token, so the later access-token request is signed with
  // it.
  SetOAuthToken(std::move(token), std::move(secret));
  SetAuthorizationURL(std::move(url));
  authorizationPending_ = true;
  return kLVSyncAuthorizationNeeded;
}

int32_t CDropBoxNetworkDelgate::EnsureAccessToken(bool restartOn403) {
  TakeSourceTokens();
  // Nothing to do when an access token is loaded and no approval is awaited.
  if (!authorizationPending_ && !OAuthToken().empty()) return kLVSyncOK;

  CLVUT_AppendBufferDataSource answer;
  const int code = CProcUrl::Get(answer, CLV_String(hosts_.api + std::string(kAccessTokenPath)), false);
  std::string token;
  std::string secret;
  if (Succeeded(code) && ReadTokenPair(answer.Contents(), token, secret)) {
    authorizationPending_ = false;
    SetOAuthToken(std::move(token), std::move(secret));
    // The access pair replaces the request token and is stored under the account's token name, and
    // the approval URL is cleared.
    LVStoreTokenPair(store_, TokenName(), OAuthToken(), OAuthTokenSecret());
    SetAuthorizationURL(std::string());
    return kLVSyncOK;
  }
  // A transfer failure or any other status keeps the pending request token, so a later call can
  // retry the exchange.
  if (code == 0 && (LastStatus() == 401 || (LastStatus() == 403 && restartOn403))) {
    authorizationPending_ = false;
    return StartAuthorization();
  }
  return kLVSyncAuthorizationNeeded;
}

int32_t CDropBoxNetworkDelgate::ListFolder(const CLV_String& url, CLV_Array<CLV_String>& names) {
  TakeSourceTokens();
  // With no token at all there is nothing to exchange, so authorization starts directly. Once a
  // request token is set and pending, EnsureAccessToken tries the exchange.
  if (OAuthToken().empty()) return StartAuthorization();
  if (const int32_t ensured = EnsureAccessToken(true); ensured != kLVSyncOK) return ensured;

  std::string target = FileUrl(hosts_.api, kMetadataPath, FolderPath(url));
  target.append("?file_limit=").append(kFileLimit);
  CLVUT_AppendBufferDataSource answer;
  const int code = CProcUrl::Get(answer, CLV_String(target), false);
  if (Succeeded(code)) {
    AppendListedNames(answer.Contents().AsStringView(), names);
    return kLVSyncOK;
  }
  if (code == 0 && LastStatus() == 404) return kLVSyncOK;  // the folder does not exist yet
  return AuthorizationOutcome(code, kLVSyncListingFailed);
}

int32_t CDropBoxNetworkDelgate::CreateFolder(const CLV_String& url, const CLV_String& name) {
  TakeSourceTokens();
  // The path gets a leading "/" and loses the listing's trailing "/": url "/Wallets/" with name
  // "Lock/" gives "/Wallets/Lock", sent as "root=dropbox&path=%2FWallets%2FLock".
  const std::string body = FormBody("/" + Joined(FolderPath(url), WithoutTrailingSlash(name)));
  CUT_BufferDataSource form(body.data(), static_cast<uint32_t>(body.size()));
  CLVUT_AppendBufferDataSource answer;
  const int code = Post(form, CLV_String(hosts_.api + std::string(kCreateFolderPath)), false, &answer);
  if (Succeeded(code)) return kLVSyncOK;
  // The service's answer when a folder is there already (an access it refuses is a 401).
  if (code == 0 && LastStatus() == 403) return kLVSyncRefusedNotAllowed;
  // The 403 check comes first, so a folder that already exists never restarts authorization here;
  // only a 401 does.
  return AuthorizationOutcome(code, kLVSyncCreateFolderFailed);
}

int32_t CDropBoxNetworkDelgate::PutFile(const CLV_String& url, const CLV_String& name,
                                        const CLV_MemoryBlock& contents, const CLV_SyncPutCondition&) {
  TakeSourceTokens();
  // The put condition is not consulted; every upload goes to files_put on the content host.
  CUT_BufferDataSource body(contents);
  const std::string target =
      FileUrl(hosts_.content, kFilesPutPath, Joined(FolderPath(url), name.AsStringView()));
  const int code = Put(body, CLV_String(target), false);
  if (Succeeded(code)) return kLVSyncOK;
  return AuthorizationOutcome(code, kLVSyncUploadFailed);
}

int32_t CDropBoxNetworkDelgate::GetFile(const CLV_String& url, const CLV_String& name,
                                        CLV_MemoryBlock& contents, std::string& etag) {
  TakeSourceTokens();
  // Outputs are cleared first, so every result other than a received body leaves them empty; etag
  // is never filled.
  contents = CLV_MemoryBlock();
  etag.clear();
  CLVUT_AppendBufferDataSource answer;
  // The download is bounded at LargestDownload(). A transfer that ends with an error after
  // reaching it is reported as a damaged copy, before any status is checked.
  answer.SetLimit(LargestDownload());
  const std::string target =
      FileUrl(hosts_.content, kFilesPath, Joined(FolderPath(url), name.AsStringView()));
  const int code = CProcUrl::Get(answer, CLV_String(target), false);
  // Larger than any wallet: a damaged copy, never merged (the transfer stopped at the limit).
  if (code != 0 && answer.LimitReached()) return kLVSyncSourceCopyDamaged;
  // No such file: empty contents, as from a WebDAV server (the lock's owner is read so while
  // another computer is between making the lock folder and writing the lock file).
  if (code == 0 && LastStatus() == 404) return kLVSyncOK;
  // Any other failure, 401 and 403 included, gives kLVSyncUploadFailed and leaves the tokens
  // alone.
  if (!Succeeded(code)) return kLVSyncUploadFailed;
  contents = answer.TakeContents();
  return kLVSyncOK;
}

int32_t CDropBoxNetworkDelgate::DeleteFile(const CLV_String& url, const CLV_String& name) {
  TakeSourceTokens();
  // The path is sent without a leading "/": url "/Wallets/" with name "Lock" gives
  // "root=dropbox&path=Wallets%2FLock".
  const std::string body = FormBody(Joined(FolderPath(url), WithoutTrailingSlash(name)));
  CUT_BufferDataSource form(body.data(), static_cast<uint32_t>(body.size()));
  CLVUT_AppendBufferDataSource answer;
  const int code = Post(form, CLV_String(hosts_.api + std::string(kDeletePath)), false, &answer);
  if (Succeeded(code)) return kLVSyncOK;
  // A file that is not there any more is as good as deleted; any other failure is one, so that a
  // lock file that stayed behind is never taken for gone.
  if (code == 0 && LastStatus() == 404) return kLVSyncOK;
  // A service 401 or 403 starts authorization and gives 39; any other failure gives
  // kLVSyncTransferFailed.
  return AuthorizationOutcome(code, kLVSyncTransferFailed);
}

CLV_NetworkDelegateMaker LVDropboxDelegateMaker(std::function<CLV_String()> ownIdentity,
                                                std::shared_ptr<CLVProtectedStore> store,
                                                CLVDropboxHosts hosts, CProcUrlServices services) {
  // Everything is captured by value. Each call of the maker builds a new transport and calls
  // ownIdentity again; an empty function gives an empty identity.
  return [ownIdentity = std::move(ownIdentity), store = std::move(store), hosts = std::move(hosts),
          services = std::move(services)]() -> std::shared_ptr<CLV_SyncClientNetworkDelegate> {
    // The transport keeps a reference to the store; the store lives as long as the transport.
    struct Owning : CDropBoxNetworkDelgate {
      Owning(CLV_String identity, std::shared_ptr<CLVProtectedStore> kept, const CLVDropboxHosts& where,
             const CProcUrlServices& with)
          : CDropBoxNetworkDelgate(std::move(identity), *kept, where, with), keptStore(std::move(kept)) {}
      std::shared_ptr<CLVProtectedStore> keptStore;
    };
    return std::make_shared<Owning>(ownIdentity ? ownIdentity() : CLV_String(), store, hosts, services);
  };
}
