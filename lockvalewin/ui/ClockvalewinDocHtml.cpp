// The wallet document's HTML export: the wallet as web pages that show their entries only once
// the master password is typed into them. The pages are the core generator's, over the page
// templates of the resource bundle.

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <algorithm>
#include <filesystem>
#include <string>

#include "app/CAppSettings.h"
#include "export/CLV_ExportFiles.h"
#include "export/CLV_GenerateHTML.h"
#include "framework/CLVCommandIds.h"
#include "framework/CLVFrame.h"
#include "framework/CLVMessageBox.h"
#include "framework/CLVStrings.h"
#include "platform/CLVFolders.h"
#include "platform/CLV_PosixSystem.h"
#include "runtime/CLV_Exception.h"
#include "runtime/CLV_System.h"
#include "ui/CHtmlExportDlg.h"
#include "ui/ClockvalewinApp.h"
#include "ui/ClockvalewinDoc.h"
#include "ui/LVFileCommands.h"
#include "wallet/CLV_Document.h"

namespace {

QWidget* DialogParent(const CLVDocument& document) {
  const std::vector<CLVFrame*> frames = document.Frames();
  return frames.empty() ? nullptr : frames.front();
}

void Log(const char* text) {
  CLV_System::LogWriteNarrow(text);
}

void Log(std::u16string_view text, const QString& path) {
  CLV_System::LogWrite(text, std::u16string_view(reinterpret_cast<const char16_t*>(path.utf16()),
                                                 static_cast<size_t>(path.size())));
}

CLV_String Template(uint32_t id) {
  const QByteArray bytes = CLVStrings::LVSYS(id);
  return CLV_String(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

void ShowWriteFailure(const QString& path, int32_t error) {
  LVMessageBox(
      LVString(IDS_EXPORT_WRITE_FAILED)
          .arg(QDir::toNativeSeparators(path), QString::fromStdString(CLV_PosixSystem::FileErrorText(error))),
      LVString(IDS_HTML_CAPTION), MB_OK | MB_ICONERROR);
}

// Every page is the owner's alone, a failed write never leaves half of one behind, and a link
// with a page's name is never followed (LVWriteExportTextFile).
bool WriteHtmlPage(const QString& path, const CLV_PageToWrite& page) {
  Log(u"Saving single page ", path);
  const int32_t error =
      LVWriteExportTextFile(QFile::encodeName(path).toStdString(), page.write, LVExistingFile::kReplace);
  if (error != 0) ShowWriteFailure(path, error);
  return error == 0;
}

bool WriteHtmlFolder(const QString& path, const std::vector<CLV_PageToWrite>& pages) {
  Log("Creating folder");
  Log(u"Full Path=", path);
  const QString folder = ClockvalewinDoc::HtmlExportFolder(path);
  Log(u"MakePathExist(", folder + u')');
  const QString extension = QFileInfo(path).suffix();
  std::vector<CLV_ExportTextFile> pageFiles;
  for (const CLV_PageToWrite& page : pages) {
    const QString name = QString::fromStdString(page.name.ToStdString()) + u'.' + extension;
    Log(u"Writing page ", folder + u'/' + name);
    pageFiles.push_back({QFile::encodeName(name).toStdString(), page.write});
  }
  // The file list is the generator's last page: it is written last, and a page that cannot be
  // written takes the whole export back with it, so that no list links pages that are missing.
  std::filesystem::path failed;
  const int32_t error = LVWriteExportTextFolder(QFile::encodeName(folder).toStdString(), pageFiles,
                                                LVExistingFile::kReplace, failed);
  if (error == 0) {
    Log(u"Folder ", folder + QStringLiteral(" Created"));
    return true;
  }
  const QString failedPath = QFile::decodeName(failed.c_str());
  if (failedPath.startsWith(folder + u'/')) {
    ShowWriteFailure(failedPath, error);
  } else {
    LVMessageBox(LVString(IDS_HTML_FOLDER_FAILED)
                     .arg(QDir::toNativeSeparators(failedPath),
                          QString::fromStdString(CLV_PosixSystem::FileErrorText(error))),
                 LVString(IDS_HTML_CAPTION), MB_OK | MB_ICONERROR);
  }
  return false;
}

}  // namespace

void ClockvalewinDoc::RegisterHtmlCommands() {
  for (uint32_t id : {ID_EXPORT_HTML_PAGE, ID_EXPORT_HTML_FILES}) {
    OnCommand(id, [this, id] { OnExportHtml(id == ID_EXPORT_HTML_FILES); });
    OnUpdateCommand(id, [this](CLVCmdUI& ui) { ui.Enable(wallet_ && wallet_->AllEntries().Count() > 0); });
  }
}

QString ClockvalewinDoc::HtmlExportFolder(const QString& chosenPath) {
  const qsizetype cut = std::max(chosenPath.lastIndexOf(u'.'), chosenPath.lastIndexOf(u'/'));
  return cut >= 0 ? chosenPath.left(cut) : chosenPath;
}

void ClockvalewinDoc::OnExportHtml(bool files) {
  if (!wallet_) return;
  // The pages are only as safe as the password that opens them.
  if (wallet_->Password().IsEmpty() || wallet_->Cipher().IsUnprotected()) {
    LVMessageBox(LVString(IDS_EXPORT_NO_PASSWORD), LVString(IDS_EXPORT_CAPTION), MB_OK | MB_ICONINFORMATION);
    return;
  }
  const QString proposed = ProposedExportName(GetTitle(), QDate::currentDate());
  CHtmlExportDlg choices(proposed, files, DialogParent(*this));
  if (choices.DoModal() != IDOK) return;

  QFileDialog dialog(DialogParent(*this), LVString(IDS_HTML_CAPTION));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDirectory(CLVFolders::FileDialogFolder(GetPathName()));
  dialog.setNameFilters(LVString(IDS_HTML_FILTER).split(QStringLiteral(";;")));
  dialog.setDefaultSuffix(QStringLiteral("html"));
  dialog.selectFile(proposed);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString path = dialog.selectedFiles().first();
  WriteHtmlExport(path, files, choices.EntriesPerFile(), choices.EntriesPerIndex(), choices.SerifFont(),
                  choices.FontSizeIncrease(), choices.DataAddress());
}

bool ClockvalewinDoc::WriteHtmlExport(const QString& path, bool files, int32_t entriesPerFile,
                                      int32_t entriesPerIndex, bool serifFont, int32_t fontSizeIncrease,
                                      bool dataAddress) {
  // Every page goes into its file while it is made, so that a large wallet is never held whole
  // as a page (nor as a data address).
  try {
    Log("Reading templates");
    CLV_String page = Template(388);
    CLV_String linkWrapper = Template(389);
    CLV_String fileList = Template(390);
    Log("Initializing HTML generation");
    CLV_GenerateHTML generator(*wallet_, std::move(page), std::move(linkWrapper), std::move(fileList));
    Log("Setting parameters");
    generator.SetDefaults();
    CLV_HTMLExportOptions& options = generator.Options();
    options.entriesPerFile = entriesPerFile;
    options.entriesPerIndex = entriesPerIndex;
    options.serifFont = serifFont;
    options.fontSizeIncrease = fontSizeIncrease;
    if (ClockvalewinApp* app = ClockvalewinApp::Get()) {
      options.timeoutSeconds = app->Settings().secsIdleSaveAndClose;
      options.colorDigits = app->Settings().pwColorDigits;
    }
    options.versionText = CLV_String(QCoreApplication::applicationVersion().toStdString());
    Log("Generating pages");
    const std::vector<CLV_PageToWrite> pages = generator.PagesToWrite(files         ? kLVHTMLPagesAndList
                                                                      : dataAddress ? kLVHTMLDataAddress
                                                                                    : kLVHTMLPlainPages);
    if (pages.size() == 1 && !files) return WriteHtmlPage(path, pages.front());
    return WriteHtmlFolder(path, pages);
  } catch (const CLV_Exception& error) {
    LVMessageBox(LVString(IDS_HTML_FAILED).arg(error.Code()), LVString(IDS_HTML_CAPTION),
                 MB_OK | MB_ICONERROR);
    return false;
  }
}
