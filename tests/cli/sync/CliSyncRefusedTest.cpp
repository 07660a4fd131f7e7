// lockvale-cli sync against a source that refuses one wallet's upload (a scripted WebDAV server,
// so that the refusal does not depend on why a server refuses) and against one that cannot be
// reached: the tool never reports such a run as a success.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ScriptedHttpServer.h"
#include "SyncWorld.h"

namespace synctest {
namespace {

std::string Listing(const std::vector<std::string>& folders) {
  std::string body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:multistatus xmlns:D=\"DAV:\">\n";
  for (const std::string& folder : folders) {
    body += "<D:response><D:href>" + folder +
            "</D:href><D:propstat><D:prop><D:resourcetype><D:collection/></D:resourcetype></D:prop>"
            "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>\n";
  }
  return body + "</D:multistatus>\n";
}

// A WebDAV folder that holds an empty sync folder, has no write locks, keeps what is put (the lock
// file, folders made) and takes every upload but the one of the refused wallet.
class RefusingServer {
 public:
  nettest::ScriptedAnswer Answer(const nettest::RecordedRequest& request) {
    const std::string& target = request.target;
    const std::string& method = request.method;
    std::lock_guard lock(mutex_);
    if (method == "PROPFIND" && target == "/dav/") return {207, {}, Listing({"/dav/", "/dav/Lockvale/"}), {}};
    if (method == "PROPFIND" && target == "/dav/Lockvale/") return {207, {}, Listing({"/dav/Lockvale/"}), {}};
    if (method == "PUT" && target == "/dav/Lockvale/refused.lockvale4") return {403, {}, "refused", {}};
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
    return {405, {}, "", {}};  // no write locks, nothing else
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> stored_;
};

class CliSyncRefusedTest : public ::testing::Test {
 protected:
  std::filesystem::path Wallet(const std::string& name) const { return home_.Path() / "wallets" / name; }
  RunResult Sync(const std::string& url, const std::vector<std::string>& wallets) const {
    std::vector<std::string> args = {"sync"};
    std::string input;
    for (const std::string& name : wallets) {
      args.push_back(Wallet(name).string());
      input += std::string(kMaster) + "\n";
    }
    args.insert(args.end(), {"--url", url, "--password-stdin"});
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

}  // namespace
}  // namespace synctest
