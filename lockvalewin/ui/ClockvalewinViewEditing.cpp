// The wallet list and the entry editor: new and open entry, the question before many editors
// open at once, and closing an entry's editor before the entry goes.

#include <QGuiApplication>
#include <memory>

#include "framework/CLVCommandIds.h"
#include "framework/CLVMessageBox.h"
#include "framework/CLVStrings.h"
#include "ui/CLVEditEntryView.h"
#include "ui/CLVEntryTreeModel.h"
#include "ui/CLVTreeView.h"
#include "ui/CMainFrame.h"
#include "ui/ClockvalewinApp.h"
#include "ui/ClockvalewinDoc.h"
#include "ui/ClockvalewinView.h"
#include "ui/LVCommands.h"
#include "ui/LVStringIds.h"
#include "wallet/CLV_Document.h"
#include "wallet/CLV_PasswordData.h"

void ClockvalewinView::RegisterEditingCommands() {
  OnCommand(ID_NEW_ENTRY, [this] { OnNewEntry(); });
  OnUpdateCommand(ID_NEW_ENTRY, [this](CLVCmdUI& ui) {
    ClockvalewinDoc* document = GetWalletDocument();
    ui.Enable(document != nullptr && document->Wallet() != nullptr);
  });
  OnCommand(ID_OPEN_ENTRY, [this] { OnOpenEntries(); });
  OnUpdateCommand(ID_OPEN_ENTRY, [this](CLVCmdUI& ui) { ui.Enable(CurrentEntry() != nullptr); });
}

CLVFrame* ClockvalewinView::EditorOwner() const {
  ClockvalewinApp* app = ClockvalewinApp::Get();
  const int behaviour = app != nullptr ? app->Settings().listEditBehavior : 2;
  // The Ctrl of a shortcut (Ctrl+E) is part of the command's keys, not a Ctrl held for it.
  const CMainFrame* frame = GetMainFrame();
  const bool ctrl = QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier) &&
                    (frame == nullptr || !frame->CommandFromKeys());
  const bool owned = (behaviour == 1 && !ctrl) || (behaviour == 2 && ctrl);
  return owned ? GetParentFrame() : nullptr;
}

void ClockvalewinView::OpenEntry(CLV_PasswordData* entry, int detailKind) {
  ClockvalewinDoc* document = GetWalletDocument();
  // The request may have waited in the queue: the entry must still be one of the list's.
  if (document == nullptr || entry == nullptr || !tree_->EntryModel()->IndexOfEntry(entry).isValid()) return;
  if (CLVEditEntryView* editor = CLVEditEntryView::FindEditor(*document, entry)) {
    if (CLVFrame* frame = editor->GetParentFrame()) frame->ActivateFrame();
    return;
  }
  CLVEditEntryView::Open(*document, entry, false, detailKind, EditorOwner());
}

void ClockvalewinView::OnNewEntry() {
  ClockvalewinDoc* document = GetWalletDocument();
  if (document == nullptr || document->Wallet() == nullptr) return;
  // The editor owns the new entry until its OK adds it to the wallet.
  auto entry = std::make_unique<CLV_PasswordData>(document->Wallet());
  const CLV_Ref<CLV_PasswordData> held(std::move(entry));
  CLVEditEntryView::Open(*document, held.Get(), true, 0, EditorOwner());
}

void ClockvalewinView::OnOpenEntries() {
  ClockvalewinDoc* document = GetWalletDocument();
  if (document == nullptr) return;
  std::vector<CLV_Ref<CLV_PasswordData>> selected;
  for (CLV_PasswordData* entry : tree_->SelectedEntries()) selected.emplace_back(entry);
  if (selected.empty()) {
    if (CLV_PasswordData* current = CurrentEntry()) OpenEntry(current, tree_->CurrentDetailKind());
    return;
  }
  if (selected.size() > 1) {
    const QString question = LVString(IDS_OPEN_ENTRIES).arg(selected.size());
    if (LVMessageBox(question, QString(), MB_OKCANCEL | MB_ICONQUESTION, this) != IDOK) return;
  }
  const int detailKind = selected.size() == 1 ? tree_->CurrentDetailKind() : 0;
  for (const CLV_Ref<CLV_PasswordData>& entry : selected) OpenEntry(entry.Get(), detailKind);
}

bool ClockvalewinView::CloseEditorOf(CLV_PasswordData* entry) {
  ClockvalewinDoc* document = GetWalletDocument();
  if (document == nullptr) return true;
  CLVEditEntryView* editor = CLVEditEntryView::FindEditor(*document, entry);
  return editor == nullptr || editor->CloseRequest(CLVEditEntryView::kCloseFromWallet);
}
