// The update check's request line, appcast reading and outcomes against the scripted server, and a
// feed over HTTPS from Apache with a certificate the test makes.

#include <gtest/gtest.h>

#include <thread>

#include "NetTestSupport.h"
#include "ScriptedHttpServer.h"
#include "net/CLVCaBundle.h"
#include "net/CUpdateHttpClient.h"
#include "support/DavServers.h"
#include "support/TempDir.h"

namespace nettest {
namespace {

// Milliseconds in one day, so the due-check times below are whole-day multiples in the same
// millisecond unit that LVUpdateCheckDue is given.
constexpr int64_t kDayMs = 86400LL * 1000;

// Builds a feed whose first item holds one enclosure with the given attributes. A second item
// carrying build 9999 follows it, so a reader that looked past the first item would see a far
// newer build than the tests expect.
std::string Appcast(const std::string& enclosureAttributes) {
  return "<?xml version=\"1.0\"?>\n"
         "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
         "<channel><title>Lockvale</title>"
         "<item><title>newest</title><enclosure " +
         enclosureAttributes +
         "/></item>"
         "<item><enclosure sparkle:version=\"9999\" url=\"https://example.invalid/old\"/></item>"
         "</channel></rss>";
}

// Wraps a body as a successful scripted answer with an RSS content type. No stall is set here; the
// cancel test sets stallAfter on the copy it gets.
ScriptedAnswer Feed(std::string body) {
  return ScriptedAnswer{200, {"Content-Type: application/rss+xml"}, std::move(body), std::nullopt};
}

// Each case pairs the UTF-16 value passed in with the exact ASCII that must be sent: '~', '{' and
// the space are escaped, while '()*-._ and letters and digits pass unchanged.
TEST(UpdateQuery, ValuesArePercentEncodedUnitByUnit) {
  struct Case {
    std::u16string value;
    std::string sent;
  } cases[] = {
      {u"00:1a:2b:3c:4d:5e", "00%3A1a%3A2b%3A3c%3A4d%3A5e"},
      {u"6.1.0-18-amd64", "6.1.0-18-amd64"},
      {u"a b~z{", "a%20b%7Ez%7B"},
      {u"\"<>%\\^[]`+$,@:;/!#?=&", "%22%3C%3E%25%5C%5E%5B%5D%60%2B%24%2C%40%3A%3B%2F%21%23%3F%3D%26"},
      {u"\t\u00e9\u20ac", "%09%E9%20AC"},
      {u"'()*-._AZaz09", "'()*-._AZaz09"},
  };
  // Each UTF-16 unit is encoded on its own. Other ASCII becomes %XX, and a unit above 0xFF is
  // written with all its hex digits, so U+20AC becomes %20AC and é becomes %E9, not their UTF-8
  // bytes.
  for (const auto& c : cases) EXPECT_EQ(LVEncodeUpdateQueryValue(c.value), c.sent);
}

// prd=lvw and end=i386 appear though this test sets no fact for them, and mac= stays empty. The
// system string's space and # go through the same encoder, giving %20%231.
TEST(UpdateQuery, RequestLineHasTheFeedsOrderAndAnEmptyHardwareAddress) {
  CLVUpdateFacts facts;
  facts.build = 412;
  facts.intervalDays = 31;
  facts.version = u"4.8.1";
  facts.system = u"6.1.0-18-amd64 #1";
  // The base is kept as given, its trailing ? included, and the pairs follow it in this fixed
  // order.
  EXPECT_EQ(LVUpdateRequestUrl("https://feed.test/cgi-bin/SharewareAppCast.pl?", facts),
            "https://feed.test/cgi-bin/SharewareAppCast.pl?bld=412&freq=31&prd=lvw&end=i386&ver=4.8.1&mac="
            "&sys=6.1.0-18-amd64%20%231");
}

TEST(UpdateDue, WholeDaysSinceTheLastCheckAgainstTheInterval) {
  const int64_t now = 1'800'000'000'000;
  EXPECT_FALSE(LVUpdateCheckDue(now - 6 * kDayMs, now, 7));
  // 7 days minus 1000 ms is 6 days 23 h 59 min 59 s, which counts as 6 whole days, below the
  // interval of 7, so no check is due. Exactly 7 days is due, and zero elapsed time never is.
  EXPECT_FALSE(LVUpdateCheckDue(now - 7 * kDayMs + 1000, now, 7));  // a second short of seven days
  EXPECT_TRUE(LVUpdateCheckDue(now - 7 * kDayMs, now, 7));
  EXPECT_TRUE(LVUpdateCheckDue(now - 40 * kDayMs, now, 31));
  EXPECT_FALSE(LVUpdateCheckDue(now, now, 1));
}

TEST(Appcast, OnlyTheFirstEnclosureOfTheFirstItemCounts) {
  const auto found = LVReadAppcast(
      Appcast("url=\"https://dl.test/lv.deb\" sparkle:version=\"420\" sparkle:shortVersionString=\"4.9\""));
  // The build and short version come back as the attribute strings, not as numbers.
  ASSERT_TRUE(found);
  EXPECT_EQ(found->build, "420");
  EXPECT_EQ(found->shortVersion, "4.9");
  EXPECT_EQ(found->url, "https://dl.test/lv.deb");
}

// Each shape must be refused: no input, broken XML, a root other than rss, rss without channel, an
// item without enclosure, an enclosure without a build, and an empty build attribute.
TEST(Appcast, WrongShapesAreNotRead) {
  const std::string shapes[] = {
      "",
      "not xml <",
      "<feed><channel><item><enclosure sparkle:version=\"5\"/></item></channel></feed>",
      "<rss><item><enclosure sparkle:version=\"5\"/></item></rss>",
      "<rss><channel><item><link>x</link></item></channel></rss>",
      Appcast("url=\"https://dl.test/lv.deb\""),
      Appcast("sparkle:version=\"\" url=\"https://dl.test/lv.deb\""),
  };
  for (const auto& shape : shapes) EXPECT_FALSE(LVReadAppcast(shape)) << shape;
}

// Each test gets its own temporary folder and a client world rooted in it; folder_ is declared
// first so its path exists when world_ is built.
class UpdateCheckTest : public ::testing::Test {
 protected:
  TempDir folder_;
  ClientWorld world_{folder_.Path()};
};

TEST_F(UpdateCheckTest, EqualBuildIsNoUpdateAndRecorded) {
  ScriptedHttpServer server({Feed(Appcast("sparkle:version=\"412\" url=\"https://dl.test/a\""))});
  CUpdateHttpClient client(world_.Services());
  // The target is requested exactly as passed, so the client appends nothing. The feed's build
  // equals the running 412, giving result 0 and an outcome that is recorded.
  const auto outcome = client.Check(server.Url("/cgi-bin/SharewareAppCast.pl?bld=412"), 412);
  EXPECT_EQ(outcome.result, 0);
  EXPECT_EQ(outcome.message, 126u);
  EXPECT_TRUE(outcome.record);
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].method, "GET");
  EXPECT_EQ(server.Requests()[0].target, "/cgi-bin/SharewareAppCast.pl?bld=412");
}

