// The sync server against raw requests on 127.0.0.1, as a device (or an attacker on the local
// network) sends them: the device protocol, the headers of every answer, pairing and its
// throttle, and the requests that must reach nothing but the offered wallets.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "LoopbackServerOptions.h"
#include "RawHttp.h"
#include "RecordingServerHost.h"
#include "core/sync/SyncTestFolder.h"
#include "core/sync/SyncWallets.h"
#include "net/CLVWebDavListing.h"
#include "net/LVOfferedWallet.h"
#include "net/LVServer.h"
#include "net/LVServerIdentity.h"
#include "runtime/CLV_System.h"
#include "support/TestClock.h"
#include "sync/CLV_SyncPreferences.h"

namespace {

using nettest::Exchange;
using nettest::RawAnswer;

constexpr char kOwnIdentity[] = "9A1C7E00-0000-4000-8000-00000000A11C";
constexpr char kOwnName[] = "computer-a.local.";
constexpr char kPairedPid[] = "paired-phone-pid";

// The world of one server: a home folder with offered wallets and other files, a paired device
// among the stored sources, a clock the test moves, and the server itself (started once per
// suite: stopping CivetWeb takes seconds).
struct ServerWorld {
  ServerWorld() {
    CLV_System::SetPreferenceFile(folder / "prefs");
    home = folder / "home";
    std::filesystem::create_directories(home / "private");
    one = (home / "One.lockvale4").string();
    two = (home / "Two & <Co>.lockvale4").string();
    gone = (home / "Gone.lockvale4").string();
    secret = (home / "private" / "secret.txt").string();
    linkOffered = (home / "Linked.lockvale4").string();
    lvtest::WriteWallet(one, {"alpha"});
    lvtest::WriteWallet(two, {"beta"});
    lvtest::WriteFileBytes(secret, "the user's secret\n");
    lvtest::WriteWallet(home / "private" / "Other.lockvale4", {"not offered"});
    std::filesystem::create_symlink(secret, linkOffered);
    std::filesystem::create_symlink(one, home / "alias.lockvale4");
    host.Offer({one, two, gone, linkOffered});

    // The phone paired with the number earlier.
    sources.RememberDevice(CLV_String("Paired Phone"), CLV_String(kPairedPid));

    LVServerOptions options = nettest::LoopbackServerOptions(kOwnIdentity, kOwnName, &sources);
    options.clock = &clock;
    server = std::make_unique<LVServer>(options, host);
    server->EnableServer(true);
    started = server->WaitUntilStarted();
  }

  std::string Snapshot() const {
    std::string all;
    for (const auto& item : std::filesystem::recursive_directory_iterator(home)) {
      if (item.is_directory() && !item.is_symlink()) {
        all += item.path().string() + "/\n";
        continue;
      }
      all += item.path().string() + "=" +
             (item.is_symlink() ? "->" + std::filesystem::read_symlink(item.path()).string()
                                : SyncTestFolder::ReadText(item.path())) +
             "\n";
    }
    return all;
  }

  SyncTestFolder folder;
  std::filesystem::path home;
  std::string one, two, gone, secret, linkOffered;
  CLV_SyncAllSourcesInfo sources;
  nettest::RecordingServerHost host;
  TestClock clock;
  std::unique_ptr<LVServer> server;
  bool started = false;
};

class SyncServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { world_ = new ServerWorld; }
  static void TearDownTestSuite() {
    delete world_;
    world_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(world_->started);
    world_->host.TakeEvents();
    // Whatever an earlier test left of the pairing throttle (a pause, an address refused) is over
    // a quiet day later.
    world_->clock.Advance(LVPairingThrottle::kQuietReset + std::chrono::hours(1));
  }

