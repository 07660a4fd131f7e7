#pragma once
// The wallet window's entry list: the wallet's shown entries in an entry tree (CLVTreeView),
// the commands that act on the list's selection (copying and launching, deleting, duplicating,
// cutting, copying and pasting entries, categories, sorting, hiding secrets, stripes), the search
// that the toolbar's search box drives, and the category menus. The list never owns entries: it
// shows the wallet's shown list, which the search builds and the sort orders.

#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <vector>

#include "framework/CLVView.h"
#include "ui/CLVViewPrinting.h"
#include "wallet/CLV_EntryListStamp.h"

class CLV_Document;
class CLV_PasswordData;
class CLVFullScreen;
class CLVTreeView;
class CMainFrame;
class ClockvalewinDoc;
class QMenu;

// Carries the entry whose row the other lists of the same wallet take away (hint 2).
class CLVViewHint : public QObject {
  Q_OBJECT

 public:
  explicit CLVViewHint(const CLV_PasswordData* entry) : entry_(entry) {}
  const CLV_PasswordData* Entry() const { return entry_; }

 private:
  const CLV_PasswordData* entry_;
};

class ClockvalewinView : public CLVView {
  Q_OBJECT

 public:
  enum SearchMode : int { kSearchByText = 0, kSearchByCategory = 1 };

  explicit ClockvalewinView(QWidget* parent = nullptr);
  ~ClockvalewinView() override;

  ClockvalewinDoc* GetWalletDocument() const;
  CMainFrame* GetMainFrame() const;
  void OnInitialUpdate() override;
  void OnUpdate(CLVView* sender, intptr_t hint, QObject* hintObject) override;

  CLVTreeView* Tree() const { return tree_; }
  // The entry of the row with the caret, or null.
  CLV_PasswordData* CurrentEntry() const;
  // Makes the row of the first shown entry with that title the only selected one; false when none.
  bool SelectTitle(const QString& title);
  // The titles of the list's entry rows, in list order.
  QStringList RowTitles() const;
  CLVFullScreen* FullScreenWindow() const;

  // The counts for the status bar: all, shown and selected entries.
  QString CountsText() const;
  int SearchMode() const { return searchMode_; }
  // The category names behind the menus' category items, index i for ids 2000/10000/18000 + i.
  const QStringList& CategoryNames() const { return categoryNames_; }
  QMenu* ContextMenu() const { return contextMenu_; }
  QMenu* SearchMenu() const { return searchMenu_; }
  QTimer& RevertToBulletsTimer() { return revertTimer_; }
  QTimer& SearchTimer() { return searchTimer_; }
  bool FocusSearchBoxOnActivation() const { return focusSearchOnActivation_; }

  // The search box's text changed (made by the user).
  void OnSearchText(const QString& text);
  // The frame became active or stopped being active.
  void OnFrameActivated(bool active);

  // Opens the entry in an editor, or brings up the editor that has it open already. The owner
  // window (this one, disabled while the editor is open) follows `listEditBehavior` and Ctrl.
  void OpenEntry(CLV_PasswordData* entry, int detailKind);
  // Asks the editor of the entry, if one is open, to close; false when it refuses.
  bool CloseEditorOf(CLV_PasswordData* entry);

  // Printing (Print, Print Direct) of this list.
  CLVViewPrinting& Printing() { return printing_; }

  // Sorts the wallet and shows its shown list anew (the search is not run again).
  void RebuildList();
  // The same, keeping the selected entries selected and the entry with the caret current (where
  // they are still shown), as after an editor saved an entry: the user goes on where he was.
  void RebuildListKeepingSelection();
  // The category items of the main menu, the context menu and the search menu, from the wallet.
  void RebuildCategoryMenus();

 signals:
  // The list was rebuilt (by a search, a sort, a change of the wallet).
  void ListRebuilt();

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void RegisterCommands();
  void RegisterEntryCommands();
  void RegisterEditingCommands();
  void OnNewEntry();
  void OnOpenEntries();
  // The window an editor opened now disables: this one or none, by the setting and Ctrl.
  CLVFrame* EditorOwner() const;
  void RegisterCategoryCommands();
  void RegisterPrintCommands();
  void BuildContextMenu();
  void BuildSearchMenu();
  void OnSelectionChanged();
  void RefreshFrame();
  void ShowContextMenu(const QPoint& viewportPoint, bool fromKeyboard);

  // Entry commands.
  void OnDelete(bool cut);
  void OnDuplicate();
  void OnCopyEntries();
  void OnPaste();
  void OnHideShowSecrets();
  void OnStripeColour();
  void OnSort(int field);
  void OnSortDescending();
  void OnFullScreen();
  void OnChangeMasterPassword();
  void OnOpenContainingFolder();
  void OnShortcut(uint32_t command, CLV_PasswordData* entry);

  // Categories and search.
  void AssignCategory(const QString& name);
  void OnNewCategory();
  void OnRenameCategory(int index);
  void OnShowCategory(int index);
  void OnShowUncategorised();
  // Shows the entries of that category (the empty name: those without one) and names it in
  // the search box.
  void ShowCategoryNamed(const QString& name);
  void OnShowAll();
  void SetSearchMode(int mode);
  // The wallet's categories changed: open editors fill their category lists anew.
  void RefreshEditorCategories();

  CLVTreeView* tree_;
  QMenu* contextMenu_ = nullptr;
  QMenu* contextAssignMenu_ = nullptr;
  QMenu* searchMenu_ = nullptr;
  QStringList categoryNames_;
  // The wallet's entries when its category list was last made: while they match, the list
  // (made from their categories alone) is still right and the rebuild after a search keystroke
  // does not read every entry again.
  const CLV_Document* categoriesOf_ = nullptr;
  CLV_EntryListStamp categoriesStamp_;
  int searchMode_ = kSearchByText;
  bool focusSearchOnActivation_ = false;
  bool firstActivationPending_ = false;
  // 35: shown secrets go back to bullets. 36: the list is rebuilt after the search text settled.
  QTimer revertTimer_;
  QTimer searchTimer_;
  QPointer<CLVFullScreen> fullScreen_;
  CLVViewPrinting printing_{*this};
};
