/*
 * Implements the base page and the simpler wizard pages, each pairing Load, which fills its
 * widgets from the driver or the application's settings, with Collect, which writes them back. The
 * base constructor names the page after its step and puts an optional hint above a vertical layout
 * that subclasses append to. Most pages read and write the driver's current source, run mode,
 * source index or pairing number; the local-files page works on the application's sync list
 * instead. The results page shows the run's log and can rerun the source with a wallet's remote
 * copy replaced, releasing the waiting driver.
 */
#include "ui/CSyncWizPages.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTextEdit>
#include <QVBoxLayout>

#include "app/CFileSyncList.h"
#include "framework/CLVDocument.h"
#include "framework/CLVMultiDocTemplate.h"
#include "framework/CLVStrings.h"
#include "sync/CLV_SyncCodes.h"
#include "sync/CLV_SyncDriver.h"
#include "ui/CSyncClientUI.h"
#include "ui/CSyncWizStringIds.h"
#include "ui/ClockvalewinApp.h"
#include "ui/LVStringIds.h"
#include "ui/SecureText.h"

namespace {

// Called only from the base constructor; the object name lets the hint label be found by name.
QLabel* AddHint(QVBoxLayout* layout, uint32_t id, QWidget* parent) {
  auto* hint = new QLabel(LVString(id), parent);
  hint->setObjectName(QStringLiteral("hint"));
  hint->setWordWrap(true);
  layout->addWidget(hint);
  return hint;
}

// Every number of this many digits fits the driver's 32-bit pairing number.
constexpr int kMaxPairingDigits = 9;

// Returns the same pointer, so creating, naming and storing a widget fit in one expression.
template <class Widget>
Widget* Named(Widget* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

}  // namespace

CSyncWizPropertyPage::CSyncWizPropertyPage(CLV_SyncUISteps step, uint32_t hintId, QWidget* parent)
    : QWidget(parent), step_(step), layout_(new QVBoxLayout(this)) {
  // The name is "page" followed by the step number, for example "page7" for step 7.
  setObjectName(QStringLiteral("page%1").arg(static_cast<int>(step)));
  // A hint id of 0 adds no hint label.
  if (hintId != 0) AddHint(layout_, hintId, this);
}

// --- 1: recent syncs -------------------------------------------------------------------------------

CSyncWizRecentSyncs::CSyncWizRecentSyncs(QWidget* parent)
    : CSyncWizPropertyPage(StepRecentSyncs, IDS_SYNCWIZ_RECENT_HINT, parent) {
  sources_ = Named(new QListWidget(this), "sources");
  Layout()->addWidget(sources_);
  newSync_ = Named(new QRadioButton(LVString(IDS_SYNCWIZ_RECENT_NEW), this), "newSync");
  quickSync_ = Named(new QRadioButton(LVString(IDS_SYNCWIZ_RECENT_QUICK), this), "quickSync");
  allPages_ = Named(new QRadioButton(LVString(IDS_SYNCWIZ_RECENT_ALL_PAGES), this), "allPages");
  // Added in the order quick, all pages, new, whatever order they were created in.
  for (QRadioButton* choice : {quickSync_, allPages_, newSync_}) Layout()->addWidget(choice);
}

void CSyncWizRecentSyncs::Load(CLV_SyncDriver& driver) {
  // Cleared first because Load runs again each time the step is shown.
  sources_->clear();
  QStringList texts;
  {
    // Copied under the sources' lock: the sync server may be adding a paired device meanwhile.
    const CLV_SyncSourcesLock lock(driver.Sources());
    for (const CLV_SyncOneSourceInfo* source : driver.Sources().sources)
      texts.append(LVQString(source->LastSyncText()));
  }
  sources_->addItems(texts);
  // A negative or too large index falls back to row 0; for example, index 5 with three rows
  // selects row 0.
  const int selected = driver.currentSourceIndex >= 0 && driver.currentSourceIndex < sources_->count()
                           ? driver.currentSourceIndex
                           : 0;
  // An empty list selects nothing, so Collect then stores a currentRow of -1.
  if (sources_->count() > 0) sources_->setCurrentRow(selected);
  const bool any = sources_->count() > 0;
  // Without stored sources only a new sync can be chosen, so the other two are disabled and new is
  // checked; otherwise quick sync is the default.
  quickSync_->setEnabled(any);
  allPages_->setEnabled(any);
  (any ? quickSync_ : newSync_)->setChecked(true);
}

void CSyncWizRecentSyncs::Collect(CLV_SyncDriver& driver) {
  // When neither new nor quick is checked, all pages is meant: the wizard runs through its pages
  // on the stored source.
  driver.runMode = newSync_->isChecked()     ? kLVRunWizardNewSource
                   : quickSync_->isChecked() ? kLVRunQuick
                                             : kLVRunWizardStoredSource;
  driver.currentSourceIndex = sources_->currentRow();
}

// --- 2: local files --------------------------------------------------------------------------------

CSyncWizChooseLocalFiles::CSyncWizChooseLocalFiles(QWidget* parent)
    : CSyncWizPropertyPage(StepChooseLocalFiles, IDS_SYNCWIZ_LOCAL_HINT, parent) {
  files_ = Named(new QListWidget(this), "files");
  Layout()->addWidget(files_);
  auto* buttons = new QHBoxLayout;
  auto* add = Named(new QPushButton(LVString(IDS_SYNCWIZ_LOCAL_ADD), this), "add");
  auto* remove = Named(new QPushButton(LVString(IDS_SYNCWIZ_LOCAL_REMOVE), this), "remove");
  buttons->addWidget(add);
  buttons->addWidget(remove);
  buttons->addStretch();
  Layout()->addLayout(buttons);
  connect(add, &QPushButton::clicked, this, [this] {
    const QString path =
        QFileDialog::getOpenFileName(this, LVString(IDS_SYNCWIZ_ADD_WALLET), QString(),
                                     LVString(IDS_WALLET_FILTER), nullptr, QFileDialog::DontUseNativeDialog);
    if (!path.isEmpty()) AddFile(path, true);
  });
  // Removes the selected row; with no current item the delete is of a null pointer and does
  // nothing.
  connect(remove, &QPushButton::clicked, this, [this] { delete files_->currentItem(); });
}

void CSyncWizChooseLocalFiles::AddFile(const QString& path, bool takesPart) {
  // An already listed path is skipped, so a wallet both in the sync list and offered keeps the
  // checked state it got first.
  if (!files_->findItems(path, Qt::MatchExactly).isEmpty()) return;
  auto* item = new QListWidgetItem(path, files_);
  // A path is shown as it is: never read as markup.
  item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
  item->setCheckState(takesPart ? Qt::Checked : Qt::Unchecked);
}

// The driver goes unused: this page's content is the application's sync list, not the source.
void CSyncWizChooseLocalFiles::Load(CLV_SyncDriver&) {
  files_->clear();
  ClockvalewinApp* app = ClockvalewinApp::Get();
  if (app == nullptr) return;
  QStringList listed;
  {
    // The list is copied under its critical section, so the lock is held only for the copy and not
    // while rows are added.
    CFileSyncList::Lock lock(CFileSyncList::CriticalSection());
    listed = app->Settings().fileSyncList.Paths(false);
  }
  // Paths already in the sync list come first and are always checked.
  for (const QString& path : listed) AddFile(path, true);
  // The wallets open in windows are what a user setting up synchronization means to share; the
  // recent ones are offered without being chosen.
  QStringList open;
  if (const CLVMultiDocTemplate* wallets = app->WalletTemplate()) {
    for (const CLVDocument* document : wallets->Documents()) open.append(document->GetPathName());
  }
  for (const QString& path : app->LocalWalletsToOffer()) AddFile(path, open.contains(path));
  // Selects the first row so that remove has a target right away.
  if (files_->count() > 0) files_->setCurrentRow(0);
}

// The checked rows' texts in list order; a row's text is its path.
QStringList CSyncWizChooseLocalFiles::Chosen() const {
  QStringList chosen;
  for (int i = 0; i < files_->count(); ++i) {
    if (files_->item(i)->checkState() == Qt::Checked) chosen.append(files_->item(i)->text());
  }
  return chosen;
}

// A missing application leaves the settings untouched.
void CSyncWizChooseLocalFiles::Collect(CLV_SyncDriver&) {
  ClockvalewinApp* app = ClockvalewinApp::Get();
  if (app == nullptr) return;
  const QStringList chosen = Chosen();
  QStringList listed;
  {
    CFileSyncList::Lock lock(CFileSyncList::CriticalSection());
    listed = app->Settings().fileSyncList.Paths(false);
  }
  for (const QString& path : listed) {
    // Each listed path the user unchecked or removed is excluded one by one; all checked paths are
    // then included in a single call.
    if (!chosen.contains(path)) app->ExcludeFromSync(path);
  }
  app->IncludeInSync(chosen);
}

// --- 3: kind of source -----------------------------------------------------------------------------

CSyncWizChooseSyncSource::CSyncWizChooseSyncSource(QWidget* parent)
    : CSyncWizPropertyPage(StepChooseSource, IDS_SYNCWIZ_SOURCE_HINT, parent) {
  device_ = Named(new QRadioButton(LVString(IDS_SYNCWIZ_SOURCE_DEVICE), this), "device");
  mobileMe_ = Named(new QRadioButton(LVString(IDS_SYNCWIZ_SOURCE_MOBILEME), this), "mobileMe");
  webDav_ = Named(new QRadioButton(LVString(IDS_SYNCWIZ_SOURCE_WEBDAV), this), "webDav");
  dropbox_ = Named(new QRadioButton(LVString(IDS_SYNCWIZ_SOURCE_DROPBOX), this), "dropbox");
  // The service is gone: its choice stays in the page, never offered.
  mobileMe_->hide();
  for (QRadioButton* choice : {device_, mobileMe_, webDav_, dropbox_}) Layout()->addWidget(choice);
  Layout()->addStretch();
}

void CSyncWizChooseSyncSource::Load(CLV_SyncDriver& driver) {
  const int32_t kind = driver.CurSource().serverInfo.serverKind;
  // Auto-exclusivity is switched off around the uncheck because Qt does not uncheck a checked
  // auto-exclusive button through setChecked(false).
  mobileMe_->setAutoExclusive(false);
  mobileMe_->setChecked(false);
  mobileMe_->setAutoExclusive(true);
  // One visible choice is always checked; every kind other than device or WebDAV, the hidden
  // MobileMe kind included, shows as Dropbox.
  if (kind == kLVServerDevice) {
    device_->setChecked(true);
  } else if (kind == kLVServerWebDAV) {
    webDav_->setChecked(true);
  } else {
    dropbox_->setChecked(true);
  }
}

void CSyncWizChooseSyncSource::Collect(CLV_SyncDriver& driver) {
  int32_t& kind = driver.CurSource().serverInfo.serverKind;
  // Checked in order; if no button were checked the source would get the Dropbox kind.
  if (device_->isChecked()) {
    kind = kLVServerDevice;
  } else if (mobileMe_->isChecked()) {
    kind = kLVServerMobileMe;
  } else if (webDav_->isChecked()) {
    kind = kLVServerWebDAV;
  } else {
    kind = kLVServerDropbox;
  }
}

// --- 4, 5: logins ----------------------------------------------------------------------------------

CSyncWizLogin::CSyncWizLogin(CLV_SyncUISteps step, uint32_t hintId, bool withAddress, QWidget* parent)
    : CSyncWizPropertyPage(step, hintId, parent) {
  auto* form = new QFormLayout;
  // Only the WebDAV page has an address field and the trust checkbox; on the other page both
  // pointers stay null, which Load and Collect test.
  if (withAddress) {
    address_ = Named(new QLineEdit(this), "address");
    form->addRow(LVString(IDS_SYNCWIZ_ADDRESS), address_);
  }
  userName_ = Named(new QLineEdit(this), "userName");
  form->addRow(LVString(withAddress ? IDS_SYNCWIZ_USER_NAME : IDS_SYNCWIZ_MEMBER_NAME), userName_);
  password_ = Named(new QLineEdit(this), "password");
  password_->setEchoMode(QLineEdit::Password);
  form->addRow(LVString(IDS_SYNCWIZ_PASSWORD), password_);
  Layout()->addLayout(form);
  savePassword_ = Named(new QCheckBox(LVString(IDS_SYNCWIZ_SAVE_PASSWORD), this), "savePassword");
  Layout()->addWidget(savePassword_);
  if (withAddress) {
    trustAny_ = Named(new QCheckBox(LVString(IDS_SYNCWIZ_TRUST_ANY), this), "trustAnyCertificate");
    Layout()->addWidget(trustAny_);
  }
  Layout()->addStretch();
}

CSyncWizLogin::~CSyncWizLogin() {
  // Clears the password field before the page goes away.
  LVWipeField(*password_);
}

void CSyncWizLogin::Load(CLV_SyncDriver& driver) {
  const CLV_SyncServerInfo& server = driver.CurSource().serverInfo;
  if (address_ != nullptr) address_->setText(LVQString(server.address));
  userName_->setText(LVQString(server.userName));
  // The field is wiped before it is filled, and the temporary QString after, so the password is
  // held only in the field while the page shows it.
  LVWipeField(*password_);
  QString password = LVQString(server.password);
  password_->setText(password);
  LVWipe(password);
  savePassword_->setChecked(server.savePassword);
  if (trustAny_ != nullptr) trustAny_->setChecked(server.trustAnyCertificate);
}

void CSyncWizLogin::Collect(CLV_SyncDriver& driver) {
  CLV_SyncServerInfo& server = driver.CurSource().serverInfo;
  if (address_ != nullptr) server.address = LVCoreString(address_->text().trimmed());
  server.userName = LVCoreString(userName_->text());
  // The password is taken out of the field through the secret helper rather than text().
  server.password = LVCoreString(LVSecretFromField(*password_));
  server.savePassword = savePassword_->isChecked();
  if (trustAny_ != nullptr) server.trustAnyCertificate = trustAny_->isChecked();
  // The page keeps no copy: Back loads it again from the source.
  LVWipeField(*password_);
}

// Leaving the page by any route also clears the typed password.
void CSyncWizLogin::OnDeactivated() {
  LVWipeField(*password_);
}

// The MobileMe login asks for a member name and no address.
CSyncWizMobileMeLogin::CSyncWizMobileMeLogin(QWidget* parent)
    : CSyncWizLogin(StepMobileMeLogin, IDS_SYNCWIZ_MOBILEME_HINT, false, parent) {}

// The WebDAV login adds the address field and the trust checkbox.
CSyncWizWebDAVLogin::CSyncWizWebDAVLogin(QWidget* parent)
    : CSyncWizLogin(StepWebDAVLogin, IDS_SYNCWIZ_WEBDAV_HINT, true, parent) {}

// --- 8: pairing ------------------------------------------------------------------------------------

CSyncWizPairing::CSyncWizPairing(QWidget* parent)
    : CSyncWizPropertyPage(StepPairing, IDS_SYNCWIZ_PAIRING_HINT, parent) {
  auto* form = new QFormLayout;
  number_ = Named(new QLineEdit(this), "pairingNumber");
  // Digits only, as many as always fit the driver's number. A validator, not an input mask: a
  // mask fills the field with blanks, and a click into them puts the cursor past the digits
  // typed so far, where further digits are dropped.
  number_->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(kMaxPairingDigits)), number_));
  // The length cap matches the validator's digit count, so the field never holds more digits than
  // the driver's number can take.
  number_->setMaxLength(kMaxPairingDigits);
  form->addRow(LVString(IDS_SYNCWIZ_PAIRING_NUMBER), number_);
  Layout()->addLayout(form);
  Layout()->addStretch();
}

