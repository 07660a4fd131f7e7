/*
 * Acts as the program's tray frame. The first frame loaded becomes the main window and sets up the
 * tray menu and icon, the instance hand-off server, and a posted start of the device-sync server
 * with Bonjour. Afterwards it turns messages from other instances and from the sync side into
 * actions: bringing up the program, auto-typing, opening a file, pairing dialogs and sync notices.
 * It also clears copied text from the clipboard after a delay and restarts the idle timer.
 * Shutdown disables the server and clears the clipboard in DestroyWindow, and the destructor
 * destroys the server before the rest.
 */
#include "ui/CAppTray.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <algorithm>
#include <limits>

#include "framework/CLVCommandIds.h"
#include "framework/CLVMessageBox.h"
#include "framework/CLVStrings.h"
#include "net/CLVBonjour.h"
#include "net/LVServer.h"
#include "net/LVServerIdentity.h"
#include "platform/CLVClipboard.h"
#include "platform/CLVInstanceChannel.h"
#include "runtime/CLV_System.h"
#include "ui/CAutoTypeDlg.h"
#include "ui/CLVDeviceSyncHost.h"
#include "ui/CPairingDialog.h"
#include "ui/CSyncWizStringIds.h"
#include "ui/ClockvalewinApp.h"
#include "ui/ClockvalewinDoc.h"
#include "ui/LVCommands.h"
#include "ui/LVOnceNotice.h"
#include "ui/LVSettingsStringIds.h"
#include "ui/LVStringIds.h"
#include "ui/SecureText.h"

namespace {
constexpr int kMaxTipLength = 128;
}

CAppTrayFrame::CAppTrayFrame() {
  setWindowFlag(Qt::Tool);
  clipboardTimer_.setSingleShot(true);
  clipboardTimer_.setTimerType(Qt::PreciseTimer);
  clipboardTimer_.setObjectName(QStringLiteral("timer%1").arg(kLVTimerClearClipboard));
  connect(&clipboardTimer_, &QTimer::timeout, this, &CAppTrayFrame::OnClearClipboardTimer);
  // Idle expiry goes to the application, which decides what closing on idle does.
  connect(&idleTimer_, &CLVIdleTimer::Expired, this, [] {
    if (ClockvalewinApp* app = ClockvalewinApp::Get()) app->OnIdleTimeout();
  });
}

CAppTrayFrame::~CAppTrayFrame() {
  // The server's threads call into this window: they are stopped first.
  syncServer_.reset();
  // The remembered copied text is wiped, not just released.
  lastCopied_.Wipe();
}

