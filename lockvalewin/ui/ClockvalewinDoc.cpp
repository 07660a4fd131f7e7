#include "ui/ClockvalewinDoc.h"

#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <filesystem>

#include "framework/CLVCommandIds.h"
#include "framework/CLVFrame.h"
#include "framework/CLVMessageBox.h"
#include "framework/CLVMultiDocTemplate.h"
#include "framework/CLVStrings.h"
#include "framework/CLVWinApp.h"
#include "platform/CLVFileAccess.h"
#include "platform/CLV_PosixSystem.h"
#include "runtime/CLV_Exception.h"
#include "runtime/CLV_Stream.h"
#include "ui/CMainFrame.h"
#include "ui/CPasswordDialogs.h"
#include "ui/ClockvalewinApp.h"
#include "ui/LVStringIds.h"
#include "wallet/CLV_Document.h"

ClockvalewinDoc::ClockvalewinDoc() : wallet_(LVMakeRef<CLV_Document>(false)) {
  RegisterTextCommands();
  RegisterCsvCommands();
  RegisterHtmlCommands();
}

void ClockvalewinDoc::SetPathName(const QString& path) {
  CLVDocument::SetPathName(path);
  if (ClockvalewinApp* app = ClockvalewinApp::Get(); app != nullptr && !path.isEmpty())
    app->AddToRecentFileList(path);
}

ClockvalewinDoc::~ClockvalewinDoc() = default;

QString ClockvalewinDoc::LockFolderPath(const QString& walletPath) {
  const QFileInfo info(walletPath);
  return info.absolutePath() + QStringLiteral("/.") + info.fileName();
}

bool ClockvalewinDoc::OnNewDocument() {
  if (!CLVDocument::OnNewDocument()) return false;
  lockedOut_ = false;
  writeProtected_ = false;
  wallet_ = LVMakeRef<CLV_Document>(false);
  needsFirstPassword_ = true;
  UpdateAllViews(nullptr, kLVHintNewWallet);
  return true;
}

void ClockvalewinDoc::Serialize(CLVArchive& archive) {
  if (archive.IsLoading()) {
    Load(archive);
  } else {
    Store(archive);
  }
}

void ClockvalewinDoc::Load(CLVArchive& archive) {
  readFailed_ = false;
  loadFailure_.clear();
  const QString name = QFileInfo(archive.Path()).fileName();
  try {
    auto wallet = LVMakeRef<CLV_Document>(false);
    wallet->SetCopiesSearchTextsOnRead();
    CLV_MemoryStream stream(archive.Bytes());
    wallet->SetStream(&stream);
    wallet->SetPath(CLV_String(archive.Path().toStdString()));
    const int32_t errors = wallet->ReadVersion4FileContents(kLVAskInteractive);
    wallet->SetStream(nullptr);
    // Bytes skipped between records are not counted as errors by the reader, but they are how a
    // damaged record tag hides a whole entry; saving such a wallet would lose that entry.
    if (errors != 0 || wallet->SkippedBytes() > 0) {
      readFailed_ = true;
      loadFailure_ = LVString(IDS_WALLET_DAMAGED).arg(name);
      return;
    }
    wallet_ = wallet;
  } catch (const CLV_Exception& e) {
    readFailed_ = true;
    if (e.Code() == kLVErrorCancelledOrLoop) return;  // the user cancelled: nothing to say
    loadFailure_ =
        LVString(e.Code() == kLVErrorWrongPassword ? IDS_WRONG_WALLET_PASSWORD : IDS_WALLET_DAMAGED)
            .arg(name);
    return;
  }
  needsFirstPassword_ = false;
  for (CLVFrame* frame : Frames()) {
    if (auto* main = qobject_cast<CMainFrame*>(frame)) main->OnWalletLoaded();
  }
  if (ClockvalewinApp* app = ClockvalewinApp::Get()) app->RecordDefaultWallet(archive.Path());
}

void ClockvalewinDoc::Store(CLVArchive& archive) {
  if (!TakeFirstPassword(archive.Path())) {
    archive.Abort();
    return;
  }
  CLV_MemoryBlock& bytes = archive.Bytes();
  bytes.SetLength(0);
  CLV_MemoryStream stream(bytes);
  wallet_->SetStream(&stream);
  try {
    wallet_->WriteVersion4Contents();
  } catch (...) {
    wallet_->SetStream(nullptr);
    throw;
  }
  wallet_->SetStream(nullptr);
}

