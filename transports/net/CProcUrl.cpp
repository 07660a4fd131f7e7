#include "CProcUrl.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <cstdio>

#include "CLVOAuthSigning.h"
#include "CLVProtectedStore.h"
#include "CLVTokenPair.h"
#include "CLVTraceRedaction.h"
#include "runtime/CLV_Exception.h"
#include "runtime/CLV_System.h"
#include "runtime/CLV_WipeString.h"

namespace {

constexpr std::string_view kPropFindBody =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
    "<D:propfind xmlns:D=\"DAV:\"><D:allprop/></D:propfind>";
static_assert(kPropFindBody.size() == 92);

constexpr std::string_view kXmlContentType = "Content-Type: application/xml";

// A NUL-terminated copy for libcurl, in a block that wipes itself.
CLV_MemoryBlock Terminated(const CLV_MemoryBlock& text) {
  CLV_MemoryBlock copy(text);
  copy.AppendByte(0);
  return copy;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

// Tells the sink how long the body will be when the line is the response's Content-Length.
void AnnounceLength(std::string_view line, CUT_DataSource& sink) {
  constexpr std::string_view kName = "content-length:";
  if (line.size() <= kName.size()) return;
  for (size_t i = 0; i < kName.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(line[i])) != kName[i]) return;
  }
  const std::string_view value = Trimmed(line.substr(kName.size()));
  uint64_t length = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
  if (error == std::errc() && end == value.data() + value.size()) sink.ExpectLength(length);
}

void Wipe(std::string& text) {
  LVWipeString(text);
}

bool IsServerError(long status) {
  return status == 500 || status == 502 || status == 503 || status == 504;
}

}  // namespace

CProcUrl::CProcUrl(CProcUrlServices services) : services_(std::move(services)) {
  if (services_.clock == nullptr) services_.clock = &CLV_Clock::Real();
  if (services_.discovery == nullptr) {
    ownDiscovery_ = std::make_unique<CLVNoDiscovery>();
    services_.discovery = ownDiscovery_.get();
  }
}

CProcUrl::~CProcUrl() {
  Wipe(consumerSecret_);
  Wipe(oauthToken_);
  Wipe(oauthTokenSecret_);
}

void CProcUrl::HeaderReceived(std::string_view) {}

bool CProcUrl::AskCredentials(CLV_String&, CLV_String&) {
  return false;
}

void CProcUrl::SetCredentials(const CLV_String& userName, const CLV_String& password) {
  userName_ = userName;
  password_ = password;
}

void CProcUrl::SetOAuth(std::string consumerKey, std::string consumerSecret, std::string token,
                        std::string tokenSecret) {
  consumerKey_ = std::move(consumerKey);
  Wipe(consumerSecret_);
  consumerSecret_ = std::move(consumerSecret);
  SetOAuthToken(std::move(token), std::move(tokenSecret));
}

void CProcUrl::SetOAuthToken(std::string token, std::string tokenSecret) {
  Wipe(oauthToken_);
  Wipe(oauthTokenSecret_);
  oauthToken_ = std::move(token);
  oauthTokenSecret_ = std::move(tokenSecret);
}

void CProcUrl::LoadTokens(CLVProtectedStore& store, const CLV_String& tokenName) {
  LVLoadTokenPair(store, tokenName, oauthToken_, oauthTokenSecret_);
}

void CProcUrl::AddRequestHeader(std::string_view line) {
  const std::string text(line);
  curl_slist* grown = curl_slist_append(headerList_.get(), text.c_str());
  if (grown != nullptr) {
    (void)headerList_.release();
    headerList_.reset(grown);
  }
}

void CProcUrl::Cancel() {
  cancelRequested_ = true;
  {
    std::lock_guard lock(pauseMutex_);
    pauseStop_.request_stop();
  }
  // Shutting the socket down makes the transfer fail at once, even while it waits for the
  // server. libcurl still owns the descriptor and closes it itself, so its number cannot be
  // closed twice or reused under the transfer's feet.
  std::lock_guard lock(socketMutex_);
  if (socket_ != CURL_SOCKET_BAD) {
    ::shutdown(socket_, SHUT_RDWR);
    socket_ = CURL_SOCKET_BAD;
  }
}

void CProcUrl::RetryPause(std::chrono::milliseconds duration) {
  std::stop_token stop;
  {
    std::lock_guard lock(pauseMutex_);
    stop = pauseStop_.get_token();
  }
  services_.clock->SleepFor(duration, stop);
}

