/*
 * Shows a wallet's entries in a tree list and keeps that list in step with the document. Search
 * text filters the wallet at once, but the list is rebuilt only when a single-shot timer fires, so
 * fast typing rebuilds it once. Document hints arrive through OnUpdate, which decides between a
 * plain rebuild, a rebuild that keeps the selection, the removal of one row, or a fresh start with
 * another wallet. RebuildList notices when the document holds a different wallet and resets
 * search, timers and the full-screen window. The context, search and category menus are made from
 * the parent frame's shared actions, so OnInitialUpdate has to run once the view sits in its
 * frame. After that, RebuildCategoryMenus refills the category items on every rebuild.
 */
#include "ui/ClockvalewinView.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>
#include <filesystem>

#include "framework/CLVCommandIds.h"
#include "framework/CLVStrings.h"
#include "runtime/CLV_Exception.h"
#include "ui/CLVEditEntryView.h"
#include "ui/CLVEntryClipboard.h"
#include "ui/CLVEntryTreeModel.h"
#include "ui/CLVFullScreen.h"
#include "ui/CLVToolbarSearchControl.h"
#include "ui/CLVTreeView.h"
#include "ui/CMainFrame.h"
#include "ui/ClockvalewinApp.h"
#include "ui/ClockvalewinDoc.h"
#include "ui/LVCommands.h"
#include "ui/LVGuarded.h"
#include "ui/LVStringIds.h"
#include "ui/SecureText.h"
#include "wallet/CLV_Document.h"
#include "wallet/CLV_PasswordData.h"

// The tree fills the view with no margins and takes the view's keyboard focus. Both the tree and
// its viewport are watched by eventFilter, so keys and context-menu requests reach this view
// first.
ClockvalewinView::ClockvalewinView(QWidget* parent) : CLVView(parent), tree_(new CLVTreeView) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tree_);
  setFocusProxy(tree_);
  tree_->setContextMenuPolicy(Qt::NoContextMenu);
  tree_->viewport()->setContextMenuPolicy(Qt::NoContextMenu);
  tree_->installEventFilter(this);
  tree_->viewport()->installEventFilter(this);

  // Both timers are single-shot, so each start only moves the one pending timeout. The revert
  // timer calls OnHideShowSecrets; the search timer rebuilds the list.
  revertTimer_.setObjectName(QStringLiteral("timer%1").arg(kLVTimerRevertToBullets));
  revertTimer_.setSingleShot(true);
  connect(&revertTimer_, &QTimer::timeout, this, [this] { OnHideShowSecrets(); });
  searchTimer_.setObjectName(QStringLiteral("timer%1").arg(kLVTimerSearch));
  searchTimer_.setSingleShot(true);
  connect(&searchTimer_, &QTimer::timeout, this, [this] { RebuildList(); });

  connect(tree_, &CLVTreeView::EntrySelectionChanged, this, [this] { OnSelectionChanged(); });
  // Queued, so that the shortcut command or the opened entry is handled from the event loop, after
  // the tree has returned from handling the input that raised it.
  connect(tree_, &CLVTreeView::ShortcutCommand, this, &ClockvalewinView::OnShortcut, Qt::QueuedConnection);
  // Tab leaves the list for the frame's search field; if there is no frame or no search box,
  // nothing happens.
  connect(tree_, &CLVTreeView::TabToSearchBox, this, [this] {
    CMainFrame* frame = GetMainFrame();
    if (frame != nullptr && frame->SearchBox() != nullptr)
      frame->SearchBox()->Edit()->setFocus(Qt::TabFocusReason);
  });
  connect(tree_, &CLVTreeView::OpenEntryRequested, this, &ClockvalewinView::OpenEntry, Qt::QueuedConnection);
  RegisterCommands();
  RegisterEditingCommands();
  RegisterEntryCommands();
  RegisterCategoryCommands();
  RegisterPrintCommands();
}

// A full-screen window that is still open is closed together with the view.
ClockvalewinView::~ClockvalewinView() {
  if (fullScreen_) fullScreen_->close();
}

ClockvalewinDoc* ClockvalewinView::GetWalletDocument() const {
  return qobject_cast<ClockvalewinDoc*>(GetDocument());
}

CMainFrame* ClockvalewinView::GetMainFrame() const {
  return qobject_cast<CMainFrame*>(GetParentFrame());
}

