#include "ui/CLVTreeView.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>
#include <utility>

#include "app/CAppSettings.h"
#include "runtime/CLV_Exception.h"
#include "ui/CLVTreeViewAccessible.h"
#include "wallet/CLV_Document.h"
#include "wallet/CLV_PasswordData.h"

namespace {

constexpr QItemSelectionModel::SelectionFlags kSelectOnly =
    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
constexpr int kExpandBoxSize = 9;
const QColor kLineColour(128, 128, 128);

// Tab order compares the row texts as the C library's case-insensitive wide comparison does in
// its default locale: UTF-16 units, with only A to Z folded (to lower case).
char16_t FoldAsciiLower(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

bool TextOrderLess(const QString& a, const QString& b) {
  const qsizetype n = std::min(a.size(), b.size());
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t x = FoldAsciiLower(a[i].unicode());
    const char16_t y = FoldAsciiLower(b[i].unicode());
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

// One-pixel dots on every other pixel, the look of the classic tree lines.
void DottedVertical(QPainter& painter, int x, int y0, int y1) {
  for (int y = y0; y <= y1; ++y) {
    if (((x + y) & 1) == 0) painter.drawPoint(x, y);
  }
}

void DottedHorizontal(QPainter& painter, int x0, int x1, int y) {
  for (int x = x0; x <= x1; ++x) {
    if (((x + y) & 1) == 0) painter.drawPoint(x, y);
  }
}

}  // namespace

CLVTreeView::CLVTreeView(QWidget* parent)
    : CLVRowListView(parent),
      defaultSettings_(std::make_unique<CAppSettings>()),
      settings_(defaultSettings_.get()),
      model_(new CLVEntryTreeModel(this)),
      delegate_(new CLVEntryRowDelegate(settings_, this)) {
  // Before anything asks for the list's accessible interface: Qt's own would see plain rows.
  LVInstallEntryListAccessibility();
  setModel(model_);
  setItemDelegate(delegate_);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setDragEnabled(false);
  setTabKeyNavigation(false);
  setFrameShape(QFrame::StyledPanel);
  baseFont_ = font();
  // The entry travels with the signals, also through queued connections.
  qRegisterMetaType<CLV_PasswordData*>();

  connect(model_, &QAbstractItemModel::modelReset, this, [this] {
    // Expand All and Collapse All keep the entries as they were, and with them their text order.
    if (!resettingDetails_) InvalidateTextOrder();
  });
  connect(model_, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex&, int first) {
    // An entry's rows start with its entry row; a collapse removes detail rows only.
    if (model_->RowData(model_->index(first, 0)).kind == kLVRowEntry) InvalidateTextOrder();
  });
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &CLVTreeView::EntrySelectionChanged);
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this, &CLVTreeView::EntrySelectionChanged);
}

CLVTreeView::~CLVTreeView() = default;

void CLVTreeView::SetSettings(const CAppSettings* settings) {
  settings_ = settings != nullptr ? settings : defaultSettings_.get();
  delegate_->SetSettings(settings_);
  Redraw();
}

void CLVTreeView::SetDocument(CLV_Document* document) {
  model_->SetDocument(document);
}

void CLVTreeView::RebuildList() {
  CLV_Document* document = Document();
  if (document == nullptr) {
    model_->Rebuild();
    return;
  }
  // The rows are taken anew even when sorting fails, so that they never point at entries the
  // shown list no longer holds; the error still reaches the caller.
  try {
    // While the all-entries list is the one last left sorted and no entry changed, a shown list
    // that is part of it is in order without comparing a single entry (a search keystroke).
    // Otherwise the document's sort costs one comparison per entry for lists already in order.
    const bool knownInOrder =
        StillInSortOrder(*document) && sortedAll_.stamp.HasInOrder(document->ShownEntries());
    if (!knownInOrder) {
      ForgetSortOrder();
      document->SortEntries();
    }
    RememberSortOrder(*document);
  } catch (const CLV_Exception&) {
    ForgetSortOrder();
    model_->Rebuild();
    throw;
  }
  model_->Rebuild();
}