bool ClockvalewinDoc::TakeFirstPassword(const QString& path) {
  if (!needsFirstPassword_) return true;
  CFirstPasswordDlg dialog(*wallet_);
  if (dialog.DoModal() != IDOK) {
    firstPasswordCancelled_ = true;
    return false;
  }
  needsFirstPassword_ = false;
  if (ClockvalewinApp* app = ClockvalewinApp::Get()) app->RecordDefaultWallet(path);
  return true;
}

bool ClockvalewinDoc::OnOpenDocument(const QString& path) {
  if (!CLVDocument::OnOpenDocument(path)) return false;
  if (readFailed_) {
    // The core's reasons stay in the log; the user learns what to do about it.
    if (!loadFailure_.isEmpty()) LVMessageBox(loadFailure_, QString(), MB_OK | MB_ICONERROR);
    return false;
  }
  // A write-protected file cannot be saved from here, so there is nothing for a lock to guard
  // and no reason to ask about one; saving it elsewhere (or replacing it when the user says so)
  // takes the lock then.
  writeProtected_ = CLVFileAccess::IsWriteProtected(path);
  lockedOut_ = false;
  if (!writeProtected_) TakeLock(path);
  return true;
}

bool ClockvalewinDoc::MakeLockFolder(const QString& lockPath) {
  const QByteArray native = QFile::encodeName(lockPath);
  return ::mkdir(native.constData(), 0700) == 0 || errno != EEXIST;
}

void ClockvalewinDoc::TakeLock(const QString& path) {
  lockPath_ = LockFolderPath(path);
  holdsLock_ = true;
  lockedOut_ = false;
  if (MakeLockFolder(lockPath_)) return;
  holdsLock_ = false;
  lockedOut_ = true;
  const QString text = LVString(IDS_LOCK_OVERRIDE).arg(QFileInfo(path).fileName());
  if (LVMessageBox(text, LVString(IDS_LOCK_OVERRIDE_CAPTION), MB_YESNO | MB_ICONWARNING) == IDYES) {
    lockedOut_ = false;
    holdsLock_ = true;
  }
}

void ClockvalewinDoc::ReleaseLock() {
  if (holdsLock_ && !lockPath_.endsWith(u'.')) QDir().rmdir(lockPath_);
  holdsLock_ = false;
  lockPath_.clear();
}

bool ClockvalewinDoc::IsOwnFile(const QString& path) const {
  return !GetPathName().isEmpty() &&
         CLVMultiDocTemplate::NormalizedPath(path) == CLVMultiDocTemplate::NormalizedPath(GetPathName());
}

bool ClockvalewinDoc::WriteWallet(const QString& path) {
  firstPasswordCancelled_ = false;
  const QString target = QFileInfo(path).absoluteFilePath();
  if (!TakeFirstPassword(target)) return false;
  // The records go to the file as they are made, as the command-line tool saves: a large wallet
  // is never held a second time as its file's bytes. The file is replaced atomically as before.
  int32_t error = 0;
  try {
    error = SaveWrittenToFile(std::filesystem::path(target.toStdString()),
                              [this](CLV_Stream& out) { wallet_->WriteVersion4ContentsTo(out); });
  } catch (const std::exception& e) {
    ReportSaveFailure(path, QString::fromUtf8(e.what()));
    return false;
  }
  if (error != 0) {
    ReportSaveFailure(path, QString::fromLocal8Bit(CLV_PosixSystem::FileErrorText(error).c_str()));
    return false;
  }
  SetModifiedFlag(false);
  return true;
}

bool ClockvalewinDoc::OnSaveDocument(const QString& path) {
  if (IsReadOnly() && IsOwnFile(path)) return false;
  return WriteWallet(path);
}

QString ClockvalewinDoc::ReadOnlySaveQuestion() const {
  const QString name = QFileInfo(GetPathName()).fileName();
  return LVString(lockedOut_ ? IDS_SAVE_READ_ONLY_IN_USE : IDS_SAVE_READ_ONLY_PROTECTED).arg(name);
}

