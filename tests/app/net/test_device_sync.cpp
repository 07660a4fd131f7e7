// Two Lockvale computers on one machine, each with its own data folder: A (another process)
// offers two wallets through its sync server and accepts sync requests; B (this process) syncs
// with A as a device source through its sync driver on its real thread, pairing with the number
// A shows. Both sides' wallets end merged, and B's next sync needs no pairing.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "NetTestSupport.h"
#include "core/sync/ScriptedSyncUI.h"
#include "core/sync/SyncTestFolder.h"
#include "core/sync/SyncWallets.h"
#include "net/CWebDavNetworkDelegate.h"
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
          return std::make_shared<CWebDavNetworkDelegate>(CLV_String("B-installation-id"), world_.Services());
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
  EXPECT_EQ(sources_.sources[0]->serverInfo.pairingID.ToStdString(), "A-installation-id");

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

}  // namespace
