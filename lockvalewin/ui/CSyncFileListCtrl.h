#pragma once
// The list of file pairs on the match-files page: a check box column (the pair takes part in
// background runs), "File Name", "Computer", "Action" and "Other". The Action cell shows what the
// run will do with the pair, as text and image; the menu of a selected row sets its direction.

#include <QIcon>
#include <QTreeWidget>
#include <cstdint>
#include <vector>

class CLV_SyncFilePair;
class QMenu;

class CSyncFileListCtrl : public QTreeWidget {
  Q_OBJECT

 public:
  enum Column { kEnabledColumn = 0, kNameColumn, kComputerColumn, kActionColumn, kOtherColumn };

  explicit CSyncFileListCtrl(QWidget* parent = nullptr);

  // One row per pair, in list order.
  void Fill(const std::vector<const CLV_SyncFilePair*>& pairs);
  // Writes each row's direction and check box into its pair (same order as Fill).
  void WriteTo(const std::vector<CLV_SyncFilePair*>& pairs) const;

  int32_t Direction(int row) const;
  void SetDirection(int row, int32_t direction);
  QString ActionText(int row) const;
  // The direction menu of the selected row (commands 32901, 32903, 32905, 32906).
  QMenu* DirectionMenu() const { return menu_; }
  // The image of an action (0 merge, 1 this computer's replaces the other's, 2 the other way,
  // 3 skip), as the Action cell and the menu show it.
  static QIcon ActionImage(int32_t action);

 private:
  void UpdateActionCell(QTreeWidgetItem* item);

  QMenu* menu_ = nullptr;
};
