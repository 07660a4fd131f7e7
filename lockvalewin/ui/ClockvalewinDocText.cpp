// The wallet document's text commands: exporting the shown entries as a tab-separated text file
// and importing entries from a tab- or comma-separated one through the mapping grid. The format
// itself is the core's.

#include <QDate>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include "export/CLV_ExportFiles.h"
#include "export/CLV_TextExport.h"
#include "export/CLV_TextImport.h"
#include "framework/CLVCommandIds.h"
#include "framework/CLVFrame.h"
#include "framework/CLVMessageBox.h"
#include "framework/CLVStrings.h"
#include "platform/CLVFolders.h"
#include "platform/CLV_PosixSystem.h"
#include "runtime/CLV_Exception.h"
#include "ui/CGridDlg.h"
#include "ui/ClockvalewinDoc.h"
#include "ui/LVFileCommands.h"
#include "ui/LVMasterPasswordCheck.h"
#include "wallet/CLV_Document.h"

namespace {

// Dialogs are parented to the document's first frame; a document with no frame yet gets null, and
// its dialogs open without a parent window.
QWidget* DialogParent(const CLVDocument& document) {
  const std::vector<CLVFrame*> frames = document.Frames();
  return frames.empty() ? nullptr : frames.front();
}

}  // namespace

// Export is enabled only while the wallet shows at least one entry. Import is enabled only while
// the wallet does not keep its entries encrypted (KeepsEncrypted); export does not check that.
void ClockvalewinDoc::RegisterTextCommands() {
  OnCommand(ID_EXPORT_TEXT, [this] { OnExportText(); });
  OnUpdateCommand(ID_EXPORT_TEXT,
                  [this](CLVCmdUI& ui) { ui.Enable(wallet_ && wallet_->ShownEntries().Count() > 0); });
  OnCommand(ID_IMPORT_TEXT, [this] { OnImportText(); });
  OnUpdateCommand(ID_IMPORT_TEXT, [this](CLVCmdUI& ui) { ui.Enable(wallet_ && !wallet_->KeepsEncrypted()); });
}

// The stem is the title cut at its last '.', so only the last suffix goes: "a.b.c" gives "a.b",
// and a title with no '.' stays whole. The date follows as two-digit month, day and year joined by
// dashes.
QString ClockvalewinDoc::ProposedExportName(const QString& title, const QDate& today) {
  const qsizetype dot = title.lastIndexOf(u'.');
  const QString stem = dot >= 0 ? title.left(dot) : title;
  return stem + u' ' + today.toString(QStringLiteral("MM-dd-yy"));
}

// The master password is confirmed before any dialog. Cancelling that check, the file dialog or
// choosing no file ends the export before any bytes are made.
void ClockvalewinDoc::OnExportText() {
  if (!wallet_ || !LVConfirmMasterPassword(*this, IDS_EXPORT_NO_PASSWORD, IDS_EXPORT_CAPTION)) return;

  QFileDialog dialog(DialogParent(*this), LVString(IDS_EXPORT_CAPTION));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDirectory(CLVFolders::FileDialogFolder(GetPathName()));
  dialog.setNameFilters(LVString(IDS_EXPORT_FILTER).split(QStringLiteral(";;")));
  dialog.setDefaultSuffix(QStringLiteral("txt"));
  dialog.selectFile(ProposedExportName(GetTitle(), QDate::currentDate()));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString path = dialog.selectedFiles().first();

  // The file's bytes as the command-line tool makes them: from pieces of the text, never from one
  // text of the whole export.
  CLV_MemoryBlock bytes;
  // If the core fails while making the bytes, the export ends with no file written and no message.
  try {
    LVExportTextFileBytes(*wallet_, bytes);
  } catch (const CLV_Exception&) {
    return;
  }
  // The file holds every secret in clear: it is the owner's alone, a failed write never leaves
  // half of it behind, and a link with its name is never followed.
  const int32_t error =
      LVWriteExportFile(QFile::encodeName(path).toStdString(), bytes, LVExistingFile::kReplace);
  // A failed write names only the file, not its folder, together with the system's text for the
  // error code.
  if (error != 0) {
    LVMessageBox(
        LVString(IDS_EXPORT_WRITE_FAILED)
            .arg(QFileInfo(path).fileName(), QString::fromStdString(CLV_PosixSystem::FileErrorText(error))),
        LVString(IDS_EXPORT_CAPTION), MB_OK | MB_ICONERROR);
  }
}

// The file dialog's chosen name filter decides whether the file is read as tab- or comma-separated
// text.
void ClockvalewinDoc::OnImportText() {
  if (!wallet_) return;
  QFileDialog dialog(DialogParent(*this), LVString(IDS_GRID_CAPTION));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDirectory(CLVFolders::FileDialogFolder(GetPathName()));
  const QStringList filters = LVString(IDS_IMPORT_FILTER).split(QStringLiteral(";;"));
  dialog.setNameFilters(filters);
  dialog.setDefaultSuffix(QStringLiteral("txt"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  // The first filter, or a filter not found in the list (indexOf gives -1), means tab-separated;
  // any later one means comma-separated. With filters "A;;B", picking B gives index 1 and so
  // comma-separated.
  const bool tabSeparated = filters.indexOf(dialog.selectedNameFilter()) <= 0;
  ImportTextFile(dialog.selectedFiles().first(),
                 tabSeparated ? kLVImportTabSeparated : kLVImportCommaSeparated);
}

// Runs read, split, map and import in that order; the wallet is changed only in the last step,
// after the grid is accepted.
bool ClockvalewinDoc::ImportTextFile(const QString& path, int32_t format) {
  CLV_String text;
  if (LVReadImportFile(path.toStdString(), text) != 0) {
    LVMessageBox(LVString(IDS_IMPORT_UNREADABLE), QString(), MB_OK | MB_ICONERROR);
    return false;
  }
  CLV_ImportRows rows;
  LVReadImportRows(text, format, rows);
  // A file that yields no rows ends the import silently: no grid and no message.
  if (rows.empty()) return false;

  CGridDlg grid(rows, format == kLVImportTabSeparated, DialogParent(*this));
  if (grid.DoModal() != IDOK) return false;
  // A core error reports the row it happened on. Notes that are too long get their own message;
  // any other error shows its code and the row.
  try {
    ImportRows(*wallet_, rows, grid.Mapping());
  } catch (const CLV_Exception& error) {
    const uint32_t row = LVImportErrorRow(error);
    const QString message = error.Code() == kLVErrorImportNotesTooLong
                                ? LVString(IDS_IMPORT_NOTES_TOO_LONG).arg(row)
                                : LVString(IDS_IMPORT_FAILED).arg(error.Code()).arg(row);
    LVMessageBox(message, QStringLiteral("Lockvale"), MB_OK | MB_ICONERROR);
    return false;
  }
  // Only a completed import marks the document changed. The new-wallet hint makes each view drop
  // its hold on the wallet and rebuild the list from scratch.
  SetModifiedFlag();
  UpdateAllViews(nullptr, kLVHintNewWallet);
  return true;
}
