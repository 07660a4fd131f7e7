/*
 * Runs a loopback HTTP server on its own thread for tests. The constructor binds a free port and
 * starts Serve, which accepts one connection at a time. Answer reads the head and body, records
 * the request under the mutex, and asks the responder for an answer by request index. Stalling
 * answers send part of the response or nothing, flag stalled_ for WaitUntilStalled, and hold the
 * connection open. The destructor writes to the stop pipe, which wakes every poll, then joins the
 * thread.
 */
#include "ScriptedHttpServer.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace nettest {

namespace {

// Codes not listed get the generic word "Status", so the status line keeps three parts.
const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 207:
      return "Multi-Status";
    case 401:
      return "Unauthorized";
    case 404:
      return "Not Found";
    case 412:
      return "Precondition Failed";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

bool SendAll(int connection, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // send may write only part of the bytes, so it loops. MSG_NOSIGNAL makes a closed peer give a
    // failed send instead of SIGPIPE.
    const ssize_t n = ::send(connection, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Reads until the stop pipe fires, the peer closes, or the wanted bytes are in.
bool ReadMore(int connection, int stop, std::string& buffer) {
  pollfd fds[2] = {{connection, POLLIN, 0}, {stop, POLLIN, 0}};
  // Also fails after 20 seconds without data. Each call appends at most one chunk, so callers
  // loop.
  if (::poll(fds, 2, 20000) <= 0 || (fds[1].revents & POLLIN) != 0) return false;
  char chunk[16384];
  const ssize_t n = ::recv(connection, chunk, sizeof chunk, 0);
  if (n <= 0) return false;
  buffer.append(chunk, static_cast<size_t>(n));
  return true;
}

}  // namespace

ScriptedHttpServer::ScriptedHttpServer(std::vector<ScriptedAnswer> script)
    : ScriptedHttpServer(Responder([script = std::move(script)](const RecordedRequest&, size_t index) {
        // Past the end the last answer repeats: with two answers, request index 5 gets script[1].
        return script[std::min(index, script.size() - 1)];
      })) {}

ScriptedHttpServer::ScriptedHttpServer(Responder responder) : responder_(std::move(responder)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  // The port stays 0, so the kernel picks a free one, which getsockname reads back into port_.
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("scripted server: cannot listen");
  port_ = ntohs(address.sin_port);
  if (::pipe2(stopPipe_, O_CLOEXEC) != 0) throw std::runtime_error("scripted server: no pipe");
  // Started last, once the listener and the stop pipe exist for Serve to poll.
  thread_ = std::thread([this] { Serve(); });
}

ScriptedHttpServer::~ScriptedHttpServer() {
  // Nothing reads this byte, so the pipe stays readable and every later poll in Serve or ReadMore
  // sees the stop.
  if (::write(stopPipe_[1], "x", 1) < 0) std::perror("scripted server: stop");
  thread_.join();
  ::close(listener_);
  ::close(stopPipe_[0]);
  ::close(stopPipe_[1]);
}

std::string ScriptedHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<RecordedRequest> ScriptedHttpServer::Requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool ScriptedHttpServer::WaitUntilStalled() {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::seconds(30), [this] { return stalled_; });
}

void ScriptedHttpServer::Serve() {
  for (;;) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0) return;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    // Answered on this thread before the next accept, so a stalled answer holds back later
    // connections.
    Answer(connection);
    ::close(connection);
  }
}

void ScriptedHttpServer::Answer(int connection) {
  std::string buffer;
  size_t headerEnd = std::string::npos;
  while ((headerEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
    if (!ReadMore(connection, stopPipe_[0], buffer)) return;
  }
  RecordedRequest request;
  const std::string head = buffer.substr(0, headerEnd);
  size_t lineEnd = head.find("\r\n");
  const std::string requestLine = head.substr(0, lineEnd);
  const size_t space1 = requestLine.find(' ');
  // "PUT /a HTTP/1.1" gives method "PUT" and target "/a".
  const size_t space2 = requestLine.find(' ', space1 + 1);
  request.method = requestLine.substr(0, space1);
  request.target = requestLine.substr(space1 + 1, space2 - space1 - 1);
  while (lineEnd != std::string::npos && lineEnd < head.size()) {
    const size_t start = lineEnd + 2;
    lineEnd = head.find("\r\n", start);
    const std::string line =
        head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    // Names are lowercased for lookup; a repeated header keeps its last value.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    request.headers[name] = value;
  }
  buffer.erase(0, headerEnd + 4);
  // The client waits for this interim answer before sending the body.
  if (request.Header("expect") == "100-continue" && !SendAll(connection, "HTTP/1.1 100 Continue\r\n\r\n"))
    return;
  const size_t length =
      request.HasHeader("content-length") ? std::stoul(request.Header("content-length")) : 0;
  while (buffer.size() < length) {
    // If the peer closes or the server stops, the body keeps only what arrived.
    if (!ReadMore(connection, stopPipe_[0], buffer)) break;
  }
  request.body = buffer.substr(0, length);

  size_t index = 0;
  {
    std::lock_guard lock(mutex_);
    // The index counts recorded requests from 0 and is what the responder's script is keyed on.
    index = requests_.size();
    requests_.push_back(request);
  }
  const ScriptedAnswer answer = responder_(request, index);
  // Content-Length always gives the full body size, so after a partial send the client keeps
  // waiting for the rest.
  std::string response = "HTTP/1.1 " + std::to_string(answer.status) + " " + Reason(answer.status) +
                         "\r\nContent-Length: " + std::to_string(answer.body.size()) +
                         "\r\nConnection: close\r\n";
  for (const std::string& header : answer.headers) response += header + "\r\n";
  response += "\r\n";
  if (!answer.stallAfter && !answer.silent) {
    SendAll(connection, response + answer.body);
    return;
  }
  // With a 10-byte body and stallAfter 4, the head and 4 bytes go out. A silent answer sends
  // nothing.
  if (!answer.silent) SendAll(connection, response + answer.body.substr(0, *answer.stallAfter));
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex before notifying, so WaitUntilStalled's predicate sees it when it wakes.
    stalled_ = true;
  }
  changed_.notify_all();
  // Hold the connection until the client goes away or the server stops.
  std::string ignored;
  while (ReadMore(connection, stopPipe_[0], ignored)) ignored.clear();
}

}  // namespace nettest
