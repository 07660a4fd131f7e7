// The wallet list's commands: copying and launching, full screen, the master password, hiding
// secrets, stripes, sorting, and the entry commands (delete, duplicate, cut, copy, paste).

#include <QFileInfo>
#include <QLineEdit>
#include <QUrl>
#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include "framework/CLVCommandIds.h"
#include "framework/CLVMessageBox.h"
#include "framework/CLVStrings.h"
#include "platform/CLVLauncher.h"
#include "ui/CAutoTypeDlg.h"
#include "ui/CLVEntryClipboard.h"
#include "ui/CLVFullScreen.h"
#include "ui/CLVToolbarSearchControl.h"
#include "ui/CLVTreeView.h"
#include "ui/CMainFrame.h"
#include "ui/CPasswordDialogs.h"
#include "ui/CStripeColorDlg.h"
#include "ui/ClipboardAndLaunch.h"
#include "ui/ClockvalewinApp.h"
#include "ui/ClockvalewinDoc.h"
#include "ui/ClockvalewinView.h"
#include "ui/LVCommands.h"
#include "ui/LVGuarded.h"
#include "ui/LVStringIds.h"
#include "ui/SecureText.h"
#include "wallet/CLV_Document.h"
#include "wallet/CLV_PasswordData.h"

namespace {

// Above this many deleted entries the lists are rebuilt once instead of losing a row each.
constexpr size_t kRowByRowRemovalLimit = 64;

}  // namespace

