#include "LVServer.h"

#include <civetweb.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "LVOfferedWallet.h"
#include "LVUploadedWallet.h"
#include "platform/CLV_PosixSystem.h"
#include "runtime/CLV_System.h"
#include "sync/CLV_SyncPreferences.h"

namespace {

// The first bytes of every wallet file: its "LV_4" tag.
constexpr std::string_view kWalletTag{"LV_4", 4};
constexpr size_t kMaxIgnoredBody = 1u << 20;
// Marks a connection whose request got an answer (the connection's user data).
char answeredMark;
// Marks a connection whose answer is out and whose rest of the request is not to be read.
char closingMark;

// Nothing more of this request is read once it is answered: keep-alive is off, so whatever is
// left of a body (a stranger's upload, a refused or trickling one) is of no use, and reading it
// would let the sender hold the worker for as long as it likes. CivetWeb has no call for that;
// its error routine for a status without a body marks the connection for closing and, with the
// answer already written, writes nothing more (LibraryError lets it through).
void CloseAfterAnswer(mg_connection* connection) {
  mg_set_user_connection_data(connection, &closingMark);
  mg_send_http_error(connection, 304, "%s", "");
  mg_set_user_connection_data(connection, &answeredMark);
}
constexpr char kStartAnswer[] = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n\r\n1\r\n";

void InitLibraryOnce() {
  static std::once_flag once;
  std::call_once(once, [] { mg_init_library(0); });
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Text for an XML element: the five characters that could end or change it are escaped.
std::string XmlText(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&apos;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// The "welcome" query variable: nothing when absent; a value that is not a number is kept as
// 0, which is never a pairing number.
std::optional<int> WelcomeNumber(const mg_request_info& info) {
  if (info.query_string == nullptr) return std::nullopt;
  char value[32] = {};
  const int length =
      mg_get_var(info.query_string, std::strlen(info.query_string), "welcome", value, sizeof value);
  if (length == -1) return std::nullopt;
  if (length < 0) return 0;
  int number = 0;
  const auto [end, error] = std::from_chars(value, value + length, number);
  if (error != std::errc() || end != value + length) return 0;
  return number;
}

}  // namespace

struct LVServer::Request {
  mg_connection* connection = nullptr;
  const mg_request_info* info = nullptr;
  std::string_view method;
  std::string_view uri;  // as the device sent it, decoded
  std::string pid;
  std::string from;
  std::string address;
  bool answered = false;  // something was written
};

LVServer::LVServer(LVServerOptions options, LVServerHost& host)
    : options_(std::move(options)), host_(host), throttle_(*options_.clock) {}

LVServer::~LVServer() {
  EnableServer(false);
}

void LVServer::EnableServer(bool on) {
  if (on) {
    std::unique_lock lock(mutex_);
    if (starting_ || context_ != nullptr) return;
    if (serverThread_.joinable()) {
      lock.unlock();
      serverThread_.join();
      lock.lock();
    }
    stopping_ = false;
    stopRequested_ = false;
    starting_ = true;
    serverThread_ = std::thread([this] { StartOnServerThread(); });
    return;
  }
  Stop();
}

void LVServer::Stop() {
  stopping_ = true;
  {
    std::lock_guard lock(mutex_);
    stopRequested_ = true;
  }
  changed_.notify_all();
  // The start thread only waits for a name (which the request above cuts short) and starts
  // CivetWeb, so it ends well within the stop wait.
  if (serverThread_.joinable()) serverThread_.join();
  mg_context* context = nullptr;
  int port = 0;
  {
    std::lock_guard lock(mutex_);
    context = std::exchange(context_, nullptr);
    port = std::exchange(port_, 0);
  }
  if (context != nullptr) {
    if (options_.announce) options_.announce(false, port);
    mg_stop(context);
  }
  std::lock_guard lock(mutex_);
  extraHeaders_.clear();
  lockHeld_ = false;
  expectedPairingNumber_ = 0;
  stopping_ = false;
}

bool LVServer::WaitUntilStarted() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !starting_; });
  return context_ != nullptr;
}

bool LVServer::IsRunning() {
  std::lock_guard lock(mutex_);
  return context_ != nullptr;
}

int LVServer::Port() {
  std::lock_guard lock(mutex_);
  return port_;
}

int LVServer::ExpectedPairingNumber() {
  std::lock_guard lock(mutex_);
  return expectedPairingNumber_;
}

bool LVServer::LockHeld() {
  std::lock_guard lock(mutex_);
  return lockHeld_;
}