bool CLVTreeView::StillInSortOrder(const CLV_Document& document) const {
  return sortedAll_.document == &document && sortedAll_.sortSetting == document.SortSetting() &&
         sortedAll_.stamp.Matches(document.AllEntries());
}

void CLVTreeView::RememberSortOrder(const CLV_Document& document) {
  sortedAll_.document = &document;
  sortedAll_.sortSetting = document.SortSetting();
  sortedAll_.stamp.Take(document.AllEntries());
}

void CLVTreeView::ForgetSortOrder() {
  sortedAll_.document = nullptr;
  sortedAll_.stamp.Clear();
}

bool CLVTreeView::RemoveEntryRow(const CLV_PasswordData* entry) {
  return model_->RemoveEntryRow(entry);
}

void CLVTreeView::Redraw() {
  viewport()->update();
}

void CLVTreeView::SetStripeColour(uint32_t stripe) {
  delegate_->SetStripeColour(stripe);
  Redraw();
}

int CLVTreeView::ListFontPoints(int sizeCode) {
  return sizeCode >= 1 && sizeCode <= 6 ? 7 + sizeCode : 10;
}

void CLVTreeView::ApplyListFont() {
  const int code = settings_->listFontSize;
  if (listFontMade_ && code == listFontCode_) return;
  QFont listFont = baseFont_;
  listFont.setPointSize(ListFontPoints(code));
  setFont(listFont);
  listFontMade_ = true;
  listFontCode_ = code;
}

// --- Selection ---------------------------------------------------------------------------------

