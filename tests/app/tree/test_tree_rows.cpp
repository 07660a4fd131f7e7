// The entry list's rows as one flat list: every entry's detail rows right under it while it is
// open, through single expansions and collapses, Expand All, Collapse All and removed entries in
// any order; and what the selection, the caret and the scroll position mean staying the same
// over Expand All and Collapse All. Driven on an offscreen window over a real wallet.

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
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

std::string TitleOf(const CLV_PasswordData* entry) {
  return entry != nullptr ? LVQString(entry->Title()).toStdString() : std::string("(none)");
}

// Every row of the list from the top as the user sees it: "+ title" or "- title" for an open or
// closed entry row, "  title kind" for a detail row (its entry's title and its detail kind).
std::vector<std::string> RowsAsShown(const CLVTreeView& view) {
  const CLVEntryTreeModel& model = *view.EntryModel();
  std::vector<std::string> rows;
  for (int row = 0; row < model.rowCount(); ++row) {
    const QModelIndex index = model.index(row, 0);
    const CLVRowData data = model.RowData(index);
    if (data.kind == kLVRowEntry) {
      rows.push_back((view.IsExpanded(index) ? "+ " : "- ") + TitleOf(data.entry));
    } else {
      rows.push_back("  " + TitleOf(data.entry) + " " + std::to_string(data.detailKind));
    }
  }
  return rows;
}

// The rows the list must show for these entries in this order with these of them open.
std::vector<std::string> RowsExpected(const std::vector<std::string>& titles,
                                      const std::set<std::string>& open) {
  std::vector<std::string> rows;
  for (const std::string& title : titles) {
    const bool isOpen = open.count(title) != 0;
    rows.push_back((isOpen ? "+ " : "- ") + title);
    for (int kind = kLVDetailWebAddress; isOpen && kind <= kLVDetailPassword; ++kind)
      rows.push_back("  " + title + " " + std::to_string(kind));
  }
  return rows;
}

class TreeRowsTest : public BundleTest {
 protected:
  void SetUp() override {
    std::vector<WalletEntrySpec> entries;
    for (int i = 0; i < 12; ++i) {
      const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
      titles_.push_back("E" + n);
      entries.push_back({"E" + n, "user" + n, "pw" + n, "https://e" + n + ".example", ""});
    }
    wallet_ = ReadBackWallet("flat rows", entries);
    view_ = std::make_unique<CLVTreeView>();
    tester_ = std::make_unique<QAbstractItemModelTester>(
        view_->EntryModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    view_->SetDocument(wallet_.get());
    view_->RebuildList();
    view_->resize(420, 200);
    view_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view_.get()));
  }

  void TearDown() override {
    tester_.reset();
    view_.reset();
  }

  CLVEntryTreeModel& Model() const { return *view_->EntryModel(); }
  QModelIndex Row(const std::string& title) const {
    for (int entry = 0; entry < Model().EntryCount(); ++entry) {
      if (TitleOf(Model().EntryAt(entry)) == title) return Model().EntryIndex(entry);
    }
    return {};
  }
  std::vector<std::string> SelectedTitles() const {
    std::vector<std::string> titles;
    for (CLV_PasswordData* entry : view_->SelectedEntries()) titles.push_back(TitleOf(entry));
    return titles;
  }
  // The rows selected, as RowsAsShown names them.
  std::vector<std::string> SelectedRows() const {
    const std::vector<std::string> shown = RowsAsShown(*view_);
    std::vector<std::string> rows;
    for (int row = 0; row < Model().rowCount(); ++row) {
      if (view_->selectionModel()->isSelected(Model().index(row, 0)))
        rows.push_back(shown[static_cast<size_t>(row)]);
    }
    return rows;
  }
  void Click(const QModelIndex& index, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QRect rect = view_->visualRect(index);
    QTest::mouseClick(view_->viewport(), Qt::LeftButton, modifiers,
                      QPoint(rect.left() + 10, rect.center().y()));
  }
  QPoint ExpandButton(const QModelIndex& index) const {
    return QPoint(view_->indentation() / 2, view_->visualRect(index).center().y());
  }

  std::vector<std::string> titles_;
  std::unique_ptr<CLV_Document> wallet_;
  std::unique_ptr<CLVTreeView> view_;
  std::unique_ptr<QAbstractItemModelTester> tester_;
};

