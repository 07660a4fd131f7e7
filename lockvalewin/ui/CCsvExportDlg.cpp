/*
 * A dialog with two exclusive column layouts and a references checkbox, whose states Options turns
 * into export options when asked; KeePassXC starts checked.
 */
#include "ui/CCsvExportDlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include "framework/CLVStrings.h"
#include "ui/LVCsvStringIds.h"

CCsvExportDlg::CCsvExportDlg(QWidget* parent)
    : CLVDialog(parent),
      keePassXC_(new QRadioButton(LVString(IDS_CSV_EXPORT_KEEPASSXC))),
      bitwarden_(new QRadioButton(LVString(IDS_CSV_EXPORT_BITWARDEN))),
      keepReferences_(new QCheckBox(LVString(IDS_CSV_EXPORT_KEEP_REFERENCES))) {
  setWindowTitle(LVString(IDS_CSV_EXPORT_CAPTION));
  auto* layout = new QVBoxLayout(this);
  auto* columns = new QGroupBox(LVString(IDS_CSV_EXPORT_LAYOUT));
  auto* choices = new QVBoxLayout(columns);
  choices->addWidget(keePassXC_);
  choices->addWidget(bitwarden_);
  // The KeePassXC layout is the one both programs read.
  keePassXC_->setChecked(true);
  layout->addWidget(columns);
  layout->addWidget(keepReferences_);
  AddOkCancelButtons(layout);

  RegisterControl(kKeePassXC, keePassXC_);
  RegisterControl(kBitwarden, bitwarden_);
  RegisterControl(kKeepReferences, keepReferences_);
}

CLV_CsvExportOptions CCsvExportDlg::Options() const {
  CLV_CsvExportOptions options;
  // Bitwarden only when its button is checked; any other state, even neither button checked, gives
  // the KeePassXC layout.
  options.layout =
      bitwarden_->isChecked() ? CLV_CsvExportLayout::kBitwarden : CLV_CsvExportLayout::kKeePassXC;
  options.keepReferences = keepReferences_->isChecked();
  return options;
}
