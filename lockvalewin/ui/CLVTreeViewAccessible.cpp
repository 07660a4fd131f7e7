/*
 * Gives assistive tools an accessible form of the entry list: a tree with table behaviour, whose
 * child 0 is a hidden column header and whose child n+1 is row n. The factory, installed once,
 * makes an EntryListAccessible for a CLVTreeView, which creates the header and the row cells when
 * first asked for, registers them with Qt's accessibility cache and keeps their ids in a hash
 * keyed by row. Row cells hold persistent indexes, so they follow their rows, and modelChange
 * rekeys or drops them. The LVAnnounce functions let the view report expanding, focus and
 * selection with the same child numbering.
 */
#include "ui/CLVTreeViewAccessible.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QItemSelection>
#include <QPersistentModelIndex>
#include <QPointer>

#include "ui/CLVEntryTreeModel.h"
#include "ui/CLVTreeView.h"

namespace {

// The action names offered next to Qt's toggle action; actionNames and doAction compare against
// these same strings.
const QString kExpandAction = QStringLiteral("Expand");
const QString kCollapseAction = QStringLiteral("Collapse");

// Qt's item views number their accessible children with the column header first, shown or not,
// and name rows by that number in the events they send (focus, selection); the list does the
// same, so a row's child number is one past its row.
constexpr int kHeaderChildren = 1;

// Maps a rectangle from the widget's coordinates to the screen's, so (0,10,100,20) on a widget
// whose origin is at screen (300,200) becomes (300,210,100,20); a null rectangle stays null, so an
// unplaced row reports no place.
QRect GlobalRect(const QWidget& widget, QRect rect) {
  return rect.isNull() ? rect : rect.translated(widget.mapToGlobal(QPoint(0, 0)));
}

// The list's hidden column header, there to keep the numbering above.
class EntryListHeader : public QAccessibleInterface {
 public:
  // Only a guarded pointer is kept: once the view is deleted, isValid turns false and parent
  // returns null.
  explicit EntryListHeader(CLVTreeView* view) : view_(view) {}

  bool isValid() const override { return !view_.isNull(); }
  QObject* object() const override { return nullptr; }
  QAccessibleInterface* parent() const override {
    return view_ ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  // Only the name is given, read from the model's header data for column 0.
  QString text(QAccessible::Text kind) const override {
    if (!view_ || kind != QAccessible::Name) return {};
    return view_->model()->headerData(0, Qt::Horizontal).toString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    return {};  // the list shows no header
  }
  QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
  QAccessible::State state() const override {
    QAccessible::State state;
    state.invisible = true;
    return state;
  }

 private:
  QPointer<CLVTreeView> view_;
};

// One row of the list: an entry row or a detail row. It follows its row while rows come and go
// above it, and is no longer valid once its row is gone.
class EntryListRow : public QAccessibleInterface,
                     public QAccessibleTableCellInterface,
                     public QAccessibleActionInterface {
 public:
  // The index is persistent, so Row stays right while rows above are inserted or removed, and
  // turns invalid when the row itself goes.
  EntryListRow(CLVTreeView* view, const QModelIndex& index) : view_(view), index_(index) {}

  CLVTreeView* View() const { return view_.data(); }
  // -1 once the view or the row is gone; the list's hash uses that to tell dead cells from live
  // ones.
  int Row() const { return isValid() ? index_.row() : -1; }

  bool isValid() const override { return !view_.isNull() && index_.isValid(); }
  QObject* object() const override { return nullptr; }
  QAccessibleInterface* parent() const override {
    return view_ ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }

  // As Qt reads an item: its accessible text or its displayed text (the entry's title, a
  // detail's label), never the detail's value.
  QString text(QAccessible::Text kind) const override {
    if (!isValid()) return {};
    switch (kind) {
      case QAccessible::Name: {
        const QString text = index_.data(Qt::AccessibleTextRole).toString();
        return text.isEmpty() ? index_.data(Qt::DisplayRole).toString() : text;
      }
      case QAccessible::Description:
        return index_.data(Qt::AccessibleDescriptionRole).toString();
      default:
        return {};
    }
  }
  void setText(QAccessible::Text, const QString&) override {}

  // visualRect is in viewport coordinates, so the mapping starts from the viewport, not from the
  // view with its frame.
  QRect rect() const override {
    if (!isValid()) return {};
    return GlobalRect(*view_->viewport(), view_->visualRect(index_));
  }
  QAccessible::Role role() const override { return QAccessible::TreeItem; }

  // A row counts as invisible when its screen rectangle misses the list's, for example when it is
  // scrolled out; selection states are only set for selectable rows, and only entry rows are
  // expandable.
  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid()) return state;
    const QRect listRect = GlobalRect(*view_, view_->rect());
    state.invisible = !listRect.intersects(rect());
    const QItemSelectionModel& selection = *view_->selectionModel();
    state.selected = selection.isSelected(index_);
    state.focused = selection.currentIndex() == index_;
    if (index_.flags() & Qt::ItemIsSelectable) {
      state.selectable = true;
      state.focusable = true;
      state.multiSelectable = view_->selectionMode() == QAbstractItemView::MultiSelection;
      state.extSelectable = view_->selectionMode() == QAbstractItemView::ExtendedSelection;
    }
    if (IsEntryRow()) {
      state.expandable = true;
      state.expanded = view_->IsExpanded(index_);
    }
    return state;
  }