void ClockvalewinView::RefreshFrame() {
  if (CLVFrame* frame = GetParentFrame()) {
    frame->OnUpdateFrameTitle();
    frame->UpdateCommandUI();
  }
}

// Runs once the view is in its frame. It sets up settings and the list font, optionally touches
// the file, builds the menus from the frame's actions, then shows every entry and fills the list.
void ClockvalewinView::OnInitialUpdate() {
  ClockvalewinApp* app = ClockvalewinApp::Get();
  if (app != nullptr) tree_->SetSettings(&app->Settings());
  tree_->ApplyListFont();
  ClockvalewinDoc* document = GetWalletDocument();
  if (app != nullptr && app->Settings().updateLastModifiedOnOpen && document != nullptr &&
      !document->GetPathName().isEmpty()) {
    // Uses the error_code overload, so a file whose time cannot be set (read-only, for example) is
    // left as it is without an exception.
    std::error_code ignored;
    std::filesystem::last_write_time(document->GetPathName().toStdString(),
                                     std::filesystem::file_time_type::clock::now(), ignored);
  }
  BuildContextMenu();
  BuildSearchMenu();
  tree_->EntryModel()->SetDetailLabels(LVString(IDS_LABEL_WEB_ADDRESS), LVString(IDS_LABEL_USER_NAME),
                                       LVString(IDS_LABEL_PASSWORD));
  if (document != nullptr && document->Wallet() != nullptr) {
    // The entries' texts are folded for the search by the first search that reads them, not
    // here: a wallet opened only to look something up or to copy a password never pays for it.
    Guarded([&] { document->Wallet()->ShowAll(); });
    RebuildList();
  }
  // Until the first activation, a deactivation must not overwrite the focus choice. With the
  // setting equal to 1, the search field gets focus on the first activation; otherwise the list
  // does.
  firstActivationPending_ = true;
  focusSearchOnActivation_ = app != nullptr && app->Settings().intialDocFocus == 1;
  if (app != nullptr) app->RestartIdleTimer();
}

void ClockvalewinView::OnUpdate(CLVView* sender, intptr_t hint, QObject* hintObject) {
  if (sender == this) return;
  switch (hint) {
    // A font change applies the list font and then falls through to the rebuild.
    case kLVHintFontAndRebuild:
      tree_->ApplyListFont();
      [[fallthrough]];
    case kLVHintRebuild:
      // A rebuild caused by the entry editor keeps the current and selected rows; any other
      // sender's rebuild starts the list without a selection.
      if (qobject_cast<CLVEditEntryView*>(sender) != nullptr) {
        RebuildListKeepingSelection();
      } else {
        RebuildList();
      }
      break;
    case kLVHintNewWallet:
      // The list lets go of the old wallet first, so that it starts afresh with the new one.
      tree_->SetDocument(nullptr);
      RebuildList();
      break;
    case kLVHintRemoveRow:
      // A hint object that is not a CLVViewHint removes no row, but the category menus are still
      // rebuilt.
      if (auto* removed = qobject_cast<CLVViewHint*>(hintObject)) tree_->RemoveEntryRow(removed->Entry());
      RebuildCategoryMenus();
      break;
    default:
      break;
  }
  // Every hint from another view refreshes the title, including hints this switch does not handle.
  if (CLVFrame* frame = GetParentFrame()) frame->OnUpdateFrameTitle();
}

void ClockvalewinView::RebuildList() {
  // Any pending delayed rebuild is cancelled, because this call already does its work.
  searchTimer_.stop();
  ClockvalewinDoc* document = GetWalletDocument();
  CLV_Document* wallet = document != nullptr ? document->Wallet() : nullptr;
  if (tree_->Document() != wallet) {
    // Another wallet came into the document (a new wallet in this window): it starts unfiltered,
    // and nothing of the old one may act on it or stay on screen.
    revertTimer_.stop();
    if (fullScreen_) fullScreen_->close();
    if (wallet != nullptr) {
      Guarded([&] { wallet->ShowAll(); });
      tree_->SetStripeColour(LVStripeColourOf(wallet->ListColour()));
    }
    // The search mode goes back to text, and the search box is emptied so that no old filter text
    // shows over the unfiltered list.
    SetSearchMode(kSearchByText);
    if (CMainFrame* frame = GetMainFrame(); frame != nullptr && frame->SearchBox() != nullptr) {
      frame->SearchBox()->SetSearchText(QString(), false);
    }
    tree_->SetDocument(wallet);
  }
  Guarded([&] { tree_->RebuildList(); });
  RebuildCategoryMenus();
  if (CMainFrame* frame = GetMainFrame()) frame->UpdateStatus();
  // Listeners are told only after the list, the category menus and the status line are all up to
  // date.
  emit ListRebuilt();
}

