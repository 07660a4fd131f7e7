// Two Lockvale computers on one machine, each with its own data folder: A (another process)
// offers two wallets through its sync server and accepts sync requests; B (this process) syncs
// with A as a device source through its sync driver on its real thread, pairing with the number
// A shows. Both sides' wallets end merged, and B's next sync needs no pairing.
//
// B also meets devices that misbehave: one that refuses an upload (a scripted HTTP server, so that
// the refusal does not depend on why a device refuses), one whose port is closed and one that
// accepts the connection and never answers.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "LoopbackServerOptions.h"
#include "NetTestSupport.h"
#include "RawHttp.h"
#include "RecordingServerHost.h"
#include "ScriptedHttpServer.h"
#include "core/sync/ScriptedSyncUI.h"
#include "core/sync/SyncTestFolder.h"
#include "core/sync/SyncWallets.h"
#include "net/CWebDavNetworkDelegate.h"
#include "net/LVServer.h"
#include "net/LVServerIdentity.h"
#include "runtime/CLV_System.h"
#include "support/TestProcess.h"
#include "sync/CLV_SyncDelegateFactory.h"
#include "sync/CLV_SyncThread.h"

namespace {

using Titles = std::vector<std::string>;

// Computer A: the peer process, and what it printed for its user.
class PeerComputer {
 public:
  PeerComputer(const std::filesystem::path& home, const std::vector<std::filesystem::path>& offered)
      : output_(home / "screen.txt") {
    std::vector<std::string> argv = {LV_SYNC_SERVER_PEER, (home / "data").string(), "A-installation-id"};
    for (const auto& path : offered) argv.push_back(path.string());
    pid_ = nettest::Spawn(argv, output_, {"HOME=" + home.string()});
    nettest::WaitFor([this] { return !LinesStartingWith("port ").empty(); });
    const std::vector<std::string> port = LinesStartingWith("port ");
    if (!port.empty()) port_ = std::stoi(port.front().substr(5));
  }
  ~PeerComputer() { nettest::Stop(pid_); }
  PeerComputer(const PeerComputer&) = delete;
  PeerComputer& operator=(const PeerComputer&) = delete;

  int Port() const { return port_; }
  std::vector<std::string> Lines() const {
    std::istringstream in(SyncTestFolder::ReadText(output_));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::vector<std::string> LinesStartingWith(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& line : Lines()) {
      if (line.rfind(prefix, 0) == 0) found.push_back(line);
    }
    return found;
  }
  // The number A shows in its pairing dialog ("pair N NAME").
  int ShownNumber() const {
    const std::vector<std::string> shown = LinesStartingWith("pair ");
    return shown.empty() ? 0 : std::stoi(shown.back().substr(5));
  }

 private:
  std::filesystem::path output_;
  pid_t pid_ = -1;
  int port_ = 0;
};

class DeviceSync : public ::testing::Test {
 protected:
  DeviceSync() {
    std::filesystem::create_directories(folder_ / "A");
    std::filesystem::create_directories(folder_ / "B");
    CLV_System::SetPreferenceFile(folder_ / "B" / "pdata");
    CLV_System::SetNetworkDelegateFactory(LVNetworkDelegateFactory(
        [this] {
          CProcUrlServices services = world_.Services();
          services.stallTimeout = stallTimeout_;
          return std::make_shared<CWebDavNetworkDelegate>(CLV_String("B-installation-id"), services);
        },
        nullptr));
  }
  ~DeviceSync() override { CLV_System::SetNetworkDelegateFactory(nullptr); }

  // Starts B's sync thread with A as its one stored source (a device at A's address).
  void StartComputerB(int port) {
    auto source = std::make_unique<CLV_SyncOneSourceInfo>();
    source->serverInfo.serverKind = kLVServerDevice;
    source->serverInfo.address = CLV_String("127.0.0.1");
    source->serverInfo.port = port;
    source->UpdateDisplayName();
    sources_.sources.AddObject(std::move(source));
    sources_.Save();
    auto ui = std::make_unique<ScriptedSyncUI>();
    ui->newWalletFolder = folder_ / "B";
    ui->localFiles = {B("Home.lockvale4"), B("Work.lockvale4")};
    ui_ = ui.get();
    thread_ = std::make_unique<CLV_SyncThread>(std::move(ui), sources_);
    ui_->AwaitPage();
  }
  int WizardSync() {
    return ui_->Next([](CLV_SyncDriver& driver) {
      driver.runMode = kLVRunWizardStoredSource;
      driver.currentSourceIndex = 0;
      driver.currentStep = StepRecentSyncs;
    });
  }
  std::filesystem::path A(const std::string& name) const { return folder_ / "A" / name; }
  std::filesystem::path B(const std::string& name) const { return folder_ / "B" / name; }

