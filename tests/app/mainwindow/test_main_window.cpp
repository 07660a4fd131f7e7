// The wallet window with real wallet files: the status bar, the search box and its delay, sorting,
// deleting, hiding secrets, moving entries between windows, categories, the toolbar's
// synchronization drop-down and the limit of 100 windows.

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColorDialog>
#include <QDateTime>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <array>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <set>

#include "ShellWorld.h"
#include "TimerExpiry.h"
#include "UrlCatcher.h"
#include "WalletFiles.h"
#include "WalletWindowDriver.h"
#include "app/CFileSyncList.h"
#include "framework/CLVCommandIds.h"
#include "framework/CLVMultiDocTemplate.h"
#include "platform/CLVClipboard.h"
#include "ui/CLVEntryClipboard.h"
#include "ui/CLVToolbarSearchControl.h"
#include "ui/CLVTreeView.h"
#include "ui/CMainFrame.h"
#include "ui/CNewCategory.h"
#include "ui/CStripeColorDlg.h"
#include "ui/ClockvalewinDoc.h"
#include "ui/ClockvalewinView.h"
#include "ui/LVCommands.h"
#include "wallet/CLV_Document.h"
#include "wallet/CLV_PasswordData.h"

namespace {

// Runs the event loop until the condition holds (true) or five seconds have passed (false).
// QtTest's QTRY macros report to QtTest's own log, which GoogleTest never reads: a test that
// waited in vain would pass.
template <typename Condition>
bool Eventually(Condition condition) {
  // Returns as soon as the condition holds, running events between checks. Callers that ignore the
  // result, as the shortcut, focus and width tests do, follow it with their own EXPECT on the same
  // condition, so a timeout still fails there.
  return QTest::qWaitFor(condition, 5000);
}

// Fixture for every wallet-window test in this file. Tests call its bases' helpers (App, StartApp,
// Driver, Select, Command, ViewOf, FrameOf, Flush, ExpireNow) unqualified. KeyboardTest builds on
// it with a window already opened and focused.
class MainWindowTest : public ShellWorld, protected WalletWindowDriver {
 protected:
  void TearDown() override {
    // The entry clipboard is one shared instance for the process. Entries cut or copied in one
    // test would otherwise still be there in the next, where the cut test expects paste to start
    // disabled and counts of exactly 1 and 2.
    CLVEntryClipboard::Get().Clear();
    CLVClipboard::SetCurrent(nullptr);
    ShellWorld::TearDown();
  }

  // Writes a wallet with these entries (password "pw") and opens it in a window.
  ClockvalewinDoc* OpenWallet(const char* name, const std::vector<WalletEntrySpec>& entries) {
    // EXPECT rather than ASSERT because the helper returns a value. A failed write still goes on
    // to Open, and each caller's ASSERT_NE on the result stops the test.
    const QString path = WalletPath(QString::fromLatin1(name));
    EXPECT_TRUE(WriteWallet(path, "pw", entries));
    return Open(path);
  }
  ClockvalewinDoc* Open(const QString& path) {
    // The app starts lazily, so a test that must change settings before the window exists (bullet
    // timeout, last-modified, focus) calls StartApp itself and then opens.
    if (App() == nullptr) StartApp();
    // The password answer is queued before the open, because OpenDocumentFile shows the password
    // prompt modally and the driver must already know what to type.
    Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("pw")));
    auto* document = qobject_cast<ClockvalewinDoc*>(App()->OpenDocumentFile(path));
    EXPECT_NE(document, nullptr);
    if (document != nullptr) {
      // Every change the window makes to its rows (searches, sorts, deletes, categories) is
      // checked against the model contract as it happens; the checker goes with the list.
      CLVEntryTreeModel* model = ViewOf(document)->Tree()->EntryModel();
      // The tester is a child of the model, so it is destroyed with the model when the window
      // closes. Fatal mode aborts at the first broken model rule rather than logging it.
      new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::Fatal, model);
    }
    return document;
  }
  // One name per entry, in AllEntries order, duplicates kept. An uncategorised entry gives an
  // empty string, which is how the reopened wallet's list ends in "", "Office" after Mail lost its
  // category.
  static QStringList Categories(ClockvalewinDoc* document) {
    QStringList names;
    for (CLV_PasswordData* entry : document->Wallet()->AllEntries()) {
      names.append(QString::fromStdString(entry->Category().ToStdString()));
    }
    return names;
  }
  // Skips separators but does not descend into submenus. Texts stay exactly as set, so a category
  // containing '&' shows as "&&".
  static QStringList MenuTexts(QMenu* menu) {
    QStringList texts;
    for (QAction* action : menu->actions()) {
      if (!action->isSeparator()) texts.append(action->text());
    }
    return texts;
  }
};

// Bank is in Money, Mail in Work, and Shop has no category. In the sorted category lists Money is
// index 0 and Work index 1, which the ID_*_CATEGORY_FIRST + n commands below rely on.
const std::vector<WalletEntrySpec> kThreeEntries = {
    {"Bank", "customer-17", "b4nk", "https://bank.example.org", "Money"},
    {"Mail", "me@example.org", "m41l", "https://mail.example.org", "Work"},
    {"Shop", "shopper", "sh0p", "https://shop.example.org", ""},
};