void ClockvalewinView::RebuildListKeepingSelection() {
  // Held, so that an entry removed meanwhile is only looked for, never touched.
  std::vector<CLV_Ref<CLV_PasswordData>> selected;
  for (CLV_PasswordData* entry : tree_->SelectedEntries()) selected.emplace_back(entry);
  const CLV_Ref<CLV_PasswordData> current(tree_->CurrentEntry());
  RebuildList();
  CLVEntryTreeModel* model = tree_->EntryModel();
  QItemSelectionModel* selection = tree_->selectionModel();
  // The current row is restored without changing the selection and scrolled into view. Then each
  // previously selected entry that is still shown is selected again; entries now filtered out or
  // removed give an invalid index and are skipped.
  if (const QModelIndex row = current ? model->IndexOfEntry(current.Get()) : QModelIndex(); row.isValid()) {
    selection->setCurrentIndex(row, QItemSelectionModel::NoUpdate);
    tree_->scrollTo(row);
  }
  for (const CLV_Ref<CLV_PasswordData>& entry : selected) {
    if (const QModelIndex row = model->IndexOfEntry(entry.Get()); row.isValid())
      selection->select(row, QItemSelectionModel::Select);
  }
}

CLV_PasswordData* ClockvalewinView::CurrentEntry() const {
  return tree_->CurrentEntry();
}

// Walks the shown rows in order and selects the first one whose primary text equals the title
// exactly, so with duplicate titles the first one wins. The result is SelectEntry's; false when no
// row matches.
bool ClockvalewinView::SelectTitle(const QString& title) {
  CLVEntryTreeModel* model = tree_->EntryModel();
  for (int row = 0; row < model->EntryCount(); ++row) {
    if (model->PrimaryText(model->EntryIndex(row)) == title) return tree_->SelectEntry(model->EntryAt(row));
  }
  return false;
}

// The primary texts of the shown rows, in display order.
QStringList ClockvalewinView::RowTitles() const {
  QStringList titles;
  CLVEntryTreeModel* model = tree_->EntryModel();
  for (int row = 0; row < model->EntryCount(); ++row)
    titles.append(model->PrimaryText(model->EntryIndex(row)));
  return titles;
}

CLVFullScreen* ClockvalewinView::FullScreenWindow() const {
  return fullScreen_.data();
}

// Counts all entries in the wallet against the shown rows and the selected rows. For example, 10
// entries with 3 shown by a search and 1 selected give "10, 3, 1". A wallet with exactly one entry
// uses its own text, which is given only the shown and selected counts.
QString ClockvalewinView::CountsText() const {
  ClockvalewinDoc* document = GetWalletDocument();
  if (document == nullptr || document->Wallet() == nullptr) return {};
  const uint32_t all = document->Wallet()->AllEntries().Count();
  const int shown = tree_->EntryModel()->EntryCount();
  const int selected = tree_->SelectedCount();
  if (all == 1) return LVString(IDS_STATUS_ONE_ENTRY).arg(shown).arg(selected);
  return LVString(IDS_STATUS_ENTRIES).arg(all).arg(shown).arg(selected);
}

// A change of selection counts as activity, so the idle timer starts over. The status line and the
// command states follow the new selection.
void ClockvalewinView::OnSelectionChanged() {
  if (ClockvalewinApp* app = ClockvalewinApp::Get()) app->RestartIdleTimer();
  if (CMainFrame* frame = GetMainFrame()) {
    frame->UpdateStatus();
    frame->UpdateCommandUI();
  }
}

// --- Search -------------------------------------------------------------------------------------

