// The list view that places rows by arithmetic, held to Qt's own tree view with rows of one
// height: the same keys, clicks and scroll requests must leave the same caret, selection and
// scroll position in both. Then what Qt's view cannot show: a list of a million rows changes in
// no time that depends on the rows, rows added are reachable at once, and only the rows in sight
// are painted, each where its number puts it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTreeView>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ui/CLVRowListView.h"

namespace {

constexpr int kRowHeight = 17;

// Rows of one height, and a record of the rows painted and where.
class FixedRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {60, kRowHeight}; }
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    painted.emplace_back(index.row(), option.rect.top());
    QStyledItemDelegate::paint(painter, option, index);
  }
  mutable std::vector<std::pair<int, int>> painted;  // row, top in the viewport
};

QStringList RowTexts(int count) {
  QStringList rows;
  for (int i = 0; i < count; ++i) rows << QStringLiteral("row %1").arg(i);
  return rows;
}

// Both views over one model, with the same viewport: ten and a half rows.
class RowListViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model_ = std::make_unique<QStringListModel>(RowTexts(100));
    ours_ = std::make_unique<CLVRowListView>();
    qts_ = std::make_unique<QTreeView>();
    qts_->setUniformRowHeights(true);
    qts_->setHeaderHidden(true);
    qts_->setRootIsDecorated(false);
    qts_->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    for (QAbstractItemView* view : Views()) {
      view->setModel(model_.get());
      view->setItemDelegate(new FixedRowDelegate(view));
      view->setSelectionMode(QAbstractItemView::ExtendedSelection);
      view->setSelectionBehavior(QAbstractItemView::SelectRows);
      view->setEditTriggers(QAbstractItemView::NoEditTriggers);
      view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      view->resize(240, 10 * kRowHeight + kRowHeight / 2 + 2 * view->frameWidth());
      view->show();
    }
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ours_.get()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(qts_.get()));
    ASSERT_EQ(ours_->viewport()->size(), qts_->viewport()->size());
  }

  std::vector<QAbstractItemView*> Views() const { return {ours_.get(), qts_.get()}; }

  // What the user sees of a view: the caret's row, the selected rows and the row at the top.
  static std::string State(QAbstractItemView& view) {
    std::string state = "caret " + std::to_string(view.currentIndex().row()) + ", selected";
    std::set<int> rows;
    for (const QModelIndex& index : view.selectionModel()->selectedRows()) rows.insert(index.row());
    for (int row : rows) state += " " + std::to_string(row);
    return state + ", top " + std::to_string(view.verticalScrollBar()->value());
  }

  std::unique_ptr<QStringListModel> model_;
  std::unique_ptr<CLVRowListView> ours_;
  std::unique_ptr<QTreeView> qts_;
};

struct KeyPress {
  Qt::Key key;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  int times = 1;
};

struct KeyCase {
  const char* name;
  std::vector<KeyPress> keys;
};

TEST_F(RowListViewTest, KeysMoveTheCaretSelectionAndScrollAsQtsTree) {
  const std::vector<KeyCase> cases = {
      {"down from no caret", {{Qt::Key_Down}}},
      {"down past the rows in sight", {{Qt::Key_Down, Qt::NoModifier, 14}}},
      {"up at the first row", {{Qt::Key_Down}, {Qt::Key_Up, Qt::NoModifier, 3}}},
      {"pages down", {{Qt::Key_Down}, {Qt::Key_PageDown, Qt::NoModifier, 3}}},
      {"pages down to the end", {{Qt::Key_Down}, {Qt::Key_PageDown, Qt::NoModifier, 12}}},
      {"end then pages up", {{Qt::Key_End}, {Qt::Key_PageUp, Qt::NoModifier, 2}, {Qt::Key_Up}}},
      {"end then home", {{Qt::Key_End}, {Qt::Key_Home}}},
      {"shift extends", {{Qt::Key_Down, Qt::NoModifier, 4}, {Qt::Key_Down, Qt::ShiftModifier, 3}}},
      {"shift pages back over the anchor",
       {{Qt::Key_PageDown, Qt::NoModifier, 2}, {Qt::Key_PageUp, Qt::ShiftModifier, 3}}},
      {"shift end", {{Qt::Key_Down, Qt::NoModifier, 5}, {Qt::Key_End, Qt::ShiftModifier}}},
      {"ctrl moves the caret alone, space selects",
       {{Qt::Key_Down}, {Qt::Key_Down, Qt::ControlModifier, 3}, {Qt::Key_Space, Qt::ControlModifier}}},
      {"select all", {{Qt::Key_Down, Qt::NoModifier, 20}, {Qt::Key_A, Qt::ControlModifier}}},
  };
  for (const KeyCase& test : cases) {
    std::vector<std::string> states;
    for (QAbstractItemView* view : Views()) {
      // Each view in turn is the active window; taking the focus puts the caret on the first row.
      view->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(view));
      view->clearFocus();
      view->selectionModel()->clear();
      view->verticalScrollBar()->setValue(0);
      view->setFocus();
      for (const KeyPress& press : test.keys) {
        for (int i = 0; i < press.times; ++i) QTest::keyClick(view, press.key, press.modifiers);
      }
      states.push_back(State(*view));
    }
    EXPECT_EQ(states[0], states[1]) << test.name;
  }
}

