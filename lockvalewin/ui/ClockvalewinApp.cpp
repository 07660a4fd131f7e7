#include "ui/ClockvalewinApp.h"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <cstdlib>

#include "framework/CLVCommandIds.h"
#include "framework/CLVMessageBox.h"
#include "framework/CLVMultiDocTemplate.h"
#include "framework/CLVStrings.h"
#include "net/CDropBoxNetworkDelgate.h"
#include "net/CLVBonjour.h"
#include "net/CWebDavNetworkDelegate.h"
#include "platform/CLVInstanceChannel.h"
#include "platform/CLVLauncher.h"
#include "platform/CLVTerminationSignals.h"
#include "platform/CProtectedData.h"
#include "runtime/CLV_System.h"
#include "sync/CLV_SyncDelegateFactory.h"
#include "sync/CLV_SyncThread.h"
#include "ui/CAppTray.h"
#include "ui/CEditEntryFrame.h"
#include "ui/CLVAboutDlg.h"
#include "ui/CLVCommandLineInfo.h"
#include "ui/CLVDocTemplate.h"
#include "ui/CLVEditEntryView.h"
#include "ui/CLVIdleTimer.h"
#include "ui/CMainFrame.h"
#include "ui/CPasswordDialogs.h"
#include "ui/CSettingsDlg.h"
#include "ui/CSyncWiz.h"
#include "ui/ClockvalewinDoc.h"
#include "ui/ClockvalewinView.h"
#include "ui/LVCommands.h"
#include "ui/LVFileCommands.h"
#include "ui/LVStringIds.h"
#include "ui/SecureText.h"
#include "wallet/CLV_Document.h"

namespace {

constexpr char kBanner[] = "\n\n-------------++++++++++++++++------------\nLockvale start - Loading settings";
constexpr uint32_t kLogToFile = 2;
constexpr uint32_t kLogToDebugger = 1;

std::u16string U16(const QString& text) {
  return text.toStdU16String();
}

}  // namespace

ClockvalewinApp::ClockvalewinApp(const QStringList& arguments, Options options)
    : arguments_(arguments), options_(std::move(options)) {
  OnCommand(ID_FILE_NEW, [this] { OnFileNew(); });
  OnCommand(ID_FILE_OPEN, [this] { OnFileOpen(); });
  OnCommand(ID_APP_EXIT, [this] { OnAppExit(); });
  OnUpdateCommand(ID_FILE_NEW, [this](CLVCmdUI& ui) { ui.Enable(!exitInProgress_ && !deferredExit_); });
  OnCommand(ID_FILE_NEW_FRAME, [this] { OnFileNewFrame(); });
  OnCommand(ID_APP_ABOUT, [this] { OnAppAbout(); });
  OnCommand(ID_HELP, [this] { OnHelp(); });
  OnCommand(ID_CHECK_FOR_UPDATES, [this] { CheckForUpdates(false); });
  OnCommand(ID_APP_SETTINGS, [this] { OpenSettings(0); });
  OnCommandRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE4,
                 [this](uint32_t id) { OnOpenRecentFile(static_cast<int>(id - ID_FILE_MRU_FILE1)); });
  OnUpdateCommandRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE4, [this](CLVCmdUI& ui) {
    const int index = static_cast<int>(ui.id - ID_FILE_MRU_FILE1);
    ui.Enable(index < recentFiles_.Size());
    ui.SetText(recentFiles_.MenuText(index));
  });
  InstallSyncCommands();
}

void ClockvalewinApp::InstallSyncCommands() {
  OnCommand(ID_SYNC_NOW, [this] { OnSyncNow(); });
  OnUpdateCommand(ID_SYNC_NOW, [this](CLVCmdUI& ui) { ui.Enable(SyncDriverIdle()); });
  AddIdleHandler([this] { CheckTimedSync(); });
}

ClockvalewinApp::~ClockvalewinApp() {
  sync_.Stop();
  CLV_System::SetAskPasswordCallback(nullptr);
  CLV_System::SetQueryCallback(nullptr);
  CLV_System::SetNetworkDelegateFactory(nullptr);
  CLV_System::SetBeepCallback(nullptr);
}

