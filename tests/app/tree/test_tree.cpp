// The entry tree of the wallet window over a real wallet: rows, detail rows, selection, Tab
// order, secrets, shortcut buttons, categories, stripes and fonts, driven with QTest's mouse and
// keyboard on an offscreen window.

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BundleTest.h"
#include "WalletFiles.h"
#include "app/CAppSettings.h"
#include "framework/CLVStrings.h"
#include "ui/CLVEntryRowDelegate.h"
#include "ui/CLVEntryTreeModel.h"
#include "ui/CLVTreeView.h"
#include "ui/LVCommands.h"
#include "ui/LVStringIds.h"
#include "ui/SecureText.h"
#include "wallet/CLV_Document.h"
#include "wallet/CLV_PasswordData.h"

namespace {

// Title, user name, password, address, category.
const std::vector<WalletEntrySpec> kEntries = {
    {"Mail", "me@example.org", "m41l-pass", "https://mail.example.org", "Personal"},
    {"bank", "customer-17", "b4nk-pass", "https://bank.example.org", "Finance"},
    {"_Router", "admin", "r0uter", "http://192.168.1.1", ""},
    {"Alpha Shop", "zed", "[:Mail:]", "https://alpha.example", "Shopping"},
    {"Gym", "member", "12345", "", "Personal"},
};

// The tooltip window while a tooltip shows, else null.
QWidget* ShownTooltip() {
  // QToolTip reports only its text and whether it shows, not its window, so the tip is found by
  // class name among the top-level widgets; a later check needs the window itself to read the
  // timers it runs.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    // A tip label that still exists but is hidden does not count, so after a fade-out this returns
    // null.
    if (widget->inherits("QTipLabel") && widget->isVisible()) return widget;
  }
  return nullptr;
}

// The timers an object has running: interval by timer id.
std::map<int, int> RunningTimers(QObject* object) {
  std::map<int, int> timers;
  // A null object, such as a QPointer whose tip was deleted, gives an empty map without asking the
  // dispatcher.
  if (object == nullptr) return timers;
  // The map is keyed by timer id so that two snapshots, taken before and after an event, can be
  // compared timer by timer.
  for (const auto& timer : QAbstractEventDispatcher::instance()->registeredTimers(object)) {
    timers[timer.timerId] = timer.interval;
  }
  return timers;
}

// Each test gets a fresh wallet built from kEntries by ReadBackWallet, and a shown CLVTreeView
// over it that reads the fixture's own settings_, so a test can flip a setting and see it on the
// next layout or paint.
class TreeTest : public BundleTest {
 protected:
  void SetUp() override {
    wallet_ = ReadBackWallet("tree test", kEntries);
    view_ = std::make_unique<CLVTreeView>();
    // Every change the tests make to the rows is checked against the model contract as it happens.
    tester_ = std::make_unique<QAbstractItemModelTester>(
        view_->EntryModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Settings and document go in before RebuildList, which fills the entry rows from the
    // document; the view keeps both pointers, so settings_ and wallet_ must outlive it.
    view_->SetSettings(&settings_);
    view_->SetDocument(wallet_.get());
    view_->RebuildList();
    // Wide enough for the title, the category and every shortcut button on one row; the tests take
    // all positions from visualRect, never from fixed coordinates.
    view_->resize(520, 320);
    view_->show();
    // Until the window is exposed, grab() gives no real pixels and visualRect can still be empty.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view_.get()));
  }

  void TearDown() override {
    // The tester goes first, so it never watches the model while the view that owns it is
    // destroyed; both go while wallet_ and settings_, which the view points to, are still alive.
    tester_.reset();
    view_.reset();
  }

  CLVEntryTreeModel& Model() const { return *view_->EntryModel(); }
  QWidget* Viewport() const { return view_->viewport(); }

  // Only entry rows are listed, in model order: EntryCount and EntryIndex address top-level rows,
  // so detail rows never appear here.
  QStringList Titles() const {
    QStringList titles;
    for (int row = 0; row < Model().EntryCount(); ++row)
      titles.append(Model().PrimaryText(Model().EntryIndex(row)));
    return titles;
  }
  // indexOf gives -1 for a title not in the list, which becomes an invalid index; with duplicate
  // titles the first match wins.
  QModelIndex Row(const QString& title) const {
    const int row = static_cast<int>(Titles().indexOf(title));
    return row < 0 ? QModelIndex() : Model().EntryIndex(row);
  }
  // The pointer is the wallet's own entry object, so tests can compare it with signal arguments
  // and with the entries they delete.
  CLV_PasswordData* Entry(const QString& title) const { return Model().RowData(Row(title)).entry; }
  // One title per selected entry, in the order SelectedEntries gives, so detail rows selected with
  // their entry do not add a second title.
  QStringList SelectedTitles() const {
    QStringList titles;
    for (CLV_PasswordData* entry : view_->SelectedEntries()) titles.append(LVQString(entry->Title()));
    return titles;
  }
  // An empty string stands for "no caret entry", which lets tests compare the caret with a plain
  // title.
  QString CurrentTitle() const {
    CLV_PasswordData* entry = view_->CurrentEntry();
    return entry != nullptr ? LVQString(entry->Title()) : QString();
  }
  // A point on a row's text, away from the shortcut buttons.
  QPoint OnText(const QModelIndex& index) const {
    // Ten pixels in from the row's left edge and halfway down: the shortcut buttons sit at the
    // right edge, so a click here reaches the row and not a button.
    const QRect rect = view_->visualRect(index);
    return QPoint(rect.left() + 10, rect.center().y());
  }
  void Click(const QModelIndex& index, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::mouseClick(Viewport(), Qt::LeftButton, modifiers, OnText(index));
  }
  // Builds the option the delegate would get while painting, so Layout and RowBackground can be
  // called directly; initFrom sets no State_Selected, so a row counts as unselected unless a test
  // adds that flag.
  QStyleOptionViewItem OptionFor(const QModelIndex& index) const {
    QStyleOptionViewItem option;
    option.initFrom(view_.get());
    option.font = view_->font();
    option.rect = view_->visualRect(index);
    return option;
  }
  void Expand(const QString& title) {
    view_->Expand(Row(title));
    // Lets the view finish laying out the new rows before a test reads their geometry.
    QCoreApplication::processEvents();
  }

  CAppSettings settings_;
  std::unique_ptr<CLV_Document> wallet_;
  std::unique_ptr<CLVTreeView> view_;
  // Declared last, so it is also the last member built and the first destroyed.
  std::unique_ptr<QAbstractItemModelTester> tester_;
};

TEST_F(TreeTest, TopLevelRowsAreTheShownEntriesInSortOrder) {
  // Titles sort case-insensitively: folded to lower case, "_router" begins with 0x5F and sorts
  // before "alpha shop" (0x61), and "bank" sorts between "alpha shop" and "gym" even though its
  // capital letter is missing.
  EXPECT_EQ(Titles(), (QStringList{"_Router", "Alpha Shop", "bank", "Gym", "Mail"}));
  // The view draws the expand buttons: the left edge of a grey box in the middle of the
  // indentation.
  const QImage image = Viewport()->grab().toImage();
  // Every entry row is checked while collapsed: the box shows whether or not any detail rows exist
  // yet.
  for (int row = 0; row < Model().EntryCount(); ++row) {
    const QModelIndex index = Model().EntryIndex(row);
    const QRect rect = view_->visualRect(index);
    EXPECT_EQ(QColor(image.pixel(view_->indentation() / 2 - 4, rect.top() + rect.height() / 2)),
              QColor(128, 128, 128))
        << "every entry row shows an expand button";
    // Detail rows are created only when a row expands, never when the list is built.
    EXPECT_EQ(Model().DetailRowCount(index), 0) << "no detail rows before the row expands";
  }
}

TEST_F(TreeTest, ExpandingCreatesThreeDetailRowsAndCollapsingDiscardsThem) {
  const QModelIndex bank = Row("bank");
  // A click on the expand box opens the row, as a user does it.
  QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(view_->indentation() / 2, view_->visualRect(bank).center().y()));
  ASSERT_TRUE(view_->IsExpanded(bank));
  // Exactly three detail rows: web address, user name and password, in that order.
  ASSERT_EQ(Model().DetailRowCount(bank), 3);
  const QStringList labels{LVString(IDS_LABEL_WEB_ADDRESS), LVString(IDS_LABEL_USER_NAME),
                           LVString(IDS_LABEL_PASSWORD)};
  for (int i = 0; i < 3; ++i) {
    const QModelIndex detail = Model().DetailIndex(bank, i);
    const CLVRowData data = Model().RowData(detail);
    EXPECT_EQ(data.kind, kLVRowDetail);
    // detailKind counts from 1, so i = 0 is the web address row; the later keyboard test expects
    // kLVDetailWebAddress on the first detail row as well.
    EXPECT_EQ(data.detailKind, i + 1);
    EXPECT_EQ(data.entry, Entry("bank"));
    EXPECT_EQ(Model().PrimaryText(detail), labels[i]);
    EXPECT_EQ(Model().EntryRowOf(detail), bank);
    // Detail rows are leaves; a view never offers to expand them.
    EXPECT_FALSE(Model().hasChildren(detail));
  }
  // A non-empty label keeps the label comparisons above from passing on two empty strings.
  EXPECT_FALSE(labels[0].isEmpty());

