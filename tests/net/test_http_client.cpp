// The HTTP client's request and perform rules against the scripted server: attempts and pauses,
// credentials asked on 401, escaping, .local. hosts, cancel, and the transport's result codes.

#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <thread>

#include "NetTestSupport.h"
#include "ScriptedHttpServer.h"
#include "net/CWebDavNetworkDelegate.h"
#include "support/TempDir.h"

namespace nettest {
namespace {

using namespace std::chrono_literals;

// Builds a scripted answer from a status, a body and raw header lines, with the last member left
// empty. Tests that need a stall set stallAfter on the result.
ScriptedAnswer Status(int status, std::string body = {}, std::vector<std::string> headers = {}) {
  return ScriptedAnswer{status, std::move(headers), std::move(body), std::nullopt};
}

// A 401 with a Basic challenge, so a client that has credentials, or can ask for them, answers it.
ScriptedAnswer Unauthorized() {
  return Status(401, "no", {"WWW-Authenticate: Basic realm=\"tests\""});
}

class HttpClientTest : public ::testing::Test {
 protected:
  // A WebDAV transport on the scripted server; the source has no credentials unless given.
  std::unique_ptr<CWebDavNetworkDelegate> Transport(ScriptedHttpServer& server, const std::string& user = {},
                                                    const std::string& password = {}) {
    // source_ belongs to the fixture and is replaced on every call. The returned transport points
    // at the one made with it, which addresses /sync/ on the scripted server; empty user and
    // password mean no credentials.
    source_ = WebDavSource(server.Url("/sync/"), user, password);
    // install-1 is the identity that the lock tests expect as the lock's owner and as the lock
    // file's body.
    auto transport = std::make_unique<CWebDavNetworkDelegate>(CLV_String("install-1"), world_.Services());
    transport->source = source_.get();
    return transport;
  }

  // folder_ comes before world_ so the world can take its paths from the temporary folder.
  TempDir folder_;
  ClientWorld world_{folder_.Path()};
  std::unique_ptr<CLV_SyncOneSourceInfo> source_;
};

TEST_F(HttpClientTest, AnUnauthorizedPutIsSentOnceAndGives42) {
  // Sending refused credentials again and again counts failures against the account at servers
  // that lock it after a few: a 401 is final.
  ScriptedHttpServer server({Unauthorized()});
  auto transport = Transport(server, "alice", "not the password");
  // A 3000-byte wallet body.
  const std::string wallet(3000, 'w');

  EXPECT_EQ(transport->PutFile(CLV_String(server.Url("/sync/")), CLV_String("a.lockvale4"), Block(wallet),
                               CLV_SyncPutCondition::Always()),
            kLVSyncNotAuthorized);

  const auto requests = server.Requests();
  size_t withCredentials = 0;
  for (const auto& request : requests) {
    EXPECT_EQ(request.method, "PUT");
    // Counts requests carrying credentials. Exactly one may, because the 401 answering it is
    // final.
    withCredentials += request.HasHeader("authorization") ? 1 : 0;
  }
  EXPECT_EQ(withCredentials, 1u);
  EXPECT_LE(requests.size(), 2u);  // at most the library's first, anonymous, request besides
  // The fake clock recorded no pause: the refusal ends the upload at once.
  EXPECT_TRUE(world_.clock.Sleeps().empty());
}

TEST_F(HttpClientTest, CredentialsGivenForA401AreSentAtOnceWithoutAPause) {
  // The server takes only alice's right password.
  const std::string good = "Basic YWxpY2U6cmlnaHQ=";  // alice:right
  // Only the one right Authorization header gets a 200, so the request succeeds only if the
  // credentials obtained by asking are sent.
  ScriptedHttpServer server([&](const RecordedRequest& request, size_t) {
    return request.Header("authorization") == good ? Status(200, "contents") : Unauthorized();
  });
  AskingClient client(world_.Services());
  // One queued answer. asked counts how often the client asked for credentials.
  client.answers = {{"alice", "right"}};

  CLVUT_AppendBufferDataSource sink;
  EXPECT_EQ(client.Get(sink, CLV_String(server.Url("/sync/file")), false), 0);

  EXPECT_EQ(client.LastStatus(), 200);
  EXPECT_EQ(Text(sink.Contents()), "contents");
  EXPECT_EQ(client.asked, 1);
  EXPECT_TRUE(world_.clock.Sleeps().empty());
  // The last request carries the asked credentials, sent right after the 401 without a pause.
  EXPECT_EQ(server.Requests().back().Header("authorization"), good);
}

TEST_F(HttpClientTest, WrongCredentialsAreAskedAgainAtOnceAndADeclineEndsTheRequest) {
  ScriptedHttpServer server({Unauthorized()});
  AskingClient client(world_.Services());
  // Two wrong answers are queued. When the queue is empty the third ask is declined, so asked ends
  // at 3 and exactly two requests carry credentials.
  client.answers = {{"alice", "wrong"}, {"alice", "wrong again"}};

  CLVUT_AppendBufferDataSource sink;
  // Get still returns 0: the transfer itself worked, and the final 401 is left in LastStatus.
  EXPECT_EQ(client.Get(sink, CLV_String(server.Url("/sync/file")), false), 0);
  EXPECT_EQ(client.LastStatus(), 401);

  // Each answer was tried once, at once; the decline that followed ended the request.
  size_t withCredentials = 0;
  for (const auto& request : server.Requests()) withCredentials += request.HasHeader("authorization") ? 1 : 0;
  EXPECT_EQ(withCredentials, 2u);
  EXPECT_TRUE(world_.clock.Sleeps().empty());
  EXPECT_EQ(client.asked, 3);
}

struct RetryCase {
  // The statuses the server answers with, in order, then the expected result, the last status, the
  // number of requests sent and the number of pauses taken.
  const char* name;
  std::vector<int> statuses;
  int32_t expectedResult;
  int32_t expectedStatus;
  size_t expectedRequests;
  size_t expectedPauses;
};

// Test names carry the case's name, not its bytes.
void PrintTo(const RetryCase& c, std::ostream* os) {
  *os << c.name;
}

class RetryTest : public HttpClientTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(RetryTest, GetFileRetriesServerErrorsOnly) {
  const RetryCase& c = GetParam();
  std::vector<ScriptedAnswer> script;
  // Only a 200 carries the wallet body, so the contents show which answer the download ended on.
  for (int status : c.statuses) script.push_back(Status(status, status == 200 ? "wallet bytes" : "busy"));
  ScriptedHttpServer server(script);
  auto transport = Transport(server);