ClockvalewinApp* ClockvalewinApp::Get() {
  return qobject_cast<ClockvalewinApp*>(CLVWinApp::Get());
}

bool ClockvalewinApp::IsDropboxCallback(const QString& text) {
  return text.contains(QStringLiteral("db-") + QLatin1String(kDropboxAppKey));
}

void ClockvalewinApp::SetUpLog() {
  const uint32_t logging = registry_.logging;
  // The path comes first, so that even the hand-off of a second start logs where it should.
  if ((logging & kLogToFile) != 0) {
    QString path = registry_.logFileName;
    if (path.isEmpty()) path = CLVFolders::Paths().defaultLogFile;
    CLV_System::SetLogFile(path.toStdString());
  }
  CLV_System::SetLogFlags((logging & kLogToFile) != 0, (logging & kLogToDebugger) != 0);
}

bool ClockvalewinApp::InitInstance() {
  QApplication::setQuitOnLastWindowClosed(false);
  registry_ = CRegistrySettings::Read();
  settings_.logging = registry_.logging;
  SetUpLog();
  startTime_ = SystemTimeNow();

  CLVCommandLineInfo commandLine;
  commandLine.Parse(arguments_);
  lock_ = std::make_unique<CLVInstanceLock>();
  const CLVInstanceLock::Result locked = lock_->Acquire();
  if (locked == CLVInstanceLock::kAlreadyRunning || locked == CLVInstanceLock::kAccessDenied) {
    lock_.reset();
    HandOff(commandLine);
    SetExitCode(0);
    return false;
  }

  WatchTerminationSignals();

  std::srand(static_cast<unsigned>(QDateTime::currentMSecsSinceEpoch()));
  InstallCoreHooks();

  paths_ = CLVFolders::Paths();
  CLV_System::SetPreferenceFile(paths_.preferenceFile.toStdString());

  OPENSSL_init_ssl(0, nullptr);
  curlStarted_ = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;

  CLV_System::LogWriteNarrow(kBanner);
  const CAppSettings::StartLoad settingsLoad = settings_.LoadForStart();

  if (!LoadResourceBundle()) {
    SetExitCode(1);
    return false;
  }
  QApplication::setWindowIcon(CLVStrings::Icon(IDI_PROGRAM));
  if (settingsLoad.damaged && !TellSettingsDamaged(settingsLoad.keptAs)) {
    SetExitCode(0);
    return false;
  }
  recentFiles_ = CRecentFileList::Read();

  OpenTrayWindow(RegisterDocTemplates());

  InstallIdleWork();

  // A Dropbox callback is no file: when it starts the program, nobody waits for it yet.
  if (commandLine.fileName.isEmpty() || IsDropboxCallback(commandLine.fileName)) {
    BringUpRunningInstance();
  } else if (!ProcessShellCommand(commandLine)) {
    SetExitCode(1);
    return false;
  }
  if (exitInProgress_ || deferredExit_) return false;
  return true;
}

void ClockvalewinApp::WatchTerminationSignals() {
  signals_ = new CLVTerminationSignals(this);
  connect(signals_, &CLVTerminationSignals::terminationRequested, this, [this](int number) {
    CLV_System::LogWriteNarrow("Termination signal", std::to_string(number).c_str());
    OnAppExit();
  });
}

bool ClockvalewinApp::LoadResourceBundle() {
  const QString bundle = options_.bundlePath.isEmpty()
                             ? CLVFolders::FindProgramFile(CLVStrings::kBundleFileName)
                             : options_.bundlePath;
  QString error;
  if (!CLVStrings::Load(bundle, &error)) {
    const QString text = QStringLiteral(
                             "Lockvale cannot start: its user-interface resources are missing.\n\n%1\n\n"
                             "Reinstall Lockvale to repair it.")
                             .arg(error);
    CLV_System::LogWrite(U16(text));
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    LVMessageBox(text, QStringLiteral("Lockvale"), MB_OK | MB_ICONERROR);
    return false;
  }
  return true;
}

