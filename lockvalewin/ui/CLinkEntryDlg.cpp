/*
 * Lists the wallet's shown entries, minus one left out, as title rows for the user to pick one.
 * The model copies the entry pointers once when it is built and converts a title only when Qt asks
 * for that row's data. A row's entry is read back by its row number through EntryAt. The dialog
 * puts the model under a single-selection list, and the delegate makes its rows tall enough for
 * accented capitals. OK or a double click records the selected row's entry before the dialog ends.
 */
#include "ui/CLinkEntryDlg.h"

#include <QFontMetrics>
#include <QLabel>
#include <QListView>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

#include "framework/CLVCommandIds.h"
#include "framework/CLVStrings.h"
#include "framework/LVLiteralText.h"
#include "ui/LVStringIds.h"
#include "ui/SecureText.h"
#include "wallet/CLV_Document.h"

// --- Model ---------------------------------------------------------------------------------------

CLVLinkEntryModel::CLVLinkEntryModel(const CLV_Document& wallet, const CLV_PasswordData* leftOut,
                                     QObject* parent)
    : QAbstractListModel(parent) {
  // The entries are taken once, in the shown order; a later change to the wallet's shown list does
  // not reach the rows.
  const CLV_Array<CLV_PasswordData>& shown = wallet.ShownEntries();
  for (uint32_t i = 0; i < shown.Count(); ++i) {
    CLV_PasswordData* entry = shown.ObjectAtIndex(i);
    if (entry != leftOut) entries_.AddObject(entry);
  }
}

int CLVLinkEntryModel::rowCount(const QModelIndex& parent) const {
  // A flat list: only the invisible root has children, so no row can be opened.
  return parent.isValid() ? 0 : static_cast<int>(entries_.Count());
}

QVariant CLVLinkEntryModel::data(const QModelIndex& index, int role) const {
  // EntryAt gives null for any row outside the list, an invalid index's -1 included, so this
  // lookup before the validity check cannot go out of range.
  CLV_PasswordData* entry = EntryAt(index.row());
  if (!index.isValid() || entry == nullptr) return {};
  switch (role) {
    case Qt::DisplayRole:
      return LVQString(entry->Title());
    case Qt::ToolTipRole:
      // A tooltip reads markup; a title is whatever the wallet holds.
      return LVLiteralRichText(LVQString(entry->Title()));
    case kEntryRole:
      // The pointer travels as void*, so a reader casts it back to CLV_PasswordData*.
      return QVariant::fromValue(static_cast<void*>(entry));
    default:
      return {};
  }
}

CLV_PasswordData* CLVLinkEntryModel::EntryAt(int row) const {
  if (row < 0 || static_cast<uint32_t>(row) >= entries_.Count()) return nullptr;
  return entries_.ObjectAtIndex(static_cast<uint32_t>(row));
}

// --- Dialog --------------------------------------------------------------------------------------

namespace {

// Rows tall enough for accents over capitals ("Ärger", "Émile"), which reach above the font's
// ascent in common fonts: with the text centred they would touch the row above.
class CLVRoomyRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const QFontMetrics metrics(option.font);
    // How far the accented capitals reach above the ascent, since tightBoundingRect's top is
    // negative above the baseline. With an ascent of 12 and accents reaching 15 up, above is 3 and
    // the row is at least the font height plus 10.
    const int above = std::max(
        0, -metrics.tightBoundingRect(QStringLiteral("\u00C5\u00C9\u00C4")).top() - metrics.ascent());
    size.setHeight(std::max(size.height(), metrics.height() + 2 * (above + kGap)));
    return size;
  }

 private:
  static constexpr int kGap = 2;
};

}  // namespace

CLinkEntryDlg::CLinkEntryDlg(const CLV_Document& wallet, const CLV_PasswordData* editedEntry, QWidget* parent)
    : CLVDialog(parent), model_(wallet, editedEntry), list_(new QListView) {
  setWindowTitle(LVString(IDS_LINK_ENTRY_CAPTION));
  RegisterControl(kEntryList, list_);
  list_->setModel(&model_);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Equal row heights let the view place a hundred thousand rows without measuring each one.
  list_->setUniformItemSizes(true);
  list_->setItemDelegate(new CLVRoomyRowDelegate(list_));
  list_->setMinimumSize(320, 300);
  // A double click makes the clicked row current first, so OnOK reads that row even when the
  // selection was elsewhere.
  connect(list_, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
    if (!index.isValid()) return;
    list_->setCurrentIndex(index);
    OnOK();
  });

  auto* layout = new QVBoxLayout(this);
  auto* prompt = new QLabel(LVString(IDS_LINK_ENTRY_PROMPT));
  prompt->setWordWrap(true);
  prompt->setBuddy(list_);
  layout->addWidget(prompt);
  layout->addWidget(list_);
  AddOkCancelButtons(layout);
  list_->setFocus();
}

CLV_PasswordData* CLinkEntryDlg::CurrentSelection() const {
  const QModelIndexList rows = list_->selectionModel()->selectedRows();
  // Single selection leaves at most one row; with none the result is null.
  return rows.isEmpty() ? nullptr : model_.EntryAt(rows.first().row());
}

void CLinkEntryDlg::OnOK() {
  // Stored before EndDialog so that SelectedEntry still holds the choice after the dialog has
  // ended.
  selected_ = CurrentSelection();
  EndDialog(IDOK);
}
