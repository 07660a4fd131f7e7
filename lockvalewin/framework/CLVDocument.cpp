/*
 * Implements the document side of the document/view layer: a document tracks its views, path,
 * title and modified flag, and drives the new, open, save and close steps. Opening reads the whole
 * file into an archive before clearing and deserializing. Saving serializes into memory and then
 * replaces the file in one write. Closing destroys the document's frames, whose views leave it,
 * and takes an auto-deleting document back from its template for deferred deletion. Title and flag
 * changes refresh every frame that shows one of the views.
 */
#include "framework/CLVDocument.h"

#include <QFileDialog>
#include <QFileInfo>
#include <cstring>

#include "framework/CLVCommandIds.h"
#include "framework/CLVFrame.h"
#include "framework/CLVMessageBox.h"
#include "framework/CLVMultiDocTemplate.h"
#include "framework/CLVStrings.h"
#include "framework/CLVView.h"
#include "framework/CLVWinApp.h"
#include "platform/CLVFileAccess.h"
#include "platform/CLVFolders.h"
#include "platform/CLV_PosixSystem.h"
#include "runtime/CLV_Exception.h"

namespace {

QString SystemErrorText(int32_t error) {
  return QString::fromLocal8Bit(CLV_PosixSystem::FileErrorText(error).c_str());
}

}  // namespace

CLVDocument::CLVDocument() {
  // Save-as passes an empty path, which makes DoSave ask for one.
  OnCommand(ID_FILE_SAVE, [this] { DoFileSave(); });
  OnCommand(ID_FILE_SAVE_AS, [this] { DoSave(QString()); });
}

CLVDocument::~CLVDocument() {
  // Views outliving the document see a null document instead of a dangling one.
  for (CLVView* view : views_) view->document_ = nullptr;
}

void CLVDocument::SetTitle(const QString& title) {
  title_ = title;
  UpdateFrameTitles();
}

void CLVDocument::SetPathName(const QString& path) {
  // An empty path clears only the path; the title stays as it was.
  if (path.isEmpty()) {
    path_.clear();
    return;
  }
  path_ = QFileInfo(path).absoluteFilePath();
  SetTitle(QFileInfo(path).fileName());
}

void CLVDocument::SetModifiedFlag(bool modified) {
  SetModifiedFlagOnly(modified);
}

void CLVDocument::SetModifiedFlagOnly(bool modified) {
  // No change means no title refresh.
  if (modified_ == modified) return;
  modified_ = modified;
  UpdateFrameTitles();
}

void CLVDocument::AddView(CLVView* view) {
  // Adding the same view twice does nothing.
  if (std::find(views_.begin(), views_.end(), view) != views_.end()) return;
  views_.push_back(view);
  view->document_ = this;
}

void CLVDocument::RemoveView(CLVView* view) {
  const auto it = std::find(views_.begin(), views_.end(), view);
  if (it == views_.end()) return;
  views_.erase(it);
  if (view->document_ == this) view->document_ = nullptr;
  // closing_ stops the recursion when OnCloseDocument's frame destruction removes the views one by
  // one.
  if (views_.empty() && autoDelete_ && !closing_) OnCloseDocument();
}

void CLVDocument::UpdateAllViews(CLVView* sender, intptr_t hint, QObject* hintObject) {
  // A copy: a view may close itself or others while it updates.
  const std::vector<CLVView*> views = views_;
  for (CLVView* view : views) {
    // Skips views that an earlier view's update removed.
    if (view != sender && std::find(views_.begin(), views_.end(), view) != views_.end()) {
      view->OnUpdate(sender, hint, hintObject);
    }
  }
}

std::vector<CLVFrame*> CLVDocument::Frames() const {
  std::vector<CLVFrame*> frames;
  for (CLVView* view : views_) {
    CLVFrame* frame = view->GetParentFrame();
    if (frame != nullptr && std::find(frames.begin(), frames.end(), frame) == frames.end())
      frames.push_back(frame);
  }
  return frames;
}

void CLVDocument::UpdateFrameTitles() {
  for (CLVFrame* frame : Frames()) frame->OnUpdateFrameTitle();
}

bool CLVDocument::OnNewDocument() {
  DeleteContents();
  path_.clear();
  SetModifiedFlagOnly(false);
  return true;
}

bool CLVDocument::OnOpenDocument(const QString& path) {
  CLVArchive archive(CLVArchive::kLoading, QFileInfo(path).absoluteFilePath());
  // The file is read before DeleteContents, so a file that cannot be read leaves the current
  // contents untouched.
  const int32_t error = CLV_PosixSystem::ReadWholeFile(archive.Path().toStdString(), archive.Bytes());
  if (error != 0) {
    ReportLoadFailure(path, SystemErrorText(error));
    return false;
  }
  DeleteContents();
  try {
    Serialize(archive);
  } catch (const CLV_Exception& e) {
    // A partial load is thrown away, leaving the document empty rather than half filled.
    DeleteContents();
    ReportLoadFailure(path, QString::fromUtf8(e.what()));
    return false;
  } catch (const std::exception& e) {
    DeleteContents();
    ReportLoadFailure(path, QString::fromUtf8(e.what()));
    return false;
  }
  SetModifiedFlagOnly(false);
  return true;
}