  static RawAnswer Send(const std::string& request, const char* from = "127.0.0.1") {
    return Exchange(world_->server->Port(), request, from);
  }
  static std::string Paired(const std::string& method, const std::string& target,
                            const std::string& extra = "") {
    return method + " " + target + " HTTP/1.1\r\nHost: a\r\nPid: " + kPairedPid +
           "\r\nFrom: Paired Phone\r\nVersion: 1\r\n" + extra + "\r\n";
  }
  static std::string Unpaired(const std::string& target, const std::string& pid,
                              const std::string& name = "New Phone") {
    return "GET " + target + " HTTP/1.1\r\nHost: a\r\nPid: " + pid + "\r\nFrom: " + name +
           "\r\nVersion: 1\r\n\r\n";
  }

  static ServerWorld* world_;
};
ServerWorld* SyncServer::world_ = nullptr;

// Every answer, whatever the request, has "Pid", "From" and "Version" right after its status line.
void ExpectOwnHeadersFirst(const RawAnswer& answer, const std::string& what) {
  ASSERT_GE(answer.headerLines.size(), 3u) << what << "\n" << answer.raw;
  EXPECT_EQ(answer.headerLines[0], "Pid: " + LVServerIdentity(kOwnIdentity)) << what;
  EXPECT_EQ(answer.headerLines[1], std::string("From: ") + kOwnName) << what;
  EXPECT_EQ(answer.headerLines[2], "Version: 1") << what;
}