void ClockvalewinView::RegisterCommands() {
  // Commands on a single entry act on the row with the caret and are enabled only while there is
  // one.
  auto hasCurrent = [this](CLVCmdUI& ui) { ui.Enable(CurrentEntry() != nullptr); };
  // Commands on the selection need one: a caret alone (a row Ctrl-clicked out of the selection)
  // gives them nothing to act on.
  auto hasSelection = [this](CLVCmdUI& ui) { ui.Enable(tree_->selectionModel()->hasSelection()); };
  auto always = [](CLVCmdUI& ui) { ui.Enable(true); };
  // Wraps a function of the document and the current entry. The command does nothing when either
  // is missing, and otherwise runs the work inside Guarded.
  auto withEntry = [this](void (*work)(ClockvalewinDoc&, CLV_PasswordData&)) {
    return [this, work] {
      ClockvalewinDoc* document = GetWalletDocument();
      CLV_PasswordData* entry = CurrentEntry();
      if (document != nullptr && entry != nullptr) Guarded([&] { work(*document, *entry); });
    };
  };
  OnCommand(ID_COPY_USER_NAME, withEntry(&LVCopyUserName));
  OnCommand(ID_COPY_PASSWORD, withEntry(&LVCopyPassword));
  OnCommand(ID_COPY_WEB_ADDRESS, withEntry(&LVCopyWebAddress));
  // A lambda without captures converts to the function pointer that withEntry takes.
  OnCommand(ID_LAUNCH_WEB_ADDRESS, withEntry([](ClockvalewinDoc& document, CLV_PasswordData& entry) {
              LVLaunchWebAddress(document, entry);
            }));
  OnCommand(ID_AUTO_TYPE, withEntry([](ClockvalewinDoc& document, CLV_PasswordData& entry) {
              CAutoTypeDlg::Open(document, entry);
            }));
  OnCommand(ID_FULL_SCREEN, [this] { OnFullScreen(); });
  for (uint32_t id :
       {ID_COPY_USER_NAME, ID_COPY_PASSWORD, ID_COPY_WEB_ADDRESS, ID_AUTO_TYPE, ID_FULL_SCREEN}) {
    OnUpdateCommand(id, hasCurrent);
  }
  // Offered where the row has its launch button: an entry without an address has nothing to launch.
  OnUpdateCommand(ID_LAUNCH_WEB_ADDRESS, [this](CLVCmdUI& ui) {
    const CLV_PasswordData* entry = CurrentEntry();
    // An entry with no web address has nothing to launch, so the item is disabled for it.
    ui.Enable(entry != nullptr && LVHasWebAddress(*entry));
  });
  // Delete, Duplicate, Cut and Copy act on every selected entry, not only the one with the caret.
  for (uint32_t id : {ID_DELETE_ENTRY, ID_DUPLICATE_ENTRY, ID_EDIT_CUT, ID_EDIT_COPY}) {
    OnUpdateCommand(id, hasSelection);
  }

  OnCommand(ID_CHANGE_MASTER_PASSWORD, [this] { OnChangeMasterPassword(); });
  OnUpdateCommand(ID_CHANGE_MASTER_PASSWORD, [this](CLVCmdUI& ui) {
    ClockvalewinDoc* document = GetWalletDocument();
    // Disabled while the document still needs its first password.
    ui.Enable(document != nullptr && !document->NeedsFirstPassword());
  });
  OnCommand(ID_SAVE_AFTER_EACH_CHANGE, [this] {
    ClockvalewinDoc* document = GetWalletDocument();
    if (document == nullptr || document->Wallet() == nullptr) return;
    // The toggle is stored in the wallet, so the document is marked modified and gets saved with
    // it.
    document->Wallet()->SetSaveAfterEveryChange(!document->Wallet()->SaveAfterEveryChange());
    document->SetModifiedFlag(true);
    RefreshFrame();
  });
  OnUpdateCommand(ID_SAVE_AFTER_EACH_CHANGE, [this](CLVCmdUI& ui) {
    ClockvalewinDoc* document = GetWalletDocument();
    ui.SetCheck(document != nullptr && document->Wallet() != nullptr &&
                document->Wallet()->SaveAfterEveryChange());
  });

  OnCommand(ID_HIDE_SECRETS, [this] { OnHideShowSecrets(); });
  OnUpdateCommand(ID_HIDE_SECRETS, [this](CLVCmdUI& ui) {
    ClockvalewinDoc* document = GetWalletDocument();
    ui.SetCheck(document != nullptr && document->Wallet() != nullptr && document->Wallet()->MaskPasswords());
  });
  OnCommand(ID_COLLAPSE_ALL, [this] { tree_->CollapseAll(); });
  OnCommand(ID_EXPAND_ALL, [this] { tree_->ExpandAll(); });
  OnCommand(ID_EDIT_SELECT_ALL, [this] { tree_->SelectAll(); });
  // The list keeps no history of its own: Undo undoes the last change typed into the search box,
  // and is offered only while the box has something to undo.
  const auto searchEdit = [this]() -> QLineEdit* {
    CMainFrame* frame = GetMainFrame();
    return frame != nullptr && frame->SearchBox() != nullptr ? frame->SearchBox()->Edit() : nullptr;
  };
  OnCommand(ID_EDIT_UNDO, [searchEdit] {
    if (QLineEdit* edit = searchEdit()) edit->undo();
  });
  OnUpdateCommand(ID_EDIT_UNDO, [searchEdit](CLVCmdUI& ui) {
    QLineEdit* edit = searchEdit();
    ui.Enable(edit != nullptr && edit->isUndoAvailable());
  });
  OnCommand(ID_STRIPE_COLOUR, [this] { OnStripeColour(); });
  for (uint32_t id : {ID_COLLAPSE_ALL, ID_EXPAND_ALL, ID_EDIT_SELECT_ALL, ID_STRIPE_COLOUR}) {
    OnUpdateCommand(id, always);
  }

  OnCommandRange(ID_SORT_FIRST, ID_SORT_LAST,
                 [this](uint32_t id) { OnSort(static_cast<int>(id - ID_SORT_FIRST) + kLVSortTitle); });
  OnUpdateCommandRange(ID_SORT_FIRST, ID_SORT_LAST, [this](CLVCmdUI& ui) {
    ClockvalewinDoc* document = GetWalletDocument();
    const int field =
        document != nullptr && document->Wallet() != nullptr ? document->Wallet()->SortField() : 0;
    ui.SetCheck(static_cast<int>(ui.id - ID_SORT_FIRST) + kLVSortTitle == field);
  });
  OnCommand(ID_SORT_DESCENDING, [this] { OnSortDescending(); });
  OnUpdateCommand(ID_SORT_DESCENDING, [this](CLVCmdUI& ui) {
    ClockvalewinDoc* document = GetWalletDocument();
    ui.SetCheck(document != nullptr && document->Wallet() != nullptr && document->Wallet()->SortDescending());
  });

  OnCommand(ID_OPEN_CONTAINING_FOLDER, [this] { OnOpenContainingFolder(); });
  OnUpdateCommand(ID_OPEN_CONTAINING_FOLDER, [this](CLVCmdUI& ui) {
    ClockvalewinDoc* document = GetWalletDocument();
    // A wallet that has never been saved has no path, so it has no folder to open.
    ui.Enable(document != nullptr && !document->GetPathName().isEmpty());
  });
}

