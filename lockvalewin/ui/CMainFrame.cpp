#include "ui/CMainFrame.h"

#include <QActionGroup>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScreen>
#include <QShortcutEvent>
#include <QStatusBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <array>

#include "app/CFileSyncList.h"
#include "framework/CLVCommandIds.h"
#include "framework/CLVMessageBox.h"
#include "framework/CLVMultiDocTemplate.h"
#include "framework/CLVStrings.h"
#include "runtime/CLV_System.h"
#include "ui/CAppTray.h"
#include "ui/CLVEditEntryView.h"
#include "ui/CLVToolbarSearchControl.h"
#include "ui/CSettingsDlg.h"
#include "ui/CSyncSettingsPage.h"
#include "ui/CSyncWizStringIds.h"
#include "ui/ClockvalewinApp.h"
#include "ui/ClockvalewinDoc.h"
#include "ui/ClockvalewinView.h"
#include "ui/LVCommands.h"
#include "ui/LVCsvStringIds.h"
#include "ui/LVFileCommands.h"
#include "ui/LVSettingsStringIds.h"
#include "ui/LVStringIds.h"
#include "wallet/CLV_Document.h"

namespace {

// The process-wide table of frame slots: slot i gives the identifier 24000 + i.
std::array<bool, kLVMaxFrames>& FrameSlots() {
  static std::array<bool, kLVMaxFrames> table{};
  return table;
}

int TakeFrameSlot() {
  auto& table = FrameSlots();
  for (int i = 0; i < kLVMaxFrames; ++i) {
    if (!table[static_cast<size_t>(i)]) {
      table[static_cast<size_t>(i)] = true;
      return static_cast<int>(ID_FRAME_FIRST) + i;
    }
  }
  return -1;
}

// A menu text without its "&" marks, for a tooltip.
QString WithoutMnemonics(QString text) {
  static const QRegularExpression mark(QStringLiteral("&(?!&)"));
  text.remove(mark);
  return text;
}

}  // namespace

CMainFrame::CMainFrame() {
  setWindowIcon(CLVStrings::Icon(IDI_PROGRAM));
}

CMainFrame::~CMainFrame() {
  ReleaseSlot();
}

int CMainFrame::FramesInUse() {
  int used = 0;
  for (bool taken : FrameSlots()) used += taken ? 1 : 0;
  return used;
}

void CMainFrame::ReleaseSlot() {
  if (frameId_ < 0) return;
  FrameSlots()[static_cast<size_t>(frameId_ - static_cast<int>(ID_FRAME_FIRST))] = false;
  frameId_ = -1;
}

bool CMainFrame::LoadFrame(CLVMultiDocTemplate* docTemplate, CLVDocument* document, CLVView* view) {
  frameId_ = TakeFrameSlot();
  if (frameId_ < 0) {
    LVMessageBox(QString::fromLatin1(kMaxWalletsMessage), QString(), MB_OK | MB_ICONWARNING);
    return false;
  }
  if (!CLVFrame::LoadFrame(docTemplate, document, view)) return false;
  ClockvalewinApp* app = ClockvalewinApp::Get();
  if (app != nullptr) SetVisualStyle(app->Settings().visualStyle);
  BuildMenus();
  BuildToolBar();
  BuildStatusBar();
  BuildKeyboardActions();
  OnCommand(ID_FILE_CLOSE, [this] { close(); });
  OnCommand(ID_SYNC_WITH_FILE, [this] { OnSyncWithFile(); });
  OnCommand(ID_SYNC_SETTINGS, [] {
    if (ClockvalewinApp* current = ClockvalewinApp::Get()) current->OpenSettings(CSyncSettingsPage::IDD);
  });
  OnUpdateCommand(ID_SYNC_WITH_FILE, [this](CLVCmdUI& ui) {
    CLVDocument* current = GetActiveDocument();
    ui.Enable(current != nullptr && !current->GetPathName().isEmpty());
  });
  // A new window is no use while this one shows the untouched empty wallet New gives.
  OnUpdateCommand(ID_FILE_NEW_FRAME, [this](CLVCmdUI& ui) {
    auto* shown = qobject_cast<ClockvalewinDoc*>(GetActiveDocument());
    const bool untouched = shown != nullptr && shown->GetPathName().isEmpty() && !shown->IsModified() &&
                           shown->NeedsFirstPassword() && shown->Wallet() != nullptr &&
                           shown->Wallet()->AllEntries().Count() == 0;
    ClockvalewinApp* current = ClockvalewinApp::Get();
    ui.Enable(!untouched && current != nullptr && !current->ExitInProgress() && !current->DeferredExit());
  });
  OnCommand(ID_VISUAL_STYLE_1, [this] { SetVisualStyle(true); });
  OnCommand(ID_VISUAL_STYLE_0, [this] { SetVisualStyle(false); });
  for (uint32_t id : {ID_VISUAL_STYLE_1, ID_VISUAL_STYLE_0}) {
    OnUpdateCommand(id, [id](CLVCmdUI& ui) {
      ClockvalewinApp* current = ClockvalewinApp::Get();
      const bool shaded = current == nullptr || current->Settings().visualStyle;
      ui.SetCheck(shaded == (id == ID_VISUAL_STYLE_1));
    });
  }

  const QSize minimum = MinimumTrackingSize();
  setMinimumSize(minimum);
  // Windows always start at the default position: as wide as the toolbar, half again as high,
  // but never taller than the screen, which would hide the status bar.
  int height = minimum.width() + minimum.width() / 2;
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    height =
        std::max(minimum.height(), std::min(height, screen->availableGeometry().height() - 2 * kEdgeMargin));
  }
  resize(minimum.width(), height);
  return true;
}