void CSyncWizPairing::Load(CLV_SyncDriver&) {
  // Cleared on every load, so no number carries over to another pairing.
  number_->clear();
}

void CSyncWizPairing::Collect(CLV_SyncDriver& driver) {
  bool ok = false;
  // Empty text gives ok false and stores 0; leading zeros are accepted, so "000123" stores 123.
  const int value = number_->text().trimmed().toInt(&ok, 10);
  driver.pairingNumber = ok ? value : 0;
}

// --- 9, 10: texts ----------------------------------------------------------------------------------

CSyncWizResetStart::CSyncWizResetStart(QWidget* parent)
    : CSyncWizPropertyPage(StepResetStart, IDS_SYNC_RESET_START, parent) {
  // Text-only page: the stretch keeps the hint at the top.
  Layout()->addStretch();
}

CSyncWizAcceptNewData::CSyncWizAcceptNewData(QWidget* parent)
    : CSyncWizPropertyPage(StepAcceptNewData, IDS_SYNCWIZ_ACCEPT_HINT, parent) {
  Layout()->addStretch();
}

// --- 12: results -----------------------------------------------------------------------------------

CSyncWizResults::CSyncWizResults(QWidget* parent)
    : CSyncWizPropertyPage(StepResults, IDS_SYNCWIZ_RESULTS_HINT, parent) {
  log_ = Named(new QTextEdit(this), "log");
  log_->setReadOnly(true);
  Layout()->addWidget(log_);
  // Holds only the replace buttons, so they can be found and deleted as its direct children.
  offers_ = Named(new QWidget(this), "replaceRemoteOffers");
  auto* offersLayout = new QVBoxLayout(offers_);
  offersLayout->setContentsMargins(0, 0, 0, 0);
  Layout()->addWidget(offers_);
}

