#pragma once
// The application object. InitInstance decides whether this process becomes the running
// instance or hands its command line to the one that runs already; sets up the data folder, the
// preference file, the certificate file and the log; installs the core's hooks; loads the
// settings and the resource bundle; registers the document templates; opens the hidden tray
// window; and opens the wallet named on the command line or the default one.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "app/CAppSettings.h"
#include "app/CRecentFileList.h"
#include "app/CRegistrySettings.h"
#include "app/SystemTime.h"
#include "framework/CLVWinApp.h"
#include "net/CLVDropboxApp.h"
#include "net/LVServerHost.h"
#include "platform/CLVFolders.h"
#include "ui/CAppTray.h"
#include "ui/CUpdateCheck.h"
#include "ui/LVAppDeviceSync.h"
#include "ui/LVAppFileSync.h"
#include "ui/LVAppSync.h"

class CLVCommandLineInfo;
class ClockvalewinDoc;
class CMainFrame;
class CSettingsDlg;
class CLVInstanceLock;
class CLVTerminationSignals;
class CLVMultiDocTemplate;
class CLV_Document;
class CLV_String;
class CLV_SyncClientNotificationOfFileUseChangeInfo;
class CLVInputActivityFilter;
class CLV_SyncDriver;
class CSyncWiz;
struct CProcUrlServices;

class ClockvalewinApp : public CLVWinApp {
  Q_OBJECT

 public:
  // The program's Dropbox application key; the callback marker is "db-" + the key (the scheme of
  // the URL the browser opens once the user approved access).
  static constexpr const char* kDropboxAppKey = kLVDropboxAppKey;

  struct Options {
    // The resource bundle; empty: beside the program, else in the installed data folder.
    QString bundlePath;
  };

  // The arguments after the program's name.
  explicit ClockvalewinApp(const QStringList& arguments, Options options = {});
  ~ClockvalewinApp() override;
  static ClockvalewinApp* Get();

  bool InitInstance() override;
  int ExitInstance() override;

  CAppSettings& Settings() { return settings_; }
  const CRegistrySettings& Registry() const { return registry_; }
  const CLVFolders::ProgramPaths& Paths() const { return paths_; }
  CAppTrayFrame* TrayFrame() const { return tray_; }
  CLVMultiDocTemplate* WalletTemplate() const { return walletTemplate_; }
  const SYSTEMTIME& StartTime() const { return startTime_; }

  // No wallet open: the default wallet, or a new one. Otherwise the wallet window used last comes
  // to the front (restored when minimised).
  void BringUpRunningInstance();
  // The one way out: closes the wallet windows (asking to save), then the tray window.
  void OnAppExit();
  // The idle time ran out: the wallets that can be saved without a question are saved, then the
  // program exits. Nobody is there to answer a question, and a wallet left open on an unattended
  // screen is what this timer is for; only a wallet that needs a file name or a first master
  // password still asks.
  void OnIdleTimeout();
  // Opens through the templates with the modal-dialog flag up; an exit chosen meanwhile runs when
  // the open returns. The command-line and hand-off opens come here too.
  CLVDocument* OpenDocumentFile(const QString& path) override;
  // 57600: an empty wallet in the wallet window that gave the command, or in a new one.
  void OnFileNew();
  // 57601: asks for a wallet file (starting in the current wallet's folder) and opens it.
  void OnFileOpen();
  // The wallet window whose command runs now. With fallBack, when the command came from no wallet
  // window (the tray, the command line, another instance, a link), the wallet window used last.
  // Never the window system's active window: right after a dialog that may be none or another.
  CMainFrame* CommandWalletFrame(bool fallBack) const;

  // The bracket around a device's sync (tray messages 1039 (0, 0) and (0, 1)). Starting: the open
  // wallets of the sync file list close their editors and save pending changes (asking; Cancel
  // ends the bracket early and returns false), then their windows hide. Ended: each is read again
  // from disk, as the device left it, without asking for its password, and shown.
  bool DeviceSyncStarting() { return deviceSync_.Starting(); }
  void DeviceSyncEnded() { deviceSync_.Ended(); }
  // A device uploads a wallet to replace the offered one at the path: when that wallet is open in
  // a window, every entry of the upload must read with its master password.
  LVUploadCheck CheckDeviceUpload(const QString& path, const std::string& bytes) const {
    return deviceSync_.CheckUpload(path, bytes);
  }
  // The local file merge (tray message 1039 with a document): the wallet closes, is merged with
  // the sync file ("SYFN", in the direction of "SYFS") on disk, both files are written, and the
  // wallet opens again without asking for its password. A failed merge writes neither file and
  // is shown. False when nothing was merged.
  bool MergeWithSyncFile(ClockvalewinDoc* document) { return fileSync_.MergeWithSyncFile(document); }