  // Only the table cell and action interfaces are offered; any other kind gives null.
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TableCellInterface) return static_cast<QAccessibleTableCellInterface*>(this);
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
  }

  bool isSelected() const override { return isValid() && view_->selectionModel()->isSelected(index_); }
  QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
  QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
  // The list has one column, so every live cell is in column 0 and spans one row and one column.
  int columnIndex() const override { return isValid() ? 0 : -1; }
  int rowIndex() const override { return Row(); }
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  QAccessibleInterface* table() const override { return parent(); }

  // The toggle action always comes first; an entry row adds Collapse when open and Expand when
  // closed, and a detail row has only the toggle.
  QStringList actionNames() const override {
    QStringList names{toggleAction()};
    if (IsEntryRow()) names << (view_->IsExpanded(index_) ? kCollapseAction : kExpandAction);
    return names;
  }
  // Expand and Collapse go through the view, so they keep the same selection and caret rules as
  // the expand button.
  void doAction(const QString& name) override {
    if (!isValid()) return;
    if (name == toggleAction()) {
      // Toggles the row's selection, as Qt's items do.
      const auto how = isSelected() ? QItemSelectionModel::Deselect : QItemSelectionModel::Select;
      view_->selectionModel()->select(index_, how | QItemSelectionModel::Rows);
    } else if (name == kExpandAction) {
      view_->Expand(index_);
    } else if (name == kCollapseAction) {
      view_->Collapse(index_);
    }
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  // The row kind comes from the model's row data, which tells entry rows from detail rows.
  bool IsEntryRow() const { return isValid() && view_->EntryModel()->RowData(index_).kind == kLVRowEntry; }

  QPointer<CLVTreeView> view_;
  QPersistentModelIndex index_;
};

