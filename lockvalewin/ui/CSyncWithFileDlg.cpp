/*
 * Edits which wallet file the local merge uses and the merge mode, both held in the settings
 * record. The constructor shows syncFileName and syncFileStyle, and Browse replaces the path with
 * an existing wallet the user picks. OnOK writes both through the record's Change and ends the
 * dialog with IDOK.
 */
#include "ui/CSyncWithFileDlg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/CAppSettings.h"
#include "framework/CLVCommandIds.h"
#include "framework/CLVStrings.h"
#include "ui/LVSettingsStringIds.h"
#include "ui/LVStringIds.h"
#include "ui/LVWalletFileDialog.h"

CSyncWithFileDlg::CSyncWithFileDlg(CAppSettings& settings, QWidget* parent)
    : CLVDialog(parent), settings_(settings), path_(new QLineEdit), mode_(new QComboBox) {
  setWindowTitle(LVString(IDS_SYNC_FILE_CAPTION));
  RegisterControl(kPath, path_);
  RegisterControl(kMode, mode_);
  auto* browse = new QPushButton(LVString(IDS_GENERAL_BROWSE));
  RegisterControl(kBrowse, browse);
  connect(browse, &QAbstractButton::clicked, this, [this] { OnBrowse(); });
  // The entries come from consecutive string ids starting at IDS_SYNC_FILE_MODE_MERGE, so list
  // position 0 to 2 equals the mode number.
  for (int mode = 0; mode < kModes; ++mode)
    mode_->addItem(LVString(IDS_SYNC_FILE_MODE_MERGE + static_cast<uint32_t>(mode)));

  path_->setText(settings.syncFileName);
  const int32_t mode = settings.syncFileStyle;
  // A stored mode outside 0 to 2, such as 3, shows no selection (-1) instead of a wrong entry.
  mode_->setCurrentIndex(mode >= 0 && mode < kModes ? mode : -1);
  path_->setMinimumWidth(360);

  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  auto* pathRow = new QHBoxLayout;
  pathRow->addWidget(path_, 1);
  pathRow->addWidget(browse);
  form->addRow(LVString(IDS_SYNC_FILE_PATH), pathRow);
  form->addRow(LVString(IDS_SYNC_FILE_MODE), mode_);
  layout->addLayout(form);
  AddOkCancelButtons(layout);
}

void CSyncWithFileDlg::OnOK() {
  const QString path = path_->text();
  const int mode = mode_->currentIndex();
  // The path is always written, even when empty. With no selection (-1), syncFileStyle keeps its
  // stored value, so a stored 3 survives OK.
  settings_.Change([&path, mode](CAppSettings& settings) {
    settings.syncFileName = path;
    if (mode >= 0) settings.syncFileStyle = mode;
  });
  EndDialog(IDOK);
}

void CSyncWithFileDlg::OnBrowse() {
  const QString chosen = LVChooseExistingWallet(this, LVString(IDS_SYNC_FILE_CAPTION), path_->text());
  // An empty result, as when the file dialog is cancelled, keeps the path already typed.
  if (!chosen.isEmpty()) path_->setText(chosen);
}
