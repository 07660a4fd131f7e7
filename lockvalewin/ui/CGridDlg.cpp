/*
 * Shows the rows read for an import in a table whose first row picks, for each column, the entry
 * field that column fills. CLVImportGridModel holds a reference to the rows and one field number
 * per column. It serves the choice row and the data rows, and SetMapping changes a column's field
 * and signals MappingChanged. CLVFieldChoiceDelegate edits the choice row with a drop-down list
 * that commits at once. CGridDlg builds both, can preset export order, and enables OK only while
 * some column is mapped.
 */
#include "ui/CGridDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "framework/CLVStrings.h"
#include "framework/LVLiteralText.h"
#include "ui/LVFileCommands.h"
#include "ui/SecureText.h"

namespace {

// Field numbers run from 1 to kFieldCount, and 0 means the column is ignored.
constexpr int32_t kFieldCount = 9;
// A cell shows the start of a long text; the grid is for telling the columns apart.
constexpr qsizetype kShownCharacters = 200;

}  // namespace

// Every column starts at 0, which means ignored. The rows are held by reference, so they must
// outlive the model.
CLVImportGridModel::CLVImportGridModel(const CLV_ImportRows& rows, int columns, QObject* parent)
    : QAbstractTableModel(parent), rows_(rows), mapping_(static_cast<size_t>(columns), 0) {}

int CLVImportGridModel::rowCount(const QModelIndex& parent) const {
  // Returns one more than the number of rows read: table row 0 is the choice row, and table row r
  // shows rows_[r - 1].
  return parent.isValid() ? 0 : static_cast<int>(rows_.size()) + 1;
}

int CLVImportGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(mapping_.size());
}

QString CLVImportGridModel::FieldName(int32_t field) {
  if (field < 1 || field > kFieldCount) return LVString(IDS_GRID_IGNORE);
  // The field names follow the ignore string in the string table in field order: field 4 reads
  // IDS_GRID_IGNORE + 4.
  return LVString(IDS_GRID_IGNORE + static_cast<uint32_t>(field));
}

QVariant CLVImportGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const auto column = static_cast<size_t>(index.column());
  if (index.row() == 0) {
    switch (role) {
      case Qt::DisplayRole:
        return FieldName(mapping_[column]);
      case Qt::EditRole:
        return mapping_[column];
      case Qt::FontRole: {
        QFont bold;
        bold.setBold(true);
        return bold;
      }
      case Qt::BackgroundRole:
        return QPalette().color(QPalette::AlternateBase);
      default:
        return {};
    }
  }
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  const CLV_ImportRow& row = rows_[static_cast<size_t>(index.row() - 1)];
  // A row with fewer fields than the table has columns shows empty cells past its end.
  if (column >= row.size()) return {};
  QString text = LVQString(row[column]);
  // A tooltip reads markup: the cell's whole text is escaped for it.
  if (role == Qt::ToolTipRole) return LVLiteralRichText(text);
  // A 250-character text shows as its first 200 characters plus an ellipsis, 201 in all. The
  // tooltip above got the whole text because it returns first.
  if (text.size() > kShownCharacters) text = text.left(kShownCharacters) + QChar(0x2026);
  // One line per cell: line breaks and tabs show as the export marks them.
  text.replace(u'\n', QChar(0x00AC)).replace(u'\t', QChar(0x00BB));
  return text;
}

bool CLVImportGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.row() != 0 || role != Qt::EditRole) return false;
  SetMapping(index.column(), value.toInt());
  return true;
}

void CLVImportGridModel::SetMapping(int column, int32_t field) {
  if (column < 0 || static_cast<size_t>(column) >= mapping_.size()) return;
  // A number outside 0 to kFieldCount becomes 0, so the column is ignored rather than mapped to a
  // field that does not exist.
  if (field < 0 || field > kFieldCount) field = 0;
  mapping_[static_cast<size_t>(column)] = field;
  const QModelIndex cell = index(0, column);
  emit dataChanged(cell, cell);
  emit MappingChanged();
}