void LVServer::StartOnServerThread() {
  std::string name;
  for (int attempt = 0; attempt < options_.nameTries; ++attempt) {
    if (options_.ownName) name = options_.ownName();
    if (!name.empty()) break;
    std::unique_lock lock(mutex_);
    if (changed_.wait_for(lock, options_.namePause, [this] { return stopRequested_; })) break;
  }
  if (name.empty()) CLV_System::LogWriteNarrow("Starting sync server with no source machine name\n");

  const std::string headers = "Pid: " + options_.serverIdentity + "\r\nFrom: " + name + "\r\nVersion: 1\r\n";
  // For the answers CivetWeb writes itself (a request it cannot parse): without the last line end.
  const std::string additional = headers.substr(0, headers.size() - 2);
  const std::string ports = options_.bindAddress.empty()
                                ? std::to_string(options_.port)
                                : options_.bindAddress + ":" + std::to_string(options_.port);
  const std::string threads = std::to_string(kWorkerThreads);
  const std::string requestTimeout = std::to_string(kRequestTimeout.count());
  // No document root: every request goes to the handler, which serves only offered wallets.
  const char* configuration[] = {"listening_ports",
                                 ports.c_str(),
                                 "num_threads",
                                 threads.c_str(),
                                 "enable_directory_listing",
                                 "no",
                                 "cgi_pattern",
                                 "",
                                 "access_control_allow_origin",
                                 "",
                                 "enable_keep_alive",
                                 "no",
                                 "request_timeout_ms",
                                 requestTimeout.c_str(),
                                 "additional_header",
                                 additional.c_str(),
                                 nullptr};
  mg_callbacks callbacks{};
  callbacks.begin_request = &LVServer::BeginRequest;
  callbacks.log_message = &LVServer::LogMessage;
  callbacks.http_error = &LVServer::LibraryError;
  callbacks.connection_close = &LVServer::ConnectionClosing;
  mg_init_data init{};
  init.callbacks = &callbacks;
  init.user_data = this;
  init.configuration_options = configuration;
  char errorText[256] = {};
  unsigned errorCode = 0;
  mg_error_data error{};
  error.code = &errorCode;
  error.text = errorText;
  error.text_buffer_size = sizeof errorText;

  std::unique_lock lock(mutex_);
  if (!stopRequested_) {
    extraHeaders_ = headers;
    lock.unlock();
    InitLibraryOnce();
    mg_context* context = mg_start2(&init, &error);
    int port = 0;
    if (context == nullptr) {
      CLV_System::LogWriteNarrow("LVServer - ", errorText, "\n");
    } else {
      mg_server_port listening[4] = {};
      if (mg_get_server_ports(context, 4, listening) > 0) port = listening[0].port;
    }
    lock.lock();
    context_ = context;
    port_ = port;
  }
  starting_ = false;
  const bool started = context_ != nullptr;
  const int port = port_;
  lock.unlock();
  changed_.notify_all();
  if (started && options_.announce) options_.announce(true, port);
}

int LVServer::LogMessage(const mg_connection*, const char* message) {
  CLV_System::LogWriteNarrow("LVServer - ", message, "\n");
  return 1;
}

int LVServer::LibraryError(mg_connection* connection, int, const char*) {
  if (mg_get_user_connection_data(connection) == &closingMark) return 1;
  // A request CivetWeb refused before the handler saw it (malformed, too large, an unknown
  // method): refused the way the protocol refuses, with this computer's headers.
  auto* server = static_cast<LVServer*>(mg_get_user_data(mg_get_context(connection)));
  mg_set_user_connection_data(connection, &answeredMark);
  Request request;
  request.connection = connection;
  server->SendStatus(request, 404, "Not Found");
  return 0;
}

void LVServer::ConnectionClosing(const mg_connection* connection) {
  // A request CivetWeb parsed but did not hand to the handler ("OPTIONS *", a request in
  // absolute form naming another host) would otherwise end without an answer.
  const mg_request_info* info = mg_get_request_info(connection);
  if (mg_get_user_connection_data(connection) == &answeredMark || info == nullptr ||
      info->request_method == nullptr)
    return;
  auto* server = static_cast<LVServer*>(mg_get_user_data(mg_get_context(connection)));
  Request request;
  request.connection = const_cast<mg_connection*>(connection);
  server->SendStatus(request, 404, "Not Found");
}

