/*
 * Carries the sync driver's requests from the sync thread to the wizard on the user-interface
 * thread and blocks until each one is handled, through CallWizard and a shared CallState whose
 * detached flag ends every pending and later wait. WaitForUser and ReleaseDriver wrap the base
 * class's hand-over and keep waiting_ and releasePending_ consistent under waitMutex_. Passwords
 * go through a CProtectedData made on first use. Local files are read from, and added to, the
 * settings' sync list under that list's lock, and each download gets a free name in the download
 * folder.
 */
#include "ui/CSyncClientUI.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include "app/CAppSettings.h"
#include "app/CFileSyncList.h"
#include "platform/CProtectedData.h"
#include "runtime/CLV_System.h"
#include "sync/CLV_SyncPreferences.h"
#include "ui/CSyncWiz.h"
#include "ui/ClockvalewinApp.h"
#include "ui/SecureText.h"

// The mutex guards detached and every call's finished flag. done is notified when either changes,
// so one condition variable serves both kinds of wait.
struct CSyncClientUI::CallState {
  std::mutex mutex;
  std::condition_variable done;
  bool detached = false;
};

CSyncClientUI::CSyncClientUI(CSyncWiz& wizard, CAppSettings& settings)
    : wizard_(wizard), settings_(settings), calls_(std::make_shared<CallState>()) {}

CSyncClientUI::~CSyncClientUI() = default;

// The flag is set under the mutex before the notify, so a waiter cannot check its predicate, miss
// the change and then sleep with no wake-up to come.
void CSyncClientUI::Detach() {
  {
    std::lock_guard lock(calls_->mutex);
    calls_->detached = true;
  }
  calls_->done.notify_all();
}

