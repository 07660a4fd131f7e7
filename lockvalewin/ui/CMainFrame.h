#pragma once
// The wallet window: menu bar, a toolbar with the search box, the wallet's entry list as its view
// and a status bar with the entry counts and the read-only marker. Every window takes one of 100
// identifiers (24000-24099, also the command id of its search box); the 101st is refused.
// Closing the last wallet window ends the program when `quitAfterLastClosed` is set, and always
// when the desktop has no tray (there would be no way back to the program).

#include <QPointer>
#include <QRect>

#include "framework/CLVFrame.h"

class CLVToolbarSearchControl;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;
class ClockvalewinView;

class CMainFrame : public CLVFrame {
  Q_OBJECT

 public:
  static constexpr char kMaxWalletsMessage[] = "Maximum of 100 open wallets has been reached";
  // Room kept between the search box and the window's right edge, and around the window when it
  // is checked against the screen.
  static constexpr int kEdgeMargin = 15;
  static constexpr int kMinimumHeight = 250;

  CMainFrame();
  ~CMainFrame() override;

  // Takes a frame slot first: without a free one the user is told and no window is made.
  bool LoadFrame(CLVMultiDocTemplate* docTemplate, CLVDocument* document, CLVView* view) override;
  void OnUpdateFrameTitle() override;
  void OnClose() override;
  void DestroyWindow() override;
  // The document read a wallet into this window.
  void OnWalletLoaded();

  // 24000 + the slot, or -1 without a slot.
  int FrameId() const { return frameId_; }
  // How many slots are taken, process-wide.
  static int FramesInUse();

  ClockvalewinView* WalletView() const;
  QLabel* CountsPane() const { return counts_; }
  QLabel* ReadOnlyMarker() const { return readOnly_; }
  QToolBar* ToolBar() const { return toolBar_; }
  CLVToolbarSearchControl* SearchBox() const { return searchBox_; }
  QToolButton* SyncButton() const { return syncButton_; }
  // The category menus the list fills: Assign (with New/No Category above the names), Rename,
  // Show; and the synchronization drop-down.
  QMenu* AssignCategoryMenu() const { return assignMenu_; }
  QMenu* RenameCategoryMenu() const { return renameMenu_; }
  QMenu* ShowCategoryMenu() const { return showMenu_; }
  QMenu* SyncMenu() const { return syncMenu_; }
  // Fills the synchronization drop-down for the wallet's path (done each time it opens).
  void PrepareSyncMenu();

  // The search box takes the focus with its text selected (Ctrl+F).
  void FocusSearchBox();

  // Pane 168 with the counts, pane 184 with the read-only marker.
  void UpdateStatus();
  // The smallest size the window may take: wide enough for the toolbar, 250 high.
  QSize MinimumTrackingSize() const;
  // Brings the window back onto the screen that is nearest to it when it lies outside it.
  void KeepOnScreen();
  // The same for any top-level window (the entry editors use it too).
  static void KeepWindowOnScreen(QWidget& window);
  // Where a window rectangle goes so that it is on the work area: unchanged when, shrunk by 15
  // on each side, it still meets the work area; otherwise each dimension that is larger than the
  // work area takes the work area's, and each other one is centred in it.
  static QRect PlaceOnScreen(const QRect& frame, const QRect& workArea);
  // Where a new window goes so that all of it, status bar included, is on the work area: moved in
  // when it reaches past an edge, and as large as the work area where it is larger.
  static QRect FitIntoWorkArea(const QRect& frame, const QRect& workArea);

  bool IsClosing() const { return closing_; }
  // Whether the command that runs now was given by its shortcut keys: the Ctrl in them is then no
  // Ctrl held for the command (New Entry by Ctrl+E opens its editor as the toolbar button does).
  bool CommandFromKeys() const { return commandFromKeys_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void OnActivate(bool active) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildMenus();
  void BuildToolBar();
  void BuildStatusBar();
  void BuildKeyboardActions();
  void AddRecentFileItems(QMenu* file);
  void OnSyncWithFile();
  void SetVisualStyle(bool shaded);
  void FitSearchBox();
  void ReleaseSlot();
  // Once the window manager has framed and placed the new window, all of it goes on the work area.
  void FitFramedWindow();

  int frameId_ = -1;
  bool commandFromKeys_ = false;
  QLabel* counts_ = nullptr;
  QLabel* readOnly_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  CLVToolbarSearchControl* searchBox_ = nullptr;
  QToolButton* syncButton_ = nullptr;
  QMenu* syncMenu_ = nullptr;
  QMenu* assignMenu_ = nullptr;
  QMenu* renameMenu_ = nullptr;
  QMenu* showMenu_ = nullptr;
  // Where the search box starts, in the window, when it was last in sight; -1 before.
  int searchBoxLeft_ = -1;
  bool closing_ = false;
  bool placed_ = false;
  // Whether the window manager's frame has been seen since the window was first shown.
  bool framed_ = false;
};
