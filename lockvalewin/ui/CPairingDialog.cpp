/*
 * Shows a pairing request in one dialog that switches between two states. ShowPairing puts the
 * device name in the prompt, shows the number and when it was asked, and hides the status line.
 * ShowPaused clears and hides the number and the time, and shows the status line with the counts
 * of wrong numbers and addresses. The constructor makes all four labels once; afterwards only
 * their texts and visibility change, and the Text accessors read them back.
 */
#include "ui/CPairingDialog.h"

#include <QFont>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

#include "framework/CLVStrings.h"
#include "ui/LVStringIds.h"

CPairingDialog::CPairingDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(LVString(IDS_PAIRING_CAPTION));
  setObjectName(QStringLiteral("pairingDialog"));
  auto* layout = new QVBoxLayout(this);
  prompt_ = new QLabel(this);
  prompt_->setObjectName(QStringLiteral("prompt"));
  prompt_->setWordWrap(true);
  number_ = new QLabel(this);
  number_->setObjectName(QStringLiteral("number"));
  number_->setAlignment(Qt::AlignCenter);
  number_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont large = number_->font();
  // Three times the label's default size, so a 9-point font becomes 27 points.
  large.setPointSizeF(large.pointSizeF() * 3);
  large.setBold(true);
  number_->setFont(large);
  askedAt_ = new QLabel(this);
  askedAt_->setObjectName(QStringLiteral("askedAt"));
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("status"));
  status_->setWordWrap(true);
  // Stays hidden until ShowPaused shows it.
  status_->hide();
  // Plain text, so a device name containing markup is shown as typed.
  for (QLabel* label : {prompt_, number_, askedAt_, status_}) label->setTextFormat(Qt::PlainText);
  layout->addWidget(prompt_);
  layout->addWidget(number_);
  layout->addWidget(askedAt_);
  layout->addWidget(status_);
}

QString CPairingDialog::FormatAskedAt(const QDateTime& time) {
  // The C locale keeps the three-letter month and AM/PM in English whatever the user's locale is.
  return QLocale::c().toString(time, QStringLiteral("MMM d, yyyy h:mm AP"));
}

void CPairingDialog::ShowPairing(int number, const QString& deviceName, const QDateTime& askedAt) {
  prompt_->setText(LVString(IDS_PAIRING_PROMPT).arg(deviceName));
  number_->setText(FormatNumber(number));
  askedAt_->setText(LVString(IDS_PAIRING_ASKED_AT).arg(FormatAskedAt(askedAt)));
  number_->show();
  askedAt_->show();
  status_->hide();
  show();
  raise();
  activateWindow();
}

void CPairingDialog::ShowPaused(const QDateTime& until, int wrongNumbers, int addresses) {
  prompt_->setText(LVString(IDS_PAIRING_PAUSED).arg(FormatAskedAt(until)));
  // Cleared as well as hidden, so NumberText returns an empty string while pairing is paused.
  number_->clear();
  number_->hide();
  askedAt_->hide();
  status_->setText(LVString(IDS_PAIRING_WRONG_NUMBERS).arg(wrongNumbers).arg(addresses));
  status_->show();
  show();
  raise();
}

QString CPairingDialog::StatusText() const {
  return status_->text();
}

QString CPairingDialog::NumberText() const {
  return number_->text();
}

QString CPairingDialog::PromptText() const {
  return prompt_->text();
}

QString CPairingDialog::AskedAtText() const {
  return askedAt_->text();
}