bool CSyncClientUI::CallWizard(const std::function<void()>& work) {
  // On the wizard's own thread the work runs inline. Posting it and then waiting would deadlock,
  // because the queued lambda could only run after this function returned.
  if (QThread::currentThread() == wizard_.thread()) {
    if (calls_->detached) return false;
    work();
    return true;
  }
  // One call at a time comes from the sync thread, so one flag per call is enough.
  struct Call {
    bool finished = false;
  };
  auto call = std::make_shared<Call>();
  // The lambda holds its own shared_ptr, so the CallState stays alive for the queued event even
  // when this object is gone by then.
  std::shared_ptr<CallState> state = calls_;
  {
    std::lock_guard lock(state->mutex);
    // No work is posted once detached, since no caller would be left waiting for it.
    if (state->detached) return false;
  }
  QMetaObject::invokeMethod(
      &wizard_,
      [state, call, &work] {
        {
          // The caller is still waiting unless the program detached meanwhile (on this thread).
          std::lock_guard lock(state->mutex);
          if (state->detached) return;
        }
        work();
        {
          std::lock_guard lock(state->mutex);
          call->finished = true;
        }
        state->done.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock lock(state->mutex);
  // The caller wakes either when the lambda has finished or when Detach runs. The return value
  // tells the two apart, so after a detach, IsVisible keeps its default of false.
  state->done.wait(lock, [&] { return call->finished || state->detached; });
  return call->finished;
}

void CSyncClientUI::ReportError(const CLV_Exception& error) {
  CallWizard([this, &error] { wizard_.ShowError(error); });
}

void CSyncClientUI::SetProgress(int32_t stage) {
  CallWizard([this, stage] { wizard_.SetProgress(stage); });
}

void CSyncClientUI::ShowStep(CLV_SyncUISteps step) {
  CallWizard([this, step] { wizard_.ShowStep(step); });
}

void CSyncClientUI::FileUseChanged(CLV_SyncClientNotificationOfFileUseChangeInfo& info) {
  CallWizard([&info] {
    if (ClockvalewinApp* app = ClockvalewinApp::Get()) app->SyncFileUseChanged(info);
  });
}

void CSyncClientUI::SetBackgroundMode(bool background) {
  CallWizard([this, background] { wizard_.OnBackgroundModeChanged(background); });
}

bool CSyncClientUI::IsVisible() {
  bool visible = false;
  CallWizard([this, &visible] { visible = wizard_.isVisible(); });
  return visible;
}

void CSyncClientUI::WaitForUser() {
  {
    // A release that came first lets this wait return at once: the driver runs on and must not
    // be taken for waiting meanwhile.
    std::lock_guard lock(waitMutex_);
    waiting_ = !releasePending_;
  }
  CLV_SyncClientUIDelegate::WaitForUser();
  // Both flags are cleared after the wait, so a release used up by this wait does not carry over
  // to the next WaitForUser.
  std::lock_guard lock(waitMutex_);
  waiting_ = false;
  releasePending_ = false;
}

void CSyncClientUI::ReleaseDriver() {
  {
    std::lock_guard lock(waitMutex_);
    waiting_ = false;
    releasePending_ = true;
  }
  CLV_SyncClientUIDelegate::ReleaseDriver();
}

CProtectedData& CSyncClientUI::Protected() {
  // Made on first use and kept, in the folder that holds the preference file.
  if (!protected_) protected_ = std::make_unique<CProtectedData>(CLV_System::PreferenceFile().parent_path());
  return *protected_;
}

void CSyncClientUI::LoadStoredPassword(CLV_SyncOneSourceInfo& source) {
  Protected().LoadStoredPassword(source);
}

void CSyncClientUI::StoreSourcePassword(const CLV_SyncOneSourceInfo& source) {
  Protected().StoreSourcePassword(source);
}

void CSyncClientUI::ForgetSourcePassword(const CLV_SyncOneSourceInfo& source) {
  // Forgetting overwrites the text stored under the source's display name with an empty string.
  Protected().StoreText(source.DisplayName(true).ToU16String(), CLV_String());
}

CLV_Array<CLV_String> CSyncClientUI::GetLocalFiles() {
  QStringList paths;
  {
    // The paths are copied under the lock, and the array is built after the lock is released.
    CFileSyncList::Lock lock(CFileSyncList::CriticalSection());
    paths = settings_.fileSyncList.Paths(true);
  }
  CLV_Array<CLV_String> files;
  for (const QString& path : paths) files.AddObject(std::make_unique<CLV_String>(LVCoreString(path)));
  return files;
}

void CSyncClientUI::LocalFileWritten(const CLV_String& path) {
  const QString written = LVQString(path);
  {
    CFileSyncList::Lock lock(CFileSyncList::CriticalSection());
    // A path already in the list is not added twice. Saving happens outside the lock.
    if (settings_.fileSyncList.IndexOfPath(written) < 0) settings_.fileSyncList.Append(written);
  }
  settings_.Save();
}

QString CSyncClientUI::DownloadFolder() {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return documents + QStringLiteral("/Lockvale/SyncDownloads");
}

CLV_String CSyncClientUI::ChooseLocalPath(const CLV_String& remoteName) {
  const QString folder = DownloadFolder();
  QDir().mkpath(folder);
  // A wallet that arrives from the source never takes the place of a file already there (one
  // that left the sync list, or a namesake from another source): it gets a free name beside it,
  // "NAME (2).EXT" and so on.
  const QFileInfo wanted(folder + u'/' + QFileInfo(LVQString(remoteName)).fileName());
  QString chosen = wanted.filePath();
  // For example, with "Home.backup.lvw" already present, the loop tries "Home (2).backup.lvw",
  // then "Home (3).backup.lvw", and so on: baseName stops at the first dot and completeSuffix
  // keeps the rest.
  for (int number = 2; QFileInfo::exists(chosen); ++number) {
    const QString suffix = wanted.completeSuffix().isEmpty() ? QString() : u'.' + wanted.completeSuffix();
    chosen = folder + u'/' + wanted.baseName() + QStringLiteral(" (%1)").arg(number) + suffix;
  }
  return LVCoreString(chosen);
}