  // The sync driver starts or stops working on one local wallet (called on this thread while the
  // sync thread waits). When a wallet window has that wallet open, the driver merges into the
  // window's document instead of the file; see LVAppFileSync.cpp.
  void SyncFileUseChanged(CLV_SyncClientNotificationOfFileUseChangeInfo& info) {
    fileSync_.FileUseChanged(info);
  }
  // The open wallet document of that file (the path compared without regard to case), or null.
  ClockvalewinDoc* WalletDocumentWithPath(const QString& path) const {
    return fileSync_.WalletDocumentWithPath(path);
  }
  // The sync driver is merging into the document: it must neither close nor be saved.
  bool IsHeldBySync(const CLVDocument* document) const { return fileSync_.IsHeld(document); }
  bool SyncHoldsAnyWallet() const { return fileSync_.HoldsAnyWallet(); }
  // A close of the document's window while the driver holds it: recorded, and carried out once
  // the driver let go (true); false when the driver does not hold it.
  bool DeferCloseWhileSyncHolds(const CLVDocument* document) {
    return fileSync_.DeferCloseWhileHeld(document);
  }

  // What the sync transports get from the program: the tray window's discovery, so that the
  // ".local." addresses of devices resolve.
  CProcUrlServices TransportServices() const;

  // --- Settings window ------------------------------------------------------------------------
  // Opens the settings window at the page with this template id (0: the first page), or, when it
  // is open, switches it to that page (0: the page it shows) and brings it to the top.
  void OpenSettings(int pageId);
  // The settings window while it exists.
  CSettingsDlg* SettingsWindow() const;
  // Every open wallet's views update with the hint (4 after the settings changed).
  void UpdateAllWalletViews(intptr_t hint);
  // The user made this computer the master of the stored source at that index: the sync wizard
  // comes up on its start page with that source chosen and the driver's makeMaster set, so that
  // Next replaces the source's wallets with this computer's. (Setting the flag alone would be
  // lost: opening the wizard starts the driver over, which clears it.)
  void RequestMakeMaster(int sourceIndex);

  // Records the wallet as the default when none is recorded or the recorded file is gone.
  void RecordDefaultWallet(const QString& path);

  // 57613: an empty wallet in a new window; the command-failure message when none could be made.
  void OnFileNewFrame();
  // 57664 and 57670: the about box, and the user manual beside the resource bundle.
  void OnAppAbout();
  void OnHelp();
  // Where the user manual lives: beside the resource bundle.
  static QString HelpFilePath();
  // Asks the update feed whether a newer build exists: on demand the progress window shows at
  // once; automatically it appears only when there is one.
  void CheckForUpdates(bool automatic);

  // --- Recent files ---------------------------------------------------------------------------
  const CRecentFileList& RecentFiles() const { return recentFiles_; }
  // The path goes to the top of the list, which is stored at once.
  void AddToRecentFileList(const QString& path);
  // 57616-57619: opens entry i; one that does not open leaves the list.
  void OnOpenRecentFile(int index);

  // --- Printing -------------------------------------------------------------------------------
  // What Print Direct prints to, and where the print dialog starts: a printer's name, a ".pdf"
  // file, or empty for the default printer. The command line's print-to sets it.
  const QString& PrintTarget() const { return printTarget_; }
  void SetPrintTarget(const QString& target) { printTarget_ = target; }

  // --- Idle time ------------------------------------------------------------------------------
  // The user did something, or a wallet window or entry editor came up: the idle save-and-close
  // time starts over.
  void RestartIdleTimer();
  // The idle timer runs out after that many milliseconds instead (when it is in use).
  void RestartIdleTimerAfter(int64_t milliseconds);
  // Runs each time the message loop has nothing left to do (the timed checks plug in here).
  void AddIdleHandler(std::function<void()> handler);

