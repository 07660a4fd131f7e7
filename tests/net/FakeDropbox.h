#pragma once
// The fake Dropbox service of the tests (fake-dropbox/fake_dropbox.py) as a process of the test:
// started on 127.0.0.1 with its files in a folder of the test, stopped by its process id. The
// test plays the user's browser (Approve) and the service's operator (Control).

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "net/CLVDropboxApp.h"
#include "support/TestProcess.h"

namespace nettest {

class FakeDropbox {
 public:
  explicit FakeDropbox(const std::filesystem::path& folder) : folder_(folder) {
    std::filesystem::create_directories(folder_);
    const std::filesystem::path portsFile = folder_ / "ports";
    pid_ = Spawn({"python3", std::string(LV_SOURCE_DIR) + "/tests/net/fake-dropbox/fake_dropbox.py",
                  "--folder", Files().string(), "--ports-file", portsFile.string()},
                 folder_ / "service.log");
    if (!WaitFor([&] { return std::filesystem::exists(portsFile); })) {
      ADD_FAILURE() << "the fake Dropbox service did not start: " << Log();
      return;
    }
    std::ifstream in(portsFile);
    for (std::string line; std::getline(in, line);) {
      const size_t equals = line.find('=');
      if (equals != std::string::npos) ports_[line.substr(0, equals)] = std::stoi(line.substr(equals + 1));
    }
  }
  ~FakeDropbox() { Stop(pid_); }
  FakeDropbox(const FakeDropbox&) = delete;
  FakeDropbox& operator=(const FakeDropbox&) = delete;

  std::string Host(const std::string& role) const {
    const auto found = ports_.find(role);
    return "http://127.0.0.1:" + std::to_string(found == ports_.end() ? 0 : found->second);
  }
  CLVDropboxHosts Hosts() const {
    CLVDropboxHosts hosts;
    hosts.api = Host("api");
    hosts.content = Host("content");
    hosts.web = Host("web");
    return hosts;
  }
  // The account's files.
  std::filesystem::path Files() const { return folder_ / "files"; }
  std::string Log() const {
    std::ifstream in(folder_ / "service.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The user opens the authorization page and approves; the answer's status and its redirect.
  int Approve(const std::string& authorizationUrl, std::string& location) const {
    return Request("GET", authorizationUrl, &location);
  }
  // "revoke" (every access token), "fail-next-access-token" (the next exchange answers 500),
  // "access-token-without-secret" (the next exchange answers a token alone).
  void Control(const std::string& what) const {
    EXPECT_EQ(Request("POST", Host("api") + "/_fake/" + what, nullptr), 200) << what;
  }

  // A request of the test's own, outside the code under test: the status, and the Location.
  static int Request(const std::string& method, const std::string& url, std::string* location) {
    CURL* handle = curl_easy_init();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(
        handle, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) { return size * count; });
    if (method == "POST") curl_easy_setopt(handle, CURLOPT_POSTFIELDS, "");
    long status = 0;
    if (curl_easy_perform(handle) == CURLE_OK) {
      curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
      char* redirect = nullptr;
      curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &redirect);
      if (location != nullptr) *location = redirect != nullptr ? redirect : "";
    }
    curl_easy_cleanup(handle);
    return static_cast<int>(status);
  }

 private:
  std::filesystem::path folder_;
  pid_t pid_ = -1;
  std::map<std::string, int> ports_;
};

}  // namespace nettest