void ClockvalewinView::OnSearchText(const QString& text) {
  ClockvalewinDoc* document = GetWalletDocument();
  if (document == nullptr || document->Wallet() == nullptr) return;
  CLV_Document& wallet = *document->Wallet();
  // The wallet's filter is changed at once, so the wallet and the list can differ until the search
  // timer fires and rebuilds the list.
  SetSearchMode(kSearchByText);
  Guarded([&] {
    if (text.isEmpty()) {
      wallet.ShowAll();
    } else {
      wallet.SearchText(LVCoreString(text), false);
    }
  });
  // Typing quickly rebuilds the list once, when the text has settled: each change starts the
  // whole delay over.
  searchTimer_.start(kLVSearchDelayMs);
}

// The frame's command states are refreshed so that the search menu's radio marks follow the mode.
void ClockvalewinView::SetSearchMode(int mode) {
  searchMode_ = mode;
  if (CLVFrame* frame = GetParentFrame()) frame->UpdateCommandUI();
}

// --- Activation and focus -----------------------------------------------------------------------

void ClockvalewinView::OnFrameActivated(bool active) {
  CMainFrame* frame = GetMainFrame();
  QWidget* searchField =
      frame != nullptr && frame->SearchBox() != nullptr ? frame->SearchBox()->Edit() : nullptr;
  // On activation, focus goes to the search field when the flag asks for it and the field exists;
  // otherwise it goes to the list.
  if (active) {
    if (focusSearchOnActivation_ && searchField != nullptr) {
      searchField->setFocus(Qt::ActiveWindowFocusReason);
    } else {
      tree_->setFocus(Qt::ActiveWindowFocusReason);
    }
    // From here on, deactivations record where focus was.
    firstActivationPending_ = false;
  } else if (!firstActivationPending_ && frame != nullptr) {
    // The window's focus widget outlives its activation: it says where the user left off.
    focusSearchOnActivation_ = searchField != nullptr && frame->focusWidget() == searchField;
  }
}

// --- Context menu -------------------------------------------------------------------------------

void ClockvalewinView::contextMenuEvent(QContextMenuEvent* event) {
  // ShowContextMenu works in viewport coordinates, so the view's point is mapped into the tree's
  // viewport.
  const QPoint point = tree_->viewport()->mapFrom(this, event->pos());
  ShowContextMenu(point, event->reason() == QContextMenuEvent::Keyboard);
  event->accept();
}

bool ClockvalewinView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched == tree_) {
    // The keyboard's ways to the context menu. Where the window system turns the Menu key into a
    // context-menu request of its own, the menu is open by the time the key arrives.
    const auto* key = static_cast<QKeyEvent*>(event);
    // The keypad flag is dropped, so keypad Enter and Return count the same.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if ((key->key() == Qt::Key_Menu && modifiers == Qt::NoModifier) ||
        (key->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
      // The key is consumed even when the menu is already showing, so it is not opened twice.
      if (contextMenu_ == nullptr || !contextMenu_->isVisible()) ShowContextMenu(QPoint(), true);
      return true;
    }
    // Enter opens the row with the caret as a double click would.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        (modifiers & ~Qt::ControlModifier) == Qt::NoModifier) {
      // Return or Enter, alone or with Ctrl, opens the current entry. With no current entry the
      // key is still consumed.
      if (CLV_PasswordData* entry = CurrentEntry()) OpenEntry(entry, tree_->CurrentDetailKind());
      return true;
    }
  }
  if (event->type() == QEvent::ContextMenu && (watched == tree_ || watched == tree_->viewport())) {
    auto* menuEvent = static_cast<QContextMenuEvent*>(event);
    // A request on the tree itself is mapped into the viewport; one on the viewport is already in
    // viewport coordinates.
    const QPoint point =
        watched == tree_ ? tree_->viewport()->mapFrom(tree_, menuEvent->pos()) : menuEvent->pos();
    ShowContextMenu(point, menuEvent->reason() == QContextMenuEvent::Keyboard);
    return true;
  }
  return CLVView::eventFilter(watched, event);
}