// Covers the singular and plural forms of the counts pane: 0 and 2 give "entries", 1 gives
// "entry".
TEST_F(MainWindowTest, TheStatusBarCountsAllShownAndSelectedEntries) {
  struct Case {
    const char* name;
    std::vector<WalletEntrySpec> entries;
    QStringList selected;
    const char* expected;
  };
  // Each case uses its own file name, so every iteration opens a separate wallet window rather
  // than reopening the previous one.
  const Case cases[] = {
      {"none.lockvale4", {}, {}, "0 entries, 0 shown, 0 selected"},
      {"one.lockvale4", {{"Bank", "u", "p", ""}}, {"Bank"}, "1 entry, 1 shown, 1 selected"},
      {"two.lockvale4",
       {{"Bank", "u", "p", ""}, {"Mail", "u", "p", ""}},
       {"Mail"},
       "2 entries, 2 shown, 1 selected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClockvalewinDoc* document = OpenWallet(c.name, c.entries);
    ASSERT_NE(document, nullptr);
    // An empty list selects nothing, which gives the "0 selected" of the first case.
    Select(document, c.selected);
    EXPECT_EQ(FrameOf(document)->CountsPane()->text(), QString::fromLatin1(c.expected));
    EXPECT_TRUE(FrameOf(document)->ReadOnlyMarker()->text().isEmpty());
  }
}

TEST_F(MainWindowTest, OpeningFoldsNoTextsAndTheFirstKeystrokesFindWhatThePlainSearchFinds) {
  // Texts of both cases and with accents, so that folding and the plain search could disagree.
  static const char* const kPieces[] = {"a", "A", "n", "N", "k", "\xC3\xA9", "\xC3\x89", " ", "an", "AN"};
  // A fixed seed gives the same 80 entries on every run, so a failure can be reproduced.
  std::mt19937 random(33);
  const auto text = [&] {
    std::string made;
    // Each text is 1 to 4 pieces long. Pieces can join into runs such as "an" or "N k" across
    // piece boundaries, so the three typed letters find partial matches.
    for (size_t n = 1 + random() % 4; n > 0; --n) made += kPieces[random() % std::size(kPieces)];
    return made;
  };
  std::vector<WalletEntrySpec> entries;
  // Every field, category and web address gets random text, so a match can come from any of them.
  for (int i = 0; i < 80; ++i) entries.push_back({text(), text(), text(), "https://" + text(), text()});
  ClockvalewinDoc* document = OpenWallet("unfolded.lockvale4", entries);
  ASSERT_NE(document, nullptr);
  const CLV_Document& wallet = *document->Wallet();
  for (const CLV_PasswordData* entry : wallet.AllEntries())
    ASSERT_FALSE(entry->FoldedSearchTextAddress()->IsBuilt()) << "the open folded an entry's texts";

  ClockvalewinView* view = ViewOf(document);
  CLVToolBarEditCtrl* field = FrameOf(document)->SearchBox()->Edit();
  field->setFocus();
  std::string typed;
  for (char key : {'a', 'n', 'k'}) {
    typed += key;
    QTest::keyClick(field, key);
    // Delivers the posted text change without letting the search timer fire. ExpireNow then runs
    // the delayed search exactly once per keystroke.
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(ExpireNow(view->SearchTimer()));
    QStringList expected;
    for (const CLV_PasswordData* entry : wallet.AllEntries()) {
      // The expected list follows AllEntries order, and QStringList equality checks order as well
      // as content. The shown rows must come in that same order.
      if (CLV_Document::MatchesText(*entry, CLV_String(typed)))
        expected.append(QString::fromStdString(std::string(entry->Title().AsStringView())));
    }
    EXPECT_EQ(view->RowTitles(), expected) << typed;
  }
}

TEST_F(MainWindowTest, ThreeQuickKeystrokesRebuildTheListOnceWhenTheTextHasSettled) {
  ClockvalewinDoc* document = OpenWallet("search.lockvale4", kThreeEntries);
  ASSERT_NE(document, nullptr);
  ClockvalewinView* view = ViewOf(document);
  // A reference to the view's own timer, so start() below changes the same timer the view uses.
  QTimer& settled = view->SearchTimer();
  // Counts every ListRebuilt emission, to prove that three keystrokes give one rebuild, not three.
  QSignalSpy rebuilt(view, &ClockvalewinView::ListRebuilt);
  CLVToolBarEditCtrl* field = FrameOf(document)->SearchBox()->Edit();
  field->setFocus();
  // Only the posted text is delivered, never a timer: the delay runs out only when the test says so.
  const auto typed = [&](char key) {
    QTest::keyClick(field, key);
    QCoreApplication::sendPostedEvents();
  };
  typed('b');
  EXPECT_TRUE(settled.isActive());
  // The first keystroke arms the delay at its full 250 ms.
  EXPECT_EQ(settled.interval(), 250);
  // Each keystroke starts the 250 ms over: a key that comes while the time is running out puts it
  // back to the full delay.
  for (char key : {'a', 'n'}) {
    // Restarting with 50 ms puts the timer in the state it would have 200 ms after a key. The
    // keystroke that follows must set the interval back to 250.
    settled.start(50);  // as the timer stands 200 ms after the last key
    typed(key);
    // No rebuild yet: only posted events were delivered, never the timer.
    ASSERT_EQ(rebuilt.count(), 0);
    EXPECT_TRUE(settled.isActive());
    EXPECT_EQ(settled.interval(), 250);
  }
  // The list is not filtered on each keystroke, so all three rows remain while typing.
  EXPECT_EQ(view->RowTitles().size(), 3);  // still the old list until the text settles
  // The text has settled (the delay brought forward rather than waited for).
  ASSERT_TRUE(ExpireNow(settled));
  ASSERT_EQ(rebuilt.count(), 1);
  // Once the text settles, "ban" leaves only Bank, and the counts pane reports 3 entries of which
  // 1 is shown.
  EXPECT_EQ(view->RowTitles(), QStringList{QStringLiteral("Bank")});
  EXPECT_EQ(FrameOf(document)->CountsPane()->text(), QStringLiteral("3 entries, 1 shown, 0 selected"));
  // Nothing more is due.
  EXPECT_FALSE(settled.isActive());
  // Running pending events after the settle must not bring a second rebuild, so the count stays at
  // 1.
  Flush();
  EXPECT_EQ(rebuilt.count(), 1);

  // Clearing the field with its button counts as the user's change: everything is shown again,
  // after the same delay.
  FrameOf(document)->SearchBox()->Edit()->ClearAction()->trigger();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(rebuilt.count(), 1);
  EXPECT_TRUE(settled.isActive());
  EXPECT_EQ(settled.interval(), 250);
  ASSERT_TRUE(ExpireNow(settled));
  ASSERT_EQ(rebuilt.count(), 2);
  EXPECT_EQ(view->RowTitles().size(), 3);
}

TEST_F(MainWindowTest, SortFieldAndDirectionChangeIndependently) {
  ClockvalewinDoc* document = OpenWallet(
      "sort.lockvale4", {{"Alpha", "zed", "1", ""}, {"Beta", "amy", "2", ""}, {"Gamma", "mia", "3", ""}});
  ASSERT_NE(document, nullptr);
  ClockvalewinView* view = ViewOf(document);
  CLV_Document& wallet = *document->Wallet();
  EXPECT_EQ(view->RowTitles(), (QStringList{"Alpha", "Beta", "Gamma"}));

  Command(document, ID_SORT_FIRST + 2);  // user name
  EXPECT_EQ(wallet.SortField(), kLVSortUserName);
  EXPECT_FALSE(wallet.SortDescending());
  // Ascending by user name: amy (Beta), mia (Gamma), zed (Alpha).
  EXPECT_EQ(view->RowTitles(), (QStringList{"Beta", "Gamma", "Alpha"}));
  // The sort choice belongs to the wallet. Changing it marks the document modified, and the window
  // title gains a leading '*'.
  EXPECT_TRUE(document->IsModified());
  EXPECT_TRUE(FrameOf(document)->windowTitle().startsWith(u'*'));
  // Only the chosen sort field's command shows as checked; the title field's no longer does.
  EXPECT_EQ(FrameOf(document)->UpdateCommand(ID_SORT_FIRST + 2).checked, true);
  EXPECT_EQ(FrameOf(document)->UpdateCommand(ID_SORT_FIRST).checked, false);

  Command(document, ID_SORT_DESCENDING);
  EXPECT_EQ(wallet.SortField(), kLVSortUserName);
  EXPECT_TRUE(wallet.SortDescending());
  // Descending by user name: zed (Alpha), mia (Gamma), amy (Beta). The field stays user name.
  EXPECT_EQ(view->RowTitles(), (QStringList{"Alpha", "Gamma", "Beta"}));
  EXPECT_EQ(FrameOf(document)->UpdateCommand(ID_SORT_DESCENDING).checked, true);

  Command(document, ID_SORT_FIRST);  // title: still descending
  EXPECT_TRUE(wallet.SortDescending());
  // Choosing another field keeps the direction, so the titles sort descending: Gamma, Beta, Alpha.
  EXPECT_EQ(view->RowTitles(), (QStringList{"Gamma", "Beta", "Alpha"}));
}

TEST_F(MainWindowTest, DeletingAsksFirstAndTheSavedWalletKeepsTheRest) {
  ClockvalewinDoc* document = OpenWallet("delete.lockvale4", kThreeEntries);
  ASSERT_NE(document, nullptr);
  ClockvalewinView* view = ViewOf(document);
  Select(document, {"Bank", "Shop"});

  // A cancelled confirmation leaves every row and the modified flag untouched.
  Driver().Expect(ModalDriver::Cancel());
  Command(document, ID_DELETE_ENTRY);
  ASSERT_TRUE(Driver().AllDone());
  EXPECT_EQ(view->RowTitles().size(), 3);
  EXPECT_FALSE(document->IsModified());

  Driver().Expect(ModalDriver::Ok());
  Command(document, ID_DELETE_ENTRY);
  ASSERT_TRUE(Driver().AllDone());
  ASSERT_FALSE(Driver().MessageTexts().empty());
  // The confirmation text carries the number of selected entries, here "(2)" for Bank and Shop.
  EXPECT_TRUE(Driver().MessageTexts().back().contains(QStringLiteral("(2)")));
  EXPECT_EQ(view->RowTitles(), QStringList{QStringLiteral("Mail")});
  EXPECT_EQ(document->Wallet()->AllEntries().Count(), 1u);
  EXPECT_TRUE(document->IsModified());
  EXPECT_EQ(FrameOf(document)->CountsPane()->text(), QStringLiteral("1 entry, 1 shown, 0 selected"));

  // Saving and then reading the file back with its password proves the deletion reached the file,
  // not just the list.
  ASSERT_TRUE(document->DoFileSave());
  bool ok = false;
  EXPECT_EQ(WalletTitles(document->GetPathName(), "pw", &ok), std::vector<std::string>{"Mail"});
  EXPECT_TRUE(ok);
}

TEST_F(MainWindowTest, DeleteIsOfferedOnlyWhenEntriesAreSelected) {
  ClockvalewinDoc* document = OpenWallet("caret.lockvale4", kThreeEntries);
  ASSERT_NE(document, nullptr);
  CMainFrame* frame = FrameOf(document);
  CLVTreeView* tree = ViewOf(document)->Tree();
  frame->show();
  frame->activateWindow();
  // The window must be active for the key clicks below to reach the tree.
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
  tree->setFocus();
  QToolButton* deleteButton = nullptr;
  // Finds the toolbar button that shows the delete action, so its enabled state can be checked
  // alongside the menu action.
  for (auto* button : frame->ToolBar()->findChildren<QToolButton*>()) {
    if (button->defaultAction() == frame->Action(ID_DELETE_ENTRY)) deleteButton = button;
  }
  ASSERT_NE(deleteButton, nullptr);

  // The caret on Mail, nothing selected: nothing to delete, duplicate, cut or copy.
  tree->ClearSelection();
  // NoUpdate moves the caret to Mail without selecting it. The view then has a current entry but a
  // selection count of zero.
  tree->selectionModel()->setCurrentIndex(tree->EntryModel()->EntryIndex(1), QItemSelectionModel::NoUpdate);
  ASSERT_NE(ViewOf(document)->CurrentEntry(), nullptr);
  ASSERT_EQ(tree->SelectedCount(), 0);
  for (uint32_t id : {ID_DELETE_ENTRY, ID_DUPLICATE_ENTRY, ID_EDIT_CUT, ID_EDIT_COPY}) {
    EXPECT_FALSE(frame->Action(id)->isEnabled()) << id;
  }
  EXPECT_FALSE(deleteButton->isEnabled());
  QTest::keyClick(tree, Qt::Key_Delete);
  // Gives a confirmation the chance to appear, had the key asked one; none may.
  QTest::qWait(50);
  EXPECT_TRUE(Driver().MessageTexts().empty()) << "the key asks nothing";
  EXPECT_EQ(ViewOf(document)->RowTitles().size(), 3);

  // Selected, the key asks before it deletes.
  tree->selectionModel()->select(tree->currentIndex(),
                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
  EXPECT_TRUE(frame->Action(ID_DELETE_ENTRY)->isEnabled());
  EXPECT_TRUE(deleteButton->isEnabled());
  Driver().Expect(ModalDriver::Ok());
  QTest::keyClick(tree, Qt::Key_Delete);
  // The dialog comes from the key press through the event loop, so the test waits until the driver
  // has answered it.
  ASSERT_TRUE(Eventually([&] { return Driver().AllDone(); }));
  EXPECT_EQ(ViewOf(document)->RowTitles(), (QStringList{"Bank", "Shop"}));
  EXPECT_TRUE(Driver().Unexpected().empty());
}

TEST_F(MainWindowTest, DeletingManyEntriesAtOnceRebuildsTheList) {
  std::vector<WalletEntrySpec> entries;
  for (int i = 0; i < 100; ++i) {
    // Titles "Entry 100" to "Entry 199" have equal length, so title order equals creation order.
    // Even i gives category Even, so Entry 100 (i = 0) is in Even.
    entries.push_back({"Entry " + std::to_string(100 + i), "u", "p", "", i % 2 == 0 ? "Even" : "Odd"});
  }
  ClockvalewinDoc* document = OpenWallet("many.lockvale4", entries);
  ASSERT_NE(document, nullptr);
  ClockvalewinView* view = ViewOf(document);
  // With the tree expanded, select-all also selects detail rows. SelectedCount must still count
  // entries, giving 99 below, not a count of rows.
  view->Tree()->ExpandAll();  // detail rows selected too: each stands for its entry
  Select(document, {});
  Command(document, ID_EDIT_SELECT_ALL);
  // The caret goes to the first entry's row, away from the entries that are about to be deleted.
  view->Tree()->selectionModel()->setCurrentIndex(view->Tree()->EntryModel()->EntryIndex(0),
                                                  QItemSelectionModel::NoUpdate);
  // All but "Entry 100" are deleted: leave its rows out of the selection.
  const QModelIndex first = view->Tree()->EntryModel()->EntryIndex(0);
  view->Tree()->selectionModel()->select(first, QItemSelectionModel::Deselect);
  // Each entry has three detail rows here. All three are deselected, or one of them would still
  // stand for Entry 100 and delete it.
  for (int detail = 0; detail < 3; ++detail) {
    view->Tree()->selectionModel()->select(view->Tree()->EntryModel()->DetailIndex(first, detail),
                                           QItemSelectionModel::Deselect);
  }
  ASSERT_EQ(view->Tree()->SelectedCount(), 99);
  Driver().Expect(ModalDriver::Ok());
  Command(document, ID_DELETE_ENTRY);
  ASSERT_TRUE(Driver().AllDone());
  EXPECT_EQ(view->RowTitles(), QStringList{QStringLiteral("Entry 100")});
  EXPECT_EQ(document->Wallet()->AllEntries().Count(), 1u);
  // Entry 100 is the only entry left and it is in Even, so Odd disappears from the category list.
  EXPECT_EQ(view->CategoryNames(), QStringList{QStringLiteral("Even")});
  EXPECT_EQ(FrameOf(document)->CountsPane()->text(), QStringLiteral("1 entry, 1 shown, 0 selected"));
  EXPECT_TRUE(document->IsModified());
}

TEST_F(MainWindowTest, ShownSecretsGoBackToBulletsAfterTheSetTime) {
  StartApp();
  // Set after StartApp and before the open, so the window takes a one-second timeout from the
  // start.
  App()->Settings().secsReverttoBullets = 1;
  ClockvalewinDoc* document = OpenWallet("bullets.lockvale4", kThreeEntries);
  ASSERT_NE(document, nullptr);
  ClockvalewinView* view = ViewOf(document);
  QTimer& revert = view->RevertToBulletsTimer();
  CLV_Document& wallet = *document->Wallet();
  ASSERT_TRUE(wallet.MaskPasswords());
  EXPECT_EQ(FrameOf(document)->UpdateCommand(ID_HIDE_SECRETS).checked, true);

  Command(document, ID_HIDE_SECRETS);
  EXPECT_FALSE(wallet.MaskPasswords());
  EXPECT_EQ(FrameOf(document)->UpdateCommand(ID_HIDE_SECRETS).checked, false);
  EXPECT_TRUE(revert.isActive());
  // One second in the settings becomes a 1000 ms timer interval.
  EXPECT_EQ(revert.interval(), 1000);
  // The second is over (brought forward rather than waited for).
  ASSERT_TRUE(ExpireNow(revert));
  EXPECT_TRUE(wallet.MaskPasswords());
  EXPECT_EQ(FrameOf(document)->UpdateCommand(ID_HIDE_SECRETS).checked, true);
  EXPECT_FALSE(revert.isActive());

  // A time too long for a timer's milliseconds still hides them, at the longest the timer waits.
  App()->Settings().secsReverttoBullets = 3000000;
  Command(document, ID_HIDE_SECRETS);
  EXPECT_TRUE(revert.isActive());
  // 3,000,000 s is 3,000,000,000 ms, more than an int holds (2,147,483,647), so the interval is
  // capped at int's maximum instead of wrapping.
  EXPECT_EQ(revert.interval(), std::numeric_limits<int>::max());
  ASSERT_TRUE(ExpireNow(revert));
  EXPECT_TRUE(wallet.MaskPasswords());

  // Hiding them by hand stops the timer; with -1 shown secrets stay shown.
  App()->Settings().secsReverttoBullets = 1;
  // The first command shows the secrets and arms the timer; the second hides them by hand and must
  // stop it.
  Command(document, ID_HIDE_SECRETS);
  ASSERT_TRUE(revert.isActive());
  Command(document, ID_HIDE_SECRETS);
  EXPECT_TRUE(wallet.MaskPasswords());
  EXPECT_FALSE(revert.isActive());
  App()->Settings().secsReverttoBullets = -1;
  // With -1 the secrets are shown and no timer is armed, so they stay shown until hidden by hand.
  Command(document, ID_HIDE_SECRETS);
  EXPECT_FALSE(wallet.MaskPasswords());
  EXPECT_FALSE(revert.isActive());
  Command(document, ID_HIDE_SECRETS);
  EXPECT_TRUE(wallet.MaskPasswords());
}

TEST_F(MainWindowTest, CutInOneWindowAndPastedInAnotherTheEntriesGetNewIdentities) {
  ClockvalewinDoc* source = OpenWallet("source.lockvale4", kThreeEntries);
  ClockvalewinDoc* target = OpenWallet("target.lockvale4", {{"Other", "o", "p", ""}});
  ASSERT_NE(source, nullptr);
  ASSERT_NE(target, nullptr);
  CLV_PasswordData* bank = source->Wallet()->FindEntryByTitle(CLV_String("Bank"));
  ASSERT_NE(bank, nullptr);
  const CLV_String bankUUID = bank->UUID();
  // Nothing has been copied in this test yet, so paste starts disabled in the target window.
  EXPECT_FALSE(FrameOf(target)->UpdateCommand(ID_EDIT_PASTE).enabled);

  // What the entry clipboard held before is replaced by the cut entries.
  Select(source, {"Shop"});
  // Copying Shop first proves that the later cut replaces the entry clipboard's contents rather
  // than adding to them.
  Command(source, ID_EDIT_COPY);
  ASSERT_EQ(CLVEntryClipboard::Get().Count(), 1u);
  Select(source, {"Bank", "Mail"});
  // The cut asks for confirmation as a delete does; Ok lets it remove Bank and Mail from the
  // source.
  Driver().Expect(ModalDriver::Ok());
  Command(source, ID_EDIT_CUT);
  EXPECT_EQ(ViewOf(source)->RowTitles(), QStringList{QStringLiteral("Shop")});
  EXPECT_EQ(CLVEntryClipboard::Get().Count(), 2u);
  EXPECT_TRUE(source->IsModified());

  Command(target, ID_EDIT_PASTE);
  // Both pastes add the two cut entries: 1 + 2 + 2 = 5 entries. A set of 5 distinct UUIDs shows
  // that every pasted copy got its own identity, even across the two pastes.
  Command(target, ID_EDIT_PASTE);  // the entries stay on the entry clipboard
  EXPECT_TRUE(target->IsModified());
  std::set<std::string> uuids;
  int banks = 0;
  for (CLV_PasswordData* entry : target->Wallet()->AllEntries()) {
    uuids.insert(entry->UUID().ToStdString());
    if (entry->Title().ToStdString() != "Bank") continue;
    ++banks;
    // Each pasted Bank differs from the original's UUID but keeps its user name, password and
    // category.
    EXPECT_NE(entry->UUID(), bankUUID);
    EXPECT_EQ(entry->UserName().ToStdString(), "customer-17");
    EXPECT_EQ(entry->Password().ToStdString(), "b4nk");
    EXPECT_EQ(entry->Category().ToStdString(), "Money");
  }
  EXPECT_EQ(banks, 2);
  EXPECT_EQ(uuids.size(), 5u);
  EXPECT_EQ(ViewOf(target)->RowTitles().size(), 5);

  // Copy keeps the source's entries and replaces what the entry clipboard held.
  Select(target, {"Other"});
  Command(target, ID_EDIT_COPY);
  EXPECT_EQ(CLVEntryClipboard::Get().Count(), 1u);
  // Copying does not remove the copied entry from the target.
  EXPECT_EQ(target->Wallet()->AllEntries().Count(), 5u);
}

TEST_F(MainWindowTest, DuplicatesAreNewEntriesOfTheSameWallet) {
  ClockvalewinDoc* document = OpenWallet("duplicate.lockvale4", kThreeEntries);
  ASSERT_NE(document, nullptr);
  CLV_PasswordData* bank = document->Wallet()->FindEntryByTitle(CLV_String("Bank"));
  // Notes, labels, colour and both times are given non-default values, so the field-by-field
  // comparison below proves that each is copied.
  bank->SetField(kLVFieldNotes, CLV_String("PIN 1234"));
  bank->SetField(kLVFieldUserNameLabel, CLV_String("Customer"));
  bank->SetField(kLVFieldPasswordLabel, CLV_String("PIN"));
  bank->SetColour(CLV_Color{0x1000, 0x2000, 0x3000});
  bank->SetModified(1000000);
  bank->SetAccessed(2000000);
  Select(document, {"Bank"});
  Command(document, ID_DUPLICATE_ENTRY);
  // The copy has the same title, so the title sort puts the two Banks side by side ahead of Mail
  // and Shop.
  EXPECT_EQ(ViewOf(document)->RowTitles(), (QStringList{"Bank", "Bank", "Mail", "Shop"}));
  EXPECT_TRUE(document->IsModified());
  int copies = 0;
  for (CLV_PasswordData* entry : document->Wallet()->AllEntries()) {
    if (entry == bank || entry->Title() != bank->Title()) continue;
    ++copies;
    EXPECT_NE(entry->UUID(), bank->UUID());
    // The loop covers every field id from kLVFieldTitle to kLVFieldNotes inclusive, which assumes
    // those ids are consecutive integers.
    for (int32_t field = kLVFieldTitle; field <= kLVFieldNotes; ++field) {
      EXPECT_EQ(entry->Field(field), bank->Field(field)) << "field " << field;
    }
    EXPECT_EQ(entry->Colour(), bank->Colour());
    // The duplicate keeps the original's modified and accessed times; they are not reset to now.
    EXPECT_EQ(entry->Modified(), bank->Modified());
    EXPECT_EQ(entry->Accessed(), bank->Accessed());
  }
  EXPECT_EQ(copies, 1);
}

TEST_F(MainWindowTest, CategoriesAreAssignedRenamedAndShown) {
  ClockvalewinDoc* document = OpenWallet("categories.lockvale4", kThreeEntries);
  ASSERT_NE(document, nullptr);
  ClockvalewinView* view = ViewOf(document);
  CMainFrame* frame = FrameOf(document);
  EXPECT_EQ(view->CategoryNames(), (QStringList{"Money", "Work"}));
  const QStringList expectedShow = {QStringLiteral("Money"), QStringLiteral("Work")};
  EXPECT_EQ(MenuTexts(frame->ShowCategoryMenu()), expectedShow);
  EXPECT_EQ(MenuTexts(frame->RenameCategoryMenu()), expectedShow);
  // The assign menu puts two items before the category names, so mid(2) compares only the names.
  EXPECT_EQ(MenuTexts(frame->AssignCategoryMenu()).mid(2), expectedShow);

  // Assign "Work" (index 1) to Shop.
  Select(document, {"Shop"});
  Command(document, ID_ASSIGN_CATEGORY_FIRST + 1);
  // The categories are listed in AllEntries order (Bank, Mail, Shop), so Shop's new "Work" is the
  // third name.
  EXPECT_EQ(Categories(document), (QStringList{"Money", "Work", "Work"}));
  EXPECT_TRUE(document->IsModified());

  // A new category for Bank and Mail, typed into the dialog.
  Select(document, {"Bank", "Mail"});
  Driver().Expect([](QWidget* modal) {
    ModalDriver::Type(modal, CNewCategory::kNameField, QStringLiteral("Private & Home"));
    ModalDriver::PressOk(modal);
  });
  Command(document, ID_NEW_CATEGORY);
  ASSERT_TRUE(Driver().AllDone());
  EXPECT_EQ(Categories(document), (QStringList{"Private & Home", "Private & Home", "Work"}));
  EXPECT_EQ(view->CategoryNames(), (QStringList{"Private & Home", "Work"}));
  // Menu texts double the '&', so "Private & Home" displays its ampersand instead of turning "H"
  // into a mnemonic.
  EXPECT_EQ(MenuTexts(frame->ShowCategoryMenu()), (QStringList{"Private && Home", "Work"}));

  // Rename "Work" (now index 1) to "Office".
  Driver().Expect([](QWidget* modal) {
    // The rename dialog opens filled with the current name of the chosen category.
    EXPECT_EQ(ModalDriver::Field(modal, CNewCategory::kNameField)->text(), QStringLiteral("Work"));
    ModalDriver::Type(modal, CNewCategory::kNameField, QStringLiteral("Office"));
    ModalDriver::PressOk(modal);
  });
  Command(document, ID_RENAME_CATEGORY_FIRST + 1);
  ASSERT_TRUE(Driver().AllDone());
  EXPECT_EQ(Categories(document), (QStringList{"Private & Home", "Private & Home", "Office"}));
  // Category names are kept sorted, so "Office" now comes before "Private & Home".
  EXPECT_EQ(view->CategoryNames(), (QStringList{"Office", "Private & Home"}));

  // Show "Private & Home" (index 1): the list, the search box and the search mode follow.
  QSignalSpy typed(frame->SearchBox(), &CLVToolbarSearchControl::SearchTextChanged);
  Command(document, ID_SHOW_CATEGORY_FIRST + 1);
  EXPECT_EQ(view->RowTitles(), (QStringList{"Bank", "Mail"}));
  EXPECT_EQ(view->SearchMode(), ClockvalewinView::kSearchByCategory);
  EXPECT_EQ(frame->SearchBox()->SearchText(), QStringLiteral("Private & Home"));
  EXPECT_EQ(typed.count(), 0);
  EXPECT_EQ(frame->UpdateCommand(ID_SEARCH_RADIO_CATEGORY).checked, true);
  // The category search mode is shown checked but disabled while a category is on show.
  EXPECT_FALSE(frame->UpdateCommand(ID_SEARCH_RADIO_CATEGORY).enabled);

  // No Category for Mail, then Show Uncategorised and Show All.
  Select(document, {"Mail"});
  Command(document, ID_NO_CATEGORY);
  Command(document, ID_SHOW_UNCATEGORISED);
  EXPECT_EQ(view->RowTitles(), QStringList{QStringLiteral("Mail")});
  Command(document, ID_SHOW_ALL);
  EXPECT_EQ(view->RowTitles().size(), 3);
  // Show All shows all three entries again and returns the view to text search mode.
  EXPECT_EQ(view->SearchMode(), ClockvalewinView::kSearchByText);

  // What was changed is what the saved wallet holds.
  ASSERT_TRUE(document->DoFileSave());
  ClockvalewinDoc* again = nullptr;
  const QString path = document->GetPathName();
  // The window is closed and events are flushed before the reopen, so Open reads the saved file
  // afresh instead of finding the open document.
  FrameOf(document)->close();
  Flush();
  again = Open(path);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Categories(again), (QStringList{"Private & Home", "", "Office"}));
}

TEST_F(MainWindowTest, TheSearchBoxNamesWhatTheListShows) {
  ClockvalewinDoc* document = OpenWallet("agree.lockvale4", kThreeEntries);
  ASSERT_NE(document, nullptr);
  ClockvalewinView* view = ViewOf(document);
  CLVToolbarSearchControl* box = FrameOf(document)->SearchBox();
  box->Edit()->setFocus();
  QTest::keyClicks(box->Edit(), QStringLiteral("mail"));
  QCoreApplication::sendPostedEvents();
  // Runs the delayed search at once; "mail" leaves only Mail.
  ASSERT_TRUE(ExpireNow(view->SearchTimer()));  // the text has settled
  ASSERT_EQ(view->RowTitles(), QStringList{QStringLiteral("Mail")});

  // The entries without a category: the typed search is gone from the box too.
  Command(document, ID_SHOW_UNCATEGORISED);
  EXPECT_EQ(view->RowTitles(), QStringList{QStringLiteral("Shop")});
  EXPECT_EQ(box->SearchText(), QString());
  EXPECT_EQ(view->SearchMode(), ClockvalewinView::kSearchByCategory);
  EXPECT_EQ(FrameOf(document)->UpdateCommand(ID_SEARCH_RADIO_CATEGORY).checked, true);

  // A category by name: the box names it.
  Command(document, ID_SHOW_CATEGORY_FIRST);  // "Money"
  EXPECT_EQ(view->RowTitles(), QStringList{QStringLiteral("Bank")});
  EXPECT_EQ(box->SearchText(), QStringLiteral("Money"));

  // Renaming the category on show renames it in the box; renaming another one leaves the box.
  const auto rename = [&](int index, const QString& name) {
    Driver().Expect([name](QWidget* modal) {
      ModalDriver::Type(modal, CNewCategory::kNameField, name);
      ModalDriver::PressOk(modal);
    });
    Command(document, ID_RENAME_CATEGORY_FIRST + static_cast<uint32_t>(index));
    ASSERT_TRUE(Driver().AllDone());
  };
  rename(0, QStringLiteral("Cash"));
  EXPECT_EQ(box->SearchText(), QStringLiteral("Cash"));
  EXPECT_EQ(view->RowTitles(), QStringList{QStringLiteral("Bank")});
  ASSERT_EQ(view->CategoryNames(), (QStringList{"Cash", "Work"}));
  // "Work" is index 1 after the first rename. Renaming it leaves the box naming "Cash", the
  // category still on show.
  rename(1, QStringLiteral("Office"));
  EXPECT_EQ(box->SearchText(), QStringLiteral("Cash"));

  Command(document, ID_SHOW_ALL);
  EXPECT_EQ(box->SearchText(), QString());
  EXPECT_EQ(view->RowTitles().size(), 3);
}

TEST_F(MainWindowTest, TheSynchronizeDropDownAddsAndRemovesTheWalletFromTheFileList) {
  ClockvalewinDoc* document = OpenWallet("sync.lockvale4", kThreeEntries);
  ASSERT_NE(document, nullptr);
  CMainFrame* frame = FrameOf(document);
  auto listed = [&] {
    // The shared file list is read while its critical section is held, as writers elsewhere may
    // hold it too.
    CFileSyncList::Lock lock(CFileSyncList::CriticalSection());
    return App()->Settings().fileSyncList.IndexOfPath(document->GetPathName()) >= 0;
  };
  // Refreshes the drop-down's texts for the wallet's current state.
  frame->PrepareSyncMenu();
  // The action pointers are taken once and read again after the second PrepareSyncMenu. The test
  // therefore requires that the same QAction objects are updated, not replaced.
  QList<QAction*> items = frame->SyncMenu()->actions();
  EXPECT_FALSE(items[0]->isEnabled());
  EXPECT_EQ(items[0]->text(), QStringLiteral("This wallet is not synchronized with other files"));
  EXPECT_EQ(items[1]->text(), QStringLiteral("Synchronize This Wallet with Other Files"));
  // The same command toggles: the first call adds the wallet's path to the list, the second
  // removes it.
  Command(document, ID_SYNC_WITH_FILE);
  EXPECT_TRUE(listed());
  frame->PrepareSyncMenu();
  EXPECT_EQ(items[0]->text(), QStringLiteral("This wallet is synchronized with other files"));
  EXPECT_EQ(items[1]->text(), QStringLiteral("Stop Synchronizing This Wallet with Other Files"));
  Command(document, ID_SYNC_WITH_FILE);
  EXPECT_FALSE(listed());
}

TEST_F(MainWindowTest, AShortcutButtonCopiesThePasswordOfItsRow) {
  ClockvalewinDoc* document = OpenWallet("shortcut.lockvale4", kThreeEntries);
  ASSERT_NE(document, nullptr);
  CLVTreeView* tree = ViewOf(document)->Tree();
  FrameOf(document)->show();
  // The window must be exposed for the tree's rows and their shortcut buttons to have geometry to
  // click.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(FrameOf(document)));
  const QModelIndex mail = tree->EntryModel()->EntryIndex(1);
  const QRect button = tree->ShortcutRect(mail, ID_COPY_PASSWORD);
  ASSERT_FALSE(button.isEmpty());
  // A click at the button's centre on Mail's row must copy Mail's password, not that of the
  // current or selected entry.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, button.center());
  Eventually([&] { return QGuiApplication::clipboard()->text() == QStringLiteral("m41l"); });
  ASSERT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("m41l"));
  // The click also makes that row the current entry.
  EXPECT_EQ(ViewOf(document)->CurrentEntry()->Title().ToStdString(), "Mail");
}

