#pragma once
// Shared pieces of the transport tests: a pause that records instead of waiting, a client whose
// answer to a 401 is scripted, a WebDAV source record, and the client services of a test (its
// own CA bundle in a temporary folder).

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "net/CLVCaBundle.h"
#include "net/CLVRetryPause.h"
#include "net/CProcUrl.h"
#include "sync/CLV_SyncPreferences.h"

namespace nettest {

class RecordingPause : public CLVRetryPause {
 public:
  // seen: called at each pause; its value is recorded beside the duration (for example the
  // number of requests a server had received by then).
  explicit RecordingPause(std::function<size_t()> seen = {}) : seen_(std::move(seen)) {}

  void Pause(std::chrono::milliseconds duration) override {
    durations.push_back(duration);
    seenAtPause.push_back(seen_ ? seen_() : 0);
  }
  void Interrupt() override {}
  void Reset() override {}

  std::vector<std::chrono::milliseconds> durations;
  std::vector<size_t> seenAtPause;

 private:
  std::function<size_t()> seen_;
};

// The services of a client under test: a CA bundle written into the test's folder from the
// given sources (none: trusts nothing), and the recording pause.
struct ClientWorld {
  ClientWorld(const std::filesystem::path& folder, std::vector<std::filesystem::path> trusted = {})
      : bundle(folder, std::move(trusted)) {}

  CProcUrlServices Services(CLVDiscoveryLookup* discovery = nullptr, bool debugTrace = false) {
    CProcUrlServices services;
    services.discovery = discovery;
    services.caBundle = &bundle;
    services.pause = &pause;
    services.debugTrace = debugTrace;
    return services;
  }

  CLVCaBundle bundle;
  RecordingPause pause;
};

// A client whose answers to AskCredentials are scripted; once they run out it declines.
class AskingClient : public CProcUrl {
 public:
  using CProcUrl::CProcUrl;

  bool AskCredentials(CLV_String& userName, CLV_String& password) override {
    ++asked;
    if (answers.empty()) return false;
    userName = CLV_String(answers.front().first);
    password = CLV_String(answers.front().second);
    answers.erase(answers.begin());
    return true;
  }

  std::vector<std::pair<std::string, std::string>> answers;
  int asked = 0;
};

inline std::unique_ptr<CLV_SyncOneSourceInfo> WebDavSource(const std::string& url, const std::string& user,
                                                           const std::string& password) {
  auto source = std::make_unique<CLV_SyncOneSourceInfo>();
  source->serverInfo.serverKind = kLVServerWebDAV;
  source->serverInfo.address = CLV_String(url);
  source->serverInfo.userName = CLV_String(user);
  source->serverInfo.password = CLV_String(password);
  return source;
}

inline CLV_MemoryBlock Block(const std::string& text) {
  return CLV_MemoryBlock(text.data(), static_cast<uint32_t>(text.size()));
}

inline std::string Text(const CLV_MemoryBlock& block) {
  return std::string(block.AsStringView());
}

inline std::vector<std::string> Names(const CLV_Array<CLV_String>& names) {
  std::vector<std::string> out;
  for (const CLV_String* name : names) out.push_back(name->ToStdString());
  return out;
}

}  // namespace nettest