  view_->Collapse(bank);
  // Collapsing discards the rows, not just hides them; HasDetailRows works by entry number and
  // agrees.
  EXPECT_EQ(Model().DetailRowCount(bank), 0);
  EXPECT_FALSE(Model().HasDetailRows(Model().EntryNumberOf(bank)));
  // And they come back on the next expansion.
  view_->Expand(bank);
  // Expanding again builds three new rows.
  EXPECT_EQ(Model().DetailRowCount(bank), 3);
}

TEST_F(TreeTest, OnlyTheViewOpensAnEntrysDetailRows) {
  // Any reader of a model may ask it to fetch more; the entry rows have nothing to fetch, so no
  // reader but the view that expands a row makes its detail rows (and with them its secrets').
  for (int row = 0; row < Model().EntryCount(); ++row) {
    const QModelIndex index = Model().EntryIndex(row);
    // canFetchMore is false, so no model reader such as a proxy or the tester asks for detail
    // rows; fetchMore is called anyway to show it creates nothing.
    EXPECT_FALSE(Model().canFetchMore(index));
    Model().fetchMore(index);
    EXPECT_EQ(Model().DetailRowCount(index), 0);
    EXPECT_FALSE(Model().HasDetailRows(row));
  }
  // The keyboard opens a row as the mouse does.
  view_->setFocus();
  view_->setCurrentIndex(Row("Gym"));
  // Right on a collapsed entry row expands it, just like a click on the box.
  QTest::keyClick(view_.get(), Qt::Key_Right);
  EXPECT_TRUE(view_->IsExpanded(Row("Gym")));
  EXPECT_EQ(Model().DetailRowCount(Row("Gym")), 3);
  QTest::keyClick(view_.get(), Qt::Key_Down);
  // Down moves onto the first new detail row at once, with no event loop run in between.
  EXPECT_EQ(view_->CurrentDetailKind(), kLVDetailWebAddress) << "the new rows are laid out at once";
}

TEST_F(TreeTest, NewDetailLabelsShowInTheOpenRows) {
  Expand("bank");
  const QModelIndex bank = Row("bank");
  // New labels reach detail rows that already exist, through data() as well as PrimaryText.
  Model().SetDetailLabels(QStringLiteral("Site"), QStringLiteral("Login"), QStringLiteral("Secret"));
  EXPECT_EQ(Model().data(Model().DetailIndex(bank, 0)).toString(), QStringLiteral("Site"));
  EXPECT_EQ(Model().data(Model().DetailIndex(bank, 2)).toString(), QStringLiteral("Secret"));
  Expand("Mail");
  // Rows made after the change get the new labels too: index 1 is the user name row.
  EXPECT_EQ(Model().PrimaryText(Model().DetailIndex(Row("Mail"), 1)), QStringLiteral("Login"));
}

TEST_F(TreeTest, DetailRowsFollowTheirEntryWhenARowAboveIsRemoved) {
  Expand("Gym");
  CLV_PasswordData* gym = Entry("Gym");
  CLV_PasswordData* alpha = Entry("Alpha Shop");
  // The entry leaves the wallet before its row leaves the view, the order the view expects.
  wallet_->DeleteEntry(alpha);
  ASSERT_TRUE(view_->RemoveEntryRow(alpha));
  const QModelIndex row = Row("Gym");
  // Alpha Shop was row 1, so Gym moves from row 3 to row 2 and takes its expanded detail rows
  // along.
  ASSERT_EQ(row.row(), 2);
  ASSERT_EQ(Model().DetailRowCount(row), 3);
  const QModelIndex password = Model().DetailIndex(row, 2);
  EXPECT_EQ(Model().EntryRowOf(password), row);
  EXPECT_EQ(Model().RowData(password).entry, gym);
  EXPECT_TRUE(view_->IsExpanded(row));
  // Removing an entry that has no row returns false and changes nothing.
  EXPECT_FALSE(view_->RemoveEntryRow(alpha)) << "a row is removed once";
}

TEST_F(TreeTest, ASelectedDetailRowStandsForItsEntry) {
  Expand("bank");
  const QModelIndex bank = Row("bank");
  // Index 2 is the password row; selecting it selects bank as an entry.
  Click(Model().DetailIndex(bank, 2));
  EXPECT_EQ(SelectedTitles(), QStringList{"bank"});
  EXPECT_EQ(view_->CurrentDetailKind(), kLVDetailPassword);
  // Two detail rows and the entry row of one entry count once.
  Click(Model().DetailIndex(bank, 1), Qt::ControlModifier);
  Click(bank, Qt::ControlModifier);
  // The entry row and its two detail rows together count as one entry.
  EXPECT_EQ(view_->SelectedCount(), 1);
  Click(Row("Mail"), Qt::ControlModifier);
  EXPECT_EQ(SelectedTitles(), (QStringList{"bank", "Mail"}));
  // FirstSelected gives the entry row even though the click selected a detail row first.
  EXPECT_EQ(view_->FirstSelected(), bank);
  EXPECT_EQ(view_->NextSelected(Model().DetailIndex(bank, 1)), Row("Mail"))
      << "after a detail row comes the next entry";
  // After the last selected entry the walk ends with an invalid index.
  EXPECT_FALSE(view_->NextSelected(Row("Mail")).isValid());
}

