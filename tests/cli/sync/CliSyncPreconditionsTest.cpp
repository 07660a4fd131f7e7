// lockvale-cli sends every upload to a WebDAV source with its precondition, whatever its
// environment holds: no switch of the shipped tool turns them off. Only the test-only copy of the
// tool (linked with a transport of its own) uploads without them. A scripted WebDAV folder
// records what each program sent.

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ScriptedHttpServer.h"
#include "SyncWorld.h"

namespace synctest {
namespace {

std::string Listing(const std::string& folder) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:multistatus "
         "xmlns:D=\"DAV:\">\n<D:response><D:href>" +
         folder +
         "</D:href><D:propstat><D:prop><D:resourcetype><D:collection/></D:resourcetype></D:prop>"
         "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>\n</D:multistatus>\n";
}

// A WebDAV folder with an empty sync folder and no write locks, which keeps what is put.
class Folder {
 public:
  nettest::ScriptedAnswer Answer(const nettest::RecordedRequest& request) {
    const std::string& target = request.target;
    const std::string& method = request.method;
    std::lock_guard lock(mutex_);
    if (method == "PROPFIND" && (target == "/dav/" || target == "/dav/Lockvale/"))
      return {207, {}, Listing(target), {}};
    if (method == "PUT") {
      stored_[target] = request.body;
      return {201, {}, "", {}};
    }
    if (method == "MKCOL")
      return stored_.emplace(target, "").second ? nettest::ScriptedAnswer{201, {}, "", {}}
                                                : nettest::ScriptedAnswer{405, {}, "", {}};
    if (method == "GET" || method == "HEAD") {
      const auto found = stored_.find(target);
      if (found == stored_.end()) return {404, {}, "", {}};
      return {200, {}, method == "GET" ? found->second : "", {}};
    }
    if (method == "DELETE")
      return stored_.erase(target) > 0 ? nettest::ScriptedAnswer{204, {}, "", {}}
                                       : nettest::ScriptedAnswer{404, {}, "", {}};
    return {405, {}, "", {}};
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> stored_;
};

TEST(CliSyncPreconditions, OnlyTheTestOnlyCopyOfTheToolUploadsWithoutPreconditions) {
  const struct {
    const char* what;
    std::string program;
    bool conditional;
  } cases[] = {
      {"the tool", LV_CLI_PROGRAM, true},
      {"the test-only copy", LV_CLI_UNCONDITIONAL_PROGRAM, false},
  };
  for (const auto& run : cases) {
    SCOPED_TRACE(run.what);
    TempDir home;
    std::filesystem::create_directories(home.Path() / "wallets");
    const std::filesystem::path wallet = home.Path() / "wallets" / "new.lockvale4";
    WriteBytes(wallet, MakeWalletBytes("new", 1, 2));
    Folder folder;
    nettest::ScriptedHttpServer server(
        [&](const nettest::RecordedRequest& request, size_t) { return folder.Answer(request); });
    // The switch that an earlier tool read from its environment.
    std::vector<std::string> environment = e2e::Environment(home.Path());
    environment.push_back("LOCKVALE_TEST_ONLY_UNCONDITIONAL_WRITES=1");

    const RunResult ran = e2e::RunProgram(
        run.program, {"sync", wallet.string(), "--url", server.Url("/dav/"), "--password-stdin"},
        std::string(kMaster) + "\n", environment, std::chrono::seconds(120));
    EXPECT_EQ(ran.exitCode, kSuccess) << ran.err << ran.out;

    int uploads = 0;
    for (const nettest::RecordedRequest& request : server.Requests()) {
      if (request.method != "PUT" || request.target != "/dav/Lockvale/new.lockvale4") continue;
      ++uploads;
      // The wallet is new on the source: the upload may only create it.
      EXPECT_EQ(request.Header("if-none-match"), run.conditional ? "*" : "");
    }
    EXPECT_EQ(uploads, 1);
  }
}

}  // namespace
}  // namespace synctest