void ClockvalewinView::RegisterPrintCommands() {
  const auto canPrint = [this](CLVCmdUI& ui) {
    ClockvalewinDoc* document = GetWalletDocument();
    // Printing is enabled only when the wallet has a document and does not keep its entries
    // encrypted.
    ui.Enable(document != nullptr && document->Wallet() != nullptr && !document->Wallet()->KeepsEncrypted());
  };
  OnCommand(ID_FILE_PRINT, [this] { printing_.OnFilePrint(true); });
  OnCommand(ID_FILE_PRINT_DIRECT, [this] { printing_.OnFilePrint(false); });
  OnUpdateCommand(ID_FILE_PRINT, canPrint);
  OnUpdateCommand(ID_FILE_PRINT_DIRECT, canPrint);
  // Print preview is always disabled.
  OnUpdateCommand(ID_FILE_PRINT_PREVIEW, [](CLVCmdUI& ui) { ui.Enable(false); });
}

void ClockvalewinView::RegisterEntryCommands() {
  OnCommand(ID_DELETE_ENTRY, [this] { OnDelete(false); });
  OnCommand(ID_EDIT_CUT, [this] { OnDelete(true); });
  OnCommand(ID_DUPLICATE_ENTRY, [this] { OnDuplicate(); });
  OnCommand(ID_EDIT_COPY, [this] { OnCopyEntries(); });
  OnCommand(ID_EDIT_PASTE, [this] { OnPaste(); });
  // Paste depends only on the entry clipboard, not on the selection.
  OnUpdateCommand(ID_EDIT_PASTE, [](CLVCmdUI& ui) { ui.Enable(!CLVEntryClipboard::Get().IsEmpty()); });
}

void ClockvalewinView::OnShortcut(uint32_t command, CLV_PasswordData* entry) {
  // The button's entry is the current one by now; the command acts on it like its menu item.
  CLVFrame* frame = GetParentFrame();
  if (frame == nullptr || entry != CurrentEntry()) return;
  // The command runs only when its update rule enables it, so a shortcut cannot run a command
  // whose menu item is greyed.
  if (frame->UpdateCommand(command).enabled) frame->RouteCommand(command);
}

void ClockvalewinView::OnFullScreen() {
  CLV_PasswordData* entry = CurrentEntry();
  ClockvalewinApp* app = ClockvalewinApp::Get();
  if (entry == nullptr || app == nullptr) return;
  const int seconds = app->Settings().secsCloseFullScreen;
  // The entry stays alive through the question, and must still be the one with the caret.
  const CLV_Ref<CLV_PasswordData> held(entry);
  CConfirmFullScreen confirm(seconds, this);
  // The dialog is modal and the caret can move while it is open, so the entry is checked again
  // before its secrets are resolved.
  if (confirm.DoModal() != IDOK || CurrentEntry() != held.Get()) return;
  QString userName;
  QString password;
  Guarded([&] {
    userName = LVResolvedField(*held, true);
    password = LVResolvedField(*held, false);
    // Any full-screen window already open is closed first, so one at most is kept in fullScreen_.
    if (fullScreen_) fullScreen_->close();
    fullScreen_ = CLVFullScreen::Show(userName, password, seconds);
  });
  // Wiped however the resolving ended.
  LVWipe(userName);
  LVWipe(password);
}

void ClockvalewinView::OnChangeMasterPassword() {
  ClockvalewinDoc* document = GetWalletDocument();
  if (document == nullptr || document->Wallet() == nullptr) return;
  CChangePasswordDlg dialog(*document->Wallet(), this);
  if (dialog.DoModal() != IDOK) return;
  document->SetModifiedFlag(true);
  RefreshFrame();
}

