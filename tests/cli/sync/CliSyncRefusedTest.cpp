// lockvale-cli sync against a source that refuses one wallet's upload (a scripted WebDAV server,
// so that the refusal does not depend on why a server refuses) and against one that cannot be
// reached: the tool never reports such a run as a success.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ScriptedDavFolder.h"
#include "ScriptedHttpServer.h"
#include "SyncWorld.h"

namespace synctest {
namespace {

// A WebDAV folder that holds an empty sync folder, has no write locks, keeps what is put (the lock
// file, folders made) and takes every upload but the one of the refused wallet.
class RefusingServer {
 public:
  // Consulted first: an answer of its own for a request, or none for the folder's answer.
  std::function<std::optional<nettest::ScriptedAnswer>(const nettest::RecordedRequest&)> answerFirst;

  nettest::ScriptedAnswer Answer(const nettest::RecordedRequest& request) {
    if (answerFirst) {
      if (std::optional<nettest::ScriptedAnswer> own = answerFirst(request)) return *own;
    }
    const std::string& target = request.target;
    const std::string& method = request.method;
    if (method == "PROPFIND" && target == "/dav/")
      return {207, {}, DavCollections({"/dav/", "/dav/Lockvale/"}), {}};
    if (method == "PROPFIND" && target == "/dav/Lockvale/")
      return {207, {}, DavCollections({"/dav/Lockvale/"}), {}};
    if (method == "PUT" && target == "/dav/Lockvale/refused.lockvale4") return {403, {}, "refused", {}};
    return folder_.Keep(request);
  }

 private:
  ScriptedDavFolder folder_;
};

class CliSyncRefusedTest : public ::testing::Test {
 protected:
  std::filesystem::path Wallet(const std::string& name) const { return home_.Path() / "wallets" / name; }
  RunResult Sync(const std::string& url, const std::vector<std::string>& wallets,
                 const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> args = {"sync"};
    std::string input;
    for (const std::string& name : wallets) {
      args.push_back(Wallet(name).string());
      input += std::string(kMaster) + "\n";
    }
    args.insert(args.end(), {"--url", url, "--password-stdin"});
    args.insert(args.end(), extra.begin(), extra.end());
    return e2e::RunProgram(LV_CLI_PROGRAM, args, input, e2e::Environment(home_.Path()),
                           std::chrono::seconds(120));
  }
  void SetUp() override { std::filesystem::create_directories(home_.Path() / "wallets"); }