bool CAppTrayFrame::LoadFrame(CLVMultiDocTemplate* docTemplate, CLVDocument* document, CLVView* view) {
  if (!CLVFrame::LoadFrame(docTemplate, document, view)) return false;
  setWindowTitle(LVString(IDS_TRAY_TIP));
  CLVWinApp* app = CLVWinApp::Get();
  // Only a frame loaded while no main window exists sets up the tray, the server and the sync.
  // Every later frame, and a run without an application, stops after the base load.
  if (app == nullptr || app->MainWindow() != nullptr) return true;
  app->SetMainWindow(this);
  // The idle timer is armed only when the application is this program's own type, using the
  // settings' seconds.
  if (auto* lv = qobject_cast<ClockvalewinApp*>(app)) idleTimer_.Arm(lv->Settings().secsIdleSaveAndClose);

  menu_ = new QMenu(this);
  QAction* show = Action(ID_TRAY_SHOW_WALLETS, LVString(IDS_TRAY_SHOW));
  menu_->addAction(show);
  menu_->addAction(Action(ID_FILE_NEW, LVString(IDS_TRAY_NEW)));
  menu_->addAction(Action(ID_FILE_OPEN, LVString(IDS_TRAY_OPEN)));
  menu_->addAction(Action(ID_APP_SETTINGS, LVString(IDS_MENU_SETTINGS)));
  menu_->addSeparator();
  menu_->addAction(Action(ID_SYNC_NOW, LVString(IDS_MENU_SYNC_NOW)));
  menu_->addSeparator();
  menu_->addAction(Action(ID_APP_EXIT, LVString(IDS_TRAY_EXIT)));
  menu_->setDefaultAction(show);
  // UpdateCommandUI runs each time the menu is about to open, so the actions reflect the state of
  // that moment.
  connect(menu_, &QMenu::aboutToShow, this, &CAppTrayFrame::UpdateCommandUI);
  OnCommand(ID_TRAY_SHOW_WALLETS, [] {
    if (ClockvalewinApp* lv = ClockvalewinApp::Get()) lv->BringUpRunningInstance();
  });

  // With no tray, the menu stays without an icon. A notice is given only under Wayland; on other
  // platforms nothing is said.
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    icon_ = new QSystemTrayIcon(CLVStrings::Icon(IDI_TRAY), this);
    icon_->setToolTip(LVString(IDS_TRAY_TIP).left(kMaxTipLength));
    icon_->setContextMenu(menu_);
    connect(icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { OnIconActivated(reason); });
    icon_->show();
  } else if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
    // Once the event loop runs, so that the notice comes after the windows of the start.
    QMetaObject::invokeMethod(this, &CAppTrayFrame::SayThereIsNoTray, Qt::QueuedConnection);
  }

  server_ = new CLVInstanceServer(this);
  // Other processes reach this handler through the instance server. The registered message carries
  // hand-off requests, kLVMessageClose closes as if asked by the user, and any other message is
  // ignored.
  server_->SetMessageHandler([this](uint32_t message, uint32_t wParam, uint32_t lParam) {
    if (message == LVRegisteredMessage()) {
      OnRegisteredMessage(wParam, lParam);
    } else if (message == kLVMessageClose) {
      OnClose();
    }
  });
  server_->SetCopyDataHandler(
      [this](uint32_t dwData, const QByteArray& bytes) { OnCopyData(dwData, bytes); });
  QString error;
  listening_ = server_->Listen(&error);
  // Failing to listen leaves this instance unreachable by later ones; the failure is logged and
  // start-up goes on.
  if (!listening_) {
    CLV_System::LogWriteNarrow("Instance hand-off not available:", error.toUtf8().constData());
  }
  // Message 1041 (0), posted: the sync server follows "accept sync requests" once start-up is over.
  QMetaObject::invokeMethod(
      this, [this] { OnSyncServerMessage(0); }, Qt::QueuedConnection);
  return true;
}

void CAppTrayFrame::OnDeviceSyncMessage(uint32_t lParam) {
  ClockvalewinApp* app = ClockvalewinApp::Get();
  if (app == nullptr) return;
  // 0 marks the start of a device sync, and any other value its end.
  if (lParam == 0) {
    app->DeviceSyncStarting();
  } else {
    app->DeviceSyncEnded();
  }
}

void CAppTrayFrame::OnMergeWithSyncFile(CLVDocument* document) {
  ClockvalewinApp* app = ClockvalewinApp::Get();
  if (app != nullptr) app->MergeWithSyncFile(qobject_cast<ClockvalewinDoc*>(document));
}

void CAppTrayFrame::OnPairingMessage(uint32_t wParam, const QString& deviceName) {
  // wParam 0 closes any open pairing dialog. Otherwise its upper 16 bits go to ShowPairing:
  // 0x002A0001 passes 42.
  if (wParam == 0) {
    if (pairing_ != nullptr) pairing_->close();
    return;
  }
  // A single dialog is created on first need, parented to this frame, and reused after that.
  if (pairing_ == nullptr) pairing_ = new CPairingDialog(this);
  pairing_->ShowPairing(static_cast<int>(wParam >> 16), deviceName, QDateTime::currentDateTime());
}

void CAppTrayFrame::OnPairingPaused(std::chrono::seconds left, int wrongNumbers, int addresses) {
  if (pairing_ == nullptr) pairing_ = new CPairingDialog(this);
  // The pause is shown as an end time: now plus the seconds left.
  pairing_->ShowPaused(QDateTime::currentDateTime().addSecs(left.count()), wrongNumbers, addresses);
}

