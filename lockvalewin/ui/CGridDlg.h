#pragma once
// The import's mapping grid: the rows read from the file in a table, and above every column the
// entry field it goes into (the entry record's field numbers: 1 title, 2 category, 3 browser,
// 4 web address, 5 user name, 6 user-name label, 7 password, 8 password label, 9 notes; 0 none).
// The first row of the table holds the choices; clicking it offers the fields in a list. One
// model over the rows read, so a file of a hundred thousand lines opens as fast as one of ten.

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <cstdint>
#include <vector>

#include "export/CLV_TextImport.h"
#include "framework/CLVDialog.h"

class QLabel;
class QPushButton;
class QTableView;

class CLVImportGridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  CLVImportGridModel(const CLV_ImportRows& rows, int columns, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  const std::vector<int32_t>& Mapping() const { return mapping_; }
  void SetMapping(int column, int32_t field);
  bool AnyColumnMapped() const;
  // The name shown for a field (0: "(Ignore)").
  static QString FieldName(int32_t field);

 signals:
  void MappingChanged();

 private:
  const CLV_ImportRows& rows_;
  std::vector<int32_t> mapping_;
};

// Offers the fields in a list box when a cell of the mapping row is edited.
class CLVFieldChoiceDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

class CGridDlg : public CLVDialog {
  Q_OBJECT

 public:
  // Tab-separated files preset the columns in the order the export writes them.
  CGridDlg(const CLV_ImportRows& rows, bool presetExportOrder, QWidget* parent = nullptr);

  const std::vector<int32_t>& Mapping() const { return model_->Mapping(); }
  // What choosing a field for a column in the grid does.
  void SetMapping(int column, int32_t field) { model_->SetMapping(column, field); }
  QTableView* Table() const { return table_; }
  CLVImportGridModel* Model() const { return model_; }
  QPushButton* OkButton() const { return ok_; }

  // The export writes: title, web address, user name, password, notes, category, browser,
  // user-name label, password label.
  static constexpr int32_t kExportOrder[] = {1, 4, 5, 7, 9, 2, 3, 6, 8};

 private:
  CLVImportGridModel* model_;
  QTableView* table_;
  QPushButton* ok_ = nullptr;
};
