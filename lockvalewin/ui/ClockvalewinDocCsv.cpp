// The wallet document's CSV commands: importing the CSV export of a browser or another password
// manager through a preview of what the import does, and exporting the shown entries as CSV that
// other password managers import. Reading, mapping, checking and writing are the core's, as for
// the command line's import-csv and export-csv.

#include <QDate>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include "export/CLV_CsvExport.h"
#include "export/CLV_CsvImport.h"
#include "export/CLV_CsvReader.h"
#include "export/CLV_ExportFiles.h"
#include "framework/CLVCommandIds.h"
#include "framework/CLVFrame.h"
#include "framework/CLVMessageBox.h"
#include "framework/CLVStrings.h"
#include "platform/CLVFolders.h"
#include "platform/CLV_PosixSystem.h"
#include "runtime/CLV_Exception.h"
#include "ui/CCsvExportDlg.h"
#include "ui/CCsvImportDlg.h"
#include "ui/ClockvalewinDoc.h"
#include "ui/LVCsvStringIds.h"
#include "ui/LVFileCommands.h"
#include "ui/LVMasterPasswordCheck.h"
#include "wallet/CLV_Document.h"

namespace {

QWidget* DialogParent(const CLVDocument& document) {
  const std::vector<CLVFrame*> frames = document.Frames();
  return frames.empty() ? nullptr : frames.front();
}

}  // namespace

void ClockvalewinDoc::RegisterCsvCommands() {
  OnCommand(ID_IMPORT_CSV, [this] { OnImportCsv(); });
  OnUpdateCommand(ID_IMPORT_CSV, [this](CLVCmdUI& ui) { ui.Enable(wallet_ && !wallet_->KeepsEncrypted()); });
  OnCommand(ID_EXPORT_CSV, [this] { OnExportCsv(); });
  OnUpdateCommand(ID_EXPORT_CSV, [this](CLVCmdUI& ui) {
    ui.Enable(wallet_ && !wallet_->KeepsEncrypted() && wallet_->ShownEntries().Count() > 0);
  });
}

void ClockvalewinDoc::OnImportCsv() {
  if (!wallet_) return;
  QFileDialog dialog(DialogParent(*this), LVString(IDS_CSV_IMPORT_CAPTION));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDirectory(CLVFolders::FileDialogFolder(GetPathName()));
  dialog.setNameFilters(LVString(IDS_CSV_FILTER).split(QStringLiteral(";;")));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  ImportCsvFile(dialog.selectedFiles().first());
}

bool ClockvalewinDoc::ImportCsvFile(const QString& path) {
  if (!wallet_ || wallet_->KeepsEncrypted()) return false;
  const QString name = QFileInfo(path).fileName();
  // The whole file is read and checked before anything is shown; the reader stops a file that
  // no program writes (too large, not text) early.
  CLV_CsvTable table;
  if (const CLV_CsvError error = LVReadCsvFile(QFile::encodeName(path).toStdString(), table);
      error.problem != CLV_CsvProblem::kNone) {
    LVMessageBox(LVString(IDS_CSV_UNREADABLE).arg(name, QString::fromStdString(LVCsvErrorText(error))),
                 LVString(IDS_CSV_IMPORT_CAPTION), MB_OK | MB_ICONERROR);
    return false;
  }
  CCsvImportDlg preview(table, name, *wallet_, DialogParent(*this));
  if (preview.DoModal() != IDOK || !preview.Mapping()) return false;
  // The plan the user saw, made against the wallet as it still is: the dialog was modal.
  const CLV_CsvImportPlan& plan = preview.Plan();
  const uint32_t added = plan.items.empty() ? 0 : LVApplyCsvImport(*wallet_, plan);
  if (added > 0) {
    SetModifiedFlag();
    UpdateAllViews(nullptr, kLVHintNewWallet);
  }
  LVMessageBox(LVString(IDS_CSV_IMPORTED)
                   .arg(added)
                   .arg(name)
                   .arg(CCsvImportDlg::FormatName(preview.Mapping()->format))
                   .arg(plan.skipped.size())
                   .arg(plan.refused.size()),
               LVString(IDS_CSV_IMPORT_CAPTION), MB_OK | MB_ICONINFORMATION);
  return added > 0;
}

void ClockvalewinDoc::OnExportCsv() {
  if (!wallet_ || !LVConfirmMasterPassword(*this, IDS_EXPORT_NO_PASSWORD, IDS_CSV_EXPORT_CAPTION)) return;
  CCsvExportDlg choices(DialogParent(*this));
  if (choices.DoModal() != IDOK) return;

  QFileDialog dialog(DialogParent(*this), LVString(IDS_CSV_EXPORT_CAPTION));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDirectory(CLVFolders::FileDialogFolder(GetPathName()));
  dialog.setNameFilters(LVString(IDS_CSV_FILTER).split(QStringLiteral(";;")));
  dialog.setDefaultSuffix(QStringLiteral("csv"));
  dialog.selectFile(ProposedExportName(GetTitle(), QDate::currentDate()));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  WriteCsvExport(dialog.selectedFiles().first(), choices.Options());
}

bool ClockvalewinDoc::WriteCsvExport(const QString& path, const CLV_CsvExportOptions& options) {
  if (!wallet_) return false;
  // The file's bytes as the command-line tool makes them: from pieces of the text, never from one
  // text of the whole export.
  CLV_MemoryBlock bytes;
  try {
    LVExportCsvBytes(*wallet_, options, bytes);
  } catch (const CLV_Exception& error) {
    LVMessageBox(LVString(IDS_CSV_EXPORT_FAILED).arg(error.Code()), LVString(IDS_CSV_EXPORT_CAPTION),
                 MB_OK | MB_ICONERROR);
    return false;
  }
  // As the text export: private to its owner, whole or not at all, never through a link.
  const int32_t error =
      LVWriteExportFile(QFile::encodeName(path).toStdString(), bytes, LVExistingFile::kReplace);
  if (error != 0) {
    LVMessageBox(
        LVString(IDS_EXPORT_WRITE_FAILED)
            .arg(QFileInfo(path).fileName(), QString::fromStdString(CLV_PosixSystem::FileErrorText(error))),
        LVString(IDS_CSV_EXPORT_CAPTION), MB_OK | MB_ICONERROR);
    return false;
  }
  return true;
}