void CAppTrayFrame::OnSyncServerMessage(uint32_t wParam) {
  ClockvalewinApp* app = ClockvalewinApp::Get();
  if (app == nullptr) return;
  // 1 stops only Bonjour browsing and leaves the server as it is. Any other value builds Bonjour
  // and the server on first use, then applies the setting.
  if (wParam == 1) {
    if (bonjour_ != nullptr) bonjour_->StopBrowsing();
    return;
  }
  if (bonjour_ == nullptr) {
    CLVBonjour::Options options;
    options.ownIdentity = LVServerIdentity(app->Settings().pdata_uuid.toStdString());
    // Registration runs on the server's start thread; the message box belongs to this one.
    QPointer<CAppTrayFrame> tray = this;
    options.reportError = [tray](int32_t code) {
      QMetaObject::invokeMethod(
          tray,
          [code] {
            LVMessageBox(LVString(IDS_DISCOVERY_REGISTER_FAILED).arg(code), QString(), MB_ICONWARNING);
          },
          Qt::QueuedConnection);
    };
    // The server's name and announce callbacks hold a raw pointer to this Bonjour object, so it is
    // made first and must last as long as the server does.
    bonjour_ = std::make_unique<CLVBonjour>(std::move(options));
  }
  if (syncServer_ == nullptr) {
    // The host is made before the server that takes it by reference; SetServer then links it back
    // to the server.
    syncHost_ = std::make_unique<CLVDeviceSyncHost>(this);
    LVServerOptions options;
    options.port = static_cast<int>(app->Registry().syncServerPort);
    options.bindAddress = app->Registry().syncServerAddress.toStdString();
    options.serverIdentity = LVServerIdentity(app->Settings().pdata_uuid.toStdString());
    CLVBonjour* bonjour = bonjour_.get();
    options.ownName = [bonjour] { return bonjour->OwnName(); };
    options.announce = [bonjour](bool on, int port) { bonjour->Register(on, static_cast<uint16_t>(port)); };
    syncServer_ = std::make_unique<LVServer>(std::move(options), *syncHost_);
    syncHost_->SetServer(syncServer_.get());
  }
  // Each call reapplies acceptSyncRequests, so the call posted at start-up and later messages
  // switch the server on or off as the setting now says.
  syncServer_->EnableServer(app->Settings().acceptSyncRequests);
}

void CAppTrayFrame::SayThereIsNoTray() {
  LVOnceNotice::Show(IDS_TRAY_NOT_AVAILABLE);
}

void CAppTrayFrame::OnIconActivated(int reason) {
  if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
    if (ClockvalewinApp* app = ClockvalewinApp::Get()) app->BringUpRunningInstance();
  }
}

namespace {
CLVDropboxAuthorizationWindow* dropboxAuthorizationWindow = nullptr;
}  // namespace

CLVDropboxAuthorizationWindow* CLVDropboxAuthorizationWindow::Current() {
  return dropboxAuthorizationWindow;
}

void CLVDropboxAuthorizationWindow::SetCurrent(CLVDropboxAuthorizationWindow* window) {
  dropboxAuthorizationWindow = window;
}

// Auto-type hand-off types into whatever window is in front. A bring-up request acts only with a
// plain or a Dropbox variant, and the Dropbox variant also tells a waiting authorization window
// that its callback arrived.
void CAppTrayFrame::OnRegisteredMessage(uint32_t wParam, uint32_t lParam) {
  if (wParam == kLVHandOffAutoType) {
    CAutoTypeDlg::TypeIntoWindowInFront();
    return;
  }
  // The probe (0, 0) changes nothing: the answer was the message itself.
  if (wParam != kLVHandOffBringUp || (lParam != kLVBringUpPlain && lParam != kLVBringUpDropbox)) return;
  if (ClockvalewinApp* app = ClockvalewinApp::Get()) app->BringUpRunningInstance();
  if (lParam != kLVBringUpDropbox) return;
  if (CLVDropboxAuthorizationWindow* window = CLVDropboxAuthorizationWindow::Current())
    window->OnDropboxCallbackArrived();
}