ClockvalewinView* CMainFrame::WalletView() const {
  return qobject_cast<ClockvalewinView*>(GetActiveView());
}

void CMainFrame::BuildMenus() {
  QMenu* file = AddMenu(LVString(IDS_MENU_FILE));
  file->addAction(Action(ID_FILE_NEW, LVString(IDS_MENU_NEW)));
  file->addAction(Action(ID_FILE_NEW_FRAME, LVString(IDS_MENU_NEW_WINDOW)));
  file->addAction(Action(ID_FILE_OPEN, LVString(IDS_MENU_OPEN)));
  file->addAction(Action(ID_FILE_SAVE, LVString(IDS_MENU_SAVE)));
  file->addAction(Action(ID_FILE_SAVE_AS, LVString(IDS_MENU_SAVE_AS)));
  file->addAction(Action(ID_FILE_CLOSE, LVString(IDS_MENU_CLOSE)));
  file->addSeparator();
  file->addAction(Action(ID_OPEN_CONTAINING_FOLDER, LVString(IDS_MENU_OPEN_FOLDER)));
  file->addSeparator();
  file->addAction(Action(ID_FILE_PRINT, LVString(IDS_MENU_PRINT)));
  file->addAction(Action(ID_FILE_PRINT_DIRECT, LVString(IDS_MENU_PRINT_DIRECT)));
  file->addAction(Action(ID_FILE_PRINT_PREVIEW, LVString(IDS_MENU_PRINT_PREVIEW)));
  file->addSeparator();
  file->addAction(Action(ID_EXPORT_TEXT, LVString(IDS_MENU_EXPORT_TEXT)));
  file->addAction(Action(ID_IMPORT_TEXT, LVString(IDS_MENU_IMPORT_TEXT)));
  file->addAction(Action(ID_EXPORT_CSV, LVString(IDS_MENU_EXPORT_CSV)));
  file->addAction(Action(ID_IMPORT_CSV, LVString(IDS_MENU_IMPORT_CSV)));
  file->addAction(Action(ID_EXPORT_HTML_PAGE, LVString(IDS_MENU_EXPORT_HTML_PAGE)));
  file->addAction(Action(ID_EXPORT_HTML_FILES, LVString(IDS_MENU_EXPORT_HTML_FILES)));
  AddRecentFileItems(file);
  file->addSeparator();
  file->addAction(Action(ID_APP_EXIT, LVString(IDS_MENU_EXIT)));

  QMenu* edit = AddMenu(LVString(IDS_MENU_EDIT));
  edit->addAction(Action(ID_EDIT_UNDO, LVString(IDS_MENU_UNDO)));
  edit->addSeparator();
  edit->addAction(Action(ID_EDIT_CUT, LVString(IDS_MENU_CUT)));
  edit->addAction(Action(ID_EDIT_COPY, LVString(IDS_MENU_COPY)));
  edit->addAction(Action(ID_EDIT_PASTE, LVString(IDS_MENU_PASTE)));
  edit->addSeparator();
  edit->addAction(Action(ID_EDIT_SELECT_ALL, LVString(IDS_MENU_SELECT_ALL)));
  edit->addSeparator();
  edit->addAction(Action(ID_COPY_USER_NAME, LVString(IDS_MENU_COPY_USER_NAME)));
  edit->addAction(Action(ID_COPY_PASSWORD, LVString(IDS_MENU_COPY_PASSWORD)));
  edit->addAction(Action(ID_COPY_WEB_ADDRESS, LVString(IDS_MENU_COPY_WEB_ADDRESS)));
  edit->addSeparator();
  edit->addAction(Action(ID_APP_SETTINGS, LVString(IDS_MENU_SETTINGS)));

  QMenu* view = AddMenu(LVString(IDS_MENU_VIEW));
  view->addAction(Action(ID_HIDE_SECRETS, LVString(IDS_MENU_HIDE_SECRETS)));
  view->addSeparator();
  view->addAction(Action(ID_COLLAPSE_ALL, LVString(IDS_MENU_COLLAPSE_ALL)));
  view->addAction(Action(ID_EXPAND_ALL, LVString(IDS_MENU_EXPAND_ALL)));
  view->addSeparator();
  QMenu* sort = view->addMenu(LVString(IDS_MENU_SORT_BY));
  connect(sort, &QMenu::aboutToShow, this, &CLVFrame::UpdateCommandUI);
  // The sort fields and the two visual styles show as radio items.
  auto* fields = new QActionGroup(this);
  for (uint32_t id = ID_SORT_FIRST; id <= ID_SORT_LAST; ++id) {
    QAction* field = Action(id, LVString(IDS_MENU_SORT_TITLE + (id - ID_SORT_FIRST)));
    field->setCheckable(true);
    fields->addAction(field);
    sort->addAction(field);
  }
  sort->addSeparator();
  sort->addAction(Action(ID_SORT_DESCENDING, LVString(IDS_MENU_SORT_DESCENDING)));
  view->addSeparator();
  view->addAction(Action(ID_STRIPE_COLOUR, LVString(IDS_MENU_STRIPE_COLOUR)));
  view->addAction(Action(ID_FULL_SCREEN, LVString(IDS_MENU_FULL_SCREEN)));
  view->addSeparator();
  auto* styles = new QActionGroup(this);
  for (QAction* style : {Action(ID_VISUAL_STYLE_1, LVString(IDS_MENU_STYLE_SHADED)),
                         Action(ID_VISUAL_STYLE_0, LVString(IDS_MENU_STYLE_PLAIN))}) {
    style->setCheckable(true);
    styles->addAction(style);
    view->addAction(style);
  }

  QMenu* entry = AddMenu(LVString(IDS_MENU_ENTRY));
  entry->addAction(Action(ID_NEW_ENTRY, LVString(IDS_MENU_NEW_ENTRY)));
  entry->addAction(Action(ID_OPEN_ENTRY, LVString(IDS_MENU_OPEN_ENTRY)));
  entry->addAction(Action(ID_DUPLICATE_ENTRY, LVString(IDS_MENU_DUPLICATE)));
  entry->addAction(Action(ID_DELETE_ENTRY, LVString(IDS_MENU_DELETE)));
  entry->addSeparator();
  entry->addAction(Action(ID_LAUNCH_WEB_ADDRESS, LVString(IDS_MENU_LAUNCH)));
  if (kLVAutoTypeAvailable) entry->addAction(Action(ID_AUTO_TYPE, LVString(IDS_MENU_AUTO_TYPE)));

  // The category menu: the list puts the wallet's category names into its three submenus.
  QMenu* category = AddMenu(LVString(IDS_MENU_CATEGORY));
  assignMenu_ = category->addMenu(LVString(IDS_MENU_ASSIGN_CATEGORY));
  assignMenu_->addAction(Action(ID_NEW_CATEGORY, LVString(IDS_MENU_NEW_CATEGORY)));
  assignMenu_->addAction(Action(ID_NO_CATEGORY, LVString(IDS_MENU_NO_CATEGORY)));
  assignMenu_->addSeparator();
  renameMenu_ = category->addMenu(LVString(IDS_MENU_RENAME_CATEGORY));
  showMenu_ = category->addMenu(LVString(IDS_MENU_SHOW_CATEGORY));
  for (QMenu* menu : {assignMenu_, renameMenu_, showMenu_}) {
    connect(menu, &QMenu::aboutToShow, this, &CLVFrame::UpdateCommandUI);
  }
  category->addSeparator();
  category->addAction(Action(ID_SHOW_UNCATEGORISED, LVString(IDS_MENU_SHOW_UNCATEGORISED)));
  category->addAction(Action(ID_SHOW_ALL, LVString(IDS_MENU_SHOW_ALL)));

  QMenu* wallet = AddMenu(LVString(IDS_MENU_WALLET));
  wallet->addAction(Action(ID_CHANGE_MASTER_PASSWORD, LVString(IDS_MENU_CHANGE_PASSWORD)));
  wallet->addAction(Action(ID_SAVE_AFTER_EACH_CHANGE, LVString(IDS_MENU_SAVE_EACH_CHANGE)));
  wallet->addSeparator();
  wallet->addAction(Action(ID_SYNC_NOW, LVString(IDS_MENU_SYNC_NOW)));
  wallet->addAction(Action(ID_SYNC_WITH_FILE, LVString(IDS_SYNC_ADD_FILE)));
  wallet->addAction(Action(ID_SYNC_SETTINGS, LVString(IDS_MENU_SYNC_SETTINGS)));
  connect(wallet, &QMenu::aboutToShow, this, &CMainFrame::PrepareSyncMenu);

  QMenu* help = AddMenu(LVString(IDS_MENU_HELP));
  help->addAction(Action(ID_HELP, LVString(IDS_MENU_HELP_MANUAL)));
  help->addAction(Action(ID_CHECK_FOR_UPDATES, LVString(IDS_MENU_CHECK_FOR_UPDATES)));
  help->addSeparator();
  help->addAction(Action(ID_APP_ABOUT, LVString(IDS_MENU_ABOUT)));

  const std::pair<uint32_t, QKeySequence> shortcuts[] = {
      {ID_FILE_NEW, QKeySequence::New},
      {ID_FILE_OPEN, QKeySequence::Open},
      {ID_FILE_SAVE, QKeySequence::Save},
      {ID_FILE_CLOSE, QKeySequence::Close},
      {ID_FILE_PRINT, QKeySequence::Print},
      {ID_COPY_USER_NAME, QKeySequence(Qt::CTRL | Qt::Key_B)},
      {ID_COPY_PASSWORD, QKeySequence(Qt::CTRL | Qt::Key_C)},
      {ID_COPY_WEB_ADDRESS, QKeySequence(Qt::CTRL | Qt::Key_U)},
      {ID_LAUNCH_WEB_ADDRESS, QKeySequence(Qt::CTRL | Qt::Key_L)},
      {ID_EDIT_CUT, QKeySequence::Cut},
      {ID_EDIT_COPY, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)},
      {ID_EDIT_PASTE, QKeySequence::Paste},
      {ID_EDIT_SELECT_ALL, QKeySequence::SelectAll},
      {ID_DELETE_ENTRY, QKeySequence::Delete},
      {ID_DUPLICATE_ENTRY, QKeySequence(Qt::CTRL | Qt::Key_D)},
      {ID_HIDE_SECRETS, QKeySequence(Qt::CTRL | Qt::Key_H)},
      {ID_NEW_ENTRY, QKeySequence(Qt::CTRL | Qt::Key_E)},
      {ID_FULL_SCREEN, QKeySequence(Qt::Key_F11)},
      // File > Exit: the application's exit routine, as the menu item runs it.
      {ID_APP_EXIT, QKeySequence(Qt::CTRL | Qt::Key_Q)},
      {ID_HELP, QKeySequence::HelpContents},
  };
  for (const auto& [id, keys] : shortcuts) {
    Action(id)->setShortcut(keys);
    Action(id)->installEventFilter(this);
  }
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
  // An ambiguous shortcut is left to the action, which ignores it.
  if (event->type() == QEvent::Shortcut && !static_cast<QShortcutEvent*>(event)->isAmbiguous()) {
    if (auto* action = qobject_cast<QAction*>(watched); action != nullptr && action->isEnabled()) {
      const QScopedValueRollback fromKeys(commandFromKeys_, true);
      action->trigger();
      return true;
    }
  }
  return CLVFrame::eventFilter(watched, event);
}

