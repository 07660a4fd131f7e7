/*
 * Builds the Timings page: five delay lists of seven steps each, an update check box with a
 * three-entry interval list, and two dark red notes. LoadFrom turns stored seconds and days into
 * list positions through StepOf and IntervalOf. AcceptInto turns positions back through
 * kStepSeconds and kIntervalDays, and a list with no valid position keeps the stored value.
 */
#include "ui/CTimingsSettingsPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>
#include <utility>

#include "app/CAppSettings.h"
#include "framework/CLVStrings.h"
#include "ui/LVSettingsStringIds.h"

namespace {

// Colour 127 of the page's notes: a dark red.
const QColor kNoteColour(127, 0, 0);
// Both counts come from the tables, 7 and 3, so the lists always have one entry per table value.
constexpr int kSteps = static_cast<int>(CTimingsSettingsPage::kStepSeconds.size());
constexpr int kIntervals = static_cast<int>(CTimingsSettingsPage::kIntervalDays.size());

// The dark red comes from the label's palette WindowText colour, and word wrap lets a long note
// span several lines.
QLabel* Note(uint32_t textId) {
  auto* note = new QLabel(LVString(textId));
  note->setWordWrap(true);
  QPalette palette = note->palette();
  palette.setColor(QPalette::WindowText, kNoteColour);
  note->setPalette(palette);
  return note;
}

// Position -1 (nothing chosen) or one past the table returns old unchanged. Position 3 gives 300,
// and position 6 gives -1, which means never.
int32_t StepSeconds(const QComboBox& list, int32_t old) {
  const int step = list.currentIndex();
  if (step < 0 || std::cmp_greater_equal(step, CTimingsSettingsPage::kStepSeconds.size())) return old;
  return CTimingsSettingsPage::kStepSeconds[static_cast<size_t>(step)];
}

}  // namespace

// The settings record loads a shorter idle time as the shortest step.
static_assert(CTimingsSettingsPage::kStepSeconds[0] == CAppSettings::kShortestIdleSeconds);

int CTimingsSettingsPage::StepOf(int32_t seconds) {
  // -1 means never, so it maps to position 6.
  if (seconds == -1) return static_cast<int>(kStepSeconds.size()) - 1;
  // The finite steps in order; anything beyond the fifth shows as the sixth.
  for (int step = 0; step < 5; ++step) {
    // The first step at least as long wins: 45 gives step 1 (60 seconds), 300 gives step 3, and 0
    // gives step 0. Anything past 1800, such as 2000, leaves the loop and shows as step 5.
    if (seconds <= kStepSeconds[static_cast<size_t>(step)]) return step;
  }
  return 5;
}

int CTimingsSettingsPage::IntervalOf(int32_t days) {
  // 1 gives daily (0), 7 and 28 give weekly (1), and 31 gives monthly (2). Zero or negative days
  // also show as daily.
  if (days <= 6) return 0;
  if (days > 28) return 2;
  return 1;
}

CTimingsSettingsPage::CTimingsSettingsPage(QWidget* parent)
    : CLVSettingsPage(parent),
      clearAutoType_(Register(kClearAutoType, NumberedList(IDS_TIMINGS_30_SECONDS, kSteps))),
      revertToBullets_(Register(kRevertToBullets, NumberedList(IDS_TIMINGS_30_SECONDS, kSteps))),
      clearClipboard_(Register(kClearClipboard, NumberedList(IDS_TIMINGS_30_SECONDS, kSteps))),
      closeFullScreen_(Register(kCloseFullScreen, NumberedList(IDS_TIMINGS_30_SECONDS, kSteps))),
      idleSaveAndClose_(Register(kIdleSaveAndClose, NumberedList(IDS_TIMINGS_30_SECONDS, kSteps))),
      checkForUpdates_(Register(kCheckForUpdates, new QCheckBox(LVString(IDS_TIMINGS_CHECK_UPDATES)))),
      updateInterval_(Register(kUpdateInterval, NumberedList(IDS_TIMINGS_EVERY_DAY, kIntervals))) {
  auto* layout = new QVBoxLayout(this);
  auto* delays = new QFormLayout;
  // The five labels are consecutive ids from IDS_TIMINGS_CLEAR_AUTO_TYPE, so this order must match
  // the id order.
  const std::pair<QComboBox*, uint32_t> rows[] = {
      {clearAutoType_, IDS_TIMINGS_CLEAR_AUTO_TYPE},
      {revertToBullets_, IDS_TIMINGS_CLEAR_AUTO_TYPE + 1},
      {clearClipboard_, IDS_TIMINGS_CLEAR_AUTO_TYPE + 2},
      {closeFullScreen_, IDS_TIMINGS_CLEAR_AUTO_TYPE + 3},
      {idleSaveAndClose_, IDS_TIMINGS_CLEAR_AUTO_TYPE + 4},
  };
  for (const auto& [list, label] : rows) delays->addRow(LVString(label), list);
  layout->addLayout(delays);
  layout->addWidget(Register(kSafetyNote, Note(IDS_TIMINGS_SAFETY_NOTE)));
  layout->addSpacing(12);
  auto* updates = new QHBoxLayout;
  updates->addWidget(checkForUpdates_);
  updates->addWidget(updateInterval_);
  updates->addStretch(1);
  layout->addLayout(updates);
  layout->addWidget(Register(kUpdateNote, Note(IDS_TIMINGS_UPDATE_NOTE)));
  layout->addStretch(1);
}

void CTimingsSettingsPage::LoadFrom(const CAppSettings& settings) {
  // A stored 45 shows as 60 here, and accepting the page then stores 60.
  clearAutoType_->setCurrentIndex(StepOf(settings.secsClearAutoType));
  revertToBullets_->setCurrentIndex(StepOf(settings.secsReverttoBullets));
  clearClipboard_->setCurrentIndex(StepOf(settings.secsClearClipboard));
  closeFullScreen_->setCurrentIndex(StepOf(settings.secsCloseFullScreen));
  idleSaveAndClose_->setCurrentIndex(StepOf(settings.secsIdleSaveAndClose));
  checkForUpdates_->setChecked(settings.checkForUpdates);
  updateInterval_->setCurrentIndex(IntervalOf(settings.updateIntervalDays));
}

void CTimingsSettingsPage::AcceptInto(CAppSettings& settings) const {
  settings.secsClearAutoType = StepSeconds(*clearAutoType_, settings.secsClearAutoType);
  settings.secsReverttoBullets = StepSeconds(*revertToBullets_, settings.secsReverttoBullets);
  settings.secsClearClipboard = StepSeconds(*clearClipboard_, settings.secsClearClipboard);
  settings.secsCloseFullScreen = StepSeconds(*closeFullScreen_, settings.secsCloseFullScreen);
  settings.secsIdleSaveAndClose = StepSeconds(*idleSaveAndClose_, settings.secsIdleSaveAndClose);
  settings.checkForUpdates = checkForUpdates_->isChecked();
  // With no interval chosen (-1), updateIntervalDays keeps its stored value.
  const int interval = updateInterval_->currentIndex();
  if (interval >= 0 && std::cmp_less(interval, kIntervalDays.size()))
    settings.updateIntervalDays = kIntervalDays[static_cast<size_t>(interval)];
}
