/*
 * Builds the General settings page and moves values between its controls and a CAppSettings
 * record. The constructor registers every control under its id, wires Browse and Clear to OnBrowse
 * and OnClear, and lays the controls out. LoadFrom fills the controls from a record, and
 * AcceptInto writes them back. Two boxes are hidden yet still loaded and written back, so their
 * stored values survive an accept. The default-wallet path is plain text in a field that the two
 * buttons fill or empty.
 */
#include "ui/CGeneralSettingsPage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <array>

#include "app/CAppSettings.h"
#include "framework/CLVStrings.h"
#include "ui/LVSettingsStringIds.h"
#include "ui/LVStringIds.h"
#include "ui/LVWalletFileDialog.h"

namespace {

// List positions 0, 1, 2 show the values 1, 2, 3.
constexpr int32_t kFirstDisplayType = 1;
// The number of display-type choices: the list's valid positions are 0 to kDisplayTypes - 1.
constexpr int kDisplayTypes = 3;

}  // namespace

CGeneralSettingsPage::CGeneralSettingsPage(QWidget* parent)
    : CLVSettingsPage(parent),
      displayType_(Register(kDisplayType, NumberedList(IDS_GENERAL_DISPLAY_HIDE, kDisplayTypes))),
      collapseRows_(Register(kCollapseRows, new QCheckBox(LVString(IDS_GENERAL_COLLAPSE_ROWS)))),
      quitAfterLastClosed_(
          Register(kQuitAfterLastClosed, new QCheckBox(LVString(IDS_GENERAL_QUIT_AFTER_LAST)))),
      focusSearch_(Register(kFocusSearch, new QRadioButton(LVString(IDS_GENERAL_FOCUS_SEARCH)))),
      focusList_(Register(kFocusList, new QRadioButton(LVString(IDS_GENERAL_FOCUS_LIST)))),
      updateModifiedOnOpen_(
          Register(kUpdateModifiedOnOpen, new QCheckBox(LVString(IDS_GENERAL_UPDATE_MODIFIED)))),
      recordAccessDate_(Register(kRecordAccessDate, new QCheckBox(LVString(IDS_GENERAL_RECORD_ACCESS)))),
      autoTypeSubstitute_(
          Register(kAutoTypeSubstitute, new QCheckBox(LVString(IDS_GENERAL_AUTO_TYPE_SUBSTITUTE)))),
      autoTypeStartBeep_(
          Register(kAutoTypeStartBeep, new QCheckBox(LVString(IDS_GENERAL_AUTO_TYPE_START_BEEP)))),
      autoTypeEndBeep_(Register(kAutoTypeEndBeep, new QCheckBox(LVString(IDS_GENERAL_AUTO_TYPE_END_BEEP)))),
      autoTypeShowGlobal_(
          Register(kAutoTypeShowGlobal, new QCheckBox(LVString(IDS_GENERAL_AUTO_TYPE_GLOBAL)))),
      autoTypeShowInstructions_(
          Register(kAutoTypeShowInstructions, new QCheckBox(LVString(IDS_GENERAL_AUTO_TYPE_INSTRUCTIONS)))),
      defaultFile_(Register(kDefaultFile, new QLineEdit)) {
  // The two buttons are not kept as members; the layout below gives them their parent, and their
  // clicks reach the page only through the connections.
  auto* browse = Register(kBrowse, new QPushButton(LVString(IDS_GENERAL_BROWSE)));
  auto* clear = Register(kClear, new QPushButton(LVString(IDS_GENERAL_CLEAR)));
  // With this as the context object, the connections end when the page is destroyed.
  connect(browse, &QAbstractButton::clicked, this, [this] { OnBrowse(); });
  connect(clear, &QAbstractButton::clicked, this, [this] { OnClear(); });

  // Makes the two focus buttons one exclusive pair owned by the page.
  auto* focus = new QButtonGroup(this);
  focus->addButton(focusSearch_);
  focus->addButton(focusList_);

  auto* layout = new QVBoxLayout(this);
  auto* displayRow = new QHBoxLayout;
  auto* displayLabel = new QLabel(LVString(IDS_GENERAL_DISPLAY_LABEL));
  displayLabel->setBuddy(displayType_);
  displayRow->addWidget(displayLabel);
  displayRow->addWidget(displayType_);
  displayRow->addStretch(1);
  layout->addLayout(displayRow);
  layout->addWidget(new QLabel(LVString(IDS_GENERAL_FOCUS_LABEL)));
  auto* focusRow = new QHBoxLayout;
  focusRow->addWidget(focusSearch_);
  focusRow->addWidget(focusList_);
  focusRow->addStretch(1);
  layout->addLayout(focusRow);
  // The nine boxes stand one below another in this order, hidden ones included, so showing a
  // hidden box again needs no layout change.
  for (QWidget* box : std::array<QWidget*, 9>{
           collapseRows_, quitAfterLastClosed_, updateModifiedOnOpen_, recordAccessDate_, autoTypeSubstitute_,
           autoTypeStartBeep_, autoTypeEndBeep_, autoTypeShowGlobal_, autoTypeShowInstructions_}) {
    layout->addWidget(box);
  }
  // Nothing in the program acts on these two values: their boxes would look live and do nothing,
  // so they are not shown. The page still carries the stored values through unchanged.
  collapseRows_->setVisible(false);
  autoTypeShowGlobal_->setVisible(false);
  auto* fileLabel = new QLabel(LVString(IDS_GENERAL_DEFAULT_FILE));
  fileLabel->setBuddy(defaultFile_);
  layout->addWidget(fileLabel);
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(defaultFile_, 1);
  fileRow->addWidget(browse);
  fileRow->addWidget(clear);
  layout->addLayout(fileRow);
  layout->addStretch(1);
}

