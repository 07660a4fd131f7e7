// Whole sync runs of two computers through the fake Dropbox service: the sync driver on its own
// thread with a scripted user interface, the Dropbox transport with its tokens in real protected
// storage, real wallet files. Each computer authorizes once (its first run ends with 39 on the
// Dropbox page; the user approves in the browser and goes on); later runs go through alone.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FakeDropbox.h"
#include "NetTestSupport.h"
#include "core/sync/ScriptedSyncUI.h"
#include "core/sync/SyncWallets.h"
#include "net/CDropBoxNetworkDelgate.h"
#include "platform/CProtectedData.h"
#include "runtime/CLV_System.h"
#include "support/SyncComputer.h"
#include "support/TempDir.h"
#include "sync/CLV_SyncDelegateFactory.h"

namespace nettest {
namespace {

using NameList = std::vector<std::string>;
const std::string kWallet = "Personal.lockvale4";

// A computer whose stored source is its own Dropbox account: the account name keys its token
// pair in the shared preference file.
std::unique_ptr<CLV_SyncOneSourceInfo> DropboxSource(const std::string& identity) {
  auto source = std::make_unique<CLV_SyncOneSourceInfo>();
  source->serverInfo.serverKind = kLVServerDropbox;
  source->serverInfo.pairingID = CLV_String("account-of-" + identity);
  source->UpdateDisplayName();
  return source;
}

using DropboxComputer = lvtest::SyncComputer;

class DropboxSync : public ::testing::Test {
 protected:
  DropboxSync() {
    CLV_System::SetPreferenceFile(folder_ / "pdata");
    CDropBoxNetworkDelgate::SetAuthorizationURL(std::string());
  }
  ~DropboxSync() override { CDropBoxNetworkDelgate::SetAuthorizationURL(std::string()); }

  std::unique_ptr<DropboxComputer> Start(const std::string& identity) {
    auto computer =
        std::make_unique<DropboxComputer>(identity, folder_ / identity, factory_, DropboxSource(identity));
    EXPECT_EQ(computer->FirstPage(), StepRecentSyncs);
    return computer;
  }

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
  // Each computer's driver gets a Dropbox transport with the computer's identity.
  lvtest::ComputerTransports factory_{[this](const std::string& identity) {
    return std::make_shared<CDropBoxNetworkDelgate>(CLV_String(identity), protected_, fake_.Hosts(),
                                                    world_.Services());
  }};
};

TEST_F(DropboxSync, TwoComputersMergeTheirChangesThroughTheService) {
  auto a = Start("A");
  lvtest::WriteWallet(a->Offer(kWallet), {"mail", "bank", "shop"});
  FirstRun(*a);
  EXPECT_EQ(lvtest::TitlesOfBytes(lvtest::ReadFileBytes(Remote(kWallet))),
            (NameList{"bank", "mail", "shop"}));
  EXPECT_FALSE(std::filesystem::exists(Remote("SyncLockFile.txt")));

  auto b = Start("B");
  FirstRun(*b);
  EXPECT_EQ(lvtest::Titles(b->Wallet(kWallet)), (NameList{"bank", "mail", "shop"}));

  lvtest::DeleteEntry(a->Wallet(kWallet), "bank");
  lvtest::AddEntry(a->Wallet(kWallet), "news");
  lvtest::RenameEntry(b->Wallet(kWallet), "mail", "email");
  lvtest::DeleteEntry(b->Wallet(kWallet), "shop");
  lvtest::AddEntry(b->Wallet(kWallet), "games");

  // Authorized now: quick runs go through without the user.
  ASSERT_EQ(a->QuickSync(), StepResults);
  ASSERT_EQ(b->QuickSync(), StepResults);
  ASSERT_EQ(a->QuickSync(), StepResults);
  const NameList expected{"email", "games", "news"};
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
  auto a = Start("A");
  lvtest::WriteWallet(a->Offer(kWallet), {"mail"});
  FirstRun(*a);
  fake_.Control("revoke");
  lvtest::AddEntry(a->Wallet(kWallet), "news");

  FirstRun(*a);
  EXPECT_EQ(lvtest::TitlesOfBytes(lvtest::ReadFileBytes(Remote(kWallet))), (NameList{"mail", "news"}));
}

}  // namespace
}  // namespace nettest
