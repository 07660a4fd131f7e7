// The sync server against what a hostile device on the local network would try once the easy
// doors are shut: guessing the pairing number from ever new addresses, uploads that are not the
// offered wallet, a link swapped in while an upload is checked, and slow clients that hold the
// server's workers.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackServerOptions.h"
#include "RawHttp.h"
#include "RecordingServerHost.h"
#include "core/sync/SyncTestFolder.h"
#include "core/sync/SyncWallets.h"
#include "net/LVServer.h"
#include "net/LVUploadedWallet.h"
#include "runtime/CLV_System.h"
#include "support/TestClock.h"
#include "sync/CLV_SyncPreferences.h"

namespace {

using nettest::Exchange;
using nettest::RawAnswer;

constexpr char kPairedPhonePid[] = "paired-phone-credential";

TEST(PairingThrottle, ADayOfGuessingFromEverNewAddressesHasUnderOnePercentChanceToPair) {
  // The attacker sends a guess every second, each from an address never seen before, for a whole
  // day. Every guess that is compared with the number has a 1-in-9998 chance.
  TestClock clock;
  LVPairingThrottle throttle(clock);
  int compared = 0;
  for (int second = 0; second < 24 * 3600; ++second) {
    if (second > 0) clock.Advance(std::chrono::seconds(1));
    const std::string address = "10." + std::to_string(second / 65536) + "." +
                                std::to_string(second / 256 % 256) + "." + std::to_string(second % 256);
    // While pairing is paused nothing is compared; the server still counts the guess.
    if (!throttle.IsBlocked(address) && !throttle.IsPaused()) ++compared;
    throttle.WrongNumber(address);
  }
  const double chance = 1.0 - std::pow(1.0 - 1.0 / 9998.0, compared);
  EXPECT_LT(chance, 0.01) << compared << " numbers were compared";
  // The user is told about all of them.
  EXPECT_EQ(throttle.CurrentPause().wrongNumbers, 24 * 3600);
  EXPECT_GE(throttle.CurrentPause().addresses, 4096);
}

TEST(PairingThrottle, PausesGrowAndARightNumberOrAQuietDayStartsThemAgain) {
  TestClock clock;
  LVPairingThrottle throttle(clock);
  auto round = [&](const std::string& address) {
    for (int i = 0; i < LVPairingThrottle::kWrongNumbersPerRound; ++i) {
      ASSERT_FALSE(throttle.IsPaused());
      throttle.WrongNumber(address + std::to_string(i));
    }
  };
  const std::vector<std::chrono::minutes> expected = {std::chrono::minutes(1), std::chrono::minutes(2),
                                                      std::chrono::minutes(4), std::chrono::minutes(8)};
  for (const std::chrono::minutes pause : expected) {
    round("a");
    ASSERT_TRUE(throttle.IsPaused());
    EXPECT_EQ(throttle.CurrentPause().until - clock.Now(), pause);
    clock.AdvanceTo(throttle.CurrentPause().until);
    EXPECT_FALSE(throttle.IsPaused());
  }
  // A device that pairs ends the escalation.
  throttle.Paired("b");
  round("c");
  EXPECT_EQ(throttle.CurrentPause().until - clock.Now(), std::chrono::minutes(1));
  // So does a whole quiet day.
  clock.AdvanceTo(throttle.CurrentPause().until);
  round("d");
  EXPECT_EQ(throttle.CurrentPause().until - clock.Now(), std::chrono::minutes(2));
  clock.Advance(LVPairingThrottle::kQuietReset + std::chrono::minutes(2));
  round("e");
  EXPECT_EQ(throttle.CurrentPause().until - clock.Now(), std::chrono::minutes(1));
}

// One server with one offered wallet and one paired phone, for the uploads and slow clients.
class HostileDevice : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { world_ = new World; }
  static void TearDownTestSuite() {
    delete world_;
    world_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(world_->started);
    lvtest::WriteWallet(world_->wallet, {"alpha", "beta"});
    std::filesystem::remove(Backup());
    world_->host.SetUploadCheck(nullptr);
    world_->host.TakeEvents();
  }

  struct World {
    World() {
      CLV_System::SetPreferenceFile(folder / "prefs");
      home = folder / "home";
      std::filesystem::create_directories(home);
      wallet = home / "Offered.lockvale4";
      victim = home / "victim.txt";
      lvtest::WriteWallet(wallet, {"alpha", "beta"});
      host.Offer({wallet.string()});
      sources.RememberDevice(CLV_String("Paired Phone"), CLV_String(kPairedPhonePid));
      LVServerOptions options =
          nettest::LoopbackServerOptions("hostile-test-installation", "computer.local.", &sources);
      // A trickling body is found out after a second, not ten.
      options.bodyGrace = std::chrono::milliseconds(1000);
      server = std::make_unique<LVServer>(options, host);
      server->EnableServer(true);
      started = server->WaitUntilStarted();
    }
    SyncTestFolder folder;
    std::filesystem::path home, wallet, victim;
    CLV_SyncAllSourcesInfo sources;
    nettest::RecordingServerHost host;
    std::unique_ptr<LVServer> server;
    bool started = false;
  };

