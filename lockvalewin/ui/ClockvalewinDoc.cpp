#include "ui/ClockvalewinDoc.h"

#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <cerrno>

#include "framework/CLVCommandIds.h"
#include "framework/CLVFrame.h"
#include "framework/CLVMessageBox.h"
#include "framework/CLVStrings.h"
#include "runtime/CLV_Exception.h"
#include "runtime/CLV_Stream.h"
#include "ui/CMainFrame.h"
#include "ui/CPasswordDialogs.h"
#include "ui/ClockvalewinApp.h"
#include "ui/LVStringIds.h"
#include "wallet/CLV_Document.h"

ClockvalewinDoc::ClockvalewinDoc() : wallet_(LVMakeRef<CLV_Document>(false)) {}

ClockvalewinDoc::~ClockvalewinDoc() = default;

QString ClockvalewinDoc::LockFolderPath(const QString& walletPath) {
  const QFileInfo info(walletPath);
  return info.absolutePath() + QStringLiteral("/.") + info.fileName();
}

bool ClockvalewinDoc::OnNewDocument() {
  if (!CLVDocument::OnNewDocument()) return false;
  readOnly_ = false;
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
  if (needsFirstPassword_) {
    CFirstPasswordDlg dialog(*wallet_);
    if (dialog.DoModal() != IDOK) {
      firstPasswordCancelled_ = true;
      archive.Abort();
      return;
    }
    needsFirstPassword_ = false;
    if (ClockvalewinApp* app = ClockvalewinApp::Get()) app->RecordDefaultWallet(archive.Path());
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

bool ClockvalewinDoc::OnOpenDocument(const QString& path) {
  if (!CLVDocument::OnOpenDocument(path)) return false;
  if (readFailed_) {
    // The core's reasons stay in the log; the user learns what to do about it.
    if (!loadFailure_.isEmpty()) LVMessageBox(loadFailure_, QString(), MB_OK | MB_ICONERROR);
    return false;
  }
  TakeLock(path);
  return true;
}

void ClockvalewinDoc::TakeLock(const QString& path) {
  lockPath_ = LockFolderPath(path);
  const QByteArray native = QFile::encodeName(lockPath_);
  bool taken = true;
  if (::mkdir(native.constData(), 0700) != 0) {
    // An existing folder is another window's lock (or a crashed one's). A folder that cannot be
    // made for any other reason (a read-only medium) counts as taken by us.
    taken = errno != EEXIST;
  }
  if (taken) {
    holdsLock_ = true;
    readOnly_ = false;
    return;
  }
  readOnly_ = true;
  holdsLock_ = false;
  const QString text = LVString(IDS_LOCK_OVERRIDE).arg(QFileInfo(path).fileName());
  if (LVMessageBox(text, LVString(IDS_LOCK_OVERRIDE_CAPTION), MB_YESNO | MB_ICONWARNING) == IDYES) {
    readOnly_ = false;
    holdsLock_ = true;
  }
}

void ClockvalewinDoc::ReleaseLock() {
  if (holdsLock_ && !lockPath_.endsWith(u'.')) QDir().rmdir(lockPath_);
  holdsLock_ = false;
  lockPath_.clear();
}

bool ClockvalewinDoc::OnSaveDocument(const QString& path) {
  if (readOnly_) return false;
  firstPasswordCancelled_ = false;
  const bool saved = CLVDocument::OnSaveDocument(path);
  return saved && !firstPasswordCancelled_;
}

void ClockvalewinDoc::SetModifiedFlag(bool modified) {
  if (readOnly_) return;
  CLVDocument::SetModifiedFlag(modified);
  if (modified && wallet_ && wallet_->SaveAfterEveryChange()) {
    DoFileSave();
  } else {
    UpdateAllViews(nullptr, kLVHintRefresh);
  }
}

void ClockvalewinDoc::OnCloseDocument() {
  if (IsClosing()) return;
  ReleaseLock();
  if (readOnly_) SetModifiedFlagOnly(false);
  CLVDocument::OnCloseDocument();
}