void ClockvalewinView::OnHideShowSecrets() {
  ClockvalewinDoc* document = GetWalletDocument();
  if (document == nullptr || document->Wallet() == nullptr) return;
  CLV_Document& wallet = *document->Wallet();
  // Flips the masking setting, which is stored in the wallet and so marks the document modified.
  wallet.SetMaskPasswords(!wallet.MaskPasswords());
  document->SetModifiedFlag(true);
  RefreshFrame();
  tree_->Redraw();
  // A revert timer still running from an earlier show would otherwise mask the secrets too early.
  revertTimer_.stop();
  ClockvalewinApp* app = ClockvalewinApp::Get();
  // -1 means no revert timer; it is also used when there is no app to read the setting from.
  const int seconds = app != nullptr ? app->Settings().secsReverttoBullets : -1;
  if (!wallet.MaskPasswords() && seconds != -1) {
    // The setting comes from the preference file: any number of seconds must give a timer.
    const int64_t milliseconds =
        std::clamp<int64_t>(int64_t{seconds} * 1000, 0, std::numeric_limits<int>::max());
    revertTimer_.start(static_cast<int>(milliseconds));
  }
}

void ClockvalewinView::OnStripeColour() {
  ClockvalewinDoc* document = GetWalletDocument();
  if (document == nullptr || document->Wallet() == nullptr) return;
  CStripeColorDlg dialog(tree_->StripeColour(), this);
  if (dialog.DoModal() != IDOK) return;
  const uint32_t stripe = dialog.Colour();
  // The wallet keeps the colour in the form LVStoredStripeColour makes of it; the tree takes the
  // colour from the dialog as it is.
  document->Wallet()->SetListColour(LVStoredStripeColour(stripe));
  tree_->SetStripeColour(stripe);
  document->SetModifiedFlag(true);
  RefreshFrame();
}

void ClockvalewinView::OnSort(int field) {
  ClockvalewinDoc* document = GetWalletDocument();
  if (document == nullptr || document->Wallet() == nullptr) return;
  CLV_Document& wallet = *document->Wallet();
  // Changes the field and keeps the direction; OnSortDescending does the reverse.
  wallet.SetSortSetting(field, wallet.SortDescending());
  document->SetModifiedFlag(true);
  RebuildList();
  RefreshFrame();
}

void ClockvalewinView::OnSortDescending() {
  ClockvalewinDoc* document = GetWalletDocument();
  if (document == nullptr || document->Wallet() == nullptr) return;
  CLV_Document& wallet = *document->Wallet();
  wallet.SetSortSetting(wallet.SortField(), !wallet.SortDescending());
  document->SetModifiedFlag(true);
  RebuildList();
  RefreshFrame();
}

void ClockvalewinView::OnOpenContainingFolder() {
  ClockvalewinDoc* document = GetWalletDocument();
  if (document == nullptr || document->GetPathName().isEmpty()) return;
  const QString folder = QFileInfo(document->GetPathName()).absolutePath();
  // Beeps when the folder cannot be opened.
  if (!CLVLauncher::OpenAddress(QUrl::fromLocalFile(folder).toString())) CLVLauncher::Beep();
}

// --- Entries --------------------------------------------------------------------------------------

void ClockvalewinView::OnDelete(bool cut) {
  ClockvalewinDoc* document = GetWalletDocument();
  if (document == nullptr || document->Wallet() == nullptr) return;
  CLV_Document& wallet = *document->Wallet();
  // The entries stay alive while the rows that point at them go.
  std::vector<CLV_Ref<CLV_PasswordData>> selected;
  for (CLV_PasswordData* entry : tree_->SelectedEntries()) selected.emplace_back(entry);
  if (selected.empty()) return;
  // The question includes the number of selected entries.
  const QString question = LVString(IDS_DELETE_ENTRIES).arg(selected.size());
  if (LVMessageBox(question, LVString(IDS_DELETE_CAPTION), MB_OKCANCEL | MB_ICONWARNING, this) != IDOK)
    return;

  CLVEntryClipboard& clipboard = CLVEntryClipboard::Get();
  // A cut starts a fresh clipboard, so it holds only this cut's entries. The clipboard is cleared
  // even when the deleting stops early.
  if (cut) clipboard.Clear();
  size_t removed = 0;
  // 64 selected entries go row by row; 65 go in one step followed by a full rebuild.
  const bool rowByRow = selected.size() <= kRowByRowRemovalLimit;
  if (rowByRow) {
    for (const CLV_Ref<CLV_PasswordData>& entry : selected) {
      // An entry open in an editor is closed there first; an editor that stays open (its user
      // cancelled) stops the deleting here, and what went already stays gone.
      if (!CloseEditorOf(entry.Get())) break;
      // Guarded reports whether its work finished; a failed delete stops the loop and leaves the
      // entry's row in place.
      const bool ok = Guarded([&] {
        if (cut) clipboard.Append(entry->Serialize());
        wallet.DeleteEntry(entry.Get());
      });
      if (!ok) break;
      ++removed;
      tree_->RemoveEntryRow(entry.Get());
      CLVViewHint hint(entry.Get());
      // This list has removed its own row already; the hint carries the entry so the other lists
      // can take its row away.
      document->UpdateAllViews(this, kLVHintRemoveRow, &hint);
    }
  } else {
    // Many entries go in one step, and every list is rebuilt once after; the step ends before
    // the first entry whose editor stays open.
    std::vector<CLV_PasswordData*> entries;
    for (const CLV_Ref<CLV_PasswordData>& entry : selected) {
      if (!CloseEditorOf(entry.Get())) break;
      entries.push_back(entry.Get());
    }
    // The entries are serialized before DeleteEntries, which removes them from the wallet.
    std::vector<std::unique_ptr<CLV_MemoryBlock>> forms;
    Guarded([&] {
      if (cut) {
        for (CLV_PasswordData* entry : entries) forms.push_back(entry->Serialize());
      }
      wallet.DeleteEntries(entries);
      // `removed` is set only after DeleteEntries returns. If the work fails it stays 0 and the
      // serialized forms are dropped.
      removed = entries.size();
    });
    if (removed != 0) {
      for (auto& form : forms) clipboard.Append(std::move(form));
    }
  }
  if (removed == 0) return;
  // Row by row, every list has already dropped its rows, so only the category menus can be out of
  // date. After the one-step delete, every list is rebuilt.
  if (rowByRow) {
    RebuildCategoryMenus();
  } else {
    document->UpdateAllViews(nullptr, kLVHintRebuild);
  }
  document->SetModifiedFlag(true);
  RefreshFrame();
}