std::vector<int> CLVTreeView::SelectedEntryRows() const {
  std::vector<int> rows;
  const QItemSelection selection = selectionModel()->selection();
  for (const QItemSelectionRange& range : selection) {
    if (!range.isValid()) continue;
    // An entry's rows lie together, so a range of rows is a range of entries.
    const int first = model_->EntryNumberOf(range.topLeft());
    const int last = model_->EntryNumberOf(range.bottomRight());
    for (int entry = first; entry >= 0 && entry <= last; ++entry) rows.push_back(entry);
  }
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

std::vector<CLV_PasswordData*> CLVTreeView::SelectedEntries() const {
  std::vector<CLV_PasswordData*> entries;
  for (int row : SelectedEntryRows()) entries.push_back(model_->EntryAt(row));
  return entries;
}

QModelIndex CLVTreeView::FirstSelected() const {
  const std::vector<int> rows = SelectedEntryRows();
  return rows.empty() ? QModelIndex() : model_->EntryIndex(rows.front());
}

QModelIndex CLVTreeView::NextSelected(const QModelIndex& after) const {
  const int entry = model_->EntryNumberOf(after);
  if (entry < 0) return FirstSelected();
  const std::vector<int> rows = SelectedEntryRows();
  const auto next = std::upper_bound(rows.begin(), rows.end(), entry);
  return next == rows.end() ? QModelIndex() : model_->EntryIndex(*next);
}

CLV_PasswordData* CLVTreeView::CurrentEntry() const {
  return model_->RowData(currentIndex()).entry;
}

int CLVTreeView::CurrentDetailKind() const {
  return model_->RowData(currentIndex()).detailKind;
}

bool CLVTreeView::SelectEntry(const CLV_PasswordData* entry) {
  const QModelIndex row = model_->IndexOfEntry(entry);
  if (!row.isValid()) return false;
  selectionModel()->setCurrentIndex(row, kSelectOnly);
  scrollTo(row);
  return true;
}

void CLVTreeView::ClearSelection() {
  selectionModel()->clearSelection();
}

// --- Expanding ---------------------------------------------------------------------------------

bool CLVTreeView::IsExpanded(const QModelIndex& index) const {
  return model_->RowData(index).kind == kLVRowEntry && model_->HasDetailRows(model_->EntryNumberOf(index));
}

void CLVTreeView::Expand(const QModelIndex& index) {
  if (model_->RowData(index).kind != kLVRowEntry) return;
  const int entry = model_->EntryNumberOf(index);
  if (model_->HasDetailRows(entry)) return;
  // The new rows come in unselected, also inside a selected range (the selection model splits
  // the range around them), as a tree's new child rows do.
  model_->CreateDetailRows(entry);
  LVAnnounceEntryOpenedOrClosed(*this, index);
}

void CLVTreeView::Collapse(const QModelIndex& index) {
  if (!IsExpanded(index)) return;
  const int entry = model_->EntryNumberOf(index);
  const QModelIndex entryRow = model_->EntryIndex(entry);
  QItemSelectionModel* selection = selectionModel();
  const QModelIndex current = currentIndex();
  const bool caretInside =
      model_->RowData(current).kind == kLVRowDetail && model_->EntryNumberOf(current) == entry;
  const bool caretSelected = caretInside && selection->isSelected(current);
  selection->select(QItemSelection(model_->DetailIndex(entryRow, 0),
                                   model_->DetailIndex(entryRow, CLVEntryTreeModel::kDetailRows - 1)),
                    QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
  // The caret leaves the discarded rows for their entry row, which stays selected when the
  // caret's row was: the selection still means the same entry.
  if (caretInside) {
    selection->setCurrentIndex(entryRow, caretSelected
                                             ? QItemSelectionModel::Select | QItemSelectionModel::Rows
                                             : QItemSelectionModel::NoUpdate);
  }
  model_->DiscardDetailRows(entry);
  LVAnnounceEntryOpenedOrClosed(*this, entryRow);
}

void CLVTreeView::ToggleExpanded(const QModelIndex& entryRow) {
  if (IsExpanded(entryRow)) {
    Collapse(entryRow);
  } else {
    Expand(entryRow);
  }
}

int CLVTreeView::RowIndent(const QModelIndex& index) const {
  return indentation() * (model_->RowData(index).kind == kLVRowDetail ? 2 : 1);
}

QRect CLVTreeView::visualRect(const QModelIndex& index) const {
  QRect rect = CLVRowListView::visualRect(index);
  if (rect.isValid()) rect.setLeft(rect.left() + RowIndent(index));
  return rect;
}

QModelIndex CLVTreeView::ExpandButtonAt(const QPoint& point) const {
  const QModelIndex index = indexAt(point);
  if (model_->RowData(index).kind != kLVRowEntry) return {};
  const int textLeft = visualRect(index).left();
  return point.x() < textLeft && point.x() >= textLeft - indentation() ? index : QModelIndex();
}

void CLVTreeView::CollapseAll() {
  // What stays of the selection: the entry rows selected, and the caret's entry row when the caret
  // was on a selected detail row (the selection still means the same entry). The caret moves to
  // its entry row; other selected detail rows are let go with their rows. Each range is kept as
  // the entries it spans, however long, and found again by them after the reset.
  QItemSelectionModel* selection = selectionModel();
  const QModelIndex current = currentIndex();
  const int caretEntry = model_->EntryNumberOf(current);
  const bool caretOnSelectedDetail =
      model_->RowData(current).kind == kLVRowDetail && selection->isSelected(current);
  std::vector<std::pair<int, int>> selectedEntries;
  for (const QItemSelectionRange& range : selection->selection()) {
    if (!range.isValid()) continue;
    // The entries whose entry rows lie in the range.
    const QModelIndex top = range.topLeft();
    const int first = model_->EntryNumberOf(top) + (model_->RowData(top).kind == kLVRowEntry ? 0 : 1);
    const int last = model_->EntryNumberOf(range.bottomRight());
    if (first <= last) selectedEntries.emplace_back(first, last);
  }
  if (caretOnSelectedDetail) selectedEntries.emplace_back(caretEntry, caretEntry);
  const ShownPlace shown = ShownPlaceNow();
  resettingDetails_ = true;
  model_->DiscardAllDetailRows();
  resettingDetails_ = false;
  QItemSelection kept;
  for (const auto& [first, last] : selectedEntries)
    kept.select(model_->EntryIndex(first), model_->EntryIndex(last));
  RestoreAfterReset(kept, model_->EntryIndex(caretEntry), shown);
}

void CLVTreeView::ExpandAll() {
  // Every selected row stays selected, found again after the reset by its entry and detail kind,
  // and each range stays one range: a range of several rows takes in the detail rows that come
  // in inside it, and those of its last entry when it ends on an entry row (a range of entries
  // stays a range of whole entries); a single selected row stays alone.
  struct Place {
    int entry = -1;
    int detailKind = kLVDetailNone;
  };
  const auto placeOf = [this](const QModelIndex& index) {
    return Place{model_->EntryNumberOf(index), model_->RowData(index).detailKind};
  };
  struct Range {
    Place first;
    Place last;
    bool wholeLastEntry = false;
  };
  QItemSelectionModel* selection = selectionModel();
  const Place caret = placeOf(currentIndex());
  std::vector<Range> selectedRanges;
  for (const QItemSelectionRange& range : selection->selection()) {
    if (!range.isValid()) continue;
    const QModelIndex bottom = range.bottomRight();
    selectedRanges.push_back({placeOf(range.topLeft()), placeOf(bottom),
                              range.height() > 1 && model_->RowData(bottom).kind == kLVRowEntry});
  }
  const ShownPlace shown = ShownPlaceNow();
  resettingDetails_ = true;
  model_->CreateAllDetailRows();
  resettingDetails_ = false;
  const auto rowOf = [this](const Place& place) {
    if (place.entry < 0) return QModelIndex();
    return model_->index(model_->EntryIndex(place.entry).row() + place.detailKind, 0);
  };
  QItemSelection kept;
  for (const Range& range : selectedRanges) {
    Place last = range.last;
    if (range.wholeLastEntry) last.detailKind = CLVEntryTreeModel::kDetailRows;
    kept.select(rowOf(range.first), rowOf(last));
  }
  RestoreAfterReset(kept, rowOf(caret), shown);
}

CLVTreeView::ShownPlace CLVTreeView::ShownPlaceNow() const {
  const QModelIndex current = currentIndex();
  return {model_->EntryNumberOf(indexAt(QPoint(0, 0))),
          current.isValid() && viewport()->rect().intersects(visualRect(current))};
}

void CLVTreeView::RestoreAfterReset(const QItemSelection& selected, const QModelIndex& caret,
                                    const ShownPlace& shown) {
  QItemSelectionModel* selection = selectionModel();
  if (!selected.isEmpty())
    selection->select(selected, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  // The caret is set before the list scrolls back: setting it scrolls to it wherever it is.
  if (caret.isValid()) selection->setCurrentIndex(caret, QItemSelectionModel::NoUpdate);
  // The entry that was at the top is at the top again, unless that would hide a caret that was
  // in sight: then the list scrolls only as far as it takes to show it.
  const QModelIndex top = model_->EntryIndex(shown.topEntry);
  if (top.isValid()) scrollTo(top, QAbstractItemView::PositionAtTop);
  if (shown.caretInSight && caret.isValid()) scrollTo(caret, QAbstractItemView::EnsureVisible);
  // The reset let go of the selection without a word; the window counts again.
  emit EntrySelectionChanged();
}

void CLVTreeView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  CLVRowListView::currentChanged(current, previous);
  LVAnnounceEntryListFocus(*this, current);
}

void CLVTreeView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  CLVRowListView::selectionChanged(selected, deselected);
  LVAnnounceEntryListSelection(*this, selected, deselected);
}

// --- Shortcut buttons --------------------------------------------------------------------------

QStyleOptionViewItem CLVTreeView::RowOption(const QModelIndex& index) const {
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  option.rect = visualRect(index);
  return option;
}

int CLVTreeView::ShortcutAt(const QPoint& point, QRect* rect) const {
  const QModelIndex index = indexAt(point);
  if (model_->RowData(index).kind != kLVRowEntry) return -1;
  for (const auto& button : delegate_->Layout(RowOption(index), index).buttons) {
    if (!button.rect.contains(point)) continue;
    if (rect != nullptr) *rect = button.rect;
    return static_cast<int>(button.command);
  }
  return -1;
}

QRect CLVTreeView::ShortcutRect(const QModelIndex& row, uint32_t command) const {
  if (model_->RowData(row).kind != kLVRowEntry) return {};
  for (const auto& button : delegate_->Layout(RowOption(row), row).buttons) {
    if (button.command == command) return button.rect;
  }
  return {};
}

QItemSelectionModel::SelectionFlags CLVTreeView::selectionCommand(const QModelIndex& index,
                                                                  const QEvent* event) const {
  QItemSelectionModel::SelectionFlags flags = CLVRowListView::selectionCommand(index, event);
  // A Shift range (click or arrow key, without Ctrl) is the whole selection: rows selected
  // before with Ctrl outside the range are let go.
  if ((flags & QItemSelectionModel::Current) && (flags & QItemSelectionModel::Select) && event != nullptr) {
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress) {
      modifiers = static_cast<const QInputEvent*>(event)->modifiers();
    }
    if ((modifiers & Qt::ShiftModifier) && !(modifiers & Qt::ControlModifier))
      flags |= QItemSelectionModel::Clear;
  }
  return flags;
}