  CLV_MemoryBlock contents;
  std::string etag;
  EXPECT_EQ(transport->GetFile(CLV_String(server.Url("/sync/")), CLV_String("w.lockvale4"), contents, etag),
            c.expectedResult);
  EXPECT_EQ(transport->LastStatus(), c.expectedStatus);
  // The requests show how much of the script was used: in FourBusy the fifth answer, a 200, is
  // never reached.
  EXPECT_EQ(server.Requests().size(), c.expectedRequests);
  EXPECT_EQ(world_.clock.Sleeps().size(), c.expectedPauses);
  // Every pause between attempts is 4000 ms.
  for (auto pause : world_.clock.Sleeps()) EXPECT_EQ(pause, 4000ms);
  // Contents are kept only for a 200; any other final status leaves them empty.
  EXPECT_EQ(Text(contents), c.expectedStatus == 200 ? "wallet bytes" : "");
}

// 500, 502, 503 and 504 are retried, at most four requests with three pauses. After four busy
// answers the result is the refusal LVSyncRefusal(503). 404 gives kLVSyncOK with no contents. 403
// and 501 end at the first answer.
INSTANTIATE_TEST_SUITE_P(
    Statuses, RetryTest,
    ::testing::Values(RetryCase{"ThreeBusyThenOk", {503, 503, 503, 200}, kLVSyncOK, 200, 4, 3},
                      RetryCase{"FourBusy", {503, 503, 503, 503, 200}, LVSyncRefusal(503), 503, 4, 3},
                      RetryCase{"EachGatewayError", {500, 502, 504, 200}, kLVSyncOK, 200, 4, 3},
                      RetryCase{"MissingIsNotRetried", {404, 200}, kLVSyncOK, 404, 1, 0},
                      RetryCase{"ForbiddenIsNotRetried", {403, 200}, kLVSyncRefusedForbidden, 403, 1, 0},
                      RetryCase{"OtherServerErrorIsNotRetried", {501, 200}, LVSyncRefusal(501), 501, 1, 0}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(HttpClientTest, ARetriedPutSendsTheWholeBodyAgain) {
  ScriptedHttpServer server({Status(503), Status(201)});
  auto transport = Transport(server);
  std::string wallet;
  // The digits of 0 to 19999 run together, 10 + 180 + 2700 + 36000 + 50000 = 88890 bytes. Unlike a
  // repeated byte, any part resent out of place would not compare equal.
  for (int i = 0; i < 20000; ++i) wallet += std::to_string(i);

  EXPECT_EQ(transport->PutFile(CLV_String(server.Url("/sync/")), CLV_String("w.lockvale4"), Block(wallet),
                               CLV_SyncPutCondition::Always()),
            kLVSyncOK);
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  // Comparing with == inside EXPECT_TRUE keeps the 88890-byte strings out of a failure message,
  // which shows only the size.
  EXPECT_TRUE(requests[0].body == wallet) << requests[0].body.size() << " bytes";
  EXPECT_TRUE(requests[1].body == wallet) << requests[1].body.size() << " bytes";
}

TEST_F(HttpClientTest, FileNamesArePercentEncodedAndTheFolderIsLeftAlone) {
  ScriptedHttpServer server({Status(200, "x")});
  auto transport = Transport(server);
  CLV_MemoryBlock contents;
  std::string etag;

  ASSERT_EQ(transport->GetFile(CLV_String(server.Url("/sync/")), CLV_String("my wallet #2.lockvale4"),
                               contents, etag),
            kLVSyncOK);
  ASSERT_EQ(transport->DeleteFile(CLV_String(server.Url("/sync/")), CLV_String("a&b?.lockvale4")), kLVSyncOK);
  const auto requests = server.Requests();
  // In the first name space becomes %20 and '#' becomes %23. In the second, '&' becomes %26 and
  // '?' becomes %3F. The folder part /sync/ is sent as given.
  EXPECT_EQ(requests[0].target, "/sync/my%20wallet%20%232.lockvale4");
  EXPECT_EQ(requests[1].target, "/sync/a%26b%3F.lockvale4");
}

TEST(EscapeLastSegment, EncodesOnlyWhatFollowsTheLastSlashOrItsQuestionMark) {
  // Pairs of input and expected output. Only what follows the last slash is escaped, so a folder
  // with a space stays as it is. After a '?' in the last segment only the query is escaped, with
  // '=' becoming %3D. A bare host, a trailing slash or a string without a slash come back
  // unchanged. A literal '%' becomes %25, so an escape already present is escaped again.
  const std::pair<const char*, const char*> cases[] = {
      {"http://h/dir/a b.lockvale4", "http://h/dir/a%20b.lockvale4"},
      {"http://h/my dir/a", "http://h/my dir/a"},
      {"http://h/d/x?name=a b", "http://h/d/x?name%3Da%20b"},
      {"http://h", "http://h"},
      {"http://h/dir/", "http://h/dir/"},
      {"http://h/d/%41", "http://h/d/%2541"},
      {"no-slash name", "no-slash name"},
  };
  for (const auto& [url, expected] : cases) EXPECT_EQ(CProcUrl::EscapeLastSegment(url), expected) << url;
}

TEST_F(HttpClientTest, APostSendsItsBodyAndCollectsTheAnswer) {
  // One busy answer comes first, so the POST is sent twice, and both attempts must carry the same
  // form body.
  ScriptedHttpServer server({Status(503), Status(200, "oauth_token=t&oauth_token_secret=s")});
  CProcUrl client(world_.Services());
  CUT_BufferDataSource form(Block("a=1&b=two"));
  CLVUT_AppendBufferDataSource answer;
  // Returns 0 once the retry's 200 arrives. The answer sink then holds the 200's body.
  ASSERT_EQ(client.Post(form, CLV_String(server.Url("/1/oauth/access_token")), false, &answer), 0);
  EXPECT_EQ(Text(answer.Contents()), "oauth_token=t&oauth_token_secret=s");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& request : requests) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.body, "a=1&b=two");
  }
}

// Stands in for discovery. It records every name asked and resolves only the one device name the
// test uses, to the loopback address and port 5756; every other name fails. OwnName gives the name
// the transport sends as From.
class FakeDiscovery : public CLVDiscoveryLookup {
 public:
  bool ResolveHostAddress(const std::string& hostName, std::array<uint8_t, 4>& address,
                          uint16_t& port) override {
    asked.push_back(hostName);
    if (hostName != "Lucys-Phone.local.") return false;
    address = {127, 0, 0, 1};
    port = 5756;
    return true;
  }
  std::string OwnName() override { return "desk.local."; }

