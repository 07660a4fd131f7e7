// The search box of the wallet window's toolbar, in a toolbar of an offscreen window beside a
// list that holds the focus: the user's changes are reported one by one, the program's are not,
// the clear button comes and goes with the text, and the search menu opens below the field.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <memory>
#include <string>
#include <vector>

#include "BundleTest.h"
#include "framework/CLVStrings.h"
#include "ui/CLVToolbarSearchControl.h"

namespace {

class SearchBoxTest : public BundleTest {
 protected:
  void SetUp() override {
    window_ = std::make_unique<QMainWindow>();
    auto* toolBar = window_->addToolBar(QStringLiteral("tools"));
    box_ = new CLVToolbarSearchControl;
    toolBar->addWidget(box_);
    list_ = new QListWidget;
    window_->setCentralWidget(list_);
    window_->resize(500, 300);
    window_->show();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    list_->setFocus();
    spy_ = std::make_unique<QSignalSpy>(box_, &CLVToolbarSearchControl::SearchTextChanged);
  }

  void TearDown() override {
    spy_.reset();
    window_.reset();
  }

  CLVToolBarEditCtrl* Edit() const { return box_->Edit(); }

  // The texts reported since the last call.
  std::vector<QString> Reported() {
    std::vector<QString> texts;
    for (const QList<QVariant>& arguments : *spy_) texts.push_back(arguments.at(0).toString());
    spy_->clear();
    return texts;
  }

  // A small menu to open; it closes again when the test has seen it.
  static std::unique_ptr<QMenu> MakeMenu() {
    auto menu = std::make_unique<QMenu>();
    menu->addAction(QStringLiteral("Search text"));
    menu->addAction(QStringLiteral("Category"));
    return menu;
  }