  SyncTestFolder folder_;
  nettest::ClientWorld world_{folder_.Path()};
  std::chrono::seconds stallTimeout_{30};
  CLV_SyncAllSourcesInfo sources_;
  ScriptedSyncUI* ui_ = nullptr;
  std::unique_ptr<CLV_SyncThread> thread_;
};

TEST_F(DeviceSync, BPairsWithTheNumberAShowsAndBothSidesEndMergedThenSyncsAgainWithoutPairing) {
  lvtest::WriteWallet(A("Home.lockvale4"), {"home on A"});
  lvtest::WriteWallet(A("Work.lockvale4"), {"work on A"});
  lvtest::WriteWallet(A("Private.lockvale4"), {"never offered"});
  lvtest::WriteWallet(B("Home.lockvale4"), {"home on B"});
  lvtest::WriteWallet(B("Work.lockvale4"), {"work on B"});
  const std::string privateBytes = lvtest::ReadFileBytes(A("Private.lockvale4"));
  PeerComputer a(folder_ / "A", {A("Home.lockvale4"), A("Work.lockvale4")});
  ASSERT_NE(a.Port(), 0) << SyncTestFolder::ReadText(folder_ / "A" / "screen.txt");
  StartComputerB(a.Port());

  EXPECT_EQ(WizardSync(), StepChooseSource);
  EXPECT_EQ(ui_->Next(), StepFindDevice);
  // A does not know B yet: it shows a number and B asks its user for it.
  EXPECT_EQ(ui_->Next(), StepPairing);
  const int shown = a.ShownNumber();
  ASSERT_GE(shown, 1);
  EXPECT_EQ(ui_->Next([shown](CLV_SyncDriver& driver) { driver.pairingNumber = shown; }), StepMatchFiles);
  EXPECT_EQ(ui_->Next(), StepResults);
  EXPECT_TRUE(ui_->reportedErrors.empty()) << (ui_->reportedDetails.empty() ? "" : ui_->reportedDetails[0]);
  // A announces the identity of its server, not its installation's.
  EXPECT_EQ(sources_.sources[0]->serverInfo.pairingID.ToStdString(), LVServerIdentity("A-installation-id"));

  for (const std::string name : {"Home.lockvale4", "Work.lockvale4"}) {
    const std::string place = name.substr(0, 4);
    std::string lower = place;
    lower[0] = static_cast<char>(std::tolower(lower[0]));
    const Titles merged = {lower + " on A", lower + " on B"};
    EXPECT_EQ(lvtest::Titles(A(name)), merged) << name;
    EXPECT_EQ(lvtest::Titles(B(name)), merged) << name;
  }
  EXPECT_EQ(lvtest::ReadFileBytes(A("Private.lockvale4")), privateBytes);
  // A's user saw the number, then the visit bracketed by its start and end.
  const std::vector<std::string> screen = a.Lines();
  EXPECT_EQ(a.LinesStartingWith("pair ").size(), 1u);
  EXPECT_EQ(a.LinesStartingWith("close").size(), 1u);
  ASSERT_FALSE(screen.empty());
  EXPECT_EQ(screen.back(), "ended");

  // A changes a wallet; B's next sync goes straight to the files.
  lvtest::AddEntry(A("Home.lockvale4"), "second on A");
  EXPECT_EQ(WizardSync(), StepChooseSource);
  EXPECT_EQ(ui_->Next(), StepFindDevice);
  EXPECT_EQ(ui_->Next(), StepMatchFiles);
  EXPECT_EQ(ui_->Next(), StepResults);
  EXPECT_TRUE(ui_->reportedErrors.empty());
  EXPECT_EQ(lvtest::Titles(B("Home.lockvale4")), (Titles{"home on A", "home on B", "second on A"}));
  EXPECT_EQ(a.LinesStartingWith("pair ").size(), 1u) << "no second pairing";
}

// A paired device that holds both wallets and takes the upload of Work but refuses Home's.
class RefusingDevice {
 public:
  RefusingDevice()
      : home_(lvtest::MakeWalletBytes({"home on device"})),
        work_(lvtest::MakeWalletBytes({"work on device"})),
        server_([this](const nettest::RecordedRequest& request, size_t) { return Answer(request); }) {}

  int Port() const { return server_.Port(); }
  // The bodies of the uploads the device took, by target.
  std::vector<std::pair<std::string, std::string>> Taken() {
    std::vector<std::pair<std::string, std::string>> taken;
    for (const nettest::RecordedRequest& request : server_.Requests()) {
      if (request.method == "PUT" && request.target != kRefused)
        taken.emplace_back(request.target, request.body);
    }
    return taken;
  }
  std::vector<std::string> Requests() {
    std::vector<std::string> lines;
    for (const nettest::RecordedRequest& request : server_.Requests())
      lines.push_back(request.method + " " + request.target);
    return lines;
  }

