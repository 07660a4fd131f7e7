// The entry list as assistive technology reads it through Qt's accessibility: entry rows that
// can open and say whether they are open, their detail rows among the rows while they are, an
// action that opens and closes an entry, and a state change announced when one does. Read on a
// window over a real wallet. The interfaces answer on any platform; the events reach
// anyone only through the platform's accessibility bridge (on Linux once an accessibility bus is
// enabled; QAccessible::setActive does not switch it on), so the test of the announcements runs
// on a virtual X display with an accessibility bus of its own (TreeAccessibility.OnAnAccessibilityBus).

#include <gtest/gtest.h>

#include <QAccessible>
#include <QTest>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BundleTest.h"
#include "WalletFiles.h"
#include "ui/CLVEntryTreeModel.h"
#include "ui/CLVTreeView.h"
#include "ui/SecureText.h"
#include "wallet/CLV_Document.h"
#include "wallet/CLV_PasswordData.h"

namespace {

const QString kExpandAction = QStringLiteral("Expand");
const QString kCollapseAction = QStringLiteral("Collapse");

// What the accessible rows tell, from the top: "+ name" for an open entry row, "- name" for a
// closed one, "  name" for a row that cannot open (a detail row).
std::vector<std::string> AccessibleRows(QAccessibleInterface& list) {
  std::vector<std::string> rows;
  for (int i = 0; i < list.childCount(); ++i) {
    QAccessibleInterface* child = list.child(i);
    if (child == nullptr || child->role() != QAccessible::TreeItem) continue;
    const QAccessible::State state = child->state();
    const std::string mark = state.expanded ? "+ " : state.expandable ? "- " : "  ";
    rows.push_back(mark + child->text(QAccessible::Name).toStdString());
  }
  return rows;
}

// The rows the list must tell for these entries with these of them open.
std::vector<std::string> AccessibleRowsExpected(int entries, const std::set<int>& open) {
  std::vector<std::string> rows;
  for (int i = 0; i < entries; ++i) {
    const bool isOpen = open.count(i) != 0;
    rows.push_back((isOpen ? "+ E" : "- E") + std::to_string(i));
    if (!isOpen) continue;
    for (const char* label : {"  Web", "  User", "  Pass"}) rows.emplace_back(label);
  }
  return rows;
}

// A state change as a screen reader would be sent it, with the row it names as read then.
struct HeardEvent {
  bool expandedChanged = false;
  std::string rowName;
  bool rowExpanded = false;
};
std::vector<HeardEvent>* heardEvents = nullptr;
// The caret's and the selection's events: "Focus E1", "SelectionAdd E3", "SelectionRemove E3".
std::vector<std::string>* heardCaretEvents = nullptr;

void HearAccessibilityEvent(QAccessibleEvent* event) {
  const auto kind = event->type();
  if (heardCaretEvents != nullptr && (kind == QAccessible::Focus || kind == QAccessible::SelectionAdd ||
                                      kind == QAccessible::SelectionRemove)) {
    QAccessibleInterface* row = event->accessibleInterface();
    const char* name = kind == QAccessible::Focus          ? "Focus"
                       : kind == QAccessible::SelectionAdd ? "SelectionAdd"
                                                           : "SelectionRemove";
    heardCaretEvents->push_back(std::string(name) + " " +
                                (row != nullptr ? row->text(QAccessible::Name).toStdString() : "(none)"));
    return;
  }
  if (heardEvents == nullptr || kind != QAccessible::StateChanged) return;
  HeardEvent heard;
  heard.expandedChanged = static_cast<QAccessibleStateChangeEvent*>(event)->changedStates().expanded;
  if (QAccessibleInterface* row = event->accessibleInterface()) {
    heard.rowName = row->text(QAccessible::Name).toStdString();
    heard.rowExpanded = row->state().expanded;
  }
  heardEvents->push_back(heard);
}

constexpr const char* kNoAccessibilityBus =
    "Qt sends accessibility events only to an accessibility bus; "
    "TreeAccessibility.OnAnAccessibilityBus runs this test on one";

bool OnAccessibilityBus() {
  return qEnvironmentVariableIsSet("LV_ACCESSIBILITY_BUS");
}

// The bridge takes the bus's word that it is enabled once its connection is up.
bool AccessibilityBridgeUp() {
  for (int wait = 0; wait < 200 && !QAccessible::isActive(); ++wait) QTest::qWait(25);
  return QAccessible::isActive();
}

class TreeAccessibilityTest : public BundleTest {
 protected:
  void SetUp() override {
    std::vector<WalletEntrySpec> entries;
    for (int i = 0; i < kEntries; ++i) {
      const std::string n = std::to_string(i);
      entries.push_back({"E" + n, "user" + n, "secret-pw" + n, "https://e" + n + ".example", ""});
    }
    wallet_ = ReadBackWallet("accessible rows", entries);
    view_ = std::make_unique<CLVTreeView>();
    view_->EntryModel()->SetDetailLabels(QStringLiteral("Web"), QStringLiteral("User"),
                                         QStringLiteral("Pass"));
    view_->SetDocument(wallet_.get());
    view_->RebuildList();
    view_->resize(420, 300);
    view_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view_.get()));
    heardEvents = &heard_;
    heardCaretEvents = &heardCaret_;
    previousHandler_ = QAccessible::installUpdateHandler(&HearAccessibilityEvent);
  }

  void TearDown() override {
    QAccessible::installUpdateHandler(previousHandler_);
    heardEvents = nullptr;
    heardCaretEvents = nullptr;
    view_.reset();
  }

 public:
  QAccessibleInterface& List() const {
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view_.get());
    EXPECT_NE(list, nullptr);
    return *list;
  }
  QModelIndex EntryRow(int entry) const { return view_->EntryModel()->EntryIndex(entry); }
  // The accessible cell of a row of the list, as a screen reader finds it through the table.
  QAccessibleInterface* Cell(const QModelIndex& row) const {
    QAccessibleTableInterface* table = List().tableInterface();
    return table != nullptr ? table->cellAt(row.row(), 0) : nullptr;
  }

  static constexpr int kEntries = 5;
  std::unique_ptr<CLV_Document> wallet_;
  std::unique_ptr<CLVTreeView> view_;
  std::vector<HeardEvent> heard_;
  std::vector<std::string> heardCaret_;
  QAccessible::UpdateHandler previousHandler_ = nullptr;
};