void CMainFrame::AddRecentFileItems(QMenu* file) {
  // The recent wallets sit above Exit; an entry the list does not have is not shown at all.
  QAction* separator = file->addSeparator();
  std::vector<QAction*> items;
  for (uint32_t id = ID_FILE_MRU_FILE1; id <= ID_FILE_MRU_FILE4; ++id) {
    items.push_back(Action(id, QString()));
    file->addAction(items.back());
  }
  connect(file, &QMenu::aboutToShow, this, [this, separator, items] {
    UpdateCommandUI();
    bool any = false;
    for (QAction* item : items) {
      item->setVisible(!item->text().isEmpty());
      any = any || item->isVisible();
    }
    separator->setVisible(any);
  });
}

void CMainFrame::BuildKeyboardActions() {
  // Keys of the whole window that have no menu item.
  const auto add = [this](const char* name, const QList<QKeySequence>& keys, auto work) {
    auto* action = new QAction(this);
    action->setObjectName(QLatin1String(name));
    action->setShortcuts(keys);
    connect(action, &QAction::triggered, this, work);
    addAction(action);
  };
  add("find", {QKeySequence(Qt::CTRL | Qt::Key_F)}, [this] { FocusSearchBox(); });
  // Tab belongs to the list (it moves through the entries, or to the search box); Ctrl+Tab leaves
  // any control for the next one, Ctrl+Shift+Tab for the previous one.
  add("nextControl", {QKeySequence(Qt::CTRL | Qt::Key_Tab)}, [this] { focusNextPrevChild(true); });
  add("previousControl",
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
       QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab)},
      [this] { focusNextPrevChild(false); });
}