CLVMultiDocTemplate* ClockvalewinApp::RegisterDocTemplates() {
  walletTemplate_ = AddDocTemplate(std::make_unique<CLVDocTemplate>(
      IDR_LVTYPE, [] { return std::make_unique<ClockvalewinDoc>(); }, [] { return new CMainFrame; },
      [] { return new ClockvalewinView; }));
  CLVMultiDocTemplate* trayTemplate = AddDocTemplate(std::make_unique<CLVMultiDocTemplate>(
      IDR_TRAYTYPE, [] { return std::make_unique<CAppTrayDoc>(); }, [] { return new CAppTrayFrame; },
      [] { return new CAppTrayView; }));
  // The entry editor's template: its windows belong to the wallet's document, never to one of
  // their own.
  AddDocTemplate(std::make_unique<CLVMultiDocTemplate>(
      IDR_ENTRYTYPE, [] { return std::make_unique<ClockvalewinDoc>(); }, [] { return new CEditEntryFrame; },
      [] { return new CLVEditEntryView; }));
  return trayTemplate;
}

void ClockvalewinApp::OpenTrayWindow(CLVMultiDocTemplate* trayTemplate) {
  if (CLVDocument* trayDocument =
          trayTemplate->OpenDocumentFile(QLatin1String(CAppTrayDoc::kPseudoPath), false)) {
    const std::vector<CLVFrame*> frames = trayDocument->Frames();
    if (!frames.empty()) tray_ = qobject_cast<CAppTrayFrame*>(frames.front());
  }
}

void ClockvalewinApp::InstallIdleWork() {
  // Every key and mouse button anywhere in the program is activity; mouse moves are not.
  inputFilter_ = new CLVInputActivityFilter([this] { RestartIdleTimer(); }, this);
  qApp->installEventFilter(inputFilter_);
  // The automatic update check is considered once, on the first idle moment; it runs from the
  // event loop, not inside the idle handlers.
  AddIdleHandler([this] {
    SYSTEMTIME lastCheck;
    {
      // A check on demand may be recording its time on its worker right now.
      const CAppSettings::Guard guard = settings_.Lock();
      lastCheck = settings_.LastUpdateCheck;
    }
    if (updateTrigger_.ConsiderOnIdle(settings_.checkForUpdates, lastCheck, SystemTimeNow(),
                                      settings_.updateIntervalDays))
      QTimer::singleShot(0, this, [this] { CheckForUpdates(true); });
  });
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &ClockvalewinApp::OnIdle);
}

bool ClockvalewinApp::TellSettingsDamaged(const QString& keptAs) {
  const QString text =
      keptAs.isEmpty() ? LVString(IDS_SETTINGS_DAMAGED) : LVString(IDS_SETTINGS_DAMAGED_KEPT).arg(keptAs);
  // The box is a modal dialog like a wallet's password question: an exit asked for meanwhile (a
  // termination signal at logout) closes it and ends the start.
  modalDialogUp_ = true;
  LVMessageBox(text, LVString(IDS_TRAY_TIP), MB_OK | MB_ICONWARNING);
  modalDialogUp_ = false;
  if (!deferredExit_) return true;
  CLV_System::LogWriteNarrow("Exit asked for while the start's message was up");
  deferredExit_ = false;
  return false;
}

bool ClockvalewinApp::HandOff(const CLVCommandLineInfo& commandLine) {
  const uint32_t message = LVRegisteredMessage();
  const std::optional<uint32_t> answer = CLVInstanceClient::SendMessage(message, 0, 0);
  if (!answer.has_value() || *answer != message) return false;
  CLV_System::LogWrite(U16(QStringLiteral("Open other instance, Command = %1, File = '%2'")
                               .arg(static_cast<int>(commandLine.shellCommand))
                               .arg(commandLine.fileName)));
  if (commandLine.shellCommand == CLVCommandLineInfo::kFileOpen) {
    if (!IsDropboxCallback(commandLine.fileName)) {
      // The running instance has its own working folder: the path goes as an absolute one.
      const QString path = QFileInfo(commandLine.fileName).absoluteFilePath();
      CLVInstanceClient::SendCopyData(message, CLVInstanceClient::PathAsCopyData(path));
    } else {
      CLVInstanceClient::PostMessage(message, kLVHandOffBringUp, kLVBringUpDropbox);
    }
  } else if (!arguments_.isEmpty() && IsDropboxCallback(arguments_.first())) {
    CLVInstanceClient::PostMessage(message, kLVHandOffBringUp, kLVBringUpDropbox);
  } else {
    CLVInstanceClient::PostMessage(message, kLVHandOffBringUp, kLVBringUpPlain);
  }
  return true;
}