TEST_F(MainWindowTest, LaunchWebAddressIsOfferedOnlyForAnEntryWithAnAddress) {
  // Gym has no address; an address of blanks is none either.
  ClockvalewinDoc* document = OpenWallet(
      "launch.lockvale4",
      {{"Bank", "u", "p", "https://bank.example.org"}, {"Gym", "u", "p", ""}, {"Router", "u", "p", " \t "}});
  ASSERT_NE(document, nullptr);
  CMainFrame* frame = FrameOf(document);
  ClockvalewinView* view = ViewOf(document);
  CLVTreeView* tree = view->Tree();
  frame->show();
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
  // One action is the menu item, Ctrl+L and the context menu's item.
  QAction* launch = frame->Action(ID_LAUNCH_WEB_ADDRESS);
  ASSERT_EQ(launch->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
  ASSERT_TRUE(view->ContextMenu()->actions().contains(launch));
  UrlCatcher catcher;
  // https links go to the catcher's Open slot instead of the desktop, so the test can count
  // launches without starting a browser.
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "Open");
  struct Case {
    const char* title;
    bool offered;
  };
  // Bank comes between the two entries without an address, so an enabled state left over from Bank
  // would fail the Router case.
  for (const Case& c : {Case{"Gym", false}, Case{"Bank", true}, Case{"Router", false}}) {
    SCOPED_TRACE(c.title);
    Select(document, {QString::fromLatin1(c.title)});
    EXPECT_EQ(frame->UpdateCommand(ID_LAUNCH_WEB_ADDRESS).enabled, c.offered);
    EXPECT_EQ(launch->isEnabled(), c.offered);
    // The same rule as the row's launch button.
    EXPECT_EQ(tree->ShortcutRect(tree->currentIndex(), ID_LAUNCH_WEB_ADDRESS).isEmpty(), !c.offered);
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_L, Qt::ControlModifier);
    // Lets the launch, if any, arrive at the catcher before the count is read.
    Flush();
    EXPECT_EQ(catcher.urls.size(), c.offered ? 1 : 0);
    catcher.urls.clear();
    // The context menu offers what the menu bar does.
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(0, 0), QPoint(0, 0));
    QApplication::sendEvent(tree, &event);
    ASSERT_TRUE(Eventually([&] { return view->ContextMenu()->isVisible(); }));
    EXPECT_EQ(launch->isEnabled(), c.offered);
    view->ContextMenu()->close();
    ASSERT_TRUE(Eventually([&] { return !view->ContextMenu()->isVisible(); }));
  }
  // The handler is removed before later tests run; the catcher is a local object that goes out of
  // scope.
  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));

  // Given an address, the entry offers it.
  document->Wallet()
      ->FindEntryByTitle(CLV_String("Gym"))
      ->SetField(kLVFieldURL, CLV_String("https://gym.example"));
  Select(document, {"Gym"});
  EXPECT_TRUE(launch->isEnabled());
}