void CProcUrl::ResetHandle() {
  if (!handle_) {
    handle_.reset(curl_easy_init());
    if (!handle_) LV_THROW("Can't create the HTTP client", "CProcUrl::ResetHandle");
  } else {
    curl_easy_reset(handle_.get());
  }
  uploadSource_ = nullptr;
  downloadSink_ = nullptr;
  CURL* h = handle_.get();
  curl_easy_setopt(h, CURLOPT_HTTPAUTH, static_cast<unsigned long>(CURLAUTH_ANY & ~CURLAUTH_DIGEST_IE));
  // Verification is switched on for each transfer unless the source trusts any certificate.
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &CProcUrl::WriteCallback);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(h, CURLOPT_READFUNCTION, &CProcUrl::ReadCallback);
  curl_easy_setopt(h, CURLOPT_READDATA, this);
  curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, &CProcUrl::SeekCallback);
  curl_easy_setopt(h, CURLOPT_SEEKDATA, this);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &CProcUrl::HeaderCallback);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &CProcUrl::OpenSocketCallback);
  curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, this);
  curl_easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION, &CProcUrl::CloseSocketCallback);
  curl_easy_setopt(h, CURLOPT_CLOSESOCKETDATA, this);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &CProcUrl::ProgressCallback);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(services_.connectTimeout.count()));
  // Below one byte a second for the whole stall time: nothing moves.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(services_.stallTimeout.count()));
  if (services_.debugTrace) {
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &CProcUrl::DebugCallback);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, this);
  }
}

std::string CProcUrl::ResolveLocalHost(std::string url) {
  const size_t marker = url.find(".local.:");
  if (marker == std::string::npos) return url;
  const size_t scheme = url.find("://");
  size_t hostStart = scheme == std::string::npos || scheme > marker ? 0 : scheme + 3;
  const size_t at = url.find('@', hostStart);
  if (at != std::string::npos && at < marker) hostStart = at + 1;
  const size_t hostEnd = marker + 7;  // the name with ".local.", without the ":"
  std::array<uint8_t, 4> address{};
  uint16_t port = 0;
  if (!services_.discovery->ResolveHostAddress(url.substr(hostStart, hostEnd - hostStart), address, port))
    return url;
  char text[16];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", address[0], address[1], address[2], address[3]);
  url.replace(hostStart, hostEnd - hostStart, text);
  return url;
}

std::string CProcUrl::EscapeLastSegment(std::string_view url) {
  const size_t slash = url.rfind('/');
  if (slash == std::string_view::npos) return std::string(url);
  if (slash >= 2 && url[slash - 1] == '/' && url[slash - 2] == ':') return std::string(url);
  size_t start = slash + 1;
  const size_t question = url.find('?', start);
  if (question != std::string_view::npos) start = question + 1;
  if (start == url.size()) return std::string(url);
  char* escaped = curl_easy_escape(nullptr, url.data() + start, static_cast<int>(url.size() - start));
  if (escaped == nullptr) return std::string(url);
  std::string result(url.substr(0, start));
  result.append(escaped);
  curl_free(escaped);
  return result;
}

std::string CProcUrl::PrepareUrl(const CLV_String& url, bool escape) {
  std::string target = ResolveLocalHost(url.ToStdString());
  return escape ? EscapeLastSegment(target) : target;
}

const std::filesystem::path& CProcUrl::CaBundlePath() {
  if (services_.caBundle == nullptr) {
    // The data folder is the preference file's unless the program named another.
    const std::filesystem::path folder =
        services_.dataFolder.empty() ? CLV_System::PreferenceFile().parent_path() : services_.dataFolder;
    services_.caBundle = &CLVProcessCaBundle(folder);
  }
  CLVCaBundle& bundle = *services_.caBundle;
  return bundle.Path();
}

void CProcUrl::ApplyCredentials() {
  if (userName_.IsEmpty()) return;
  const CLV_MemoryBlock user = Terminated(userName_);
  const CLV_MemoryBlock password = Terminated(password_);
  curl_easy_setopt(handle_.get(), CURLOPT_USERNAME, reinterpret_cast<const char*>(user.Bytes()));
  curl_easy_setopt(handle_.get(), CURLOPT_PASSWORD, reinterpret_cast<const char*>(password.Bytes()));
}