// Does nothing until BuildContextMenu has made the menu.
void ClockvalewinView::ShowContextMenu(const QPoint& viewportPoint, bool fromKeyboard) {
  if (contextMenu_ == nullptr) return;
  QPoint at = viewportPoint;
  if (fromKeyboard) {
    // At the row with the caret: just right of its text, half-way down.
    const QModelIndex current = tree_->currentIndex();
    if (current.isValid()) {
      const QRect rect = tree_->visualRect(current);
      const QString text = tree_->EntryModel()->PrimaryText(current);
      // Two pixels right of the row's text and at its vertical centre, with the text width taken
      // from the tree's font metrics.
      at = QPoint(rect.left() + tree_->fontMetrics().horizontalAdvance(text) + 2, rect.center().y());
    } else {
      // With no current row, the menu opens near the viewport's top-left corner.
      at = QPoint(2, 2);
    }
  } else {
    // The row under the pointer becomes current first. A selection of several rows stays as it
    // is (the menu's commands act on it), as the tree leaves it on a right click; otherwise the
    // row becomes the selected one.
    const QModelIndex under = tree_->indexAt(viewportPoint);
    if (under.isValid()) {
      // For example, with only row A selected, a right click on row B makes B current and the only
      // selected row. With A and C selected, B becomes current while A and C stay selected.
      const bool keepSelection = tree_->SelectedCount() >= 2 || tree_->selectionModel()->isSelected(under);
      tree_->selectionModel()->setCurrentIndex(
          under, keepSelection ? QItemSelectionModel::NoUpdate : QItemSelectionModel::ClearAndSelect);
    }
  }
  // Command states are refreshed before the popup so that the items match the row that just became
  // current.
  if (CLVFrame* frame = GetParentFrame()) frame->UpdateCommandUI();
  contextMenu_->popup(tree_->viewport()->mapToGlobal(at));
}

// Built once; it needs the frame, because its items are the frame's shared actions and take their
// states from it.
void ClockvalewinView::BuildContextMenu() {
  CLVFrame* frame = GetParentFrame();
  if (frame == nullptr || contextMenu_ != nullptr) return;
  contextMenu_ = new QMenu(this);
  contextMenu_->setObjectName(QStringLiteral("356"));
  // A 0 stands for a separator. The auto-type item is added only where kLVAutoTypeAvailable allows
  // it.
  for (uint32_t id : {ID_OPEN_ENTRY, 0u, ID_COPY_USER_NAME, ID_COPY_PASSWORD, ID_COPY_WEB_ADDRESS,
                      ID_LAUNCH_WEB_ADDRESS, ID_AUTO_TYPE, 0u, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE,
                      ID_DUPLICATE_ENTRY, ID_DELETE_ENTRY, 0u}) {
    if (id == 0) {
      contextMenu_->addSeparator();
    } else if (id != ID_AUTO_TYPE || kLVAutoTypeAvailable) {
      contextMenu_->addAction(frame->Action(id));
    }
  }
  // The assign submenu starts with the new-category and no-category items and a separator.
  // RebuildCategoryMenus appends one item per category below them.
  contextAssignMenu_ = contextMenu_->addMenu(LVString(IDS_MENU_ASSIGN_CATEGORY));
  contextAssignMenu_->addAction(frame->Action(ID_NEW_CATEGORY));
  contextAssignMenu_->addAction(frame->Action(ID_NO_CATEGORY));
  contextAssignMenu_->addSeparator();
  // Both menus refresh the frame's command states just before they show, so their items' enabled
  // and checked states are current.
  for (QMenu* menu : {contextMenu_, contextAssignMenu_}) {
    connect(menu, &QMenu::aboutToShow, frame, &CLVFrame::UpdateCommandUI);
  }
}

void ClockvalewinView::BuildSearchMenu() {
  CLVFrame* frame = GetParentFrame();
  if (frame == nullptr || searchMenu_ != nullptr) return;
  searchMenu_ = new QMenu(this);
  searchMenu_->setObjectName(QStringLiteral("333"));
  // The two marks show as radio items.
  auto* marks = new QActionGroup(searchMenu_);
  // In one QActionGroup the two marks are exclusive, so checking one clears the other.
  for (QAction* mark : {frame->Action(ID_SEARCH_MODE_TEXT, LVString(IDS_MENU_SEARCH_TEXT)),
                        frame->Action(ID_SEARCH_RADIO_CATEGORY, LVString(IDS_MENU_SEARCH_CATEGORY))}) {
    mark->setCheckable(true);
    marks->addAction(mark);
    searchMenu_->addAction(mark);
  }
  // The show-category items that RebuildCategoryMenus adds go below this separator.
  searchMenu_->addSeparator();
  connect(searchMenu_, &QMenu::aboutToShow, frame, &CLVFrame::UpdateCommandUI);
}

// --- Category menus -----------------------------------------------------------------------------