void CLVTreeView::ReleasePressedButton() {
  const QModelIndex row = pressedRow_;
  const uint32_t command = pressedCommand_;
  pressedRow_ = QPersistentModelIndex();
  pressedCommand_ = 0;
  delegate_->ClearPressedButton();
  if (row.isValid()) viewport()->update(ShortcutRect(row, command).adjusted(-2, -2, 2, 2));
}

// --- Tab order ---------------------------------------------------------------------------------

const std::vector<int>& CLVTreeView::TextOrder() const {
  if (textOrderSorted_) return textOrder_;
  const int count = model_->EntryCount();
  std::vector<QString> texts(static_cast<size_t>(count));
  for (int row = 0; row < count; ++row)
    texts[static_cast<size_t>(row)] = model_->RowText(model_->EntryIndex(row));
  textOrder_.resize(static_cast<size_t>(count));
  for (int row = 0; row < count; ++row) textOrder_[static_cast<size_t>(row)] = row;
  std::stable_sort(textOrder_.begin(), textOrder_.end(), [&texts](int a, int b) {
    return TextOrderLess(texts[static_cast<size_t>(a)], texts[static_cast<size_t>(b)]);
  });
  textOrderPosition_.resize(static_cast<size_t>(count));
  for (int position = 0; position < count; ++position) {
    textOrderPosition_[static_cast<size_t>(textOrder_[static_cast<size_t>(position)])] = position;
  }
  textOrderSorted_ = true;
  return textOrder_;
}