void CMainFrame::FocusSearchBox() {
  if (searchBox_ == nullptr) return;
  CLVToolBarEditCtrl* field = searchBox_->Edit();
  field->setFocus(Qt::ShortcutFocusReason);
  // What is there is replaced by the next search typed.
  field->selectAll();
}

void CMainFrame::BuildToolBar() {
  toolBar_ = addToolBar(LVString(IDS_TOOLBAR_TITLE));
  toolBar_->setObjectName(QStringLiteral("324"));
  toolBar_->setMovable(false);
  toolBar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);

  // New Entry is a text button.
  QAction* newEntry = Action(ID_NEW_ENTRY);
  auto* newButton = new QToolButton;
  newButton->setDefaultAction(newEntry);
  newButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
  newButton->setText(LVString(IDS_NEW_ENTRY_BUTTON));
  toolBar_->addWidget(newButton);
  for (uint32_t id : {ID_OPEN_ENTRY, ID_DELETE_ENTRY, 0u, ID_COPY_USER_NAME, ID_COPY_PASSWORD,
                      ID_LAUNCH_WEB_ADDRESS, ID_AUTO_TYPE, 0u}) {
    if (id == 0) {
      toolBar_->addSeparator();
      continue;
    }
    if (id == ID_AUTO_TYPE && !kLVAutoTypeAvailable) continue;
    QAction* action = Action(id);
    if (action->icon().isNull()) action->setIcon(CLVStrings::Icon(id));
    QString tip = LVString(id).section(u'\n', -1);
    action->setToolTip(tip.isEmpty() ? WithoutMnemonics(action->text()) : tip);
    auto* button = new QToolButton;
    button->setDefaultAction(action);
    toolBar_->addWidget(button);
  }

  // Synchronize: a drop-down whose first item says whether the wallet takes part in file
  // synchronization, whose second adds or removes it, and whose last synchronizes now.
  syncMenu_ = new QMenu(this);
  syncMenu_->addAction(QString())->setEnabled(false);
  syncMenu_->addAction(Action(ID_SYNC_WITH_FILE));
  syncMenu_->addSeparator();
  syncMenu_->addAction(Action(ID_SYNC_NOW));
  connect(syncMenu_, &QMenu::aboutToShow, this, &CMainFrame::PrepareSyncMenu);
  syncButton_ = new QToolButton;
  syncButton_->setObjectName(QString::number(ID_SYNCHRONIZE));
  syncButton_->setText(QStringLiteral("Synchronize"));
  syncButton_->setIcon(CLVStrings::Icon(ID_SYNCHRONIZE));
  syncButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  syncButton_->setPopupMode(QToolButton::InstantPopup);
  syncButton_->setMenu(syncMenu_);
  toolBar_->addWidget(syncButton_);

  searchBox_ = new CLVToolbarSearchControl;
  searchBox_->setObjectName(QString::number(frameId_));
  toolBar_->addWidget(searchBox_);
  // The text goes to the active view after the change, as a posted message would.
  connect(
      searchBox_, &CLVToolbarSearchControl::SearchTextChanged, this,
      [this](const QString& text) {
        if (ClockvalewinView* view = WalletView()) view->OnSearchText(text);
      },
      Qt::QueuedConnection);
}

