#pragma once
// The preview of a CSV import from a browser or another password manager: the file's rows in a
// grid under its header line, and above every column the entry field it goes into. The format is
// recognised from the header line and its columns are mapped by the core's preset; the user may
// choose another format, or the generic one and then each column's field by clicking the first
// row of the grid, as in the text import. Below the grid: how many entries the import adds, and
// every row it skips (empty, equal to an entry already in the wallet or to an earlier row, not a
// login) or refuses (the wrong number of fields, notes too long) with its line. Everything shown
// is worked out by the core from the mapping; the dialog changes nothing.

#include <QAbstractTableModel>
#include <optional>
#include <vector>

#include "export/CLV_CsvImport.h"
#include "export/CLV_CsvMapping.h"
#include "export/CLV_CsvReader.h"
#include "framework/CLVDialog.h"

class CLV_Document;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableView;

// The rows of the file, with the mapping as the first row of the grid.
class CLVCsvGridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  CLVCsvGridModel(const CLV_CsvTable& table, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // The columns' fields as shown; editable only while the user maps the columns.
  void ShowMapping(const std::vector<CLV_CsvColumn>& columns, bool editable);
  // The name shown for a column's field.
  static QString TargetName(const CLV_CsvColumn& column);

 signals:
  // The user chose a field (a CLV_CsvTarget) for a column: Qt::EditRole on the first row.
  void TargetChosen(int column, int target);

 private:
  const CLV_CsvTable& table_;
  std::vector<CLV_CsvColumn> columns_;
  bool editable_ = false;
};

class CCsvImportDlg : public CLVDialog {
  Q_OBJECT

 public:
  // Control ids of the dialog.
  static constexpr int kHeading = 1000;
  static constexpr int kFormat = 1001;
  static constexpr int kRecognition = 1002;
  static constexpr int kGrid = 1003;
  static constexpr int kCounts = 1004;
  static constexpr int kReport = 1005;
  // The fields a column can be given in the generic format, in the order the list offers them.
  static constexpr CLV_CsvTarget kGenericTargets[] = {
      CLV_CsvTarget::kIgnore, CLV_CsvTarget::kTitle, CLV_CsvTarget::kUserName, CLV_CsvTarget::kPassword,
      CLV_CsvTarget::kURL,    CLV_CsvTarget::kNotes, CLV_CsvTarget::kCategory, CLV_CsvTarget::kModified};

  // The table and the wallet stay alive as long as the dialog.
  CCsvImportDlg(const CLV_CsvTable& table, const QString& fileName, const CLV_Document& wallet,
                QWidget* parent = nullptr);

  // The name of a format as the format list shows it.
  static QString FormatName(CLV_CsvFormat format);

  // The format whose preset maps the columns; kGeneric: the user's choices do.
  void ChooseFormat(CLV_CsvFormat format);
  CLV_CsvFormat Format() const { return format_; }
  // The generic format's choice of a field for a column, as the grid's list makes it. A field
  // other than the notes goes into one column only: choosing it for one clears it in another.
  void ChooseTarget(int column, CLV_CsvTarget target);

  // The mapping in force; nothing while it is incomplete (a preset whose columns the file lacks,
  // or a generic choice the core refuses).
  const std::optional<CLV_CsvMapping>& Mapping() const { return mapping_; }
  // What the import would do with the mapping in force.
  const CLV_CsvImportPlan& Plan() const { return plan_; }

  CLVCsvGridModel* Model() const { return model_; }
  QTableView* Table() const { return table_; }
  QPushButton* OkButton() const { return ok_; }

 private:
  // Works the mapping and the plan out anew and shows them.
  void Update();

  const CLV_CsvTable& csv_;
  const CLV_Document& wallet_;
  CLV_CsvFormat detected_;
  CLV_CsvFormat format_;
  std::vector<CLV_CsvTarget> chosen_;  // the generic format's choices, one per column
  std::optional<CLV_CsvMapping> mapping_;
  CLV_CsvImportPlan plan_;
  CLVCsvGridModel* model_;
  QComboBox* formatChoice_;
  QLabel* recognition_;
  QTableView* table_;
  QLabel* counts_;
  QPlainTextEdit* report_;
  QPushButton* ok_ = nullptr;
};
