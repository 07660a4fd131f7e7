#pragma once
// The application object. InitInstance decides whether this process becomes the running
// instance or hands its command line to the one that runs already; sets up the data folder, the
// preference file, the certificate file and the log; installs the core's hooks; loads the
// settings and the resource bundle; registers the document templates; opens the hidden tray
// window; and opens the wallet named on the command line or the default one.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "app/CAppSettings.h"
#include "app/CRegistrySettings.h"
#include "app/SystemTime.h"
#include "framework/CLVWinApp.h"
#include "platform/CLVFolders.h"
#include "ui/CAppTray.h"

class CLVCommandLineInfo;
class ClockvalewinDoc;
class CMainFrame;
class CLVInstanceLock;
class CLVTerminationSignals;
class CLVMultiDocTemplate;
class CLV_Document;
class CLV_String;

class ClockvalewinApp : public CLVWinApp {
  Q_OBJECT

 public:
  // The program's Dropbox application key; the callback marker is "db-" + the key. Without a key
  // no argument counts as a Dropbox callback.
  static constexpr char kDropboxAppKey[] = "";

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
  bool DeviceSyncStarting();
  void DeviceSyncEnded();
  // The local file merge (tray message 1039 with a document): the wallet closes, is merged with
  // the sync file ("SYFN", in the direction of "SYFS") on disk, both files are written, and the
  // wallet opens again without asking for its password. A failed merge writes neither file and
  // is shown. False when nothing was merged.
  bool MergeWithSyncFile(ClockvalewinDoc* document);

  // Records the wallet as the default when none is recorded or the recorded file is gone.
  void RecordDefaultWallet(const QString& path);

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
  void InstallCoreHooks();
  void SetUpLog();
  bool ProcessShellCommand(const CLVCommandLineInfo& commandLine);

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
  CLVMultiDocTemplate* walletTemplate_ = nullptr;
  bool curlStarted_ = false;
  bool exitInProgress_ = false;
  bool modalDialogUp_ = false;
  bool deferredExit_ = false;
  // The wallets hidden while a device synchronizes.
  std::vector<QPointer<ClockvalewinDoc>> deviceSyncDocuments_;
};
