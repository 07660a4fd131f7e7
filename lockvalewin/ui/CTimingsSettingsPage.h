#pragma once
// The Timings page of the settings window: how long secrets stay on screen, in the auto-type
// window and on the clipboard, how long the program may sit idle, and the automatic update check.
// Each delay is chosen from seven steps; a stored value between steps shows as the next longer
// one, so accepting the page rounds it up.

#include <array>
#include <cstdint>

#include "ui/CLVSettingsPage.h"

class CAppSettings;
class QCheckBox;
class QComboBox;

// Template 344.
class CTimingsSettingsPage : public CLVSettingsPage {
  Q_OBJECT

 public:
  static constexpr int IDD = 344;
  static constexpr int kClearAutoType = 1039;
  static constexpr int kRevertToBullets = 1040;
  static constexpr int kClearClipboard = 1041;
  static constexpr int kCloseFullScreen = 1042;
  static constexpr int kIdleSaveAndClose = 1043;
  static constexpr int kSafetyNote = 1044;
  static constexpr int kCheckForUpdates = 1045;
  static constexpr int kUpdateInterval = 1046;
  static constexpr int kUpdateNote = 1047;

  // The seconds of the seven steps; the last one is "never".
  static constexpr std::array<int32_t, 7> kStepSeconds = {30, 60, 120, 300, 900, 1800, -1};
  // The days of the three update intervals.
  static constexpr std::array<int32_t, 3> kIntervalDays = {1, 7, 31};

  // The step a stored number of seconds shows as: -1 the last, otherwise the first step at least
  // as long, and the longest finite step beyond that.
  static int StepOf(int32_t seconds);
  // The interval a stored number of days shows as: up to 6 days daily, beyond 28 monthly, weekly
  // between.
  static int IntervalOf(int32_t days);

  explicit CTimingsSettingsPage(QWidget* parent = nullptr);

  void LoadFrom(const CAppSettings& settings);
  void AcceptInto(CAppSettings& settings) const;

 private:
  QComboBox* clearAutoType_;
  QComboBox* revertToBullets_;
  QComboBox* clearClipboard_;
  QComboBox* closeFullScreen_;
  QComboBox* idleSaveAndClose_;
  QCheckBox* checkForUpdates_;
  QComboBox* updateInterval_;
};