// Whether a menu or any of its submenus holds the action.
bool MenuHolds(const QList<QAction*>& items, const QAction* wanted) {
  // Depth-first: each item is compared, then the submenu it opens is searched recursively.
  for (QAction* item : items) {
    if (item == wanted) return true;
    if (item->menu() != nullptr && MenuHolds(item->menu()->actions(), wanted)) return true;
  }
  return false;
}

TEST_F(MainWindowTest, NothingOffersAutoTypeUntilItExists) {
  ClockvalewinDoc* document = OpenWallet("autotype.lockvale4", kThreeEntries);
  ASSERT_NE(document, nullptr);
  CMainFrame* frame = FrameOf(document);
  // Reports, in this order, whether the action is on a toolbar button, anywhere in the menu bar,
  // and anywhere in the context menu.
  const auto offered = [&](uint32_t id) {
    QAction* action = frame->Action(id);
    bool button = false;
    for (auto* tool : frame->ToolBar()->findChildren<QToolButton*>())
      button |= tool->defaultAction() == action;
    return std::array<bool, 3>{button, MenuHolds(frame->menuBar()->actions(), action),
                               MenuHolds(ViewOf(document)->ContextMenu()->actions(), action)};
  };
  const std::array<bool, 3> everywhere{true, true, true};
  // Auto-type must appear in all three places or none, exactly as kLVAutoTypeAvailable says, while
  // the two other actions are always in all three.
  EXPECT_EQ(offered(ID_AUTO_TYPE),
            (std::array<bool, 3>{kLVAutoTypeAvailable, kLVAutoTypeAvailable, kLVAutoTypeAvailable}))
      << "toolbar, menu bar, context menu";
  EXPECT_EQ(offered(ID_LAUNCH_WEB_ADDRESS), everywhere);
  EXPECT_EQ(offered(ID_COPY_PASSWORD), everywhere);
}