int LVServer::BeginRequest(mg_connection* connection) {
  auto* server = static_cast<LVServer*>(mg_get_user_data(mg_get_context(connection)));
  const mg_request_info* info = mg_get_request_info(connection);
  Request request;
  request.connection = connection;
  request.info = info;
  request.method = info->request_method != nullptr ? info->request_method : "";
  // Decoded by CivetWeb, not cleaned: a path with ".." segments names nothing.
  request.uri = info->local_uri_raw != nullptr ? info->local_uri_raw : "";
  mg_set_user_connection_data(connection, &answeredMark);
  if (const char* pid = mg_get_header(connection, "Pid")) request.pid = pid;
  if (const char* from = mg_get_header(connection, "From")) request.from = from;
  request.address = info->remote_addr;
  try {
    server->Handle(request);
  } catch (const std::exception& error) {
    CLV_System::LogWriteNarrow("LVServer - ", error.what(), "\n");
    server->SendStatus(request, 500, "Internal Server Error");
  }
  // Where nothing was written (the end of a device's sync) the routine would write an answer.
  if (request.answered) CloseAfterAnswer(connection);
  // Handled: CivetWeb itself never serves the request.
  return 1;
}

bool LVServer::IsPaired(const std::string& pid) {
  // Under the sources' own lock, which the sync thread and the settings pages take too.
  CLV_SyncAllSourcesInfo& sources = options_.sources != nullptr ? *options_.sources : SyncSources();
  return sources.IsPairedDevice(CLV_String(pid));
}

void LVServer::Handle(Request& request) {
  if (Contains(request.uri, "StartSync.cgi")) {
    HandleStartSync(request);
    return;
  }
  if (!IsPaired(request.pid)) {
    SendStatus(request, 404, "Not Found");
    return;
  }
  const std::string logged =
      "Server URL Request: " + std::string(request.uri) + " - Method" + std::string(request.method) + "\n";
  CLV_System::LogWriteNarrow(logged.c_str());
  if (Contains(request.uri, "SyncLockFile.txt")) {
    HandleLockFile(request);
  } else if (request.method == "PROPFIND") {
    HandleListing(request);
  } else if (Contains(request.uri, "EndSync.cgi")) {
    HandleEndSync(request);
  } else {
    HandleWallet(request);
  }
}

void LVServer::HandleStartSync(Request& request) {
  const std::optional<int> welcome = WelcomeNumber(*request.info);
  if (IsPaired(request.pid)) {
    bool blocked = false;
    {
      std::lock_guard lock(mutex_);
      blocked = throttle_.IsBlocked(request.address);
    }
    if (blocked) {
      SendStatus(request, 404, "Not Found");
      return;
    }
    host_.DeviceSyncStarting();
    WriteHead(request, "HTTP/1.1 200 OK", std::string(kStartAnswer).substr(sizeof "HTTP/1.1 200 OK\r\n" - 1));
    return;
  }

  enum class Outcome { Refuse, Show, Block, Pause, Pair } outcome = Outcome::Refuse;
  int number = 0;
  {
    std::lock_guard lock(mutex_);
    if (throttle_.IsBlocked(request.address) || request.pid.empty()) {
      // Refused without a new number: a device without an identity could never be recognised.
      outcome = Outcome::Refuse;
    } else if (throttle_.IsPaused()) {
      // Nothing is compared while pairing is paused, not even the right number.
      if (welcome) throttle_.WrongNumber(request.address);
      outcome = Outcome::Pause;
    } else if (welcome && expectedPairingNumber_ != 0 && *welcome == expectedPairingNumber_) {
      outcome = Outcome::Pair;
      throttle_.Paired(request.address);
      // A number pairs one device once.
      expectedPairingNumber_ = 0;
    } else if (welcome && throttle_.WrongNumber(request.address)) {
      outcome = throttle_.IsPaused() ? Outcome::Pause : Outcome::Block;
      expectedPairingNumber_ = 0;
      // A pause that begins now is told at once.
      if (outcome == Outcome::Pause) lastPauseNotice_ = {};
    } else {
      outcome = Outcome::Show;
      // From the system's cryptographic generator: 1 ... 9998.
      number = static_cast<int>(CLV_System::RandomNumber(9998)) + 1;
      expectedPairingNumber_ = number;
    }
  }
  switch (outcome) {
    case Outcome::Refuse:
      SendStatus(request, 404, "Not Found");
      return;
    case Outcome::Show:
      host_.ShowPairing(number, request.from);
      SendStatus(request, 404, "Not Found");
      return;
    case Outcome::Block:
      host_.ClosePairing();
      SendStatus(request, 404, "Not Found");
      return;
    case Outcome::Pause:
      TellPause(false);
      SendStatus(request, 404, "Not Found");
      return;
    case Outcome::Pair: {
      {
        // Under the sources' own lock, which the sync thread and the settings pages take too.
        CLV_SyncAllSourcesInfo& sources = options_.sources != nullptr ? *options_.sources : SyncSources();
        sources.RememberDevice(CLV_String(request.from), CLV_String(request.pid));
      }
      host_.ClosePairing();
      SendStatus(request, 200, "OK");
      // The start answer that follows is a response of its own: it carries the headers too.
      WriteHead(request, "HTTP/1.1 200 OK",
                std::string(kStartAnswer).substr(sizeof "HTTP/1.1 200 OK\r\n" - 1));
      return;
    }
  }
}

