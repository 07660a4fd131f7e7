/*
 * A one-column list view for rows of equal height, built directly on QAbstractItemView. Every row
 * is as tall as the delegate's size hint for row 0, and the vertical scroll bar's value is the row
 * at the top. Positions, hit tests, scrolling and selection regions are therefore all products and
 * quotients of row numbers and that height. updateGeometries measures the height and sets the
 * scroll range, and the model's row, reset and layout signals run it at once. Painting asks the
 * delegate to draw only the rows that cross the dirty rectangle, and nothing scrolls sideways.
 */
#include "ui/CLVRowListView.h"

#include <QAbstractItemDelegate>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

CLVRowListView::CLVRowListView(QWidget* parent) : QAbstractItemView(parent) {
  // The scroll bar counts rows: its value is the row at the top.
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  indentation_ = style()->pixelMetric(QStyle::PM_TreeViewIndentation, nullptr, this);
}

void CLVRowListView::setModel(QAbstractItemModel* model) {
  // Drops this view's connections to the old model so that its signals stop updating the view.
  if (QAbstractItemModel* old = this->model(); old != nullptr) {
    disconnect(old, &QAbstractItemModel::rowsInserted, this, nullptr);
    disconnect(old, &QAbstractItemModel::rowsRemoved, this, nullptr);
    disconnect(old, &QAbstractItemModel::modelReset, this, nullptr);
    disconnect(old, &QAbstractItemModel::layoutChanged, this, nullptr);
  }
  QAbstractItemView::setModel(model);
  if (model == nullptr) return;
  // The scroll range follows the rows at once (it is arithmetic), so that a caller may scroll
  // to a new row before Qt's delayed layout has run.
  connect(model, &QAbstractItemModel::rowsInserted, this, &CLVRowListView::RowsChanged);
  connect(model, &QAbstractItemModel::rowsRemoved, this, &CLVRowListView::RowsChanged);
  connect(model, &QAbstractItemModel::modelReset, this, &CLVRowListView::RowsChanged);
  connect(model, &QAbstractItemModel::layoutChanged, this, &CLVRowListView::RowsChanged);
}

void CLVRowListView::RowsChanged() {
  // Geometry comes first, so the repaint uses the current row height and scroll range.
  updateGeometries();
  viewport()->update();
}

int CLVRowListView::RowCount() const {
  return model() != nullptr ? model()->rowCount(rootIndex()) : 0;
}

QModelIndex CLVRowListView::RowIndex(int row) const {
  if (model() == nullptr || row < 0) return {};
  return model()->index(row, 0, rootIndex());
}

int CLVRowListView::TopRow() const {
  return verticalScrollBar()->value();
}

int CLVRowListView::RowAtY(int y) const {
  if (rowHeight_ <= 0) return -1;
  // Divided toward zero as Qt's views divide: a point just above the first row still hits it.
  const int row = (y + TopRow() * rowHeight_) / rowHeight_;
  return row >= 0 && row < RowCount() ? row : -1;
}

int CLVRowListView::RowsInViewport() const {
  const int count = RowCount();
  // Before any height is measured, every row counts as in view; while rows exist, at least one
  // always does.
  const int rows = rowHeight_ > 0 ? viewport()->height() / rowHeight_ : count;
  return count > 0 ? std::max(1, rows) : rows;
}

void CLVRowListView::MeasureRowHeight() {
  const QModelIndex first = RowIndex(0);
  if (!first.isValid()) return;
  QAbstractItemDelegate* delegate = itemDelegateForIndex(first);
  if (delegate == nullptr) return;
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  // Only row 0 is measured and every row is taken to share its height; the minimum of 1 keeps the
  // divisions by rowHeight_ defined.
  rowHeight_ = std::max(1, delegate->sizeHint(option, first).height());
}

int CLVRowListView::columnViewportPosition(int column) const {
  return column == 0 ? 0 : -1;
}

int CLVRowListView::columnWidth(int column) const {
  return column == 0 ? viewport()->width() : 0;
}

QRect CLVRowListView::visualRect(const QModelIndex& index) const {
  if (!index.isValid() || index.model() != model() || index.parent() != rootIndex() || index.column() != 0 ||
      rowHeight_ <= 0) {
    return {};
  }
  // A row above the top row gets a negative y, one below the viewport a y past its height.
  return {0, (index.row() - TopRow()) * rowHeight_, viewport()->width(), rowHeight_};
}

QModelIndex CLVRowListView::indexAt(const QPoint& point) const {
  if (point.x() < 0 || point.x() >= viewport()->width()) return {};
  return RowIndex(RowAtY(point.y()));
}

int CLVRowListView::verticalOffset() const {
  return TopRow() * rowHeight_;
}

void CLVRowListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
  executeDelayedItemsLayout();
  if (!index.isValid() || index.model() != model() || rowHeight_ <= 0) return;
  QScrollBar* bar = verticalScrollBar();
  const int row = index.row();
  const int top = bar->value();
  // pageStep is the number of whole rows in view, so a row already in that range does not move the
  // list.
  if (hint == EnsureVisible && row >= top && row < top + bar->pageStep()) return;
  if (hint == PositionAtTop || (hint == EnsureVisible && row < top)) {
    bar->setValue(row);
    return;
  }
  // At the bottom, or in the middle leaning to the top: the rows that fit above it go above.
  const int space =
      hint == PositionAtCenter ? viewport()->height() / 2 + rowHeight_ - 1 : viewport()->height();
  bar->setValue(space > rowHeight_ ? std::max(0, row - space / rowHeight_ + 1) : row);
}

