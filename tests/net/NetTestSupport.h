#pragma once
// Shared pieces of the transport tests: a client whose answer to a 401 is scripted, a WebDAV
// source record, and the client services of a test (its own CA bundle in a temporary folder and
// a clock whose pauses are recorded instead of waited).

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "net/CLVCaBundle.h"
#include "net/CProcUrl.h"
#include "support/TestClock.h"
#include "sync/CLV_SyncPreferences.h"

namespace nettest {

// The services of a client under test: a CA bundle written into the test's folder from the
// given sources (none: trusts nothing), and the test's clock.
struct ClientWorld {
  ClientWorld(const std::filesystem::path& folder, std::vector<std::filesystem::path> trusted = {})
      : bundle(folder, std::move(trusted)) {}

  CProcUrlServices Services(CLVDiscoveryLookup* discovery = nullptr, bool debugTrace = false) {
    CProcUrlServices services;
    services.discovery = discovery;
    services.caBundle = &bundle;
    services.clock = &clock;
    services.debugTrace = debugTrace;
    return services;
  }

  CLVCaBundle bundle;
  TestClock clock;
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
