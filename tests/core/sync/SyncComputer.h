#pragma once
// One "computer" of the sync tests: its own folder of wallets, its own stored WebDAV source, its
// own sync thread and driver with a scripted user interface, and an identity with which its
// transport reaches the shared in-memory remote folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "MemoryRemote.h"
#include "ScriptedSyncUI.h"
#include "runtime/CLV_System.h"
#include "sync/CLV_SyncThread.h"

namespace lvtest {

inline const std::string kRemoteBase = "http://dav.test/files/";
inline const std::string kRemoteFolder = kRemoteBase + "Lockvale/";
inline const std::string kLockPath = kRemoteFolder + "SyncLockFile.txt";
inline const std::string kMasterPath = kRemoteFolder + "MasterSyncFile.txt";

// Makes each driver's transport with the identity of the computer that owns the driver.
class RemoteFactory {
 public:
  explicit RemoteFactory(MemoryRemote& remote) : remote_(remote) {
    CLV_System::SetNetworkDelegateFactory([this](CLV_SyncDriver& driver) {
      std::lock_guard lock(mutex_);
      ++made_;
      const auto found = identities_.find(&driver);
      return std::shared_ptr<CLV_SyncClientNetworkDelegate>(
          found == identities_.end() ? nullptr
                                     : std::make_shared<MemoryRemoteDelegate>(remote_, found->second));
    });
  }
  ~RemoteFactory() { CLV_System::SetNetworkDelegateFactory(nullptr); }
  RemoteFactory(const RemoteFactory&) = delete;
  RemoteFactory& operator=(const RemoteFactory&) = delete;

  void Register(const CLV_SyncDriver& driver, const std::string& identity) {
    std::lock_guard lock(mutex_);
    identities_[&driver] = identity;
  }
  int Made() {
    std::lock_guard lock(mutex_);
    return made_;
  }

 private:
  MemoryRemote& remote_;
  std::mutex mutex_;
  std::map<const CLV_SyncDriver*, std::string> identities_;
  int made_ = 0;
};

// A WebDAV source as the settings would store it.
inline std::unique_ptr<CLV_SyncOneSourceInfo> WebDAVSource(const std::string& address = kRemoteBase) {
  auto source = std::make_unique<CLV_SyncOneSourceInfo>();
  source->serverInfo.serverKind = kLVServerWebDAV;
  source->serverInfo.address = CLV_String(address);
  source->serverInfo.userName = CLV_String("user");
  source->serverInfo.password = CLV_String("dav password");
  source->UpdateDisplayName();
  return source;
}

class SyncComputer {
 public:
  // Stores the sources in the preference file (the driver loads them when it starts), starts the
  // sync thread and waits for its first page. Computers must be started one after the other.
  SyncComputer(const std::string& identity, const std::filesystem::path& home, RemoteFactory& factory,
               std::unique_ptr<CLV_SyncOneSourceInfo> source = WebDAVSource())
      : home_(home) {
    std::filesystem::create_directories(home_);
    if (source) sources_.sources.AddObject(std::move(source));
    sources_.Save();
    auto ui = std::make_unique<ScriptedSyncUI>();
    ui->newWalletFolder = home_;
    ui_ = ui.get();
    thread_ = std::make_unique<CLV_SyncThread>(std::move(ui), sources_);
    factory.Register(thread_->Driver(), identity);
    firstPage_ = ui_->AwaitPage();
  }

  ScriptedSyncUI& UI() { return *ui_; }
  CLV_SyncDriver& Driver() { return thread_->Driver(); }
  CLV_SyncAllSourcesInfo& Sources() { return sources_; }
  int FirstPage() const { return firstPage_; }
  std::filesystem::path Wallet(const std::string& name) const { return home_ / name; }
  // A wallet of this computer that takes part in synchronization.
  std::filesystem::path Offer(const std::string& name) {
    ui_->localFiles.push_back(home_ / name);
    return home_ / name;
  }

  // The start page's quick choice of the first stored source; returns the page the run ends on.
  int QuickSync() {
    return ui_->Next([](CLV_SyncDriver& driver) {
      driver.runMode = kLVRunQuick;
      driver.currentSourceIndex = 0;
      driver.currentStep = StepRecentSyncs;
    });
  }
  // The start page's choice of the first stored source with every page shown.
  int WizardSync(bool makeMaster = false) {
    return ui_->Next([makeMaster](CLV_SyncDriver& driver) {
      driver.runMode = kLVRunWizardStoredSource;
      driver.currentSourceIndex = 0;
      driver.makeMaster = makeMaster;
      driver.currentStep = StepRecentSyncs;
    });
  }

 private:
  std::filesystem::path home_;
  CLV_SyncAllSourcesInfo sources_;
  ScriptedSyncUI* ui_ = nullptr;
  std::unique_ptr<CLV_SyncThread> thread_;
  int firstPage_ = -1;
};

}  // namespace lvtest