  std::unique_ptr<QMainWindow> window_;
  CLVToolbarSearchControl* box_ = nullptr;
  QListWidget* list_ = nullptr;
  std::unique_ptr<QSignalSpy> spy_;
};

TEST_F(SearchBoxTest, EveryChangeTheUserMakesIsReportedWithTheWholeText) {
  Edit()->setFocus();
  QTest::keyClicks(Edit(), QStringLiteral("ban"));
  EXPECT_EQ(Reported(), (std::vector<QString>{"b", "ba", "ban"}));

  QTest::keyClick(Edit(), Qt::Key_Backspace);
  EXPECT_EQ(Reported(), (std::vector<QString>{"ba"}));

  // A paste is one change, however long the text.
  QApplication::clipboard()->setText(QStringLiteral("k account"));
  QTest::keyClick(Edit(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Reported(), (std::vector<QString>{"bak account"}));

  QTest::keyClick(Edit(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Reported(), (std::vector<QString>{"ba"}));

  QTest::keyClick(Edit(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(Edit(), Qt::Key_Delete);
  EXPECT_EQ(Reported(), (std::vector<QString>{""}));

  // Keys that change nothing report nothing.
  QTest::keyClick(Edit(), Qt::Key_Backspace);
  QTest::keyClick(Edit(), Qt::Key_Left);
  EXPECT_TRUE(Reported().empty());
  EXPECT_EQ(box_->SearchText(), QString());
}

TEST_F(SearchBoxTest, TheProgramsTextIsNotReportedAndTakesTheFocusOnlyWhenAsked) {
  box_->SetSearchText(QStringLiteral("Finance"), false);
  EXPECT_EQ(box_->SearchText(), QStringLiteral("Finance"));
  EXPECT_TRUE(Reported().empty());
  EXPECT_TRUE(list_->hasFocus());
  EXPECT_FALSE(Edit()->hasFocus());

  Edit()->selectAll();
  list_->setFocus();
  box_->SetSearchText(QStringLiteral("Personal"), true);
  EXPECT_TRUE(Reported().empty());
  EXPECT_TRUE(Edit()->hasFocus());
  EXPECT_EQ(Edit()->cursorPosition(), 8);
  EXPECT_FALSE(Edit()->hasSelectedText());

  // What the user types next goes after the category name, and is a search again.
  QTest::keyClicks(Edit(), QStringLiteral(" 2"));
  EXPECT_EQ(Reported(), (std::vector<QString>{"Personal ", "Personal 2"}));

  box_->SetSearchText(QString(), false);
  EXPECT_TRUE(Reported().empty());
  EXPECT_EQ(box_->SearchText(), QString());
}

TEST_F(SearchBoxTest, TheFieldIsNamedFindEntries) {
  EXPECT_EQ(Edit()->placeholderText(), QStringLiteral("Find Entries"));
  EXPECT_EQ(Edit()->accessibleName(), QStringLiteral("Find Entries"));
  // A focus given to the box goes to its field.
  box_->setFocus();
  EXPECT_TRUE(Edit()->hasFocus());
}

TEST_F(SearchBoxTest, TheClearButtonShowsOnlyWithTextAndEmptiesTheFieldAsTheUsersChange) {
  QToolButton* clear = Edit()->ClearButton();
  QToolButton* menu = Edit()->MenuButton();
  ASSERT_NE(clear, nullptr);
  ASSERT_NE(menu, nullptr);
  EXPECT_FALSE(clear->isVisible());
  EXPECT_TRUE(menu->isVisible());

  Edit()->setFocus();
  QTest::keyClicks(Edit(), QStringLiteral("x"));
  EXPECT_TRUE(clear->isVisible());
  // The menu's area is at the left end of the field, the clear button at the right end.
  EXPECT_LT(menu->geometry().center().x(), Edit()->width() / 4);
  EXPECT_GT(clear->geometry().center().x(), Edit()->width() * 3 / 4);
  // The text starts right of the menu's area.
  Edit()->setCursorPosition(0);
  EXPECT_GT(Edit()->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x(), menu->geometry().right());
  Edit()->end(false);

  QTest::keyClick(Edit(), Qt::Key_Backspace);
  EXPECT_FALSE(clear->isVisible());

  // The program's text shows the button too (a category name can be cleared the same way).
  box_->SetSearchText(QStringLiteral("Shopping"), false);
  EXPECT_TRUE(clear->isVisible());
  Reported();

  QTest::mouseClick(clear, Qt::LeftButton);
  EXPECT_EQ(box_->SearchText(), QString());
  EXPECT_EQ(Reported(), (std::vector<QString>{""}));
  EXPECT_FALSE(clear->isVisible());

  // Nothing to clear: triggering the hidden button changes and reports nothing.
  Edit()->ClearAction()->trigger();
  EXPECT_TRUE(Reported().empty());
}

struct MenuTrigger {
  const char* name;
  Qt::Key key;  // Qt::Key_unknown: a click on the left icon area
};

const MenuTrigger kMenuTriggers[] = {
    {"click on the icon area", Qt::Key_unknown},
    {"Alt+Down", Qt::Key_Down},
    {"Alt+Right", Qt::Key_Right},
};

void Trigger(CLVToolBarEditCtrl* edit, const MenuTrigger& trigger) {
  if (trigger.key == Qt::Key_unknown) {
    QTest::mouseClick(edit->MenuButton(), Qt::LeftButton);
  } else {
    QTest::keyClick(edit, trigger.key, Qt::AltModifier);
  }
}

TEST_F(SearchBoxTest, TheIconAreaAndAltArrowsOpenTheSearchMenuBelowTheField) {
  Edit()->setFocus();
  QTest::keyClicks(Edit(), QStringLiteral("abc"));
  Edit()->setCursorPosition(1);
  Reported();
  for (const MenuTrigger& trigger : kMenuTriggers) {
    SCOPED_TRACE(trigger.name);
    auto menu = MakeMenu();
    box_->SetSearchMenu(menu.get());
    EXPECT_EQ(box_->SearchMenu(), menu.get());
    Trigger(Edit(), trigger);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 2000));
    const QRect field(Edit()->mapToGlobal(QPoint(0, 0)), Edit()->size());
    EXPECT_EQ(menu->geometry().left(), field.left());
    EXPECT_GE(menu->geometry().top(), field.bottom());
    menu->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }, 2000));
    // Opening the menu neither edits the text nor moves the caret.
    EXPECT_EQ(box_->SearchText(), QStringLiteral("abc"));
    EXPECT_EQ(Edit()->cursorPosition(), 1);
  }
  EXPECT_TRUE(Reported().empty());
}