void LVServer::TellPause(bool force) {
  LVPairingThrottle::Pause pause;
  {
    std::lock_guard lock(mutex_);
    const auto now = options_.clock->Now();
    if (!force && lastPauseNotice_ != LVPairingThrottle::TimePoint{} &&
        now - lastPauseNotice_ < kPauseNoticeInterval)
      return;
    lastPauseNotice_ = now;
    pause = throttle_.CurrentPause();
    if (pause.until <= now) return;
    pause.until = LVPairingThrottle::TimePoint{} + (pause.until - now);
  }
  const auto left = std::chrono::ceil<std::chrono::seconds>(pause.until.time_since_epoch());
  const std::string line = "LVServer - pairing paused for " + std::to_string(left.count()) + " s after " +
                           std::to_string(pause.wrongNumbers) + " wrong numbers from " +
                           std::to_string(pause.addresses) + " addresses\n";
  CLV_System::LogWriteNarrow(line.c_str());
  host_.PairingPaused(left, pause.wrongNumbers, pause.addresses);
}

void LVServer::HandleLockFile(Request& request) {
  if (request.method == "PUT") {
    std::string ignored;
    ReadBody(request, kMaxIgnoredBody, ignored);
    {
      std::lock_guard lock(mutex_);
      lockHeld_ = true;
    }
    SendStatus(request, 201, "Created");
    return;
  }
  if (request.method == "DELETE") {
    bool held = false;
    {
      std::lock_guard lock(mutex_);
      held = std::exchange(lockHeld_, false);
    }
    if (held) {
      SendStatus(request, 200, "OK");
    } else {
      SendStatus(request, 404, "Not Found");
    }
    return;
  }
  SendStatus(request, 404, "Not Found");
}

void LVServer::HandleListing(Request& request) {
  std::string ignored;
  ReadBody(request, kMaxIgnoredBody, ignored);
  std::string answer = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<multistatus xmlns=\"DAV:\">\r\n";
  for (const std::string& path : host_.OfferedWallets()) {
    if (!LVIsServableWallet(path)) continue;
    answer +=
        "<D:response xmlns:D=\"DAV:\">\r\n<D:href>" + XmlText(path) +
        "</D:href>\r\n<D:propstat>\r\n<D:prop>\r\n<D:resourcetype></D:resourcetype>\r\n"
        "<D:getcontentlength>0</D:getcontentlength>\r\n<D:getlastmodified>(null)</D:getlastmodified>\r\n"
        "</D:prop>\r\n<D:status>HTTP/1.1 200 OK</D:status>\r\n</D:propstat>\r\n</D:response>\r\n";
  }
  answer += "</multistatus>\r\n";
  WriteHead(request, "HTTP/1.1 207 Multi-Status",
            "Connection: close\r\nContent-Type: text/xml; charset=utf-8\r\n\r\n");
  mg_write(request.connection, answer.data(), answer.size());
}

void LVServer::HandleEndSync(Request&) {
  // The device expects no answer: the connection simply closes.
  host_.DeviceSyncEnded();
}

void LVServer::HandleWallet(Request& request) {
  const std::optional<std::string> path = LVOfferedWalletFor(request.uri, host_.OfferedWallets());
  if (!path) {
    SendStatus(request, 404, "Not Found");
    return;
  }
  if (request.method == "GET") {
    ServeWallet(request, *path);
  } else if (request.method == "PUT") {
    ReceiveWallet(request, *path);
  } else if (request.method == "DELETE") {
    DeleteWallet(request, *path);
  } else {
    SendStatus(request, 404, "Not Found");
  }
}