  static constexpr const char* kRefused = "/Home.lockvale4";

 private:
  nettest::ScriptedAnswer Answer(const nettest::RecordedRequest& request) const {
    const std::string& target = request.target;
    if (target.find("StartSync.cgi") != std::string::npos) return {200, {"Pid: device-9"}, "1\r\n", {}};
    if (request.method == "PROPFIND") {
      std::string listing = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<multistatus xmlns=\"DAV:\">\r\n";
      for (const char* path : {"/phone/Home.lockvale4", "/phone/Work.lockvale4"}) {
        listing += std::string("<D:response xmlns:D=\"DAV:\"><D:href>") + path +
                   "</D:href><D:propstat><D:prop><D:resourcetype></D:resourcetype></D:prop>"
                   "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>\r\n";
      }
      return {207, {"Content-Type: text/xml; charset=utf-8"}, listing + "</multistatus>\r\n", {}};
    }
    if (request.method == "GET" && target == "/Home.lockvale4") return {200, {}, home_, {}};
    if (request.method == "GET" && target == "/Work.lockvale4") return {200, {}, work_, {}};
    if (request.method == "PUT" && target == kRefused) return {404, {}, "Error 404: Not Found\n", {}};
    if (request.method == "PUT") return {200, {}, "Error 200: OK\n", {}};
    if (target.find("EndSync.cgi") != std::string::npos) return {200, {}, "", {}};
    return {404, {}, "Error 404: Not Found\n", {}};
  }

  std::string home_;
  std::string work_;
  nettest::ScriptedHttpServer server_;
};

// The refused upload is one wallet's failure, not the run's: the other wallet still reaches the
// device, the refused one is still merged on this computer, the device is told the run is over
// and the run ends on its results, which say that the wallet was not uploaded and end as failed.
TEST_F(DeviceSync, AnUploadTheDeviceRefusesFailsThatWalletAloneAndTheRunEndsOnItsResults) {
  lvtest::WriteWallet(B("Home.lockvale4"), {"home on B"});
  lvtest::WriteWallet(B("Work.lockvale4"), {"work on B"});
  RefusingDevice device;
  StartComputerB(device.Port());

  EXPECT_EQ(WizardSync(), StepChooseSource);
  EXPECT_EQ(ui_->Next(), StepFindDevice);
  EXPECT_EQ(ui_->Next(), StepMatchFiles);
  EXPECT_EQ(ui_->Next(), StepResults);
  EXPECT_TRUE(ui_->reportedErrors.empty()) << (ui_->reportedErrors.empty() ? 0 : ui_->reportedErrors[0]);

  const std::vector<std::pair<std::string, std::string>> taken = device.Taken();
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].first, "/Work.lockvale4");
  EXPECT_EQ(lvtest::TitlesOfBytes(taken[0].second), (Titles{"work on B", "work on device"}));
  EXPECT_EQ(lvtest::Titles(B("Home.lockvale4")), (Titles{"home on B", "home on device"}));
  EXPECT_EQ(lvtest::Titles(B("Work.lockvale4")), (Titles{"work on B", "work on device"}));
  EXPECT_EQ(device.Requests().back(), "GET /EndSync.cgi");

  // The results: Home's upload failed with the transport's code for a refusal, and the run's
  // log ends as failed with that failure, which names the wallet and where it arose.
  EXPECT_TRUE(ui_->LastRunLogged("22:" + std::to_string(kLVSyncRefusedMissing)));
  EXPECT_EQ(ui_->LastRunLog().back(), "7:error " + std::to_string(kLVSyncRefusedMissing));
  CLV_SyncDriver& driver = thread_->Driver();
  ASSERT_EQ(driver.RunFailures().size(), 1u);
  const CLV_Exception& failure = driver.RunFailures().front();
  EXPECT_EQ(failure.Detail().ToStdString(), "Home.lockvale4");
  EXPECT_EQ(failure.Function().ToStdString(), "CLV_SyncDriver::SynchronizeFiles");
}

// A port on 127.0.0.1 that nothing listens on (a device switched off since it was found).
int ClosedPort() {
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  EXPECT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
  ::close(probe);
  return ntohs(address.sin_port);
}

// A device that accepts connections and never answers: the system completes the connections
// on a listening socket that nobody accepts from.
class SilentDevice {
 public:
  SilentDevice() : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(socket_, 16), 0);
    EXPECT_EQ(::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length), 0);
    port_ = ntohs(address.sin_port);
  }
  ~SilentDevice() { ::close(socket_); }
  SilentDevice(const SilentDevice&) = delete;
  SilentDevice& operator=(const SilentDevice&) = delete;
  int Port() const { return port_; }

 private:
  int socket_;
  int port_ = 0;
};

