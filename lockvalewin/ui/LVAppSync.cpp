// The application's part of synchronization: the one sync wizard with its sync thread, the
// synchronize-now command and the timed synchronization of idle time.

#include "ui/LVAppSync.h"

#include <QFileInfo>
#include <chrono>

#include "framework/CLVMultiDocTemplate.h"
#include "sync/CLV_SyncThread.h"
#include "ui/CSettingsDlg.h"
#include "ui/CSyncClientUI.h"
#include "ui/CSyncSettingsPage.h"
#include "ui/CSyncWiz.h"
#include "ui/ClockvalewinApp.h"

namespace {

// The program runs this long before its first timed synchronization.
constexpr int64_t kTimedSyncStartDelaySeconds = 30;

}  // namespace

LVAppSync::LVAppSync(ClockvalewinApp& app) : app_(app) {}

// Stop ran from the application already; here the members go as they are declared.
LVAppSync::~LVAppSync() = default;

CSyncWiz& LVAppSync::Wizard() {
  if (!wizard_) {
    wizard_ = std::make_unique<CSyncWiz>();
    auto ui = std::make_unique<CSyncClientUI>(*wizard_, app_.Settings());
    ui_ = ui.get();
    thread_ = std::make_unique<CLV_SyncThread>(std::move(ui));
    // The driver's first calls wait for this thread, so the wizard knows its driver before any
    // of them arrives.
    wizard_->SetDriver(&thread_->Driver(), ui_);
  }
  return *wizard_;
}

CLV_SyncDriver* LVAppSync::Driver() const {
  return thread_ ? &thread_->Driver() : nullptr;
}

bool LVAppSync::DriverIdle() const {
  if (!thread_) return true;
  return ui_->IsWaiting() && !thread_->Driver().background;
}

void LVAppSync::Stop() {
  if (ui_ != nullptr) ui_->Detach();
  thread_.reset();
  ui_ = nullptr;
  wizard_.reset();
}

void LVAppSync::SyncNow() {
  const bool made = wizard_ != nullptr;
  CSyncWiz& wizard = Wizard();
  // The user's own run counts as the last one: the timed run waits a whole interval after it
  // instead of starting as soon as its results are closed.
  if (app_.Settings().syncInterval >= 0) {
    const SYSTEMTIME now = ClockNow();
    app_.Settings().Change([&now](CAppSettings& settings) { settings.lastTimedSync = now; });
  }
  if (!made || wizard.isVisible()) {
    // A new driver shows its first page as soon as it gets there; a shown wizard only comes to
    // the front.
    wizard.show();
    wizard.raise();
    wizard.activateWindow();
    return;
  }
  if (DriverIdle()) wizard.StartInteractiveSync();
}

SYSTEMTIME LVAppSync::ClockNow() const {
  const auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(clock_->WallNow());
  return SystemTimeFromUnixMilliseconds(now.time_since_epoch().count());
}

bool LVAppSync::TimedSyncDue(int32_t intervalSeconds, int64_t secondsSinceStart, int64_t secondsSinceLast) {
  if (intervalSeconds < 0) return false;
  if (secondsSinceStart < kTimedSyncStartDelaySeconds) return false;
  return secondsSinceLast < 0 || secondsSinceLast >= intervalSeconds;
}

void LVAppSync::CheckTimedSync() {
  if (app_.Settings().syncInterval < 0) return;
  const SYSTEMTIME now = ClockNow();
  const int64_t nowMs = SystemTimeToUnixMilliseconds(now);
  const int64_t sinceStart = (nowMs - SystemTimeToUnixMilliseconds(app_.StartTime())) / 1000;
  const int64_t sinceLast = (nowMs - SystemTimeToUnixMilliseconds(app_.Settings().lastTimedSync)) / 1000;
  if (!TimedSyncDue(app_.Settings().syncInterval, sinceStart, sinceLast)) return;
  // While the wizard is up the user is working with it or reading its results: a timed run would
  // take its pages away. It waits until the wizard is closed.
  if (wizard_ && wizard_->isVisible()) return;
  Wizard();
  // The driver's state changes here only while it waits for the user; a driver still on its way
  // to its first page is asked again at the next idle moment.
  if (!DriverIdle()) return;
  if (!thread_->Driver().StartBackgroundSync()) return;
  app_.Settings().Change([&now](CAppSettings& settings) { settings.lastTimedSync = now; });
}

void LVAppSync::IncludeInSync(const QStringList& paths) {
  {
    CFileSyncList::Lock lock(CFileSyncList::CriticalSection());
    // File names here tell letter case apart: two wallets named alike but for case are two.
    CFileSyncList& list = app_.Settings().fileSyncList;
    for (const QString& path : paths) {
      if (!path.isEmpty() && list.IndexOfPath(path) < 0) list.Append(path);
    }
  }
  app_.Settings().Save();
  if (app_.SettingsWindow() != nullptr) app_.SettingsWindow()->SyncPage()->Refresh();
}

void LVAppSync::ExcludeFromSync(const QString& path) {
  {
    CFileSyncList::Lock lock(CFileSyncList::CriticalSection());
    CFileSyncList& list = app_.Settings().fileSyncList;
    const int found = list.IndexOfPath(path);
    if (found >= 0) list.RemoveAt(static_cast<size_t>(found));
  }
  app_.Settings().Save();
  if (app_.SettingsWindow() != nullptr) app_.SettingsWindow()->SyncPage()->Refresh();
}

QStringList LVAppSync::LocalWalletsToOffer() const {
  QStringList offered;
  const auto offer = [&offered](const QString& path) {
    if (!path.isEmpty() && !offered.contains(path) && QFileInfo(path).isFile()) offered.append(path);
  };
  if (CLVFrame* frame = app_.LastActiveFrame(); frame != nullptr && !frame->IsDestroyed()) {
    if (CLVDocument* document = frame->GetActiveDocument();
        document != nullptr && document->GetDocTemplate() == app_.WalletTemplate())
      offer(document->GetPathName());
  }
  if (app_.WalletTemplate() != nullptr) {
    for (CLVDocument* document : app_.WalletTemplate()->Documents()) offer(document->GetPathName());
  }
  for (const QString& path : app_.RecentFiles().Files()) offer(path);
  return offered;
}

bool LVAppSync::AnyLocalWalletTakesPart() const {
  CFileSyncList::Lock lock(CFileSyncList::CriticalSection());
  return !app_.Settings().fileSyncList.Paths(true).isEmpty();
}