void LVServer::ServeWallet(Request& request, const std::string& path) {
  // Not through a link, and never waiting on something that is not a file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    SendStatus(request, 404, "Not Found");
    return;
  }
  std::string bytes;
  struct stat info {};
  bool readable = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                  static_cast<uint64_t>(info.st_size) <= options_.maxUploadBytes;
  if (readable) {
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<size_t>(got);
    }
    bytes.resize(done);
  }
  ::close(fd);
  if (!readable) {
    SendStatus(request, 404, "Not Found");
    return;
  }
  WriteHead(request, "HTTP/1.1 200 OK",
            "Content-Type: application/octet-stream\r\nContent-Length: " + std::to_string(bytes.size()) +
                "\r\nConnection: close\r\n\r\n");
  mg_write(request.connection, bytes.data(), bytes.size());
}

bool LVServer::ReadBody(Request& request, size_t limit, std::string& body) {
  const long long declared = request.info->content_length;
  if (declared > static_cast<long long>(limit)) return false;
  if (const char* expect = mg_get_header(request.connection, "Expect");
      expect != nullptr && mg_strcasecmp(expect, "100-continue") == 0) {
    mg_printf(request.connection, "HTTP/1.1 100 Continue\r\n\r\n");
  }
  if (declared >= 0) body.reserve(static_cast<size_t>(declared));
  const auto started = std::chrono::steady_clock::now();
  char buffer[8192];
  for (;;) {
    const int got = mg_read(request.connection, buffer, sizeof buffer);
    if (got <= 0) break;
    body.append(buffer, static_cast<size_t>(got));
    if (body.size() > limit) return false;
    // A body that trickles in would hold a worker for as long as the sender likes.
    const auto elapsed = std::chrono::steady_clock::now() - started;
    if (elapsed > options_.bodyGrace) {
      const double seconds = std::chrono::duration<double>(elapsed - options_.bodyGrace).count();
      if (static_cast<double>(body.size()) < seconds * static_cast<double>(kMinimumBodyRate)) {
        CLV_System::LogWriteNarrow("LVServer - a request body arrived too slowly\n");
        return false;
      }
    }
  }
  return declared < 0 || body.size() == static_cast<size_t>(declared);
}

void LVServer::ReceiveWallet(Request& request, const std::string& path) {
  const long long declared = request.info->content_length;
  if (declared >= 0 && declared < static_cast<long long>(kWalletTag.size())) {
    SendStatus(request, 404, "Not Found");
    return;
  }
  std::string body;
  if (!ReadBody(request, options_.maxUploadBytes, body) || !body.starts_with(kWalletTag)) {
    SendStatus(request, 404, "Not Found");
    return;
  }
  const LVUploadOutcome outcome = LVReplaceOfferedWallet(
      path, body, [this, &path](const std::string& bytes) { return host_.CheckUploadedWallet(path, bytes); });
  switch (outcome.result) {
    case LVUploadResult::kReplaced:
    case LVUploadResult::kReplacedKeptBackup:
      SendStatus(request, 200, "OK");
      return;
    case LVUploadResult::kRefused:
      CLV_System::LogWriteNarrow("LVServer - upload refused: ", outcome.why.c_str(), "\n");
      SendStatus(request, 404, "Not Found");
      return;
    case LVUploadResult::kWriteFailed:
      CLV_System::LogWriteNarrow("LVServer - upload not written: ", outcome.why.c_str(), "\n");
      SendStatus(request, 500, "Internal Server Error");
      return;
  }
}

void LVServer::DeleteWallet(Request& request, const std::string& path) {
  // Gone from the offered path as the device asked, but kept beside it: no device can destroy a
  // wallet for good.
  if (!LVSetAsideOfferedWallet(path)) {
    SendStatus(request, 404, "Not Found");
    return;
  }
  SendStatus(request, 200, "OK");
}

void LVServer::WriteHead(Request& request, const std::string& statusLine, const std::string& rest) {
  std::string head = statusLine + "\r\n";
  {
    std::lock_guard lock(mutex_);
    head += extraHeaders_;
  }
  head += rest;
  request.answered = true;
  mg_write(request.connection, head.data(), head.size());
}

void LVServer::SendStatus(Request& request, int status, const char* reason) {
  const std::string body = "Error " + std::to_string(status) + ": " + reason + "\n";
  WriteHead(request, "HTTP/1.1 " + std::to_string(status) + " " + reason,
            "Content-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\nConnection: close\r\n\r\n");
  mg_write(request.connection, body.data(), body.size());
}
