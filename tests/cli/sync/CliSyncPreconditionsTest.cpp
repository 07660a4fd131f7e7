// lockvale-cli sends every upload to a WebDAV source with its precondition, whatever its
// environment holds: no switch of the shipped tool turns them off. Only the test-only copy of the
// tool (linked with a transport of its own) uploads without them. A scripted WebDAV folder
// records what each program sent.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptedDavFolder.h"
#include "ScriptedHttpServer.h"
#include "SyncWorld.h"

namespace synctest {
namespace {

// A WebDAV folder with an empty sync folder and no write locks, which keeps what is put.
class Folder {
 public:
  nettest::ScriptedAnswer Answer(const nettest::RecordedRequest& request) {
    if (request.method == "PROPFIND" && (request.target == "/dav/" || request.target == "/dav/Lockvale/"))
      return {207, {}, DavCollections({request.target}), {}};
    return folder_.Keep(request);
  }

 private:
  ScriptedDavFolder folder_;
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