TEST_F(SyncServer, RequestsThatMustReachNothingAnswer404AndTouchNoFile) {
  const std::string& home = world_->home.string();
  const std::string wallet = lvtest::MakeWalletBytes({"intruder"});
  const std::string put = "Content-Length: " + std::to_string(wallet.size()) + "\r\n";
  struct Case {
    const char* name;
    std::string request;
  };
  const std::vector<Case> cases = {
      {"unpaired listing", "PROPFIND / HTTP/1.1\r\nHost: a\r\nPid: stranger\r\nDepth: 1\r\n\r\n"},
      {"unpaired download of an offered wallet", Unpaired(world_->one, "stranger")},
      {"unpaired download without any Pid", "GET " + world_->one + " HTTP/1.1\r\nHost: a\r\n\r\n"},
      {"unpaired upload",
       "PUT " + world_->one + " HTTP/1.1\r\nHost: a\r\nPid: stranger\r\n" + put + "\r\n" + wallet},
      {"unpaired end of sync", Unpaired("/EndSync.cgi", "stranger")},
      {"unpaired lock",
       "PUT /SyncLockFile.txt HTTP/1.1\r\nHost: a\r\nPid: stranger\r\nContent-Length: 1\r\n\r\nx"},
      {"another file of the user", Paired("GET", world_->secret)},
      {"a wallet that is not offered", Paired("GET", home + "/private/Other.lockvale4")},
      {"dot-dot from an offered folder",
       Paired("GET", home + "/../" + world_->home.filename().string() + "/private/secret.txt")},
      {"dot-dot after an offered wallet", Paired("GET", world_->one + "/../private/secret.txt")},
      {"encoded dot-dot",
       Paired("GET", home + "/%2e%2e/" + world_->home.filename().string() + "/One.lockvale4")},
      {"encoded slashes", Paired("GET", "%2F" + home.substr(1) + "%2FOne.lockvale4")},
      {"doubled slash", Paired("GET", home + "//One.lockvale4")},
      {"dot segment", Paired("GET", home + "/./One.lockvale4")},
      {"a link to an offered wallet", Paired("GET", home + "/alias.lockvale4")},
      {"an offered path that is a link elsewhere", Paired("GET", world_->linkOffered)},
      {"the name of the offered link", Paired("GET", "/Linked.lockvale4")},
      {"an offered wallet that no longer exists", Paired("GET", world_->gone)},
      {"the folder of the wallets", Paired("GET", home + "/")},
      {"the root", Paired("GET", "/")},
      {"a system file", Paired("GET", "/etc/passwd")},
      {"a relative path", Paired("GET", "One.lockvale4")},
      {"an absolute URL of another file",
       Paired("GET", "http://127.0.0.1:" + std::to_string(world_->server->Port()) + world_->secret)},
      {"an absolute URL of an offered wallet on another host",
       Paired("GET", "http://elsewhere" + world_->one)},
      {"a backslash path", Paired("GET", "\\etc\\passwd")},
      {"upload over another file", Paired("PUT", world_->secret, put) + wallet},
      {"upload of a new file", Paired("PUT", home + "/New.lockvale4", put) + wallet},
      {"upload through dot-dot", Paired("PUT", world_->one + "/../private/Other.lockvale4", put) + wallet},
      {"upload that is no wallet", Paired("PUT", world_->one, "Content-Length: 13\r\n") + "not a wallet!"},
      {"upload shorter than the wallet tag", Paired("PUT", world_->one, "Content-Length: 2\r\n") + "LV"},
      {"upload larger than any wallet", Paired("PUT", world_->one, "Content-Length: 1099511627776\r\n")},
      {"upload shorter than it says", Paired("PUT", world_->one, "Content-Length: 99999\r\n") + wallet},
      {"delete of another file", Paired("DELETE", world_->secret)},
      {"delete of a link", Paired("DELETE", home + "/alias.lockvale4")},
      {"delete of the lock nobody put", Paired("DELETE", "/SyncLockFile.txt")},
      {"head of an offered wallet", Paired("HEAD", world_->one)},
      {"post to an offered wallet", Paired("POST", world_->one, put) + wallet},
      {"options", Paired("OPTIONS", world_->one)},
      {"move of an offered wallet", Paired("MOVE", world_->one, "Destination: " + home + "/private/x\r\n")},
      {"copy of an offered wallet", Paired("COPY", world_->one, "Destination: " + home + "/private/x\r\n")},
      {"a new folder", Paired("MKCOL", home + "/private/new")},
      {"a script", Paired("GET", "/usr/lib/cgi-bin/test.cgi")},
      {"get of the lock file", Paired("GET", "/SyncLockFile.txt")},
      {"options of the server as a whole", Paired("OPTIONS", "*")},
  };
  for (const Case& test : cases) {
    const std::string before = world_->Snapshot();
    const RawAnswer answer = Send(test.request);
    EXPECT_EQ(world_->Snapshot(), before) << test.name;
    EXPECT_EQ(answer.status, 404) << test.name << "\n" << answer.raw.substr(0, 200);
    if (answer.status != 0) ExpectOwnHeadersFirst(answer, test.name);
    EXPECT_EQ(world_->Snapshot(), before) << test.name;
    EXPECT_EQ(answer.body.find("secret"), std::string::npos) << test.name;
  }
  // CivetWeb decodes an escaped NUL in place, which cuts the path short: such a request reaches
  // at most the offered wallet the path begins with.
  const RawAnswer cut = Send(Paired("GET", world_->one + "%00.txt"));
  if (cut.status != 404) {
    EXPECT_EQ(cut.body, lvtest::ReadFileBytes(world_->one));
  }
  const RawAnswer cutSecret = Send(Paired("GET", world_->secret + "%00.lockvale4"));
  EXPECT_EQ(cutSecret.status, 404);
  // A refusal is the server library's error page: plain text naming the status.
  const RawAnswer refused = Send(Paired("GET", world_->secret));
  EXPECT_EQ(refused.statusLine, "HTTP/1.1 404 Not Found");
  EXPECT_EQ(refused.Header("Content-Type"), "text/plain");
  EXPECT_EQ(refused.body, "Error 404: Not Found\n");
  EXPECT_EQ(refused.Header("Content-Length"), "21");
  // Nothing above reached the user interface.
  EXPECT_TRUE(world_->host.TakeEvents().empty());
}