void ClockvalewinApp::InstallCoreHooks() {
  CLV_System::SetQueryCallback([](int32_t kind, int32_t) -> int32_t {
    ClockvalewinApp* app = ClockvalewinApp::Get();
    if (app == nullptr) return 0;
    // The sync thread asks too (it opens wallets) while the settings window may be storing.
    const CAppSettings::Guard guard = app->Settings().Lock();
    if (kind == kLVQueryDefaultBrowserType) return app->Settings().itemDisplayType;
    if (kind == kLVQueryRecordAccessDates) return app->Settings().recordItemAccessDate ? 1 : 0;
    return 0;
  });
  CLV_System::SetAskPasswordCallback(&ClockvalewinApp::AskPasswordForWallet);
  // Devices, MobileMe and WebDAV servers get the WebDAV transport, which signs lock files with
  // this installation's identifier (read when a transport is made: the settings are loaded after
  // the hooks). Dropbox accounts get the Dropbox transport, their tokens in the protected storage
  // beside the preference file and the service's hosts from the registry stand-in. Both resolve
  // ".local." addresses through the tray window's discovery, which the tray keeps for as long as
  // the program runs.
  CLV_System::SetNetworkDelegateFactory(LVNetworkDelegateFactory(
      []() -> std::shared_ptr<CLV_SyncClientNetworkDelegate> {
        ClockvalewinApp* app = ClockvalewinApp::Get();
        if (app == nullptr) return nullptr;
        return std::make_shared<CWebDavNetworkDelegate>(
            CLV_String(app->Settings().pdata_uuid.toUtf8().toStdString()), app->TransportServices());
      },
      []() -> std::shared_ptr<CLV_SyncClientNetworkDelegate> {
        ClockvalewinApp* app = ClockvalewinApp::Get();
        if (app == nullptr) return nullptr;
        return LVDropboxDelegateMaker(
            [app] { return CLV_String(app->Settings().pdata_uuid.toUtf8().toStdString()); },
            std::make_shared<CProtectedData>(CLV_System::PreferenceFile().parent_path()),
            app->Registry().DropboxHosts(), app->TransportServices())();
      }));
  CLV_System::SetBeepCallback(&CLVLauncher::Beep);
}

CProcUrlServices ClockvalewinApp::TransportServices() const {
  CProcUrlServices services;
  // No tray (yet): the transport falls back to no discovery, and sends such names as they are.
  if (tray_ != nullptr) services.discovery = tray_->Discovery();
  return services;
}

bool ClockvalewinApp::AskPasswordForWallet(CLV_String& password, CLV_Document* wallet) {
  // Windows live on the interface thread only. The sync thread reaches this when a wallet it
  // reads into an open window does not open with that window's password: the read is cancelled
  // (and the window keeps its wallet) rather than a prompt made on the wrong thread.
  const QCoreApplication* core = QCoreApplication::instance();
  if (core == nullptr || QThread::currentThread() != core->thread()) {
    CLV_System::LogWriteNarrow("Password prompt refused outside the interface thread");
    return false;
  }
  QString name;
  if (wallet != nullptr) name = QFileInfo(LVQString(wallet->Path())).fileName();
  if (name.isEmpty() && Get() != nullptr) name = Get()->AppTitle();
  CEnterPasswordDlg dialog(name);
  // The wallet asks up to three times; after a wrong password the prompt says why it is back.
  dialog.ShowWrongPasswordNotice(wallet != nullptr && wallet->PasswordTriesFailed() > 0);
  if (dialog.DoModal() != IDOK) return false;
  password = LVCoreString(dialog.Password());
  return true;
}

