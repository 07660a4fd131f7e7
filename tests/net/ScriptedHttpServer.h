#pragma once
// A small HTTP server of the tests on 127.0.0.1: it answers requests from a script, one
// connection per request, and records every request it received. The last answer of the script
// repeats. An answer may stall after part of its body, holding the connection open, for
// transfers that must be interrupted in the middle.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

struct ScriptedAnswer {
  int status = 200;
  std::vector<std::string> headers;  // "Name: value"
  std::string body;
  // Send only this many bytes of the body, then keep the connection open until the server stops.
  std::optional<size_t> stallAfter;
  // Send nothing at all and keep the connection open: a server that went silent.
  bool silent = false;
};

struct RecordedRequest {
  std::string method;
  std::string target;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;

  std::string Header(const std::string& lowerName) const {
    const auto found = headers.find(lowerName);
    return found == headers.end() ? std::string() : found->second;
  }
  bool HasHeader(const std::string& lowerName) const { return headers.count(lowerName) != 0; }
};

class ScriptedHttpServer {
 public:
  // Chooses the answer to a request from the request and the number of requests before it.
  using Responder = std::function<ScriptedAnswer(const RecordedRequest& request, size_t index)>;

  explicit ScriptedHttpServer(std::vector<ScriptedAnswer> script);
  explicit ScriptedHttpServer(Responder responder);
  ~ScriptedHttpServer();
  ScriptedHttpServer(const ScriptedHttpServer&) = delete;
  ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

  uint16_t Port() const { return port_; }
  std::string Url(const std::string& path) const;
  std::vector<RecordedRequest> Requests();
  // Blocks until an answer stalled (bounded wait); false if none did.
  bool WaitUntilStalled();

 private:
  void Serve();
  void Answer(int connection);

  Responder responder_;
  int listener_ = -1;
  int stopPipe_[2] = {-1, -1};
  uint16_t port_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<RecordedRequest> requests_;
  bool stalled_ = false;
  std::thread thread_;
};

}  // namespace nettest
