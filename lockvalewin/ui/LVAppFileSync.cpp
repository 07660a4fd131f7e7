// The sync driver's use of a local wallet that may be open in a wallet window. While the driver
// works on such a wallet, it merges into the window's own document instead of the file: the
// window's list lets go of the entries and hides, the window takes no input, and a copy of the
// wallet as it was (the snapshot) tells afterwards whether the merge changed anything, or
// replaces a document whose re-read did not complete. Closing the window or exiting the program
// waits until the driver is done with it; neither may free the document under the driver.

#include "ui/LVAppFileSync.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "framework/CLVFrame.h"
#include "framework/CLVMessageBox.h"
#include "framework/CLVMultiDocTemplate.h"
#include "runtime/CLV_Exception.h"
#include "runtime/CLV_MemoryBlock.h"
#include "runtime/CLV_System.h"
#include "sync/CLV_LocalFileMerge.h"
#include "sync/CLV_SyncClientNotificationOfFileUseChangeInfo.h"
#include "ui/CLVEditEntryView.h"
#include "ui/CLVFullScreen.h"
#include "ui/CLVTreeView.h"
#include "ui/ClockvalewinApp.h"
#include "ui/ClockvalewinDoc.h"
#include "ui/ClockvalewinView.h"
#include "ui/SecureText.h"
#include "wallet/CLV_Document.h"

// One wallet window's document while the driver works on its wallet.
struct LVSyncFileHold {
  QPointer<ClockvalewinDoc> document;
  QPointer<ClockvalewinView> view;
  QPointer<CLVFrame> frame;
  // The wallet as it was handed over; its destructor wipes every secret it holds.
  std::unique_ptr<CLV_Document> snapshot;
  bool revertTimerWasActive = false;
  // The window was asked to close meanwhile: it closes once the driver let go.
  bool closeRequested = false;
};

namespace {

// The driver shows every entry once the merged wallet has been read into the document. A
// document that still shows this search afterwards was not read again, or its read broke off
// half-way.
CLV_String PendingReadMarker() {
  return CLV_String("\x01 wallet handed to the sync driver \x01");
}

bool ReadIsPending(const CLV_Document& wallet) {
  return wallet.SearchString().IsEqualBytes(PendingReadMarker());
}

bool SamePath(const QString& a, const QString& b) {
  return QDir::cleanPath(a).compare(QDir::cleanPath(b), Qt::CaseInsensitive) == 0;
}

// What the wallet would save as, in short: tells whether anyone changed it since.
QByteArray WalletDigest(CLV_Document& wallet) {
  CLV_MemoryBlock bytes;
  wallet.WriteToBlock(bytes);
  return QCryptographicHash::hash(
      QByteArrayView(reinterpret_cast<const char*>(bytes.Bytes()), static_cast<qsizetype>(bytes.Length())),
      QCryptographicHash::Sha256);
}

// The document back as the snapshot holds it, decrypted with the snapshot's password.
void RestoreFromSnapshot(CLV_Document& wallet, CLV_Document& snapshot) {
  CLV_MemoryBlock bytes;
  snapshot.WriteToBlock(bytes);
  wallet.SetPassword(snapshot.Password());
  wallet.ReadFromBlock(bytes);
  wallet.Categories().RebuildCategoryList();
}

}  // namespace

LVAppFileSync::LVAppFileSync(ClockvalewinApp& app) : app_(app) {}

LVAppFileSync::~LVAppFileSync() = default;

ClockvalewinDoc* LVAppFileSync::WalletDocumentWithPath(const QString& path) const {
  if (app_.WalletTemplate() == nullptr || path.isEmpty()) return nullptr;
  for (CLVDocument* document : app_.WalletTemplate()->Documents()) {
    auto* wallet = qobject_cast<ClockvalewinDoc*>(document);
    if (wallet != nullptr && !wallet->IsClosing() && !wallet->GetPathName().isEmpty() &&
        SamePath(wallet->GetPathName(), path))
      return wallet;
  }
  return nullptr;
}

void LVAppFileSync::RememberSyncResult(ClockvalewinDoc& document) {
  std::erase_if(syncResults_, [&document](const auto& result) {
    return result.first == nullptr || result.first == &document;
  });
  // A wallet left with changes is merged again by the next run only while nobody else changed
  // it: the file on disk and the source together hold everything a run put into it.
  if (document.IsModified() && document.Wallet() != nullptr)
    syncResults_.emplace_back(&document, WalletDigest(*document.Wallet()));
}

bool LVAppFileSync::OnlySyncChanged(ClockvalewinDoc& document) {
  std::erase_if(syncResults_, [](const auto& result) { return result.first == nullptr; });
  for (const auto& [remembered, digest] : syncResults_) {
    if (remembered == &document)
      return document.Wallet() != nullptr && WalletDigest(*document.Wallet()) == digest;
  }
  return false;
}

bool LVAppFileSync::IsHeld(const CLVDocument* document) const {
  if (document == nullptr) return false;
  return std::any_of(holds_.begin(), holds_.end(),
                     [document](const auto& hold) { return hold->document == document; });
}

bool LVAppFileSync::DeferCloseWhileHeld(const CLVDocument* document) {
  for (const auto& hold : holds_) {
    if (document == nullptr || hold->document != document) continue;
    CLV_System::LogWriteNarrow("Close deferred: the sync is merging into this wallet");
    hold->closeRequested = true;
    return true;
  }
  return false;
}

void LVAppFileSync::FileUseChanged(CLV_SyncClientNotificationOfFileUseChangeInfo& info) {
  if (info.inUse) {
    FileUseStarts(info);
  } else {
    FileUseEnds(info);
  }
}

