// The debug trace writes every transfer into the diagnostic log, and never a credential.

#include <gtest/gtest.h>

#include <ostream>

#include "NetTestSupport.h"
#include "ScriptedHttpServer.h"
#include "net/CLVTraceRedaction.h"
#include "net/CWebDavNetworkDelegate.h"
#include "runtime/CLV_System.h"
#include "support/TempDir.h"

namespace nettest {
namespace {

struct RedactionCase {
  const char* name;
  std::string text;
  std::string expected;
};

// Test names carry the case's name, not its bytes.
void PrintTo(const RedactionCase& c, std::ostream* os) {
  *os << c.name;
}

class RedactionTest : public ::testing::TestWithParam<RedactionCase> {};

TEST_P(RedactionTest, CredentialsBecomeStars) {
  EXPECT_EQ(LVRedactTrace(GetParam().text, {"pa55word", "consumer-secret", ""}), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RedactionTest,
    ::testing::Values(
        RedactionCase{"AuthorizationHeader",
                      "PUT /a HTTP/1.1\r\nAuthorization: Basic YWxpY2U6cGE1NXdvcmQ=\r\nHost: h\r\n",
                      "PUT /a HTTP/1.1\r\nAuthorization: ***\r\nHost: h\r\n"},
        RedactionCase{"HeaderNamesInAnyCase", "proxy-AUTHORIZATION: Digest username=\"a\", response=\"f00\"",
                      "proxy-AUTHORIZATION: ***"},
        RedactionCase{"UrlPassword", "Connected to https://alice:hunter2@dav.example.org/x?y=1 now",
                      "Connected to https://alice:***@dav.example.org/x?y=1 now"},
        RedactionCase{"UrlWithoutPassword", "GET http://alice@h/a:b@c", "GET http://alice@h/a:b@c"},
        RedactionCase{"OAuthSignatureInQuery", "GET /1/files?oauth_signature=k%26s&oauth_token=t HTTP/1.1",
                      "GET /1/files?oauth_signature=***&oauth_token=*** HTTP/1.1"},
        RedactionCase{"OAuthSecretInBody", "oauth_token_secret=95grkd9&oauth_token=abc",
                      "oauth_token_secret=***&oauth_token=***"},
        RedactionCase{"OAuthHeaderForm", "OAuth oauth_signature=\"k%26s\", oauth_nonce=\"1\"",
                      "OAuth oauth_signature=\"***\", oauth_nonce=\"1\""},
        RedactionCase{"KnownSecretsAnywhere", "body: pa55word and consumer-secret", "body: *** and ***"},
        RedactionCase{"NothingSecret", "HTTP/1.1 207 Multi-Status", "HTTP/1.1 207 Multi-Status"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(PrintableTrace, ControlBytesAndBrokenUtf8BecomeDots) {
  EXPECT_EQ(LVPrintableTrace(std::string("a\0b\tc\r\n\x7f\xC3\xA9\xff\xC3", 12)), "a.b\tc\r\n.\xC3\xA9..");
}

// The diagnostic log of this test, read back as UTF-8 (it is written in UTF-16LE).
std::string ReadLog(const std::filesystem::path& path) {
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  std::u16string units;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2)
    units.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
  return CLV_String::FromUtf16(units).ToStdString();
}

class LogToFile {
 public:
  explicit LogToFile(const std::filesystem::path& path) {
    CLV_System::SetLogFile(path);
    CLV_System::SetLogFlags(true, false);
  }
  ~LogToFile() { CLV_System::SetLogFlags(false, false); }
};

TEST(DebugTrace, TransfersAreLoggedWithoutCredentials) {
  const std::string password = "S3cret pw!";
  const std::string basic = "Basic YWxpY2U6UzNjcmV0IHB3IQ==";  // alice:S3cret pw!
  ScriptedHttpServer server([&](const RecordedRequest& request, size_t) {
    if (request.Header("authorization") != basic)
      return ScriptedAnswer{401, {"WWW-Authenticate: Basic realm=\"t\""}, "who?", std::nullopt};
    return ScriptedAnswer{200, {}, "oauth_token_secret=tok-secret-9&oauth_token=tok", std::nullopt};
  });
  TempDir folder;
  LogToFile log(folder / "lvlog.txt");
  ClientWorld world(folder.Path());
  auto source = WebDavSource(server.Url("/"), "alice", password);
  CWebDavNetworkDelegate transport(CLV_String("install-1"), world.Services(nullptr, true));
  transport.source = source.get();

  CLV_MemoryBlock contents;
  std::string etag;
  ASSERT_EQ(transport.GetFile(CLV_String(server.Url("/sync/")), CLV_String("w"), contents, etag), kLVSyncOK);
  ASSERT_EQ(transport.PutFile(CLV_String(server.Url("/sync/")), CLV_String("w"), Block("body " + password),
                              CLV_SyncPutCondition::Always()),
            kLVSyncOK);

  const std::string text = ReadLog(folder / "lvlog.txt");
  EXPECT_NE(text.find("Hdr Out:\tGET /sync/w HTTP/1.1"), std::string::npos) << text;
  EXPECT_NE(text.find("Hdr In:\tHTTP/1.1 200 OK"), std::string::npos) << text;
  EXPECT_NE(text.find("Info:\t\t"), std::string::npos) << text;
  EXPECT_NE(text.find("Data In:\toauth_token_secret=***&oauth_token=***"), std::string::npos) << text;
  EXPECT_NE(text.find("Data Out:\tbody ***"), std::string::npos) << text;
  EXPECT_NE(text.find("Authorization: ***"), std::string::npos) << text;
  for (const std::string& secret : {password, basic.substr(6), std::string("tok-secret-9")}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
  }
}

TEST(DebugTrace, IsOffUnlessAsked) {
  ScriptedHttpServer server({ScriptedAnswer{200, {}, "x", std::nullopt}});
  TempDir folder;
  LogToFile log(folder / "lvlog.txt");
  ClientWorld world(folder.Path());
  CProcUrl client(world.Services());
  CLVUT_AppendBufferDataSource sink;
  ASSERT_EQ(client.Get(sink, CLV_String(server.Url("/x")), false), 0);
  EXPECT_EQ(ReadLog(folder / "lvlog.txt").find("Hdr Out:"), std::string::npos);
}

}  // namespace
}  // namespace nettest