  static std::filesystem::path Backup() { return world_->wallet.string() + kLVUploadBackupSuffix; }
  static RawAnswer Upload(const std::string& bytes) {
    return Exchange(world_->server->Port(),
                    "PUT /Offered.lockvale4 HTTP/1.1\r\nHost: a\r\nPid: " + std::string(kPairedPhonePid) +
                        "\r\nContent-Length: " + std::to_string(bytes.size()) + "\r\n\r\n" + bytes);
  }

  static World* world_;
};
HostileDevice::World* HostileDevice::world_ = nullptr;

TEST_F(HostileDevice, AnUploadThatIsNotTheOfferedWalletIsRefusedAndChangesNothing) {
  const std::string good = lvtest::MakeWalletBytes({"alpha", "beta", "gamma"});
  // A record whose length runs past the end of the file: the last "Pdat" cut in half.
  const std::string truncated = good.substr(0, good.size() - 20);
  std::string damagedRecord = good;
  damagedRecord[damagedRecord.size() - 30] ^= 0x5A;
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"junk after the wallet tag", "LV_4" + std::string(4000, 'x')},
      {"the tag and nothing else", "LV_4"},
      {"a wallet cut short", truncated},
      {"a wallet under another master password",
       lvtest::MakeWalletBytes({"alpha", "beta"}, "other password")},
      {"only the header of a wallet", good.substr(0, 300)},
  };
  const std::string before = lvtest::ReadFileBytes(world_->wallet);
  for (const Case& test : cases) {
    const RawAnswer answer = Upload(test.bytes);
    EXPECT_EQ(answer.status, 404) << test.name;
    EXPECT_EQ(lvtest::ReadFileBytes(world_->wallet), before) << test.name;
    EXPECT_FALSE(std::filesystem::exists(Backup())) << test.name;
  }
  // Damage inside an encrypted record shows only to the master password: where the program
  // knows it (the wallet is open), the upload is read with it and refused.
  world_->host.SetUploadCheck([](const std::string& bytes) {
    return bytes == lvtest::MakeWalletBytes({"alpha", "beta", "gamma"}) ? LVUploadCheck::kSound
                                                                        : LVUploadCheck::kDamaged;
  });
  EXPECT_EQ(Upload(damagedRecord).status, 404);
  EXPECT_EQ(lvtest::ReadFileBytes(world_->wallet), before);
}

TEST_F(HostileDevice, AnIntactUploadReplacesTheWalletAndKeepsTheOldOneWhenItsEntriesCouldNotBeRead) {
  const std::string before = lvtest::ReadFileBytes(world_->wallet);
  const std::string merged = lvtest::MakeWalletBytes({"alpha", "beta", "from the phone"});
  // The wallet is not open: its entries cannot be read, so the previous file stays beside it.
  EXPECT_EQ(Upload(merged).status, 200);
  EXPECT_EQ(lvtest::ReadFileBytes(world_->wallet), merged);
  EXPECT_EQ(lvtest::ReadFileBytes(Backup()), before);
  struct stat backup {};
  ASSERT_EQ(::stat(Backup().c_str(), &backup), 0);
  EXPECT_EQ(backup.st_mode & 0777, 0600u);

  // Open in a window: every entry read with the master password, and no backup is needed.
  std::filesystem::remove(Backup());
  const std::string again = lvtest::MakeWalletBytes({"alpha", "beta", "from the phone", "more"});
  world_->host.SetUploadCheck([](const std::string&) { return LVUploadCheck::kSound; });
  EXPECT_EQ(Upload(again).status, 200);
  EXPECT_EQ(lvtest::ReadFileBytes(world_->wallet), again);
  EXPECT_FALSE(std::filesystem::exists(Backup()));
}

TEST_F(HostileDevice, ALinkSwappedInWhileTheUploadIsCheckedIsReplacedNeverFollowed) {
  lvtest::WriteFileBytes(world_->victim, "the user's other file\n");
  // The program's check is the moment between reading the wallet and replacing it.
  world_->host.SetUploadCheck([](const std::string&) {
    std::filesystem::remove(world_->wallet);
    std::filesystem::create_symlink(world_->victim, world_->wallet);
    return LVUploadCheck::kSound;
  });
  const std::string upload = lvtest::MakeWalletBytes({"alpha", "beta", "late"});
  EXPECT_EQ(Upload(upload).status, 200);
  EXPECT_EQ(lvtest::ReadFileBytes(world_->victim), "the user's other file\n");
  EXPECT_FALSE(std::filesystem::is_symlink(world_->wallet));
  EXPECT_EQ(lvtest::ReadFileBytes(world_->wallet), upload);
}