  std::vector<std::string> asked;
};

TEST_F(HttpClientTest, ADeviceHostIsSentToTheAddressDiscoveryFound) {
  // One answer header has an empty value, to check that it is still handed back.
  ScriptedHttpServer server({Status(200, "ok", {"Pid: device-7", "X-Empty:"})});
  FakeDiscovery discovery;
  CWebDavNetworkDelegate transport(CLV_String("install-1"), world_.Services(&discovery));
  // The request carries the transport's identity, its discovery name and a version as headers.
  transport.requestHeaders.Set(CLV_String("Pid"), transport.OwnIdentity());
  transport.requestHeaders.Set(CLV_String("From"), transport.OwnName());
  transport.requestHeaders.Set(CLV_String("Version"), CLV_String("1"));

  int32_t status = 0;
  CLV_KeyValueArray headers;
  CLV_MemoryBlock body;
  // The host is a .local. device name, and the scripted server's real port is written into the
  // URL.
  const std::string url = "http://Lucys-Phone.local.:" + std::to_string(server.Port()) + "/StartSync.cgi?n=1";
  ASSERT_EQ(transport.Get(CLV_String(url), status, headers, body), 0);

  // Discovery is asked once, for the host exactly as written in the URL, trailing dot included.
  EXPECT_EQ(discovery.asked, std::vector<std::string>{"Lucys-Phone.local."});
  EXPECT_EQ(status, 200);
  EXPECT_EQ(Text(body), "ok");
  // Answer headers are found whatever the case of their names.
  ASSERT_NE(headers.Find(CLV_String("pid")), nullptr);
  EXPECT_EQ(headers.Find(CLV_String("pid"))->ToStdString(), "device-7");
  ASSERT_NE(headers.Find(CLV_String("X-Empty")), nullptr);
  // A header with an empty value is kept as a present, empty entry.
  EXPECT_TRUE(headers.Find(CLV_String("X-Empty"))->IsEmpty());
  const auto request = server.Requests().at(0);
  // The path and query reach the server unchanged.
  EXPECT_EQ(request.target, "/StartSync.cgi?n=1");
  EXPECT_EQ(request.Header("pid"), "install-1");
  EXPECT_EQ(request.Header("from"), "desk.local.");
  EXPECT_EQ(request.Header("version"), "1");
}

TEST_F(HttpClientTest, DeviceGetHandsBackStatusAndHeadersButNoBodyForAFailure) {
  ScriptedHttpServer server({Status(404, "not here", {"Pid: device-7"})});
  auto transport = Transport(server);
  int32_t status = 0;
  CLV_KeyValueArray headers;
  CLV_MemoryBlock body = Block("stale");
  // Returns 0 because the request went through. The 404 and its headers are handed back, and the
  // stale body is cleared.
  ASSERT_EQ(transport->Get(CLV_String(server.Url("/StartSync.cgi")), status, headers, body), 0);
  EXPECT_EQ(status, 404);
  EXPECT_TRUE(body.IsEmpty());
  EXPECT_NE(headers.Find(CLV_String("Pid")), nullptr);
}

TEST_F(HttpClientTest, CancelInTheMiddleOfADownloadGives42AndTheNextRequestRunsNormally) {
  // A 4 MiB body that stalls after 64 KiB, so Cancel from the test thread reaches a download in
  // its middle.
  const std::string wallet(4 << 20, 'z');
  ScriptedHttpServer server([&](const RecordedRequest&, size_t index) {
    // Only the first request stalls; later requests get a short body.
    ScriptedAnswer answer = Status(200, index == 0 ? wallet : "after");
    if (index == 0) answer.stallAfter = 65536;
    return answer;
  });
  auto transport = Transport(server);

  int32_t result = -1;
  CLV_MemoryBlock contents;
  std::string etag;
  std::thread sync([&] {
    result = transport->GetFile(CLV_String(server.Url("/sync/")), CLV_String("w"), contents, etag);
  });
  // Waiting for the stall first makes sure the cancel lands on a transfer that is under way.
  ASSERT_TRUE(server.WaitUntilStalled());
  transport->Cancel();
  sync.join();

  EXPECT_EQ(result, kLVSyncNotAuthorized);  // 42: what a cancelled transfer gives
  // No partial contents are kept, and the cancelled request is not retried after a pause.
  EXPECT_TRUE(contents.IsEmpty());
  EXPECT_TRUE(world_.clock.Sleeps().empty());
  // The cancel ends only the request it hit: the next one runs normally.
  ASSERT_EQ(transport->GetFile(CLV_String(server.Url("/sync/")), CLV_String("w"), contents, etag), kLVSyncOK);
  EXPECT_EQ(Text(contents), "after");
}

// A cancel cuts the pause of its own request short; the next request's pauses are whole again.
TEST_F(HttpClientTest, AfterACancelledRequestTheNextOneStillPausesBetweenItsAttempts) {
  // The first request stalls after 100 bytes of a 1 MiB body, and every later request gets 503, so
  // the follow-up request uses up all its attempts.
  ScriptedHttpServer server([&](const RecordedRequest&, size_t index) {
    if (index > 0) return Status(503);
    ScriptedAnswer answer = Status(200, std::string(1 << 20, 'c'));
    answer.stallAfter = 100;
    return answer;
  });
  auto transport = Transport(server);
  CLV_MemoryBlock contents;
  std::string etag;
  int32_t result = -1;
  std::thread sync([&] {
    result = transport->GetFile(CLV_String(server.Url("/sync/")), CLV_String("w"), contents, etag);
  });
  ASSERT_TRUE(server.WaitUntilStalled());
  transport->Cancel();
  sync.join();
  ASSERT_EQ(result, kLVSyncNotAuthorized);

  EXPECT_NE(transport->GetFile(CLV_String(server.Url("/sync/")), CLV_String("w"), contents, etag), kLVSyncOK);
  // Every pause of the follow-up request is whole: kMaxAttempts - 1 pauses of 4000 ms, with
  // elapsed time equal to their sum. With four attempts that would be three pauses, 12000 ms.
  EXPECT_EQ(world_.clock.Sleeps(),
            std::vector<std::chrono::milliseconds>(CProcUrl::kMaxAttempts - 1, 4000ms));
  EXPECT_EQ(world_.clock.Elapsed(), (CProcUrl::kMaxAttempts - 1) * 4000ms) << "a pause was cut short";
}

TEST_F(HttpClientTest, CancelOfAClientRequestGivesTheAbortCode) {
  ScriptedHttpServer server([&](const RecordedRequest&, size_t) {
    ScriptedAnswer answer = Status(200, std::string(1 << 20, 'q'));
    answer.stallAfter = 100;
    return answer;
  });
  CProcUrl client(world_.Services());
  CLVUT_AppendBufferDataSource sink;
  int code = -1;
  // The plain client's Get runs on its own thread so the test thread can cancel it during the
  // stall.
  std::thread sync([&] { code = client.Get(sink, CLV_String(server.Url("/x")), false); });
  ASSERT_TRUE(server.WaitUntilStalled());
  client.Cancel();
  sync.join();
  // The client reports kCancelled. Its value is 42, the same number a transport gives as
  // kLVSyncNotAuthorized for a cancelled transfer.
  EXPECT_EQ(code, CProcUrl::kCancelled);
  EXPECT_EQ(code, 42);
}

struct ResultCase {
  const char* name;
  int status;
  // The expected results of listing, creating a folder, uploading, downloading and deleting, in
  // that order, when every request gets the case's status.
  int32_t list, create, put, get, remove;
};

// Test names carry the case's name, not its bytes.
void PrintTo(const ResultCase& c, std::ostream* os) {
  *os << c.name;
}

class ResultCodeTest : public HttpClientTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(ResultCodeTest, EachOperationMapsTheStatusAsTabled) {
  const ResultCase& c = GetParam();
  ScriptedHttpServer server(
      {Status(c.status, c.status / 100 == 2 ? "<?xml version=\"1.0\"?><multistatus/>" : "")});
  auto transport = Transport(server);
  const CLV_String url(server.Url("/sync/"));
  CLV_Array<CLV_String> names;
  CLV_MemoryBlock contents;
  std::string etag;
  // In the table, 404 gives 0 for the listing and the download but 2404 for the other three. 401
  // gives 42 everywhere. A 405 on the listing gives 61. A 412 on the upload gives 412. Every other
  // refusal is 2000 + status, as 507 becomes 2507.
  EXPECT_EQ(transport->ListFolder(url, names), c.list);
  EXPECT_EQ(transport->CreateFolder(url, CLV_String("Lockvale")), c.create);
  EXPECT_EQ(transport->PutFile(url, CLV_String("w"), Block("b"), CLV_SyncPutCondition::Always()), c.put);
  EXPECT_EQ(transport->GetFile(url, CLV_String("w"), contents, etag), c.get);
  EXPECT_EQ(transport->DeleteFile(url, CLV_String("w")), c.remove);
}

// What the server meant stays known: a refusal carries its status (2000 + status).
INSTANTIATE_TEST_SUITE_P(Statuses, ResultCodeTest,
                         ::testing::Values(ResultCase{"Ok", 200, 0, 0, 0, 0, 0},
                                           ResultCase{"MultiStatus", 207, 0, 0, 0, 0, 0},
                                           ResultCase{"Missing", 404, 0, 2404, 2404, 0, 2404},
                                           ResultCase{"Unauthorized", 401, 42, 42, 42, 42, 42},
                                           ResultCase{"Forbidden", 403, 2403, 2403, 2403, 2403, 2403},
                                           ResultCase{"NotAllowed", 405, 61, 2405, 2405, 2405, 2405},
                                           ResultCase{"Conflict", 409, 2409, 2409, 2409, 2409, 2409},
                                           ResultCase{"PreconditionFailed", 412, 2412, 2412, 412, 2412, 2412},
                                           ResultCase{"ServerFull", 507, 2507, 2507, 2507, 2507, 2507}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(HttpClientTest, AFailedTransferGivesEachOperationsFailureCode) {
  // Nobody listens on the port of a server that was stopped.
  std::string url;
  {
    // The server lives only inside this block. Once it is destroyed nothing listens on its port,
    // so every connection is refused.
    ScriptedHttpServer gone({Status(200)});
    url = gone.Url("/sync/");
  }
  source_ = WebDavSource(url, "", "");
  CWebDavNetworkDelegate transport(CLV_String("install-1"), world_.Services());
  transport.source = source_.get();
  CLV_Array<CLV_String> names;
  CLV_MemoryBlock contents;
  std::string etag;
  int32_t status = 0;
  CLV_KeyValueArray headers;
  // Each says what failed: nothing accepts the connection.
  const int32_t refused = LVSyncTransferFailure(CURLE_COULDNT_CONNECT);
  EXPECT_EQ(transport.ListFolder(CLV_String(url), names), refused);
  EXPECT_EQ(transport.CreateFolder(CLV_String(url), CLV_String("Lockvale")), refused);
  EXPECT_EQ(transport.PutFile(CLV_String(url), CLV_String("w"), Block("b"), CLV_SyncPutCondition::Always()),
            refused);
  EXPECT_EQ(transport.GetFile(CLV_String(url), CLV_String("w"), contents, etag), refused);
  EXPECT_EQ(transport.DeleteFile(CLV_String(url), CLV_String("w")), refused);
  // The raw Get hands back the library's own code for the failed connection, not a sync result.
  EXPECT_EQ(transport.Get(CLV_String(url), status, headers, contents), CURLE_COULDNT_CONNECT);
  EXPECT_EQ(transport.NotifyFindDevice(1), 3);
}

struct ConditionCase {
  const char* name;
  CLV_SyncPutCondition condition;
  const char* header;  // lower-case name of the precondition header sent, or "" for none
  const char* value;
};

// Test names carry the case's name, not its bytes.
void PrintTo(const ConditionCase& c, std::ostream* os) {
  *os << c.name;
}

class ConditionTest : public HttpClientTest, public ::testing::WithParamInterface<ConditionCase> {};

TEST_P(ConditionTest, UploadsCarryTheirPreconditionAndA412IsHandedOn) {
  const ConditionCase& c = GetParam();
  // Every request, whatever its method, gets 412. The loop that follows keeps only the PUTs.
  ScriptedHttpServer server({Status(412)});
  auto transport = Transport(server);
  const int32_t result =
      transport->PutFile(CLV_String(server.Url("/sync/")), CLV_String("w"), Block("bytes"), c.condition);
  EXPECT_EQ(result, kLVSyncPreconditionFailed);
  // The server has no locks (it refuses them too), so the upload carries the precondition alone.
  std::vector<RecordedRequest> puts;
  for (const auto& request : server.Requests()) {
    if (request.method == "PUT") puts.push_back(request);
  }
  ASSERT_EQ(puts.size(), 1u);  // a refused precondition is not retried
  const RecordedRequest& request = puts.front();
  // The header a case names must carry its value, and the other header must be absent. A case with
  // "" checks that both are absent.
  for (const char* header : {"if-match", "if-none-match"}) {
    if (std::string(header) == c.header) {
      EXPECT_EQ(request.Header(header), c.value);
    } else {
      EXPECT_FALSE(request.HasHeader(header)) << header;
    }
  }
}

// OnlyIfAbsent sends If-None-Match: *, and a strong ETag goes into If-Match as given. An empty
// ETag and Always send no precondition.
INSTANTIATE_TEST_SUITE_P(
    Conditions, ConditionTest,
    ::testing::Values(ConditionCase{"Absent", CLV_SyncPutCondition::OnlyIfAbsent(), "if-none-match", "*"},
                      ConditionCase{"StrongETag", CLV_SyncPutCondition::OnlyIfETag("\"12-abc\""), "if-match",
                                    "\"12-abc\""},
                      ConditionCase{"NoETag", CLV_SyncPutCondition::OnlyIfETag(""), "", ""},
                      ConditionCase{"Unconditional", CLV_SyncPutCondition::Always(), "", ""}),
    [](const auto& param) { return std::string(param.param.name); });

struct LockCase {
  const char* name;
  int lockStatus;  // with a lock token unless 423
  int getStatus;
  // The methods the server should see, in the order it sees them.
  std::vector<std::string> methods;
  int32_t result;
  bool putChecksAbsence;  // the upload still says If-None-Match
};

// Test names carry the case's name, not its bytes.
void PrintTo(const LockCase& c, std::ostream* os) {
  *os << c.name;
}

class LockedCreationTest : public HttpClientTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(LockedCreationTest, TheLockFileIsCreatedUnderAWriteLock) {
  const LockCase& c = GetParam();
  // The lock token in the form the Lock-Token header carries it. The upload wraps it in
  // parentheses in If, and UNLOCK sends it back as it is.
  const std::string token = "<opaquelocktoken:5e1f-77>";
  ScriptedHttpServer server([&](const RecordedRequest& request, size_t) {
    // A 423 answers LOCK without a token; any other lock status comes with the token.
    if (request.method == "LOCK")
      return c.lockStatus == 423 ? Status(423) : Status(c.lockStatus, "<prop/>", {"Lock-Token: " + token});
    // The GET's status tells whether the lock file exists: 404 absent, 200 present with another
    // owner.
    if (request.method == "GET") return Status(c.getStatus, "someone");
    if (request.method == "PUT") return Status(201);
    return Status(204);
  });
  auto transport = Transport(server);
  EXPECT_EQ(transport->PutFile(CLV_String(server.Url("/sync/")), CLV_String("SyncLockFile.txt"),
                               Block("install-1"), CLV_SyncPutCondition::OnlyIfAbsent()),
            c.result);

  const auto requests = server.Requests();
  std::vector<std::string> methods;
  for (const auto& request : requests) {
    methods.push_back(request.method);
    // Every request, LOCK included, is aimed at the lock file itself.
    EXPECT_EQ(request.target, "/sync/SyncLockFile.txt");
  }
  EXPECT_EQ(methods, c.methods);
  // The LOCK asks for 60 seconds and an exclusive lock, and names the installation's identity as
  // owner.
  EXPECT_EQ(requests[0].Header("timeout"), "Second-60");
  EXPECT_NE(requests[0].body.find("<D:owner>install-1</D:owner>"), std::string::npos) << requests[0].body;
  EXPECT_NE(requests[0].body.find("<D:exclusive/>"), std::string::npos) << requests[0].body;
  for (const auto& request : requests) {
    if (request.method == "PUT") {
      EXPECT_EQ(request.Header("if"), "(" + token + ")");
      EXPECT_EQ(request.HasHeader("if-none-match"), c.putChecksAbsence);
      EXPECT_EQ(request.body, "install-1");
    }
    if (request.method == "UNLOCK") {
      EXPECT_EQ(request.Header("lock-token"), token);
    }
  }
}

// A 200 on an absent file: GET confirms absence, PUT still sends If-None-Match, then UNLOCK. A 201
// means the LOCK itself made the file: no GET and no If-None-Match. An existing file is unlocked
// without being written. A 423 is followed by a PROPFIND and no UNLOCK.
INSTANTIATE_TEST_SUITE_P(
    Answers, LockedCreationTest,
    ::testing::Values(
        LockCase{"LockOnAbsentFile", 200, 404, {"LOCK", "GET", "PUT", "UNLOCK"}, kLVSyncOK, true},
        LockCase{"LockCreatedTheFile", 201, 404, {"LOCK", "PUT", "UNLOCK"}, kLVSyncOK, false},
        LockCase{"FileAlreadyThere", 200, 200, {"LOCK", "GET", "UNLOCK"}, kLVSyncPreconditionFailed, false},
        LockCase{
            "AnotherComputerIsLocking", 423, 404, {"LOCK", "PROPFIND"}, kLVSyncPreconditionFailed, false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(HttpClientTest, ADeleteRefusedByAnotherComputersPassingLockIsTriedAgainAfterAPause) {
  // Two refusals while another computer checks the lock file, then the delete goes through.
  std::atomic<int> deletes = 0;
  // The count lives outside the handler, which runs on the server's side; it is atomic so the
  // handler can change it safely from there.
  ScriptedHttpServer server([&deletes](const RecordedRequest& request, size_t) {
    if (request.method == "PROPFIND") return Status(207, "<D:multistatus xmlns:D=\"DAV:\"/>");
    // The first two DELETEs are refused as locked, and the third succeeds.
    return ++deletes <= 2 ? Status(423) : Status(204);
  });
  auto transport = Transport(server);
  EXPECT_EQ(transport->DeleteFile(CLV_String(server.Url("/sync/")), CLV_String("SyncLockFile.txt")),
            kLVSyncOK);
  std::vector<std::string> methods;
  for (const auto& request : server.Requests()) methods.push_back(request.method);
  // Each refused DELETE is followed by a PROPFIND and a 200 ms pause before the next try. Here
  // that is three deletes, two PROPFINDs and two pauses.
  EXPECT_EQ(methods, (std::vector<std::string>{"DELETE", "PROPFIND", "DELETE", "PROPFIND", "DELETE"}));
  EXPECT_EQ(world_.clock.Sleeps(), (std::vector<std::chrono::milliseconds>{200ms, 200ms}));
}

TEST_F(HttpClientTest, ADeleteStillLockedAfterItsRetriesFails) {
  ScriptedHttpServer server([](const RecordedRequest& request, size_t) {
    if (request.method == "PROPFIND") return Status(207, "<D:multistatus xmlns:D=\"DAV:\"/>");
    // Every DELETE stays locked, so the retries run out.
    return Status(423);
  });
  auto transport = Transport(server);
  EXPECT_EQ(transport->DeleteFile(CLV_String(server.Url("/sync/")), CLV_String("SyncLockFile.txt")),
            kLVSyncRefusedLocked);
  // One pause for each retry, kLockedDeleteRetries in all, before kLVSyncRefusedLocked is
  // reported.
  EXPECT_EQ(world_.clock.Sleeps().size(), static_cast<size_t>(CWebDavNetworkDelegate::kLockedDeleteRetries));
}

TEST_F(HttpClientTest, ADownloadHandsBackTheETagAsSentAndNoneWhenTheServerGivesNone) {
  ScriptedHttpServer server([](const RecordedRequest& request, size_t) {
    // Only a target ending in "tagged" gets an ETag, a weak one.
    if (request.target.ends_with("tagged")) return Status(200, "a", {"ETag: W/\"5-x\""});
    return Status(200, "b");
  });
  auto transport = Transport(server);
  CLV_MemoryBlock contents;
  // etag starts with a leftover value, so the test can see it overwritten or cleared.
  std::string etag = "left over";
  ASSERT_EQ(transport->GetFile(CLV_String(server.Url("/sync/")), CLV_String("tagged"), contents, etag),
            kLVSyncOK);
  // The weak tag is handed back as sent, W/ prefix included.
  EXPECT_EQ(etag, "W/\"5-x\"");
  ASSERT_EQ(transport->GetFile(CLV_String(server.Url("/sync/")), CLV_String("plain"), contents, etag),
            kLVSyncOK);
  // Without an ETag in the answer the leftover value is cleared to empty.
  EXPECT_EQ(etag, "");
  // Without an ETag the wallet goes back unconditionally.
  ASSERT_EQ(transport->PutFile(CLV_String(server.Url("/sync/")), CLV_String("plain"), contents,
                               CLV_SyncPutCondition::OnlyIfETag(etag)),
            kLVSyncOK);
  // An empty ETag makes OnlyIfETag send no If-Match.
  EXPECT_FALSE(server.Requests().back().HasHeader("if-match"));
}

// A weak ETag is waited on until the server gives the same tag strong, which the upload then
// sends; a changed file is reported without uploading; a server whose tags stay weak gets the
// upload without a condition.
struct WeakETagCase {
  const char* name;
  std::vector<std::string> headTags;  // the ETag each HEAD answers ("" for none; the last repeats)
  int headStatus;
  int32_t result;
  const char* ifMatch;  // sent with the PUT; nullptr: no PUT at all; "": PUT without If-Match
  // How many pauses of kWeakETagSettle the upload takes.
  size_t pauses;
};

void PrintTo(const WeakETagCase& c, std::ostream* os) {
  *os << c.name;
}

class WeakETagTest : public HttpClientTest, public ::testing::WithParamInterface<WeakETagCase> {};

TEST_P(WeakETagTest, TheUploadWaitsForTheStrongTag) {
  const WeakETagCase& c = GetParam();
  // Counts the HEADs answered so far, so that each one takes the next scripted tag.
  size_t heads = 0;
  ScriptedHttpServer server([&](const RecordedRequest& request, size_t) {
    // Every method but HEAD, the PUT included, gets 204.
    if (request.method != "HEAD") return Status(204);
    // std::min holds the index at the last tag once the list is used up, so tags {a, b} give a, b,
    // b and so on.
    const std::string tag = c.headTags[std::min(heads++, c.headTags.size() - 1)];
    // An empty tag means the HEAD answer has no ETag header.
    return Status(c.headStatus, "", tag.empty() ? std::vector<std::string>{} : std::vector{"ETag: " + tag});
  });
  auto transport = Transport(server);
  EXPECT_EQ(transport->PutFile(CLV_String(server.Url("/sync/")), CLV_String("w.lockvale4"), Block("merged"),
                               CLV_SyncPutCondition::OnlyIfETag("W/\"5-abc\"")),
            c.result);
  std::vector<RecordedRequest> puts;
  for (const auto& request : server.Requests()) {
    // Every request, HEADs included, is aimed at the wallet file.
    EXPECT_EQ(request.target, "/sync/w.lockvale4");
    if (request.method == "PUT") puts.push_back(request);
  }
  if (c.ifMatch == nullptr) {
    EXPECT_TRUE(puts.empty());
  } else {
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(puts[0].Header("if-match"), c.ifMatch);
    // Header would give "" whether the header is empty or absent, so HasHeader tells a PUT without
    // If-Match from one with an empty value.
    EXPECT_EQ(puts[0].HasHeader("if-match"), std::string(c.ifMatch) != "");
  }
  EXPECT_EQ(world_.clock.Sleeps().size(), c.pauses);
  for (auto pause : world_.clock.Sleeps()) EXPECT_EQ(pause, CWebDavNetworkDelegate::kWeakETagSettle);
}

// The upload's condition is the weak tag W/"5-abc". The same value strong is sent at once. Weak
// then strong takes one pause, then sends the strong tag. Another tag, weak or strong, or a 404,
// fails without a PUT or a pause. A tag that stays weak takes one pause and uploads without a
// condition. No tag, or a 405 on HEAD, uploads without a condition and without a pause.
INSTANTIATE_TEST_SUITE_P(
    Tags, WeakETagTest,
    ::testing::Values(
        WeakETagCase{"StrongAlready", {"\"5-abc\""}, 200, kLVSyncOK, "\"5-abc\"", 0},
        WeakETagCase{"StrongAfterAWait", {"W/\"5-abc\"", "\"5-abc\""}, 200, kLVSyncOK, "\"5-abc\"", 1},
        WeakETagCase{"ChangedMeanwhile", {"\"6-def\""}, 200, kLVSyncPreconditionFailed, nullptr, 0},
        WeakETagCase{"ChangedWithinTheSecond", {"W/\"6-def\""}, 200, kLVSyncPreconditionFailed, nullptr, 0},
        WeakETagCase{"DeletedMeanwhile", {""}, 404, kLVSyncPreconditionFailed, nullptr, 0},
        WeakETagCase{"AlwaysWeak", {"W/\"5-abc\""}, 200, kLVSyncOK, "", 1},
        WeakETagCase{"HeadWithoutTag", {""}, 200, kLVSyncOK, "", 0},
        WeakETagCase{"HeadNotAllowed", {""}, 405, kLVSyncOK, "", 0}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(HttpClientTest, ATimedOutRequestIsNotTriedAgain) {
  // The server accepts the connection and never answers.
  ScriptedHttpServer server([](const RecordedRequest&, size_t) {
    // A silent answer: the connection is accepted and nothing is ever sent back.
    ScriptedAnswer silent;
    silent.silent = true;
    return silent;
  });
  // A copy of the services with a one-second stall timeout, so the stalled listing ends after
  // about a second.
  CProcUrlServices services = world_.Services();
  services.stallTimeout = std::chrono::seconds(1);
  source_ = WebDavSource(server.Url("/sync/"), "", "");
  CWebDavNetworkDelegate transport(CLV_String("install-1"), services);
  transport.source = source_.get();
  CLV_Array<CLV_String> names;
  EXPECT_EQ(transport.ListFolder(CLV_String(server.Url("/sync/")), names), kLVSyncTimedOut);
  // A timed-out request is sent once and is not followed by a pause.
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_TRUE(world_.clock.Sleeps().empty());
}

struct NotWebDavCase {
  const char* name;
  ScriptedAnswer answer;
};

void PrintTo(const NotWebDavCase& c, std::ostream* os) {
  *os << c.name;
}

class NotWebDavTest : public HttpClientTest, public ::testing::WithParamInterface<NotWebDavCase> {};

TEST_P(NotWebDavTest, AListingThatIsNoMultistatusIsRefused) {
  ScriptedHttpServer server({GetParam().answer});
  auto transport = Transport(server);
  CLV_Array<CLV_String> names;
  EXPECT_EQ(transport->ListFolder(CLV_String(server.Url("/sync/")), names), kLVSyncNotWebDav);
  // A refused listing hands back no names at all.
  EXPECT_EQ(names.Count(), 0u);
}

// A multistatus cut off after its first href, with none of its elements closed.
const std::string kCutListing =
    "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/sync/</D:href>";

// A web page, junk sent with a 207, a cut-off listing, a 405 and a 501: each must be refused as
// not WebDAV.
INSTANTIATE_TEST_SUITE_P(
    Answers, NotWebDavTest,
    ::testing::Values(NotWebDavCase{"WebPage", Status(200, "<!DOCTYPE html><html><body>Welcome</body></html>",
                                                      {"Content-Type: text/html"})},
                      NotWebDavCase{"JunkAsMultistatus", Status(207, "\x01\x02 not xml at all")},
                      NotWebDavCase{"CutOffMultistatus", Status(207, kCutListing)},
                      NotWebDavCase{"MethodNotAllowed", Status(405, "<html>no</html>")},
                      NotWebDavCase{"MethodNotImplemented", Status(501)}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(HttpClientTest, AListingLargerThanAnyFolderOfWalletsIsCutOff) {
  // Whole response elements are appended until the text is larger than kMaxListingBytes.
  std::string huge = "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\">";
  const std::string response =
      "<D:response><D:href>/sync/w.lockvale4</D:href><D:propstat><D:prop/></D:propstat></D:response>";
  while (huge.size() <= CProcUrl::kMaxListingBytes) huge += response;
  // The closing tag keeps the listing well formed, so only its size can cause the refusal.
  huge += "</D:multistatus>";
  ScriptedHttpServer server({Status(207, huge)});
  auto transport = Transport(server);
  CLV_Array<CLV_String> names;
  EXPECT_EQ(transport->ListFolder(CLV_String(server.Url("/sync/")), names), kLVSyncListingTooLarge);
  // Nothing of the oversized listing is handed back.
  EXPECT_EQ(names.Count(), 0u);
}

TEST_F(HttpClientTest, ADownloadLargerThanAnyWalletIsADamagedCopyAndStopsAtTheLimit) {
  // A hostile or broken server answering a wallet's GET with more than any wallet can have.
  std::string endless(256 * 1024, 'x');
  ScriptedHttpServer server({Status(200, endless)});
  auto transport = Transport(server);
  transport->SetLargestDownload(64 * 1024);
  CLV_MemoryBlock contents = Block("stale");
  std::string etag = "stale";
  EXPECT_EQ(transport->GetFile(CLV_String(server.Url("/sync/")), CLV_String("w.lockvale4"), contents, etag),
            kLVSyncSourceCopyDamaged);
  EXPECT_TRUE(contents.IsEmpty());
  // Both the stale contents and the stale etag are cleared.
  EXPECT_TRUE(etag.empty());
  // A file within the limit still arrives whole.
  transport->SetLargestDownload(endless.size());
  // With the limit equal to the body's 262144 bytes the file arrives whole.
  ASSERT_EQ(transport->GetFile(CLV_String(server.Url("/sync/")), CLV_String("w.lockvale4"), contents, etag),
            kLVSyncOK);
  EXPECT_TRUE(Text(contents) == endless);
}

TEST_F(HttpClientTest, FoldersAreAddressedWithATrailingSlash) {
  ScriptedHttpServer server({Status(201)});
  auto transport = Transport(server);
  // A slash is appended to "Lockvale". A name that already ends in a slash gets no second one. The
  // space in the folder name is escaped.
  EXPECT_EQ(transport->CreateFolder(CLV_String(server.Url("/sync/")), CLV_String("Lockvale")), kLVSyncOK);
  EXPECT_EQ(transport->CreateFolder(CLV_String(server.Url("/sync/")), CLV_String("my folder/")), kLVSyncOK);
  EXPECT_EQ(transport->DeleteFile(CLV_String(server.Url("/sync/")), CLV_String("my folder/")), kLVSyncOK);
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].method, "MKCOL");
  EXPECT_EQ(requests[0].target, "/sync/Lockvale/");
  EXPECT_EQ(requests[1].target, "/sync/my%20folder/");
  EXPECT_EQ(requests[2].method, "DELETE");
  EXPECT_EQ(requests[2].target, "/sync/my%20folder/");
}

// A body collected piece by piece: every byte kept in order, the block reallocated only when its
// room doubles, and room made in advance only as far as the limit and the announced-room bound.
struct SinkCase {
  // One sink case: the announced length, the limit and the most room the block may have after the
  // first piece.
  const char* name;
  uint64_t announced;  // 0: no Content-Length
  size_t limit;        // SIZE_MAX: none
  size_t mostRoomAfterFirstPiece;
};

void PrintTo(const SinkCase& c, std::ostream* os) {
  *os << c.name;
}

class DownloadSinkTest : public ::testing::TestWithParam<SinkCase> {};

TEST_P(DownloadSinkTest, KeepsEveryByteAndReallocatesSeldom) {
  const SinkCase& c = GetParam();
  // 3 MiB + 17 = 3145745 bytes, written in 1000-byte pieces: 3145 full pieces and a last one of
  // 745.
  constexpr size_t kBody = 3 * 1024 * 1024 + 17;
  constexpr size_t kPiece = 1000;
  std::string body(kBody, '\0');
  // Bytes come from a multiplicative hash of their index, so a byte out of place changes the text.
  for (size_t i = 0; i < kBody; ++i) body[i] = static_cast<char>(i * 2654435761u >> 13);

  CLVUT_AppendBufferDataSource sink;
  if (c.limit != SIZE_MAX) sink.SetLimit(c.limit);
  ASSERT_TRUE(sink.Open(CUT_DataSource::kWriteFromStart));
  // An announcement of 0 stands for an answer without Content-Length.
  sink.ExpectLength(c.announced);
  size_t reallocations = 0;
  // storage starts null, so the first write always counts as one reallocation.
  const uint8_t* storage = nullptr;
  for (size_t at = 0; at < kBody; at += kPiece) {
    const size_t n = std::min(kPiece, kBody - at);
    // Every piece must be taken whole.
    ASSERT_EQ(sink.Write(body.data() + at, n), n) << at;
    if (at == 0) {
      EXPECT_LE(sink.Contents().Capacity(), c.mostRoomAfterFirstPiece);
    }
    // A change of the data pointer counts as a reallocation. From 4096 bytes of room, ten
    // doublings reach 4 MiB, which holds 3145745 bytes; with the first allocation that is 11,
    // within the bound of 14.
    if (sink.Contents().Bytes() != storage) ++reallocations;
    storage = sink.Contents().Bytes();
  }
  EXPECT_EQ(Text(sink.Contents()), body);
  // Doubling from the first piece's room to 3 MB takes a dozen steps at most; a block that grew
  // by its own bounded step was reallocated once every few pieces.
  EXPECT_LE(reallocations, 14u);
  // The body stays below every limit set, so the limit must not be reported as reached.
  EXPECT_FALSE(sink.LimitReached());
}

// With no announcement, or one that is too small, the room after the first piece stays within
// 4096. An exact announcement allows the whole body plus 256. A 1 TiB announcement is capped at
// kLargestAnnouncedRoom + 256, or at the 4 MiB limit + 256 when a limit is set.
INSTANTIATE_TEST_SUITE_P(
    Announced, DownloadSinkTest,
    ::testing::Values(SinkCase{"none", 0, SIZE_MAX, 4096},
                      SinkCase{"exact", 3 * 1024 * 1024 + 17, SIZE_MAX, 3 * 1024 * 1024 + 17 + 256},
                      SinkCase{"too_small", 10, SIZE_MAX, 4096},
                      SinkCase{"hostile_without_limit", uint64_t{1} << 40, SIZE_MAX,
                               CLVUT_AppendBufferDataSource::kLargestAnnouncedRoom + 256},
                      SinkCase{"hostile_within_limit", uint64_t{1} << 40, 4 * 1024 * 1024,
                               4 * 1024 * 1024 + 256}),
    [](const ::testing::TestParamInfo<SinkCase>& tested) { return std::string(tested.param.name); });

TEST(DownloadSink, ALimitStillRefusesWhatPassesItAndAReopenedSinkStartsEmpty) {
  CLVUT_AppendBufferDataSource sink;
  // A limit of 2500 bytes, with 1 GiB announced below.
  sink.SetLimit(2500);
  ASSERT_TRUE(sink.Open(CUT_DataSource::kWriteFromStart));
  sink.ExpectLength(1 << 30);
  const std::string piece(1000, 'x');
  EXPECT_EQ(sink.Write(piece.data(), piece.size()), 1000u);
  EXPECT_EQ(sink.Write(piece.data(), piece.size()), 1000u);
  // The third piece would bring the total to 3000, past 2500. It is refused whole, 0 bytes are
  // taken, the limit is marked as reached and 2000 bytes remain.
  EXPECT_EQ(sink.Write(piece.data(), piece.size()), 0u);
  EXPECT_TRUE(sink.LimitReached());
  EXPECT_EQ(sink.Contents().Length(), 2000u);
  // Room stays within the limit plus 256, whatever the announcement says.
  EXPECT_LE(sink.Contents().Capacity(), 2500u + 256u);
  // A retry starts again from nothing, without the last response's announcement.
  ASSERT_TRUE(sink.Open(CUT_DataSource::kWriteFromStart));
  // Reopening clears the contents and the reached-limit mark.
  EXPECT_FALSE(sink.LimitReached());
  EXPECT_EQ(sink.Write("ab", 2), 2u);
  EXPECT_EQ(Text(sink.Contents()), "ab");
  // Room for two bytes plus at most 256 shows that the 1 GiB announcement was forgotten.
  EXPECT_LE(sink.Contents().Capacity(), 2u + 256u);
}

TEST_F(HttpClientTest, ALargeDownloadArrivesWhole) {
  // 3 MiB + 5 = 3145733 bytes from a hash of the index, so any misplaced byte would show.
  std::string wallet(3 * 1024 * 1024 + 5, '\0');
  for (size_t i = 0; i < wallet.size(); ++i) wallet[i] = static_cast<char>(i * 40503u >> 7);
  ScriptedHttpServer server({Status(200, wallet)});
  CProcUrl client(world_.Services());
  CLVUT_AppendBufferDataSource sink;
  ASSERT_EQ(client.Get(sink, CLV_String(server.Url("/sync/w.lockvale4")), false), 0);
  EXPECT_EQ(client.LastStatus(), 200);
  // Comparing with == inside EXPECT_TRUE keeps the 3 MiB strings out of a failure message.
  EXPECT_TRUE(Text(sink.Contents()) == wallet);
  // Room was made from the announced length at once: at most its own bound of spare room.
  EXPECT_LE(sink.Contents().Capacity(), wallet.size() + 256u);
}

}  // namespace
}  // namespace nettest