void CMainFrame::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setStyleSheet(QStringLiteral("QStatusBar::item { border: none; }"));
  counts_ = new QLabel;
  counts_->setObjectName(QStringLiteral("168"));
  bar->addWidget(counts_, 1);
  readOnly_ = new QLabel;
  readOnly_->setObjectName(QStringLiteral("184"));
  readOnly_->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
  bar->addPermanentWidget(readOnly_);
}

QSize CMainFrame::MinimumTrackingSize() const {
  int width = 0;
  if (toolBar_ != nullptr) {
    for (QAction* action : toolBar_->actions()) {
      if (QWidget* widget = toolBar_->widgetForAction(action)) width += widget->sizeHint().width();
    }
    const int spacing = toolBar_->layout() != nullptr ? toolBar_->layout()->spacing() : 0;
    width += spacing * static_cast<int>(toolBar_->actions().size());
    width += toolBar_->contentsMargins().left() + toolBar_->contentsMargins().right();
  }
  width += kEdgeMargin + (frameGeometry().width() - geometry().width());
  return {width, kMinimumHeight};
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
  CLVFrame::resizeEvent(event);
  FitSearchBox();
}

void CMainFrame::FitSearchBox() {
  if (searchBox_ == nullptr) return;
  // A box wider than the toolbar's room is moved out of sight by the toolbar, where it has no
  // place of its own; the buttons before it never move, so its last place stands in.
  if (searchBox_->isVisible()) searchBoxLeft_ = searchBox_->mapTo(this, QPoint(0, 0)).x();
  if (searchBoxLeft_ < 0) return;
  const int wanted = width() - kEdgeMargin - searchBoxLeft_;
  if (wanted <= 0) return;
  searchBox_->SetFieldWidth(wanted);
  // A box the toolbar has put out of sight tells nobody that it became narrower, so the toolbar
  // would go on laying out for its old width and keep it in the overflow: it lays out anew now,
  // with the width that fits.
  if (toolBar_ != nullptr && toolBar_->layout() != nullptr) {
    toolBar_->layout()->invalidate();
    toolBar_->layout()->activate();
  }
}