TEST_F(SyncServer, APairedDeviceReachesTheOfferedWalletsByFullPathOrByName) {
  const std::string bytes = lvtest::ReadFileBytes(world_->one);
  for (const std::string& target : {world_->one, std::string("/One.lockvale4")}) {
    const RawAnswer answer = Send(Paired("GET", target));
    EXPECT_EQ(answer.status, 200) << target;
    ExpectOwnHeadersFirst(answer, target);
    EXPECT_EQ(answer.body, bytes) << target;
  }
  // A name with characters that are escaped on the way.
  const RawAnswer escaped = Send(Paired("GET", "/Two%20%26%20%3CCo%3E.lockvale4"));
  EXPECT_EQ(escaped.status, 200);
  EXPECT_EQ(escaped.body, lvtest::ReadFileBytes(world_->two));
}

TEST_F(SyncServer, AnUploadedWalletReplacesTheOfferedFileWholeThroughANewFile) {
  const std::filesystem::path target = world_->home / "Upload.lockvale4";
  lvtest::WriteWallet(target, {"old"});
  world_->host.Offer({world_->one, world_->two, target.string()});
  struct stat before {};
  ASSERT_EQ(::stat(target.c_str(), &before), 0);
  const std::string wallet = lvtest::MakeWalletBytes({"old", "new from the phone"});
  const RawAnswer answer =
      Send(Paired("PUT", "/Upload.lockvale4",
                  "Content-Length: " + std::to_string(wallet.size()) + "\r\nExpect: 100-continue\r\n") +
           wallet);
  // The interim answer to "Expect: 100-continue" comes first.
  EXPECT_EQ(answer.statusLine, "HTTP/1.1 100 Continue");
  EXPECT_NE(answer.body.find("HTTP/1.1 200 OK\r\nPid: "), std::string::npos) << answer.raw;
  EXPECT_EQ(lvtest::ReadFileBytes(target), wallet);
  struct stat after {};
  ASSERT_EQ(::stat(target.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino) << "the wallet was written in place, not replaced";
  // Deleting it takes exactly that file off its path, and keeps it beside it.
  EXPECT_EQ(Send(Paired("DELETE", target.string())).status, 200);
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_EQ(lvtest::ReadFileBytes(target.string() + ".bak"), wallet);
  EXPECT_TRUE(std::filesystem::exists(world_->one));
  std::filesystem::remove(target.string() + ".bak");
  world_->host.Offer({world_->one, world_->two, world_->gone, world_->linkOffered});
}

TEST_F(SyncServer, TheListingNamesTheOfferedWalletsThatExistAndNothingElse) {
  const RawAnswer answer = Send(Paired("PROPFIND", "/", "Depth: 1\r\n"));
  ASSERT_EQ(answer.status, 207);
  ExpectOwnHeadersFirst(answer, "listing");
  EXPECT_EQ(answer.Header("Content-Type"), "text/xml; charset=utf-8");
  EXPECT_TRUE(answer.body.starts_with(
      "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<multistatus xmlns=\"DAV:\">\r\n"));
  EXPECT_TRUE(answer.body.ends_with("</multistatus>\r\n"));
  EXPECT_NE(answer.body.find("<D:href>" + world_->one + "</D:href>"), std::string::npos);
  EXPECT_NE(answer.body.find("<D:getlastmodified>(null)</D:getlastmodified>"), std::string::npos);
  // The gone wallet and the link are left out; the name with "&" and "<" stays well-formed.
  EXPECT_EQ(LVParseWebDavListing(answer.body),
            (std::vector<std::string>{"One.lockvale4", "Two & <Co>.lockvale4"}));
}

TEST_F(SyncServer, ThePairedDevicesVisitIsBracketedAndItsLockIsRecorded) {
  const RawAnswer start = Send(Paired("GET", "/StartSync.cgi?mode=2"));
  EXPECT_EQ(start.statusLine, "HTTP/1.1 200 OK");
  ExpectOwnHeadersFirst(start, "start");
  EXPECT_EQ(start.Header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(start.body, "1\r\n");
  EXPECT_EQ(world_->host.TakeEvents(), std::vector<std::string>{"starting"});

  const RawAnswer put = Send(Paired("PUT", "/SyncLockFile.txt", "Content-Length: 4\r\n") + "lock");
  EXPECT_EQ(put.status, 201);
  EXPECT_EQ(put.body, "Error 201: Created\n");
  EXPECT_TRUE(world_->server->LockHeld());
  EXPECT_FALSE(std::filesystem::exists(world_->home / "SyncLockFile.txt"));
  EXPECT_FALSE(std::filesystem::exists("/SyncLockFile.txt"));
  EXPECT_EQ(Send(Paired("DELETE", "/SyncLockFile.txt")).status, 200);
  EXPECT_EQ(Send(Paired("DELETE", "/SyncLockFile.txt")).status, 404);

  const RawAnswer end = Send(Paired("GET", "/EndSync.cgi"));
  EXPECT_EQ(end.raw, "");
  EXPECT_EQ(world_->host.TakeEvents(), std::vector<std::string>{"ended"});
}

TEST_F(SyncServer, OnlyTheLatestNumberShownPairsADevice) {
  const char* phone = "127.0.0.2";
  const RawAnswer first = Send(Unpaired("/StartSync.cgi?mode=2", "phone-2-pid", "Phone Two"), phone);
  EXPECT_EQ(first.status, 404);
  ExpectOwnHeadersFirst(first, "first start");
  const int shownFirst = world_->host.LastNumber();
  Send(Unpaired("/StartSync.cgi?mode=2", "phone-2-pid", "Phone Two"), phone);
  const int shownSecond = world_->host.LastNumber();
  EXPECT_EQ(world_->host.TakeEvents(), (std::vector<std::string>{"show Phone Two", "show Phone Two"}));
  for (const int number : {shownFirst, shownSecond}) {
    EXPECT_GE(number, 1);
    EXPECT_LE(number, 9998);
  }
  if (shownFirst != shownSecond) {
    // The earlier number no longer pairs; the server shows yet another one.
    EXPECT_EQ(Send(Unpaired("/StartSync.cgi?mode=2&welcome=" + std::to_string(shownFirst), "phone-2-pid",
                            "Phone Two"),
                   phone)
                  .status,
              404);
    EXPECT_EQ(world_->host.TakeEvents(), std::vector<std::string>{"show Phone Two"});
  }
  const int latest = world_->host.LastNumber();
  const RawAnswer paired = Send(
      Unpaired("/StartSync.cgi?mode=2&welcome=" + std::to_string(latest), "phone-2-pid", "Phone Two"), phone);
  EXPECT_EQ(paired.statusLine, "HTTP/1.1 200 OK");
  ExpectOwnHeadersFirst(paired, "pairing");
  // The start answer after the pairing's status carries this computer's headers too.
  EXPECT_EQ(paired.body, "Error 200: OK\nHTTP/1.1 200 OK\r\nPid: " + LVServerIdentity(kOwnIdentity) +
                             "\r\nFrom: " + kOwnName +
                             "\r\nVersion: 1\r\nContent-Type: text/html; charset=utf-8\r\n\r\n1\r\n");
  EXPECT_EQ(world_->host.TakeEvents(), std::vector<std::string>{"close"});
  EXPECT_TRUE(world_->sources.IsPairedDevice(CLV_String("phone-2-pid")));

  // Paired now: the same number does not pair another device, and the phone reaches its wallets.
  EXPECT_EQ(
      Send(Unpaired("/StartSync.cgi?mode=2&welcome=" + std::to_string(latest), "other-pid"), phone).status,
      404);
  EXPECT_EQ(Send(Unpaired(world_->one, "phone-2-pid", "Phone Two"), phone).status, 200);
}

TEST_F(SyncServer, ANumberIsNeverAcceptedBeforeOneWasShownNorFromADeviceWithoutIdentity) {
  const char* phone = "127.0.0.3";
  // No number was shown to this server since the last pairing: 0 pairs nothing.
  EXPECT_EQ(Send(Unpaired("/StartSync.cgi?mode=2&welcome=0", "zero-pid"), phone).status, 404);
  EXPECT_FALSE(world_->sources.IsPairedDevice(CLV_String("zero-pid")));
  // Without a "Pid" the device could never be recognised: no number is shown for it.
  world_->host.TakeEvents();
  EXPECT_EQ(Send("GET /StartSync.cgi?mode=2 HTTP/1.1\r\nHost: a\r\nFrom: Anonymous\r\n\r\n", phone).status,
            404);
  EXPECT_TRUE(world_->host.TakeEvents().empty());
}

// A start request from an unpaired device, with a number typed on it (0: none).
RawAnswer StartFrom(int port, const char* from, const std::string& pid, int welcome,
                    const std::string& name = "Guesser") {
  std::string target = "/StartSync.cgi?mode=2";
  if (welcome != 0) target += "&welcome=" + std::to_string(welcome);
  return Exchange(port,
                  "GET " + target + " HTTP/1.1\r\nHost: a\r\nPid: " + pid + "\r\nFrom: " + name +
                      "\r\nVersion: 1\r\n\r\n",
                  from);
}

TEST_F(SyncServer, WrongNumbersFromAnyAddressesPausePairingForEveryoneAndTheUserIsTold) {
  const int port = world_->server->Port();
  // Every guess from an address of its own, as an attacker who claims addresses would send them.
  StartFrom(port, "127.0.10.1", "guesser-pid", 0);
  for (int guess = 0; guess < LVPairingThrottle::kWrongNumbersPerRound; ++guess) {
    const std::string address = "127.0.10." + std::to_string(guess + 2);
    const int wrong = world_->host.LastNumber() % 9998 + 1;  // never the number shown
    EXPECT_EQ(StartFrom(port, address.c_str(), "guesser-pid", wrong).status, 404);
  }
  std::vector<std::string> events = world_->host.TakeEvents();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), "paused 3 from 3") << "the user is told of the pause and of the guesses";
  ASSERT_FALSE(world_->host.Pauses().empty());
  EXPECT_EQ(world_->host.Pauses().back(), std::chrono::seconds(LVPairingThrottle::kFirstPause));
  EXPECT_EQ(world_->server->ExpectedPairingNumber(), 0) << "the number shown was withdrawn";

  // Paused: a new device gets no number, and no number is compared, not even the right one.
  world_->clock.Advance(std::chrono::seconds(LVPairingThrottle::kFirstPause) - std::chrono::seconds(1));
  EXPECT_EQ(StartFrom(port, "127.0.10.20", "honest-pid", 0, "Honest Phone").status, 404);
  for (int number = 1; number <= 20; ++number)
    EXPECT_EQ(StartFrom(port, "127.0.10.21", "guesser-pid", number).status, 404);
  events = world_->host.TakeEvents();
  EXPECT_TRUE(
      std::none_of(events.begin(), events.end(), [](const std::string& e) { return e.starts_with("show"); }));
  EXPECT_FALSE(world_->sources.IsPairedDevice(CLV_String("guesser-pid")));

  // Once the pause is over, a device is shown a number and pairs with it.
  world_->clock.Advance(std::chrono::seconds(2));
  EXPECT_EQ(StartFrom(port, "127.0.10.20", "honest-pid", 0, "Honest Phone").status, 404);
  EXPECT_EQ(world_->host.TakeEvents(), std::vector<std::string>{"show Honest Phone"});
  EXPECT_EQ(StartFrom(port, "127.0.10.20", "honest-pid", world_->host.LastNumber(), "Honest Phone").status,
            200);
  EXPECT_TRUE(world_->sources.IsPairedDevice(CLV_String("honest-pid")));
}

