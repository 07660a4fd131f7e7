// The application's part of synchronization: the one sync wizard with its sync thread, the
// synchronize-now command and the timed synchronization of idle time.

#include <QFileInfo>

#include "framework/CLVMultiDocTemplate.h"
#include "sync/CLV_SyncThread.h"
#include "ui/CSettingsDlg.h"
#include "ui/CSyncClientUI.h"
#include "ui/CSyncSettingsPage.h"
#include "ui/CSyncWiz.h"
#include "ui/ClockvalewinApp.h"
#include "ui/LVCommands.h"

namespace {

// The program runs this long before its first timed synchronization.
constexpr int64_t kTimedSyncStartDelaySeconds = 30;

}  // namespace

void ClockvalewinApp::InstallSyncCommands() {
  OnCommand(ID_SYNC_NOW, [this] { OnSyncNow(); });
  OnUpdateCommand(ID_SYNC_NOW, [this](CLVCmdUI& ui) { ui.Enable(SyncDriverIdle()); });
  AddIdleHandler([this] { CheckTimedSync(); });
}

CSyncWiz& ClockvalewinApp::SyncWizard() {
  if (!syncWiz_) {
    syncWiz_ = std::make_unique<CSyncWiz>();
    auto ui = std::make_unique<CSyncClientUI>(*syncWiz_, settings_);
    syncUI_ = ui.get();
    syncThread_ = std::make_unique<CLV_SyncThread>(std::move(ui));
    // The driver's first calls wait for this thread, so the wizard knows its driver before any
    // of them arrives.
    syncWiz_->SetDriver(&syncThread_->Driver(), syncUI_);
  }
  return *syncWiz_;
}

CLV_SyncDriver* ClockvalewinApp::SyncDriver() const {
  return syncThread_ ? &syncThread_->Driver() : nullptr;
}

bool ClockvalewinApp::SyncDriverIdle() const {
  if (!syncThread_) return true;
  return syncUI_->IsWaiting() && !syncThread_->Driver().background;
}

void ClockvalewinApp::StopSync() {
  if (syncUI_ != nullptr) syncUI_->Detach();
  syncThread_.reset();
  syncUI_ = nullptr;
  syncWiz_.reset();
}

void ClockvalewinApp::OnSyncNow() {
  const bool made = syncWiz_ != nullptr;
  CSyncWiz& wizard = SyncWizard();
  // The user's own run counts as the last one: the timed run waits a whole interval after it
  // instead of starting as soon as its results are closed.
  if (settings_.syncInterval >= 0) {
    const SYSTEMTIME now = SyncClockNow();
    settings_.Change([&now](CAppSettings& settings) { settings.lastTimedSync = now; });
  }
  if (!made || wizard.isVisible()) {
    // A new driver shows its first page as soon as it gets there; a shown wizard only comes to
    // the front.
    wizard.show();
    wizard.raise();
    wizard.activateWindow();
    return;
  }
  if (SyncDriverIdle()) wizard.StartInteractiveSync();
}

SYSTEMTIME ClockvalewinApp::SyncClockNow() const {
  return syncClock_ ? syncClock_() : SystemTimeNow();
}

bool ClockvalewinApp::TimedSyncDue(int32_t intervalSeconds, int64_t secondsSinceStart,
                                   int64_t secondsSinceLast) {
  if (intervalSeconds < 0) return false;
  if (secondsSinceStart < kTimedSyncStartDelaySeconds) return false;
  return secondsSinceLast < 0 || secondsSinceLast >= intervalSeconds;
}

void ClockvalewinApp::CheckTimedSync() {
  if (settings_.syncInterval < 0) return;
  const SYSTEMTIME now = SyncClockNow();
  const int64_t nowMs = SystemTimeToUnixMilliseconds(now);
  const int64_t sinceStart = (nowMs - SystemTimeToUnixMilliseconds(startTime_)) / 1000;
  const int64_t sinceLast = (nowMs - SystemTimeToUnixMilliseconds(settings_.lastTimedSync)) / 1000;
  if (!TimedSyncDue(settings_.syncInterval, sinceStart, sinceLast)) return;
  // While the wizard is up the user is working with it or reading its results: a timed run would
  // take its pages away. It waits until the wizard is closed.
  if (syncWiz_ && syncWiz_->isVisible()) return;
  SyncWizard();
  // The driver's state changes here only while it waits for the user; a driver still on its way
  // to its first page is asked again at the next idle moment.
  if (!SyncDriverIdle()) return;
  if (!syncThread_->Driver().StartBackgroundSync()) return;
  settings_.Change([&now](CAppSettings& settings) { settings.lastTimedSync = now; });
}

void ClockvalewinApp::IncludeInSync(const QStringList& paths) {
  {
    CFileSyncList::Lock lock(CFileSyncList::CriticalSection());
    // File names here tell letter case apart: two wallets named alike but for case are two.
    CFileSyncList& list = settings_.fileSyncList;
    for (const QString& path : paths) {
      if (!path.isEmpty() && list.IndexOfPath(path) < 0) list.Append(path);
    }
  }
  settings_.Save();
  if (settingsWindow_ != nullptr) settingsWindow_->SyncPage()->Refresh();
}

void ClockvalewinApp::ExcludeFromSync(const QString& path) {
  {
    CFileSyncList::Lock lock(CFileSyncList::CriticalSection());
    CFileSyncList& list = settings_.fileSyncList;
    const int found = list.IndexOfPath(path);
    if (found >= 0) list.RemoveAt(static_cast<size_t>(found));
  }
  settings_.Save();
  if (settingsWindow_ != nullptr) settingsWindow_->SyncPage()->Refresh();
}

QStringList ClockvalewinApp::LocalWalletsToOffer() const {
  QStringList offered;
  const auto offer = [&offered](const QString& path) {
    if (!path.isEmpty() && !offered.contains(path) && QFileInfo(path).isFile()) offered.append(path);
  };
  if (CLVFrame* frame = LastActiveFrame(); frame != nullptr && !frame->IsDestroyed()) {
    if (CLVDocument* document = frame->GetActiveDocument();
        document != nullptr && document->GetDocTemplate() == walletTemplate_)
      offer(document->GetPathName());
  }
  if (walletTemplate_ != nullptr) {
    for (CLVDocument* document : walletTemplate_->Documents()) offer(document->GetPathName());
  }
  for (const QString& path : recentFiles_.Files()) offer(path);
  return offered;
}

bool ClockvalewinApp::AnyLocalWalletTakesPart() const {
  CFileSyncList::Lock lock(CFileSyncList::CriticalSection());
  return !settings_.fileSyncList.Paths(true).isEmpty();
}
