// Printing the wallet from its list: Print (with the printer dialog, which also offers a PDF
// file) and Print Direct (the printer chosen before, or the default one). Both first ask for the
// master password and which entries to print. Print Preview stays disabled.

#include "ui/CLVViewPrinting.h"

#include <QDir>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include "framework/CLVCommandIds.h"
#include "framework/CLVMessageBox.h"
#include "framework/CLVStrings.h"
#include "platform/CLV_PosixSystem.h"
#include "runtime/CLV_Exception.h"
#include "ui/CLVPrintLayout.h"
#include "ui/CLVPrintTypeDlg.h"
#include "ui/CLVTreeView.h"
#include "ui/ClockvalewinApp.h"
#include "ui/ClockvalewinDoc.h"
#include "ui/ClockvalewinView.h"
#include "ui/LVFileCommands.h"
#include "ui/LVMasterPasswordCheck.h"
#include "ui/LVPrivatePdf.h"
#include "ui/SecureText.h"
#include "wallet/CLV_Document.h"
#include "wallet/CLV_PasswordData.h"

namespace {

// The user name or password as the user sees it; a reference loop prints the text as stored.
QString Resolved(const CLV_PasswordData& entry, bool userNameField) {
  try {
    return LVQString(entry.ResolveField(userNameField));
  } catch (const CLV_Exception&) {
    return LVQString(userNameField ? entry.UserName() : entry.Password());
  }
}

CLVPrintedEntry Printed(const CLV_PasswordData& entry) {
  return {{LVQString(entry.Title()), LVQString(entry.URL()), Resolved(entry, true), Resolved(entry, false),
           LVQString(entry.Notes())}};
}

}  // namespace

void LVChoosePrinter(QPrinter& printer, const QString& name) {
  if (name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(name);
  } else if (!name.isEmpty()) {
    printer.setPrinterName(name);
  }
}

bool CLVViewPrinting::PrepareJob() {
  ClockvalewinDoc* document = view_.GetWalletDocument();
  if (document == nullptr || !LVConfirmMasterPassword(*document, IDS_PRINT_NO_PASSWORD, IDS_PRINT_CAPTION))
    return false;
  CLVPrintTypeDlg choice(!view_.Tree()->SelectedEntries().empty(), view_.GetParentFrame());
  if (choice.DoModal() != IDOK) return false;
  choice_ = choice.Choice();
  return true;
}

std::vector<CLVPrintedEntry> CLVViewPrinting::EntriesToPrint(int choice) const {
  std::vector<CLVPrintedEntry> entries;
  ClockvalewinDoc* document = view_.GetWalletDocument();
  if (document == nullptr || document->Wallet() == nullptr) return entries;
  switch (choice) {
    case CLVPrintTypeDlg::kSelected:
      for (const CLV_PasswordData* entry : view_.Tree()->SelectedEntries())
        entries.push_back(Printed(*entry));
      break;
    case CLVPrintTypeDlg::kShown: {
      CLVEntryTreeModel* model = view_.Tree()->EntryModel();
      for (int row = 0; row < model->EntryCount(); ++row) entries.push_back(Printed(*model->EntryAt(row)));
      break;
    }
    default:
      for (const CLV_PasswordData* entry : document->Wallet()->AllEntries())
        entries.push_back(Printed(*entry));
      break;
  }
  return entries;
}

void CLVViewPrinting::OnFilePrint(bool withDialog) {
  if (!PrepareJob()) return;
  ClockvalewinApp* app = ClockvalewinApp::Get();
  QPrinter printer(QPrinter::HighResolution);
  LVChoosePrinter(printer, app != nullptr ? app->PrintTarget() : QString());
  if (ClockvalewinDoc* document = view_.GetWalletDocument()) printer.setDocName(document->GetTitle());
  if (withDialog) {
    QPrintDialog dialog(&printer, view_.GetParentFrame());
    if (dialog.exec() != QDialog::Accepted) return;
  }
  PrintTo(printer);
}

bool CLVViewPrinting::PrintTo(QPrinter& printer) {
  CLVPrintLayout layout(EntriesToPrint(choice_));
  // A PDF file has no edge a printer cannot reach: its drawing rectangle is the whole page, so the
  // text keeps exactly its margins from the paper's edges.
  if (printer.outputFormat() == QPrinter::PdfFormat) printer.setFullPage(true);
  // A PDF file is written as the exports are: the owner's alone, never through a link.
  LVPrivatePdf pdf(printer);
  QPainter painter;
  if (pdf.SetUpError() != 0 || !painter.begin(&printer)) {
    LVMessageBox(LVString(IDS_PRINT_FAILED), LVString(IDS_PRINT_CAPTION), MB_OK | MB_ICONERROR);
    return false;
  }
  const int dpiX = printer.logicalDpiX();
  const int dpiY = printer.logicalDpiY();
  const QRect page(0, 0, printer.width(), printer.height());
  layout.Begin(dpiY);
  while (layout.PrintPage(painter, page, dpiX, dpiY)) printer.newPage();
  painter.end();
  if (const int32_t error = pdf.Commit(); error != 0) {
    LVMessageBox(LVString(IDS_EXPORT_WRITE_FAILED)
                     .arg(QDir::toNativeSeparators(pdf.Target()),
                          QString::fromStdString(CLV_PosixSystem::FileErrorText(error))),
                 LVString(IDS_PRINT_CAPTION), MB_OK | MB_ICONERROR);
    return false;
  }
  return true;
}