// Lines of a group are joined with newlines and groups with a blank line, skipping empty groups:
// groups of 2, 0 and 1 lines give two blocks. With no lines at all a fixed no-logs text is shown.
void CSyncWizResults::Load(CLV_SyncDriver& driver) {
  QStringList blocks;
  const CLV_Array<CLV_LogGroup>& groups = driver.UIDelegate().log;
  for (uint32_t g = 0; g < groups.Count(); ++g) {
    const CLV_LogGroup& group = *groups[g];
    if (group.lines.Count() == 0) continue;
    QStringList lines;
    for (uint32_t i = 0; i < group.lines.Count(); ++i) lines.append(LVQString(group.lines[i]->text));
    blocks.append(lines.join(u'\n'));
  }
  log_->setPlainText(blocks.isEmpty() ? LVString(IDS_SYNCWIZ_NO_LOGS) : blocks.join(QStringLiteral("\n\n")));
  OfferReplacements(driver);
}

void CSyncWizResults::OfferReplacements(CLV_SyncDriver& driver) {
  // The driver is kept for ReplaceRemote; earlier offers are deleted first so a reload never
  // doubles the buttons.
  driver_ = &driver;
  for (QPushButton* button : offers_->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) delete button;
  // A background run gets no offers, so the results page then shows only the log.
  if (driver.background) return;
  QStringList offered;
  for (const CLV_Exception& failure : driver.RunFailures()) {
    const bool cannotMerge =
        failure.Code() == kLVSyncSourceCopyDamaged || failure.Code() == kLVErrorMastersDiffer;
    const QString wallet = LVQString(failure.Detail());
    // Only failures saying the source copy is damaged or the masters differ get an offer, one per
    // distinct non-empty wallet name taken from the failure's detail.
    if (!cannotMerge || wallet.isEmpty() || offered.contains(wallet)) continue;
    offered.append(wallet);
    // The name came from the source: shown as plain text, put in last.
    auto* button = Named(
        new QPushButton(LVString(IDS_SYNCWIZ_REPLACE_REMOTE).replace(QLatin1String("%1"), wallet), offers_),
        "replaceRemote");
    // ReplaceableWallets reads the wallet back from this property.
    button->setProperty("wallet", wallet);
    offers_->layout()->addWidget(button);
    // The name is captured by value, so each button replaces exactly the wallet it was made for.
    connect(button, &QPushButton::clicked, this, [this, wallet] { ReplaceRemote(wallet); });
  }
}