TEST_F(SyncServer, ThreeWrongNumbersInARowRefuseThatAddressForAMinute) {
  const int port = world_->server->Port();
  const char* guesser = "127.0.0.4";
  const char* neighbour = "127.0.0.5";
  auto wrong = [] { return world_->host.LastNumber() % 9998 + 1; };  // never the number shown
  // Two wrong numbers from the guesser, one from the neighbour: pairing pauses for everyone.
  StartFrom(port, guesser, "guesser-pid", 0);
  EXPECT_EQ(StartFrom(port, guesser, "guesser-pid", wrong()).status, 404);
  EXPECT_EQ(StartFrom(port, guesser, "guesser-pid", wrong()).status, 404);
  EXPECT_EQ(StartFrom(port, neighbour, "neighbour-pid", wrong()).status, 404);
  world_->clock.Advance(std::chrono::seconds(LVPairingThrottle::kFirstPause) + std::chrono::seconds(1));
  world_->host.TakeEvents();
  // The guesser's third wrong number in a row refuses that address, not the neighbour's.
  StartFrom(port, guesser, "guesser-pid", 0);
  EXPECT_EQ(StartFrom(port, guesser, "guesser-pid", wrong()).status, 404);
  std::vector<std::string> events = world_->host.TakeEvents();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), "close") << "the third wrong number closes the pairing dialog";

  // Blocked: even the right number, asked afresh, shows nothing and pairs nothing.
  EXPECT_EQ(StartFrom(port, guesser, "guesser-pid", 0).status, 404);
  EXPECT_TRUE(world_->host.TakeEvents().empty());
  // A paired device at that address is refused too; other requests are not StartSync and pass.
  EXPECT_EQ(Send(Paired("GET", "/StartSync.cgi?mode=2"), guesser).status, 404);
  EXPECT_EQ(Send(Paired("GET", world_->one), guesser).status, 200);
  // Another address is not affected.
  EXPECT_EQ(StartFrom(port, neighbour, "neighbour-pid", 0).status, 404);
  EXPECT_EQ(world_->host.TakeEvents(), std::vector<std::string>{"show Guesser"});

  // Still refused just before the minute is over, served after it.
  world_->clock.Advance(LVPairingThrottle::kBlockTime - std::chrono::seconds(1));
  EXPECT_EQ(StartFrom(port, guesser, "guesser-pid", 0).status, 404);
  EXPECT_TRUE(world_->host.TakeEvents().empty());
  world_->clock.Advance(std::chrono::seconds(2));
  EXPECT_EQ(StartFrom(port, guesser, "guesser-pid", 0).status, 404);
  EXPECT_EQ(world_->host.TakeEvents(), std::vector<std::string>{"show Guesser"});
  EXPECT_EQ(StartFrom(port, guesser, "guesser-pid", world_->host.LastNumber()).status, 200);
  EXPECT_TRUE(world_->sources.IsPairedDevice(CLV_String("guesser-pid")));
}

