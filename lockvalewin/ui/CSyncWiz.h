#pragma once
// The sync wizard: a modeless window titled "Sync" with one page per step of the sync driver.
// The driver drives it: each ShowStep (from the sync thread, as a blocking call) makes a page
// active and loads it from the driver; the buttons write the page into the driver and release
// it. It exists once per process, created hidden; closing it only hides it.

#include <QDialog>
#include <QPointer>
#include <array>
#include <cstdint>
#include <memory>

#include "runtime/CLV_Exception.h"
#include "sync/CLV_SyncUISteps.h"

class CLV_SyncDriver;
class CSyncClientUI;
class CSyncProgressDlg;
class CSyncWizPropertyPage;
class QLabel;
class QPushButton;
class QStackedWidget;

class CSyncWiz : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kPageCount = 13;
  // The side image's width: the pages stand this far to the right.
  static constexpr int kSideImageWidth = 90;

  explicit CSyncWiz(QWidget* parent = nullptr);
  ~CSyncWiz() override;

  // The driver and its delegate, once the sync thread runs.
  void SetDriver(CLV_SyncDriver* driver, CSyncClientUI* ui);
  CLV_SyncDriver* Driver() const { return driver_; }
  CSyncClientUI* UI() const { return ui_; }

  // --- Message 1058 (on this thread) -----------------------------------------------------------
  void ShowStep(CLV_SyncUISteps step);
  // The error of a run; code 44 offers to break the other installation's lock.
  void ShowError(const CLV_Exception& error);
  // Stages 1 to 6 show the progress window (and disable the wizard); 0 hides it.
  void SetProgress(int32_t stage);
  // A background run starts or ends. One that failed (and was not cancelled) brings the wizard
  // up on the results page once it is over.
  void OnBackgroundModeChanged(bool background);

  // --- Buttons ---------------------------------------------------------------------------------
  void OnNext();
  void OnBack();
  void OnCancel();
  void OnFinish();

  // The synchronize-now command: the driver starts again at step 0 and the wizard comes up.
  void StartInteractiveSync();
  // The next start page (or the one shown now, while the driver waits there) chooses that stored
  // source and sets the driver's makeMaster.
  void RequestMakeMaster(int sourceIndex);

  CSyncWizPropertyPage* Page(int step) const;
  CSyncWizPropertyPage* ActivePage() const;
  int ActiveStep() const;
  QPushButton* BackButton() const { return back_; }
  QPushButton* NextButton() const { return next_; }
  QPushButton* FinishButton() const { return finish_; }
  QPushButton* CancelButton() const { return cancel_; }
  CSyncProgressDlg* ProgressDialog() const { return progress_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override { hide(); }
  void changeEvent(QEvent* event) override;
  // A hidden wizard browses no network, animates nothing and keeps no typed password.
  void hideEvent(QHideEvent* event) override;

 private:
  void UpdateButtons(int step);
  void ActivatePage(CSyncWizPropertyPage& page);
  void DisableButtons();

  CLV_SyncDriver* driver_ = nullptr;
  CSyncClientUI* ui_ = nullptr;
  std::array<CSyncWizPropertyPage*, kPageCount + 1> pages_{};  // by step; 0 has none
  QStackedWidget* stack_ = nullptr;
  QLabel* sideImage_ = nullptr;
  QPushButton* back_ = nullptr;
  QPushButton* next_ = nullptr;
  QPushButton* finish_ = nullptr;
  QPushButton* cancel_ = nullptr;
  CSyncProgressDlg* progress_ = nullptr;
  // The first log group of the background run under way.
  uint32_t backgroundFirstGroup_ = 0;
  bool backgroundCancelled_ = false;
  bool showFailedBackground_ = false;
  // A stored source to make this computer the master of, at the next shown start page.
  int pendingMasterSource_ = -1;
  // While the wallets to include are shown before the page the driver waits on: that page's step.
  int localFilesFirst_ = StepNone;
};
