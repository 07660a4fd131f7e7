#include "ui/CSyncWiz.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "framework/CLVMessageBox.h"
#include "framework/CLVStrings.h"
#include "sync/CLV_SyncCodes.h"
#include "sync/CLV_SyncDriver.h"
#include "ui/CSyncClientUI.h"
#include "ui/CSyncProgressDlg.h"
#include "ui/CSyncWizDropBoxLogin.h"
#include "ui/CSyncWizFindDevice.h"
#include "ui/CSyncWizMatchFiles.h"
#include "ui/CSyncWizPages.h"
#include "ui/CSyncWizStringIds.h"
#include "ui/ClockvalewinApp.h"
#include "ui/LVStringIds.h"
#include "ui/SecureText.h"

namespace {

// The side image: the program's icon on a band of colour.
QPixmap SideImage(int width, int height) {
  QPixmap image(width, height);
  QPainter painter(&image);
  QLinearGradient band(0, 0, 0, height);
  band.setColorAt(0, QColor(38, 76, 140));
  band.setColorAt(1, QColor(18, 40, 80));
  painter.fillRect(image.rect(), band);
  const QIcon icon = CLVStrings::Icon(IDI_PROGRAM);
  if (!icon.isNull()) icon.paint(&painter, QRect((width - 64) / 2, 24, 64, 64));
  painter.end();
  return image;
}

}  // namespace

CSyncWiz::CSyncWiz(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("syncWizard"));
  setWindowTitle(LVString(IDS_SYNCWIZ_TITLE));
  setModal(false);
  setSizeGripEnabled(true);

  auto* outer = new QVBoxLayout(this);
  auto* body = new QHBoxLayout;
  sideImage_ = new QLabel(this);
  sideImage_->setObjectName(QStringLiteral("sideImage"));
  sideImage_->setFixedWidth(kSideImageWidth);
  sideImage_->setPixmap(SideImage(kSideImageWidth, 320));
  sideImage_->setAlignment(Qt::AlignTop);
  body->addWidget(sideImage_);
  stack_ = new QStackedWidget(this);
  body->addWidget(stack_, 1);
  outer->addLayout(body, 1);

  CSyncWizPropertyPage* pages[] = {
      new CSyncWizRecentSyncs,       new CSyncWizChooseLocalFiles, new CSyncWizChooseSyncSource,
      new CSyncWizMobileMeLogin,     new CSyncWizWebDAVLogin,      new CSyncWizDropBoxLogin,
      new CSyncWizFindDevice,        new CSyncWizPairing,          new CSyncWizResetStart,
      new CSyncWizAcceptNewData,     new CSyncWizMatchFiles,       new CSyncWizResults,
      new CSyncWizBackgroundProgress};
  for (CSyncWizPropertyPage* page : pages) {
    stack_->addWidget(page);
    pages_[static_cast<size_t>(page->Step())] = page;
  }

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto button = [this, buttons](uint32_t textId, const char* name) {
    auto* made = new QPushButton(LVString(textId), this);
    made->setObjectName(QString::fromLatin1(name));
    made->setAutoDefault(false);
    buttons->addWidget(made);
    return made;
  };
  back_ = button(IDS_SYNCWIZ_BACK, "back");
  next_ = button(IDS_SYNCWIZ_NEXT, "next");
  finish_ = button(IDS_SYNCWIZ_FINISH, "finish");
  cancel_ = button(IDS_SYNCWIZ_CANCEL, "cancel");
  next_->setDefault(true);
  finish_->hide();
  outer->addLayout(buttons);
  connect(back_, &QPushButton::clicked, this, &CSyncWiz::OnBack);
  connect(next_, &QPushButton::clicked, this, &CSyncWiz::OnNext);
  connect(finish_, &QPushButton::clicked, this, &CSyncWiz::OnFinish);
  connect(cancel_, &QPushButton::clicked, this, &CSyncWiz::OnCancel);
  DisableButtons();

  progress_ = new CSyncProgressDlg(
      [this] {
        if (driver_ != nullptr) driver_->Cancel();
      },
      this);
  resize(620, 420);
}

CSyncWiz::~CSyncWiz() = default;

void CSyncWiz::SetDriver(CLV_SyncDriver* driver, CSyncClientUI* ui) {
  driver_ = driver;
  ui_ = ui;
}