TEST_F(TreeTest, CollapsingDeselectsTheDetailRowsAndTheCaretGoesToTheEntry) {
  Expand("bank");
  const QModelIndex bank = Row("bank");
  Click(Row("Mail"));
  // Ctrl adds bank's web address and password rows to Mail; the caret ends on the password row.
  Click(Model().DetailIndex(bank, 0), Qt::ControlModifier);
  Click(Model().DetailIndex(bank, 2), Qt::ControlModifier);
  ASSERT_EQ(view_->SelectedCount(), 2);
  view_->Collapse(bank);
  EXPECT_EQ(Model().DetailRowCount(bank), 0);
  // The caret was on a discarded detail row, so it moves to the entry row.
  EXPECT_EQ(view_->currentIndex(), bank);
  EXPECT_EQ(SelectedTitles(), (QStringList{"bank", "Mail"}))
      << "the caret's entry keeps its place in the selection";
}

// Trace: click row 0 (_Router); Ctrl row 2 adds bank and makes it the caret; Ctrl row 2 again
// takes bank out and leaves no caret; Ctrl row 1 (Alpha Shop) sets the anchor; Shift row 3 selects
// rows 1 to 3 and lets go of _Router.
TEST_F(TreeTest, CtrlTogglesRowsAndShiftSelectsFromTheLastCtrlClick) {
  Click(Model().EntryIndex(0));
  Click(Model().EntryIndex(2), Qt::ControlModifier);
  EXPECT_EQ(SelectedTitles(), (QStringList{"_Router", "bank"}));
  EXPECT_EQ(CurrentTitle(), "bank") << "a row added with Ctrl becomes the caret";

  Click(Model().EntryIndex(2), Qt::ControlModifier);
  EXPECT_EQ(SelectedTitles(), QStringList{"_Router"});
  EXPECT_FALSE(view_->currentIndex().isValid()) << "a row taken out with Ctrl leaves no caret";

  Click(Model().EntryIndex(1), Qt::ControlModifier);
  Click(Model().EntryIndex(3), Qt::ShiftModifier);
  EXPECT_EQ(SelectedTitles(), (QStringList{"Alpha Shop", "bank", "Gym"}))
      << "the range starts at the Ctrl-clicked row, and rows outside it are let go";

  // A plain click selects only its row.
  Click(Model().EntryIndex(4));
  EXPECT_EQ(SelectedTitles(), QStringList{"Mail"});
}