TEST(OfferedWallet, ARequestPathNamesAnOfferedWalletOnlyInItsExactSpellings) {
  SyncTestFolder folder;
  const std::string dir = folder.Path().string();
  lvtest::WriteFileBytes(folder / "A.lockvale4", "LV_4");
  std::filesystem::create_directories(folder / "sub");
  lvtest::WriteFileBytes(folder / "sub" / "A.lockvale4", "LV_4");
  const std::vector<std::string> offered = {dir + "/sub/A.lockvale4", dir + "/A.lockvale4",
                                            dir + "/Gone.lockvale4"};
  const std::map<std::string, std::string> expected = {
      {dir + "/A.lockvale4", dir + "/A.lockvale4"},
      {dir + "/sub/A.lockvale4", dir + "/sub/A.lockvale4"},
      {"/A.lockvale4", dir + "/sub/A.lockvale4"},  // the first of that name in list order
      {dir + "/sub/../A.lockvale4", ""},
      {dir + "/./A.lockvale4", ""},
      {dir + "//A.lockvale4", ""},
      {"/Gone.lockvale4", ""},
      {dir + "/Gone.lockvale4", ""},
      {"A.lockvale4", ""},
      {"/a.lockvale4", ""},
      {"/sub/A.lockvale4", ""},
      {"", ""},
      {"/", ""},
  };
  for (const auto& [request, wanted] : expected) {
    EXPECT_EQ(LVOfferedWalletFor(request, offered).value_or(""), wanted) << request;
  }
}

}  // namespace
