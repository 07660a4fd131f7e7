#pragma once
// The General page of the settings window: how wallets open (secret fields, focus, modification
// date, default wallet), the program's quitting, access dates and the auto-type options. The page
// edits its own controls only; the settings record changes when the settings window accepts it.

#include <cstdint>

#include "ui/CLVSettingsPage.h"

class CAppSettings;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

// Template 343.
class CGeneralSettingsPage : public CLVSettingsPage {
  Q_OBJECT

 public:
  static constexpr int IDD = 343;
  static constexpr int kDisplayType = 1024;
  static constexpr int kCollapseRows = 1025;
  static constexpr int kQuitAfterLastClosed = 1026;
  static constexpr int kFocusSearch = 1027;
  static constexpr int kFocusList = 1028;
  static constexpr int kUpdateModifiedOnOpen = 1029;
  static constexpr int kRecordAccessDate = 1030;
  static constexpr int kAutoTypeSubstitute = 1031;
  static constexpr int kAutoTypeStartBeep = 1032;
  static constexpr int kAutoTypeEndBeep = 1033;
  static constexpr int kAutoTypeShowGlobal = 1034;
  static constexpr int kAutoTypeShowInstructions = 1035;
  static constexpr int kDefaultFile = 1036;
  static constexpr int kBrowse = 1037;
  static constexpr int kClear = 1005;

  explicit CGeneralSettingsPage(QWidget* parent = nullptr);

  // An itemDisplayType outside 1 to 3 leaves the list without a selection.
  void LoadFrom(const CAppSettings& settings);
  // A list without a selection keeps the record's itemDisplayType.
  void AcceptInto(CAppSettings& settings) const;

  // Button 1037: a file-open dialog for wallets, starting at the path in the field; the chosen
  // path replaces the field's text.
  void OnBrowse();
  // Button 1005: empties the field.
  void OnClear();

 private:
  QComboBox* displayType_;
  QCheckBox* collapseRows_;
  QCheckBox* quitAfterLastClosed_;
  QRadioButton* focusSearch_;
  QRadioButton* focusList_;
  QCheckBox* updateModifiedOnOpen_;
  QCheckBox* recordAccessDate_;
  QCheckBox* autoTypeSubstitute_;
  QCheckBox* autoTypeStartBeep_;
  QCheckBox* autoTypeEndBeep_;
  QCheckBox* autoTypeShowGlobal_;
  QCheckBox* autoTypeShowInstructions_;
  QLineEdit* defaultFile_;
};