TEST_F(TreeTest, ShiftArrowsExtendTheRangeAndPlainArrowsLetItGo) {
  view_->setFocus();
  Click(Model().EntryIndex(1));
  // From bank (row 1), two Shift+Down presses select rows 1, 2 and 3 with the anchor on bank.
  QTest::keyClick(view_.get(), Qt::Key_Down, Qt::ShiftModifier);
  QTest::keyClick(view_.get(), Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(SelectedTitles(), (QStringList{"Alpha Shop", "bank", "Gym"}));
  QTest::keyClick(view_.get(), Qt::Key_Down);
  // A plain arrow selects only the caret's row, Mail, and moves the anchor there too.
  EXPECT_EQ(SelectedTitles(), QStringList{"Mail"});
  QTest::keyClick(view_.get(), Qt::Key_Up, Qt::ShiftModifier);
  // Shift+Up from the new anchor Mail covers Gym and Mail, not the old range from bank.
  EXPECT_EQ(SelectedTitles(), (QStringList{"Gym", "Mail"})) << "the anchor moved with the plain arrow";
}

TEST_F(TreeTest, SelectAllAndRightClick) {
  Expand("Gym");
  view_->SelectAll();
  // Five entries although Gym's three detail rows are selected too: SelectedCount counts entries.
  EXPECT_EQ(view_->SelectedCount(), 5);
  EXPECT_TRUE(view_->selectionModel()->isSelected(Model().DetailIndex(Row("Gym"), 1)))
      << "visible detail rows too";

  // A right click keeps a multiple selection ...
  QTest::mouseClick(Viewport(), Qt::RightButton, Qt::NoModifier, OnText(Row("bank")));
  // With several rows selected, a right click leaves the selection as it is, so a context menu can
  // act on all of them.
  EXPECT_EQ(view_->SelectedCount(), 5);
  // ... and moves the caret when at most one row is selected.
  Click(Row("Mail"));
  QTest::mouseClick(Viewport(), Qt::RightButton, Qt::NoModifier, OnText(Row("bank")));
  // With a single row selected, a right click behaves like a left click on its row.
  EXPECT_EQ(CurrentTitle(), "bank");
  EXPECT_EQ(SelectedTitles(), QStringList{"bank"});
}

TEST_F(TreeTest, TabMovesThroughTheEntriesInCaseInsensitiveTextOrder) {
  // Sorted by user name, the list order differs from the order of the titles.
  wallet_->SetSortSetting(kLVSortUserName, false);
  view_->RebuildList();
  ASSERT_EQ(Titles(), (QStringList{"_Router", "bank", "Mail", "Gym", "Alpha Shop"}));
  view_->setFocus();
  QStringList visited;
  for (int i = 0; i < 6; ++i) {
    // Six presses for five entries: the first press from no caret lands on the first title, and
    // the sixth wraps round to it again.
    QTest::keyClick(view_.get(), Qt::Key_Tab);
    visited.append(CurrentTitle());
  }
  // "_" sorts before letters because case folding goes to lower case; after the last comes the
  // first again.
  EXPECT_EQ(visited, (QStringList{"_Router", "Alpha Shop", "bank", "Gym", "Mail", "_Router"}));
  // Tab also selects only the entry it lands on.
  EXPECT_EQ(SelectedTitles(), QStringList{"_Router"});
  QTest::keyClick(view_.get(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(CurrentTitle(), "Mail") << "before the first comes the last";
  EXPECT_TRUE(view_->hasFocus()) << "Tab stays in the list";

  // A caret on a detail row stays where it is.
  Expand("bank");
  const QModelIndex detail = Model().DetailIndex(Row("bank"), 1);
  // The caret is on bank's user name row.
  Click(detail);
  QTest::keyClick(view_.get(), Qt::Key_Tab);
  // Tab leaves a caret on a detail row where it is.
  EXPECT_EQ(view_->currentIndex(), detail);
}

TEST_F(TreeTest, TabGoesToTheSearchBoxWhenTheSettingSaysSo) {
  // With this value, Tab only emits TabToSearchBox: the caret and the selection stay unchanged.
  settings_.listTabBehavior = 1;
  QSignalSpy toSearch(view_.get(), &CLVTreeView::TabToSearchBox);
  view_->setFocus();
  Click(Row("bank"));
  QTest::keyClick(view_.get(), Qt::Key_Tab);
  EXPECT_EQ(toSearch.count(), 1);
  EXPECT_EQ(CurrentTitle(), "bank");
}

TEST_F(TreeTest, SecretsAreBulletsWhileHiddenAndTheRealTextWhenShown) {
  Expand("Alpha Shop");
  const QModelIndex alpha = Row("Alpha Shop");
  // Hiding is the wallet's state at open, not a view setting, and SecondaryText reads it every
  // time.
  ASSERT_TRUE(wallet_->MaskPasswords()) << "a wallet opens with its secrets hidden";
  // Ten bullets for any value, so the length of a hidden secret shows nowhere.
  const QString bullets(10, QChar(0x2022));
  for (int i = 0; i < 3; ++i) {
    QString text = Model().SecondaryText(Model().DetailIndex(alpha, i));
    EXPECT_EQ(text, bullets);
  }
  // While hidden, the secondary role gives the bullets for the password row as well.
  EXPECT_EQ(Model().data(Model().DetailIndex(alpha, 2), CLVEntryTreeModel::kSecondaryRole).toString(),
            bullets);

  wallet_->SetMaskPasswords(false);
  QString url = Model().SecondaryText(Model().DetailIndex(alpha, 0));
  QString user = Model().SecondaryText(Model().DetailIndex(alpha, 1));
  QString password = Model().SecondaryText(Model().DetailIndex(alpha, 2));
  EXPECT_EQ(url, "https://alpha.example");
  EXPECT_EQ(user, "zed");
  // Alpha Shop's password field holds the reference "[:Mail:]", and the shown text is Mail's
  // password, not the reference.
  EXPECT_EQ(password, "m41l-pass") << "the reference to Mail's password is resolved";
  // RowText joins the label and the value with the character QChar(1).
  EXPECT_EQ(Model().RowText(Model().DetailIndex(alpha, 2)),
            LVString(IDS_LABEL_PASSWORD) + QChar(1) + "m41l-pass");
  // While shown, the password is reached only through SecondaryText and RowText: the secondary
  // role gives an invalid QVariant rather than the text.
  EXPECT_FALSE(Model().data(Model().DetailIndex(alpha, 2), CLVEntryTreeModel::kSecondaryRole).isValid())
      << "a shown password is not handed out through the model's data";
  // The test's own copy of the password is wiped, and wiping leaves the string empty.
  LVWipe(password);
  EXPECT_TRUE(password.isEmpty());
}

TEST_F(TreeTest, ARowTextIsCutTo511Characters) {
  // Values must be shown, or the web address row would hold ten bullets and stay short.
  wallet_->SetMaskPasswords(false);
  CLV_PasswordData* mail = Entry("Mail");
  mail->SetField(kLVFieldURL, CLV_String(std::string(600, 'u')));
  Expand("Mail");
  const QString text = Model().RowText(Model().DetailIndex(Row("Mail"), 0));
  // Label, separator and 600 'u's come to more than 511 characters; the cut keeps the first 511 of
  // the joined text, so the value loses its tail and the label stays whole.
  EXPECT_EQ(text.size(), 511);
  EXPECT_EQ(text, (LVString(IDS_LABEL_WEB_ADDRESS) + QChar(1) + QString(600, u'u')).left(511));
}

// The shortcut buttons of an entry with a web address, left to right, with every setting on:
// auto-type's only once it exists.
std::vector<uint32_t> AllShortcuts() {
  // Left to right as drawn; the password button is the rightmost when auto-type is not available.
  std::vector<uint32_t> commands = {ID_LAUNCH_WEB_ADDRESS, ID_COPY_USER_NAME, ID_COPY_PASSWORD};
  if (kLVAutoTypeAvailable) commands.push_back(ID_AUTO_TYPE);
  return commands;
}

TEST_F(TreeTest, AShortcutButtonRunsItsCommandForItsEntryWithOneClick) {
  // The signal carries the command and the entry, read below as arguments 0 and 1.
  QSignalSpy commands(view_.get(), &CLVTreeView::ShortcutCommand);
  Click(Row("Mail"));
  const QModelIndex bank = Row("bank");
  for (uint32_t command : AllShortcuts()) {
    // Buttons are looked up on bank while the caret is on Mail, so each click must also move the
    // caret.
    const QRect rect = view_->ShortcutRect(bank, command);
    ASSERT_FALSE(rect.isEmpty()) << command;
    // ShortcutAt gives the command as an int, with -1 for a point off every button.
    EXPECT_EQ(view_->ShortcutAt(rect.center()), static_cast<int>(command));
    commands.clear();
    QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    ASSERT_EQ(commands.count(), 1) << command;
    EXPECT_EQ(commands[0][0].toUInt(), command);
    EXPECT_EQ(commands[0][1].value<CLV_PasswordData*>(), Entry("bank"));
    EXPECT_EQ(CurrentTitle(), "bank") << "the button's row becomes current";
    EXPECT_EQ(SelectedTitles(), QStringList{"bank"});
  }

  // A press that leaves the button before the release runs nothing.
  commands.clear();
  const QRect rect = view_->ShortcutRect(Row("Gym"), ID_COPY_PASSWORD);
  QTest::mousePress(Viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
  // The press only arms the button; nothing runs until the release.
  EXPECT_EQ(view_->RowDelegate()->PressedCommand(), ID_COPY_PASSWORD);
  // Released on the row's text, off the button, so the command is dropped and PressedCommand goes
  // back to 0.
  QTest::mouseRelease(Viewport(), Qt::LeftButton, Qt::NoModifier, OnText(Row("Gym")));
  EXPECT_EQ(commands.count(), 0);
  EXPECT_EQ(view_->RowDelegate()->PressedCommand(), 0u);

  // The second click of a double click (press, double click, release) runs nothing more and
  // opens nothing.
  QSignalSpy opens(view_.get(), &CLVTreeView::OpenEntryRequested);
  const QPoint launch = view_->ShortcutRect(Row("Mail"), ID_LAUNCH_WEB_ADDRESS).center();
  commands.clear();
  QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier, launch);
  // QTest sends press, double click and release as separate events; the first full click has
  // already run the command once.
  QTest::mousePress(Viewport(), Qt::LeftButton, Qt::NoModifier, launch);
  QTest::mouseDClick(Viewport(), Qt::LeftButton, Qt::NoModifier, launch);
  QTest::mouseRelease(Viewport(), Qt::LeftButton, Qt::NoModifier, launch);
  EXPECT_EQ(commands.count(), 1);
  // A double click on a button opens no entry, although the same double click on the row's text
  // would.
  EXPECT_EQ(opens.count(), 0);
  EXPECT_EQ(CurrentTitle(), "Mail");
}

TEST_F(TreeTest, ShortcutButtonsFollowTheirSettingsFromTheRightEdge) {
  const QModelIndex row = Row("Mail");
  const QRect rowRect = view_->visualRect(row);
  const CLVEntryRowDelegate& delegate = *view_->RowDelegate();
  // Layout is called directly on a built option, so every setting change below shows without
  // repainting.
  auto layout = delegate.Layout(OptionFor(row), row);
  const std::vector<uint32_t> leftToRight = AllShortcuts();
  ASSERT_EQ(layout.buttons.size(), leftToRight.size());
  const int count = static_cast<int>(leftToRight.size());
  for (int i = 0; i < count; ++i) {
    const auto& button = layout.buttons[static_cast<size_t>(i)];
    EXPECT_EQ(button.command, leftToRight[static_cast<size_t>(i)]);
    EXPECT_EQ(button.rect.size(), QSize(14, 14));
    // Buttons are 14 pixels wide at a 16-pixel pitch from the row's right edge: with three buttons
    // the first starts at right + 1 - 48 and the last at right + 1 - 16.
    EXPECT_EQ(button.rect.left(), rowRect.right() + 1 - 16 * (count - i));
    // Centred vertically: a 20-pixel row puts a button's top 3 pixels down.
    EXPECT_EQ(button.rect.top(), rowRect.top() + (rowRect.height() - 14) / 2);
  }

  settings_.showAutoTypeShortcut = false;
  settings_.showUsernameShortcut = false;
  layout = delegate.Layout(OptionFor(row), row);
  ASSERT_EQ(layout.buttons.size(), 2u);
  // With two buttons left, the password button keeps the rightmost slot and the web address button
  // moves up beside it.
  EXPECT_EQ(layout.buttons[1].command, ID_COPY_PASSWORD);
  EXPECT_EQ(layout.buttons[1].rect.left(), rowRect.right() + 1 - 16);
  // A hidden button has an empty rect, the same answer as a command the row never shows.
  EXPECT_EQ(view_->ShortcutRect(row, ID_AUTO_TYPE), QRect());

  settings_.showURLShortcut = false;
  settings_.showPasswordShortcut = false;
  layout = delegate.Layout(OptionFor(row), row);
  EXPECT_TRUE(layout.buttons.empty());
  // The category's right edge then stops one text margin short of the row's end.
  EXPECT_EQ(layout.secondary.right(), rowRect.right() - CLVEntryRowDelegate::kTextMargin)
      << "without buttons the category reaches the right edge";
  EXPECT_EQ(view_->ShortcutAt(QPoint(rowRect.right() - 5, rowRect.center().y())), -1);

  // Rows lower than 15 pixels have their buttons at the top.
  QStyleOptionViewItem low = OptionFor(row);
  // At 12 pixels the centring rule would give a negative offset of -1; rows under 15 pixels put
  // the buttons at their top edge.
  low.rect.setHeight(12);
  settings_.showPasswordShortcut = true;
  EXPECT_EQ(delegate.Layout(low, row).buttons.at(0).rect.top(), low.rect.top());
}

TEST_F(TreeTest, OnlyAnEntryWithAWebAddressHasALaunchButton) {
  // Gym has no address; an address of blanks is none either.
  Entry("_Router")->SetField(kLVFieldURL, CLV_String(" \t "));
  QSignalSpy commands(view_.get(), &CLVTreeView::ShortcutCommand);
  const QRect mailButton = view_->ShortcutRect(Row("Mail"), ID_LAUNCH_WEB_ADDRESS);
  ASSERT_FALSE(mailButton.isEmpty());
  for (const char* title : {"Gym", "_Router"}) {
    SCOPED_TRACE(title);
    const QModelIndex row = Row(title);
    EXPECT_EQ(view_->ShortcutRect(row, ID_LAUNCH_WEB_ADDRESS), QRect());
    // Where the button would be, a click only selects the row.
    const QPoint where(mailButton.center().x(), view_->visualRect(row).center().y());
    EXPECT_EQ(view_->ShortcutAt(where), -1);
    QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier, where);
    EXPECT_EQ(commands.count(), 0);
    EXPECT_EQ(CurrentTitle(), title);
    // The other buttons keep their places.
    for (uint32_t command : {ID_COPY_USER_NAME, ID_COPY_PASSWORD}) {
      // The missing launch button leaves a gap; the user name and password buttons stay at the
      // same x as on Mail.
      EXPECT_EQ(view_->ShortcutRect(row, command).left(), view_->ShortcutRect(Row("Mail"), command).left());
    }
  }
  // Given an address, the entry gets its button.
  Entry("Gym")->SetField(kLVFieldURL, CLV_String("https://gym.example"));
  EXPECT_FALSE(view_->ShortcutRect(Row("Gym"), ID_LAUNCH_WEB_ADDRESS).isEmpty());
}

TEST_F(TreeTest, AutoTypeHasNoButtonUntilItExists) {
  // The setting is on by default, so only kLVAutoTypeAvailable decides whether the button shows.
  ASSERT_TRUE(settings_.showAutoTypeShortcut);
  const QModelIndex row = Row("Mail");
  EXPECT_EQ(view_->ShortcutRect(row, ID_AUTO_TYPE).isEmpty(), !kLVAutoTypeAvailable);
  if (!kLVAutoTypeAvailable) {
    const QRect rowRect = view_->visualRect(row);
    // The rightmost button covers right - 15 to right - 2, so right - 7 lies inside it.
    EXPECT_EQ(view_->ShortcutAt(QPoint(rowRect.right() - 7, rowRect.center().y())),
              static_cast<int>(ID_COPY_PASSWORD))
        << "the password button is the rightmost";
  }
}

TEST_F(TreeTest, ShortcutButtonsHaveTooltips) {
  const QRect rect = view_->ShortcutRect(Row("bank"), ID_COPY_PASSWORD);
  const QString expected = CLVEntryRowDelegate::ShortcutTooltip(ID_COPY_PASSWORD);
  EXPECT_FALSE(expected.isEmpty());
  // Tooltip text has no '&', so a menu accelerator marker never shows in the tip.
  EXPECT_FALSE(expected.contains(u'&'));
  // Sent straight to the viewport, as Qt does when the mouse rests over it.
  QHelpEvent help(QEvent::ToolTip, rect.center(), Viewport()->mapToGlobal(rect.center()));
  QApplication::sendEvent(Viewport(), &help);
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), expected);

  // Off the buttons the tip goes. A tip asked to hide fades out after a short delay of its own;
  // that delay is brought forward rather than waited for. The timers the tip already ran are
  // left alone: a tip shown again (with another text) would restart its display time instead.
  QPointer<QWidget> tip = ShownTooltip();
  ASSERT_NE(tip, nullptr);
  // Timer ids running while the tip shows, kept to tell them apart from a new timer later.
  const std::map<int, int> shown = RunningTimers(tip);
  const QPoint text = OnText(Row("bank"));
  QHelpEvent none(QEvent::ToolTip, text, Viewport()->mapToGlobal(text));
  QApplication::sendEvent(Viewport(), &none);
  const std::map<int, int> hiding = RunningTimers(tip);
  // Every earlier timer must still be there: a tip shown again would replace them rather than keep
  // them.
  for (const auto& [id, interval] : shown) EXPECT_EQ(hiding.count(id), 1u) << "the tip was shown again";
  int fadeOuts = 0;
  for (const auto& [id, interval] : hiding) {
    if (shown.count(id) != 0) continue;
    // A timer under one second is taken as the fade-out delay rather than a display time.
    EXPECT_LT(interval, 1000) << "a fade-out, not a display time";
    ++fadeOuts;
    QTimerEvent expiry(id);
    // The expiry is delivered at once, rather than waiting for the delay; QPointer guards against
    // a tip already deleted.
    if (tip) QApplication::sendEvent(tip, &expiry);
  }
  EXPECT_EQ(fadeOuts, 1) << "the tip was asked to hide";
  EXPECT_FALSE(QToolTip::isVisible()) << "rows have no tooltip off the buttons";

  // With no tip up, a row asks for none.
  QApplication::sendEvent(Viewport(), &none);
  EXPECT_FALSE(QToolTip::isVisible());
}

