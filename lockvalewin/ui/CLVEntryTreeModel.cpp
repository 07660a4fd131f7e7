/*
 * Presents the document's shown entries as one flat, single-column list, in which an expanded
 * entry's row is followed by its detail rows. Row positions come from one of three forms: none
 * expanded, where the row equals the entry number; all expanded, where each entry takes a fixed
 * block; or some expanded, where firstRows_ holds each entry's first row plus a closing total.
 * KeepFirstRows switches to the table before a single entry changes, and SettleShown drops it
 * again once all or none are expanded. Each change is wrapped in Qt's begin and end notifications,
 * and detail values turn to bullets while the document masks passwords.
 */
#include "ui/CLVEntryTreeModel.h"

#include <algorithm>

#include "framework/CLVStrings.h"
#include "runtime/CLV_Exception.h"
#include "ui/LVStringIds.h"
#include "ui/SecureText.h"
#include "wallet/CLV_Document.h"
#include "wallet/CLV_PasswordData.h"

namespace {

// An expanded entry's rows: its own and its detail rows.
constexpr int kExpandedRows = 1 + CLVEntryTreeModel::kDetailRows;

}  // namespace

// A fixed ten bullets, the same whatever the value's length.
QString CLVEntryTreeModel::Bullets() {
  return QString(10, QChar(0x2022));
}

// The labels start as the string resources and can be replaced with SetDetailLabels.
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
  if (expandedCount_ > 0) emit dataChanged(index(0, 0), index(RowCount() - 1, 0), {Qt::DisplayRole});
}

const QString& CLVEntryTreeModel::DetailLabel(int detailKind) const {
  static const QString none;
  // Kinds 1 to kDetailRows map to labels_ in order, and anything else gets an empty string.
  return detailKind >= 1 && detailKind <= kDetailRows ? labels_[detailKind - 1] : none;
}

// Collapses every entry and reloads the list from the document's shown entries. With no document,
// the list is empty.
void CLVEntryTreeModel::Rebuild() {
  beginResetModel();
  entries_.clear();
  if (document_ != nullptr) {
    const auto& shown = document_->ShownEntries();
    entries_.resize(shown.Count());
    for (uint32_t i = 0; i < shown.Count(); ++i) entries_[i] = shown.ObjectAtIndex(i);
  }
  shown_ = Shown::kNone;
  expandedCount_ = 0;
  firstRows_ = {};
  endResetModel();
}

// --- Where the rows are --------------------------------------------------------------------------

int CLVEntryTreeModel::RowCount() const {
  switch (shown_) {
    case Shown::kNone:
      return EntryCount();
    case Shown::kAll:
      return EntryCount() * kExpandedRows;
    case Shown::kSome:
      // The closing total in the table is the row count.
      return firstRows_.back();
  }
  return 0;
}

int CLVEntryTreeModel::FirstRowOf(int entryNumber) const {
  switch (shown_) {
    case Shown::kNone:
      return entryNumber;
    case Shown::kAll:
      return entryNumber * kExpandedRows;
    case Shown::kSome:
      return firstRows_[static_cast<size_t>(entryNumber)];
  }
  return entryNumber;
}

CLVEntryTreeModel::Place CLVEntryTreeModel::PlaceOf(int row) const {
  if (row < 0 || row >= RowCount()) return {};
  switch (shown_) {
    case Shown::kNone:
      return {row, kLVDetailNone};
    case Shown::kAll:
      // With three detail rows an entry takes 4 rows, so row 9 is entry 2 at offset 1. The offset,
      // 0 for the entry's own row, serves as the detail kind.
      return {row / kExpandedRows, row % kExpandedRows};
    case Shown::kSome: {
      // The last entry that starts at or before the row.
      const auto after = std::upper_bound(firstRows_.begin(), firstRows_.end() - 1, row);
      const int entryNumber = static_cast<int>(after - firstRows_.begin()) - 1;
      return {entryNumber, row - firstRows_[static_cast<size_t>(entryNumber)]};
    }
  }
  return {};
}

// Turns the none or all form into an explicit table with one closing entry past the last. For
// example, 3 entries all expanded, at 4 rows each, give {0, 4, 8, 12}.
void CLVEntryTreeModel::KeepFirstRows() {
  if (shown_ == Shown::kSome) return;
  const int perEntry = shown_ == Shown::kAll ? kExpandedRows : 1;
  firstRows_.resize(entries_.size() + 1);
  for (size_t i = 0; i < firstRows_.size(); ++i) firstRows_[i] = static_cast<int>(i) * perEntry;
  shown_ = Shown::kSome;
}

