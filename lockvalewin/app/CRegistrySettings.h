#pragma once
// The few settings that must be known before the preference file is found, or that only tuning
// needs. They live in the user's configuration under the company and application names, section
// "Settings", where the Windows program keeps them in its registry key.

#include <QString>
#include <cstdint>

class CRegistrySettings {
 public:
  static constexpr uint32_t kDefaultLogging = 0;
  static constexpr uint32_t kDefaultAutoFastDelay = 10;
  static constexpr uint32_t kDefaultAutoSlowDelay = 150;
  static constexpr char kDefaultUpdateFeed[] = "https://updates.lockvale.app/cgi-bin/SharewareAppCast.pl?";

  // Bit 1: log to the file; bit 0: log to the debugger output; non-zero: dump the settings.
  uint32_t logging = kDefaultLogging;
  QString logFileName;  // empty: the default log file
  uint32_t autoFastDelay = kDefaultAutoFastDelay;
  uint32_t autoSlowDelay = kDefaultAutoSlowDelay;
  // The update feed, ending in "?" (the query follows); absent: the maker's feed.
  QString updateFeedAddress = QLatin1String(kDefaultUpdateFeed);

  // Missing or unreadable values keep their defaults.
  static CRegistrySettings Read();
  void Write() const;
};