TEST_F(UpdateCheckTest, MissingBuildNumberIsNoUpdateButNotRecorded) {
  ScriptedHttpServer server({Feed(Appcast("sparkle:shortVersionString=\"5.0\" url=\"https://dl.test/a\""))});
  CUpdateHttpClient client(world_.Services());
  const auto outcome = client.Check(server.Url("/feed?"), 412);
  // Without sparkle:version the first enclosure cannot be read, so result is -1. It shares message
  // 126 with the equal-build case but is not recorded.
  EXPECT_EQ(outcome.result, -1);
  EXPECT_EQ(outcome.message, 126u);
  EXPECT_FALSE(outcome.record);
}

TEST_F(UpdateCheckTest, NewerBuildGivesTheLinkAndShortVersion) {
  ScriptedHttpServer server(
      {Feed(Appcast("sparkle:version=\"413\" sparkle:shortVersionString=\"4.9 beta\" "
                    "url=\"https://dl.test/lv_4.9.deb\""))});
  CUpdateHttpClient client(world_.Services());
  const auto outcome = client.Check(server.Url("/feed?"), 412);
  // 413 is above 412: result 1, and the enclosure's url and short version are handed back.
  EXPECT_EQ(outcome.result, 1);
  EXPECT_EQ(outcome.message, 127u);
  EXPECT_TRUE(outcome.record);
  EXPECT_EQ(outcome.downloadUrl, "https://dl.test/lv_4.9.deb");
  EXPECT_EQ(outcome.shortVersion, "4.9 beta");
}