CSyncWizPropertyPage* CSyncWiz::Page(int step) const {
  if (step <= 0 || step > kPageCount) return nullptr;
  return pages_[static_cast<size_t>(step)];
}

CSyncWizPropertyPage* CSyncWiz::ActivePage() const {
  return qobject_cast<CSyncWizPropertyPage*>(stack_->currentWidget());
}

int CSyncWiz::ActiveStep() const {
  CSyncWizPropertyPage* page = ActivePage();
  return page != nullptr ? static_cast<int>(page->Step()) : StepNone;
}

void CSyncWiz::ShowStep(CLV_SyncUISteps step) {
  CSyncWizPropertyPage* page = Page(step);
  if (page == nullptr) {
    LVMessageBox(LVString(IDS_SYNCWIZ_BAD_PAGE), QString(), MB_OK | MB_ICONERROR);
    return;
  }
  if (showFailedBackground_ && step == StepRecentSyncs) {
    // The background run that just ended failed: the wizard comes up with its log.
    showFailedBackground_ = false;
    show();
    raise();
    activateWindow();
    if (driver_ != nullptr && ui_ != nullptr) {
      driver_->showResultsRequested = true;
      ui_->ReleaseDriver();
    }
  }
  if (!isVisible() || driver_ == nullptr) return;
  if (step == StepRecentSyncs && pendingMasterSource_ >= 0) {
    // The driver waits inside this call, after the restart that clears makeMaster.
    driver_->makeMaster = true;
    driver_->currentSourceIndex = pendingMasterSource_;
    pendingMasterSource_ = -1;
  }
  localFilesFirst_ = StepNone;
  if (step == StepChooseSource && !driver_->background) {
    // A new synchronization with no wallet of this computer taking part could only end in
    // "nothing to synchronize": the wallets to include come first.
    const ClockvalewinApp* app = ClockvalewinApp::Get();
    if (app != nullptr && !app->AnyLocalWalletTakesPart()) {
      localFilesFirst_ = step;
      page = Page(StepChooseLocalFiles);
    }
  }
  ActivatePage(*page);
}

void CSyncWiz::ActivatePage(CSyncWizPropertyPage& page) {
  CSyncWizPropertyPage* previous = ActivePage();
  if (previous != nullptr && previous != &page) previous->OnDeactivated();
  stack_->setCurrentWidget(&page);
  UpdateButtons(page.Step());
  page.Load(*driver_);
  page.OnActivated();
}

void CSyncWiz::UpdateButtons(int step) {
  const bool background = driver_ != nullptr && driver_->background;
  const bool results = step == StepResults;
  const bool backward = driver_ != nullptr && driver_->StepHistory().ItemCount() >= 2;
  back_->setText(LVString(results || backward ? IDS_SYNCWIZ_BACK : IDS_SYNCWIZ_LOGS));
  back_->setEnabled(!background && !results);
  next_->setVisible(!results);
  next_->setEnabled(!background && !results);
  finish_->setVisible(results);
  finish_->setEnabled(!background);
  cancel_->setVisible(!results);
  cancel_->setEnabled(!background);
}

void CSyncWiz::DisableButtons() {
  for (QPushButton* button : {back_, next_, finish_, cancel_}) button->setEnabled(false);
  // Cancel stays: a run can be stopped whatever it does.
  cancel_->setEnabled(driver_ != nullptr && !driver_->background);
}

void CSyncWiz::OnNext() {
  CSyncWizPropertyPage* page = ActivePage();
  if (driver_ == nullptr || ui_ == nullptr || page == nullptr || !ui_->IsWaiting()) return;
  page->Collect(*driver_);
  if (localFilesFirst_ != StepNone && page->Step() == StepChooseLocalFiles) {
    // The driver still waits on the page it asked for, which comes now.
    CSyncWizPropertyPage* waiting = Page(localFilesFirst_);
    localFilesFirst_ = StepNone;
    ActivatePage(*waiting);
    return;
  }
  if (page->Step() == StepWebDAVLogin || page->Step() == StepMobileMeLogin) {
    // The address and user name are kept with the stored sources at once (the password only as
    // the driver keeps it, in protected storage), so that a run that fails after this page
    // shows them again the next time.
    driver_->Sources().StoreRunSource(driver_->CurSource());
  }
  driver_->backRequested = false;
  // One release per shown page: a second press must not run past the next page.
  DisableButtons();
  ui_->ReleaseDriver();
}

