#pragma once
// The choices of a CSV export for another password manager: the columns of KeePassXC's export
// (which Bitwarden imports too) or of Bitwarden's, and whether references to other entries are
// written as they are or resolved to the texts they stand for.

#include "export/CLV_CsvExport.h"
#include "framework/CLVDialog.h"

class QCheckBox;
class QRadioButton;

class CCsvExportDlg : public CLVDialog {
  Q_OBJECT

 public:
  // Control ids of the dialog.
  static constexpr int kKeePassXC = 1000;
  static constexpr int kBitwarden = 1001;
  static constexpr int kKeepReferences = 1002;

  explicit CCsvExportDlg(QWidget* parent = nullptr);

  CLV_CsvExportOptions Options() const;

 private:
  QRadioButton* keePassXC_;
  QRadioButton* bitwarden_;
  QCheckBox* keepReferences_;
};