TEST_F(RowListViewTest, ClicksSelectAsQtsTree) {
  // A click, a Shift click further down after scrolling (its anchor out of sight), a Ctrl click
  // that takes a row out, and a click below the last row.
  const auto rowPoint = [](QAbstractItemView& view, int row) {
    return view.visualRect(view.model()->index(row, 0)).center();
  };
  std::vector<std::string> states;
  for (QAbstractItemView* view : Views()) {
    std::string state;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rowPoint(*view, 2));
    state += State(*view) + "; ";
    view->verticalScrollBar()->setValue(30);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, rowPoint(*view, 35));
    state += State(*view) + "; ";
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, rowPoint(*view, 33));
    state += State(*view) + "; ";
    view->verticalScrollBar()->setValue(95);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(10, view->viewport()->height() - 2));
    state += State(*view);
    states.push_back(state);
  }
  EXPECT_EQ(states[0], states[1]);
}

TEST_F(RowListViewTest, ScrollRequestsScrollAsQtsTree) {
  const std::vector<QAbstractItemView::ScrollHint> hints = {
      QAbstractItemView::EnsureVisible, QAbstractItemView::PositionAtTop, QAbstractItemView::PositionAtBottom,
      QAbstractItemView::PositionAtCenter};
  for (const int top : {0, 20, 90}) {
    for (const int row : {0, 3, 9, 10, 11, 19, 20, 25, 31, 50, 94, 99}) {
      for (const QAbstractItemView::ScrollHint hint : hints) {
        std::vector<int> tops;
        for (QAbstractItemView* view : Views()) {
          view->verticalScrollBar()->setValue(top);
          view->scrollTo(model_->index(row, 0), hint);
          tops.push_back(view->verticalScrollBar()->value());
        }
        EXPECT_EQ(tops[0], tops[1]) << "from top " << top << " to row " << row << " hint " << hint;
      }
    }
  }
}

TEST_F(RowListViewTest, RowsArePlacedByTheirNumber) {
  ours_->verticalScrollBar()->setValue(40);
  for (const int row : {0, 39, 40, 45, 99}) {
    const QRect rect = ours_->visualRect(model_->index(row, 0));
    EXPECT_EQ(rect, QRect(0, (row - 40) * kRowHeight, ours_->viewport()->width(), kRowHeight)) << row;
    EXPECT_EQ(ours_->indexAt(rect.center()).row(), row);
    EXPECT_EQ(ours_->indexAt(rect.topLeft()).row(), row);
    EXPECT_EQ(ours_->indexAt(rect.bottomRight()).row(), row);
  }
  // Beside the column and past the last row there is no row.
  EXPECT_FALSE(ours_->indexAt(QPoint(-1, 5)).isValid());
  EXPECT_FALSE(ours_->indexAt(QPoint(ours_->viewport()->width(), 5)).isValid());
  EXPECT_FALSE(ours_->indexAt(QPoint(5, 60 * kRowHeight)).isValid());
}

TEST_F(RowListViewTest, RowsAddedAndTakenAwayAreReachableAtOnce) {
  // No event loop between the change and the scroll: the scroll range follows the rows at once.
  model_->insertRows(100, 50);
  ours_->scrollTo(model_->index(149, 0), QAbstractItemView::PositionAtTop);
  EXPECT_EQ(ours_->verticalScrollBar()->value(), 150 - 10);
  EXPECT_EQ(ours_->indexAt(QPoint(5, 9 * kRowHeight)).row(), 149);
  EXPECT_FALSE(ours_->indexAt(QPoint(5, 10 * kRowHeight)).isValid())
      << "the half row under the last is empty";
  model_->removeRows(20, 130);
  EXPECT_EQ(ours_->verticalScrollBar()->maximum(), 10);
  EXPECT_EQ(ours_->verticalScrollBar()->value(), 10);
  EXPECT_EQ(ours_->indexAt(QPoint(5, 9 * kRowHeight)).row(), 19);
  EXPECT_FALSE(ours_->indexAt(QPoint(5, 10 * kRowHeight)).isValid());
}

TEST_F(RowListViewTest, AMillionRowsArePaintedOnlyWhereTheyAreInSight) {
  model_->setStringList(RowTexts(1000000));
  ours_->scrollTo(model_->index(765432, 0), QAbstractItemView::PositionAtTop);
  auto* delegate = static_cast<FixedRowDelegate*>(ours_->itemDelegate());
  delegate->painted.clear();
  ours_->viewport()->repaint();
  std::vector<std::pair<int, int>> expected;
  for (int i = 0; i < 11; ++i) expected.emplace_back(765432 + i, i * kRowHeight);
  EXPECT_EQ(delegate->painted, expected);
  // The last row is reachable and is the last one painted at the end.
  ours_->setCurrentIndex(model_->index(765432, 0));
  QTest::keyClick(ours_.get(), Qt::Key_End);
  EXPECT_EQ(ours_->currentIndex().row(), 999999);
  delegate->painted.clear();
  ours_->viewport()->repaint();
  ASSERT_FALSE(delegate->painted.empty());
  EXPECT_EQ(delegate->painted.back(), std::make_pair(999999, 9 * kRowHeight));
}

}  // namespace