void ClockvalewinView::OnDuplicate() {
  ClockvalewinDoc* document = GetWalletDocument();
  if (document == nullptr || document->Wallet() == nullptr) return;
  CLV_Document& wallet = *document->Wallet();
  const std::vector<CLV_PasswordData*> selected = tree_->SelectedEntries();
  if (selected.empty()) return;
  for (CLV_PasswordData* source : selected) {
    // Each copy is a new entry of this wallet that takes the data of its source.
    auto copy = std::make_unique<CLV_PasswordData>(&wallet);
    copy->CopyDataFrom(*source);
    wallet.AddEntry(std::move(copy));
  }
  // Every list is rebuilt to show the copies.
  document->UpdateAllViews(nullptr, kLVHintRebuild);
  // The copies are new entries: closing the window without saving must not lose them unasked.
  document->SetModifiedFlag(true);
  RefreshFrame();
}

void ClockvalewinView::OnCopyEntries() {
  const std::vector<CLV_PasswordData*> selected = tree_->SelectedEntries();
  if (selected.empty()) return;
  std::vector<std::unique_ptr<CLV_MemoryBlock>> forms;
  // All forms are made before the clipboard is touched, so a failed serialization leaves the
  // previous clipboard contents as they were.
  const bool ok = Guarded([&] {
    for (CLV_PasswordData* entry : selected) forms.push_back(entry->Serialize());
  });
  if (!ok) return;
  CLVEntryClipboard& clipboard = CLVEntryClipboard::Get();
  clipboard.Clear();
  for (auto& form : forms) clipboard.Append(std::move(form));
  // The frame's command states are updated at once, so Paste becomes enabled without waiting for
  // the next update.
  if (CLVFrame* frame = GetParentFrame()) frame->UpdateCommandUI();
}

void ClockvalewinView::OnPaste() {
  ClockvalewinDoc* document = GetWalletDocument();
  const CLVEntryClipboard& clipboard = CLVEntryClipboard::Get();
  if (document == nullptr || document->Wallet() == nullptr || clipboard.IsEmpty()) return;
  CLV_Document& wallet = *document->Wallet();
  // The clipboard is read and not emptied, so the same entries can be pasted again.
  for (size_t i = 0; i < clipboard.Count(); ++i) {
    auto entry = std::make_unique<CLV_PasswordData>(&wallet);
    // A form that cannot be read would only add an empty entry.
    if (!entry->Deserialize(clipboard.At(i))) continue;
    wallet.AddEntry(std::move(entry));
  }
  // Every list is rebuilt to show the pasted entries.
  document->UpdateAllViews(nullptr, kLVHintRebuild);
  document->SetModifiedFlag(true);
  RefreshFrame();
}
