// Whole sync runs of two computers through the fake Dropbox service: the sync driver on its own
// thread with a scripted user interface, the Dropbox transport with its tokens in real protected
// storage, real wallet files. Each computer authorizes once (its first run ends with 39 on the
// Dropbox page; the user approves in the browser and goes on); later runs go through alone.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FakeDropbox.h"
#include "NetTestSupport.h"
#include "core/sync/ScriptedSyncUI.h"
#include "core/sync/SyncWallets.h"
#include "net/CDropBoxNetworkDelgate.h"
#include "platform/CProtectedData.h"
#include "runtime/CLV_System.h"
#include "support/TempDir.h"
#include "sync/CLV_SyncDelegateFactory.h"
#include "sync/CLV_SyncThread.h"

namespace nettest {
namespace {

using Names = std::vector<std::string>;
const std::string kWallet = "Personal.lockvale4";

// Each computer's driver gets a Dropbox transport with the computer's identity.
class DropboxFactory {
 public:
  DropboxFactory(CLVProtectedStore& store, CLVDropboxHosts hosts, ClientWorld& world)
      : store_(store), hosts_(std::move(hosts)), world_(world) {
    CLV_System::SetNetworkDelegateFactory([this](CLV_SyncDriver& driver) {
      std::lock_guard lock(mutex_);
      const auto found = identities_.find(&driver);
      if (found == identities_.end()) return std::shared_ptr<CLV_SyncClientNetworkDelegate>();
      return std::shared_ptr<CLV_SyncClientNetworkDelegate>(std::make_shared<CDropBoxNetworkDelgate>(
          CLV_String(found->second), store_, hosts_, world_.Services()));
    });
  }
  ~DropboxFactory() { CLV_System::SetNetworkDelegateFactory(nullptr); }
  DropboxFactory(const DropboxFactory&) = delete;
  DropboxFactory& operator=(const DropboxFactory&) = delete;

  void Register(const CLV_SyncDriver& driver, const std::string& identity) {
    std::lock_guard lock(mutex_);
    identities_[&driver] = identity;
  }

 private:
  CLVProtectedStore& store_;
  CLVDropboxHosts hosts_;
  ClientWorld& world_;
  std::mutex mutex_;
  std::map<const CLV_SyncDriver*, std::string> identities_;
};

class DropboxComputer {
 public:
  // The computer's account name keys its own token pair in the shared preference file.
  DropboxComputer(const std::string& identity, const std::filesystem::path& home, DropboxFactory& factory)
      : home_(home) {
    std::filesystem::create_directories(home_);
    auto source = std::make_unique<CLV_SyncOneSourceInfo>();
    source->serverInfo.serverKind = kLVServerDropbox;
    source->serverInfo.pairingID = CLV_String("account-of-" + identity);
    source->UpdateDisplayName();
    sources_.sources.AddObject(std::move(source));
    sources_.Save();
    auto ui = std::make_unique<ScriptedSyncUI>();
    ui->newWalletFolder = home_;
    ui_ = ui.get();
    thread_ = std::make_unique<CLV_SyncThread>(std::move(ui), sources_);
    factory.Register(thread_->Driver(), identity);
    EXPECT_EQ(ui_->AwaitPage(), StepRecentSyncs);
  }

  ScriptedSyncUI& UI() { return *ui_; }
  std::filesystem::path Wallet(const std::string& name) const { return home_ / name; }
  std::filesystem::path Offer(const std::string& name) {
    ui_->localFiles.push_back(home_ / name);
    return home_ / name;
  }
  int QuickSync() {
    return ui_->Next([](CLV_SyncDriver& driver) {
      driver.runMode = kLVRunQuick;
      driver.currentSourceIndex = 0;
      driver.currentStep = StepRecentSyncs;
    });
  }

 private:
  std::filesystem::path home_;
  CLV_SyncAllSourcesInfo sources_;
  ScriptedSyncUI* ui_ = nullptr;
  std::unique_ptr<CLV_SyncThread> thread_;
};

class DropboxSync : public ::testing::Test {
 protected:
  DropboxSync() {
    CLV_System::SetPreferenceFile(folder_ / "pdata");
    CDropBoxNetworkDelgate::SetAuthorizationURL(std::string());
  }
  ~DropboxSync() override { CDropBoxNetworkDelgate::SetAuthorizationURL(std::string()); }