TEST_F(TreeTest, DoubleClickOnARowAsksToOpenItsEntry) {
  QSignalSpy opens(view_.get(), &CLVTreeView::OpenEntryRequested);
  QTest::mouseDClick(Viewport(), Qt::LeftButton, Qt::NoModifier, OnText(Row("Gym")));
  ASSERT_EQ(opens.count(), 1);
  EXPECT_EQ(opens[0][0].value<CLV_PasswordData*>(), Entry("Gym"));
  // Argument 1 is the detail kind: 0 for an entry row, kLVDetailUserName for the user name row
  // below.
  EXPECT_EQ(opens[0][1].toInt(), 0);
  EXPECT_FALSE(view_->IsExpanded(Row("Gym"))) << "a double click does not expand";

  Expand("Gym");
  QTest::mouseDClick(Viewport(), Qt::LeftButton, Qt::NoModifier, OnText(Model().DetailIndex(Row("Gym"), 1)));
  ASSERT_EQ(opens.count(), 2);
  EXPECT_EQ(opens[1][1].toInt(), kLVDetailUserName);
}

TEST_F(TreeTest, RebuildAfterASearchShowsExactlyTheMatchingEntries) {
  Expand("bank");
  Click(Row("bank"));
  // The search matches regardless of case: "PERSONAL" finds the Personal category of Gym and Mail.
  wallet_->SearchText(CLV_String("PERSONAL"), false);
  view_->RebuildList();
  EXPECT_EQ(Titles(), (QStringList{"Gym", "Mail"}));
  // A rebuild clears the selection and the expanded rows, so bank's expanded state and selection
  // do not carry over.
  EXPECT_EQ(view_->SelectedCount(), 0);
  EXPECT_FALSE(view_->IsExpanded(Row("Gym")));

  wallet_->SearchText(CLV_String("example.org"), false);
  view_->RebuildList();
  // "example.org" is in the web address of bank and in both the web address and user name of Mail;
  // Alpha Shop's ".example" address does not match.
  EXPECT_EQ(Titles(), (QStringList{"bank", "Mail"}));

  wallet_->SearchText(CLV_String("nothing like this"), false);
  view_->RebuildList();
  EXPECT_TRUE(Titles().isEmpty());
  // Tab on an empty list changes nothing and leaves no caret.
  QTest::keyClick(view_.get(), Qt::Key_Tab);  // an empty list has no Tab order to move in
  EXPECT_EQ(view_->CurrentEntry(), nullptr);

  wallet_->ShowCategory(CLV_String("Shopping"), false);
  view_->RebuildList();
  // After a search that matched nothing, showing the category still finds its one entry.
  EXPECT_EQ(Titles(), QStringList{"Alpha Shop"});
}