void CMainFrame::showEvent(QShowEvent* event) {
  CLVFrame::showEvent(event);
  if (!placed_) {
    placed_ = true;
    KeepOnScreen();
  }
  FitSearchBox();
}

void CMainFrame::moveEvent(QMoveEvent* event) {
  CLVFrame::moveEvent(event);
  FitFramedWindow();
}

void CMainFrame::FitFramedWindow() {
  // The window manager places a new window after it is shown and only then adds its title bar and
  // borders; a window sized for the work area and placed a little lower (a second one, cascaded)
  // would end with its status bar under a panel. Without a window manager no frame ever comes.
  if (framed_ || !placed_ || !isVisible() || frameGeometry() == geometry()) return;
  framed_ = true;
  QScreen* screen = QGuiApplication::screenAt(frameGeometry().center());
  if (screen == nullptr) screen = this->screen();
  if (screen == nullptr) return;
  const QRect frame = frameGeometry();
  const QRect fitted = FitIntoWorkArea(frame, screen->availableGeometry());
  if (fitted == frame) return;
  const QRect inner = geometry();
  const QMargins decoration(inner.left() - frame.left(), inner.top() - frame.top(),
                            frame.right() - inner.right(), frame.bottom() - inner.bottom());
  setGeometry(fitted.marginsRemoved(decoration));
}