  // A first run: it stops on the Dropbox page with 39; the user approves in the browser and
  // continues through the pages to the results.
  void FirstRun(DropboxComputer& computer) {
    ASSERT_EQ(computer.QuickSync(), StepDropboxLogin);
    ASSERT_EQ(computer.UI().reportedErrors, std::vector<int32_t>{kLVSyncAuthorizationNeeded});
    std::string location;
    ASSERT_EQ(fake_.Approve(CDropBoxNetworkDelgate::AuthorizationURL(), location), 302);
    ASSERT_EQ(computer.UI().Next(), StepMatchFiles) << fake_.Log();
    ASSERT_EQ(computer.UI().Next(), StepResults);
    computer.UI().reportedErrors.clear();
  }

  std::filesystem::path Remote(const std::string& name) const { return fake_.Files() / "Lockvale" / name; }

  TempDir folder_;
  CProtectedData protected_{folder_.Path(), CLVUserKey::Store::kKeyFileOnly};
  FakeDropbox fake_{folder_ / "service"};
  ClientWorld world_{folder_.Path()};
  DropboxFactory factory_{protected_, fake_.Hosts(), world_};
};

TEST_F(DropboxSync, TwoComputersMergeTheirChangesThroughTheService) {
  auto a = std::make_unique<DropboxComputer>("A", folder_ / "A", factory_);
  lvtest::WriteWallet(a->Offer(kWallet), {"mail", "bank", "shop"});
  FirstRun(*a);
  EXPECT_EQ(lvtest::TitlesOfBytes(lvtest::ReadFileBytes(Remote(kWallet))), (Names{"bank", "mail", "shop"}));
  EXPECT_FALSE(std::filesystem::exists(Remote("SyncLockFile.txt")));

  auto b = std::make_unique<DropboxComputer>("B", folder_ / "B", factory_);
  FirstRun(*b);
  EXPECT_EQ(lvtest::Titles(b->Wallet(kWallet)), (Names{"bank", "mail", "shop"}));

  lvtest::DeleteEntry(a->Wallet(kWallet), "bank");
  lvtest::AddEntry(a->Wallet(kWallet), "news");
  lvtest::RenameEntry(b->Wallet(kWallet), "mail", "email");
  lvtest::DeleteEntry(b->Wallet(kWallet), "shop");
  lvtest::AddEntry(b->Wallet(kWallet), "games");

  // Authorized now: quick runs go through without the user.
  ASSERT_EQ(a->QuickSync(), StepResults);
  ASSERT_EQ(b->QuickSync(), StepResults);
  ASSERT_EQ(a->QuickSync(), StepResults);
  const Names expected{"email", "games", "news"};
  EXPECT_EQ(lvtest::Titles(a->Wallet(kWallet)), expected);
  EXPECT_EQ(lvtest::Titles(b->Wallet(kWallet)), expected);
  EXPECT_EQ(lvtest::TitlesOfBytes(lvtest::ReadFileBytes(Remote(kWallet))), expected);
  EXPECT_TRUE(a->UI().reportedErrors.empty());
  EXPECT_TRUE(b->UI().reportedErrors.empty());
  EXPECT_FALSE(std::filesystem::exists(Remote("SyncLockFile.txt")));
}

TEST_F(DropboxSync, AfterARevocationTheRunAsksForAuthorizationAgainAndThenGoesOn) {
  // The factory as a program installs it, with the Dropbox entry of the transport.
  CLV_System::SetNetworkDelegateFactory(LVNetworkDelegateFactory(
      nullptr, LVDropboxDelegateMaker(
                   [] { return CLV_String("install-A"); },
                   std::make_shared<CProtectedData>(folder_.Path(), CLVUserKey::Store::kKeyFileOnly),
                   fake_.Hosts(), world_.Services())));
  auto a = std::make_unique<DropboxComputer>("A", folder_ / "A", factory_);
  lvtest::WriteWallet(a->Offer(kWallet), {"mail"});
  FirstRun(*a);
  fake_.Control("revoke");
  lvtest::AddEntry(a->Wallet(kWallet), "news");

  FirstRun(*a);
  EXPECT_EQ(lvtest::TitlesOfBytes(lvtest::ReadFileBytes(Remote(kWallet))), (Names{"mail", "news"}));
}

}  // namespace
}  // namespace nettest
