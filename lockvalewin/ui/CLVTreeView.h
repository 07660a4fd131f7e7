#pragma once
// The entry list's tree: one row per shown entry of a wallet, three detail rows (web address,
// user name, password) under an expanded one. The model's rows are one flat list (an entry's
// detail rows follow its row), and this view makes the tree of it: the indentation, the expand
// buttons and the keys that open and close an entry (Right, Left, +, -, *). The rows are placed
// by arithmetic (CLVRowListView), so that nothing is kept per row and opening one entry, Expand
// All and Collapse All cost what the model does. Qt's item view supplies the keyboard and the
// multiple selection (Ctrl toggles a row, Shift selects a range from the last plain or Ctrl
// click); this class adds what the wallet window needs beyond that:
// - rows drawn by CLVEntryRowDelegate, with dotted tree lines and square expand buttons;
// - up to four shortcut buttons at the right end of each entry row that run their command with
//   one click (ShortcutCommand), with tooltips;
// - a selected detail row stands for its entry (SelectedEntries);
// - Tab and Shift+Tab move through the entries in case-insensitive text order, or hand the
//   focus to the search box (TabToSearchBox) when `listTabBehavior` is 1; Ctrl+Tab is left to
//   the window, where it moves the focus to the next control;
// - the list font size of the settings (`listFontSize` 1-6 = 8-13 points).
// The window that shows the list owns the wallet; the tree only reads it.

#include <cstdint>
#include <memory>
#include <vector>

#include "ui/CLVEntryRowDelegate.h"
#include "ui/CLVEntryTreeModel.h"
#include "ui/CLVRowListView.h"
#include "wallet/CLV_EntryListStamp.h"

class CAppSettings;
class CLV_Document;
class CLV_PasswordData;

class CLVTreeView : public CLVRowListView {
  Q_OBJECT

 public:
  explicit CLVTreeView(QWidget* parent = nullptr);
  ~CLVTreeView() override;

  // The settings record the list follows (not owned; a default record until set). Changes show
  // on the next redraw; the font follows on ApplyListFont.
  void SetSettings(const CAppSettings* settings);
  const CAppSettings& Settings() const { return *settings_; }
  // The wallet whose shown entries are listed (not owned); rebuilds the list.
  void SetDocument(CLV_Document* document);
  CLV_Document* Document() const { return model_->Document(); }
  CLVEntryTreeModel* EntryModel() const { return model_; }
  CLVEntryRowDelegate* RowDelegate() const { return delegate_; }

  // Sorts the wallet's entries with its sort setting and shows its shown list anew: every row
  // collapsed, nothing selected. The search is not run again.
  void RebuildList();
  // Takes away the row of an entry that left the wallet; false when the list has none.
  bool RemoveEntryRow(const CLV_PasswordData* entry);
  // Redraws every visible row (after the hide flag, the stripe colour or a setting changed).
  void Redraw();

  // The stripe colour behind unselected entry rows (0x00RRGGBB, or kLVNoStripes).
  void SetStripeColour(uint32_t stripe);
  uint32_t StripeColour() const { return delegate_->StripeColour(); }

  // Makes the font for `listFontSize` when it changed since the last call (or none was made),
  // sets it and with it the row height.
  void ApplyListFont();
  // 8 to 13 points for the size codes 1 to 6, 10 for any other code.
  static int ListFontPoints(int sizeCode);

  // --- Selection ----------------------------------------------------------------------------
  // The entries of the selected rows in list order; a selected detail row stands for its entry,
  // and an entry counts once however many of its rows are selected.
  std::vector<CLV_PasswordData*> SelectedEntries() const;
  int SelectedCount() const { return static_cast<int>(SelectedEntryRows().size()); }
  // The first selected entry row, and the next one after a row (its entry row for a detail row).
  QModelIndex FirstSelected() const;
  QModelIndex NextSelected(const QModelIndex& after) const;
  // The entry of the row with the caret (an entry or a detail row), or null.
  CLV_PasswordData* CurrentEntry() const;
  // The caret row's detail kind: 0 on an entry row.
  int CurrentDetailKind() const;
  // Makes the entry's row the caret and the only selected row; false when it has no row.
  bool SelectEntry(const CLV_PasswordData* entry);
  void ClearSelection();
  // Every visible row selected.
  void SelectAll() { selectAll(); }