namespace {

// An action's data holds its command id. Any id from the first assign-category id to the last
// show-category id counts as a category item; items outside that span stay in the menus.
bool IsCategoryItem(const QAction* action) {
  const uint id = action->data().toUInt();
  return id >= ID_ASSIGN_CATEGORY_FIRST && id <= ID_SHOW_CATEGORY_LAST;
}

// A menu that does not exist (null) is skipped.
void RemoveCategoryItems(QMenu* menu) {
  if (menu == nullptr) return;
  for (QAction* action : menu->actions()) {
    if (IsCategoryItem(action)) menu->removeAction(action);
  }
}

// A name as a menu text: "&" would be taken for a mnemonic mark.
QString MenuText(const QString& name) {
  QString text = name;
  // For example, "R&D" becomes "R&&D", which the menu shows as "R&D".
  return text.replace(u'&', QStringLiteral("&&"));
}

}  // namespace

// First removes the category items from all five menus, then appends one item per category name up
// to the id limit. Every call rebuilds the menus, but the name list itself is rebuilt only when
// the wallet or its texts have changed.
void ClockvalewinView::RebuildCategoryMenus() {
  CMainFrame* frame = GetMainFrame();
  ClockvalewinDoc* document = GetWalletDocument();
  // With no main frame, nothing changes: the old names and menu items stay as they are.
  if (frame == nullptr) return;
  QMenu* menus[] = {frame->AssignCategoryMenu(), frame->RenameCategoryMenu(), frame->ShowCategoryMenu(),
                    contextAssignMenu_, searchMenu_};
  for (QMenu* menu : menus) RemoveCategoryItems(menu);
  categoryNames_.clear();
  if (document != nullptr && document->Wallet() != nullptr) {
    CLV_Document& wallet = *document->Wallet();
    CLV_Categories& categories = wallet.Categories();
    // A date set (a password copied) leaves the names as they are: only a change of a text or of
    // the entries makes them again.
    if (categoriesOf_ != &wallet || (!categoriesStamp_.Matches(wallet.AllEntries()) &&
                                     !categoriesStamp_.CatchUpWithTextsUnchanged(wallet.AllEntries()))) {
      // Left null until the rebuild completes, so if it throws, the next call tries again instead
      // of trusting a half-made list.
      categoriesOf_ = nullptr;
      Guarded([&] {
        categories.RebuildCategoryList();
        categoriesStamp_.Take(wallet.AllEntries());
        categoriesOf_ = &wallet;
      });
    }
    for (const CLV_String* name : categories.Names()) categoryNames_.append(LVQString(*name));
  }
  // One item per id in the assign range: names past that count get no menu items.
  const auto limit = static_cast<int>(ID_ASSIGN_CATEGORY_LAST - ID_ASSIGN_CATEGORY_FIRST + 1);
  for (int i = 0; i < categoryNames_.size() && i < limit; ++i) {
    const QString& name = categoryNames_[i];
    // An empty name gets no item, but its index still counts, so each command id keeps matching
    // the name's position in categoryNames_.
    if (name.isEmpty()) continue;
    const QString text = MenuText(name);
    const auto index = static_cast<uint32_t>(i);
    // One index gives the assign, rename and show ids of the same name. The assign action appears
    // in both assign menus, and the show action in both the show menu and the search menu.
    QAction* assign = frame->Action(ID_ASSIGN_CATEGORY_FIRST + index, text);
    QAction* rename = frame->Action(ID_RENAME_CATEGORY_FIRST + index, text);
    QAction* show = frame->Action(ID_SHOW_CATEGORY_FIRST + index, text);
    if (frame->AssignCategoryMenu() != nullptr) frame->AssignCategoryMenu()->addAction(assign);
    if (contextAssignMenu_ != nullptr) contextAssignMenu_->addAction(assign);
    if (frame->RenameCategoryMenu() != nullptr) frame->RenameCategoryMenu()->addAction(rename);
    if (frame->ShowCategoryMenu() != nullptr) frame->ShowCategoryMenu()->addAction(show);
    if (searchMenu_ != nullptr) searchMenu_->addAction(show);
  }
  // The search box is given the refilled search menu.
  if (frame->SearchBox() != nullptr) frame->SearchBox()->SetSearchMenu(searchMenu_);
  frame->UpdateCommandUI();
}