bool ClockvalewinApp::ProcessShellCommand(const CLVCommandLineInfo& commandLine) {
  switch (commandLine.shellCommand) {
    case CLVCommandLineInfo::kFileOpen:
      return OpenDocumentFile(commandLine.fileName) != nullptr;
    case CLVCommandLineInfo::kFilePrint:
    case CLVCommandLineInfo::kFilePrintTo:
      PrintFromCommandLine(commandLine);
      // The program was started to print; it has nothing more to do.
      return false;
    case CLVCommandLineInfo::kFileNew:
      OnFileNew();
      return true;
    default:
      return true;
  }
}

bool ClockvalewinApp::PrintFromCommandLine(const CLVCommandLineInfo& commandLine) {
  const bool direct = commandLine.shellCommand == CLVCommandLineInfo::kFilePrintTo;
  if (direct) printTarget_ = commandLine.printerName;
  modalDialogUp_ = true;
  CLVDocument* document =
      walletTemplate_ != nullptr ? walletTemplate_->OpenDocumentFile(commandLine.fileName, false) : nullptr;
  modalDialogUp_ = false;
  bool printed = false;
  if (document != nullptr && !deferredExit_) {
    const std::vector<CLVFrame*> frames = document->Frames();
    if (!frames.empty())
      printed = frames.front()->RouteCommand(direct ? ID_FILE_PRINT_DIRECT : ID_FILE_PRINT);
  }
  if (document != nullptr && !document->IsClosing()) document->OnCloseDocument();
  return printed;
}

int ClockvalewinApp::ExitInstance() {
  sync_.Stop();
  if (inputFilter_ != nullptr) {
    qApp->removeEventFilter(inputFilter_);
    delete inputFilter_;
    inputFilter_ = nullptr;
  }
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
    disconnect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &ClockvalewinApp::OnIdle);
  // The settings window stops its network browsing before the tray window's discovery goes.
  delete settingsWindow_;
  CloseAllDocuments();
  if (tray_) tray_->DestroyWindow();
  if (curlStarted_) curl_global_cleanup();
  curlStarted_ = false;
  CLV_System::SetAskPasswordCallback(nullptr);
  CLV_System::SetQueryCallback(nullptr);
  CLV_System::SetNetworkDelegateFactory(nullptr);
  CLV_System::SetBeepCallback(nullptr);
  lock_.reset();
  delete signals_;
  signals_ = nullptr;
  return CLVWinApp::ExitInstance();
}

void ClockvalewinApp::BringUpRunningInstance() {
  if (GetOpenDocumentCount() <= 1) {
    const QString defaultFile = settings_.defaultFile;
    bool opened = false;
    if (!defaultFile.isEmpty() && QFileInfo(defaultFile).isFile() && walletTemplate_ != nullptr) {
      opened = OpenDocumentFile(defaultFile) != nullptr;
    }
    if (!opened) OnFileNew();
    return;
  }
  CLVFrame* frame = LastActiveFrame();
  if (frame == nullptr && walletTemplate_ != nullptr) {
    for (CLVDocument* document : walletTemplate_->Documents()) {
      const std::vector<CLVFrame*> frames = document->Frames();
      if (!frames.empty()) {
        frame = frames.front();
        break;
      }
    }
  }
  if (frame != nullptr) frame->ActivateFrame();
}

CLVDocument* ClockvalewinApp::OpenDocumentFile(const QString& path) {
  modalDialogUp_ = true;
  CLVDocument* document = CLVWinApp::OpenDocumentFile(path);
  modalDialogUp_ = false;
  if (deferredExit_) OnAppExit();
  return document;
}