TEST_F(TreeTest, RebuildSortsWhatIsOutOfOrderInBothLists) {
  // A title edited into another place: the rebuild sorts the shown list and the all-entries
  // list (the order the file is written in).
  Entry("Alpha Shop")->SetField(kLVFieldTitle, CLV_String("Zoo"));
  view_->RebuildList();
  EXPECT_EQ(Titles(), (QStringList{"_Router", "bank", "Gym", "Mail", "Zoo"}));
  QStringList all;
  for (CLV_PasswordData* entry : wallet_->AllEntries()) all.append(LVQString(entry->Title()));
  // The all-entries list has the same order as the shown list once nothing is filtered.
  EXPECT_EQ(all, Titles());

  // Equal keys of the sort field stay in title order, in the field's direction (the empty
  // category, last when ascending, comes first).
  wallet_->SetSortSetting(kLVSortCategory, true);
  view_->RebuildList();
  // Traced: categories run Shopping, Personal, Finance, with the empty category first; inside
  // Personal, Mail comes before Gym, so titles follow the category's direction too.
  EXPECT_EQ(Titles(), (QStringList{"_Router", "Zoo", "Mail", "Gym", "bank"}));
}

TEST_F(TreeTest, CategoriesAreDrawnRightAlignedBeforeTheButtonsWhenTheSettingIsOn) {
  const QModelIndex mail = Row("Mail");
  const CLVEntryRowDelegate& delegate = *view_->RowDelegate();
  auto layout = delegate.Layout(OptionFor(mail), mail);
  ASSERT_FALSE(layout.secondary.isEmpty());
  const QFontMetricsF metrics(view_->font());
  // The category box is exactly as wide as its text, rounded up to a whole pixel.
  EXPECT_EQ(layout.secondary.width(), std::ceil(metrics.horizontalAdvance("Personal")));
  // One text margin separates the category from the first button.
  EXPECT_EQ(layout.secondary.right() + 1 + CLVEntryRowDelegate::kTextMargin,
            layout.buttons.front().rect.left());
  EXPECT_LT(layout.primary.right(), layout.secondary.left());

  EXPECT_TRUE(delegate.Layout(OptionFor(Row("_Router")), Row("_Router")).secondary.isEmpty())
      << "an entry without a category draws none";

  settings_.showCategoriesInRows = false;
  EXPECT_TRUE(delegate.Layout(OptionFor(mail), mail).secondary.isEmpty());
  settings_.showCategoriesInRows = true;

  // A long title squeezes the category first and then drops it.
  QStyleOptionViewItem narrow = OptionFor(mail);
  const int titleWidth = static_cast<int>(std::ceil(metrics.horizontalAdvance("Mail")));
  // Title, gap and 20 pixels of category: the category is squeezed to exactly 20.
  const int textWidth = titleWidth + CLVEntryRowDelegate::kCategoryGap + 20;
  const int buttons = 16 * static_cast<int>(AllShortcuts().size());
  narrow.rect.setWidth(2 * CLVEntryRowDelegate::kTextMargin + buttons + textWidth);
  layout = delegate.Layout(narrow, mail);
  EXPECT_EQ(layout.secondary.width(), 20);
  // With room for the title alone the category is dropped whole, not cut to nothing.
  narrow.rect.setWidth(2 * CLVEntryRowDelegate::kTextMargin + buttons + titleWidth);
  layout = delegate.Layout(narrow, mail);
  EXPECT_TRUE(layout.secondary.isEmpty());
  // The title then runs up to one margin before the buttons.
  EXPECT_EQ(layout.primary.right() + 1 + CLVEntryRowDelegate::kTextMargin,
            layout.buttons.front().rect.left());
}

TEST_F(TreeTest, DetailValuesLineUpPastTheLabels) {
  Expand("bank");
  const QModelIndex bank = Row("bank");
  const CLVEntryRowDelegate& delegate = *view_->RowDelegate();
  const QFontMetrics metrics(view_->font());
  int left = -1;
  for (int i = 0; i < 3; ++i) {
    const QModelIndex detail = Model().DetailIndex(bank, i);
    const auto layout = delegate.Layout(OptionFor(detail), detail);
    EXPECT_TRUE(layout.buttons.empty()) << "detail rows have no buttons";
    // The first detail row sets the column; the other two must share it.
    if (left < 0) left = layout.secondary.left();
    EXPECT_EQ(layout.secondary.left(), left);
    // At least two pixels past the end of the label's text, for every label.
    EXPECT_GE(layout.secondary.left() - layout.primary.left(),
              metrics.horizontalAdvance(Model().PrimaryText(detail)) + 2)
        << "the value starts past its label";
  }
}

TEST_F(TreeTest, StripesBehindUnselectedEntryRowsOnly) {
  // Stripe colour as 0x00RRGGBB: 0x00EFF3FE gives red 0xEF, green 0xF3, blue 0xFE.
  view_->SetStripeColour(0x00EFF3FE);
  Expand("bank");
  const QModelIndex bank = Row("bank");
  const CLVEntryRowDelegate& delegate = *view_->RowDelegate();
  QStyleOptionViewItem option = OptionFor(bank);
  EXPECT_EQ(delegate.RowBackground(option, bank), QColor(0xEF, 0xF3, 0xFE));
  const QModelIndex detail = Model().DetailIndex(bank, 0);
  // Detail rows never get the stripe.
  EXPECT_EQ(delegate.RowBackground(OptionFor(detail), detail), view_->palette().color(QPalette::Base));
  option.state |= QStyle::State_Selected;
  // Selection wins over the stripe, with the active highlight colour.
  EXPECT_EQ(delegate.RowBackground(option, bank),
            view_->palette().color(QPalette::Active, QPalette::Highlight));
  view_->SetStripeColour(kLVNoStripes);
  EXPECT_EQ(delegate.RowBackground(OptionFor(bank), bank), view_->palette().color(QPalette::Base));

  // The drawn list shows it: a pixel on the entry row's free middle has the stripe colour.
  view_->SetStripeColour(0x00E0F0C0);
  const QImage image = Viewport()->grab().toImage();
  const QRect rect = view_->visualRect(Row("Gym"));
  // Forty pixels left of centre and one below the top, clear of the text and the buttons.
  EXPECT_EQ(QColor(image.pixel(rect.center().x() - 40, rect.top() + 1)), QColor(0xE0, 0xF0, 0xC0));
}