  TempDir home_;
};

TEST_F(CliSyncRefusedTest, AnUploadTheSourceRefusesFailsTheRunAndTheOtherWalletStillGoesUp) {
  const Bytes refused = MakeWalletBytes("refused", 1, 2);
  const Bytes taken = MakeWalletBytes("taken", 2, 2);
  WriteBytes(Wallet("refused.lockvale4"), refused);
  WriteBytes(Wallet("taken.lockvale4"), taken);
  RefusingServer refusing;
  nettest::ScriptedHttpServer server(
      [&](const nettest::RecordedRequest& request, size_t) { return refusing.Answer(request); });

  const RunResult run = Sync(server.Url("/dav/"), {"refused.lockvale4", "taken.lockvale4"});
  EXPECT_EQ(run.exitCode, kSource) << run.err << run.out;
  EXPECT_NE(run.err.find("not every wallet was synchronized"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("refused.lockvale4"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("taken.lockvale4"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("NOT UPLOADED"), std::string::npos) << run.out;

  bool wentUp = false;
  bool lockGivenBack = false;
  for (const nettest::RecordedRequest& request : server.Requests()) {
    if (request.method == "PUT" && request.target == "/dav/Lockvale/taken.lockvale4")
      wentUp = Bytes(request.body.begin(), request.body.end()) == taken;
    if (request.method == "DELETE" && request.target == "/dav/Lockvale/SyncLockFile.txt")
      lockGivenBack = true;
  }
  EXPECT_TRUE(wentUp);
  EXPECT_TRUE(lockGivenBack);
  EXPECT_EQ(ReadBytes(Wallet("refused.lockvale4")), refused);
}

TEST_F(CliSyncRefusedTest, ASourceThatCannotBeReachedEndsTheRunWithTheSourceCode) {
  WriteBytes(Wallet("family.lockvale4"), MakeWalletBytes("family", 3, 1));
  int port = 0;
  {
    // A port nothing listens on any more.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
    port = ntohs(address.sin_port);
    ::close(probe);
  }
  const RunResult run = Sync("http://127.0.0.1:" + std::to_string(port) + "/dav/", {"family.lockvale4"});
  EXPECT_EQ(run.exitCode, kSource) << run.err;
  EXPECT_NE(run.err.find("cannot be reached: nothing there accepts the connection"), std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("damaged"), std::string::npos) << run.err;
}

// What the user reads says what happened, without the program's codes; nothing is sent to a
// server that is no WebDAV folder; and a source given with --url is stored only once a run with
// it succeeded.
struct ErrorCase {
  const char* name;
  std::function<std::optional<nettest::ScriptedAnswer>(const nettest::RecordedRequest&)> answer;
  bool https;
  int exitCode;
  const char* says;
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
  *os << c.name;
}

class CliSyncErrorTest : public CliSyncRefusedTest, public ::testing::WithParamInterface<ErrorCase> {};

nettest::ScriptedAnswer Html(int status) {
  return {status, {"Content-Type: text/html"}, "<!DOCTYPE html><html><body>It works!</body></html>", {}};
}

TEST_P(CliSyncErrorTest, SaysWhatHappenedAndStoresNothing) {
  const ErrorCase& c = GetParam();
  WriteBytes(Wallet("family.lockvale4"), MakeWalletBytes("family", 4, 1));
  RefusingServer folder;
  folder.answerFirst = c.answer;
  nettest::ScriptedHttpServer server(
      [&](const nettest::RecordedRequest& request, size_t) { return folder.Answer(request); });
  std::string url = server.Url("/dav/");
  // HTTPS to a server that speaks plain HTTP: a real one answers the TLS greeting with a web page.
  nettest::ApacheDav plain;
  if (c.https) {
    ASSERT_TRUE(plain.Start()) << plain.Log();
    url = plain.BaseUrl();
    url.replace(0, 4, "https");
  }

  // A server that goes silent is given up after a second or two here (30 seconds by default).
  const RunResult run = Sync(url, {"family.lockvale4"}, {"--timeout", "2"});
  EXPECT_EQ(run.exitCode, c.exitCode) << run.err << run.out;
  EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  for (const char* internal : {"(error", "CLV_", "error 4", "mode", "PROPFIND", "MKCOL"}) {
    EXPECT_EQ(run.err.find(internal), std::string::npos) << internal << " in: " << run.err;
    EXPECT_EQ(run.out.find(internal), std::string::npos) << internal << " in: " << run.out;
  }
  if (c.exitCode != kSource || std::string(c.says) != "the server is full") {
    for (const nettest::RecordedRequest& request : server.Requests())
      EXPECT_FALSE(request.method == "PUT" && request.target.ends_with(".lockvale4")) << request.target;
  }

  // The source was not stored: a run without --url has none to go to.
  const RunResult again =
      e2e::RunProgram(LV_CLI_PROGRAM, {"sync", Wallet("family.lockvale4").string(), "--password-stdin"},
                      std::string(kMaster) + "\n", e2e::Environment(home_.Path()), std::chrono::seconds(60));
  EXPECT_EQ(again.exitCode, kUsage) << again.err;
  EXPECT_NE(again.err.find("no stored sources"), std::string::npos) << again.err;
}

INSTANTIATE_TEST_SUITE_P(
    Servers, CliSyncErrorTest,
    ::testing::Values(
        ErrorCase{"WebPage", [](const auto&) { return std::optional(Html(200)); }, false, kSource,
                  "is not a WebDAV folder"},
        ErrorCase{"WebServerWithoutWebDav", [](const auto&) { return std::optional(Html(405)); }, false,
                  kSource, "is not a WebDAV folder"},
        ErrorCase{"CredentialsRefused",
                  [](const auto&) {
                    return std::optional(
                        nettest::ScriptedAnswer{401, {"WWW-Authenticate: Basic realm=\"dav\""}, "no", {}});
                  },
                  false, kPassword, "refused the user name or password"},
        ErrorCase{"FolderMissing",
                  [](const nettest::RecordedRequest& request) -> std::optional<nettest::ScriptedAnswer> {
                    if (request.method == "PROPFIND") return Html(404);
                    if (request.method == "MKCOL") return nettest::ScriptedAnswer{409, {}, "", {}};
                    return std::nullopt;
                  },
                  false, kSource, "a folder on the way does not exist on the server"},
        ErrorCase{"ServerFull",
                  [](const nettest::RecordedRequest& request) -> std::optional<nettest::ScriptedAnswer> {
                    if (request.method == "PUT" && request.target.ends_with(".lockvale4"))
                      return nettest::ScriptedAnswer{507, {}, "", {}};
                    return std::nullopt;
                  },
                  false, kSource, "the server is full"},
        ErrorCase{"NoTls", [](const auto&) { return std::optional(Html(200)); }, true, kSource,
                  "the secure connection failed"},
        ErrorCase{"Silent",
                  [](const auto&) {
                    nettest::ScriptedAnswer silent;
                    silent.silent = true;
                    return std::optional(silent);
                  },
                  false, kSource, "cannot be reached: it did not answer in time"}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace synctest