void CProcUrl::Rewind() {
  if (uploadSource_ != nullptr) uploadSource_->Open(CUT_DataSource::kReadFromStart);
  if (downloadSink_ != nullptr) downloadSink_->Open(CUT_DataSource::kWriteFromStart);
}

std::string CProcUrl::Sign(const char* method, const std::string& url) {
  const CLVOAuthCredentials credentials{consumerKey_, consumerSecret_, oauthToken_, oauthTokenSecret_};
  if (std::string_view(method) != "POST") return LVOAuthSignUrl(url, method, credentials);
  std::string body;
  if (uploadSource_ != nullptr) {
    uploadSource_->Open(CUT_DataSource::kReadFromStart);
    char buffer[4096];
    for (size_t got; (got = uploadSource_->Read(buffer, sizeof buffer)) > 0;) body.append(buffer, got);
  }
  std::string signedBody = LVOAuthSignForm(url, body, credentials);
  signedBody_ =
      std::make_unique<CUT_BufferDataSource>(signedBody.data(), static_cast<uint32_t>(signedBody.size()));
  Wipe(signedBody);
  uploadSource_ = signedBody_.get();
  return url;
}

int CProcUrl::Request(const char* method, const CLV_String& url, bool escape) {
  CURL* h = handle_.get();
  std::string target = PrepareUrl(url, escape);
  curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1));
  if (oauthSigning_) target = Sign(method, target);
  if (std::string_view(method) == "POST") {
    const int64_t length = uploadSource_ != nullptr ? uploadSource_->Length() : 0;
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(length));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, static_cast<const char*>(nullptr));
    if (uploadSource_ != nullptr) uploadSource_->Open(CUT_DataSource::kReadFromStart);
  }
  curl_easy_setopt(h, CURLOPT_URL, target.c_str());
  curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method);
  const int code = Perform();
  uploadSource_ = nullptr;
  downloadSink_ = nullptr;
  signedBody_.reset();
  // A signed URL carries the PLAINTEXT signature, which is the secrets themselves.
  Wipe(target);
  return code;
}