// Leaves the table only when the counts make a fixed form exact; in between, the table stays.
void CLVEntryTreeModel::SettleShown() {
  if (shown_ != Shown::kSome) return;
  if (expandedCount_ == 0) {
    shown_ = Shown::kNone;
  } else if (expandedCount_ == EntryCount()) {
    shown_ = Shown::kAll;
  } else {
    return;
  }
  firstRows_ = {};
}

// --- Entries and their rows ----------------------------------------------------------------------

bool CLVEntryTreeModel::RemoveEntryRow(const CLV_PasswordData* entry) {
  // Finds the entry's own row first, so an entry not in the list returns false and nothing is
  // notified.
  const int entryNumber = EntryNumberOf(IndexOfEntry(entry));
  if (entryNumber < 0) return false;
  const bool expanded = HasDetailRows(entryNumber);
  const int first = FirstRowOf(entryNumber);
  const int removed = expanded ? kExpandedRows : 1;
  beginRemoveRows(QModelIndex(), first, first + removed - 1);
  if (shown_ == Shown::kSome) {
    const auto at = firstRows_.begin() + entryNumber;
    // The erased start is replaced by the next entry's, which after the shift equals the removed
    // entry's old first row.
    for (auto it = firstRows_.erase(at); it != firstRows_.end(); ++it) *it -= removed;
  }
  entries_.erase(entries_.begin() + entryNumber);
  // Removing an entry under the all form keeps every remaining entry expanded, so that form stays
  // exact.
  if (expanded) --expandedCount_;
  SettleShown();
  endRemoveRows();
  return true;
}

// Returns nullptr for any number outside 0 to EntryCount() - 1.
CLV_PasswordData* CLVEntryTreeModel::EntryAt(int entryNumber) const {
  return entryNumber >= 0 && entryNumber < EntryCount() ? entries_[static_cast<size_t>(entryNumber)]
                                                        : nullptr;
}

QModelIndex CLVEntryTreeModel::EntryIndex(int entryNumber) const {
  if (entryNumber < 0 || entryNumber >= EntryCount()) return {};
  return createIndex(FirstRowOf(entryNumber), 0);
}

int CLVEntryTreeModel::EntryNumberOf(const QModelIndex& index) const {
  // Gives -1 for an invalid index or one from another model. A detail row gives the entry it
  // belongs to.
  if (!index.isValid() || index.model() != this) return -1;
  return PlaceOf(index.row()).entryNumber;
}

QModelIndex CLVEntryTreeModel::IndexOfEntry(const CLV_PasswordData* entry) const {
  if (entry == nullptr) return {};
  // A linear search by pointer. The result is the entry's own row.
  const auto found = std::find(entries_.begin(), entries_.end(), entry);
  return found == entries_.end() ? QModelIndex() : EntryIndex(static_cast<int>(found - entries_.begin()));
}

CLVRowData CLVEntryTreeModel::RowData(const QModelIndex& index) const {
  if (!index.isValid() || index.model() != this) return {};
  const Place place = PlaceOf(index.row());
  if (place.entryNumber < 0) return {};
  CLV_PasswordData* entry = entries_[static_cast<size_t>(place.entryNumber)];
  if (place.detailKind != kLVDetailNone) return {kLVRowDetail, entry, place.detailKind};
  return {kLVRowEntry, entry, kLVDetailNone};
}

QModelIndex CLVEntryTreeModel::EntryRowOf(const QModelIndex& index) const {
  return EntryIndex(EntryNumberOf(index));
}

int CLVEntryTreeModel::DetailRowCount(const QModelIndex& entryRow) const {
  if (!entryRow.isValid() || entryRow.model() != this) return 0;
  const Place place = PlaceOf(entryRow.row());
  // Nonzero only for an expanded entry's own row, since a detail row has no detail rows.
  return place.detailKind == kLVDetailNone && HasDetailRows(place.entryNumber) ? kDetailRows : 0;
}

QModelIndex CLVEntryTreeModel::DetailIndex(const QModelIndex& entryRow, int detail) const {
  if (detail < 0 || detail >= DetailRowCount(entryRow)) return {};
  // detail counts from 0, so detail 0 is the row just below the entry.
  return createIndex(entryRow.row() + 1 + detail, 0);
}

bool CLVEntryTreeModel::HasDetailRows(int entryNumber) const {
  if (entryNumber < 0 || entryNumber >= EntryCount()) return false;
  switch (shown_) {
    case Shown::kNone:
      return false;
    case Shown::kAll:
      return true;
    case Shown::kSome: {
      const auto at = static_cast<size_t>(entryNumber);
      // An entry is expanded exactly when its block in the table spans kExpandedRows rows.
      return firstRows_[at + 1] - firstRows_[at] == kExpandedRows;
    }
  }
  return false;
}