QRect CMainFrame::FitIntoWorkArea(const QRect& frame, const QRect& workArea) {
  QRect fitted = frame;
  fitted.setWidth(std::min(frame.width(), workArea.width()));
  fitted.setHeight(std::min(frame.height(), workArea.height()));
  if (fitted.right() > workArea.right()) fitted.moveRight(workArea.right());
  if (fitted.bottom() > workArea.bottom()) fitted.moveBottom(workArea.bottom());
  if (fitted.left() < workArea.left()) fitted.moveLeft(workArea.left());
  if (fitted.top() < workArea.top()) fitted.moveTop(workArea.top());
  return fitted;
}

QRect CMainFrame::PlaceOnScreen(const QRect& frame, const QRect& workArea) {
  if (frame.adjusted(kEdgeMargin, kEdgeMargin, -kEdgeMargin, -kEdgeMargin).intersects(workArea)) return frame;
  QRect placed = frame;
  if (frame.width() > workArea.width()) {
    placed.setLeft(workArea.left());
    placed.setWidth(workArea.width());
  } else {
    placed.moveLeft(workArea.left() + (workArea.width() - frame.width()) / 2);
  }
  if (frame.height() > workArea.height()) {
    placed.setTop(workArea.top());
    placed.setHeight(workArea.height());
  } else {
    placed.moveTop(workArea.top() + (workArea.height() - frame.height()) / 2);
  }
  return placed;
}

void CMainFrame::KeepOnScreen() {
  KeepWindowOnScreen(*this);
}

void CMainFrame::KeepWindowOnScreen(QWidget& window) {
  const QRect frame = window.frameGeometry();
  // The nearest screen: the one holding the window's centre, else the one closest to it.
  QScreen* nearest = QGuiApplication::screenAt(frame.center());
  if (nearest == nullptr) {
    int best = -1;
    for (QScreen* screen : QGuiApplication::screens()) {
      const QPoint delta = screen->geometry().center() - frame.center();
      const int distance = delta.manhattanLength();
      if (best < 0 || distance < best) {
        best = distance;
        nearest = screen;
      }
    }
  }
  if (nearest == nullptr) return;
  const QRect placed = PlaceOnScreen(frame, nearest->availableGeometry());
  if (placed == frame) return;
  const QRect inner = window.geometry();
  const QMargins decoration(inner.left() - frame.left(), inner.top() - frame.top(),
                            frame.right() - inner.right(), frame.bottom() - inner.bottom());
  window.setGeometry(placed.marginsRemoved(decoration));
}

void CMainFrame::OnUpdateFrameTitle() {
  CLVFrame::OnUpdateFrameTitle();
  UpdateStatus();
}

void CMainFrame::UpdateStatus() {
  if (readOnly_ == nullptr) return;
  auto* document = qobject_cast<ClockvalewinDoc*>(GetActiveDocument());
  const bool readOnly = document != nullptr && document->IsReadOnly();
  readOnly_->setText(readOnly ? LVString(IDS_READ_ONLY) : QString());
  readOnly_->setEnabled(readOnly);
  ClockvalewinView* view = WalletView();
  counts_->setText(view != nullptr ? view->CountsText() : QString());
}

void CMainFrame::PrepareSyncMenu() {
  CLVDocument* document = GetActiveDocument();
  const QString path = document != nullptr ? document->GetPathName() : QString();
  bool listed = false;
  if (!path.isEmpty()) {
    if (ClockvalewinApp* app = ClockvalewinApp::Get()) {
      CFileSyncList::Lock lock(CFileSyncList::CriticalSection());
      listed = app->Settings().fileSyncList.IndexOfPath(path) >= 0;
    }
  }
  const QList<QAction*> items = syncMenu_->actions();
  items[0]->setText(LVString(listed ? IDS_SYNC_IN_LIST : IDS_SYNC_NOT_IN_LIST));
  Action(ID_SYNC_WITH_FILE)->setText(LVString(listed ? IDS_SYNC_REMOVE_FILE : IDS_SYNC_ADD_FILE));
  UpdateCommandUI();
}

void CMainFrame::OnSyncWithFile() {
  CLVDocument* document = GetActiveDocument();
  ClockvalewinApp* app = ClockvalewinApp::Get();
  if (document == nullptr || document->GetPathName().isEmpty() || app == nullptr) return;
  const QString path = document->GetPathName();
  bool listed = false;
  {
    CFileSyncList::Lock lock(CFileSyncList::CriticalSection());
    listed = app->Settings().fileSyncList.IndexOfPath(path) >= 0;
  }
  if (listed) {
    app->ExcludeFromSync(path);
  } else {
    app->IncludeInSync({path});
  }
}