TEST_F(TreeAccessibilityTest, EntryRowsCanOpenAndTellWhetherTheyAreOpenAndTheirDetailRowsAreRows) {
  enum Change { kNone, kExpandOne, kExpandTwoCollapseOne, kExpandAll, kExpandAllCollapseAll };
  struct Case {
    const char* name;
    Change change;
    std::set<int> open;
  };
  const Case cases[] = {
      {"none open", kNone, {}},
      {"one open", kExpandOne, {2}},
      {"one of two closed again", kExpandTwoCollapseOne, {4}},
      {"Expand All", kExpandAll, {0, 1, 2, 3, 4}},
      {"Collapse All after Expand All", kExpandAllCollapseAll, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_->CollapseAll();
    switch (c.change) {
      case kNone:
        break;
      case kExpandOne:
        view_->Expand(EntryRow(2));
        break;
      case kExpandTwoCollapseOne:
        view_->Expand(EntryRow(1));
        view_->Expand(EntryRow(4));
        view_->Collapse(EntryRow(1));
        break;
      case kExpandAll:
        view_->ExpandAll();
        break;
      case kExpandAllCollapseAll:
        view_->ExpandAll();
        view_->CollapseAll();
        break;
    }
    QAccessibleInterface& list = List();
    EXPECT_EQ(list.role(), QAccessible::Tree);
    EXPECT_EQ(AccessibleRows(list), AccessibleRowsExpected(kEntries, c.open));
    ASSERT_NE(list.tableInterface(), nullptr);
    EXPECT_EQ(list.tableInterface()->rowCount(), view_->EntryModel()->rowCount());
    // The table's cells are the same rows, each telling its own row.
    for (int row = 0; row < view_->EntryModel()->rowCount(); ++row) {
      QAccessibleInterface* cell = Cell(view_->EntryModel()->index(row, 0));
      ASSERT_NE(cell, nullptr);
      ASSERT_NE(cell->tableCellInterface(), nullptr);
      EXPECT_EQ(cell->tableCellInterface()->rowIndex(), row);
      QAccessibleInterface* again = list.child(list.indexOfChild(cell));
      ASSERT_NE(again, nullptr);
      EXPECT_EQ(again->tableCellInterface()->rowIndex(), row);
      EXPECT_EQ(cell->parent(), &list);
    }
  }
}

TEST_F(TreeAccessibilityTest, ShownPasswordIsNotInTheAccessibleTextsOfItsRow) {
  for (const bool mask : {true, false}) {
    SCOPED_TRACE(mask ? "password hidden" : "password shown");
    wallet_->SetMaskPasswords(mask);
    view_->Expand(EntryRow(3));
    QAccessibleInterface* password = Cell(view_->EntryModel()->DetailIndex(EntryRow(3), 2));
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(password->text(QAccessible::Name), QStringLiteral("Pass"));
    EXPECT_FALSE(password->state().expandable);
    for (const QAccessible::Text kind : {QAccessible::Description, QAccessible::Value, QAccessible::Help})
      EXPECT_FALSE(password->text(kind).contains(QStringLiteral("secret-pw"))) << kind;
  }
}

TEST_F(TreeAccessibilityTest, TheAccessibleActionOpensAndClosesAnEntryAndADetailRowHasNone) {
  QAccessibleInterface* cell = Cell(EntryRow(1));
  ASSERT_NE(cell, nullptr);
  QAccessibleActionInterface* actions = cell->actionInterface();
  ASSERT_NE(actions, nullptr);
  EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
  EXPECT_TRUE(actions->actionNames().contains(kExpandAction));
  EXPECT_FALSE(actions->actionNames().contains(kCollapseAction));

  actions->doAction(kExpandAction);
  EXPECT_TRUE(view_->IsExpanded(EntryRow(1)));
  EXPECT_EQ(view_->EntryModel()->DetailRowCount(EntryRow(1)), CLVEntryTreeModel::kDetailRows);
  EXPECT_EQ(AccessibleRows(List()), AccessibleRowsExpected(kEntries, {1}));

  // The cell a screen reader holds stays the entry's row while the list changes around it.
  cell = Cell(EntryRow(1));
  ASSERT_NE(cell, nullptr);
  EXPECT_TRUE(cell->state().expanded);
  QAccessibleInterface* detail = Cell(view_->EntryModel()->DetailIndex(EntryRow(1), 0));
  ASSERT_NE(detail, nullptr);
  ASSERT_NE(detail->actionInterface(), nullptr);
  EXPECT_FALSE(detail->actionInterface()->actionNames().contains(kExpandAction));
  EXPECT_FALSE(detail->actionInterface()->actionNames().contains(kCollapseAction));
  EXPECT_TRUE(cell->actionInterface()->actionNames().contains(kCollapseAction));
  EXPECT_FALSE(cell->actionInterface()->actionNames().contains(kExpandAction));

  cell->actionInterface()->doAction(kCollapseAction);
  EXPECT_FALSE(view_->IsExpanded(EntryRow(1)));
  EXPECT_EQ(view_->EntryModel()->rowCount(), kEntries);
  EXPECT_EQ(AccessibleRows(List()), AccessibleRowsExpected(kEntries, {}));

  // Toggle still selects the row, as on any item of a list.
  Cell(EntryRow(3))->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_TRUE(view_->selectionModel()->isSelected(EntryRow(3)));
}

TEST_F(TreeAccessibilityTest, OpeningAndClosingAnEntryIsAnnouncedOnItsRow) {
  if (!OnAccessibilityBus()) GTEST_SKIP() << kNoAccessibilityBus;
  ASSERT_TRUE(AccessibilityBridgeUp());
  struct Way {
    const char* name;
    void (*open)(TreeAccessibilityTest&, const QModelIndex&);
    void (*close)(TreeAccessibilityTest&, const QModelIndex&);
  };
  const Way ways[] = {
      {"the view's functions", [](TreeAccessibilityTest& t, const QModelIndex& r) { t.view_->Expand(r); },
       [](TreeAccessibilityTest& t, const QModelIndex& r) { t.view_->Collapse(r); }},
      {"the keys",
       [](TreeAccessibilityTest& t, const QModelIndex& r) {
         t.view_->setFocus();
         t.view_->setCurrentIndex(r);
         QTest::keyClick(t.view_.get(), Qt::Key_Plus);
       },
       [](TreeAccessibilityTest& t, const QModelIndex& r) {
         t.view_->setFocus();
         t.view_->setCurrentIndex(r);
         QTest::keyClick(t.view_.get(), Qt::Key_Minus);
       }},
      {"the accessible action",
       [](TreeAccessibilityTest& t, const QModelIndex& r) {
         t.Cell(r)->actionInterface()->doAction(kExpandAction);
       },
       [](TreeAccessibilityTest& t, const QModelIndex& r) {
         t.Cell(r)->actionInterface()->doAction(kCollapseAction);
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    heard_.clear();
    way.open(*this, EntryRow(2));
    ASSERT_TRUE(view_->IsExpanded(EntryRow(2)));
    ASSERT_EQ(heard_.size(), 1u);
    EXPECT_TRUE(heard_[0].expandedChanged);
    EXPECT_EQ(heard_[0].rowName, "E2");
    EXPECT_TRUE(heard_[0].rowExpanded);

    heard_.clear();
    way.close(*this, EntryRow(2));
    ASSERT_FALSE(view_->IsExpanded(EntryRow(2)));
    ASSERT_EQ(heard_.size(), 1u);
    EXPECT_TRUE(heard_[0].expandedChanged);
    EXPECT_EQ(heard_[0].rowName, "E2");
    EXPECT_FALSE(heard_[0].rowExpanded);
  }
}

TEST_F(TreeAccessibilityTest, TheCaretAndTheSelectionAreAnnouncedOnTheirRows) {
  if (!OnAccessibilityBus()) GTEST_SKIP() << kNoAccessibilityBus;
  ASSERT_TRUE(AccessibilityBridgeUp());
  view_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(view_.get()));
  view_->setFocus();
  view_->setCurrentIndex(EntryRow(1));
  heardCaret_.clear();
  // The caret moves down with the selection; Ctrl moves it alone; Ctrl+Space lets its row go.
  QTest::keyClick(view_.get(), Qt::Key_Down);
  QTest::keyClick(view_.get(), Qt::Key_Down, Qt::ControlModifier);
  QTest::keyClick(view_.get(), Qt::Key_Space, Qt::ControlModifier);
  QTest::keyClick(view_.get(), Qt::Key_Space, Qt::ControlModifier);
  EXPECT_EQ(heardCaret_, (std::vector<std::string>{"SelectionAdd E2", "SelectionRemove E1", "Focus E2",
                                                   "Focus E3", "SelectionAdd E3", "SelectionRemove E3"}));
}

}  // namespace