TEST_F(MainWindowTest, TheStripeColourIsChosenOrSwitchedOffAndKeptInTheWallet) {
  ClockvalewinDoc* document = OpenWallet("stripes.lockvale4", kThreeEntries);
  ASSERT_NE(document, nullptr);
  CLVTreeView* tree = ViewOf(document)->Tree();
  // A newly opened wallet shows the stripe colour derived from the preferences' default list
  // colour.
  EXPECT_EQ(tree->StripeColour(), LVStripeColourOf(CLV_DocumentPreferences::kDefaultListColour));

  // A colour: its bytes go into the high bytes of the stored components.
  Driver().Expect([](QWidget* modal) {
    // The dialog's controls are looked up by object name, which is the number of the dialog's
    // constant.
    auto* chooser = modal->findChild<QColorDialog*>(QString::number(CStripeColorDlg::kColourChooser));
    ASSERT_NE(chooser, nullptr);
    chooser->setCurrentColor(QColor(0x12, 0x34, 0x56));
    ModalDriver::PressOk(modal);
  });
  Command(document, ID_STRIPE_COLOUR);
  ASSERT_TRUE(Driver().AllDone());
  EXPECT_EQ(tree->StripeColour(), 0x123456u);
  // Each 8-bit component is stored in the high byte of a 16-bit component: 0x12 becomes 0x1200,
  // 0x34 becomes 0x3400 and 0x56 becomes 0x5600.
  EXPECT_EQ(document->Wallet()->ListColour(), (CLV_Color{0x1200, 0x3400, 0x5600}));

  // No stripes.
  Driver().Expect([](QWidget* modal) {
    auto* box = modal->findChild<QCheckBox*>(QString::number(CStripeColorDlg::kNoStripesBox));
    ASSERT_NE(box, nullptr);
    box->setChecked(true);
    ModalDriver::PressOk(modal);
  });
  Command(document, ID_STRIPE_COLOUR);
  ASSERT_TRUE(Driver().AllDone());
  EXPECT_EQ(tree->StripeColour(), kLVNoStripes);
  // Switching the stripes off stores this fixed colour in the wallet and marks the wallet
  // modified.
  EXPECT_EQ(document->Wallet()->ListColour(), (CLV_Color{0xFFFD, 0xFFFE, 0xFFFF}));
  EXPECT_TRUE(document->IsModified());

  // The choice is the wallet's: saved, read again, shown again.
  ASSERT_TRUE(document->DoFileSave());
  const QString path = document->GetPathName();
  FrameOf(document)->close();
  Flush();
  ClockvalewinDoc* again = Open(path);
  ASSERT_NE(again, nullptr);
  // After saving and reopening, the list shows no stripes again, so the choice was stored in the
  // file.
  EXPECT_EQ(ViewOf(again)->Tree()->StripeColour(), kLVNoStripes);
}