  // --- Expanding ----------------------------------------------------------------------------
  // Whether an entry row shows its detail rows; false for detail rows.
  bool IsExpanded(const QModelIndex& index) const;
  // Opens or closes an entry row, as its expand button does; detail rows are left alone. What
  // the selection means stays: the new detail rows come in unselected, and a caret on a closed
  // entry's detail row moves to the entry row (selected when the caret's row was).
  void Expand(const QModelIndex& index);
  void Collapse(const QModelIndex& index);
  // Collapses every entry row and discards all detail rows / expands every entry row. The
  // selected rows, the caret and the entry at the top of the list stay (see the definitions).
  void CollapseAll();
  void ExpandAll();
  // Where an entry row's text starts (past its expand button) and a detail row's (one step
  // further in), from the left of the list's column.
  int RowIndent(const QModelIndex& index) const;

  QRect visualRect(const QModelIndex& index) const override;

  // --- Shortcut buttons ---------------------------------------------------------------------
  // The command of the shortcut button under the point (viewport coordinates) and its
  // rectangle, or -1 when the point is on no button.
  int ShortcutAt(const QPoint& point, QRect* rect = nullptr) const;
  // The rectangle of an entry row's button for that command (viewport coordinates); empty when
  // the row has no such button or is not laid out.
  QRect ShortcutRect(const QModelIndex& row, uint32_t command) const;

  // --- Tab order ----------------------------------------------------------------------------
  // Moves the caret to the next (or previous) entry in case-insensitive order of the rows'
  // texts, as the Tab key does; a caret on a detail row stays.
  void MoveCaretInTextOrder(bool backwards);
  // The entry rows in that order (sorted once after each rebuild).
  const std::vector<int>& TextOrder() const;

 signals:
  // A shortcut button was clicked: the window runs the command (32785 Launch Web Address, 32771
  // Copy User Name, 32772 Copy Password, 32786 Auto-Type) for the entry, which is now current.
  void ShortcutCommand(uint32_t command, CLV_PasswordData* entry);
  // Tab in the list while `listTabBehavior` is 1: the window gives the search box the focus.
  void TabToSearchBox();
  // A row was double-clicked (not on a shortcut button): open the entry in the editor, with the
  // field of the detail kind (0 for an entry row) in front.
  void OpenEntryRequested(CLV_PasswordData* entry, int detailKind);
  // The selection or the caret changed.
  void EntrySelectionChanged();

 protected:
  bool event(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event = nullptr) const override;
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

 private:
  // The selected entry rows, ascending.
  std::vector<int> SelectedEntryRows() const;
  QStyleOptionViewItem RowOption(const QModelIndex& index) const;
  // The entry row under a point when the point is on its expand button's column, else invalid.
  QModelIndex ExpandButtonAt(const QPoint& point) const;
  void ToggleExpanded(const QModelIndex& entryRow);
  // What the user sees of the list before Expand All or Collapse All, and the selection, the
  // caret and that view again after their reset.
  struct ShownPlace {
    int topEntry = -1;
    bool caretInSight = false;
  };
  ShownPlace ShownPlaceNow() const;
  void RestoreAfterReset(const QItemSelection& selected, const QModelIndex& caret, const ShownPlace& shown);
  void InvalidateTextOrder() { textOrderSorted_ = false; }
  void ReleasePressedButton();
  // The tree lines and the expand button of a row in its indentation.
  void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const;

  // The all-entries list as the last rebuild left it in sort order, and the wallet and sort
  // setting of that moment. While the list still matches, it is still in order, and a shown list
  // that holds its entries in its order is too: the rebuild after a search keystroke then
  // compares no entries at all, and its cost follows the result, not the wallet.
  struct SortedList {
    const CLV_Document* document = nullptr;
    uint32_t sortSetting = 0;
    CLV_EntryListStamp stamp;
  };
  bool StillInSortOrder(const CLV_Document& document) const;
  void RememberSortOrder(const CLV_Document& document);
  void ForgetSortOrder();

  SortedList sortedAll_;
  std::unique_ptr<CAppSettings> defaultSettings_;
  const CAppSettings* settings_;
  CLVEntryTreeModel* model_;
  CLVEntryRowDelegate* delegate_;
  QFont baseFont_;
  bool listFontMade_ = false;
  int listFontCode_ = 3;
  // The shortcut button held down by the left mouse button: its row and command.
  QPersistentModelIndex pressedRow_;
  uint32_t pressedCommand_ = 0;
  // The release that ends a double click on a shortcut button does nothing.
  bool swallowRelease_ = false;
  // Expand All and Collapse All reset the model over the same entries: the Tab order stays.
  bool resettingDetails_ = false;
  mutable std::vector<int> textOrder_;
  mutable std::vector<int> textOrderPosition_;
  mutable bool textOrderSorted_ = false;
};
