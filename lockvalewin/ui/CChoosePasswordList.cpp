/*
 * Generated passwords live as rows of a list model and are painted row by row by a custom
 * delegate, so a password's characters reach the screen only inside the delegate's paint, whose
 * local copy is overwritten right after drawing. The view owns the model and the delegate as plain
 * members. Adding a row moves the caller's text into the model and leaves the caller's string
 * empty. Wiping overwrites every row and then resets the model.
 */
#include "ui/CChoosePasswordList.h"

#include <QPainter>
#include <algorithm>

#include "ui/LVDigitColouring.h"
#include "ui/SecureText.h"

namespace {

constexpr int kTextMargin = 2;

// Picks the palette group the way styles do: a disabled item always uses the disabled colours,
// otherwise the window's activation chooses active or inactive.
QPalette::ColorGroup GroupOf(const QStyleOptionViewItem& option) {
  if (!(option.state & QStyle::State_Enabled)) return QPalette::Disabled;
  return (option.state & QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
}

}  // namespace

CLVPasswordSampleModel::~CLVPasswordSampleModel() {
  Wipe();
}

int CLVPasswordSampleModel::rowCount(const QModelIndex& parent) const {
  // A flat list: only the invisible root has rows, so any valid parent reports zero.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant CLVPasswordSampleModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  // Only the display and accessible-text roles hand out the password; every other role gets an
  // empty variant.
  if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
  return rows_[static_cast<size_t>(index.row())];
}

void CLVPasswordSampleModel::Append(QString& password) {
  const int row = rowCount();
  beginInsertRows(QModelIndex(), row, row);
  rows_.push_back(std::move(password));
  // Resetting the caller's string makes it empty whatever state the move left it in.
  password = QString();
  endInsertRows();
}

void CLVPasswordSampleModel::Wipe() {
  // An empty model skips the reset, so views get no reset signals for nothing.
  if (rows_.empty()) return;
  beginResetModel();
  // Each row is overwritten before clear() releases it.
  for (QString& row : rows_) LVWipe(row);
  rows_.clear();
  endResetModel();
}

void CLVPasswordRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
  const QPalette::ColorGroup group = GroupOf(option);
  const bool selected = (option.state & QStyle::State_Selected) != 0;
  const QColor background = option.palette.color(group, selected ? QPalette::Highlight : QPalette::Base);
  const QColor textColour =
      option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
  const QRect& rect = option.rect;
  const QFontMetrics metrics(option.font);

  painter->save();
  painter->setClipRect(rect);
  painter->fillRect(rect, background);
  painter->setFont(option.font);
  painter->setPen(textColour);
  QString password = index.data().toString();
  // Centres the text line: a 20 px row with a 14 px font and ascent 11 puts the baseline at top +
  // 3 + 11 = top + 14.
  const int baseline = rect.top() + (rect.height() - metrics.height()) / 2 + metrics.ascent();
  DrawTextColoringDigits(*painter, QPointF(rect.left() + kTextMargin, baseline), password, colourDigits_,
                         background);
  // The local copy fetched for drawing is overwritten before the painter is restored.
  LVWipe(password);
  if (option.state & QStyle::State_HasFocus) {
    painter->setPen(QPen(textColour, 1, Qt::DotLine));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(rect.adjusted(0, 0, -1, -1));
  }
  painter->restore();
}

QSize CLVPasswordRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  // At least one font line tall, plus 2 px of spacing between rows.
  size.setHeight(std::max(size.height(), QFontMetrics(option.font).height()) + 2);
  return size;
}

CChoosePasswordList::CChoosePasswordList(QWidget* parent) : QListView(parent) {
  setModel(&model_);
  setItemDelegate(&delegate_);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setUniformItemSizes(true);
}

CChoosePasswordList::~CChoosePasswordList() {
  // The view lets go of the model and the delegate before they go, wiping the rows on the way.
  setItemDelegate(nullptr);
  setModel(nullptr);
  model_.Wipe();
}

void CChoosePasswordList::SetColourDigits(bool on) {
  delegate_.SetColourDigits(on);
  viewport()->update();
}

void CChoosePasswordList::AddPassword(QString& password) {
  model_.Append(password);
}

int CChoosePasswordList::SelectedRow() const {
  const QModelIndexList rows = selectionModel()->selectedRows();
  // Single selection allows at most one selected row, so the first one is the answer.
  return rows.isEmpty() ? -1 : rows.front().row();
}