// The offered wallets in button order, read from each button's property.
QStringList CSyncWizResults::ReplaceableWallets() const {
  QStringList wallets;
  for (const QPushButton* button : offers_->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
    wallets.append(button->property("wallet").toString());
  return wallets;
}

void CSyncWizResults::ReplaceRemote(const QString& wallet) {
  QMessageBox confirm(QMessageBox::Question, LVString(IDS_SYNCWIZ_TITLE),
                      LVString(IDS_SYNCWIZ_REPLACE_REMOTE_CONFIRM).replace(QLatin1String("%1"), wallet),
                      QMessageBox::Yes | QMessageBox::No, this);
  confirm.setObjectName(QStringLiteral("replaceRemoteConfirm"));
  confirm.setTextFormat(Qt::PlainText);
  confirm.setDefaultButton(QMessageBox::No);
  // The default No and the plain-text format keep an accidental Enter or markup in the name from
  // doing anything; nothing happens without a Yes and a loaded driver.
  if (confirm.exec() != QMessageBox::Yes || driver_ == nullptr) return;
  CLV_SyncDriver& driver = *driver_;
  auto* ui = dynamic_cast<CSyncClientUI*>(&driver.UIDelegate());
  // Only a driver waiting on this page in a foreground run through the client UI can be sent off
  // again.
  if (ui == nullptr || !ui->IsWaiting() || driver.background) return;
  // The run that failed was on the current source; it runs again at once without pages, this
  // time with the wallet's copy replaced (the driver forgets the request when the run ends).
  // The stored source of the run: the one chosen on the start page, or the new one the run stored
  // (the driver may work on a copy of it).
  int32_t index = -1;
  try {
    const CLV_String base = driver.CurSource().BaseURL();
    const CLV_String user = driver.CurSource().serverInfo.userName;
    const CLV_Array<CLV_SyncOneSourceInfo>& stored = driver.Sources().sources;
    auto same = [&](uint32_t i) {
      return stored[i]->BaseURL().IsEqualBytes(base) && stored[i]->serverInfo.userName.IsEqualBytes(user);
    };
    // The chosen index is kept when it still matches by base URL and user name; otherwise the
    // first matching stored source is used. Example: chosen 2 does not match but 0 and 3 do, so
    // index becomes 0.
    const int32_t chosen = driver.currentSourceIndex;
    if (chosen >= 0 && static_cast<uint32_t>(chosen) < stored.Count() &&
        same(static_cast<uint32_t>(chosen))) {
      index = chosen;
    } else {
      for (uint32_t i = 0; i < stored.Count() && index < 0; ++i) {
        if (same(i)) index = static_cast<int32_t>(i);
      }
    }
  } catch (const CLV_Exception&) {
    // An exception while reading the sources abandons the request with nothing changed.
    return;
  }
  // Without a matching stored source no replacement is requested.
  if (index < 0) return;
  // The driver's state is all set before it is released, because it resumes from these values at
  // once.
  driver.replaceRemoteNames.AddObject(std::make_unique<CLV_String>(LVCoreString(wallet)));
  driver.currentSourceIndex = index;
  driver.runMode = kLVRunQuick;
  driver.currentStep = StepRecentSyncs;
  // Disabled so that a second press cannot add the same request again while the run goes on.
  for (QPushButton* button : offers_->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
    button->setEnabled(false);
  // Released last: the waiting sync thread carries on with a quick run on the found source.
  ui->ReleaseDriver();
}

QString CSyncWizResults::Text() const {
  // The log exactly as shown.
  return log_->toPlainText();
}

// --- 13: background progress -----------------------------------------------------------------------

CSyncWizBackgroundProgress::CSyncWizBackgroundProgress(QWidget* parent)
    : CSyncWizPropertyPage(StepBackgroundProgress, IDS_SYNCWIZ_BACKGROUND, parent) {
  bar_ = Named(new QProgressBar(this), "marquee");
  // A range of 0 to 0 makes the bar a busy indicator rather than a percentage.
  bar_->setRange(0, 0);
  Layout()->addWidget(bar_);
  Layout()->addStretch();
  timer_.setInterval(kUpdateMs);
  timer_.setObjectName(QStringLiteral("marqueeTimer"));
  // Repaints the bar at each tick so the busy indicator keeps moving.
  connect(&timer_, &QTimer::timeout, bar_, [this] { bar_->update(); });
}

void CSyncWizBackgroundProgress::OnActivated() {
  // The timer runs only while the page is active, so a hidden page does no periodic work.
  timer_.start();
}

void CSyncWizBackgroundProgress::OnDeactivated() {
  timer_.stop();
}