void CLVTreeView::MoveCaretInTextOrder(bool backwards) {
  const std::vector<int>& order = TextOrder();
  if (order.empty()) return;
  const QModelIndex current = currentIndex();
  int target = order.front();
  if (current.isValid()) {
    if (model_->RowData(current).kind != kLVRowEntry) return;  // a detail row is not in the order
    const size_t count = order.size();
    const auto entry = static_cast<size_t>(model_->EntryNumberOf(current));
    const size_t position = static_cast<size_t>(textOrderPosition_[entry]);
    target = order[(position + (backwards ? count - 1 : 1)) % count];
  }
  const QModelIndex row = model_->EntryIndex(target);
  selectionModel()->setCurrentIndex(row, kSelectOnly);
  scrollTo(row);
}

// --- Events ------------------------------------------------------------------------------------

bool CLVTreeView::event(QEvent* event) {
  // Tab belongs to the list, not to the focus chain: the press is swallowed and the release
  // moves the caret (so a held key moves it once).
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    if (tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      key->accept();
      if (event->type() == QEvent::KeyRelease && !key->isAutoRepeat()) {
        if (settings_->listTabBehavior == 1) {
          emit TabToSearchBox();
        } else {
          MoveCaretInTextOrder(key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier));
        }
      }
      return true;
    }
  }
  return CLVRowListView::event(event);
}

void CLVTreeView::keyPressEvent(QKeyEvent* event) {
  // The tree's keys for one entry; the key then goes on as any other (a typed character also
  // searches the rows' texts, as in any item view).
  switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Asterisk:
      Expand(currentIndex());
      break;
    case Qt::Key_Minus:
      Collapse(currentIndex());
      break;
    default:
      break;
  }
  CLVRowListView::keyPressEvent(event);
}

