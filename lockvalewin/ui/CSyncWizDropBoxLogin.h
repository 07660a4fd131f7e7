#pragma once
// Step 6: the user's part of the Dropbox authorization. While loaded the page is the process's
// Dropbox authorization window (the tray window tells it when the browser's callback reached the
// program). Its authorize button (control 1005) starts an authorization and opens the page where
// the user allows access in the browser; when the wizard comes back to the front afterwards, the
// page fetches the access token.

#include <QString>
#include <functional>

#include "ui/CAppTray.h"
#include "ui/CSyncWizPropertyPage.h"

class CDropBoxNetworkDelgate;
class QLineEdit;
class QPushButton;

class CSyncWizDropBoxLogin : public CSyncWizPropertyPage, public CLVDropboxAuthorizationWindow {
  Q_OBJECT

 public:
  static constexpr int kAuthorizeButtonId = 1005;
  // Opens an address in the user's browser; true when that worked.
  using BrowserOpener = std::function<bool(const QString& url)>;

  explicit CSyncWizDropBoxLogin(QWidget* parent = nullptr);
  ~CSyncWizDropBoxLogin() override;

  // Tests stand in for the browser; an empty opener restores the desktop's.
  static void SetBrowserOpener(BrowserOpener opener);

  void Load(CLV_SyncDriver& driver) override;
  void Collect(CLV_SyncDriver& driver) override;
  void OnActivated() override;
  void OnWindowActivated() override;

  // Control 1005.
  void OnAuthorize();
  // Message 1042: the browser's callback reached the program.
  void OnDropboxCallbackArrived() override;

  QPushButton* AuthorizeButton() const { return authorize_; }
  bool BrowserOpened() const { return browserOpened_; }

 private:
  CDropBoxNetworkDelgate* Transport() const;
  void UpdateCaption();
  // Fetches the access token once the user came back from the browser.
  void FetchTokenIfBrowserOpened();
  void StopWaiting();

  CLV_SyncDriver* driver_ = nullptr;
  QLineEdit* folder_ = nullptr;
  QPushButton* authorize_ = nullptr;
  bool browserOpened_ = false;
};
