#pragma once
// The tray window: the application's hidden main window. It owns the notification-area icon
// (when the desktop has a tray) and its menu, receives what other processes send the running
// instance (the probe, bring-up requests, paths to open, the request to close), and carries the
// clipboard-clearing timer 45 and the idle save-and-close timer 34. Closing it shuts the program down.

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <memory>

#include "framework/CLVDocument.h"
#include "framework/CLVFrame.h"
#include "framework/CLVView.h"
#include "runtime/CLV_String.h"
#include "ui/CLVIdleTimer.h"
#include "ui/CPairingDialog.h"

class CLVBonjour;
class CLVDeviceSyncHost;
class CLVInstanceServer;
class LVServer;
class QMenu;
class QSystemTrayIcon;

// The tray's document, opened once under the pseudo path "APPTRAY"; it has no file.
class CAppTrayDoc : public CLVDocument {
  Q_OBJECT

 public:
  static constexpr char kPseudoPath[] = "APPTRAY";

  bool OnOpenDocument(const QString&) override { return true; }
  void SetPathName(const QString& path) override { SetTitle(path); }
  bool SaveModified() override { return true; }
};

class CAppTrayView : public CLVView {
  Q_OBJECT
};

// The window that waits for the Dropbox authorization callback: the sync wizard's Dropbox page
// while it is loaded. When the browser's redirect reached the program, the tray window sends it
// message 1042.
class CLVDropboxAuthorizationWindow {
 public:
  static constexpr uint32_t kMessageCallbackArrived = 1042;

  virtual ~CLVDropboxAuthorizationWindow() = default;
  // Message 1042.
  virtual void OnDropboxCallbackArrived() = 0;

  // The process's authorization window; null when none is loaded. A window registers itself
  // while it waits and takes itself away before it goes.
  static CLVDropboxAuthorizationWindow* Current();
  static void SetCurrent(CLVDropboxAuthorizationWindow* window);
};

class CAppTrayFrame : public CLVFrame {
  Q_OBJECT

 public:
  CAppTrayFrame();
  ~CAppTrayFrame() override;

  // Becomes the main window when there is none, adds the icon and starts taking messages.
  bool LoadFrame(CLVMultiDocTemplate* docTemplate, CLVDocument* document, CLVView* view) override;
  bool HasTrayIcon() const { return icon_ != nullptr; }
  QSystemTrayIcon* TrayIcon() const { return icon_; }
  QMenu* TrayMenu() const { return menu_; }
  // Says, once a run, that the desktop shows no tray icons and how the program is reached then
  // (the program ends with its last wallet window). Wayland desktops without a tray host.
  void SayThereIsNoTray();
  // Whether other processes can reach this instance.
  bool IsListening() const { return listening_; }

  // --- Messages from other processes ---------------------------------------------------------
  void OnRegisteredMessage(uint32_t wParam, uint32_t lParam);
  void OnCopyData(uint32_t dwData, const QByteArray& bytes);
  // Message 1035: the application's exit, once control is back in the event loop.
  void PostAppExit();

  // --- Clipboard clearing ---------------------------------------------------------------------
  // The text the program just put on the clipboard; timer 45 restarts with the delay (seconds;
  // -1 never clears).
  void RememberCopiedText(const QString& text, int secsClearClipboard);
  const CStringSecure& LastCopiedText() const { return lastCopied_; }
  QTimer& ClipboardTimer() { return clipboardTimer_; }
  // Timer 45: empties the clipboard when it still holds the text the program put there.
  void OnClearClipboardTimer();

  // --- Idle save-and-close --------------------------------------------------------------------
  // Timer 34, armed from the tray window's creation on; its expiry runs the application's exit.
  CLVIdleTimer& IdleTimer() { return idleTimer_; }
  // The user did something: the whole idle time (`secsIdleSaveAndClose`) starts again.
  void RestartIdleTimer();
  // --- Device sync (messages 1039 with no document, 1040, 1041) ------------------------------
  // 1039 (0, 0): a paired device starts a sync; (0, 1): it ended. Hands the bracket to the
  // application.
  void OnDeviceSyncMessage(uint32_t lParam);
  // 1039 with a document: the local file merge of that wallet with the sync file.
  void OnMergeWithSyncFile(CLVDocument* document);
  // 1040: with wParam (number << 16) + 1 shows the pairing dialog for the device; with 0 closes it.
  void OnPairingMessage(uint32_t wParam, const QString& deviceName);
  // Too many wrong pairing numbers: the pairing dialog says pairing is paused for the time left
  // and how many wrong numbers came from how many addresses.
  void OnPairingPaused(std::chrono::seconds left, int wrongNumbers, int addresses);
  // 1041: 0 starts or stops the sync server as "accept sync requests" says; 1 stops browsing once.
  void OnSyncServerMessage(uint32_t wParam);
  CPairingDialog* PairingDialog() const { return pairing_; }
  LVServer* SyncServer() const { return syncServer_.get(); }
  CLVBonjour* Discovery() const { return bonjour_.get(); }

  // The shutdown: every document closes (asking to save), then the program ends.
  void OnClose() override;
  // A copied value still on the clipboard does not outlive the program.
  void DestroyWindow() override;

 private:
  void OnIconActivated(int reason);

  CLVInstanceServer* server_ = nullptr;
  bool listening_ = false;
  QSystemTrayIcon* icon_ = nullptr;
  QMenu* menu_ = nullptr;
  QTimer clipboardTimer_;
  CStringSecure lastCopied_;
  CLVIdleTimer idleTimer_;
  // Declared in the order they may be destroyed in: the server goes before its host.
  std::unique_ptr<CLVBonjour> bonjour_;
  std::unique_ptr<CLVDeviceSyncHost> syncHost_;
  std::unique_ptr<LVServer> syncServer_;
  QPointer<CPairingDialog> pairing_;
};
