/*
 * A CSV file is shown in a grid whose first row carries each column's target field, and the
 * mapping and import plan are recomputed whenever the format or a column choice changes. The
 * dialog keeps the detected format, the format in force and, for the generic format, one chosen
 * target per column. Update turns these into an optional mapping, hands the grid the columns to
 * show, and asks the core for a plan whose counts and per-row reasons fill the labels below the
 * grid. Edits of the grid's first row come back through TargetChosen to ChooseTarget, and OK is
 * enabled only when the plan adds at least one entry.
 */
#include "ui/CCsvImportDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFont>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <string>

#include "framework/CLVStrings.h"
#include "framework/LVLiteralText.h"
#include "ui/LVCsvStringIds.h"
#include "ui/LVFileCommands.h"
#include "ui/SecureText.h"
#include "wallet/CLV_PasswordData.h"

namespace {

// A cell shows the start of a long text; the grid is for telling the columns apart.
constexpr qsizetype kShownCharacters = 200;

// FormatName takes a format's string by its position here, counted from the Chromium string id, so
// this order has to follow those ids.
constexpr CLV_CsvFormat kFormats[] = {CLV_CsvFormat::kChromium, CLV_CsvFormat::kFirefox,
                                      CLV_CsvFormat::kKeePassXC, CLV_CsvFormat::kBitwarden,
                                      CLV_CsvFormat::kGeneric};

// The text import's field names where the two imports share a field.
QString FieldName(int32_t field) {
  // Adds the field number to the ignore string's id: field 0 gives the ignore name, and each field
  // constant gives its own name.
  return LVString(IDS_GRID_IGNORE + static_cast<uint32_t>(field));
}

QString Plain(const CLV_String& text) {
  return LVQString(text);
}

// Offers the generic format's fields in a list box when a cell of the mapping row is edited.
class TargetChoiceDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Every generic target becomes an item whose data is its numeric value, so setEditorData and
  // setModelData work by value, not by position.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
    auto* choice = new QComboBox(parent);
    for (CLV_CsvTarget target : CCsvImportDlg::kGenericTargets)
      choice->addItem(CLVCsvGridModel::TargetName({target, {}}), static_cast<int>(target));
    // A choice is final as soon as it is made.
    connect(choice, &QComboBox::activated, this, [this, choice] {
      auto* self = const_cast<TargetChoiceDelegate*>(this);
      // Committing before closing hands the value to the model before the editor goes away.
      emit self->commitData(choice);
      emit self->closeEditor(choice);
    });
    return choice;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    auto* choice = qobject_cast<QComboBox*>(editor);
    // Selects the target the model holds; a value not in the list makes findData return -1, which
    // leaves nothing selected.
    choice->setCurrentIndex(choice->findData(index.data(Qt::EditRole).toInt()));
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    // The model stores nothing here; its setData emits TargetChosen, and the dialog updates its
    // choices and refreshes the row.
    model->setData(index, qobject_cast<QComboBox*>(editor)->currentData(), Qt::EditRole);
  }
};

}  // namespace

QString CCsvImportDlg::FormatName(CLV_CsvFormat format) {
  const auto* found = std::find(std::begin(kFormats), std::end(kFormats), format);
  // A format missing from the list, such as the automatic one, is named like the last entry, the
  // generic format.
  if (found == std::end(kFormats)) found = std::end(kFormats) - 1;
  return LVString(IDS_CSV_FORMAT_CHROMIUM + static_cast<uint32_t>(found - std::begin(kFormats)));
}

// One column per header field, each default-constructed until ShowMapping supplies the fields.
CLVCsvGridModel::CLVCsvGridModel(const CLV_CsvTable& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table), columns_(table.header.fields.size()) {}

int CLVCsvGridModel::rowCount(const QModelIndex& parent) const {
  // One more row than the file: grid row 0 is the mapping row, and file row i is grid row i + 1.
  return parent.isValid() ? 0 : static_cast<int>(table_.rows.size()) + 1;
}

int CLVCsvGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QString CLVCsvGridModel::TargetName(const CLV_CsvColumn& column) {
  switch (column.target) {
    case CLV_CsvTarget::kIgnore:
      return FieldName(0);
    case CLV_CsvTarget::kTitle:
      return FieldName(kLVFieldTitle);
    case CLV_CsvTarget::kUserName:
      return FieldName(kLVFieldUserName);
    case CLV_CsvTarget::kPassword:
      return FieldName(kLVFieldPassword);
    case CLV_CsvTarget::kURL:
      return FieldName(kLVFieldURL);
    case CLV_CsvTarget::kNotes:
      return FieldName(kLVFieldNotes);
    case CLV_CsvTarget::kCategory:
      return FieldName(kLVFieldCategory);
    case CLV_CsvTarget::kModified:
      return LVString(IDS_CSV_FIELD_MODIFIED);
    case CLV_CsvTarget::kLabelled:
      return LVString(IDS_CSV_FIELD_LABELLED).arg(QString::fromStdString(column.label));
    case CLV_CsvTarget::kEntryType:
      return LVString(IDS_CSV_FIELD_ENTRY_TYPE);
    case CLV_CsvTarget::kCustomFields:
      return LVString(IDS_CSV_FIELD_CUSTOM_FIELDS);
  }
  // Reached only for a value outside the enumerators; it is shown as ignored.
  return FieldName(0);
}

QVariant CLVCsvGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const auto column = static_cast<size_t>(index.column());
  // The mapping row is bold on the alternate base colour, and its edit value is the target's
  // number.
  if (index.row() == 0) {
    switch (role) {
      case Qt::DisplayRole:
        return TargetName(columns_[column]);
      case Qt::EditRole:
        return static_cast<int>(columns_[column].target);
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
  // A row shorter than the header leaves its remaining cells empty instead of indexing past its
  // end.
  const CLV_ImportRow& row = table_.rows[static_cast<size_t>(index.row() - 1)].fields;
  if (column >= row.size()) return {};
  QString text = Plain(row[column]);
  // A tooltip reads markup: the cell's whole text is escaped for it.
  if (role == Qt::ToolTipRole) return LVLiteralRichText(text);
  // A 250-character cell shows its first 200 characters and an ellipsis; the tooltip above keeps
  // the whole text.
  if (text.size() > kShownCharacters) text = text.left(kShownCharacters) + QChar(0x2026);
  // One line per cell, as in the text import's grid.
  text.replace(u'\n', QChar(0x00AC)).remove(u'\r').replace(u'\t', QChar(0x00BB));
  return text;
}

bool CLVCsvGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  // Only the mapping row accepts edits, and only while the mapping is editable.
  if (!editable_ || !index.isValid() || index.row() != 0 || role != Qt::EditRole) return false;
  emit TargetChosen(index.column(), value.toInt());
  return true;
}

Qt::ItemFlags CLVCsvGridModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractTableModel::flags(index);
  // Matches setData, so the view opens an editor only on the mapping row and only in the generic
  // format.
  if (editable_ && index.isValid() && index.row() == 0) flags |= Qt::ItemIsEditable;
  return flags;
}

QVariant CLVCsvGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Roles other than display fall back to the base class's header data.
  if (role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
  if (orientation == Qt::Horizontal) {
    const CLV_ImportRow& header = table_.header.fields;
    if (section < 0 || static_cast<size_t>(section) >= header.size()) return {};
    return Plain(header[static_cast<size_t>(section)]);
  }
  // The mapping row's header is a fixed label.
  if (section == 0) return LVString(IDS_GRID_FIELD_ROW);
  // The file's line, which the counts below the grid name.
  return table_.rows[static_cast<size_t>(section - 1)].line;
}

void CLVCsvGridModel::ShowMapping(const std::vector<CLV_CsvColumn>& columns, bool editable) {
  columns_ = columns;
  // Padded or cut to the header's width, so data can index every column; an empty vector, as when
  // a preset fails, gives all default columns.
  columns_.resize(table_.header.fields.size());
  editable_ = editable;
  // Only the mapping row changes; the file's rows stay as they were.
  if (!columns_.empty()) emit dataChanged(index(0, 0), index(0, columnCount() - 1));
}

