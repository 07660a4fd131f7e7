// The device-sync bracket: open wallets that a device is about to read and write are saved and
// hidden, and read again once the device is done.

#include "ui/LVAppDeviceSync.h"

#include <QStringList>
#include <cstdint>
#include <exception>

#include "app/CFileSyncList.h"
#include "framework/CLVFrame.h"
#include "framework/CLVMultiDocTemplate.h"
#include "runtime/CLV_System.h"
#include "ui/CLVEditEntryView.h"
#include "ui/ClockvalewinApp.h"
#include "ui/ClockvalewinDoc.h"
#include "wallet/CLV_Document.h"

bool LVAppDeviceSync::Starting() {
  if (app_.WalletTemplate() == nullptr) return true;
  QStringList offered;
  {
    CFileSyncList::Lock lock(CFileSyncList::CriticalSection());
    offered = app_.Settings().fileSyncList.Paths(false);
  }
  for (CLVDocument* document : app_.WalletTemplate()->Documents()) {
    auto* wallet = qobject_cast<ClockvalewinDoc*>(document);
    if (wallet == nullptr || wallet->GetPathName().isEmpty() || !offered.contains(wallet->GetPathName()))
      continue;
    // Our own sync is merging into it: it is hidden already and must not be closed and re-read.
    if (app_.IsHeldBySync(wallet)) continue;
    // The device reads the file: what the user typed must be in it, or be given up knowingly.
    for (CLVEditEntryView* editor : CLVEditEntryView::Editors(*wallet)) {
      if (!editor->CloseRequest(CLVEditEntryView::kCloseFromWallet)) {
        hidden_.clear();
        return false;
      }
    }
    // The wallet's own unsaved changes (the editors' among them) are written, or kept by a No.
    if (!wallet->SaveModified()) {
      hidden_.clear();
      return false;
    }
    bool known = false;
    for (const QPointer<ClockvalewinDoc>& remembered : hidden_) known = known || remembered == wallet;
    if (!known) hidden_.emplace_back(wallet);
  }
  for (const QPointer<ClockvalewinDoc>& wallet : hidden_) {
    if (wallet == nullptr) continue;
    for (CLVFrame* frame : wallet->Frames()) frame->hide();
  }
  return true;
}

void LVAppDeviceSync::Ended() {
  const std::vector<QPointer<ClockvalewinDoc>> documents = std::exchange(hidden_, {});
  for (const QPointer<ClockvalewinDoc>& wallet : documents) {
    if (wallet == nullptr) continue;
    // Changed while hidden (nothing the user could do, but a background sync may write into an
    // open wallet): re-reading would lose the change, so the window simply comes back.
    if (wallet->IsModified() || wallet->Wallet() == nullptr) {
      for (CLVFrame* frame : wallet->Frames()) frame->show();
      continue;
    }
    const QString path = wallet->GetPathName();
    CLV_System::SetRememberedPassword(wallet->Wallet()->Password());
    wallet->OnCloseDocument();
    app_.OpenDocumentFile(path);
    // An open that never asked leaves no password behind.
    CLV_System::ClearRememberedPassword();
  }
}

LVUploadCheck LVAppDeviceSync::CheckUpload(const QString& path, const std::string& bytes) const {
  if (app_.WalletTemplate() == nullptr || bytes.size() > UINT32_MAX) return LVUploadCheck::kCannotCheck;
  for (CLVDocument* document : app_.WalletTemplate()->Documents()) {
    auto* wallet = qobject_cast<ClockvalewinDoc*>(document);
    if (wallet == nullptr || wallet->Wallet() == nullptr || wallet->GetPathName() != path) continue;
    try {
      // Read as the window would read it: a wrong password raises, damage is counted.
      CLV_Document upload;
      upload.SetPassword(wallet->Wallet()->Password());
      const int32_t errors =
          upload.ReadFromBlock(CLV_MemoryBlock(bytes.data(), static_cast<uint32_t>(bytes.size())));
      return errors == 0 && upload.SkippedBytes() == 0 ? LVUploadCheck::kSound : LVUploadCheck::kDamaged;
    } catch (const std::exception&) {
      return LVUploadCheck::kDamaged;
    }
  }
  return LVUploadCheck::kCannotCheck;
}