TEST_F(MainWindowTest, OpenContainingFolderHandsTheWalletsFolderToTheDesktop) {
  ClockvalewinDoc* document = OpenWallet("folder.lockvale4", kThreeEntries);
  ASSERT_NE(document, nullptr);
  UrlCatcher catcher;
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");
  Command(document, ID_OPEN_CONTAINING_FOLDER);
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  ASSERT_EQ(catcher.urls.size(), 1);
  // WalletPath of any name lies in the wallets' folder, so the absolute path of "x" (which need
  // not exist) is that folder.
  EXPECT_EQ(catcher.urls.front().toLocalFile(), QFileInfo(WalletPath(QStringLiteral("x"))).absolutePath());
}

TEST_F(MainWindowTest, OpeningCanMarkTheWalletFileAsJustModified) {
  const QString path = WalletPath(QStringLiteral("touched.lockvale4"));
  ASSERT_TRUE(WriteWallet(path, "pw", kThreeEntries));
  // Three years back, so a modification time set on open is clearly later than the old one.
  const QDateTime past = QDateTime::currentDateTime().addYears(-3);
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The file is opened read-write because setting its modification time needs a handle that
    // allows writing.
    ASSERT_TRUE(file.setFileTime(past, QFileDevice::FileModificationTime));
  }
  StartApp();
  // The setting is changed after StartApp and before the open, which must read it.
  App()->Settings().updateLastModifiedOnOpen = true;
  ASSERT_NE(Open(path), nullptr);
  // Later than two years after the backdated time, so the open set the file's time to about now.
  EXPECT_GT(QFileInfo(path).lastModified(), past.addYears(2));
}

TEST_F(MainWindowTest, TheFirstActivationFocusesTheSearchBoxOrTheListAsSet) {
  for (int setting : {1, 2}) {
    SCOPED_TRACE(setting);
    // The app starts in the first iteration; the second reuses it and only changes the setting.
    if (App() == nullptr) StartApp();
    App()->Settings().intialDocFocus = setting;
    ClockvalewinDoc* document =
        OpenWallet(setting == 1 ? "focus1.lockvale4" : "focus2.lockvale4", kThreeEntries);
    ASSERT_NE(document, nullptr);
    CMainFrame* frame = FrameOf(document);
    ClockvalewinView* view = ViewOf(document);
    EXPECT_EQ(view->FocusSearchBoxOnActivation(), setting == 1);
    frame->show();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    // The cast gives both branches of the conditional the common type QWidget*.
    QWidget* expected = setting == 1 ? static_cast<QWidget*>(frame->SearchBox()->Edit()) : view->Tree();
    Eventually([&] { return QApplication::focusWidget() == expected; });
    EXPECT_EQ(QApplication::focusWidget(), expected);
  }
}

TEST_F(MainWindowTest, TheKeyboardOpensTheContextMenuAtTheCurrentRow) {
  ClockvalewinDoc* document = OpenWallet("context.lockvale4", kThreeEntries);
  ASSERT_NE(document, nullptr);
  CMainFrame* frame = FrameOf(document);
  ClockvalewinView* view = ViewOf(document);
  frame->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
  Select(document, {"Mail"});
  const QRect row = view->Tree()->visualRect(view->Tree()->currentIndex());
  QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(0, 0), QPoint(0, 0));
  QApplication::sendEvent(view->Tree(), &event);
  QMenu* menu = view->ContextMenu();
  ASSERT_TRUE(Eventually([&] { return menu->isVisible(); }));
  // The menu's corner, mapped into viewport coordinates, must lie right of the row's left edge and
  // within 2 pixels of the row's vertical centre.
  const QPoint topLeft = view->Tree()->viewport()->mapFromGlobal(menu->geometry().topLeft());
  EXPECT_GT(topLeft.x(), row.left());
  EXPECT_NEAR(topLeft.y(), row.center().y(), 2);
  // Copy Password is enabled, so the menu opens for the selected Mail entry.
  EXPECT_TRUE(frame->Action(ID_COPY_PASSWORD)->isEnabled());
  EXPECT_TRUE(menu->actions().contains(frame->Action(ID_DELETE_ENTRY)));
  menu->close();
}

// A wallet window in front with the focus in its list, the caret on an entry.
class KeyboardTest : public MainWindowTest {
 protected:
  // Each keyboard test starts with its own wallet window active, Mail selected and the tree
  // holding focus. Any step that fails ends the test before the body runs.
  void SetUp() override {
    MainWindowTest::SetUp();
    document_ = OpenWallet("keys.lockvale4", kThreeEntries);
    ASSERT_NE(document_, nullptr);
    frame_ = FrameOf(document_);
    tree_ = ViewOf(document_)->Tree();
    frame_->show();
    frame_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_));
    Select(document_, {"Mail"});
    tree_->setFocus();
    ASSERT_TRUE(tree_->hasFocus());
  }
  // Keys go to whichever widget holds focus when the key is sent, so a key that moves focus sends
  // the next one to the new widget.
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
  }

  ClockvalewinDoc* document_ = nullptr;
  CMainFrame* frame_ = nullptr;
  CLVTreeView* tree_ = nullptr;
};

TEST_F(KeyboardTest, CtrlFPutsTheFocusInTheSearchBoxWithItsTextSelected) {
  CLVToolBarEditCtrl* field = frame_->SearchBox()->Edit();
  Key(Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(QApplication::focusWidget(), field);
  // Text is placed in the box and the focus taken away. The second Ctrl+F must select that text,
  // so the next typing replaces it.
  field->setText(QStringLiteral("bank"));
  tree_->setFocus();
  Key(Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(QApplication::focusWidget(), field);
  EXPECT_EQ(field->selectedText(), QStringLiteral("bank")) << "the next search typed replaces it";
  QTest::keyClicks(field, QStringLiteral("mail"));
  EXPECT_EQ(field->text(), QStringLiteral("mail"));
}

TEST_F(KeyboardTest, CtrlTabLeavesTheListAndPlainTabKeepsItsSetting) {
  for (int setting : {0, 1}) {
    SCOPED_TRACE(setting);
    App()->Settings().listTabBehavior = setting;
    // Mail is selected again each round because plain Tab with setting 0 moved the caret to Shop.
    Select(document_, {"Mail"});
    tree_->setFocus();
    // Plain Tab does what the setting says: the next entry, or the search box.
    Key(Qt::Key_Tab);
    if (setting == 1) {
      EXPECT_EQ(QApplication::focusWidget(), frame_->SearchBox()->Edit());
      EXPECT_EQ(ViewOf(document_)->CurrentEntry()->Title().ToStdString(), "Mail");
      tree_->setFocus();
    } else {
      EXPECT_EQ(QApplication::focusWidget(), tree_);
      // With setting 0, Tab stays in the list and moves from Mail to the next entry, Shop.
      EXPECT_EQ(ViewOf(document_)->CurrentEntry()->Title().ToStdString(), "Shop");
    }
    // Ctrl+Tab always leaves for the next control, Ctrl+Shift+Tab comes back.
    Key(Qt::Key_Tab, Qt::ControlModifier);
    QWidget* next = QApplication::focusWidget();
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, tree_);
    // Ctrl+Tab must move focus to another control of the same window, not into a different window.
    EXPECT_EQ(next->window(), frame_);
    Key(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), tree_);
    // From the search box too.
    frame_->SearchBox()->Edit()->setFocus();
    Key(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_NE(QApplication::focusWidget(), frame_->SearchBox()->Edit());
  }
}

TEST_F(KeyboardTest, ShiftF10AndTheMenuKeyOpenTheContextMenuAtTheCurrentRow) {
  QMenu* menu = ViewOf(document_)->ContextMenu();
  const QRect row = tree_->visualRect(tree_->currentIndex());
  // Shift+F10 and the Menu key are tried in turn; each must open the menu at Mail's row.
  for (const auto& [key, modifiers] :
       {std::pair{Qt::Key_F10, Qt::ShiftModifier}, std::pair{Qt::Key_Menu, Qt::NoModifier}}) {
    SCOPED_TRACE(static_cast<int>(key));
    Key(key, modifiers);
    ASSERT_TRUE(Eventually([&] { return menu->isVisible(); }));
    const QPoint topLeft = tree_->viewport()->mapFromGlobal(menu->geometry().topLeft());
    EXPECT_GT(topLeft.x(), row.left());
    EXPECT_NEAR(topLeft.y(), row.center().y(), 2);
    menu->close();
    ASSERT_TRUE(Eventually([&] { return !menu->isVisible(); }));
  }
  // F10 alone is not the menu's key.
  tree_->setFocus();
  // Focus goes back to the tree, and plain F10 there must not open the menu, even after 50 ms of
  // events.
  Key(Qt::Key_F10);
  QTest::qWait(50);
  EXPECT_FALSE(menu->isVisible());
}

TEST_F(KeyboardTest, CtrlQExitsAsFileExitDoes) {
  EXPECT_EQ(frame_->Action(ID_APP_EXIT)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
  const QString path = document_->GetPathName();
  // Marking the wallet modified makes the exit ask about saving, which the cancel and the no below
  // answer.
  document_->SetModifiedFlag(true);
  // The exit asks to save the changed wallet; cancelled, everything stays.
  Driver().Expect(ModalDriver::Cancel());
  Key(Qt::Key_Q, Qt::ControlModifier);
  ASSERT_TRUE(Eventually([&] { return Driver().AllDone(); }));
  // Exactly one message: the save question, and no further prompt after the cancel.
  EXPECT_EQ(Driver().MessageTexts().size(), 1u);
  EXPECT_NE(App()->FindOpenDocument(path), nullptr);
  EXPECT_FALSE(App()->ExitInProgress());
  // Not saved, the wallet window goes.
  frame_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame_));
  tree_->setFocus();
  // Answering no discards the changes, so the exit proceeds and the window closes.
  Driver().Expect(ModalDriver::No());
  Key(Qt::Key_Q, Qt::ControlModifier);
  ASSERT_TRUE(Eventually([&] { return Driver().AllDone(); }));
  Flush();
  // Once events have run, the app no longer finds the document by its path.
  EXPECT_EQ(App()->FindOpenDocument(path), nullptr);
  EXPECT_TRUE(Driver().Unexpected().empty());
}

