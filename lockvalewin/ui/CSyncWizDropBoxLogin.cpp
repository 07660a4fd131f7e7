/*
 * Implements the Dropbox authorization page. Load remembers the driver, fills the folder field
 * from the current source and registers the page as the current authorization window; Collect
 * writes the trimmed folder back and unregisters it. The authorize button has the driver's network
 * delegate, when it is a Dropbox one, start an authorization, then opens its address in the
 * browser. Coming back to the page or the wizard window then fetches the token, but only once a
 * browser was opened. Tests can replace the browser opener for the whole process.
 */
#include "ui/CSyncWizDropBoxLogin.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "framework/CLVStrings.h"
#include "net/CDropBoxNetworkDelgate.h"
#include "platform/CLVLauncher.h"
#include "sync/CLV_SyncDriver.h"
#include "ui/CSyncWizStringIds.h"
#include "ui/SecureText.h"

namespace {

// A function-local static holds the one opener shared by SetBrowserOpener and every page's
// OnAuthorize; it starts empty, which selects the desktop launcher.
CSyncWizDropBoxLogin::BrowserOpener& Opener() {
  static CSyncWizDropBoxLogin::BrowserOpener opener;
  return opener;
}

}  // namespace

void CSyncWizDropBoxLogin::SetBrowserOpener(BrowserOpener opener) {
  Opener() = std::move(opener);
}

CSyncWizDropBoxLogin::CSyncWizDropBoxLogin(QWidget* parent)
    : CSyncWizPropertyPage(StepDropboxLogin, IDS_SYNCWIZ_DROPBOX_HINT, parent) {
  authorize_ = new QPushButton(LVString(IDS_SYNC_DROPBOX_AUTHORIZE), this);
  authorize_->setObjectName(QString::number(kAuthorizeButtonId));
  Layout()->addWidget(authorize_, 0, Qt::AlignLeft);
  auto* form = new QFormLayout;
  folder_ = new QLineEdit(this);
  folder_->setObjectName(QStringLiteral("dropboxFolder"));
  form->addRow(LVString(IDS_SYNCWIZ_DROPBOX_FOLDER), folder_);
  Layout()->addLayout(form);
  Layout()->addStretch();
  connect(authorize_, &QPushButton::clicked, this, &CSyncWizDropBoxLogin::OnAuthorize);
}

CSyncWizDropBoxLogin::~CSyncWizDropBoxLogin() {
  StopWaiting();
}

// Clears the registration only while this page is the current one, so a page being destroyed or
// collected never unregisters a page that loaded later.
void CSyncWizDropBoxLogin::StopWaiting() {
  if (Current() == this) SetCurrent(nullptr);
}

// Null when no driver was loaded yet or the driver's network delegate is not a Dropbox one; every
// caller then returns early or shows the unauthorized caption.
CDropBoxNetworkDelgate* CSyncWizDropBoxLogin::Transport() const {
  return driver_ != nullptr ? dynamic_cast<CDropBoxNetworkDelgate*>(driver_->NetworkDelegate()) : nullptr;
}

void CSyncWizDropBoxLogin::Load(CLV_SyncDriver& driver) {
  driver_ = &driver;
  folder_->setText(LVQString(driver.CurSource().serverInfo.dropboxFolder));
  SetCurrent(this);
  UpdateCaption();
}

void CSyncWizDropBoxLogin::Collect(CLV_SyncDriver& driver) {
  driver.CurSource().serverInfo.dropboxFolder = LVCoreString(folder_->text().trimmed());
  StopWaiting();
}

void CSyncWizDropBoxLogin::UpdateCaption() {
  CDropBoxNetworkDelgate* transport = Transport();
  // Authorized means a token is held and no new authorization is pending; any other state shows
  // the caption that invites authorizing.
  const bool authorized =
      transport != nullptr && transport->HoldsToken() && !transport->AuthorizationPending();
  authorize_->setText(LVString(authorized ? IDS_SYNC_DROPBOX_AUTHORIZED : IDS_SYNC_DROPBOX_AUTHORIZE));
}

void CSyncWizDropBoxLogin::OnAuthorize() {
  CDropBoxNetworkDelgate* transport = Transport();
  if (transport == nullptr) return;
  if (transport->HoldsToken() && !transport->AuthorizationPending()) {
    // Authorizing again drops the tokens held; the browser opens on the next press.
    transport->StartAuthorization();
    authorize_->setText(LVString(IDS_SYNC_DROPBOX_AUTHORIZE));
    return;
  }
  // A pending authorization whose browser never opened is reused; otherwise, or once a browser was
  // opened for it, a new one is started, so each press after a browser visit begins afresh.
  if (!transport->AuthorizationPending() || browserOpened_) transport->StartAuthorization();
  const QString url = QString::fromStdString(CDropBoxNetworkDelgate::AuthorizationURL());
  if (url.isEmpty()) return;
  // browserOpened_ turns true only when opening worked, so a failed launch never leads to a token
  // fetch on the next activation.
  const bool opened = Opener() ? Opener()(url) : CLVLauncher::OpenAddress(url);
  if (opened) browserOpened_ = true;
}

void CSyncWizDropBoxLogin::OnDropboxCallbackArrived() {
  authorize_->setText(LVString(IDS_SYNC_DROPBOX_AUTHORIZED));
  if (QWidget* wizard = window()) {
    wizard->raise();
    // Coming back to the front activates the wizard, which fetches the token.
    wizard->activateWindow();
  }
}

void CSyncWizDropBoxLogin::OnActivated() {
  FetchTokenIfBrowserOpened();
}

void CSyncWizDropBoxLogin::OnWindowActivated() {
  FetchTokenIfBrowserOpened();
}

void CSyncWizDropBoxLogin::FetchTokenIfBrowserOpened() {
  if (!browserOpened_) return;
  CDropBoxNetworkDelgate* transport = Transport();
  // A nonzero result leaves browserOpened_ set, so the next activation of the page or window tries
  // again.
  if (transport == nullptr || transport->EnsureAccessToken(false) != 0) return;
  authorize_->setText(LVString(IDS_SYNC_DROPBOX_AUTHORIZED));
  // Cleared only after success: later activations fetch nothing until the browser is opened again.
  browserOpened_ = false;
}