QModelIndex CLVRowListView::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
  const int count = RowCount();
  if (count == 0) return {};
  const QModelIndex current = currentIndex();
  if (!current.isValid()) return RowIndex(0);
  const int row = current.row();
  // A page is the viewport's height: the caret lands on the row that far above or below it.
  const int fromTop = (row - TopRow()) * rowHeight_;
  switch (action) {
    case MoveUp:
    case MovePrevious:
      return RowIndex(std::max(0, row - 1));
    case MoveDown:
    case MoveNext:
      return RowIndex(std::min(count - 1, row + 1));
    case MovePageUp: {
      const int target = RowAtY(fromTop - viewport()->height());
      return RowIndex(target < 0 ? 0 : target);
    }
    case MovePageDown: {
      const int target = RowAtY(fromTop + viewport()->height());
      return RowIndex(target < 0 ? count - 1 : target);
    }
    case MoveHome:
      return RowIndex(0);
    case MoveEnd:
      return RowIndex(count - 1);
    // There are no columns to move across, so the caret stays.
    case MoveLeft:
    case MoveRight:
      return current;
  }
  return current;
}

void CLVRowListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
  if (selectionModel() == nullptr || rect.isNull()) return;
  const QRect area = rect.normalized();
  QModelIndex top = indexAt(area.topLeft());
  QModelIndex bottom = indexAt(area.bottomRight());
  // A rectangle that touches no row, such as one below the last row, can only clear the selection.
  if (!top.isValid() && !bottom.isValid()) {
    if (command & QItemSelectionModel::Clear) selectionModel()->clear();
    return;
  }
  // A drag that starts or ends outside the rows reaches to the first or the last row.
  if (!top.isValid()) top = RowIndex(0);
  if (!bottom.isValid()) bottom = RowIndex(RowCount() - 1);
  selectionModel()->select(QItemSelection(top, bottom), command);
}

QRegion CLVRowListView::visualRegionForSelection(const QItemSelection& selection) const {
  QRegion region;
  if (rowHeight_ <= 0) return region;
  const int top = TopRow();
  // Only rows in sight become region; the one extra row covers a row that is partly shown at the
  // bottom.
  const int last = std::min(RowCount() - 1, top + RowsInViewport() + 1);
  for (const QItemSelectionRange& range : selection) {
    if (!range.isValid() || range.parent() != rootIndex()) continue;
    const int first = std::max(range.top(), top);
    const int end = std::min(range.bottom(), last);
    if (first > end) continue;
    region += QRect(0, (first - top) * rowHeight_, viewport()->width(), (end - first + 1) * rowHeight_);
  }
  return region;
}

void CLVRowListView::updateGeometries() {
  MeasureRowHeight();
  const int count = RowCount();
  const int inViewport = RowsInViewport();
  QScrollBar* bar = verticalScrollBar();
  // Example: 100 rows with 10 in view give the range 0 to 90, so the last row can reach the bottom
  // but no further.
  bar->setRange(0, std::max(0, count - inViewport));
  bar->setPageStep(inViewport);
  bar->setSingleStep(1);
  // There is only ever one column, as wide as the viewport, so there is nothing to scroll
  // horizontally.
  horizontalScrollBar()->setRange(0, 0);
  QAbstractItemView::updateGeometries();
}

void CLVRowListView::scrollContentsBy(int, int) {
  // The rows in sight are few: drawing them again is simpler than moving pixels and pending
  // updates by a row count.
  viewport()->update();
}

void CLVRowListView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  if (QAbstractItemDelegate* delegate = itemDelegateForIndex(index); delegate != nullptr)
    delegate->paint(painter, option, index);
}

void CLVRowListView::paintEvent(QPaintEvent* event) {
  const int count = RowCount();
  // Without rows or a measured height, nothing is drawn.
  if (count == 0 || rowHeight_ <= 0) return;
  QPainter painter(viewport());
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const int top = TopRow();
  const QRect area = event->rect();
  // Example: a dirty rectangle from y 45 to 85, row height 20 and top row 10 give rows 12 to 14.
  const int first = top + std::max(0, area.top()) / rowHeight_;
  const int last = std::min(count - 1, top + std::max(0, area.bottom()) / rowHeight_);
  const int width = viewport()->width();
  for (int row = first; row <= last; ++row) {
    option.rect = QRect(0, (row - top) * rowHeight_, width, rowHeight_);
    drawRow(&painter, option, RowIndex(row));
  }
}

void CLVRowListView::changeEvent(QEvent* event) {
  // A new style may have a different indentation, so it is read again.
  if (event->type() == QEvent::StyleChange)
    indentation_ = style()->pixelMetric(QStyle::PM_TreeViewIndentation, nullptr, this);
  QAbstractItemView::changeEvent(event);
}
