/*
 * Shows the match-files list as a QTreeWidget whose rows keep each pair's chosen direction, and
 * whether each side holds the file, in item data on the Action column. The Action cell's text and
 * icon come from those values through CLV_SyncFilePair::EffectiveAction, so what is shown can
 * differ from the stored direction. Fill rebuilds the rows from the pairs, and the context menu or
 * SetDirection changes one row's direction. WriteTo copies directions and check boxes back by row
 * index, so the vector it is given must be in the same order as the one given to Fill.
 */
#include "ui/CSyncFileListCtrl.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>

#include "framework/CLVStrings.h"
#include "sync/CLV_SyncPreferences.h"
#include "ui/CSyncWizStringIds.h"
#include "ui/LVCommands.h"

namespace {

// Three roles, all stored on the Action column: the stored direction, whether this computer has
// the file and whether the other side has it. UpdateActionCell reads all three.
constexpr int kDirectionRole = Qt::UserRole;
constexpr int kLocalRole = Qt::UserRole + 1;
constexpr int kRemoteRole = Qt::UserRole + 2;

// Both replace directions share one word, and only the icon tells them apart. Any other value,
// skip included, reads as skip.
uint32_t ActionTextId(int32_t action) {
  switch (action) {
    case kLVSyncMerge:
      return IDS_SYNC_DIRECTION_MERGE;
    case kLVSyncLocalReplacesRemote:
    case kLVSyncRemoteReplacesLocal:
      return IDS_SYNC_DIRECTION_REPLACE;
    default:
      return IDS_SYNC_DIRECTION_SKIP;
  }
}

// No column is narrower than its heading ("Computer" must not read "Compute"), in the font the
// list has at the time.
void FitColumnsToHeadings(QTreeWidget& list) {
  // A column only ever grows here: one already wider than its heading keeps its width. Fill calls
  // this again, because the list's font may have changed since construction.
  for (int column = 0; column < list.columnCount(); ++column)
    list.setColumnWidth(column, std::max(list.columnWidth(column), list.header()->sectionSizeHint(column)));
}

}  // namespace

QIcon CSyncFileListCtrl::ActionImage(int32_t action) {
  // Arrows between this computer (left) and the other side (right).
  constexpr int kSize = 16;
  // Each call paints a new 16×16 pixmap on a transparent background.
  QPixmap image(kSize, kSize);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(40, 80, 160), 1.6));
  // For example, arrow(8, true) draws a line from (2,8) to (14,8) and two head strokes from (14,8)
  // back to (10,5) and (10,11). With toRight false, everything is mirrored around x = 8.
  auto arrow = [&painter](qreal y, bool toRight) {
    const qreal from = toRight ? 2 : 14;
    const qreal to = toRight ? 14 : 2;
    const qreal back = toRight ? -4 : 4;
    painter.drawLine(QPointF(from, y), QPointF(to, y));
    painter.drawLine(QPointF(to, y), QPointF(to + back, y - 3));
    painter.drawLine(QPointF(to, y), QPointF(to + back, y + 3));
  };
  // Merge gets two arrows, one pointing each way at y 5 and 11. A replace gets a single arrow
  // through the middle. Any other action gets a red circle with a slash.
  switch (action) {
    case kLVSyncMerge:
      arrow(5, true);
      arrow(11, false);
      break;
    case kLVSyncLocalReplacesRemote:
      arrow(8, true);
      break;
    case kLVSyncRemoteReplacesLocal:
      arrow(8, false);
      break;
    default:
      painter.setPen(QPen(QColor(160, 40, 40), 1.6));
      painter.drawEllipse(QRectF(2.5, 2.5, 11, 11));
      painter.drawLine(QPointF(4.5, 11.5), QPointF(11.5, 4.5));
      break;
  }
  // The painter is ended before the pixmap is copied into the icon, so that all painting is
  // finished.
  painter.end();
  return QIcon(image);
}