void CGeneralSettingsPage::LoadFrom(const CAppSettings& settings) {
  // Display type 2 gives position 1, since positions start at kFirstDisplayType.
  const int32_t position = settings.itemDisplayType - kFirstDisplayType;
  displayType_->setCurrentIndex(position >= 0 && position < kDisplayTypes ? position : -1);
  collapseRows_->setChecked(settings.collapseRows);
  quitAfterLastClosed_->setChecked(settings.quitAfterLastClosed);
  const std::array<QAbstractButton*, 2> focusButtons = {focusSearch_, focusList_};
  constexpr std::array<int32_t, 2> kFocusValues = {1, 2};
  // An intialDocFocus of 1 goes with the search button and 2 with the list button.
  CheckMatching(focusButtons, kFocusValues, settings.intialDocFocus);
  updateModifiedOnOpen_->setChecked(settings.updateLastModifiedOnOpen);
  recordAccessDate_->setChecked(settings.recordItemAccessDate);
  autoTypeSubstitute_->setChecked(settings.autoTypeSubstitute);
  autoTypeStartBeep_->setChecked(settings.autoTypeStartBeep);
  autoTypeEndBeep_->setChecked(settings.autoTypeEndBeep);
  autoTypeShowGlobal_->setChecked(settings.autoTypeShowGlobal);
  autoTypeShowInstructions_->setChecked(settings.autoTypeShowInstructions);
  defaultFile_->setText(settings.defaultFile);
}

void CGeneralSettingsPage::AcceptInto(CAppSettings& settings) const {
  // Position 1 stores display type 2, undoing the offset that LoadFrom took off.
  if (displayType_->currentIndex() >= 0)
    settings.itemDisplayType = displayType_->currentIndex() + kFirstDisplayType;
  settings.collapseRows = collapseRows_->isChecked();
  settings.quitAfterLastClosed = quitAfterLastClosed_->isChecked();
  // Any state with the search button unchecked, including neither checked, stores 2.
  settings.intialDocFocus = focusSearch_->isChecked() ? 1 : 2;
  settings.updateLastModifiedOnOpen = updateModifiedOnOpen_->isChecked();
  settings.recordItemAccessDate = recordAccessDate_->isChecked();
  settings.autoTypeSubstitute = autoTypeSubstitute_->isChecked();
  settings.autoTypeStartBeep = autoTypeStartBeep_->isChecked();
  settings.autoTypeEndBeep = autoTypeEndBeep_->isChecked();
  settings.autoTypeShowGlobal = autoTypeShowGlobal_->isChecked();
  settings.autoTypeShowInstructions = autoTypeShowInstructions_->isChecked();
  // The text goes in as typed, so a cleared field stores an empty path.
  settings.defaultFile = defaultFile_->text();
}

void CGeneralSettingsPage::OnBrowse() {
  const QString chosen =
      LVChooseExistingWallet(this, LVString(IDS_GENERAL_BROWSE_CAPTION), defaultFile_->text());
  // An empty result leaves the field's path as it was.
  if (!chosen.isEmpty()) defaultFile_->setText(chosen);
}

void CGeneralSettingsPage::OnClear() {
  // Only the field changes here; the record's default file is emptied only when AcceptInto runs.
  defaultFile_->clear();
}
