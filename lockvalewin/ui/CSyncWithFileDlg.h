#pragma once
// Chooses the wallet file that the local file merge synchronizes a wallet with ("SYFN") and how
// the two are merged ("SYFS"): list positions 0, 1 and 2 for the modes 0 (both ways), 1 (that
// file's entries replace the wallet's) and 2 (the wallet's replace the file's). The mode that
// only exchanges identities is not offered.

#include <cstdint>

#include "framework/CLVDialog.h"

class CAppSettings;
class QComboBox;
class QLineEdit;

class CSyncWithFileDlg : public CLVDialog {
  Q_OBJECT

 public:
  static constexpr int kPath = 1090;
  static constexpr int kBrowse = 1091;
  static constexpr int kMode = 1092;
  static constexpr int kModes = 3;

  explicit CSyncWithFileDlg(CAppSettings& settings, QWidget* parent = nullptr);

  // OK writes the path and the mode into the record and saves it (a mode the list does not offer
  // stays as it was when the list shows none).
  void OnOK() override;
  void OnBrowse();

 private:
  CAppSettings& settings_;
  QLineEdit* path_;
  QComboBox* mode_;
};