// The format starts as the one detected from the header, and the generic choices start all
// ignored, so a generic mapping begins empty.
CCsvImportDlg::CCsvImportDlg(const CLV_CsvTable& table, const QString& fileName, const CLV_Document& wallet,
                             QWidget* parent)
    : CLVDialog(parent),
      csv_(table),
      wallet_(wallet),
      detected_(LVDetectCsvFormat(table.header.fields)),
      format_(detected_),
      chosen_(table.header.fields.size(), CLV_CsvTarget::kIgnore),
      model_(new CLVCsvGridModel(table, this)),
      formatChoice_(new QComboBox),
      recognition_(new QLabel),
      table_(new QTableView),
      counts_(new QLabel),
      report_(new QPlainTextEdit) {
  setWindowTitle(LVString(IDS_CSV_IMPORT_CAPTION));
  auto* layout = new QVBoxLayout(this);
  auto* heading = new QLabel(LVString(IDS_CSV_IMPORT_HEADING).arg(fileName));
  // The file's name and everything read from the file is shown as it is, never as markup.
  heading->setTextFormat(Qt::PlainText);
  heading->setWordWrap(true);
  layout->addWidget(heading);

  auto* form = new QFormLayout;
  for (CLV_CsvFormat format : kFormats) formatChoice_->addItem(FormatName(format), static_cast<int>(format));
  formatChoice_->setCurrentIndex(formatChoice_->findData(static_cast<int>(format_)));
  auto* formatLabel = new QLabel(LVString(IDS_CSV_FORMAT_LABEL));
  formatLabel->setBuddy(formatChoice_);
  form->addRow(formatLabel, formatChoice_);
  layout->addLayout(form);
  recognition_->setTextFormat(Qt::PlainText);
  recognition_->setWordWrap(true);
  layout->addWidget(recognition_);

  table_->setModel(model_);
  // Only row 0 gets the list editor; with every trigger enabled one click opens it, and flags keep
  // the file rows read-only.
  table_->setItemDelegateForRow(0, new TargetChoiceDelegate(table_));
  table_->setEditTriggers(QAbstractItemView::AllEditTriggers);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setSelectionBehavior(QAbstractItemView::SelectItems);
  table_->setWordWrap(false);
  table_->horizontalHeader()->setDefaultSectionSize(140);
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  layout->addWidget(table_, 1);

  counts_->setTextFormat(Qt::PlainText);
  layout->addWidget(counts_);
  report_->setReadOnly(true);
  // At most kLVCsvRowLimit + 1 lines are kept; beyond that the earliest lines are dropped.
  report_->setMaximumBlockCount(static_cast<int>(kLVCsvRowLimit) + 1);
  // Five text lines high plus a fixed 12 px.
  report_->setFixedHeight(report_->fontMetrics().lineSpacing() * 5 + 12);
  layout->addWidget(report_);
  QDialogButtonBox* buttons = AddOkCancelButtons(layout);
  ok_ = buttons->button(QDialogButtonBox::Ok);

  RegisterControl(kHeading, heading);
  RegisterControl(kFormat, formatChoice_);
  RegisterControl(kRecognition, recognition_);
  RegisterControl(kGrid, table_);
  RegisterControl(kCounts, counts_);
  RegisterControl(kReport, report_);

  connect(formatChoice_, &QComboBox::activated, this,
          [this] { ChooseFormat(static_cast<CLV_CsvFormat>(formatChoice_->currentData().toInt())); });
  connect(model_, &CLVCsvGridModel::TargetChosen, this,
          [this](int column, int target) { ChooseTarget(column, static_cast<CLV_CsvTarget>(target)); });
  // Fills the recognition line, the mapping row, the counts and the report before the dialog is
  // first shown.
  Update();
  resize(820, 520);
}

void CCsvImportDlg::ChooseFormat(CLV_CsvFormat format) {
  // The automatic choice resolves to the detected format, and the list is set to the format
  // actually in force.
  format_ = format == CLV_CsvFormat::kAuto ? detected_ : format;
  formatChoice_->setCurrentIndex(formatChoice_->findData(static_cast<int>(format_)));
  Update();
}