int CProcUrl::Perform() {
  CURL* h = handle_.get();
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headerList_.get());
  // Only the authorities of the bundle are trusted; the library's own certificate folder would
  // let in certificates that the bundle leaves out.
  const std::filesystem::path& bundle = CaBundlePath();
  curl_easy_setopt(h, CURLOPT_CAINFO, bundle.empty() ? nullptr : bundle.c_str());
  curl_easy_setopt(h, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  ApplyCredentials();
  if (!skipCertificateCheck_) {
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  }

  int code = CURLE_OK;
  int attempt = 1;
  while (!cancelRequested_) {
    Prepare();
    lastReceived_ = lastSent_ = -1;
    lastProgress_ = std::chrono::steady_clock::now();
    stalled_ = false;
    code = curl_easy_perform(h);
    if (stalled_) code = CURLE_OPERATION_TIMEDOUT;
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    lastStatus_ = static_cast<int32_t>(status);
    if (cancelRequested_) break;

    bool retry = false;
    if (code == CURLE_OK && status == 401) {
      CLV_String user = userName_;
      CLV_String password = password_;
      if (AskCredentials(user, password) && !user.IsEmpty() && !password.IsEmpty()) {
        userName_ = user;
        password_ = password;
        ApplyCredentials();
        Rewind();
        continue;  // at once, and not counted as an attempt
      }
      // Final: sending the refused credentials again would only count failures against the
      // account at servers that lock it after a few.
    } else if (code == CURLE_OK && IsServerError(status)) {
      retry = true;
    } else if (code == CURLE_LOGIN_DENIED && status >= 500 && status <= 599) {
      retry = true;
    }
    if (!retry || attempt == kMaxAttempts) break;
    RetryPause(kRetryPause);
    if (cancelRequested_) break;
    Rewind();
    ++attempt;
  }

  curl_easy_setopt(h, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
  headerList_.reset();
  if (cancelRequested_.exchange(false)) {
    // The cancel is spent on this request: the next one pauses again.
    std::lock_guard lock(pauseMutex_);
    pauseStop_ = std::stop_source();
    return kCancelled;
  }
  return code;
}

int CProcUrl::MakeCollection(const CLV_String& url, bool escape) {
  ResetHandle();
  AddRequestHeader(kXmlContentType);
  return Request("MKCOL", url, escape);
}

int CProcUrl::Delete(const CLV_String& url, bool escape) {
  ResetHandle();
  AddRequestHeader(kXmlContentType);
  return Request("DELETE", url, escape);
}

int CProcUrl::Put(CUT_DataSource& source, const CLV_String& url, bool escape) {
  ResetHandle();
  uploadSource_ = &source;
  source.Open(CUT_DataSource::kReadFromStart);
  curl_easy_setopt(handle_.get(), CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(handle_.get(), CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(source.Length()));
  return Request("PUT", url, escape);
}

int CProcUrl::Post(CUT_DataSource& source, const CLV_String& url, bool escape, CUT_DataSource* sink) {
  ResetHandle();
  uploadSource_ = &source;
  downloadSink_ = sink;
  if (sink != nullptr) sink->Open(CUT_DataSource::kWriteFromStart);
  return Request("POST", url, escape);
}

int CProcUrl::Get(CUT_DataSource& sink, const CLV_String& url, bool escape) {
  ResetHandle();
  downloadSink_ = &sink;
  sink.Open(CUT_DataSource::kWriteFromStart);
  return Request("GET", url, escape);
}

int CProcUrl::Head(const CLV_String& url) {
  ResetHandle();
  curl_easy_setopt(handle_.get(), CURLOPT_NOBODY, 1L);
  return Request("HEAD", url, false);
}

int CProcUrl::PropFind(const CLV_String& url, CLV_String& result, bool escape) {
  ResetHandle();
  AddRequestHeader(kXmlContentType);
  AddRequestHeader("Depth: 1");
  CUT_BufferDataSource body(kPropFindBody.data(), static_cast<uint32_t>(kPropFindBody.size()));
  CLVUT_AppendBufferDataSource listing;
  listing.SetLimit(kMaxListingBytes);
  uploadSource_ = &body;
  downloadSink_ = &listing;
  curl_easy_setopt(handle_.get(), CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(handle_.get(), CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(kPropFindBody.size()));
  const int code = Request("PROPFIND", url, escape);
  listingTooLarge_ = listing.LimitReached();
  result = CLV_String(listing.Contents().AsStringView());
  return code;
}

int CProcUrl::Lock(const CLV_String& url, std::string_view owner, int seconds, std::string& token) {
  std::string escapedOwner;
  for (char c : owner) {
    if (c == '&') {
      escapedOwner += "&amp;";
    } else if (c == '<') {
      escapedOwner += "&lt;";
    } else if (c == '>') {
      escapedOwner += "&gt;";
    } else {
      escapedOwner += c;
    }
  }
  const std::string body =
      "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<D:lockinfo xmlns:D=\"DAV:\"><D:lockscope><D:exclusive/>"
      "</D:lockscope><D:locktype><D:write/></D:locktype><D:owner>" +
      escapedOwner + "</D:owner></D:lockinfo>";
  ResetHandle();
  AddRequestHeader(kXmlContentType);
  AddRequestHeader("Timeout: Second-" + std::to_string(seconds));
  CUT_BufferDataSource source(body.data(), static_cast<uint32_t>(body.size()));
  std::vector<std::pair<std::string, std::string>> headers;
  auto* const collected = responseHeaders_;
  responseHeaders_ = &headers;
  uploadSource_ = &source;
  curl_easy_setopt(handle_.get(), CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(handle_.get(), CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(body.size()));
  const int code = Request("LOCK", url, false);
  responseHeaders_ = collected;
  token.clear();
  for (const auto& [name, value] : headers) {
    if (CLV_String(name).IsEqualCaseInsensitive(CLV_String("Lock-Token"))) token = value;
  }
  return code;
}

int CProcUrl::Unlock(const CLV_String& url, const std::string& token) {
  ResetHandle();
  AddRequestHeader("Lock-Token: " + token);
  return Request("UNLOCK", url, false);
}

size_t CProcUrl::WriteCallback(char* data, size_t size, size_t count, void* client) {
  auto* self = static_cast<CProcUrl*>(client);
  if (self->cancelRequested_) return 0;
  const size_t length = size * count;
  if (self->downloadSink_ == nullptr) return length;
  return self->downloadSink_->Write(data, length);
}

size_t CProcUrl::ReadCallback(char* buffer, size_t size, size_t count, void* client) {
  auto* self = static_cast<CProcUrl*>(client);
  if (self->cancelRequested_) return CURL_READFUNC_ABORT;
  if (self->uploadSource_ == nullptr) return 0;
  return self->uploadSource_->Read(buffer, size * count);
}

int CProcUrl::SeekCallback(void* client, curl_off_t offset, int origin) {
  auto* self = static_cast<CProcUrl*>(client);
  if (self->uploadSource_ == nullptr) return CURL_SEEKFUNC_CANTSEEK;
  const auto from = origin == SEEK_CUR   ? CUT_DataSource::kFromCurrent
                    : origin == SEEK_END ? CUT_DataSource::kFromEnd
                                         : CUT_DataSource::kFromStart;
  return self->uploadSource_->Seek(offset, from) < 0 ? CURL_SEEKFUNC_FAIL : CURL_SEEKFUNC_OK;
}

size_t CProcUrl::HeaderCallback(char* data, size_t size, size_t count, void* client) {
  auto* self = static_cast<CProcUrl*>(client);
  const size_t length = size * count;
  if (self->cancelRequested_) return 0;
  const std::string_view line(data, length);
  if (self->responseHeaders_ != nullptr) {
    if (line.starts_with("HTTP/")) {
      // A new response (after a redirect, a 100 or an authentication round): only the headers
      // of the final one are handed back.
      self->responseHeaders_->clear();
    } else if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
      self->responseHeaders_->emplace_back(std::string(Trimmed(line.substr(0, colon))),
                                           std::string(Trimmed(line.substr(colon + 1))));
    }
  }
  if (self->downloadSink_ != nullptr) AnnounceLength(line, *self->downloadSink_);
  self->HeaderReceived(line);
  return length;
}

int CProcUrl::ProgressCallback(void* client, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
  auto* self = static_cast<CProcUrl*>(client);
  if (self->cancelRequested_) return 1;
  // The library's low-speed check starts again when a request's body is sent, so a server that
  // takes a body and goes silent would be waited on several times the stall time.
  const auto now = std::chrono::steady_clock::now();
  if (received != self->lastReceived_ || sent != self->lastSent_) {
    self->lastReceived_ = received;
    self->lastSent_ = sent;
    self->lastProgress_ = now;
  } else if (now - self->lastProgress_ >= self->services_.stallTimeout) {
    self->stalled_ = true;
    return 1;
  }
  return 0;
}

curl_socket_t CProcUrl::OpenSocketCallback(void* client, curlsocktype, struct curl_sockaddr* address) {
  auto* self = static_cast<CProcUrl*>(client);
  const curl_socket_t s = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  if (s == CURL_SOCKET_BAD) return s;
  std::lock_guard lock(self->socketMutex_);
  self->socket_ = s;
  if (self->cancelRequested_) ::shutdown(s, SHUT_RDWR);
  return s;
}

int CProcUrl::CloseSocketCallback(void* client, curl_socket_t socket) {
  auto* self = static_cast<CProcUrl*>(client);
  {
    std::lock_guard lock(self->socketMutex_);
    if (self->socket_ == socket) self->socket_ = CURL_SOCKET_BAD;
  }
  return ::close(socket);
}

int CProcUrl::DebugCallback(CURL*, curl_infotype type, char* data, size_t size, void* client) {
  auto* self = static_cast<CProcUrl*>(client);
  const char* prefix = nullptr;
  bool body = false;
  switch (type) {
    case CURLINFO_TEXT:
      prefix = "Info:\t\t";
      break;
    case CURLINFO_HEADER_IN:
      prefix = "Hdr In:\t";
      break;
    case CURLINFO_HEADER_OUT:
      prefix = "Hdr Out:\t";
      break;
    case CURLINFO_DATA_IN:
      prefix = "Data In:\t";
      body = true;
      break;
    case CURLINFO_DATA_OUT:
      prefix = "Data Out:\t";
      body = true;
      break;
    default:
      return 0;  // TLS records are not text
  }
  std::string text(data, size);
  if (body) text = LVPrintableTrace(text);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const std::vector<std::string_view> secrets = {self->password_.AsStringView(), self->consumerSecret_,
                                                 self->oauthToken_, self->oauthTokenSecret_};
  const std::string line = std::string(prefix) + LVRedactTrace(text, secrets);
  CLV_System::LogWriteNarrow(line.c_str());
  return 0;
}