QString ClockvalewinDoc::GetFrameTitle() const {
  return IsReadOnly() ? LVString(IDS_TITLE_READ_ONLY).arg(GetTitle()) : GetTitle();
}

bool ClockvalewinDoc::DoFileSave() {
  if (!GetPathName().isEmpty()) {
    // The file's mode may have changed since it was opened, either way.
    const bool protectedNow = CLVFileAccess::IsWriteProtected(GetPathName());
    if (protectedNow != writeProtected_) {
      writeProtected_ = protectedNow;
      UpdateFrameTitles();
    }
  }
  if (!IsReadOnly() || GetPathName().isEmpty()) return CLVDocument::DoFileSave();
  if (LVMessageBox(ReadOnlySaveQuestion(), LVString(IDS_READ_ONLY), MB_YESNO | MB_ICONWARNING) != IDYES)
    return false;
  return DoSave(QString());
}

bool ClockvalewinDoc::SaveModified() {
  if (!IsModified() || !IsReadOnly()) return CLVDocument::SaveModified();
  switch (LVMessageBox(ReadOnlySaveQuestion(), LVString(IDS_READ_ONLY), MB_YESNOCANCEL | MB_ICONWARNING)) {
    case IDYES:
      return DoSave(QString());
    case IDNO:
      return true;
    default:
      return false;
  }
}

bool ClockvalewinDoc::DoSave(const QString& path, bool replace) {
  QString target = path.isEmpty() ? PromptSavePath() : path;
  if (target.isEmpty()) return false;
  target = QFileInfo(target).absoluteFilePath();
  const QString name = QFileInfo(target).fileName();
  const bool ownFile = IsOwnFile(target);
  if (!ownFile) {
    // Two documents of one file would overwrite each other's saves.
    CLVWinApp* app = CLVWinApp::Get();
    CLVDocument* other = app != nullptr ? app->FindOpenDocument(target) : nullptr;
    if (other != nullptr && other != this) {
      LVMessageBox(LVString(IDS_SAVE_TARGET_OPEN).arg(name), QString(), MB_OK | MB_ICONWARNING);
      return false;
    }
  }

  // The target's lock: held already, made now, or in use elsewhere and overridden by the user.
  const QString targetLock = LockFolderPath(target);
  const bool lockHeld = ownFile && holdsLock_;
  bool lockMade = false;
  if (!lockHeld) {
    lockMade = MakeLockFolder(targetLock);
    if (!lockMade && LVMessageBox(LVString(IDS_REPLACE_IN_USE).arg(name), LVString(IDS_LOCK_OVERRIDE_CAPTION),
                                  MB_YESNO | MB_ICONWARNING) != IDYES) {
      return false;
    }
  }
  auto giveBackLock = [&] {
    if (lockMade && !targetLock.endsWith(u'.')) QDir().rmdir(targetLock);
  };
  if (CLVFileAccess::IsWriteProtected(target) &&
      LVMessageBox(LVString(IDS_REPLACE_WRITE_PROTECTED).arg(name), QString(), MB_YESNO | MB_ICONWARNING) !=
          IDYES) {
    giveBackLock();
    return false;
  }

  const bool saved = WriteWallet(target);
  if (!saved || !replace) {
    // A copy saved elsewhere stays the file it was; this document keeps its own path and lock.
    giveBackLock();
    return saved;
  }
  if (!lockHeld) {
    ReleaseLock();
    lockPath_ = targetLock;
    holdsLock_ = true;
  }
  lockedOut_ = false;
  // Replaced with the user's say, the file keeps its mode and stays write-protected.
  writeProtected_ = CLVFileAccess::IsWriteProtected(target);
  SetPathName(target);
  UpdateFrameTitles();
  return true;
}

void ClockvalewinDoc::SetModifiedFlag(bool modified) {
  CLVDocument::SetModifiedFlag(modified);
  // A read-only wallet keeps its changes on screen until the user saves them to another file or
  // closes it (which asks); saving after every change would only repeat that question.
  if (modified && !IsReadOnly() && wallet_ && wallet_->SaveAfterEveryChange()) {
    DoFileSave();
  } else {
    UpdateAllViews(nullptr, kLVHintRefresh);
  }
}

void ClockvalewinDoc::OnCloseDocument() {
  if (IsClosing()) return;
  ReleaseLock();
  CLVDocument::OnCloseDocument();
}
