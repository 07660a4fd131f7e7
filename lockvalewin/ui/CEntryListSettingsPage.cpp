/*
 * Builds the Entry List settings page and copies values between its controls and a CAppSettings
 * record. The constructor registers each control under its id and lays the controls out. LoadFrom
 * fills them from a record, and AcceptInto writes them back, so LoadFrom runs before the page is
 * shown and AcceptInto runs only when the settings are accepted. Each radio pair stands for the
 * values 1 and 2, and the font list's positions are the stored font size minus one.
 */
#include "ui/CEntryListSettingsPage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>
#include <array>

#include "app/CAppSettings.h"
#include "framework/CLVStrings.h"
#include "ui/LVSettingsStringIds.h"

namespace {

// The first font size's points: sizes 1 to 6 are 8 to 13 points.
constexpr int kFirstFontPoints = 8;
// The values the two buttons of each radio pair stand for, first button first; AcceptInto writes
// the same 1 or 2 by hand.
constexpr std::array<int32_t, 2> kChoiceValues = {1, 2};

// Puts two radio buttons in a group owned by owner, so the caller can drop the pointer. Both pairs
// share one parent widget, so without their own groups all four buttons would exclude one another.
QButtonGroup* Group(QObject* owner, QRadioButton* first, QRadioButton* second) {
  auto* group = new QButtonGroup(owner);
  group->addButton(first);
  group->addButton(second);
  return group;
}

}  // namespace

CEntryListSettingsPage::CEntryListSettingsPage(QWidget* parent)
    : CLVSettingsPage(parent),
      showURL_(Register(kShowURLShortcut, new QCheckBox(LVString(IDS_LIST_SHOW_WEB_ADDRESS)))),
      showUsername_(Register(kShowUsernameShortcut, new QCheckBox(LVString(IDS_LIST_SHOW_WEB_ADDRESS + 1)))),
      showPassword_(Register(kShowPasswordShortcut, new QCheckBox(LVString(IDS_LIST_SHOW_WEB_ADDRESS + 2)))),
      showAutoType_(Register(kShowAutoTypeShortcut, new QCheckBox(LVString(IDS_LIST_SHOW_WEB_ADDRESS + 3)))),
      showCategories_(Register(kShowCategoriesInRows, new QCheckBox(LVString(IDS_LIST_SHOW_CATEGORIES)))),
      tabToSearch_(Register(kTabToSearch, new QRadioButton(LVString(IDS_LIST_TAB_SEARCH)))),
      tabToNext_(Register(kTabToNext, new QRadioButton(LVString(IDS_LIST_TAB_NEXT)))),
      editInWindow_(Register(kEditInWindow, new QRadioButton(LVString(IDS_LIST_EDIT_IN_WINDOW)))),
      editWithCtrl_(Register(kEditWithCtrl, new QRadioButton(LVString(IDS_LIST_EDIT_WITH_CTRL)))),
      fontSize_(Register(kFontSize, new QComboBox)) {
  // Position p reads kFirstFontPoints + p points: position 0 shows 8 and position 5 shows 13.
  for (int size = 0; size < kFontSizes; ++size)
    fontSize_->addItem(LVString(IDS_LIST_FONT_POINTS).arg(kFirstFontPoints + size));
  Group(this, tabToSearch_, tabToNext_);
  Group(this, editInWindow_, editWithCtrl_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(LVString(IDS_LIST_SHORTCUTS_LABEL)));
  // The four shortcut boxes stand under one label in the order of their ids, 1059 to 1062.
  for (QCheckBox* box : {showURL_, showUsername_, showPassword_, showAutoType_}) layout->addWidget(box);
  layout->addWidget(showCategories_);
  layout->addSpacing(8);
  layout->addWidget(new QLabel(LVString(IDS_LIST_TAB_LABEL)));
  layout->addWidget(tabToSearch_);
  layout->addWidget(tabToNext_);
  layout->addWidget(new QLabel(LVString(IDS_LIST_EDIT_LABEL)));
  layout->addWidget(editInWindow_);
  layout->addWidget(editWithCtrl_);
  auto* fontRow = new QHBoxLayout;
  auto* fontLabel = new QLabel(LVString(IDS_LIST_FONT_LABEL));
  fontLabel->setBuddy(fontSize_);
  fontRow->addWidget(fontLabel);
  fontRow->addWidget(fontSize_);
  fontRow->addStretch(1);
  layout->addLayout(fontRow);
  layout->addStretch(1);
}

void CEntryListSettingsPage::LoadFrom(const CAppSettings& settings) {
  showURL_->setChecked(settings.showURLShortcut);
  showUsername_->setChecked(settings.showUsernameShortcut);
  showPassword_->setChecked(settings.showPasswordShortcut);
  showAutoType_->setChecked(settings.showAutoTypeShortcut);
  showCategories_->setChecked(settings.showCategoriesInRows);
  const std::array<QAbstractButton*, 2> tab = {tabToSearch_, tabToNext_};
  CheckMatching(tab, kChoiceValues, settings.listTabBehavior);
  const std::array<QAbstractButton*, 2> edit = {editInWindow_, editWithCtrl_};
  CheckMatching(edit, kChoiceValues, settings.listEditBehavior);
  // The stored size is one more than the list position: size 3 selects position 2, shown as 10
  // points.
  const int32_t position = settings.listFontSize - 1;
  fontSize_->setCurrentIndex(position >= 0 && position < kFontSizes ? position : -1);
}

void CEntryListSettingsPage::AcceptInto(CAppSettings& settings) const {
  settings.showURLShortcut = showURL_->isChecked();
  settings.showUsernameShortcut = showUsername_->isChecked();
  settings.showPasswordShortcut = showPassword_->isChecked();
  settings.showAutoTypeShortcut = showAutoType_->isChecked();
  settings.showCategoriesInRows = showCategories_->isChecked();
  // Any state with the first button unchecked, including neither checked, stores 2.
  settings.listTabBehavior = tabToSearch_->isChecked() ? 1 : 2;
  settings.listEditBehavior = editInWindow_->isChecked() ? 1 : 2;
  // Adds back the one that LoadFrom took off: position 2 stores size 3.
  if (fontSize_->currentIndex() >= 0) settings.listFontSize = fontSize_->currentIndex() + 1;
}
