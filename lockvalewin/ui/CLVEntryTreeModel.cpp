#include "ui/CLVEntryTreeModel.h"

#include "framework/CLVStrings.h"
#include "runtime/CLV_Exception.h"
#include "ui/LVStringIds.h"
#include "ui/SecureText.h"
#include "wallet/CLV_Document.h"
#include "wallet/CLV_PasswordData.h"

namespace {

// Detail rows carry a pointer to their parent's record; entry rows carry none.
bool IsDetailIndex(const QModelIndex& index) {
  return index.internalPointer() != nullptr;
}

}  // namespace

QString CLVEntryTreeModel::Bullets() {
  return QString(10, QChar(0x2022));
}

CLVEntryTreeModel::CLVEntryTreeModel(QObject* parent)
    : QAbstractItemModel(parent),
      labels_{LVString(IDS_LABEL_WEB_ADDRESS), LVString(IDS_LABEL_USER_NAME), LVString(IDS_LABEL_PASSWORD)} {}

CLVEntryTreeModel::~CLVEntryTreeModel() = default;

void CLVEntryTreeModel::SetDocument(CLV_Document* document) {
  document_ = document;
  Rebuild();
}

void CLVEntryTreeModel::SetDetailLabels(const QString& webAddress, const QString& userName,
                                        const QString& password) {
  labels_ = {webAddress, userName, password};
  // The labels are the detail rows' texts: the rows that exist now show the new ones.
  for (int row = 0; row < EntryCount(); ++row) {
    if (!HasDetailRows(row)) continue;
    const QModelIndex entry = index(row, 0);
    emit dataChanged(index(0, 0, entry), index(kDetailRows - 1, 0, entry), {Qt::DisplayRole});
  }
}

const QString& CLVEntryTreeModel::DetailLabel(int detailKind) const {
  static const QString none;
  return detailKind >= 1 && detailKind <= kDetailRows ? labels_[detailKind - 1] : none;
}

void CLVEntryTreeModel::Rebuild() {
  beginResetModel();
  rows_.clear();
  if (document_ != nullptr) {
    const auto& shown = document_->ShownEntries();
    rows_.resize(shown.Count());
    for (uint32_t i = 0; i < shown.Count(); ++i) rows_[i].entry = shown.ObjectAtIndex(i);
  }
  endResetModel();
  // The reset made every index the views held invalid: none points into the pool any more.
  detailPool_.clear();
}

bool CLVEntryTreeModel::RemoveEntryRow(const CLV_PasswordData* entry) {
  const QModelIndex found = IndexOfEntry(entry);
  if (!found.isValid()) return false;
  const int row = found.row();
  beginRemoveRows(QModelIndex(), row, row);
  // The record stays in the pool until the next reset; an index left pointing at it finds no row.
  if (DetailRows* removed = rows_[static_cast<size_t>(row)].details) removed->row = -1;
  rows_.erase(rows_.begin() + row);
  for (size_t i = static_cast<size_t>(row); i < rows_.size(); ++i) {
    if (rows_[i].details) rows_[i].details->row = static_cast<int>(i);
  }
  endRemoveRows();
  return true;
}

CLV_PasswordData* CLVEntryTreeModel::EntryAt(int row) const {
  return row >= 0 && row < EntryCount() ? rows_[static_cast<size_t>(row)].entry : nullptr;
}

QModelIndex CLVEntryTreeModel::IndexOfEntry(const CLV_PasswordData* entry) const {
  if (entry == nullptr) return {};
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].entry == entry) return index(static_cast<int>(i), 0);
  }
  return {};
}

const CLVEntryTreeModel::Row* CLVEntryTreeModel::RowOf(const QModelIndex& index) const {
  if (!index.isValid() || index.model() != this) return nullptr;
  const int row =
      IsDetailIndex(index) ? static_cast<const DetailRows*>(index.internalPointer())->row : index.row();
  return row >= 0 && row < EntryCount() ? &rows_[static_cast<size_t>(row)] : nullptr;
}

CLVRowData CLVEntryTreeModel::RowData(const QModelIndex& index) const {
  const Row* row = RowOf(index);
  if (row == nullptr) return {};
  if (IsDetailIndex(index)) return {kLVRowDetail, row->entry, index.row() + 1};
  return {kLVRowEntry, row->entry, kLVDetailNone};
}

QModelIndex CLVEntryTreeModel::EntryRowOf(const QModelIndex& index) const {
  if (!index.isValid()) return {};
  return IsDetailIndex(index) ? parent(index) : index;
}

CLVEntryTreeModel::DetailRows& CLVEntryTreeModel::DetailsOf(int row) {
  DetailRows*& details = rows_[static_cast<size_t>(row)].details;
  if (details == nullptr) details = &detailPool_.emplace_back(DetailRows{row, false});
  return *details;
}

bool CLVEntryTreeModel::HasDetailRows(int row) const {
  if (row < 0 || row >= EntryCount()) return false;
  const DetailRows* details = rows_[static_cast<size_t>(row)].details;
  return details != nullptr && details->shown;
}