// The list itself: a tree whose children are the header and one cell per row, made when asked
// for and kept until their row goes (Qt's accessibility cache owns them; the list deletes them).
class EntryListAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  explicit EntryListAccessible(CLVTreeView* view) : QAccessibleWidget(view, QAccessible::Tree) {}
  // The header and the cells live in Qt's cache by id, so this list deletes them when it goes.
  ~EntryListAccessible() override {
    DropRowCells();
    if (header_ != 0) QAccessible::deleteAccessibleInterface(header_);
  }

  // The header counts as a child, so 5 rows give 6 children, and child 3 is row 2.
  int childCount() const override { return kHeaderChildren + rowCount(); }
  QAccessibleInterface* child(int index) const override {
    if (index == 0) return Header();
    return RowCell(index - kHeaderChildren);
  }
  // The header is recognised by its role and its id; a row cell only when it belongs to this view
  // and still has a row, so cells of another list or of removed rows give -1.
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (child == nullptr) return -1;
    if (child->role() == QAccessible::ColumnHeader)
      return header_ != 0 && QAccessible::accessibleInterface(header_) == child ? 0 : -1;
    const auto* row = dynamic_cast<const EntryListRow*>(child);
    if (row == nullptr || row->View() != View() || row->Row() < 0) return -1;
    return kHeaderChildren + row->Row();
  }
  // x and y are screen coordinates; the row is looked up in viewport coordinates.
  QAccessibleInterface* childAt(int x, int y) const override {
    if (!isValid()) return nullptr;
    const QModelIndex index = View()->indexAt(View()->viewport()->mapFromGlobal(QPoint(x, y)));
    return index.isValid() ? RowCell(index.row()) : nullptr;
  }
  QAccessibleInterface* focusChild() const override {
    if (!isValid()) return nullptr;
    const QModelIndex current = View()->currentIndex();
    return current.isValid() ? RowCell(current.row()) : nullptr;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  // Only column 0 has cells.
  QAccessibleInterface* cellAt(int row, int column) const override {
    return column == 0 ? RowCell(row) : nullptr;
  }
  // With one column, each selected row is one selected cell.
  int selectedCellCount() const override { return selectedRowCount(); }
  QList<QAccessibleInterface*> selectedCells() const override {
    QList<QAccessibleInterface*> cells;
    for (int row : selectedRows()) cells << RowCell(row);
    return cells;
  }
  QString columnDescription(int column) const override {
    return isValid() ? View()->model()->headerData(column, Qt::Horizontal).toString() : QString();
  }
  QString rowDescription(int) const override { return {}; }
  int selectedColumnCount() const override { return static_cast<int>(selectedColumns().size()); }
  int selectedRowCount() const override { return static_cast<int>(selectedRows().size()); }
  int columnCount() const override { return isValid() ? View()->model()->columnCount() : 0; }
  int rowCount() const override { return isValid() ? View()->model()->rowCount() : 0; }
  QList<int> selectedColumns() const override {
    QList<int> columns;
    if (!isValid()) return columns;
    for (const QModelIndex& index : View()->selectionModel()->selectedColumns()) columns << index.column();
    return columns;
  }
  QList<int> selectedRows() const override {
    QList<int> rows;
    if (!isValid()) return rows;
    for (const QModelIndex& index : View()->selectionModel()->selectedRows()) rows << index.row();
    return rows;
  }
  bool isColumnSelected(int column) const override {
    return isValid() && View()->selectionModel()->isColumnSelected(column);
  }
  bool isRowSelected(int row) const override {
    return isValid() && View()->selectionModel()->isRowSelected(row);
  }
  bool selectRow(int row) override { return SelectRow(row, QItemSelectionModel::Select); }
  bool unselectRow(int row) override { return SelectRow(row, QItemSelectionModel::Deselect); }
  // The list selects whole rows only.
  bool selectColumn(int) override { return false; }
  bool unselectColumn(int) override { return false; }

  // A reset invalidates every persistent index, so all cells go; on insertion or removal the hash
  // is rebuilt keyed by each cell's current row, and cells whose row went are deleted. Example:
  // cells at rows 2 and 7, two rows inserted at the top, are kept under keys 4 and 9.
  void modelChange(QAccessibleTableModelChangeEvent* event) override {
    switch (event->modelChangeType()) {
      case QAccessibleTableModelChangeEvent::ModelReset:
        DropRowCells();
        break;
      case QAccessibleTableModelChangeEvent::RowsInserted:
      case QAccessibleTableModelChangeEvent::RowsRemoved: {
        // The cells follow their rows; those of rows that went go with them.
        QHash<int, QAccessible::Id> kept;
        for (const QAccessible::Id id : std::as_const(rowCells_)) {
          const auto* cell = static_cast<const EntryListRow*>(QAccessible::accessibleInterface(id));
          if (cell != nullptr && cell->Row() >= 0) {
            kept.insert(cell->Row(), id);
          } else {
            QAccessible::deleteAccessibleInterface(id);
          }
        }
        rowCells_ = std::move(kept);
        break;
      }
      default:
        break;
    }
  }

 private:
  // widget() is the view passed to the constructor.
  CLVTreeView* View() const { return static_cast<CLVTreeView*>(widget()); }

  // Made on the first request; an id of 0 means none has been made yet.
  QAccessibleInterface* Header() const {
    if (header_ == 0) {
      auto* header = new EntryListHeader(View());
      QAccessible::registerAccessibleInterface(header);  // the cache owns it from here
      header_ = QAccessible::uniqueId(header);
    }
    return QAccessible::accessibleInterface(header_);
  }

  // A row outside the model gives null. A cached cell is used only while it still sits on the
  // asked row; a moved cell is deleted, and an id whose cell is no longer in the cache is dropped,
  // before a new cell is made.
  QAccessibleInterface* RowCell(int row) const {
    if (!isValid() || row < 0 || row >= rowCount()) return nullptr;
    if (const auto found = rowCells_.constFind(row); found != rowCells_.constEnd()) {
      auto* cell = static_cast<EntryListRow*>(QAccessible::accessibleInterface(*found));
      // A list changed while nobody listened has not moved its cells.
      if (cell != nullptr && cell->Row() == row) return cell;
      if (cell != nullptr) QAccessible::deleteAccessibleInterface(*found);
      rowCells_.erase(found);
    }
    // The new cell is registered before its id is taken, and the hash records it under its row.
    auto* cell = new EntryListRow(View(), View()->model()->index(row, 0));
    QAccessible::registerAccessibleInterface(cell);  // the cache owns it from here
    rowCells_.insert(row, QAccessible::uniqueId(cell));
    return cell;
  }

  void DropRowCells() {
    for (const QAccessible::Id id : std::as_const(rowCells_)) QAccessible::deleteAccessibleInterface(id);
    rowCells_.clear();
  }

  // Selects or deselects the whole row through the view's selection model; a row outside the model
  // gives false and changes nothing.
  bool SelectRow(int row, QItemSelectionModel::SelectionFlag how) {
    if (!isValid()) return false;
    const QModelIndex index = View()->model()->index(row, 0);
    if (!index.isValid()) return false;
    View()->selectionModel()->select(index, how | QItemSelectionModel::Rows);
    return true;
  }

  // Row to the id of its cell in Qt's accessibility cache.
  mutable QHash<int, QAccessible::Id> rowCells_;
  mutable QAccessible::Id header_ = 0;
};