QModelIndex CLVTreeView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  // Right opens a collapsed entry and then steps into its detail rows; Left steps from a detail
  // row to its entry and then closes it. The caret's row that comes back is selected as any
  // arrow key selects it (Shift extends the range).
  const QModelIndex current = currentIndex();
  const CLVRowData row = model_->RowData(current);
  if (action == MoveRight && row.entry != nullptr) {
    if (row.kind != kLVRowEntry) return current;
    if (!IsExpanded(current)) {
      Expand(current);
      return current;
    }
    return model_->DetailIndex(current, 0);
  }
  if (action == MoveLeft && row.entry != nullptr) {
    if (row.kind != kLVRowEntry) return model_->EntryRowOf(current);
    Collapse(current);
    return current;
  }
  return CLVRowListView::moveCursor(action, modifiers);
}

bool CLVTreeView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    QRect rect;
    const int command = ShortcutAt(help->pos(), &rect);
    if (command >= 0) {
      QToolTip::showText(help->globalPos(),
                         CLVEntryRowDelegate::ShortcutTooltip(static_cast<uint32_t>(command)), viewport(),
                         rect);
    } else {
      QToolTip::hideText();
      event->ignore();
    }
    return true;
  }
  return CLVRowListView::viewportEvent(event);
}

void CLVTreeView::mousePressEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  const QModelIndex index = indexAt(point);
  swallowRelease_ = false;
  if (event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier) {
    const int command = ShortcutAt(point);
    if (command >= 0) {
      // The button runs its command on release; the selection stays as it is until then.
      setFocus(Qt::MouseFocusReason);
      pressedRow_ = index;
      pressedCommand_ = static_cast<uint32_t>(command);
      delegate_->SetPressedButton(index, pressedCommand_);
      viewport()->update(ShortcutRect(index, pressedCommand_).adjusted(-2, -2, 2, 2));
      event->accept();
      return;
    }
  }
  if (event->button() == Qt::RightButton) {
    // A right click moves the caret only while it cannot disturb a multiple selection.
    setFocus(Qt::MouseFocusReason);
    if (index.isValid() && SelectedCount() < 2) selectionModel()->setCurrentIndex(index, kSelectOnly);
    event->accept();
    return;
  }
  if (const QModelIndex entryRow = ExpandButtonAt(point); entryRow.isValid()) {
    // The expand button opens or closes its entry and selects nothing.
    ToggleExpanded(entryRow);
    event->accept();
    return;
  }
  const bool toggle = event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier) &&
                      !(event->modifiers() & Qt::ShiftModifier);
  const bool wasSelected = index.isValid() && selectionModel()->isSelected(index);
  CLVRowListView::mousePressEvent(event);
  // Ctrl-clicking a selected row takes it out of the selection and leaves no caret behind.
  if (toggle && wasSelected && !selectionModel()->isSelected(index) && currentIndex() == index) {
    selectionModel()->clearCurrentIndex();
  }
}

void CLVTreeView::mouseMoveEvent(QMouseEvent* event) {
  if (pressedCommand_ != 0) {
    // Held on a shortcut button: pressed while the pointer is on it.
    QRect rect;
    const bool over = ShortcutAt(event->position().toPoint(), &rect) == static_cast<int>(pressedCommand_) &&
                      indexAt(event->position().toPoint()) == pressedRow_;
    delegate_->SetPressedButton(over ? QModelIndex(pressedRow_) : QModelIndex(), pressedCommand_);
    viewport()->update(ShortcutRect(pressedRow_, pressedCommand_).adjusted(-2, -2, 2, 2));
    return;
  }
  // Dragging over rows selects nothing: entries are not dragged, and a drag is not a range.
  if (event->buttons() & Qt::LeftButton) return;
  CLVRowListView::mouseMoveEvent(event);
}

void CLVTreeView::mouseReleaseEvent(QMouseEvent* event) {
  if (swallowRelease_) {
    swallowRelease_ = false;
    event->accept();
    return;
  }
  if (pressedCommand_ != 0) {
    const QPoint point = event->position().toPoint();
    const uint32_t command = pressedCommand_;
    const QPersistentModelIndex row = pressedRow_;
    ReleasePressedButton();
    event->accept();
    if (event->button() != Qt::LeftButton || !row.isValid() || indexAt(point) != row ||
        ShortcutAt(point) != static_cast<int>(command)) {
      return;
    }
    selectionModel()->setCurrentIndex(row, kSelectOnly);
    emit ShortcutCommand(command, model_->RowData(row).entry);
    return;
  }
  CLVRowListView::mouseReleaseEvent(event);
}

