#pragma once
// One "computer" of the whole-run sync tests: its own folder of wallets, its own stored source,
// its own sync thread and driver with a scripted user interface, and a transport that the
// process-wide factory makes for the computer's identity. Several computers share one factory
// (ComputerTransports) and meet at the source its transports reach.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "core/sync/ScriptedSyncUI.h"
#include "runtime/CLV_System.h"
#include "sync/CLV_SyncThread.h"

namespace lvtest {

// The process-wide transport factory while it lives: each registered driver gets the transport
// that the maker makes for its computer's identity; a driver nobody registered gets none.
class ComputerTransports {
 public:
  using Maker = std::function<std::shared_ptr<CLV_SyncClientNetworkDelegate>(const std::string& identity)>;

  explicit ComputerTransports(Maker maker) : maker_(std::move(maker)) {
    CLV_System::SetNetworkDelegateFactory([this](CLV_SyncDriver& driver) {
      std::lock_guard lock(mutex_);
      ++made_;
      const auto found = identities_.find(&driver);
      return found == identities_.end() ? std::shared_ptr<CLV_SyncClientNetworkDelegate>()
                                        : maker_(found->second);
    });
  }
  ~ComputerTransports() { CLV_System::SetNetworkDelegateFactory(nullptr); }
  ComputerTransports(const ComputerTransports&) = delete;
  ComputerTransports& operator=(const ComputerTransports&) = delete;

  void Register(const CLV_SyncDriver& driver, const std::string& identity) {
    std::lock_guard lock(mutex_);
    identities_[&driver] = identity;
  }
  // How often a driver asked for a transport.
  int Made() {
    std::lock_guard lock(mutex_);
    return made_;
  }

 private:
  Maker maker_;
  std::mutex mutex_;
  std::map<const CLV_SyncDriver*, std::string> identities_;
  int made_ = 0;
};

class SyncComputer {
 public:
  // Stores the source (none when null) in the preference file (the driver loads the sources
  // when it starts), starts the sync thread and waits for its first page. Computers must be
  // started one after the other.
  SyncComputer(const std::string& identity, const std::filesystem::path& home, ComputerTransports& transports,
               std::unique_ptr<CLV_SyncOneSourceInfo> source)
      : home_(home) {
    std::filesystem::create_directories(home_);
    if (source) sources_.sources.AddObject(std::move(source));
    sources_.Save();
    auto ui = std::make_unique<ScriptedSyncUI>();
    ui->newWalletFolder = home_;
    ui_ = ui.get();
    thread_ = std::make_unique<CLV_SyncThread>(std::move(ui), sources_);
    transports.Register(thread_->Driver(), identity);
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