bool CLVDocument::OnSaveDocument(const QString& path) {
  CLVArchive archive(CLVArchive::kStoring, QFileInfo(path).absoluteFilePath());
  try {
    Serialize(archive);
  } catch (const std::exception& e) {
    ReportSaveFailure(path, QString::fromUtf8(e.what()));
    return false;
  }
  // An aborted save fails without a message.
  if (archive.IsAborted()) return false;
  const int32_t error = CLV_PosixSystem::WriteFileAtomically(
      archive.Path().toStdString(), archive.Bytes().Bytes(), archive.Bytes().Length());
  if (error != 0) {
    ReportSaveFailure(path, SystemErrorText(error));
    return false;
  }
  // Uses SetModifiedFlag, not the Only form, so a subclass's reaction to the flag runs after a
  // save.
  SetModifiedFlag(false);
  return true;
}

void CLVDocument::OnCloseDocument() {
  // closing_ is never reset, so a document closes only once.
  if (closing_) return;
  closing_ = true;
  for (CLVFrame* frame : Frames()) frame->DestroyWindow();
  DeleteContents();
  if (autoDelete_ && template_ != nullptr) {
    std::unique_ptr<CLVDocument> self = template_->RemoveDocument(this);
    // Deleted from the event loop, since this call may run from the document's own handlers,
    // frames or views; the pointer stays valid for the application's notice below.
    self.release()->deleteLater();
  }
  if (CLVWinApp* app = CLVWinApp::Get()) app->OnDocumentClosed(this);
}

void CLVDocument::Serialize(CLVArchive&) {}

bool CLVDocument::SaveModified() {
  if (!IsModified()) return true;
  const QString name = path_.isEmpty() ? title_ : QFileInfo(path_).fileName();
  QString text = CLVStrings::Get(AFX_IDP_ASK_TO_SAVE);
  text = text.isEmpty() ? QStringLiteral("Save changes to %1?").arg(name) : text.arg(name);
  // Any answer other than Yes or No, Cancel included, refuses the close.
  switch (LVMessageBox(text, QString(), MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES:
      return DoFileSave();
    case IDNO:
      return true;
    default:
      return false;
  }
}

bool CLVDocument::CanCloseFrame(CLVFrame* frame) {
  for (CLVView* view : views_) {
    // A view in another frame keeps the document open, so closing this frame loses nothing and
    // needs no question.
    if (view->GetParentFrame() != frame) return true;
  }
  return SaveModified();
}

bool CLVDocument::DoFileSave() {
  if (path_.isEmpty() || CLVFileAccess::IsWriteProtected(path_)) return DoSave(QString());
  return DoSave(path_);
}

QString CLVDocument::PromptSavePath() {
  const std::vector<CLVFrame*> frames = Frames();
  QFileDialog dialog(frames.empty() ? nullptr : frames.front());
  dialog.setDirectory(CLVFolders::FileDialogFolder(path_));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  QString filter;
  QString extension;
  if (template_ != nullptr) {
    filter = template_->GetDocString(CLVMultiDocTemplate::kFilterName);
    extension = template_->GetDocString(CLVMultiDocTemplate::kFilterExt);
  }
  if (!filter.isEmpty()) dialog.setNameFilter(filter);
  if (extension.startsWith(u'.')) dialog.setDefaultSuffix(extension.mid(1));
  QString proposed = path_.isEmpty() ? title_ : QFileInfo(path_).fileName();
  // A new document titled "Untitled" with extension ".ext" proposes "Untitled.ext"; a title that
  // already ends in the extension is left alone.
  if (path_.isEmpty() && !extension.isEmpty() && !proposed.endsWith(extension)) proposed += extension;
  dialog.selectFile(proposed);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

bool CLVDocument::DoSave(const QString& path, bool replace) {
  QString target = path;
  if (target.isEmpty()) {
    target = PromptSavePath();
    if (target.isEmpty()) return false;
  }
  if (!OnSaveDocument(target)) return false;
  // With replace false, the file is a copy and the document keeps its path and title.
  if (replace) SetPathName(target);
  return true;
}

void CLVDocument::ReportLoadFailure(const QString& path, const QString& reason) {
  QString text = CLVStrings::Get(AFX_IDP_FAILED_TO_OPEN_DOC);
  // Without a string-table text, the built-in one is used; %1 is the file name and %2 the reason.
  text = text.isEmpty() ? QStringLiteral("%1 could not be opened: %2") : text;
  LVMessageBox(text.arg(QFileInfo(path).fileName(), reason), QString(), MB_OK | MB_ICONERROR);
}

void CLVDocument::ReportSaveFailure(const QString& path, const QString& reason) {
  QString text = CLVStrings::Get(AFX_IDP_FAILED_TO_SAVE_DOC);
  text = text.isEmpty() ? QStringLiteral("%1 could not be saved: %2") : text;
  LVMessageBox(text.arg(QFileInfo(path).fileName(), reason), QString(), MB_OK | MB_ICONERROR);
}