TEST_F(TreeTest, StripeColourFromTheWalletsStoredTriple) {
  // The wallet's default list colour turns into the same stripe colour used above.
  EXPECT_EQ(LVStripeColourOf(CLV_DocumentPreferences::kDefaultListColour), 0x00EFF3FEu);
  EXPECT_EQ(LVStripeColourOf(kLVStoredNoStripes), kLVNoStripes);
  // Each 8-bit channel goes into the high byte of a 16-bit channel: 0x12 becomes 0x1200.
  EXPECT_EQ(LVStoredStripeColour(0x00123456), (CLV_Color{0x1200, 0x3400, 0x5600}));
  EXPECT_EQ(LVStoredStripeColour(kLVNoStripes), kLVStoredNoStripes);
}

TEST_F(TreeTest, PasswordDigitsAreRedAndDarkRedOnAStrongBlue) {
  struct Case {
    QColor background;
    QColor digit;
  };
  // Dark red only when blue is above 0xC0 and both red and green are below 0x80; each of the last
  // three cases breaks one of these by a single step.
  const Case cases[] = {
      {Qt::white, QColor(255, 0, 0)},
      {QColor(0, 0, 255), QColor(100, 0, 0)},
      {QColor(0x7F, 0x7F, 0xC1), QColor(100, 0, 0)},
      {QColor(0x7F, 0x7F, 0xC0), QColor(255, 0, 0)},  // blue not above 0xC0
      {QColor(0x80, 0x00, 0xFF), QColor(255, 0, 0)},  // red not below 0x80
      {QColor(0x00, 0x80, 0xFF), QColor(255, 0, 0)},  // green not below 0x80
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CLVEntryRowDelegate::DigitColour(c.background), c.digit) << c.background.name().toStdString();
  }
}

TEST_F(TreeTest, ThePasswordRowDrawsItsDigitsRed) {
  wallet_->SetMaskPasswords(false);
  QFont big = view_->font();
  // A large font gives the digits enough pixels to count.
  big.setPointSize(22);
  view_->setFont(big);
  Expand("Gym");  // password 12345
  const QModelIndex password = Model().DetailIndex(Row("Gym"), 2);
  const QModelIndex user = Model().DetailIndex(Row("Gym"), 1);
  // Counts pixels of exactly the wanted colour in the value's box of a freshly grabbed viewport.
  auto reds = [&](const QModelIndex& index, QColor want) {
    const QRect value = view_->RowDelegate()->Layout(OptionFor(index), index).secondary;
    const QImage image = Viewport()->grab().toImage();
    int count = 0;
    for (int y = value.top(); y <= value.bottom(); ++y) {
      for (int x = value.left(); x <= value.right(); ++x) {
        if (QColor(image.pixel(x, y)) == want) ++count;
      }
    }
    return count;
  };
  EXPECT_GT(reds(password, QColor(255, 0, 0)), 0);
  // The user name row of Gym is "member", with no digits, and no row but the password's colours
  // its digits.
  EXPECT_EQ(reds(user, QColor(255, 0, 0)), 0) << "only passwords colour their digits";

  // Selected on a strong blue highlight, the digits turn dark red.
  QPalette palette = view_->palette();
  palette.setColor(QPalette::Highlight, QColor(0, 0, 200));
  palette.setColor(QPalette::HighlightedText, Qt::white);
  view_->setPalette(palette);
  Click(password);
  // Focus keeps the highlight in the active colour group, the strong blue set above.
  view_->setFocus();
  EXPECT_GT(reds(password, QColor(100, 0, 0)), 0);
  EXPECT_EQ(reds(password, QColor(255, 0, 0)), 0);

  // With colouring off in the settings, no digit is red.
  settings_.pwColorDigits = false;
  // Clears the selection so the digits are drawn on the plain background, where they would be
  // bright red.
  view_->clearSelection();
  EXPECT_EQ(reds(password, QColor(255, 0, 0)), 0);
}

TEST_F(TreeTest, ListFontSizes) {
  struct Case {
    int code;
    int points;
  };
  // Codes 1 to 6 give 8 to 13 points; 0, 7 and -1 fall back to 10 points.
  const Case cases[] = {{1, 8}, {2, 9}, {3, 10}, {4, 11}, {5, 12}, {6, 13}, {7, 10}, {0, 10}, {-1, 10}};
  for (const Case& c : cases) {
    settings_.listFontSize = c.code;
    view_->ApplyListFont();
    EXPECT_EQ(view_->font().pointSize(), c.points) << c.code;
  }
  settings_.listFontSize = 1;
  view_->ApplyListFont();
  QCoreApplication::processEvents();
  // Row height follows the font once queued layout work has run.
  const int small = view_->visualRect(Row("bank")).height();
  settings_.listFontSize = 6;
  view_->ApplyListFont();
  QCoreApplication::processEvents();
  const int large = view_->visualRect(Row("bank")).height();
  EXPECT_GT(large, small);
  EXPECT_GE(large, QFontMetrics(view_->font()).height() + 2) << "a row is at least the font's height plus 2";
}

TEST_F(TreeTest, ExpandAllAndCollapseAll) {
  view_->ExpandAll();
  for (int row = 0; row < Model().EntryCount(); ++row) {
    EXPECT_EQ(Model().DetailRowCount(Model().EntryIndex(row)), 3);
    EXPECT_TRUE(view_->IsExpanded(Model().EntryIndex(row)));
  }
  const QModelIndex detail = Model().DetailIndex(Row("Mail"), 2);
  Click(detail);
  // The caret ends on bank's web address row, with Mail's password row still selected.
  Click(Model().DetailIndex(Row("bank"), 0), Qt::ControlModifier);
  ASSERT_EQ(SelectedTitles(), (QStringList{"bank", "Mail"}));

  view_->CollapseAll();
  for (int row = 0; row < Model().EntryCount(); ++row) {
    EXPECT_EQ(Model().DetailRowCount(Model().EntryIndex(row)), 0);
    EXPECT_FALSE(view_->IsExpanded(Model().EntryIndex(row)));
  }
  // The caret's detail row was discarded, so the caret moved to its entry and stays selected
  // there.
  EXPECT_EQ(CurrentTitle(), "bank") << "the caret left its detail row for the entry";
  EXPECT_EQ(view_->CurrentDetailKind(), kLVDetailNone);
  // The caret's selected detail row is its entry now; Mail's detail row went with its row.
  EXPECT_EQ(SelectedTitles(), QStringList{"bank"});
  for (const QModelIndex& index : view_->selectionModel()->selectedIndexes()) {
    EXPECT_EQ(Model().RowData(index).kind, kLVRowEntry) << "no discarded row stays selected";
  }
  // The view still works row by row afterwards.
  Expand("Mail");
  EXPECT_EQ(Model().DetailRowCount(Row("Mail")), 3);
}