void CLVEntryTreeModel::CreateDetailRows(int entryNumber) {
  if (entryNumber < 0 || entryNumber >= EntryCount() || HasDetailRows(entryNumber)) return;
  const int first = FirstRowOf(entryNumber);
  // The new rows go right under the entry's own row, and every later entry's start moves down by
  // kDetailRows. With three detail rows, expanding entry 0 of {0, 1, 2} gives {0, 4, 5}.
  beginInsertRows(QModelIndex(), first + 1, first + kDetailRows);
  KeepFirstRows();
  for (auto it = firstRows_.begin() + entryNumber + 1; it != firstRows_.end(); ++it) *it += kDetailRows;
  ++expandedCount_;
  SettleShown();
  endInsertRows();
}

void CLVEntryTreeModel::DiscardDetailRows(int entryNumber) {
  if (!HasDetailRows(entryNumber)) return;
  const int first = FirstRowOf(entryNumber);
  // The mirror of CreateDetailRows: the rows under the entry go, and later starts move up by
  // kDetailRows.
  beginRemoveRows(QModelIndex(), first + 1, first + kDetailRows);
  KeepFirstRows();
  for (auto it = firstRows_.begin() + entryNumber + 1; it != firstRows_.end(); ++it) *it -= kDetailRows;
  --expandedCount_;
  SettleShown();
  endRemoveRows();
}

void CLVEntryTreeModel::CreateAllDetailRows() {
  // One reset, where an insertion per entry would move the rows below it each time.
  beginResetModel();
  shown_ = Shown::kAll;
  expandedCount_ = EntryCount();
  firstRows_ = {};
  endResetModel();
}

// Collapses everything with one reset, as CreateAllDetailRows expands everything.
void CLVEntryTreeModel::DiscardAllDetailRows() {
  beginResetModel();
  shown_ = Shown::kNone;
  expandedCount_ = 0;
  firstRows_ = {};
  endResetModel();
}

// --- Texts -----------------------------------------------------------------------------------------
bool CLVEntryTreeModel::SecretsHidden() const {
  // Secrets count as hidden only while a document is set and it masks passwords.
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
        // ResolveField takes true for the user name and false for the password.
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
  // Entry rows show their category even when secrets are hidden. Every detail value turns to
  // bullets, the web address included.
  if (SecretsHidden()) return Bullets();
  return DetailValue(*data.entry, data.detailKind);
}

QString CLVEntryTreeModel::RowText(const QModelIndex& index) const {
  QString secondary = SecondaryText(index);
  // Joins both texts with kTextSeparator, and the secondary copy is wiped once it is appended.
  QString text = PrimaryText(index);
  text.reserve(text.size() + 1 + secondary.size());
  text.append(QChar(kTextSeparator));
  text.append(secondary);
  LVWipe(secondary);
  // Longer texts are cut to kMaxRowText characters.
  if (text.size() > kMaxRowText) {
    // Overwrite what is cut off before the string lets go of it.
    for (qsizetype i = kMaxRowText; i < text.size(); ++i) text[i] = QChar(0);
    text.truncate(kMaxRowText);
  }
  return text;
}

// --- The list as Qt reads it -----------------------------------------------------------------------

QModelIndex CLVEntryTreeModel::index(int row, int column, const QModelIndex& parent) const {
  // Only top-level rows in column 0 exist, and anything else gets an invalid index.
  if (parent.isValid() || column != 0 || row < 0 || row >= RowCount()) return {};
  return createIndex(row, 0);
}

QModelIndex CLVEntryTreeModel::parent(const QModelIndex&) const {
  return {};
}

int CLVEntryTreeModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : RowCount();
}

int CLVEntryTreeModel::columnCount(const QModelIndex&) const {
  return 1;
}

bool CLVEntryTreeModel::hasChildren(const QModelIndex& parent) const {
  // The rows of an entry are rows of the list, not children: the view draws the expand buttons.
  return !parent.isValid() && RowCount() > 0;
}

QVariant CLVEntryTreeModel::data(const QModelIndex& index, int role) const {
  const CLVRowData row = RowData(index);
  if (row.entry == nullptr) return {};
  switch (role) {
    case Qt::DisplayRole:
      // The display role carries only the primary text. The value is read through kSecondaryRole.
      return PrimaryText(index);
    case kRowKindRole:
      return row.kind;
    case kDetailKindRole:
      return row.detailKind;
    case kSecondaryRole:
      // A shown password is left out of this role, so its plain text is read only through
      // SecondaryText, as the delegate does. A masked password gives bullets here.
      if (row.kind == kLVRowDetail && row.detailKind == kLVDetailPassword && !SecretsHidden()) return {};
      return SecondaryText(index);
    default:
      return {};
  }
}

Qt::ItemFlags CLVEntryTreeModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // Every valid row, detail rows included, is selectable and reports no children.
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
