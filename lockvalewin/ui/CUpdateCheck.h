#pragma once
// The desktop program's update check: one check at a time behind the progress window, either on
// demand (the window shows from the start) or automatically once per run on the first idle
// moment when it is due (the window appears only when a newer build exists). Each check owns
// its window, worker thread and HTTP client, all released when the window closes.

#include <QString>
#include <cstdint>
#include <functional>
#include <string>

#include "app/CRegistrySettings.h"
#include "app/SystemTime.h"
#include "net/CUpdateHttpClient.h"

class CAppSettings;
class CAsyncCommDlg;
class QWidget;

constexpr uint32_t IDS_UPDATE_CHECKING = 121;
constexpr uint32_t IDS_UPDATE_NONE = 126;
constexpr uint32_t IDS_UPDATE_AVAILABLE = 127;
constexpr uint32_t IDS_UPDATE_CANCELLING = 129;
constexpr uint32_t IDS_UPDATE_NETWORK_FAILED = 130;
constexpr uint32_t IDS_UPDATE_CANCELLED = 132;

class CUpdateCheck {
 public:
  static constexpr const char* kDefaultFeedAddress = CRegistrySettings::kDefaultUpdateFeed;

  struct Context {
    std::string feedAddress = kDefaultFeedAddress;
    CLVUpdateFacts facts;
    CProcUrlServices services;
    // Records a check that got a proper answer (LastUpdateCheck, then the settings are saved);
    // called on the worker thread.
    std::function<void()> recordCheck;
    // Sees the window once it runs (tests drive it from here).
    std::function<void(CAsyncCommDlg&)> onStarted;
  };

  // Runs one check; the result handed to the window: 1 a newer build, 0 none, -1 a feed of the
  // wrong shape, 0 as well after a failed or cancelled transfer.
  static int32_t CheckForUpdates(bool automatic, const Context& context, QWidget* parent);

  // The program's facts from its version text "a.b.c[.build]": the first three components and the
  // build number (0 without a fourth). The hardware address stays empty.
  static CLVUpdateFacts ProgramFacts(const QString& versionText, int32_t intervalDays);

  // Message 127 with the download address as the link and the short version text.
  static QString UpdateAvailableText(const std::string& downloadUrl, const std::string& shortVersion);

  // Stores the time of a successful check and saves the settings, under the settings' lock.
  static void RecordCheck(CAppSettings& settings);
};

// The once-per-run flag of the automatic check.
class CUpdateCheckTrigger {
 public:
  // The first idle moment after start-up; true when the automatic check is to start now. Every
  // later call gives false.
  bool ConsiderOnIdle(bool checkForUpdates, const SYSTEMTIME& lastCheck, const SYSTEMTIME& now,
                      int32_t intervalDays);

 private:
  bool pending_ = true;
};