TEST_F(SearchBoxTest, PlainArrowsAndOtherModifiersDoNotOpenTheMenu) {
  auto menu = MakeMenu();
  box_->SetSearchMenu(menu.get());
  Edit()->setFocus();
  QTest::keyClicks(Edit(), QStringLiteral("abc"));
  Edit()->setCursorPosition(1);
  QTest::keyClick(Edit(), Qt::Key_Right);
  EXPECT_EQ(Edit()->cursorPosition(), 2);
  QTest::keyClick(Edit(), Qt::Key_Down);
  QTest::keyClick(Edit(), Qt::Key_Down, Qt::AltModifier | Qt::ShiftModifier);
  QTest::keyClick(Edit(), Qt::Key_Right, Qt::ControlModifier | Qt::AltModifier);
  QTest::qWait(50);
  EXPECT_FALSE(menu->isVisible());
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(SearchBoxTest, TheFieldKeepsAltDownFromAWindowShortcut) {
  auto menu = MakeMenu();
  box_->SetSearchMenu(menu.get());
  QAction windowAction(QStringLiteral("elsewhere"));
  windowAction.setShortcut(QKeySequence(Qt::ALT | Qt::Key_Down));
  window_->addAction(&windowAction);
  QSignalSpy fired(&windowAction, &QAction::triggered);
  Edit()->setFocus();
  QTest::keyClick(Edit(), Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 2000));
  menu->close();
  EXPECT_EQ(fired.count(), 0);
}

TEST_F(SearchBoxTest, WithoutAMenuTheTriggersDoNothing) {
  Edit()->setFocus();
  QTest::keyClicks(Edit(), QStringLiteral("abc"));
  Reported();
  for (const MenuTrigger& trigger : kMenuTriggers) {
    SCOPED_TRACE(trigger.name);
    Trigger(Edit(), trigger);
    QTest::qWait(50);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  }
  // A menu destroyed after it was given is the same as none.
  auto menu = MakeMenu();
  box_->SetSearchMenu(menu.get());
  menu.reset();
  EXPECT_EQ(box_->SearchMenu(), nullptr);
  for (const MenuTrigger& trigger : kMenuTriggers) {
    SCOPED_TRACE(trigger.name);
    Trigger(Edit(), trigger);
    QTest::qWait(50);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  }
  EXPECT_EQ(box_->SearchText(), QStringLiteral("abc"));
  EXPECT_TRUE(Reported().empty());
}

TEST_F(SearchBoxTest, TheWindowSetsTheWidthOfTheField) {
  EXPECT_EQ(box_->FieldWidth(), CLVToolbarSearchControl::kDefaultFieldWidth);
  EXPECT_EQ(box_->width(), 128);
  EXPECT_EQ(Edit()->width(), 128);

  box_->SetFieldWidth(300);
  QTest::qWait(10);
  EXPECT_EQ(box_->FieldWidth(), 300);
  EXPECT_EQ(box_->width(), 300);
  EXPECT_EQ(Edit()->width(), 300);

  box_->SetFieldWidth(150);
  QTest::qWait(10);
  EXPECT_EQ(box_->width(), 150);
  EXPECT_EQ(Edit()->width(), 150);

  // A window narrower than its toolbar leaves the field its least usable width.
  for (int width : {10, 0, -40}) {
    box_->SetFieldWidth(width);
    QTest::qWait(10);
    EXPECT_EQ(box_->FieldWidth(), CLVToolbarSearchControl::kMinimumFieldWidth) << width;
    EXPECT_EQ(box_->width(), CLVToolbarSearchControl::kMinimumFieldWidth) << width;
  }
}

}  // namespace
