// The wallet list's categories and search: assigning, renaming and showing categories, showing
// everything again, and the search menu's marks.

#include "framework/CLVCommandIds.h"
#include "framework/CLVStrings.h"
#include "ui/CLVEditEntryView.h"
#include "ui/CLVToolbarSearchControl.h"
#include "ui/CLVTreeView.h"
#include "ui/CMainFrame.h"
#include "ui/CNewCategory.h"
#include "ui/ClockvalewinDoc.h"
#include "ui/ClockvalewinView.h"
#include "ui/LVCommands.h"
#include "ui/LVGuarded.h"
#include "ui/LVStringIds.h"
#include "ui/SecureText.h"
#include "wallet/CLV_Document.h"
#include "wallet/CLV_PasswordData.h"

// Binds the category and search commands to their handlers and their enable and check rules. Each
// id range maps an id to an index into categoryNames_ by subtracting the range's first id, so
// ID_SHOW_CATEGORY_FIRST + 3 shows categoryNames_[3].
void ClockvalewinView::RegisterCategoryCommands() {
  auto hasSelection = [this](CLVCmdUI& ui) { ui.Enable(tree_->selectionModel()->hasSelection()); };
  auto always = [](CLVCmdUI& ui) { ui.Enable(true); };
  OnCommand(ID_NEW_CATEGORY, [this] { OnNewCategory(); });
  OnCommand(ID_NO_CATEGORY, [this] { AssignCategory(QString()); });
  OnCommandRange(ID_ASSIGN_CATEGORY_FIRST, ID_ASSIGN_CATEGORY_LAST, [this](uint32_t id) {
    const auto index = static_cast<qsizetype>(id - ID_ASSIGN_CATEGORY_FIRST);
    // The range can hold more ids than the wallet has categories; an id past the end of
    // categoryNames_ does nothing.
    if (index < categoryNames_.size()) AssignCategory(categoryNames_[index]);
  });
  // New Category and No Category act on the selected entries, so they are enabled only while rows
  // are selected.
  for (uint32_t id : {ID_NEW_CATEGORY, ID_NO_CATEGORY}) OnUpdateCommand(id, hasSelection);
  OnUpdateCommandRange(ID_ASSIGN_CATEGORY_FIRST, ID_ASSIGN_CATEGORY_LAST, hasSelection);

  OnCommandRange(ID_RENAME_CATEGORY_FIRST, ID_RENAME_CATEGORY_LAST,
                 [this](uint32_t id) { OnRenameCategory(static_cast<int>(id - ID_RENAME_CATEGORY_FIRST)); });
  // Rename and Show stay enabled for every id; their handlers drop an index that has no category
  // name.
  OnUpdateCommandRange(ID_RENAME_CATEGORY_FIRST, ID_RENAME_CATEGORY_LAST, always);
  OnCommandRange(ID_SHOW_CATEGORY_FIRST, ID_SHOW_CATEGORY_LAST,
                 [this](uint32_t id) { OnShowCategory(static_cast<int>(id - ID_SHOW_CATEGORY_FIRST)); });
  OnUpdateCommandRange(ID_SHOW_CATEGORY_FIRST, ID_SHOW_CATEGORY_LAST, always);

  OnCommand(ID_SHOW_UNCATEGORISED, [this] { OnShowUncategorised(); });
  OnCommand(ID_SHOW_ALL, [this] { OnShowAll(); });
  for (uint32_t id : {ID_SHOW_UNCATEGORISED, ID_SHOW_ALL}) OnUpdateCommand(id, always);
  // Both text-mode ids switch the search back to text and carry the check mark while text mode is
  // on.
  for (uint32_t id : {ID_SEARCH_MODE_TEXT, ID_SEARCH_MODE_TEXT_2}) {
    OnCommand(id, [this] { SetSearchMode(kSearchByText); });
    OnUpdateCommand(id, [this](CLVCmdUI& ui) { ui.SetCheck(searchMode_ == kSearchByText); });
  }
  // The radio marks only show the search mode.
  OnUpdateCommand(ID_SEARCH_RADIO_TEXT, [this](CLVCmdUI& ui) {
    ui.Enable(false);
    ui.SetCheck(searchMode_ == kSearchByText);
  });
  OnUpdateCommand(ID_SEARCH_RADIO_CATEGORY, [this](CLVCmdUI& ui) {
    ui.Enable(false);
    ui.SetCheck(searchMode_ == kSearchByCategory);
  });
}