bool CLVImportGridModel::AnyColumnMapped() const {
  return std::any_of(mapping_.begin(), mapping_.end(), [](int32_t field) { return field != 0; });
}

Qt::ItemFlags CLVImportGridModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractTableModel::flags(index);
  if (index.isValid() && index.row() == 0) flags |= Qt::ItemIsEditable;
  return flags;
}

QVariant CLVImportGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
  // Columns are numbered from 1. Data rows are numbered by their place among the rows read, and
  // the choice row gets its own label.
  if (orientation == Qt::Horizontal) return section + 1;
  return section == 0 ? LVString(IDS_GRID_FIELD_ROW) : QString::number(section);
}

QWidget* CLVFieldChoiceDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                              const QModelIndex&) const {
  auto* choice = new QComboBox(parent);
  for (int32_t field = 0; field <= kFieldCount; ++field)
    choice->addItem(CLVImportGridModel::FieldName(field), field);
  // A choice is final as soon as it is made.
  connect(choice, &QComboBox::activated, this, [this, choice] {
    // createEditor is const while signals are not, so the emit needs a non-const pointer.
    auto* self = const_cast<CLVFieldChoiceDelegate*>(this);
    emit self->commitData(choice);
    emit self->closeEditor(choice);
  });
  return choice;
}

void CLVFieldChoiceDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  auto* choice = qobject_cast<QComboBox*>(editor);
  // findData gives -1 for a number that is not in the list, which leaves nothing selected.
  choice->setCurrentIndex(choice->findData(index.data(Qt::EditRole).toInt()));
}

void CLVFieldChoiceDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                          const QModelIndex& index) const {
  auto* choice = qobject_cast<QComboBox*>(editor);
  model->setData(index, choice->currentData(), Qt::EditRole);
}

CGridDlg::CGridDlg(const CLV_ImportRows& rows, bool presetExportOrder, QWidget* parent)
    : CLVDialog(parent),
      model_(new CLVImportGridModel(rows, static_cast<int>(LVWidestRow(rows)), this)),
      table_(new QTableView) {
  setWindowTitle(LVString(IDS_GRID_CAPTION));
  auto* layout = new QVBoxLayout(this);
  auto* heading = new QLabel(LVString(IDS_GRID_HEADING));
  heading->setWordWrap(true);
  layout->addWidget(heading);

  if (presetExportOrder) {
    const int columns = model_->columnCount();
    // Presets the first columns, up to the nine in kExportOrder: a five-column file gets title,
    // web address, user name, password and notes.
    for (int column = 0; column < columns && column < static_cast<int>(std::size(kExportOrder)); ++column)
      model_->SetMapping(column, kExportOrder[column]);
  }
  table_->setObjectName(QStringLiteral("grid"));
  table_->setModel(model_);
  table_->setItemDelegateForRow(0, new CLVFieldChoiceDelegate(table_));
  // Any trigger, a single click included, opens the list. Only the choice row is editable, so the
  // data cells stay read-only.
  table_->setEditTriggers(QAbstractItemView::AllEditTriggers);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setSelectionBehavior(QAbstractItemView::SelectItems);
  table_->setWordWrap(false);
  table_->horizontalHeader()->setDefaultSectionSize(140);
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  layout->addWidget(table_, 1);

  auto* counts = new QLabel(LVString(IDS_GRID_COUNTS).arg(rows.size()).arg(model_->columnCount()));
  layout->addWidget(counts);
  QDialogButtonBox* buttons = AddOkCancelButtons(layout);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  // Entries made of nothing are no import.
  const auto enableOk = [this] { ok_->setEnabled(model_->AnyColumnMapped()); };
  connect(model_, &CLVImportGridModel::MappingChanged, this, enableOk);
  // The presets ran before this connection existed, so the first state of OK is set by hand.
  enableOk();
  resize(760, 440);
}