void ClockvalewinApp::OnAppExit() {
  if (exitInProgress_) {
    CLV_System::LogWriteNarrow("Attempt to re-enter OnAppExit");
    return;
  }
  if (modalDialogUp_) {
    CLV_System::LogWriteNarrow("Setting deferred exit and closing dialog in OnAppExit");
    deferredExit_ = true;
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
      dialog->done(kLVEndModalForExit);
    return;
  }
  if (fileSync_.HoldsAnyWallet()) {
    // The sync driver is merging into an open wallet: closing it now would free the document
    // under the driver. The exit runs as soon as the driver lets go.
    CLV_System::LogWriteNarrow("Exit deferred until the sync lets go of the open wallets");
    fileSync_.ExitWhenLetGo();
    return;
  }
  exitInProgress_ = true;
  for (const auto& docTemplate : Templates()) {
    if (docTemplate.get() != walletTemplate_ && docTemplate->ResourceId() != IDR_ENTRYTYPE) continue;
    for (;;) {
      const std::vector<CLVDocument*> documents = docTemplate->Documents();
      if (documents.empty()) break;
      const std::vector<CLVFrame*> frames = documents.front()->Frames();
      if (frames.empty()) {
        documents.front()->OnCloseDocument();
        continue;
      }
      QPointer<CLVFrame> frame = frames.front();
      frame->OnClose();
      if (frame && !frame->IsDestroyed()) {
        // A save question was cancelled: the program stays, and an exit that had waited for a
        // wallet's open is over too (left set, it would block new wallets and the idle work, and
        // end the program after the next open).
        exitInProgress_ = false;
        deferredExit_ = false;
        return;
      }
    }
  }
  if (tray_) tray_->OnClose();
  exitInProgress_ = false;
}

void ClockvalewinApp::OnIdleTimeout() {
  CLV_System::LogWriteNarrow("Idle time out, saving and closing");
  if (fileSync_.HoldsAnyWallet()) {
    // The wallet the sync driver is merging into can be saved only once the driver is done:
    // the whole save and close runs then, so that nothing waits on an unattended screen.
    fileSync_.IdleExitWhenLetGo();
    return;
  }
  // While a dialog is up the exit itself deals with it; saving under it would pull the wallet
  // from under the dialog.
  if (!exitInProgress_ && !modalDialogUp_ && QApplication::activeModalWidget() == nullptr &&
      walletTemplate_ != nullptr) {
    for (CLVDocument* document : walletTemplate_->Documents()) {
      auto* wallet = qobject_cast<ClockvalewinDoc*>(document);
      if (wallet == nullptr || !wallet->IsModified() || wallet->GetPathName().isEmpty() ||
          wallet->IsReadOnly() || wallet->NeedsFirstPassword() || IsHeldBySync(wallet))
        continue;
      wallet->DoFileSave();
    }
  }
  OnAppExit();
}

CMainFrame* ClockvalewinApp::CommandWalletFrame(bool fallBack) const {
  auto usable = [this](CLVFrame* frame) -> CMainFrame* {
    auto* main = qobject_cast<CMainFrame*>(frame);
    if (main == nullptr || main->IsDestroyed() || main->GetDocTemplate() != walletTemplate_) return nullptr;
    return main;
  };
  if (CMainFrame* frame = usable(RoutingFrame())) return frame;
  return fallBack ? usable(LastActiveFrame()) : nullptr;
}

void ClockvalewinApp::OnFileNew() {
  if (exitInProgress_ || deferredExit_ || walletTemplate_ == nullptr) return;
  CMainFrame* frame = CommandWalletFrame(false);
  auto* document = frame != nullptr ? qobject_cast<ClockvalewinDoc*>(frame->GetActiveDocument()) : nullptr;
  if (document != nullptr) {
    // The editors hold entries of the wallet that goes: they close first, and one that stays
    // (its user cancelled) keeps the wallet.
    for (CLVEditEntryView* editor : CLVEditEntryView::Editors(*document)) {
      if (!editor->CloseRequest(CLVEditEntryView::kCloseFromWallet)) return;
    }
    if (!document->SaveModified()) return;
    document->ReleaseLock();
    document->SetPathName(QString());
    walletTemplate_->SetDefaultTitle(document);
    document->OnNewDocument();
    frame->OnUpdateFrameTitle();
    return;
  }
  walletTemplate_->OpenDocumentFile(QString());
}