TEST_F(UpdateCheckTest, AFeedOverHttpsIsReadOnlyWhenItsCertificateIsTrusted) {
  const TestCertificate certificate =
      TestCertificate::Make(folder_.Path(), "feed", TestCertificate::Kind::kAuthority);
  ASSERT_FALSE(certificate.certificate.empty());
  ApacheDav server(certificate);
  ASSERT_TRUE(server.Start()) << server.Log();
  // The appcast is written into the folder Apache serves, so the HTTPS request returns it as a
  // plain file; the query after the path rides along.
  WriteText(
      server.Folder() / "appcast.xml",
      Appcast("sparkle:version=\"413\" sparkle:shortVersionString=\"4.9\" url=\"https://dl.test/lv.deb\""));
  // The tests' server asks for its user; the feed's own address carries them.
  const std::string feed = "https://" + std::string(kDavUser) +
                           ":wonder-Land%207@127.0.0.1:" + std::to_string(server.Port()) +
                           "/dav/appcast.xml?prd=Lockvale";

  // Each client world gets its own folder, so the bundle made from the test's certificate and the
  // one made from the system sources are kept apart.
  std::filesystem::create_directories(folder_.Path() / "trusted");
  ClientWorld trusted(folder_.Path() / "trusted", {certificate.certificate});
  CUpdateHttpClient client(trusted.Services());
  const auto outcome = client.Check(feed, 412);
  EXPECT_EQ(outcome.result, 1) << server.Log();
  EXPECT_EQ(outcome.message, 127u);
  EXPECT_TRUE(outcome.record);
  EXPECT_EQ(outcome.downloadUrl, "https://dl.test/lv.deb");

  // The system's authorities do not vouch for the test's certificate: no check happened.
  std::filesystem::create_directories(folder_.Path() / "system");
  ClientWorld system(folder_.Path() / "system", CLVCaBundle::SystemSources());
  CUpdateHttpClient refused(system.Services());
  const auto refusal = refused.Check(feed, 412);
  // With verification failing there is no result at all, not -1, and the message is the same 130
  // as in the network-failure case.
  EXPECT_FALSE(refusal.result.has_value());
  EXPECT_EQ(refusal.message, 130u);
  EXPECT_FALSE(refusal.record);
}

TEST_F(UpdateCheckTest, NetworkFailureIs130AndNothingRecorded) {
  uint16_t closedPort = 0;
  {
    // The server is built and destroyed inside this block only to get a port that nothing listens
    // on any more, so the connection is refused.
    ScriptedHttpServer gone({Feed("")});
    closedPort = gone.Port();
  }
  CUpdateHttpClient client(world_.Services());
  const auto outcome = client.Check("http://127.0.0.1:" + std::to_string(closedPort) + "/feed?", 412);
  EXPECT_FALSE(outcome.result.has_value());
  EXPECT_EQ(outcome.message, 130u);
  EXPECT_FALSE(outcome.record);
}

TEST_F(UpdateCheckTest, CancelDuringTheTransferIs132AndNothingRecorded) {
  ScriptedAnswer stalled = Feed(Appcast("sparkle:version=\"999\" url=\"https://dl.test/a\""));
  // The scripted answer stops part way and hangs, keeping Check inside the transfer until the
  // other thread cancels.
  stalled.stallAfter = 10;
  ScriptedHttpServer server({stalled});
  CUpdateHttpClient client(world_.Services());
  // The canceller waits for the server to report the stall before calling CancelCheck, so the
  // cancel always lands during the transfer rather than before Check starts.
  std::thread canceller([&] {
    server.WaitUntilStalled();
    client.CancelCheck();
  });
  const auto outcome = client.Check(server.Url("/feed?"), 412);
  canceller.join();
  // result is left unchecked; only the message, the unrecorded outcome and the client's cancelled
  // flag are required after a cancel.
  EXPECT_EQ(outcome.message, 132u);
  EXPECT_FALSE(outcome.record);
  EXPECT_TRUE(client.Cancelled());
}

}  // namespace
}  // namespace nettest