TEST_F(MainWindowTest, HintsRebuildTheListAndReapplyTheFont) {
  ClockvalewinDoc* document = OpenWallet("hints.lockvale4", kThreeEntries);
  ASSERT_NE(document, nullptr);
  ClockvalewinView* view = ViewOf(document);
  CLVTreeView* tree = view->Tree();
  QSignalSpy rebuilt(view, &ClockvalewinView::ListRebuilt);

  // 1: the wallet's shown list as it is now (the search is not run again).
  document->Wallet()->ShowCategory(CLV_String("Work"), false);
  document->UpdateAllViews(nullptr, kLVHintRebuild);
  EXPECT_EQ(rebuilt.count(), 1);
  EXPECT_EQ(view->RowTitles(), QStringList{QStringLiteral("Mail")});

  // 4: the list font of the settings, then as 1.
  App()->Settings().listFontSize = 6;
  document->UpdateAllViews(nullptr, kLVHintFontAndRebuild);
  EXPECT_EQ(rebuilt.count(), 2);
  // The tree's font takes the point size that ListFontPoints derives from the setting's value 6.
  EXPECT_EQ(tree->font().pointSize(), CLVTreeView::ListFontPoints(6));

  // A view ignores its own hints; any other hint only refreshes the title.
  document->UpdateAllViews(view, kLVHintRebuild);
  document->SetModifiedFlag(true);
  // A refresh does not rebuild the list, but the title picks up the modified flag's '*'.
  document->UpdateAllViews(nullptr, kLVHintRefresh);
  EXPECT_EQ(rebuilt.count(), 2);
  EXPECT_TRUE(FrameOf(document)->windowTitle().startsWith(u'*'));
}

TEST_F(MainWindowTest, TheSearchBoxReachesNearlyToTheWindowsRightEdge) {
  ClockvalewinDoc* document = OpenWallet("width.lockvale4", kThreeEntries);
  ASSERT_NE(document, nullptr);
  CMainFrame* frame = FrameOf(document);
  frame->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
  // The window cannot be made narrower than the toolbar wants, so the toolbar's contents never
  // need to be cut off at the minimum width.
  EXPECT_GE(frame->minimumWidth(), frame->ToolBar()->sizeHint().width());
  EXPECT_EQ(frame->minimumHeight(), CMainFrame::kMinimumHeight);
  for (int width : {frame->minimumWidth() + 200, frame->minimumWidth() + 40}) {
    frame->resize(width, 500);
    Eventually([&] { return frame->width() == width; });
    ASSERT_EQ(frame->width(), width);
    CLVToolbarSearchControl* box = frame->SearchBox();
    // The search box's right edge, in the frame's coordinates.
    const auto right = [&] { return box->mapTo(frame, QPoint(box->width(), 0)).x(); };
    // Layout may settle over several events, so the test waits before comparing the edge with the
    // width minus the margin.
    Eventually([&] { return right() == width - CMainFrame::kEdgeMargin; });
    EXPECT_EQ(right(), width - CMainFrame::kEdgeMargin);
  }
}

// Widened and narrowed again, down to the smallest width the window takes, the search box never
// goes into the toolbar's overflow: it stays in sight, reaching nearly to the right edge.
TEST_F(MainWindowTest, TheSearchBoxStaysInSightAtEveryWidthAfterTheWindowWasWidened) {
  ClockvalewinDoc* document = OpenWallet("narrow.lockvale4", kThreeEntries);
  ASSERT_NE(document, nullptr);
  CMainFrame* frame = FrameOf(document);
  frame->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
  const int smallest = frame->minimumWidth();
  CLVToolbarSearchControl* box = frame->SearchBox();
  for (int width :
       {smallest + 900, smallest + 300, smallest + 60, smallest + 7, smallest, smallest + 500, smallest}) {
    SCOPED_TRACE(width);
    frame->resize(width, 500);
    Eventually([&] { return frame->width() == width; });
    // Lets the toolbar finish laying out for the new width before its geometry is read.
    QCoreApplication::processEvents();
    ASSERT_EQ(frame->width(), width);
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->isVisibleTo(frame->ToolBar()));
    const int right = box->mapTo(frame, QPoint(box->width(), 0)).x();
    EXPECT_LE(right, width - CMainFrame::kEdgeMargin);
    // The box may end up to 8 pixels short of the margin, but never past it.
    EXPECT_GE(right, width - CMainFrame::kEdgeMargin - 8) << "the box does not reach the right edge";
  }
}

TEST_F(MainWindowTest, ANewWalletInTheSameWindowStartsAfresh) {
  StartApp();
  App()->Settings().secsReverttoBullets = 1;
  ClockvalewinDoc* document = OpenWallet("afresh.lockvale4", kThreeEntries);
  ASSERT_NE(document, nullptr);
  CMainFrame* frame = FrameOf(document);
  ClockvalewinView* view = ViewOf(document);
  frame->show();
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
  // The window starts with a category on show and the secrets shown with their timer running, so
  // each piece of state is checked for reset after File > New.
  Command(document, ID_SHOW_CATEGORY_FIRST);  // "Money"
  Command(document, ID_HIDE_SECRETS);         // shown, and the timer runs
  ASSERT_TRUE(view->RevertToBulletsTimer().isActive());

  Driver().Expect(ModalDriver::No());  // do not save the shown secrets' flag
  Command(document, ID_FILE_NEW);
  ASSERT_TRUE(Driver().AllDone());
  // The same view object serves the new wallet, so it has to clear its own state instead of being
  // recreated.
  EXPECT_EQ(ViewOf(document), view);
  EXPECT_TRUE(view->RowTitles().isEmpty());
  EXPECT_TRUE(frame->SearchBox()->SearchText().isEmpty());
  EXPECT_EQ(view->SearchMode(), ClockvalewinView::kSearchByText);
  EXPECT_TRUE(view->CategoryNames().isEmpty());
  // The old wallet's timer is stopped, not merely late: it can never hide the new wallet's secrets
  // and mark it changed.
  EXPECT_FALSE(view->RevertToBulletsTimer().isActive());
  // Pending events run here. Any late timer expiry from the old wallet would mark the new wallet
  // modified, which the two checks after this exclude.
  Flush();
  EXPECT_FALSE(document->IsModified());
  EXPECT_FALSE(frame->windowTitle().startsWith(u'*'));
}