// Gives each selected entry the category `name`; the empty name clears it. Open editors refill
// their lists before the menus are rebuilt, so a new name appears in both.
void ClockvalewinView::AssignCategory(const QString& name) {
  ClockvalewinDoc* document = GetWalletDocument();
  if (document == nullptr || document->Wallet() == nullptr) return;
  const CLV_String category = LVCoreString(name);
  bool changed = false;
  Guarded([&] {
    for (CLV_PasswordData* entry : tree_->SelectedEntries()) {
      // Equal bytes count as no change, so an entry already in that category neither changes nor
      // marks the wallet modified.
      if (entry->Category().IsEqualBytes(category)) continue;
      entry->SetField(kLVFieldCategory, category);
      changed = true;
    }
  });
  // Assigning "Bank" to two entries already in "Bank" leaves `changed` false: nothing is refreshed
  // and the wallet stays unmodified.
  if (!changed) return;
  RefreshEditorCategories();
  RebuildCategoryMenus();
  document->SetModifiedFlag(true);
  RefreshFrame();
  tree_->Redraw();
}

void ClockvalewinView::OnNewCategory() {
  // With nothing selected there is nothing to assign, so the dialog is not shown.
  if (tree_->SelectedCount() == 0) return;
  CNewCategory dialog(this);
  if (dialog.DoModal() != IDOK) return;
  AssignCategory(dialog.Name());
}

void ClockvalewinView::OnRenameCategory(int index) {
  ClockvalewinDoc* document = GetWalletDocument();
  if (document == nullptr || document->Wallet() == nullptr || index < 0 || index >= categoryNames_.size())
    return;
  const QString oldName = categoryNames_[index];
  CNewCategory dialog(this, oldName, IDS_RENAME_CATEGORY_PROMPT, IDS_RENAME_CATEGORY_CAPTION);
  // A cancelled dialog or an empty new name leaves the category as it was.
  if (dialog.DoModal() != IDOK || dialog.Name().isEmpty()) return;
  // Renames the category in the wallet's category list; the menus are rebuilt from that list
  // below.
  document->Wallet()->Categories().RenameCategory(LVCoreString(oldName), LVCoreString(dialog.Name()));
  RefreshEditorCategories();
  // The list shows the renamed category's entries as they were; the search box names them by
  // their new category.
  CMainFrame* frame = GetMainFrame();
  if (searchMode_ == kSearchByCategory && frame != nullptr && frame->SearchBox() != nullptr &&
      frame->SearchBox()->SearchText() == oldName) {
    frame->SearchBox()->SetSearchText(dialog.Name(), false);
  }
  RebuildCategoryMenus();
  document->SetModifiedFlag(true);
  RefreshFrame();
  tree_->Redraw();
}

void ClockvalewinView::OnShowCategory(int index) {
  // Indexes outside categoryNames_ are ignored, because the range can hold more ids than there are
  // names.
  if (index < 0 || index >= categoryNames_.size()) return;
  ShowCategoryNamed(categoryNames_[index]);
}

void ClockvalewinView::OnShowUncategorised() {
  // The entries without a category are the category with the empty name: the search box says
  // so by being empty, rather than keeping a search the list no longer shows.
  ShowCategoryNamed(QString());
}

void ClockvalewinView::ShowCategoryNamed(const QString& name) {
  ClockvalewinDoc* document = GetWalletDocument();
  if (document == nullptr || document->Wallet() == nullptr) return;
  // The wallet builds its shown list from that category. RebuildList below only sorts and shows
  // that list and does not run the search again.
  Guarded([&] { document->Wallet()->ShowCategory(LVCoreString(name), false); });
  SetSearchMode(kSearchByCategory);
  if (CMainFrame* frame = GetMainFrame(); frame != nullptr && frame->SearchBox() != nullptr) {
    // The box shows the category name; for the uncategorised case it is left empty.
    frame->SearchBox()->SetSearchText(name, !name.isEmpty());
  }
  RebuildList();
}

void ClockvalewinView::OnShowAll() {
  ClockvalewinDoc* document = GetWalletDocument();
  if (document == nullptr || document->Wallet() == nullptr) return;
  // Every entry is shown again.
  Guarded([&] { document->Wallet()->ShowAll(); });
  SetSearchMode(kSearchByText);
  // The search box would otherwise name a search the list no longer shows.
  if (CMainFrame* frame = GetMainFrame(); frame != nullptr && frame->SearchBox() != nullptr) {
    frame->SearchBox()->SetSearchText(QString(), false);
  }
  RebuildList();
}

// Every open editor of this document refills its category list, so the list matches the wallet
// after an assign or a rename.
void ClockvalewinView::RefreshEditorCategories() {
  ClockvalewinDoc* document = GetWalletDocument();
  if (document == nullptr) return;
  for (CLVEditEntryView* editor : CLVEditEntryView::Editors(*document)) editor->RefillCategories();
}