// What the selection means survives Collapse All: selected entry rows stay selected, however
// they were selected, and an unselected caret on a detail row moves to its entry unselected.
TEST_F(TreeTest, CollapseAllKeepsTheSelectedEntriesAndTheCaretsEntry) {
  const int entries = Model().EntryCount();
  view_->ExpandAll();
  view_->SelectAll();
  ASSERT_EQ(view_->SelectedCount(), entries);
  view_->CollapseAll();
  EXPECT_EQ(view_->SelectedCount(), entries);
  // Selected detail rows are replaced by their entry rows, one selected row per entry.
  EXPECT_EQ(view_->selectionModel()->selectedRows().size(), entries) << "every entry row itself";

  view_->ExpandAll();
  Click(Row("bank"));
  Click(Row("Gym"), Qt::ControlModifier);
  const QModelIndex mailDetail = Model().DetailIndex(Row("Mail"), 1);
  Click(mailDetail, Qt::ControlModifier);
  // A second Ctrl click takes the row back out, leaving Mail unselected and no caret.
  Click(mailDetail, Qt::ControlModifier);  // taken out again: no caret, nothing of Mail selected
  // Puts the caret back on Mail's detail row without selecting it, the case this test names.
  view_->selectionModel()->setCurrentIndex(mailDetail, QItemSelectionModel::NoUpdate);
  ASSERT_EQ(SelectedTitles(), (QStringList{"bank", "Gym"}));
  view_->CollapseAll();
  EXPECT_EQ(SelectedTitles(), (QStringList{"bank", "Gym"}));
  EXPECT_EQ(CurrentTitle(), "Mail");
  EXPECT_EQ(view_->CurrentDetailKind(), kLVDetailNone);
  // The caret moved to Mail's entry row without selecting it.
  EXPECT_FALSE(view_->selectionModel()->isSelected(Row("Mail")));
  // Tab still walks the entries in text order from the caret.
  const std::vector<int>& order = view_->TextOrder();
  ASSERT_EQ(static_cast<int>(order.size()), entries);
  for (size_t i = 1; i < order.size(); ++i) {
    // Neighbouring entries in TextOrder are compared by their case-folded row text, the same key
    // Tab uses.
    EXPECT_LE(Model().RowText(Model().EntryIndex(order[i - 1])).toCaseFolded(),
              Model().RowText(Model().EntryIndex(order[i])).toCaseFolded());
  }
}

// Expand All makes the detail rows of every entry in one step; the rows, their parents and what
// they show are those that expanding each row by hand makes, on a list long enough that the
// rows' records fill many blocks of the model's pool, with rows removed in between.
TEST(TreeExpandAll, EqualsExpandingEveryRowByHand) {
  std::vector<WalletEntrySpec> entries;
  // 300 entries, each with a distinct web address, so every entry gets three detail rows.
  for (int i = 0; i < 300; ++i) {
    const std::string id = std::to_string(i);
    entries.push_back({"Entry " + id, "user" + id, "pw" + id, "https://site" + id + ".example", ""});
  }
  const auto wallet = ReadBackWallet("expand all", entries);
  ASSERT_NE(wallet, nullptr);
  CLVTreeView byHand;
  CLVTreeView all;
  // Both models are checked on every change, so a wrong parent or row count fails at once.
  QAbstractItemModelTester handTester(byHand.EntryModel(),
                                      QAbstractItemModelTester::FailureReportingMode::Fatal);
  QAbstractItemModelTester allTester(all.EntryModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  for (CLVTreeView* view : {&byHand, &all}) {
    view->SetDocument(wallet.get());
    view->RebuildList();
    view->resize(400, 300);
    view->show();
  }
  const auto rows = [](const CLVTreeView& view) {
    std::vector<std::string> seen;
    const CLVEntryTreeModel& model = *view.EntryModel();
    for (int row = 0; row < model.EntryCount(); ++row) {
      const QModelIndex entry = model.EntryIndex(row);
      // "+ " or "- " records whether the row is expanded, so the comparison covers expansion state
      // as well as rows.
      seen.push_back((view.IsExpanded(entry) ? "+ " : "- ") + model.PrimaryText(entry).toStdString());
      for (int i = 0; i < model.DetailRowCount(entry); ++i) {
        const QModelIndex detail = model.DetailIndex(entry, i);
        EXPECT_EQ(model.EntryRowOf(detail), entry);
        seen.push_back("  " + model.PrimaryText(detail).toStdString() + " " +
                       model.data(detail, CLVEntryTreeModel::kSecondaryRole).toString().toStdString());
      }
    }
    return seen;
  };
  const auto expandEachRow = [&] {
    for (int row = 0; row < byHand.EntryModel()->EntryCount(); ++row)
      byHand.Expand(byHand.EntryModel()->EntryIndex(row));
  };
  expandEachRow();
  all.ExpandAll();
  ASSERT_EQ(rows(all), rows(byHand));

  // Rows removed from both (first, last, in between), collapsed and expanded again.
  for (int removed : {0, 150, 297, 40}) {
    // Each removed entry is taken from all's rows at its current position; rows shift after each
    // removal, so 297 and 40 are read after the earlier removals.
    CLV_PasswordData* entry = all.EntryModel()->EntryAt(removed);
    ASSERT_TRUE(all.RemoveEntryRow(entry));
    // Only rows go, not wallet entries, so the same pointer names the same entry in both views.
    ASSERT_TRUE(byHand.RemoveEntryRow(entry));
  }
  ASSERT_EQ(rows(all), rows(byHand));
  all.CollapseAll();
  for (int row = 0; row < byHand.EntryModel()->EntryCount(); ++row)
    byHand.Collapse(byHand.EntryModel()->EntryIndex(row));
  ASSERT_EQ(rows(all), rows(byHand));
  all.ExpandAll();
  expandEachRow();
  EXPECT_EQ(rows(all), rows(byHand));
}

TEST_F(TreeTest, RowRemovalsCollapsesAndExpansionsInAnyOrderKeepTheRowsConsistent) {
  view_->ExpandAll();
  // The caret is on Gym's user name row.
  Click(Model().DetailIndex(Row("Gym"), 1));
  CLV_PasswordData* bank = Entry("bank");
  wallet_->DeleteEntry(bank);
  ASSERT_TRUE(view_->RemoveEntryRow(bank));
  // The caret's detail row moved up with its entry.
  EXPECT_EQ(CurrentTitle(), "Gym");
  EXPECT_EQ(view_->CurrentDetailKind(), kLVDetailUserName);

  // Left on a detail row goes to its entry, Left again collapses it.
  view_->setFocus();
  // The first Left moves from the detail row to its entry; the second collapses the entry.
  QTest::keyClick(view_.get(), Qt::Key_Left);
  QTest::keyClick(view_.get(), Qt::Key_Left);
  EXPECT_FALSE(view_->IsExpanded(Row("Gym")));
  EXPECT_EQ(Model().DetailRowCount(Row("Gym")), 0);
  QTest::keyClick(view_.get(), Qt::Key_Right);
  EXPECT_EQ(Model().DetailRowCount(Row("Gym")), 3);

  view_->CollapseAll();
  view_->ExpandAll();
  view_->SelectAll();
  // Four entries are left after bank's deletion.
  EXPECT_EQ(view_->SelectedCount(), 4);
  for (int row = 0; row < Model().EntryCount(); ++row) {
    const QModelIndex entry = Model().EntryIndex(row);
    for (int i = 0; i < Model().DetailRowCount(entry); ++i) {
      EXPECT_EQ(Model().EntryRowOf(Model().DetailIndex(entry, i)), entry);
    }
  }
  // A rebuild gives the same four entries from the wallet and clears the selection.
  view_->RebuildList();
  EXPECT_EQ(Model().EntryCount(), 4);
  EXPECT_EQ(view_->SelectedCount(), 0);
}

}  // namespace