// A device that cannot be reached is reported as such, naming its address, and never as a
// damaged wallet; the run stays on the page where the device was chosen.
TEST_F(DeviceSync, ADeviceThatCannotBeReachedIsReportedUnreachableAtItsAddress) {
  StartComputerB(ClosedPort());
  const int port = sources_.sources[0]->serverInfo.port;
  EXPECT_EQ(WizardSync(), StepChooseSource);
  EXPECT_EQ(ui_->Next(), StepFindDevice);
  EXPECT_EQ(ui_->Next(), StepFindDevice);
  EXPECT_EQ(ui_->reportedErrors, std::vector<int32_t>{kLVSyncCannotConnect});
  EXPECT_EQ(ui_->reportedDetails, std::vector<std::string>{"127.0.0.1:" + std::to_string(port)});
  EXPECT_EQ(std::count(ui_->reportedErrors.begin(), ui_->reportedErrors.end(), kLVErrorBadRecord), 0);
}

TEST_F(DeviceSync, ADeviceThatAcceptsAndNeverAnswersTimesOutAndIsReportedUnreachable) {
  stallTimeout_ = std::chrono::seconds(1);
  SilentDevice device;
  StartComputerB(device.Port());
  EXPECT_EQ(WizardSync(), StepChooseSource);
  EXPECT_EQ(ui_->Next(), StepFindDevice);
  EXPECT_EQ(ui_->Next(), StepFindDevice);
  EXPECT_EQ(ui_->reportedErrors, std::vector<int32_t>{kLVSyncTimedOut});
  EXPECT_EQ(ui_->reportedDetails, std::vector<std::string>{"127.0.0.1:" + std::to_string(device.Port())});
  // A time-out is not tried again: each try would add the whole wait to the user's.
  EXPECT_TRUE(world_.clock.Sleeps().empty());
}

TEST_F(DeviceSync, NothingEitherComputerPublishesAdmitsAStranger) {
  lvtest::WriteWallet(A("Home.lockvale4"), {"home on A"});
  lvtest::WriteWallet(B("Home.lockvale4"), {"home on B"});
  PeerComputer a(folder_ / "A", {A("Home.lockvale4")});
  ASSERT_NE(a.Port(), 0);
  StartComputerB(a.Port());
  EXPECT_EQ(WizardSync(), StepChooseSource);
  EXPECT_EQ(ui_->Next(), StepFindDevice);
  EXPECT_EQ(ui_->Next(), StepPairing);
  const int shown = a.ShownNumber();
  EXPECT_EQ(ui_->Next([shown](CLV_SyncDriver& driver) { driver.pairingNumber = shown; }), StepMatchFiles);
  EXPECT_EQ(ui_->Next(), StepResults);
  thread_.reset();

  // What a stranger reads from any answer of A (a refusal will do).
  const nettest::RawAnswer refusal = nettest::Exchange(a.Port(), "GET / HTTP/1.1\r\nHost: a\r\n\r\n");
  const std::string announced = refusal.Header("Pid");
  ASSERT_FALSE(announced.empty());
  EXPECT_NE(announced, "A-installation-id");

  // Replayed to A itself: nothing.
  auto listing = [](const std::string& pid) {
    return "PROPFIND / HTTP/1.1\r\nHost: a\r\nDepth: 1\r\nPid: " + pid + "\r\nFrom: Stranger\r\n\r\n";
  };
  EXPECT_EQ(nettest::Exchange(a.Port(), listing(announced)).status, 404);
  // Replayed to B, which synced with A as a client and stored what A announced: nothing either.
  nettest::RecordingServerHost bHost;
  bHost.Offer({B("Home.lockvale4").string()});
  LVServer b(nettest::LoopbackServerOptions("B-installation-id", "computer-b.local.", &sources_), bHost);
  b.EnableServer(true);
  ASSERT_TRUE(b.WaitUntilStarted());
  for (const std::string& pid : {announced, std::string("A-installation-id")}) {
    EXPECT_EQ(nettest::Exchange(b.Port(), listing(pid)).status, 404) << pid;
    EXPECT_EQ(nettest::Exchange(b.Port(), "GET " + B("Home.lockvale4").string() +
                                              " HTTP/1.1\r\nHost: b\r\nPid: " + pid + "\r\n\r\n")
                  .status,
              404)
        << pid;
  }
  // B's own answers do not carry the identity B sends as a client, which A trusts now.
  const nettest::RawAnswer fromB = nettest::Exchange(b.Port(), "GET / HTTP/1.1\r\nHost: b\r\n\r\n");
  EXPECT_EQ(fromB.Header("Pid"), LVServerIdentity("B-installation-id"));
  EXPECT_EQ(nettest::Exchange(a.Port(), listing(fromB.Header("Pid"))).status, 404);
  // A does admit B by the identity B paired with.
  EXPECT_EQ(nettest::Exchange(a.Port(), listing("B-installation-id")).status, 207);
}

}  // namespace