void CCsvImportDlg::ChooseTarget(int column, CLV_CsvTarget target) {
  // Choices are kept only in the generic format; columns out of range and targets outside the
  // generic list are ignored.
  if (format_ != CLV_CsvFormat::kGeneric || column < 0 || static_cast<size_t>(column) >= chosen_.size())
    return;
  if (std::find(std::begin(kGenericTargets), std::end(kGenericTargets), target) == std::end(kGenericTargets))
    return;
  // Choosing the password for column 3 while column 1 holds it sets column 1 back to ignored; the
  // notes may go into several columns.
  if (target != CLV_CsvTarget::kNotes && target != CLV_CsvTarget::kIgnore)
    std::replace(chosen_.begin(), chosen_.end(), target, CLV_CsvTarget::kIgnore);
  chosen_[static_cast<size_t>(column)] = target;
  Update();
}

void CCsvImportDlg::Update() {
  // The old mapping is dropped first, so a refused choice or a failed preset leaves none.
  mapping_.reset();
  QString problem;
  if (format_ == CLV_CsvFormat::kGeneric) {
    // The choices go to the core as the command line's --map list, so that the desktop and the
    // command line accept the same mappings.
    std::string map;
    for (size_t column = 0; column < chosen_.size(); ++column) {
      if (chosen_[column] == CLV_CsvTarget::kIgnore) continue;
      if (!map.empty()) map += ',';
      // Column numbers start at 1: targets in columns 0 and 2 give two name=number pairs numbered
      // 1 and 3, joined by a comma.
      map += std::string(LVCsvTargetName(chosen_[column])) + '=' + std::to_string(column + 1);
    }
    // With every column ignored there is no mapping and no problem text, so the recognition line
    // is shown and the plan stays empty.
    if (!map.empty()) {
      std::string error;
      mapping_ = LVParseCsvMap(map, csv_.header.fields, error);
      if (!mapping_) problem = LVString(IDS_CSV_MAP_FAILED).arg(QString::fromStdString(error));
    }
    // The grid shows the raw choices even when the core refuses them.
    std::vector<CLV_CsvColumn> shown(chosen_.size());
    for (size_t column = 0; column < chosen_.size(); ++column) shown[column].target = chosen_[column];
    model_->ShowMapping(shown, true);
  } else {
    mapping_ = LVPresetMapping(format_, csv_.header.fields);
    if (!mapping_) problem = LVString(IDS_CSV_LACKS_COLUMNS).arg(FormatName(format_));
    // When the preset cannot map the file, every column shows a default field and the row stays
    // read-only.
    model_->ShowMapping(mapping_ ? mapping_->columns : std::vector<CLV_CsvColumn>{}, false);
  }
  // Without a problem, the line says which format the header matched, or that it matched none.
  if (problem.isEmpty()) {
    problem = detected_ == CLV_CsvFormat::kGeneric ? LVString(IDS_CSV_NOT_RECOGNISED)
                                                   : LVString(IDS_CSV_RECOGNISED).arg(FormatName(detected_));
  }
  recognition_->setText(problem);

  // Without a mapping the plan is empty: all three counts read zero and OK stays disabled.
  plan_ = mapping_ ? LVPlanCsvImport(csv_, *mapping_, wallet_) : CLV_CsvImportPlan{};
  counts_->setText(LVString(IDS_CSV_COUNTS)
                       .arg(plan_.items.size())
                       .arg(plan_.skipped.size())
                       .arg(plan_.refused.size())
                       .arg(csv_.rows.size()));
  // Every row that is not added, in the file's order, with why.
  std::vector<std::pair<uint32_t, QString>> lines;
  for (const CLV_CsvRowReport& row : plan_.skipped)
    lines.emplace_back(row.line,
                       LVString(IDS_CSV_ROW_SKIPPED).arg(row.line).arg(QString::fromStdString(row.reason)));
  for (const CLV_CsvRowReport& row : plan_.refused)
    lines.emplace_back(row.line,
                       LVString(IDS_CSV_ROW_REFUSED).arg(row.line).arg(QString::fromStdString(row.reason)));
  // Merges skipped and refused rows by line; the stable sort keeps a skipped report ahead of a
  // refused one on the same line.
  std::stable_sort(lines.begin(), lines.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  QStringList report;
  for (const auto& [line, text] : lines) report.append(text);
  report_->setPlainText(report.join(u'\n'));
  ok_->setEnabled(!plan_.items.empty());
}
