#include "ui/ClockvalewinView.h"

#include <QListWidget>
#include <QVBoxLayout>

#include "framework/CLVCommandIds.h"
#include "framework/CLVFrame.h"
#include "runtime/CLV_Exception.h"
#include "ui/CLVFullScreen.h"
#include "ui/CPasswordDialogs.h"
#include "ui/ClipboardAndLaunch.h"
#include "ui/ClockvalewinApp.h"
#include "ui/ClockvalewinDoc.h"
#include "ui/LVCommands.h"
#include "ui/LVProgramError.h"
#include "ui/SecureText.h"
#include "wallet/CLV_Document.h"
#include "wallet/CLV_PasswordData.h"

namespace {

// Runs a command that works on the core; a core error is shown, never passed on to Qt.
template <class F>
void Guarded(F&& work) {
  try {
    work();
  } catch (const CLV_Exception& e) {
    LVShowProgramError(e);
  }
}

}  // namespace

ClockvalewinView::ClockvalewinView(QWidget* parent) : CLVView(parent), list_(new QListWidget) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(list_);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);

  auto hasCurrent = [this](CLVCmdUI& ui) { ui.Enable(CurrentEntry() != nullptr); };
  auto withEntry = [this](void (*copy)(ClockvalewinDoc&, CLV_PasswordData&)) {
    return [this, copy] {
      ClockvalewinDoc* document = GetWalletDocument();
      CLV_PasswordData* entry = CurrentEntry();
      if (document != nullptr && entry != nullptr) Guarded([&] { copy(*document, *entry); });
    };
  };
  OnCommand(ID_COPY_USER_NAME, withEntry(&LVCopyUserName));
  OnCommand(ID_COPY_PASSWORD, withEntry(&LVCopyPassword));
  OnCommand(ID_COPY_WEB_ADDRESS, withEntry(&LVCopyWebAddress));
  OnCommand(ID_LAUNCH_WEB_ADDRESS, withEntry([](ClockvalewinDoc& document, CLV_PasswordData& entry) {
              LVLaunchWebAddress(document, entry);
            }));
  OnCommand(ID_FULL_SCREEN, [this] { OnFullScreen(); });
  OnCommand(ID_CHANGE_MASTER_PASSWORD, [this] { OnChangeMasterPassword(); });
  OnCommand(ID_SAVE_AFTER_EACH_CHANGE, [this] {
    ClockvalewinDoc* document = GetWalletDocument();
    if (document == nullptr || document->Wallet() == nullptr) return;
    document->Wallet()->SetSaveAfterEveryChange(!document->Wallet()->SaveAfterEveryChange());
    document->SetModifiedFlag(true);
  });
  for (uint32_t id :
       {ID_COPY_USER_NAME, ID_COPY_PASSWORD, ID_COPY_WEB_ADDRESS, ID_LAUNCH_WEB_ADDRESS, ID_FULL_SCREEN}) {
    OnUpdateCommand(id, hasCurrent);
  }
  OnUpdateCommand(ID_CHANGE_MASTER_PASSWORD, [this](CLVCmdUI& ui) {
    ClockvalewinDoc* document = GetWalletDocument();
    ui.Enable(document != nullptr && !document->NeedsFirstPassword());
  });
  OnUpdateCommand(ID_SAVE_AFTER_EACH_CHANGE, [this](CLVCmdUI& ui) {
    ClockvalewinDoc* document = GetWalletDocument();
    ui.SetCheck(document != nullptr && document->Wallet() != nullptr &&
                document->Wallet()->SaveAfterEveryChange());
  });
  connect(list_, &QListWidget::currentRowChanged, this, [this] {
    if (CLVFrame* frame = GetParentFrame()) frame->UpdateCommandUI();
  });
}

ClockvalewinView::~ClockvalewinView() {
  if (fullScreen_) fullScreen_->close();
}

ClockvalewinDoc* ClockvalewinView::GetWalletDocument() const {
  return qobject_cast<ClockvalewinDoc*>(GetDocument());
}

void ClockvalewinView::OnInitialUpdate() {
  ClockvalewinDoc* document = GetWalletDocument();
  if (document != nullptr && document->Wallet() != nullptr) document->Wallet()->ShowAll();
  RebuildList();
}

void ClockvalewinView::OnUpdate(CLVView*, intptr_t hint, QObject*) {
  if (hint == kLVHintRebuild || hint == kLVHintNewWallet || hint == kLVHintFontAndRebuild) {
    ClockvalewinDoc* document = GetWalletDocument();
    if (hint != kLVHintRebuild && document != nullptr && document->Wallet() != nullptr)
      document->Wallet()->ShowAll();
    RebuildList();
  }
  if (CLVFrame* frame = GetParentFrame()) frame->OnUpdateFrameTitle();
}

void ClockvalewinView::RebuildList() {
  list_->clear();
  ClockvalewinDoc* document = GetWalletDocument();
  if (document == nullptr || document->Wallet() == nullptr) return;
  CLV_Document& wallet = *document->Wallet();
  Guarded([&] { wallet.SortEntries(); });
  const auto& shown = wallet.ShownEntries();
  for (uint32_t i = 0; i < shown.Count(); ++i) {
    auto* item = new QListWidgetItem(LVQString(shown.ObjectAtIndex(i)->Title()));
    item->setData(Qt::UserRole, static_cast<uint>(i));
    list_->addItem(item);
  }
  if (list_->count() > 0) list_->setCurrentRow(0);
}

CLV_PasswordData* ClockvalewinView::CurrentEntry() const {
  ClockvalewinDoc* document = GetWalletDocument();
  const QListWidgetItem* item = list_->currentItem();
  if (document == nullptr || document->Wallet() == nullptr || item == nullptr) return nullptr;
  const uint32_t index = item->data(Qt::UserRole).toUInt();
  const auto& shown = document->Wallet()->ShownEntries();
  return index < shown.Count() ? shown.ObjectAtIndex(index) : nullptr;
}

bool ClockvalewinView::SelectTitle(const QString& title) {
  const QList<QListWidgetItem*> found = list_->findItems(title, Qt::MatchExactly);
  if (found.isEmpty()) return false;
  list_->setCurrentItem(found.first());
  return true;
}

CLVFullScreen* ClockvalewinView::FullScreenWindow() const {
  return fullScreen_.data();
}

void ClockvalewinView::OnFullScreen() {
  CLV_PasswordData* entry = CurrentEntry();
  ClockvalewinApp* app = ClockvalewinApp::Get();
  if (entry == nullptr || app == nullptr) return;
  const int seconds = app->Settings().secsCloseFullScreen;
  CConfirmFullScreen confirm(seconds, this);
  if (confirm.DoModal() != IDOK) return;
  Guarded([&] {
    QString userName = LVResolvedField(*entry, true);
    QString password = LVResolvedField(*entry, false);
    if (fullScreen_) fullScreen_->close();
    fullScreen_ = CLVFullScreen::Show(userName, password, seconds);
    LVWipe(userName);
    LVWipe(password);
  });
}

void ClockvalewinView::OnChangeMasterPassword() {
  ClockvalewinDoc* document = GetWalletDocument();
  if (document == nullptr || document->Wallet() == nullptr) return;
  CChangePasswordDlg dialog(*document->Wallet(), this);
  if (dialog.DoModal() != IDOK) return;
  document->SetModifiedFlag(true);
  if (CLVFrame* frame = GetParentFrame()) frame->OnUpdateFrameTitle();
}
