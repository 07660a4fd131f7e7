/*
 * Shows a sync stage's text above a busy bar, with a Cancel button. Cancel, Escape and the close
 * button all go through reject, which hands the request to the owner's callback and leaves the
 * window open. Each ShowStage enables Cancel again and brings the window forward.
 */
#include "ui/CSyncProgressDlg.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "framework/CLVStrings.h"
#include "ui/CSyncWizStringIds.h"

CSyncProgressDlg::CSyncProgressDlg(std::function<void()> onCancel, QWidget* parent)
    : QDialog(parent), onCancel_(std::move(onCancel)) {
  setWindowTitle(LVString(IDS_SYNCWIZ_TITLE));
  auto* layout = new QVBoxLayout(this);
  text_ = new QLabel(this);
  text_->setObjectName(QStringLiteral("stage"));
  text_->setMinimumWidth(320);
  layout->addWidget(text_);
  bar_ = new QProgressBar(this);
  // A range of 0 to 0 makes the bar an indeterminate busy indicator, since no stage reports a
  // fraction done.
  bar_->setRange(0, 0);
  layout->addWidget(bar_);
  cancel_ = new QPushButton(LVString(IDS_SYNCWIZ_CANCEL), this);
  cancel_->setObjectName(QStringLiteral("cancel"));
  layout->addWidget(cancel_, 0, Qt::AlignRight);
  // The button calls the same reject that Escape and closing use, so every way of cancelling takes
  // one path.
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
}

void CSyncProgressDlg::ShowStage(const QString& text) {
  text_->setText(text);
  // This undoes the disabling done by reject, so a later stage can be cancelled again.
  cancel_->setEnabled(true);
  show();
  raise();
}

QString CSyncProgressDlg::StageText() const {
  return text_->text();
}

void CSyncProgressDlg::reject() {
  // The window stays until the driver gives up its transfer and says so (stage 0); a second
  // press has nothing more to cancel.
  cancel_->setEnabled(false);
  // With no callback, a press only disables the button until the next stage is shown.
  if (onCancel_) onCancel_();
}