void CLVEntryTreeModel::CreateDetailRows(int row) {
  if (row < 0 || row >= EntryCount() || HasDetailRows(row)) return;
  beginInsertRows(index(row, 0), 0, kDetailRows - 1);
  DetailsOf(row).shown = true;
  endInsertRows();
}

void CLVEntryTreeModel::DiscardDetailRows(int row) {
  if (!HasDetailRows(row)) return;
  beginRemoveRows(index(row, 0), 0, kDetailRows - 1);
  DetailsOf(row).shown = false;
  endRemoveRows();
}

void CLVEntryTreeModel::CreateAllDetailRows() {
  // Entry rows and the detail rows that exist keep their indexes, so one layout change tells the
  // views about every new row at once (one insertion per row would re-lay the view each time).
  emit layoutAboutToBeChanged();
  for (int i = 0; i < EntryCount(); ++i) DetailsOf(i).shown = true;
  emit layoutChanged();
}

void CLVEntryTreeModel::DiscardAllDetailRows() {
  // A reset: the views let go of every index at once (a tree view holds a persistent index per
  // expanded row), where a layout change would move each persistent index on its own. The entry
  // rows stay as they are.
  beginResetModel();
  for (Row& row : rows_) row.details = nullptr;
  endResetModel();
  detailPool_.clear();
}

bool CLVEntryTreeModel::SecretsHidden() const {
  return document_ != nullptr && document_->MaskPasswords();
}

QString CLVEntryTreeModel::DetailValue(const CLV_PasswordData& entry, int detailKind) const {
  switch (detailKind) {
    case kLVDetailWebAddress:
      return LVQString(entry.URL());
    case kLVDetailUserName:
    case kLVDetailPassword: {
      const bool userName = detailKind == kLVDetailUserName;
      try {
        return LVQString(entry.ResolveField(userName));
      } catch (const CLV_Exception&) {
        // A reference loop: the list shows the value as stored rather than failing to draw.
        return LVQString(userName ? entry.UserName() : entry.Password());
      }
    }
    default:
      return {};
  }
}

QString CLVEntryTreeModel::PrimaryText(const QModelIndex& index) const {
  const CLVRowData data = RowData(index);
  if (data.entry == nullptr) return {};
  if (data.kind == kLVRowEntry) return LVQString(data.entry->Title());
  return DetailLabel(data.detailKind);
}

QString CLVEntryTreeModel::SecondaryText(const QModelIndex& index) const {
  const CLVRowData data = RowData(index);
  if (data.entry == nullptr) return {};
  if (data.kind == kLVRowEntry) return LVQString(data.entry->Category());
  if (SecretsHidden()) return Bullets();
  return DetailValue(*data.entry, data.detailKind);
}

QString CLVEntryTreeModel::RowText(const QModelIndex& index) const {
  QString secondary = SecondaryText(index);
  QString text = PrimaryText(index);
  text.reserve(text.size() + 1 + secondary.size());
  text.append(QChar(kTextSeparator));
  text.append(secondary);
  LVWipe(secondary);
  if (text.size() > kMaxRowText) {
    // Overwrite what is cut off before the string lets go of it.
    for (qsizetype i = kMaxRowText; i < text.size(); ++i) text[i] = QChar(0);
    text.truncate(kMaxRowText);
  }
  return text;
}

QModelIndex CLVEntryTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0 || row < 0) return {};
  if (!parent.isValid()) return row < EntryCount() ? createIndex(row, 0) : QModelIndex();
  if (IsDetailIndex(parent) || parent.row() >= EntryCount() || row >= kDetailRows) return {};
  DetailRows* details = rows_[static_cast<size_t>(parent.row())].details;
  return details != nullptr && details->shown ? createIndex(row, 0, details) : QModelIndex();
}

QModelIndex CLVEntryTreeModel::parent(const QModelIndex& child) const {
  if (!child.isValid() || !IsDetailIndex(child)) return {};
  return createIndex(static_cast<const DetailRows*>(child.internalPointer())->row, 0);
}

int CLVEntryTreeModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return EntryCount();
  if (IsDetailIndex(parent)) return 0;
  return HasDetailRows(parent.row()) ? kDetailRows : 0;
}

int CLVEntryTreeModel::columnCount(const QModelIndex&) const {
  return 1;
}

bool CLVEntryTreeModel::hasChildren(const QModelIndex& parent) const {
  // Every entry row shows an expand button, expanded or not; detail rows have none.
  if (!parent.isValid()) return !rows_.empty();
  return !IsDetailIndex(parent);
}

QVariant CLVEntryTreeModel::data(const QModelIndex& index, int role) const {
  const CLVRowData row = RowData(index);
  if (row.entry == nullptr) return {};
  switch (role) {
    case Qt::DisplayRole:
      return PrimaryText(index);
    case kRowKindRole:
      return row.kind;
    case kDetailKindRole:
      return row.detailKind;
    case kSecondaryRole:
      if (row.kind == kLVRowDetail && row.detailKind == kLVDetailPassword && !SecretsHidden()) return {};
      return SecondaryText(index);
    default:
      return {};
  }
}

Qt::ItemFlags CLVEntryTreeModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (IsDetailIndex(index)) flags |= Qt::ItemNeverHasChildren;
  return flags;
}