  // --- Synchronization (LVAppSync.cpp) ---------------------------------------------------
  // The sync wizard, made hidden on first need together with the sync thread and its driver; it
  // lives until the program ends.
  CSyncWiz& SyncWizard() { return sync_.Wizard(); }
  CSyncWiz* SyncWizardIfMade() const { return sync_.WizardIfMade(); }
  // The running sync driver; null until the wizard was made. Its fields may be changed on this
  // thread only while SyncDriverIdle() holds.
  CLV_SyncDriver* SyncDriver() const { return sync_.Driver(); }
  // No wizard yet, or the driver waits for the user and runs no background sync.
  bool SyncDriverIdle() const { return sync_.DriverIdle(); }
  // 32881: the wizard comes up and, unless it was up already, starts a new run at step 0.
  void OnSyncNow() { sync_.SyncNow(); }
  // The sync file list: wallets of this computer join it (those already in it stay where they
  // are) or leave it, and the settings are saved, as by the wallet window's command that adds or
  // removes its own wallet.
  void IncludeInSync(const QStringList& paths) { sync_.IncludeInSync(paths); }
  void ExcludeFromSync(const QString& path) { sync_.ExcludeFromSync(path); }
  // The wallets of this computer a user would want to synchronize, each once: the wallet of the
  // most recently active window first, the other open wallets, then the recent files that exist.
  QStringList LocalWalletsToOffer() const { return sync_.LocalWalletsToOffer(); }
  // Whether a wallet of the sync file list exists on this computer.
  bool AnyLocalWalletTakesPart() const { return sync_.AnyLocalWalletTakesPart(); }
  // The timed synchronization, checked whenever the event loop becomes idle.
  void CheckTimedSync() { sync_.CheckTimedSync(); }
  // Whether a timed synchronization is due: an interval of seconds (negative: off), at least 30
  // seconds since the program started and at least the interval since the last one (a last time
  // in the future, after the clock was set back, counts as due).
  static bool TimedSyncDue(int32_t intervalSeconds, int64_t secondsSinceStart, int64_t secondsSinceLast) {
    return LVAppSync::TimedSyncDue(intervalSeconds, secondsSinceStart, secondsSinceLast);
  }
  // The clock whose calendar time the timed synchronization reads; tests put in their own and
  // keep it.
  void SetSyncClock(CLV_Clock& clock) { sync_.SetClock(clock); }

  bool ExitInProgress() const { return exitInProgress_; }
  bool ModalDialogUp() const { return modalDialogUp_; }
  bool DeferredExit() const { return deferredExit_; }

  // The core's password prompt: the enter-password dialog captioned with the wallet's name.
  static bool AskPasswordForWallet(CLV_String& password, CLV_Document* wallet);
  // True when the text carries the Dropbox callback marker.
  static bool IsDropboxCallback(const QString& text);

 private:
  // The second start: hands the command line to the running instance. False: none answered.
  bool HandOff(const CLVCommandLineInfo& commandLine);
  // Tells in a sentence that the settings could not be read and the defaults are used. False
  // when an exit was asked for while the message was up: the start ends there.
  bool TellSettingsDamaged(const QString& keptAs);
  void InstallCoreHooks();
  // The parts of InitInstance. Termination signals (logout, kill) close the wallets the orderly
  // way.
  void WatchTerminationSignals();
  // The user-interface resources; when they are missing the user is told, and the start ends.
  bool LoadResourceBundle();
  // The wallet, tray and entry-editor templates; returns the tray's.
  CLVMultiDocTemplate* RegisterDocTemplates();
  void OpenTrayWindow(CLVMultiDocTemplate* trayTemplate);
  // The input activity filter, the automatic update check and the idle hook of the event loop.
  void InstallIdleWork();
  void SetUpLog();
  bool ProcessShellCommand(const CLVCommandLineInfo& commandLine);
  // The shell's print commands: the wallet opens unseen, prints (with the printer dialog or to
  // the named printer) and closes again; the program then ends.
  bool PrintFromCommandLine(const CLVCommandLineInfo& commandLine);
  void OnIdle();
  void InstallSyncCommands();

  QStringList arguments_;
  Options options_;
  CRegistrySettings registry_;
  CAppSettings settings_;
  CLVFolders::ProgramPaths paths_;
  SYSTEMTIME startTime_;
  std::unique_ptr<CLVInstanceLock> lock_;
  // Termination signals (logout, kill) close the wallets the orderly way.
  CLVTerminationSignals* signals_ = nullptr;
  QPointer<CAppTrayFrame> tray_;
  // Cleared by Qt when the window goes.
  QPointer<CSettingsDlg> settingsWindow_;
  CLVMultiDocTemplate* walletTemplate_ = nullptr;
  CRecentFileList recentFiles_;
  QString printTarget_;
  CLVInputActivityFilter* inputFilter_ = nullptr;
  std::vector<std::function<void()>> idleHandlers_;
  bool inIdle_ = false;
  CUpdateCheckTrigger updateTrigger_;
  bool curlStarted_ = false;
  bool exitInProgress_ = false;
  bool modalDialogUp_ = false;
  bool deferredExit_ = false;
  // The jobs of synchronization. The destructor and ExitInstance join the sync thread first; the
  // wallets the driver held are let go of after that.
  LVAppDeviceSync deviceSync_{*this};
  LVAppSync sync_{*this};
  LVAppFileSync fileSync_{*this};
};
