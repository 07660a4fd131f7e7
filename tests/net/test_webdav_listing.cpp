// The names read from PROPFIND answers: synthetic answers for each rule, and the answers of the
// real servers as they list a folder; answers that are no listing.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "NetTestSupport.h"
#include "net/CLVWebDavListing.h"
#include "net/CWebDavNetworkDelegate.h"
#include "support/DavServers.h"
#include "support/TempDir.h"

namespace nettest {
namespace {

// Builds one DAV response for href whose resourcetype holds collection only when folder is true.
// Every element carries the given prefix, which may be empty for the default namespace.
std::string Response(const std::string& href, bool folder, const std::string& prefix = "D:") {
  return "<" + prefix + "response><" + prefix + "href>" + href + "</" + prefix + "href><" + prefix +
         "propstat><" + prefix + "prop><" + prefix + "resourcetype>" +
         (folder ? "<" + prefix + "collection/>" : "") + "</" + prefix + "resourcetype></" + prefix +
         "prop><" + prefix + "status>HTTP/1.1 200 OK</" + prefix + "status></" + prefix + "propstat></" +
         prefix + "response>";
}

// Declares DAV: for the prefix used. "D:" gives xmlns:D="DAV:", "lp1:" drops its colon to give
// xmlns:lp1, and an empty prefix declares the default namespace.
std::string Multistatus(const std::string& responses, const std::string& prefix = "D:") {
  const std::string ns =
      prefix.empty() ? "xmlns=\"DAV:\"" : "xmlns:" + prefix.substr(0, prefix.size() - 1) + "=\"DAV:\"";
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><" + prefix + "multistatus " + ns + ">" + responses +
         "</" + prefix + "multistatus>";
}

// name becomes the test name's suffix, answer is the raw PROPFIND body, and names is the list
// LVParseWebDavListing must return, in order.
struct ListingCase {
  const char* name;
  std::string answer;
  std::vector<std::string> names;
};

// Test names carry the case's name, not its bytes.
void PrintTo(const ListingCase& c, std::ostream* os) {
  *os << c.name;
}

class ListingTest : public ::testing::TestWithParam<ListingCase> {};

TEST_P(ListingTest, NamesFollowTheRules) {
  EXPECT_EQ(LVParseWebDavListing(GetParam().answer), GetParam().names);
}

// Each href yields its last path segment, with a trailing slash kept for folders, so
// /dav/Lockvale/Sub/ gives Sub/. Escapes are decoded, but a stray % stays literal. Scheme and host
// are dropped, and a bare host gives /. Names starting with a dot are left out, and prefixes count
// by namespace, not by letters. Names are cut at 259 characters, not bytes: 258 n plus two
// two-byte é keeps one whole é.
INSTANTIATE_TEST_SUITE_P(
    Answers, ListingTest,
    ::testing::Values(
        ListingCase{
            "FolderFirstThenFiles",
            Multistatus(Response("/dav/Lockvale/", true) + Response("/dav/Lockvale/a.lockvale4", false) +
                        Response("/dav/Lockvale/Sub/", true)),
            {"Lockvale/", "a.lockvale4", "Sub/"}},
        ListingCase{
            "EscapedNamesAreDecoded",
            Multistatus(Response("/dav/my%20wallet%20%231.lockvale4", false) +
                        Response("/dav/%C3%A9t%C3%A9.lockvale4", false) + Response("/dav/100%", false)),
            {"my wallet #1.lockvale4", "\xC3\xA9t\xC3\xA9.lockvale4", "100%"}},
        ListingCase{"FullUrlsLoseSchemeAndHost",
                    Multistatus(Response("https://dav.example.org:8443/remote.php/w.lockvale4", false) +
                                Response("http://host", true)),
                    {"w.lockvale4", "/"}},
        ListingCase{"DotNamesAreLeftOut",
                    Multistatus(Response("/dav/.DS_Store", false) + Response("/dav/.git/", true) +
                                Response("/dav/x", false)),
                    {"x"}},
        ListingCase{"AnyPrefix",
                    Multistatus(Response("/a/", true, "lp1:") + Response("/a/b", false, "lp1:"), "lp1:"),
                    {"a/", "b"}},
        ListingCase{"DefaultNamespace",
                    Multistatus(Response("/a/", true, "") + Response("/a/b", false, ""), ""),
                    {"a/", "b"}},
        ListingCase{"UndeclaredDateTypeIsIgnored",
                    Multistatus("<D:response xmlns:b=\"urn:uuid:c2f41010-65b3-11d1-a29f-00aa00c14882/\">"
                                "<D:href>/w.lockvale4</D:href><D:propstat><D:prop><D:getlastmodified "
                                "b:dt=\"dateTime.rfc1123\">Sun, 13 Dec 2026 08:00:00 GMT</D:getlastmodified>"
                                "</D:prop></D:propstat></D:response>"
                                "<D:response><D:href>/v.lockvale4</D:href><D:propstat><D:prop>"
                                "<D:creationdate b:dt=\"dateTime.rfc1123\">x</D:creationdate>"
                                "</D:prop></D:propstat></D:response>"),
                    {"w.lockvale4", "v.lockvale4"}},
        ListingCase{"LongNamesAreCutTo259Characters",
                    Multistatus(Response("/" + std::string(300, 'n'), false) +
                                Response("/" + std::string(258, 'n') + "%C3%A9%C3%A9", false)),
                    {std::string(259, 'n'), std::string(258, 'n') + "\xC3\xA9"}},
        ListingCase{"NotXml", "<html><body>Service Unavailable", {}}, ListingCase{"Empty", "", {}},
        ListingCase{"NoMultistatus", "<?xml version=\"1.0\"?><error/>", {}}),
    [](const auto& param) { return std::string(param.param.name); });

// Like ListingCase but without names, since each answer must be refused outright.
struct RefusalCase {
  const char* name;
  std::string answer;
};

// Test names carry the case's name, not its bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.name;
}

class NotAListingTest : public ::testing::TestWithParam<RefusalCase> {};

// What a server that is no WebDAV folder answers is refused, never read as an empty folder.
TEST_P(NotAListingTest, IsRefusedAndGivesNoNames) {
  // The vector starts non-empty so the test sees the refusal clear it rather than leave earlier
  // names behind.
  std::vector<std::string> names = {"left over"};
  EXPECT_FALSE(LVReadWebDavListing(GetParam().answer, names));
  EXPECT_TRUE(names.empty());
}

// A well-formed two-entry listing, reused whole, cut in half and nested in another root by the
// cases and test below.
const std::string kListing =
    Multistatus(Response("/dav/Lockvale/", true) + Response("/dav/Lockvale/a.lockvale4", false));

// CutOff stops mid-document. MultistatusInsideSomethingElse drops everything up to ?> so the
// multistatus can sit inside a page root, which must be refused too. An HTML page, even one
// written as XML, and a DAV error document are refused as well.
INSTANTIATE_TEST_SUITE_P(
    Answers, NotAListingTest,
    ::testing::Values(RefusalCase{"WebPage", "<!DOCTYPE html><html><body><h1>Welcome</h1></body></html>"},
                      RefusalCase{"XhtmlPage", "<?xml version=\"1.0\"?><html><body>it works</body></html>"},
                      RefusalCase{"Junk", "\x89PNG\r\n\x1a\n\x00\x00junk"}, RefusalCase{"Empty", ""},
                      RefusalCase{"CutOff", kListing.substr(0, kListing.size() / 2)},
                      RefusalCase{"MultistatusInsideSomethingElse",
                                  "<page>" + kListing.substr(kListing.find("?>") + 2) + "</page>"},
                      RefusalCase{"ErrorDocument", "<?xml version=\"1.0\"?><D:error xmlns:D=\"DAV:\"/>"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(Listing, AnEmptyMultistatusIsAnEmptyFolder) {
  std::vector<std::string> names = {"left over"};
  // An empty multistatus is accepted as an empty folder, unlike the refusals, and still clears the
  // earlier names.
  EXPECT_TRUE(LVReadWebDavListing(Multistatus(""), names));
  EXPECT_TRUE(names.empty());
  // The same vector is read into again and ends up holding just the listing's two names.
  EXPECT_TRUE(LVReadWebDavListing(kListing, names));
  EXPECT_EQ(names, (std::vector<std::string>{"Lockvale/", "a.lockvale4"}));
}

// The folder as each real server answers for it.
void ExpectServerListing(const std::string& baseUrl, const std::filesystem::path& servedFolder) {
  // The served tree holds a subfolder with a space, a name with &, a UTF-8 name and a dotfile, so
  // escaping and the dot rule are checked on each server.
  std::filesystem::create_directories(servedFolder / "Lockvale" / "old backups");
  WriteText(servedFolder / "Lockvale" / "Home & Work.lockvale4", "w");
  WriteText(servedFolder / "Lockvale" / "\xC3\xA9t\xC3\xA9.lockvale4", "w");
  WriteText(servedFolder / "Lockvale" / ".DS_Store", "w");

  TempDir folder;
  ClientWorld world(folder.Path());
  // source is declared before transport, so it outlives it; the transport keeps only the raw
  // pointer set below.
  auto source = WebDavSource(baseUrl, kDavUser, kDavPassword);
  CWebDavNetworkDelegate transport(CLV_String("install-1"), world.Services());
  transport.source = source.get();
  CLV_Array<CLV_String> names;
  CLV_String url(baseUrl);
  url.AppendUtf8("Lockvale/");
  // The listed URL is the Lockvale folder itself, so its own entry must come back too.
  ASSERT_EQ(transport.ListFolder(url, names), kLVSyncOK);
  std::vector<std::string> listed = Names(names);
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(listed.front(), "Lockvale/");  // the folder itself comes first
  // Entries after the first come in whatever order the server gives, so they are compared sorted;
  // the dotfile must be absent.
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"Home & Work.lockvale4", "Lockvale/", "old backups/",
                                              "\xC3\xA9t\xC3\xA9.lockvale4"}));
}

// Each server test starts its own server and stops with that server's log if the start fails.
TEST(ServerListing, ApacheAnswerIsRead) {
  ApacheDav server;
  ASSERT_TRUE(server.Start()) << server.Log();
  ExpectServerListing(server.BaseUrl(), server.Folder());
}

TEST(ServerListing, NginxAnswerIsRead) {
  NginxDav server;
  ASSERT_TRUE(server.Start()) << server.Log();
  ExpectServerListing(server.BaseUrl(), server.Folder());
}

TEST(ServerListing, RcloneAnswerIsRead) {
  RcloneDav server;
  ASSERT_TRUE(server.Start()) << server.Log();
  ExpectServerListing(server.BaseUrl(), server.Folder());
}

}  // namespace
}  // namespace nettest