void CMainFrame::SetVisualStyle(bool shaded) {
  ClockvalewinApp* app = ClockvalewinApp::Get();
  if (app != nullptr && app->Settings().visualStyle != shaded)
    app->Settings().Change([shaded](CAppSettings& settings) { settings.visualStyle = shaded; });
  // The shaded style is Qt's own; the plain one the classic flat look.
  const QString wanted = shaded ? QStringLiteral("Fusion") : QStringLiteral("Windows");
  if (QApplication::style() != nullptr &&
      QApplication::style()->name().compare(wanted, Qt::CaseInsensitive) != 0 &&
      QStyleFactory::keys().contains(wanted, Qt::CaseInsensitive)) {
    QApplication::setStyle(wanted);
  }
}

void CMainFrame::OnWalletLoaded() {
  for (CLVView* view : Views()) view->OnUpdate(nullptr, kLVHintRebuild, nullptr);
  OnUpdateFrameTitle();
}

void CMainFrame::OnActivate(bool active) {
  CLVFrame::OnActivate(active);
  if (ClockvalewinApp* app = ClockvalewinApp::Get(); app != nullptr && active) app->RestartIdleTimer();
  if (ClockvalewinView* view = WalletView()) view->OnFrameActivated(active);
  UpdateStatus();
}

void CMainFrame::DestroyWindow() {
  ReleaseSlot();
  CLVFrame::DestroyWindow();
}

void CMainFrame::OnClose() {
  if (IsDestroyed()) return;
  ClockvalewinApp* app = ClockvalewinApp::Get();
  // The sync driver is merging into this wallet: the window closes once it is done.
  if (app != nullptr && app->DeferCloseWhileSyncHolds(GetActiveDocument())) return;
  // A modal dialog of the program is up: closing now would pull the wallet from under it. The
  // dialog is cancelled and the program's exit asked for instead.
  QWidget* modal = QApplication::activeModalWidget();
  if (modal != nullptr && modal != this) {
    CLV_System::LogWriteNarrow("OnClose, Modal Active");
    if (closing_) return;
    CLV_System::LogWriteNarrow("OnClose, Modal not save, closing");
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->done(kLVEndModalForExit);
    } else {
      modal->close();
    }
    if (app != nullptr && app->TrayFrame() != nullptr) app->TrayFrame()->PostAppExit();
    return;
  }
  if (closing_) return;
  // How many wallet lists there are before this one goes: the last one may end the program.
  // Editors do not count; they close with their wallet's window.
  int views = 0;
  if (app != nullptr && app->WalletTemplate() != nullptr) {
    for (CLVDocument* document : app->WalletTemplate()->Documents()) {
      for (CLVView* view : document->Views()) {
        if (qobject_cast<CLVEditEntryView*>(view) == nullptr) ++views;
      }
    }
  }
  // The wallet's editors close first; one that stays open keeps this window open too. When it
  // stayed only because a dialog of it was up (now cancelled), the close is tried again.
  if (auto* document = qobject_cast<ClockvalewinDoc*>(GetActiveDocument())) {
    for (CLVEditEntryView* editor : CLVEditEntryView::Editors(*document)) {
      if (editor->CloseRequest(CLVEditEntryView::kCloseFromWallet)) continue;
      const bool retry = editor->RetryClose();
      editor->ClearRetryClose();
      if (retry) QTimer::singleShot(0, this, [this] { close(); });
      return;
    }
  }
  if (app != nullptr && app->LastActiveFrame() == this) app->SetLastActiveFrame(nullptr);
  closing_ = true;
  CLVFrame::OnClose();
  closing_ = false;
  if (!IsDestroyed() || app == nullptr || views > 1) return;
  CAppTrayFrame* tray = app->TrayFrame();
  // Without a tray icon nothing would be left to reach the program by.
  const bool quit = app->Settings().quitAfterLastClosed || tray == nullptr || !tray->HasTrayIcon();
  if (!quit) return;
  if (tray == nullptr) {
    app->PostQuit();
  } else if (!app->ExitInProgress()) {
    tray->PostAppExit();
  }
}