TEST_F(MainWindowTest, ARightClickKeepsASelectionOfSeveralEntries) {
  ClockvalewinDoc* document = OpenWallet("rightclick.lockvale4", kThreeEntries);
  ASSERT_NE(document, nullptr);
  CMainFrame* frame = FrameOf(document);
  ClockvalewinView* view = ViewOf(document);
  frame->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
  CLVTreeView* tree = view->Tree();
  // Clicks the row with the right button, then sends a mouse-reason context menu event at the same
  // point, and waits for the menu before closing it.
  auto rightClick = [&](int row) {
    const QPoint at = tree->visualRect(tree->EntryModel()->EntryIndex(row)).center();
    QTest::mouseClick(tree->viewport(), Qt::RightButton, Qt::NoModifier, at);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree->viewport(), &event);
    ASSERT_TRUE(Eventually([&] { return view->ContextMenu()->isVisible(); }));
    view->ContextMenu()->close();
  };
  Select(document, {"Bank", "Mail"});
  rightClick(2);  // Shop
  // With Bank and Mail selected, a right click on Shop keeps both selected and only moves the
  // caret to Shop.
  EXPECT_EQ(tree->SelectedCount(), 2);
  EXPECT_EQ(view->CurrentEntry()->Title().ToStdString(), "Shop");

  // With one entry selected, the row under the pointer becomes the selected one.
  Select(document, {"Bank"});
  rightClick(2);
  // With a single entry selected, the right-clicked row replaces it: the selection becomes exactly
  // the current entry, Shop.
  EXPECT_EQ(tree->SelectedEntries(), std::vector<CLV_PasswordData*>{view->CurrentEntry()});
  EXPECT_EQ(view->CurrentEntry()->Title().ToStdString(), "Shop");
}

TEST_F(MainWindowTest, TheHundredAndFirstWalletWindowIsRefused) {
  StartApp();
  CLVMultiDocTemplate* wallets = App()->WalletTemplate();
  std::vector<CLVDocument*> opened;
  // Empty wallets are opened until every frame slot is used.
  while (CMainFrame::FramesInUse() < kLVMaxFrames) {
    CLVDocument* document = wallets->OpenDocumentFile(QString(), false);
    ASSERT_NE(document, nullptr);
    opened.push_back(document);
  }
  const auto documents = wallets->Documents().size();
  std::set<int> ids;
  for (CLVDocument* document : wallets->Documents()) {
    ids.insert(qobject_cast<CMainFrame*>(document->Frames().front())->FrameId());
  }
  // Each window's frame id is distinct, and the lowest and highest ids are 24000 and 24099.
  EXPECT_EQ(ids.size(), static_cast<size_t>(kLVMaxFrames));
  EXPECT_EQ(*ids.begin(), 24000);
  EXPECT_EQ(*ids.rbegin(), 24099);

  // The refusal is a message box, answered Ok; the open then returns null.
  Driver().Expect(ModalDriver::Ok());
  EXPECT_EQ(wallets->OpenDocumentFile(QString(), false), nullptr);
  ASSERT_TRUE(Driver().AllDone());
  ASSERT_FALSE(Driver().MessageTexts().empty());
  EXPECT_EQ(Driver().MessageTexts().back(), QStringLiteral("Maximum of 100 open wallets has been reached"));
  Flush();
  // The refused open leaves the documents and frames in use exactly as they were.
  EXPECT_EQ(wallets->Documents().size(), documents);
  EXPECT_EQ(CMainFrame::FramesInUse(), kLVMaxFrames);

  // A closed window gives its identifier back to the next one.
  CMainFrame* closed = qobject_cast<CMainFrame*>(opened.front()->Frames().front());
  const int freed = closed->FrameId();
  closed->close();
  Flush();
  EXPECT_EQ(CMainFrame::FramesInUse(), kLVMaxFrames - 1);
  CLVDocument* next = wallets->OpenDocumentFile(QString(), false);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(qobject_cast<CMainFrame*>(next->Frames().front())->FrameId(), freed);
}

TEST(MainFramePlacement, AWindowOffTheScreenComesBackOntoIt) {
  // A work area of 1000 by 800 pixels.
  const QRect work(0, 0, 1000, 800);
  struct Case {
    QRect frame;
    QRect expected;
  };
  // Centring here is (1000 - 400) / 2 = 300 across and (800 - 600) / 2 = 100 down. A frame too big
  // for the area is first cut to the area's size and then centred: x = 0 for a width of 1000, y =
  // 0 for a height of 800.
  const Case cases[] = {
      {{100, 100, 400, 600}, {100, 100, 400, 600}},    // on the screen
      {{980, 100, 400, 600}, {980, 100, 400, 600}},    // more than 15 pixels still on it
      {{990, 100, 400, 600}, {300, 100, 400, 600}},    // only its edge: centred horizontally
      {{-500, -900, 400, 600}, {300, 100, 400, 600}},  // above and left: centred both ways
      {{2000, 50, 1200, 600}, {0, 100, 1000, 600}},    // wider than the screen: its width
      {{50, 5000, 400, 900}, {300, 0, 400, 800}},      // taller than the screen: its height
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CMainFrame::PlaceOnScreen(c.frame, work), c.expected)
        << c.frame.x() << "," << c.frame.y() << " " << c.frame.width() << "x" << c.frame.height();
  }
}

}  // namespace

// Edit > Undo is offered only when there is something to undo, and then undoes the last typing in
// the search box, which the list follows.
TEST_F(MainWindowTest, UndoIsOfferedOnlyForTypingInTheSearchBoxAndTakesItBack) {
  ClockvalewinDoc* document = OpenWallet("undo.lockvale4", kThreeEntries);
  ASSERT_NE(document, nullptr);
  CMainFrame* frame = FrameOf(document);
  EXPECT_FALSE(frame->UpdateCommand(ID_EDIT_UNDO).enabled) << "nothing to undo yet";
  CLVToolBarEditCtrl* field = frame->SearchBox()->Edit();
  field->setFocus();
  QTest::keyClicks(field, QStringLiteral("ma"));
  // Delivers the text change; RebuildList is then called directly instead of waiting for the
  // search delay.
  QCoreApplication::processEvents();
  ViewOf(document)->RebuildList();
  ASSERT_EQ(ViewOf(document)->RowTitles(), QStringList{QStringLiteral("Mail")});
  // The list takes the focus back; Undo still reaches the box.
  ViewOf(document)->Tree()->setFocus();
  ASSERT_TRUE(frame->UpdateCommand(ID_EDIT_UNDO).enabled);
  // RouteCommand returns true when some target handled the command, here the search box, even
  // though the tree holds focus.
  ASSERT_TRUE(frame->RouteCommand(ID_EDIT_UNDO));
  // One undo takes back both typed letters at once, leaving the box empty, so the rebuilt list
  // shows all three entries again.
  EXPECT_TRUE(field->text().isEmpty());
  QCoreApplication::processEvents();
  ViewOf(document)->RebuildList();
  EXPECT_EQ(ViewOf(document)->RowTitles().size(), 3);
}

// The manual names menu items as "Menu > Item" or lists them followed by "(Menu menu)": each of
// them is found in that menu of the wallet window (or one of its submenus), as a user looking for
// it there would find it.
TEST_F(MainWindowTest, EveryMenuItemTheManualNamesIsInTheMenuItNames) {
  // LV_SOURCE_DIR is a compile-time macro, so the manual is read from the source tree rather than
  // from the build output.
  QFile file(QStringLiteral(LV_SOURCE_DIR "/lockvalewin/resources/help/manual_mac.html"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString manual = QString::fromUtf8(file.readAll());
  ClockvalewinDoc* document = OpenWallet("manual.lockvale4", kThreeEntries);
  ASSERT_NE(document, nullptr);
  // Strips mnemonic ampersands and a trailing "..." so that menu texts and the manual's names
  // compare equal.
  const auto plain = [](QString text) {
    text.remove(u'&');
    if (text.endsWith(QStringLiteral("..."))) text.chop(3);
    return text.trimmed();
  };
  // Every item of a menu and of its submenus, by the menu's title.
  std::map<QString, QStringList> items;
  // A std::function lets the lambda call itself for submenus; their items are filed under the
  // top-level menu's title.
  const std::function<void(const QString&, QMenu*)> collect = [&](const QString& title, QMenu* menu) {
    for (QAction* action : menu->actions()) {
      if (action->isSeparator()) continue;
      items[title].append(plain(action->text()));
      if (action->menu() != nullptr) collect(title, action->menu());
    }
  };
  for (QAction* top : FrameOf(document)->menuBar()->actions()) collect(plain(top->text()), top->menu());

  std::vector<std::pair<QString, QString>> named;  // menu, item
  // Matches bold "Menu > Item" in the HTML, where '>' is written as the &gt; entity.
  static const QRegularExpression path(QStringLiteral("<b>([A-Za-z]+) &gt; ([^<]+)</b>"));
  for (const QRegularExpressionMatch& m : path.globalMatch(manual))
    named.emplace_back(m.captured(1), m.captured(2));
  static const QRegularExpression list(
      QStringLiteral("((?:<b>[^<]+</b>(?:, | and )?)+)\\s*\\(([A-Za-z]+) menu\\)"));
  static const QRegularExpression bold(QStringLiteral("<b>([^<]+)</b>"));
  for (const QRegularExpressionMatch& m : list.globalMatch(manual)) {
    for (const QRegularExpressionMatch& item : bold.globalMatch(m.captured(1)))
      named.emplace_back(m.captured(2), item.captured(1));
  }
  // Requires at least ten names, so patterns that stopped matching the manual cannot let the check
  // pass with nothing to check.
  ASSERT_GE(named.size(), 10u);
  for (const auto& [menu, item] : named) {
    // A menu title the window lacks fails the check just as a missing item does.
    EXPECT_TRUE(items.contains(menu) && items[menu].contains(plain(item)))
        << "the manual names " << item.toStdString() << " in the " << menu.toStdString() << " menu";
  }
}
