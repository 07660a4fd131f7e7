#pragma once
// The Entry List page of the settings window: the shortcut buttons and categories shown in the
// rows, what the Tab key does in the list, where an entry opens for editing and the list's font
// size. The page edits its own controls only; the settings record changes when the settings
// window accepts it.

#include <cstdint>

#include "ui/CLVSettingsPage.h"

class CAppSettings;
class QCheckBox;
class QComboBox;
class QRadioButton;

// Template 346.
class CEntryListSettingsPage : public CLVSettingsPage {
  Q_OBJECT

 public:
  static constexpr int IDD = 346;
  static constexpr int kShowURLShortcut = 1059;
  static constexpr int kShowUsernameShortcut = 1060;
  static constexpr int kShowPasswordShortcut = 1061;
  static constexpr int kShowAutoTypeShortcut = 1062;
  static constexpr int kShowCategoriesInRows = 1063;
  static constexpr int kTabToSearch = 1027;
  static constexpr int kTabToNext = 1065;
  static constexpr int kEditInWindow = 1066;
  static constexpr int kEditWithCtrl = 1067;
  static constexpr int kFontSize = 1069;
  // List positions 0 to 5 show the sizes 1 to 6.
  static constexpr int kFontSizes = 6;

  explicit CEntryListSettingsPage(QWidget* parent = nullptr);

  // A listFontSize outside 1 to 6 leaves the font list without a selection.
  void LoadFrom(const CAppSettings& settings);
  // A font list without a selection keeps the record's listFontSize.
  void AcceptInto(CAppSettings& settings) const;

 private:
  QCheckBox* showURL_;
  QCheckBox* showUsername_;
  QCheckBox* showPassword_;
  QCheckBox* showAutoType_;
  QCheckBox* showCategories_;
  QRadioButton* tabToSearch_;
  QRadioButton* tabToNext_;
  QRadioButton* editInWindow_;
  QRadioButton* editWithCtrl_;
  QComboBox* fontSize_;
};