CSyncFileListCtrl::CSyncFileListCtrl(QWidget* parent) : QTreeWidget(parent) {
  setObjectName(QStringLiteral("fileList"));
  setColumnCount(5);
  setHeaderLabels({QString(), LVString(IDS_SYNCWIZ_COLUMN_FILE), LVString(IDS_SYNCWIZ_COLUMN_COMPUTER),
                   LVString(IDS_SYNCWIZ_COLUMN_ACTION), LVString(IDS_SYNCWIZ_COLUMN_OTHER)});
  setRootIsDecorated(false);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Grid lines between the cells. A style sheet rule for the items replaces the style's own
  // painting of a selected row, which would otherwise draw its text in the selection's text colour
  // on the list's background, where a light theme makes it invisible: the selection is drawn here
  // too.
  setStyleSheet(
      QStringLiteral("QTreeView::item { border: 1px solid palette(midlight); }"
                     "QTreeView::item:selected { background: palette(highlight);"
                     " color: palette(highlighted-text); }"));
  header()->setMinimumSectionSize(20);
  setColumnWidth(kEnabledColumn, 40);
  setColumnWidth(kNameColumn, 160);
  setColumnWidth(kComputerColumn, 60);
  setColumnWidth(kActionColumn, 90);
  setColumnWidth(kOtherColumn, 40);
  FitColumnsToHeadings(*this);

  menu_ = new QMenu(this);
  // Each action's object name is its command number, so the actions can be found by that number.
  const struct {
    uint32_t command;
    int32_t direction;
  } choices[] = {{ID_SYNC_DIRECTION_MERGE, kLVSyncMerge},
                 {ID_SYNC_DIRECTION_LOCAL_TO_REMOTE, kLVSyncLocalReplacesRemote},
                 {ID_SYNC_DIRECTION_REMOTE_TO_LOCAL, kLVSyncRemoteReplacesLocal},
                 {ID_SYNC_DIRECTION_SKIP, kLVSyncSkip}};
  for (const auto& choice : choices) {
    // The two replace items say which copy is replaced; the cells keep the short word.
    const uint32_t text =
        choice.direction == kLVSyncLocalReplacesRemote   ? IDS_SYNC_DIRECTION_MENU_LOCAL_TO_REMOTE
        : choice.direction == kLVSyncRemoteReplacesLocal ? IDS_SYNC_DIRECTION_MENU_REMOTE_TO_LOCAL
                                                         : ActionTextId(choice.direction);
    QAction* action = menu_->addAction(ActionImage(choice.direction), LVString(text));
    action->setObjectName(QString::number(choice.command));
    const int32_t direction = choice.direction;
    // Acts on whichever row is current when the action is triggered. The direction is captured by
    // value for each action.
    connect(action, &QAction::triggered, this, [this, direction] {
      if (currentItem() != nullptr) SetDirection(indexOfTopLevelItem(currentItem()), direction);
    });
  }
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // The menu is offered only when a row is current. The click position is in viewport
    // coordinates and is mapped to global coordinates for popup.
    if (currentItem() != nullptr) menu_->popup(viewport()->mapToGlobal(at));
  });
}

void CSyncFileListCtrl::Fill(const std::vector<const CLV_SyncFilePair*>& pairs) {
  clear();
  FitColumnsToHeadings(*this);
  const QString present = QStringLiteral("\u2713");
  for (const CLV_SyncFilePair* pair : pairs) {
    auto* item = new QTreeWidgetItem(this);
    // The user-checkable flag lets the box in the first column be toggled by clicking it.
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(kEnabledColumn, pair->enabled ? Qt::Checked : Qt::Unchecked);
    item->setText(kNameColumn, QString::fromStdString(pair->name.ToStdString()));
    item->setText(kComputerColumn, pair->localPresent ? present : QString());
    item->setText(kOtherColumn, pair->remotePresent ? present : QString());
    item->setData(kActionColumn, kDirectionRole, pair->direction);
    item->setData(kActionColumn, kLocalRole, pair->localPresent);
    item->setData(kActionColumn, kRemoteRole, pair->remotePresent);
    UpdateActionCell(item);
  }
  // The first row is made current, so the direction menu works before any click.
  if (topLevelItemCount() > 0) setCurrentItem(topLevelItem(0));
}

void CSyncFileListCtrl::WriteTo(const std::vector<CLV_SyncFilePair*>& pairs) const {
  // Stops at the shorter of the pair list and the row count, so extra pairs or rows are left
  // untouched.
  for (size_t row = 0; row < pairs.size() && row < static_cast<size_t>(topLevelItemCount()); ++row) {
    const QTreeWidgetItem* item = topLevelItem(static_cast<int>(row));
    pairs[row]->direction = item->data(kActionColumn, kDirectionRole).toInt();
    pairs[row]->enabled = item->checkState(kEnabledColumn) == Qt::Checked;
  }
}

int32_t CSyncFileListCtrl::Direction(int row) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  // A row out of range gives kLVSyncSkip, because topLevelItem returns null for an invalid index.
  return item != nullptr ? item->data(kActionColumn, kDirectionRole).toInt() : kLVSyncSkip;
}

void CSyncFileListCtrl::SetDirection(int row, int32_t direction) {
  QTreeWidgetItem* item = topLevelItem(row);
  // An invalid row index is ignored.
  if (item == nullptr) return;
  item->setData(kActionColumn, kDirectionRole, direction);
  UpdateActionCell(item);
}

QString CSyncFileListCtrl::ActionText(int row) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  return item != nullptr ? item->text(kActionColumn) : QString();
}

void CSyncFileListCtrl::UpdateActionCell(QTreeWidgetItem* item) {
  // What is shown is the effective action worked out from the stored direction and the two
  // presence flags, not the raw direction.
  const int32_t action = CLV_SyncFilePair::EffectiveAction(item->data(kActionColumn, kDirectionRole).toInt(),
                                                           item->data(kActionColumn, kLocalRole).toBool(),
                                                           item->data(kActionColumn, kRemoteRole).toBool());
  item->setText(kActionColumn, LVString(ActionTextId(action)));
  item->setIcon(kActionColumn, ActionImage(action));
}