void CSyncWiz::OnBack() {
  if (driver_ == nullptr || ui_ == nullptr || !ui_->IsWaiting()) return;
  // With nothing to go back to, the button reads "&Logs" and shows the results page.
  if (ActiveStep() == StepRecentSyncs || driver_->StepHistory().ItemCount() < 2) {
    driver_->showResultsRequested = true;
  } else {
    driver_->backRequested = true;
  }
  DisableButtons();
  ui_->ReleaseDriver();
}

void CSyncWiz::OnCancel() {
  if (driver_ != nullptr) {
    if (driver_->background) backgroundCancelled_ = true;
    driver_->Cancel();
  }
  hide();
}

void CSyncWiz::OnFinish() {
  hide();
}

void CSyncWiz::StartInteractiveSync() {
  if (driver_ != nullptr && ui_ != nullptr) {
    driver_->restartRequested = true;
    DisableButtons();
    ui_->ReleaseDriver();
  }
  show();
  raise();
  activateWindow();
}

void CSyncWiz::RequestMakeMaster(int sourceIndex) {
  if (isVisible() && ActiveStep() == StepRecentSyncs && driver_ != nullptr && ui_ != nullptr &&
      ui_->IsWaiting() && !driver_->background) {
    driver_->makeMaster = true;
    driver_->currentSourceIndex = sourceIndex;
    ActivePage()->Load(*driver_);
    return;
  }
  pendingMasterSource_ = sourceIndex;
}

void CSyncWiz::ShowError(const CLV_Exception& error) {
  if (ui_ == nullptr) return;
  CLV_String title;
  CLV_String message;
  ui_->FormatError(error, title, message);
  QMessageBox box(QMessageBox::Warning, LVString(IDS_SYNCWIZ_TITLE), LVQString(message), QMessageBox::Ok,
                  isVisible() ? this : nullptr);
  box.setObjectName(QStringLiteral("syncError"));
  // The message quotes servers' answers, transfer errors and file names.
  box.setTextFormat(Qt::PlainText);
  QPushButton* breakLock = nullptr;
  if (error.Code() == kLVSyncLockedByOther) {
    breakLock = box.addButton(LVString(IDS_SYNCWIZ_BREAK_LOCK), QMessageBox::AcceptRole);
    breakLock->setObjectName(QStringLiteral("breakLock"));
  }
  box.exec();
  if (breakLock != nullptr && box.clickedButton() == breakLock && driver_ != nullptr) {
    // The step that failed runs again at once, this time replacing the other lock.
    driver_->lockFile.override = true;
    driver_->backRequested = false;
    ui_->ReleaseDriver();
  }
}

void CSyncWiz::SetProgress(int32_t stage) {
  if (stage >= kLVProgressContactingDevice && stage <= kLVProgressSynchronizing) {
    setEnabled(false);
    progress_->setEnabled(true);
    progress_->ShowStage(LVString(IDS_SYNC_PROGRESS_FIRST + static_cast<uint32_t>(stage - 1)));
    return;
  }
  progress_->hide();
  setEnabled(true);
}

void CSyncWiz::OnBackgroundModeChanged(bool background) {
  if (ui_ == nullptr) return;
  const uint32_t groups = ui_->log.Count();
  if (background) {
    // The run's first group is already there: selecting its source opened it.
    backgroundFirstGroup_ = groups > 0 ? groups - 1 : 0;
    backgroundCancelled_ = false;
    return;
  }
  bool failed = false;
  for (uint32_t g = backgroundFirstGroup_; g < groups; ++g) {
    if (!ui_->log[g]->open) failed = true;
  }
  showFailedBackground_ = failed && !backgroundCancelled_;
  backgroundCancelled_ = false;
}

void CSyncWiz::closeEvent(QCloseEvent* event) {
  // The wizard lives as long as the program; closing it only hides it.
  event->ignore();
  hide();
}

void CSyncWiz::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  if (CSyncWizPropertyPage* page = ActivePage()) page->OnDeactivated();
}

void CSyncWiz::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
    if (CSyncWizPropertyPage* page = ActivePage()) page->OnWindowActivated();
  }
}