TEST_F(TreeRowsTest, EveryEntrysDetailRowsStayUnderItThroughAnyOrderOfChanges) {
  enum Action { kExpand, kCollapse, kExpandAll, kCollapseAll, kRemove };
  struct Step {
    Action action;
    std::string title;
  };
  // Single rows in the middle, first and last, before and after Expand All and Collapse All, and
  // entries removed while open, closed, every entry open and none.
  const Step steps[] = {
      {kExpand, "E05"},   {kExpand, "E02"},   {kExpand, "E11"},   {kCollapse, "E05"}, {kExpandAll, ""},
      {kCollapse, "E06"}, {kRemove, "E03"},   {kRemove, "E06"},   {kExpand, "E06"},   {kCollapse, "E00"},
      {kCollapseAll, ""}, {kExpand, "E00"},   {kExpand, "E07"},   {kRemove, "E00"},   {kExpandAll, ""},
      {kRemove, "E11"},   {kRemove, "E01"},   {kCollapse, "E10"}, {kExpand, "E10"},   {kCollapse, "E02"},
      {kCollapse, "E04"}, {kCollapseAll, ""}, {kRemove, "E09"},   {kExpand, "E10"},   {kExpand, "E02"},
      {kExpand, "E04"},   {kExpand, "E05"},   {kExpand, "E07"},   {kExpand, "E08"},   {kCollapse, "E08"},
  };
  std::vector<std::string> titles = titles_;
  std::set<std::string> open;
  ASSERT_EQ(RowsAsShown(*view_), RowsExpected(titles, open));
  int stepNumber = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(std::to_string(stepNumber++) + ": " + step.title);
    const QModelIndex row = Row(step.title);
    switch (step.action) {
      case kExpand:
        view_->Expand(row);
        if (row.isValid()) open.insert(step.title);
        break;
      case kCollapse:
        view_->Collapse(row);
        open.erase(step.title);
        break;
      case kExpandAll:
        view_->ExpandAll();
        open.insert(titles.begin(), titles.end());
        break;
      case kCollapseAll:
        view_->CollapseAll();
        open.clear();
        break;
      case kRemove: {
        // As the window deletes: the entry is held until its row is gone, since the view may
        // still read the row while it lets go of it.
        const CLV_Ref<CLV_PasswordData> entry(Model().RowData(row).entry);
        ASSERT_TRUE(entry);
        wallet_->DeleteEntry(entry.Get());
        ASSERT_TRUE(view_->RemoveEntryRow(entry.Get()));
        std::erase(titles, step.title);
        open.erase(step.title);
        break;
      }
    }
    ASSERT_EQ(RowsAsShown(*view_), RowsExpected(titles, open));
    // The entries' numbers, rows and detail rows agree with each other.
    ASSERT_EQ(Model().EntryCount(), static_cast<int>(titles.size()));
    for (int entry = 0; entry < Model().EntryCount(); ++entry) {
      const QModelIndex entryRow = Model().EntryIndex(entry);
      EXPECT_EQ(Model().EntryNumberOf(entryRow), entry);
      EXPECT_EQ(Model().IndexOfEntry(Model().EntryAt(entry)), entryRow);
      EXPECT_EQ(Model().HasDetailRows(entry), open.count(titles[static_cast<size_t>(entry)]) != 0);
      for (int detail = 0; detail < Model().DetailRowCount(entryRow); ++detail) {
        const QModelIndex detailRow = Model().DetailIndex(entryRow, detail);
        EXPECT_EQ(Model().EntryRowOf(detailRow), entryRow);
        EXPECT_EQ(Model().RowData(detailRow).detailKind, detail + 1);
      }
    }
  }
}

TEST_F(TreeRowsTest, ExpandAllKeepsTheSelectedRowsAndTheCaret) {
  // Rows chosen one by one stay alone: the new detail rows come in unselected.
  Click(Row("E02"));
  Click(Row("E05"), Qt::ControlModifier);
  view_->ExpandAll();
  EXPECT_EQ(SelectedRows(), (std::vector<std::string>{"+ E02", "+ E05"}));
  EXPECT_EQ(view_->currentIndex(), Row("E05"));

  // A range of entries stays a range of whole entries.
  view_->CollapseAll();
  Click(Row("E01"));
  Click(Row("E03"), Qt::ShiftModifier);
  view_->ExpandAll();
  EXPECT_EQ(SelectedTitles(), (std::vector<std::string>{"E01", "E02", "E03"}));
  EXPECT_EQ(SelectedRows(), RowsExpected({"E01", "E02", "E03"}, {"E01", "E02", "E03"}));
  EXPECT_EQ(view_->currentIndex(), Row("E03"));

  // A caret on a detail row of an entry open before stays on that detail row.
  view_->CollapseAll();
  view_->Expand(Row("E04"));
  Click(Model().DetailIndex(Row("E04"), 1));
  Click(Row("E08"), Qt::ControlModifier);
  view_->selectionModel()->setCurrentIndex(Model().DetailIndex(Row("E04"), 1), QItemSelectionModel::NoUpdate);
  ASSERT_EQ(SelectedRows(), (std::vector<std::string>{"  E04 2", "- E08"}));
  view_->ExpandAll();
  EXPECT_EQ(SelectedRows(), (std::vector<std::string>{"  E04 2", "+ E08"}));
  EXPECT_EQ(view_->currentIndex(), Model().DetailIndex(Row("E04"), 1));
  EXPECT_EQ(view_->CurrentDetailKind(), kLVDetailUserName);
}