// A connection that sends the bytes slowly, pausing between pieces, from its own thread; closed
// when the object goes.
class SlowClient {
 public:
  SlowClient(int port, std::string bytes, std::chrono::milliseconds pause, size_t piece = 1)
      : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    connected_ = ::connect(socket_, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0;
    thread_ = std::thread([this, bytes = std::move(bytes), pause, piece] {
      for (size_t sent = 0; sent < bytes.size() && !stop_; sent += piece) {
        if (::send(socket_, bytes.data() + sent, std::min(piece, bytes.size() - sent), MSG_NOSIGNAL) <= 0) {
          cut_ = true;
          return;
        }
        for (auto waited = std::chrono::milliseconds(0); waited < pause && !stop_;
             waited += std::chrono::milliseconds(10))
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }
  ~SlowClient() {
    stop_ = true;
    thread_.join();
    ::close(socket_);
  }
  SlowClient(const SlowClient&) = delete;
  SlowClient& operator=(const SlowClient&) = delete;

  bool Connected() const { return connected_; }
  // Whether the server closed the connection before everything was sent.
  bool Cut() const { return cut_; }
  int Socket() const { return socket_; }

 private:
  int socket_;
  bool connected_ = false;
  std::atomic<bool> stop_ = false;
  std::atomic<bool> cut_ = false;
  std::thread thread_;
};

TEST_F(HostileDevice, StrangersHoldingConnectionsDoNotKeepAPairedDeviceWaiting) {
  // Strangers open connections and send their requests a byte a second, never finishing.
  std::vector<std::unique_ptr<SlowClient>> strangers;
  for (int i = 0; i < 12; ++i) {
    strangers.push_back(std::make_unique<SlowClient>(
        world_->server->Port(),
        "GET /StartSync.cgi?mode=2 HTTP/1.1\r\nHost: a\r\nX-Padding: " + std::string(200, 'p'),
        std::chrono::milliseconds(1000)));
    ASSERT_TRUE(strangers.back()->Connected());
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The paired phone's visit is answered while they hang on; a phone gives up after a few
  // seconds without an answer.
  const int port = world_->server->Port();
  const std::string wallet = lvtest::ReadFileBytes(world_->wallet);
  for (const std::string& target : {std::string("/StartSync.cgi?mode=2"), world_->wallet.string()}) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval patience{3, 0};
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    ASSERT_EQ(::connect(s, reinterpret_cast<sockaddr*>(&server), sizeof server), 0);
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: a\r\nPid: " + kPairedPhonePid +
                                "\r\nFrom: Paired Phone\r\n\r\n";
    ::send(s, request.data(), request.size(), MSG_NOSIGNAL);
    std::string raw;
    char buffer[8192];
    for (ssize_t n; (n = ::recv(s, buffer, sizeof buffer, 0)) > 0;)
      raw.append(buffer, static_cast<size_t>(n));
    ::close(s);
    EXPECT_EQ(nettest::ParseRawAnswer(raw).status, 200) << target << " was not answered in time";
  }
}

TEST_F(HostileDevice, AnUploadThatTricklesInIsCutOffAndChangesNothing) {
  const std::string before = lvtest::ReadFileBytes(world_->wallet);
  const std::string wallet = lvtest::MakeWalletBytes({"alpha", "beta", "slow"});
  const std::string body = wallet + std::string(200000, '\0');
  // About 10 KB a second, below the pace a body must keep: the whole body would take 20 s.
  SlowClient slow(world_->server->Port(),
                  "PUT /Offered.lockvale4 HTTP/1.1\r\nHost: a\r\nPid: " + std::string(kPairedPhonePid) +
                      "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body,
                  std::chrono::milliseconds(100), 1000);
  ASSERT_TRUE(slow.Connected());
  // The server gives up on it well before then: its answer (or the closed connection) arrives.
  timeval patience{30, 0};
  ::setsockopt(slow.Socket(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  char buffer[4096];
  std::string raw;
  ssize_t n = 0;
  while ((n = ::recv(slow.Socket(), buffer, sizeof buffer, 0)) > 0)
    raw.append(buffer, static_cast<size_t>(n));
  // Closed (or reset, as a socket closed with unread bytes is): anything but a time-out.
  EXPECT_FALSE(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) << "the server still waits for the upload";
  const RawAnswer answer = nettest::ParseRawAnswer(raw);
  EXPECT_TRUE(answer.status == 404 || raw.empty()) << raw.substr(0, 200);
  EXPECT_EQ(lvtest::ReadFileBytes(world_->wallet), before);
}

}  // namespace