void CAppTrayFrame::OnCopyData(uint32_t dwData, const QByteArray& bytes) {
  // Only copy data tagged with the registered message and carrying a non-empty path opens a
  // document.
  if (dwData != LVRegisteredMessage()) return;
  const QString path = CLVInstanceClient::PathFromCopyData(bytes);
  if (path.isEmpty()) return;
  if (ClockvalewinApp* app = ClockvalewinApp::Get()) app->OpenDocumentFile(path);
}

// Queued, so exit runs after the current handler has returned to the event loop.
void CAppTrayFrame::PostAppExit() {
  QMetaObject::invokeMethod(
      this,
      [] {
        if (ClockvalewinApp* app = ClockvalewinApp::Get()) app->OnAppExit();
      },
      Qt::QueuedConnection);
}

// A new copy replaces the remembered text and restarts the timer, so only the latest copy is ever
// cleared.
void CAppTrayFrame::RememberCopiedText(const QString& text, int secsClearClipboard) {
  lastCopied_ = LVSecretFromQString(text);
  clipboardTimer_.stop();
  // "Never" keeps the text; it is still remembered so that a later copy can replace it.
  if (secsClearClipboard < 0) return;
  // Seconds become milliseconds capped at the int range: 3,000,000 s would be 3e9 ms, so it is cut
  // to 2147483647 (about 24.8 days). A value of 0 fires at the next pass of the event loop.
  const qint64 delay = std::min<qint64>(qint64{secsClearClipboard} * 1000, std::numeric_limits<int>::max());
  clipboardTimer_.start(static_cast<int>(delay));
}

void CAppTrayFrame::OnClearClipboardTimer() {
  clipboardTimer_.stop();
  CLVClipboard& clipboard = CLVClipboard::Current();
  std::optional<QString> text = clipboard.Text();
  // An unreadable clipboard is retried later, and the remembered text is kept for that try.
  if (!text.has_value()) {
    clipboardTimer_.start(kLVClipboardRetryMs);
    return;
  }
  // The clipboard text is compared as UTF-16 against the remembered secret. Both copies are wiped
  // afterwards whether or not the clipboard was cleared.
  const std::u16string_view current(reinterpret_cast<const char16_t*>(text->utf16()),
                                    static_cast<size_t>(text->size()));
  // Only what the program put there and is still there goes; anything else stays.
  if (!lastCopied_.IsEmpty() && current == lastCopied_.Text()) clipboard.Clear();
  LVWipe(*text);
  lastCopied_.Wipe();
}

void CAppTrayFrame::RestartIdleTimer() {
  // Only an armed timer restarts; a disarmed one stays off.
  if (!idleTimer_.IsArmed()) return;
  ClockvalewinApp* app = ClockvalewinApp::Get();
  idleTimer_.Restart(app != nullptr ? app->Settings().secsIdleSaveAndClose : -1);
}

// Order matters here: the idle timer stops, the server stops accepting, and pending copied text is
// cleared at once rather than left on the clipboard. All of this happens before the base frame is
// torn down.
void CAppTrayFrame::DestroyWindow() {
  idleTimer_.Disarm();
  if (syncServer_ != nullptr) syncServer_->EnableServer(false);
  if (!IsDestroyed() && !lastCopied_.IsEmpty()) OnClearClipboardTimer();
  clipboardTimer_.stop();
  CLVFrame::DestroyWindow();
}

void CAppTrayFrame::OnClose() {
  if (IsDestroyed()) return;
  // Closing every document now would free one that the sync driver is merging into: the
  // program's exit waits for the driver instead.
  if (ClockvalewinApp* app = ClockvalewinApp::Get(); app != nullptr && app->SyncHoldsAnyWallet()) {
    app->OnAppExit();
    return;
  }
  OnPairingMessage(0, QString());
  if (bonjour_ != nullptr) bonjour_->StopBrowsing();
  if (icon_ != nullptr) icon_->hide();
  CLVFrame::OnClose();
  // A save question answered with Cancel keeps the program, and its icon.
  if (!IsDestroyed() && icon_ != nullptr) icon_->show();
}