// Answers only for the CLVTreeView class name and a matching object; anything else gets null, so
// other widgets keep their usual interfaces.
QAccessibleInterface* EntryListFactory(const QString& className, QObject* object) {
  if (className != QLatin1String(CLVTreeView::staticMetaObject.className())) return nullptr;
  auto* view = qobject_cast<CLVTreeView*>(object);
  // Qt's accessibility cache owns the interface and deletes it with the view.
  return view != nullptr ? new EntryListAccessible(view) : nullptr;
}

}  // namespace

// The static initializer runs once, so however often this is called, the factory is installed only
// once.
void LVInstallEntryListAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(&EntryListFactory);
    return true;
  }();
  static_cast<void>(installed);
}

// Sends a state change with only the expanded flag set, meaning the open state of that row
// changed, not its new value; nothing is sent while no assistive tool listens or for an invalid
// row.
void LVAnnounceEntryOpenedOrClosed(CLVTreeView& view, const QModelIndex& entryRow) {
  if (!QAccessible::isActive() || !entryRow.isValid()) return;
  QAccessible::State changed;
  changed.expanded = true;
  QAccessibleStateChangeEvent event(&view, changed);
  event.setChild(kHeaderChildren + entryRow.row());
  QAccessible::updateAccessibility(&event);
}

// Only reported while the list has the keyboard focus, so moving the caret in an unfocused list is
// not announced as a focus change.
void LVAnnounceEntryListFocus(CLVTreeView& view, const QModelIndex& current) {
  if (!QAccessible::isActive() || !current.isValid() || !view.hasFocus()) return;
  QAccessibleEvent event(&view, QAccessible::Focus);
  event.setChild(kHeaderChildren + current.row());
  QAccessible::updateAccessibility(&event);
}

void LVAnnounceEntryListSelection(CLVTreeView& view, const QItemSelection& selected,
                                  const QItemSelection& deselected) {
  if (!QAccessible::isActive()) return;
  // The first row of each change only: a change of a million rows is not read out row by row.
  const auto announce = [&view](const QItemSelection& rows, QAccessible::Event kind) {
    // Empty changes send nothing; otherwise the top row of the first range stands for the whole
    // change.
    if (rows.isEmpty() || !rows.first().isValid()) return;
    QAccessibleEvent event(&view, kind);
    event.setChild(kHeaderChildren + rows.first().top());
    QAccessible::updateAccessibility(&event);
  };
  // Additions are announced before removals.
  announce(selected, QAccessible::SelectionAdd);
  announce(deselected, QAccessible::SelectionRemove);
}
