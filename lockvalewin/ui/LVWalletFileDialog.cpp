/*
 * Opens a Qt open-file dialog for one existing wallet file, starting in a folder derived from the
 * current path with its file name preselected.
 */
#include "ui/LVWalletFileDialog.h"

#include <QFileDialog>
#include <QFileInfo>

#include "framework/CLVStrings.h"
#include "platform/CLVFolders.h"
#include "ui/LVStringIds.h"

QString LVChooseExistingWallet(QWidget* parent, const QString& caption, const QString& current) {
  QFileDialog dialog(parent, caption);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters(LVString(IDS_WALLET_FILTER).split(QStringLiteral(";;")));
  dialog.setDirectory(CLVFolders::FileDialogFolder(current));
  if (!current.isEmpty()) dialog.selectFile(QFileInfo(current).fileName());
  // A cancel and an accepted dialog with no selection both give an empty string.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}