void CLVTreeView::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  if (event->button() == Qt::LeftButton && ShortcutAt(point) >= 0) {
    // The first click ran the button's command; the second one must not run it again (a second
    // launch) nor open the entry: its press is forgotten and its release swallowed.
    if (pressedCommand_ != 0) ReleasePressedButton();
    swallowRelease_ = true;
    event->accept();
    return;
  }
  // On the expand button the double click only toggles the row: each of its presses did.
  if (ExpandButtonAt(point).isValid()) {
    event->accept();
    return;
  }
  CLVRowListView::mouseDoubleClickEvent(event);
  const QModelIndex index = indexAt(point);
  if (event->button() != Qt::LeftButton || !index.isValid() || point.x() < visualRect(index).left()) return;
  const CLVRowData row = model_->RowData(index);
  if (row.entry != nullptr) emit OpenEntryRequested(row.entry, row.detailKind);
}

// --- Drawing -----------------------------------------------------------------------------------

void CLVTreeView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
  // Qt sees one column of plain rows; the row is drawn here as a tree's row: the background over
  // the whole width, the tree lines and expand button in the indentation, the delegate past it.
  QStyleOptionViewItem row = option;
  if (selectionModel()->isSelected(index)) {
    row.state |= QStyle::State_Selected;
  } else {
    row.state &= ~QStyle::State_Selected;
  }
  if (hasFocus() && index == currentIndex()) row.state |= QStyle::State_HasFocus;
  if (row.state & QStyle::State_Enabled) {
    row.palette.setCurrentColorGroup((row.state & QStyle::State_Active) ? QPalette::Active
                                                                        : QPalette::Inactive);
  }
  painter->fillRect(option.rect, delegate_->RowBackground(row, index));
  const int indent = RowIndent(index);
  const int left = columnViewportPosition(0);
  const QRect branches(left, option.rect.top(), indent, option.rect.height());
  drawBranches(painter, branches, index);
  row.rect =
      QRect(left + indent, option.rect.top(), std::max(0, columnWidth(0) - indent), option.rect.height());
  delegate_->paint(painter, row, index);
}

void CLVTreeView::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const {
  const int indent = indentation();
  const int middle = rect.top() + rect.height() / 2;
  const int entries = model_->EntryCount();
  const CLVRowData row = model_->RowData(index);
  const int entry = model_->EntryNumberOf(index);
  painter->save();
  painter->setPen(kLineColour);
  if (row.kind == kLVRowEntry) {
    // Entry row: its line joins the entry rows above and below, and the box opens or closes it.
    const int x = rect.left() + indent / 2;
    DottedVertical(*painter, x, entry > 0 ? rect.top() : middle,
                   entry < entries - 1 ? rect.bottom() : middle);
    DottedHorizontal(*painter, x, rect.left() + indent - 2, middle);
    const QRect box(x - kExpandBoxSize / 2, middle - kExpandBoxSize / 2, kExpandBoxSize, kExpandBoxSize);
    painter->fillRect(box, palette().color(QPalette::Base));
    painter->drawRect(box.adjusted(0, 0, -1, -1));
    painter->setPen(palette().color(QPalette::Text));
    painter->drawLine(box.left() + 2, middle, box.right() - 2, middle);
    if (!IsExpanded(index)) painter->drawLine(x, box.top() + 2, x, box.bottom() - 2);
  } else if (row.kind == kLVRowDetail) {
    // Detail row: the entry line continues past it to the next entry; its own line joins its
    // siblings.
    if (entry < entries - 1) DottedVertical(*painter, rect.left() + indent / 2, rect.top(), rect.bottom());
    const int x = rect.left() + indent + indent / 2;
    const bool last = row.detailKind == CLVEntryTreeModel::kDetailRows;
    DottedVertical(*painter, x, rect.top(), last ? middle : rect.bottom());
    DottedHorizontal(*painter, x, rect.left() + 2 * indent - 2, middle);
  }
  painter->restore();
}