TEST_F(TreeRowsTest, OpeningAnEntryInsideASelectedRangeLeavesItsNewRowsUnselected) {
  Click(Row("E01"));
  Click(Row("E04"), Qt::ShiftModifier);
  view_->Expand(Row("E02"));
  EXPECT_EQ(SelectedRows(), (std::vector<std::string>{"- E01", "+ E02", "- E03", "- E04"}));
  EXPECT_EQ(SelectedTitles(), (std::vector<std::string>{"E01", "E02", "E03", "E04"}));
  // Closing it again leaves the range as it was.
  view_->Collapse(Row("E02"));
  EXPECT_EQ(SelectedRows(), (std::vector<std::string>{"- E01", "- E02", "- E03", "- E04"}));
}

// The entry at the top of the list stays at the top over Expand All and Collapse All (the list
// is four times as long after Expand All: the scroll bar's value alone would show another
// entry), unless that hides the caret that was in sight.
TEST_F(TreeRowsTest, TheEntryAtTheTopStaysAtTheTop) {
  // A few rows high, so that any entry can be scrolled to the top.
  view_->resize(420, 80);
  QCoreApplication::processEvents();
  const auto top = [this] { return view_->indexAt(QPoint(1, 1)); };
  const auto inSight = [this](const QModelIndex& index) {
    return view_->viewport()->rect().contains(view_->visualRect(index).center());
  };
  view_->selectionModel()->setCurrentIndex(Row("E00"), QItemSelectionModel::NoUpdate);
  view_->scrollTo(Row("E06"), QAbstractItemView::PositionAtTop);
  ASSERT_EQ(top(), Row("E06"));
  view_->ExpandAll();
  EXPECT_EQ(top(), Row("E06")) << "the entry row itself, not one of its details";
  EXPECT_EQ(view_->currentIndex(), Row("E00")) << "the caret out of sight stays where it is";
  view_->scrollTo(Row("E03"), QAbstractItemView::PositionAtTop);
  view_->CollapseAll();
  EXPECT_EQ(top(), Row("E03"));

  // A caret in sight stays in sight.
  view_->selectionModel()->setCurrentIndex(Row("E05"), QItemSelectionModel::NoUpdate);
  ASSERT_TRUE(inSight(Row("E05")));
  view_->ExpandAll();
  EXPECT_TRUE(inSight(Row("E05")));
  EXPECT_EQ(view_->currentIndex(), Row("E05"));
  view_->CollapseAll();
  EXPECT_TRUE(inSight(Row("E05")));
}

TEST_F(TreeRowsTest, TheKeysAndTheExpandButtonOpenAndCloseOneEntry) {
  view_->setFocus();
  view_->setCurrentIndex(Row("E01"));
  QTest::keyClick(view_.get(), Qt::Key_Plus);
  EXPECT_TRUE(view_->IsExpanded(Row("E01")));
  QTest::keyClick(view_.get(), Qt::Key_Minus);
  EXPECT_FALSE(view_->IsExpanded(Row("E01")));
  // Right opens, Right again steps into the detail rows; Left steps out, Left again closes.
  QTest::keyClick(view_.get(), Qt::Key_Right);
  EXPECT_TRUE(view_->IsExpanded(Row("E01")));
  EXPECT_EQ(view_->currentIndex(), Row("E01"));
  QTest::keyClick(view_.get(), Qt::Key_Right);
  EXPECT_EQ(view_->currentIndex(), Model().DetailIndex(Row("E01"), 0));
  QTest::keyClick(view_.get(), Qt::Key_Down);
  EXPECT_EQ(view_->CurrentDetailKind(), kLVDetailUserName);
  QTest::keyClick(view_.get(), Qt::Key_Left);
  EXPECT_EQ(view_->currentIndex(), Row("E01"));
  QTest::keyClick(view_.get(), Qt::Key_Left);
  EXPECT_FALSE(view_->IsExpanded(Row("E01")));
  EXPECT_EQ(SelectedTitles(), std::vector<std::string>{"E01"});

  // The button opens and closes its entry and selects nothing; a double click on it opens and
  // closes again (each press toggles) and opens no entry.
  QSignalSpy opens(view_.get(), &CLVTreeView::OpenEntryRequested);
  QTest::mouseClick(view_->viewport(), Qt::LeftButton, Qt::NoModifier, ExpandButton(Row("E03")));
  EXPECT_TRUE(view_->IsExpanded(Row("E03")));
  EXPECT_EQ(SelectedTitles(), std::vector<std::string>{"E01"});
  QTest::mouseDClick(view_->viewport(), Qt::LeftButton, Qt::NoModifier, ExpandButton(Row("E04")));
  EXPECT_FALSE(view_->IsExpanded(Row("E04")));
  EXPECT_EQ(opens.count(), 0);
  QTest::mouseClick(view_->viewport(), Qt::LeftButton, Qt::NoModifier, ExpandButton(Row("E03")));
  EXPECT_FALSE(view_->IsExpanded(Row("E03")));
  // A detail row has no button: a click in its indentation selects it.
  view_->Expand(Row("E05"));
  const QModelIndex detail = Model().DetailIndex(Row("E05"), 2);
  QTest::mouseClick(view_->viewport(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(view_->indentation() / 2, view_->visualRect(detail).center().y()));
  EXPECT_EQ(view_->currentIndex(), detail);
  EXPECT_TRUE(view_->IsExpanded(Row("E05")));
}

}  // namespace
