#pragma once
// The choices of an HTML export: how many entries go into one page and one in-page index, the
// font, its size and, for a single page, whether it becomes a data address.

#include <cstdint>

#include "framework/CLVDialog.h"

class QCheckBox;
class QComboBox;

class CHtmlExportDlg : public CLVDialog {
  Q_OBJECT

 public:
  // Control ids of the dialog.
  static constexpr int kHeading = 1000;
  static constexpr int kEntriesPerFile = 1001;
  static constexpr int kEntriesPerIndex = 1002;
  static constexpr int kFontFace = 1003;
  static constexpr int kFontSize = 1004;
  static constexpr int kDataAddress = 1005;
  // The entry counts offered, then "all" (-1), which is preselected.
  static constexpr int32_t kCounts[] = {25, 50, 75, 100, 150, 200, 250, -1};

  // name: the proposed name shown in the heading; files: the folder-of-pages export (no data
  // address choice).
  CHtmlExportDlg(const QString& name, bool files, QWidget* parent = nullptr);

  int32_t EntriesPerFile() const;
  int32_t EntriesPerIndex() const;
  bool SerifFont() const;
  // The font grows by four points for every step above the first choice.
  int32_t FontSizeIncrease() const;
  bool DataAddress() const;

 private:
  QComboBox* entriesPerFile_;
  QComboBox* entriesPerIndex_;
  QComboBox* fontFace_;
  QComboBox* fontSize_;
  QCheckBox* dataAddress_ = nullptr;
};
