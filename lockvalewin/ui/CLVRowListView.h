#pragma once
// A list of rows of one height in one column, placed by arithmetic: row n lies n row heights
// below the first. Qt's tree and list views keep a record per row and walk every row whenever
// the rows change (a million entries opened into four million rows took Qt over 100 ms); this
// view keeps nothing per row, so adding, removing or resetting rows costs what the model does.
// It supplies what the entry list takes from an item view: painting the rows in sight through
// drawRow, scrolling by whole rows, the arrow, page, Home and End keys, and the mouse and
// keyboard selection of Qt's item views over its geometry. Every row is as high as the
// delegate wants the first row to be.

#include <QAbstractItemView>

class CLVRowListView : public QAbstractItemView {
  Q_OBJECT

 public:
  explicit CLVRowListView(QWidget* parent = nullptr);

  void setModel(QAbstractItemModel* model) override;

  // The height of every row (0 while no row could be measured yet).
  int RowHeight() const { return rowHeight_; }
  // The step by which a tree indents its levels, from the style.
  int indentation() const { return indentation_; }
  // The left edge and the width of the list's only column in the viewport.
  int columnViewportPosition(int column) const;
  int columnWidth(int column) const;

  QRect visualRect(const QModelIndex& index) const override;
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  QModelIndex indexAt(const QPoint& point) const override;

 protected:
  // Paints one row: the option's rectangle is the row across the whole viewport.
  virtual void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  int horizontalOffset() const override { return 0; }
  int verticalOffset() const override;
  bool isIndexHidden(const QModelIndex&) const override { return false; }
  void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
  QRegion visualRegionForSelection(const QItemSelection& selection) const override;
  void updateGeometries() override;
  void scrollContentsBy(int dx, int dy) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  int RowCount() const;
  QModelIndex RowIndex(int row) const;
  int TopRow() const;
  // The row at a height in the viewport (also above or below it), or -1 past the rows.
  int RowAtY(int y) const;
  int RowsInViewport() const;
  void MeasureRowHeight();
  void RowsChanged();

  int rowHeight_ = 0;
  int indentation_ = 0;
};