void ClockvalewinApp::OnFileOpen() {
  CMainFrame* frame = CommandWalletFrame(true);
  CLVDocument* current = frame != nullptr ? frame->GetActiveDocument() : nullptr;
  QFileDialog dialog(RoutingFrame());
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDirectory(CLVFolders::FileDialogFolder(current != nullptr ? current->GetPathName() : QString()));
  dialog.setNameFilter(LVString(IDS_WALLET_FILTER).split(QStringLiteral(";;")).first());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  OpenDocumentFile(dialog.selectedFiles().first());
}

void ClockvalewinApp::RecordDefaultWallet(const QString& path) {
  const QString& current = settings_.defaultFile;
  if (!current.isEmpty() && QFileInfo(current).isFile()) return;
  const QString absolute = QFileInfo(path).absoluteFilePath();
  settings_.Change([&absolute](CAppSettings& settings) { settings.defaultFile = absolute; });
}

void ClockvalewinApp::OnFileNewFrame() {
  if (exitInProgress_ || deferredExit_ || walletTemplate_ == nullptr) return;
  // An empty path never takes over a window: the new wallet always gets one of its own.
  if (walletTemplate_->OpenDocumentFile(QString()) == nullptr) {
    LVMessageBox(LVString(AFX_IDP_COMMAND_FAILURE), QString(), MB_OK | MB_ICONERROR);
  }
}

void ClockvalewinApp::OnAppAbout() {
  CLVAboutDlg about(RoutingFrame());
  about.DoModal();
}

QString ClockvalewinApp::HelpFilePath() {
  const QString bundle = CLVStrings::BundlePath();
  const QString folder = bundle.isEmpty() ? CLVFolders::ProgramFolder() : QFileInfo(bundle).absolutePath();
  return folder + u'/' + QLatin1String(kLVHelpFileName);
}

void ClockvalewinApp::OnHelp() {
  CLVLauncher::OpenAddress(HelpFilePath());
}

void ClockvalewinApp::CheckForUpdates(bool automatic) {
  if (exitInProgress_ || deferredExit_) return;
  CUpdateCheck::Context context;
  context.feedAddress = registry_.updateFeedAddress.toStdString();
  context.facts =
      CUpdateCheck::ProgramFacts(QCoreApplication::applicationVersion(), settings_.updateIntervalDays);
  context.recordCheck = [this] { CUpdateCheck::RecordCheck(settings_); };
  CUpdateCheck::CheckForUpdates(automatic, context, automatic ? nullptr : RoutingFrame());
}

void ClockvalewinApp::AddToRecentFileList(const QString& path) {
  if (path.isEmpty() || path == QLatin1String(CAppTrayDoc::kPseudoPath)) return;
  recentFiles_.Add(path);
  recentFiles_.Write();
}

void ClockvalewinApp::OnOpenRecentFile(int index) {
  if (index < 0 || index >= recentFiles_.Size()) return;
  const QString path = recentFiles_.Files()[index];
  if (OpenDocumentFile(path) != nullptr) return;
  // A wallet that is gone (or that the user could not open) leaves the list, as it cannot be
  // reached from there any more; it comes back the next time it is opened another way.
  if (!QFileInfo(path).isFile()) {
    recentFiles_.Remove(static_cast<int>(recentFiles_.Files().indexOf(path)));
    recentFiles_.Write();
  }
}

void ClockvalewinApp::RestartIdleTimer() {
  if (tray_) tray_->RestartIdleTimer();
}

void ClockvalewinApp::RestartIdleTimerAfter(int64_t milliseconds) {
  // "Never" stays never.
  if (tray_ && tray_->IdleTimer().IsArmed() && settings_.secsIdleSaveAndClose >= 0)
    tray_->IdleTimer().RestartAfter(milliseconds);
}

void ClockvalewinApp::AddIdleHandler(std::function<void()> handler) {
  idleHandlers_.push_back(std::move(handler));
}

void ClockvalewinApp::OnIdle() {
  if (inIdle_ || exitInProgress_ || deferredExit_) return;
  inIdle_ = true;
  for (const auto& handler : idleHandlers_) handler();
  inIdle_ = false;
}