void LVAppFileSync::FileUseStarts(CLV_SyncClientNotificationOfFileUseChangeInfo& info) {
  ClockvalewinDoc* document = WalletDocumentWithPath(LVQString(info.pair.localFile.Path()));
  // Not open in a window: the driver reads and writes the file on disk.
  if (document == nullptr) return;
  CLV_Document* wallet = document->Wallet();
  // An entry being edited, changes of the user not yet saved (the driver merges the file on
  // disk, which does not have them), a wallet without its master password, or a document the
  // sync already works on: this run leaves the wallet alone, and a later one takes it.
  if (!CLVEditEntryView::Editors(*document).empty() || wallet == nullptr || wallet->Password().IsEmpty() ||
      IsHeld(document) || (document->IsModified() && !OnlySyncChanged(*document))) {
    info.skip = true;
    return;
  }
  auto* view =
      document->Views().empty() ? nullptr : qobject_cast<ClockvalewinView*>(document->Views().front());

  auto hold = std::make_shared<LVSyncFileHold>();
  hold->document = document;
  hold->view = view;
  hold->frame = view != nullptr ? view->GetParentFrame() : nullptr;
  hold->snapshot = std::make_unique<CLV_Document>(*wallet);
  if (view != nullptr) {
    // The list keeps plain pointers to the entries that the driver's read replaces, and its
    // timers would act on them: it lets go of the wallet and rests until the driver is done.
    hold->revertTimerWasActive = view->RevertToBulletsTimer().isActive();
    view->RevertToBulletsTimer().stop();
    view->SearchTimer().stop();
    if (CLVFullScreen* fullScreen = view->FullScreenWindow()) fullScreen->close();
    view->Tree()->SetDocument(nullptr);
    view->Tree()->RebuildList();
    view->hide();
  }
  // The window's menus, toolbar and search box would reach the document while the sync thread
  // reads it.
  if (hold->frame != nullptr) hold->frame->setEnabled(false);
  wallet->SearchText(PendingReadMarker(), false);

  info.announced = true;
  info.password = wallet->Password();
  info.openDocument = wallet;
  info.userData = hold;
  holds_.push_back(std::move(hold));
}

void LVAppFileSync::FileUseEnds(CLV_SyncClientNotificationOfFileUseChangeInfo& info) {
  info.password = CLV_String();
  info.openDocument = nullptr;
  const std::shared_ptr<LVSyncFileHold> hold = std::static_pointer_cast<LVSyncFileHold>(info.userData);
  info.userData.reset();
  if (!hold) return;

  ClockvalewinDoc* document = hold->document;
  CLV_Document* wallet = document != nullptr ? document->Wallet() : nullptr;
  if (wallet != nullptr) {
    try {
      // Not read again (nothing came back for the window), or the read broke off: the wallet
      // as it was, rather than a half-read one that a save would make permanent.
      if (ReadIsPending(*wallet)) RestoreFromSnapshot(*wallet, *hold->snapshot);
      wallet->ShowAll();
      wallet->SortEntries();
    } catch (const CLV_Exception& error) {
      CLV_System::LogWriteNarrow("Restoring the wallet after the sync failed:", error.what());
    }
  }
  if (hold->frame != nullptr) hold->frame->setEnabled(true);
  if (document != nullptr && wallet != nullptr) {
    const bool changed = wallet->Compare(*hold->snapshot) != 0;
    hold->snapshot.reset();
    document->UpdateAllViews(nullptr, kLVHintRebuild);
    if (hold->view != nullptr) hold->view->show();
    // With the preference that saves after every change, this writes the merged wallet at once.
    if (changed) {
      document->SetModifiedFlag(true);
      RememberSyncResult(*document);
    }
  }
  hold->snapshot.reset();
  if (hold->view != nullptr && hold->revertTimerWasActive) hold->view->RevertToBulletsTimer().start();

  // Only now: a save question of the save after every change may let the user ask for the exit,
  // which must still wait, as the driver waits for this call.
  std::erase(holds_, hold);
  // What the user asked for meanwhile happens now, after the driver's blocking call returned.
  if (hold->closeRequested && hold->frame != nullptr) {
    QPointer<CLVFrame> frame = hold->frame;
    QTimer::singleShot(0, frame, [frame] {
      if (frame != nullptr && !frame->IsDestroyed()) frame->close();
    });
  }
  if (!holds_.empty()) return;
  if (idleExitAfterSync_) {
    idleExitAfterSync_ = false;
    exitAfterSync_ = false;
    QTimer::singleShot(0, &app_, [this] { app_.OnIdleTimeout(); });
  } else if (exitAfterSync_) {
    exitAfterSync_ = false;
    QTimer::singleShot(0, &app_, [this] { app_.OnAppExit(); });
  }
}

bool LVAppFileSync::MergeWithSyncFile(ClockvalewinDoc* document) {
  if (document == nullptr || document->Wallet() == nullptr || document->GetPathName().isEmpty() ||
      IsHeld(document))
    return false;
  const QString syncFile = app_.Settings().syncFileName;
  if (syncFile.isEmpty()) return false;
  const QString path = document->GetPathName();
  // Both files are decrypted with it before the merge: damage inside an entry never spreads.
  const CLV_String password = document->Wallet()->Password();
  CLV_System::SetRememberedPassword(password);
  document->OnCloseDocument();
  const CLV_FileMergeResult result =
      LVMergeWalletFiles(syncFile.toStdString(), path.toStdString(),
                         static_cast<CLV_SyncMergeMode>(app_.Settings().syncFileStyle), password);
  if (!result.Succeeded()) LVMessageBox(QString::fromStdString(result.message), QString(), MB_ICONERROR);
  app_.OpenDocumentFile(path);
  CLV_System::ClearRememberedPassword();
  return result.Succeeded();
}
