#pragma once
// The few settings that must be known before the preference file is found, or that only tuning
// needs. They live in the user's configuration under the company and application names, section
// "Settings", where the Windows program keeps them in its registry key.

#include <QString>
#include <cstdint>

#include "net/CLVDropboxApp.h"

class CRegistrySettings {
 public:
  static constexpr uint32_t kDefaultLogging = 0;
  static constexpr uint32_t kDefaultAutoFastDelay = 10;
  static constexpr uint32_t kDefaultAutoSlowDelay = 150;
  static constexpr uint32_t kDefaultSyncServerPort = 5756;
  static constexpr char kDefaultUpdateFeed[] = "https://updates.lockvale.app/cgi-bin/SharewareAppCast.pl?";

  // Bit 1: log to the file; bit 0: log to the debugger output; non-zero: dump the settings.
  uint32_t logging = kDefaultLogging;
  QString logFileName;  // empty: the default log file
  uint32_t autoFastDelay = kDefaultAutoFastDelay;
  uint32_t autoSlowDelay = kDefaultAutoSlowDelay;
  // The Dropbox service's hosts ("DropboxAPIHost", "DropboxContentHost", "DropboxWebHost"):
  // base URLs, the service's own by default, so that tests and compatible services can point
  // elsewhere.
  QString dropboxApiHost = QLatin1String(CLVDropboxHosts::kDefaultApi);
  QString dropboxContentHost = QLatin1String(CLVDropboxHosts::kDefaultContent);
  QString dropboxWebHost = QLatin1String(CLVDropboxHosts::kDefaultWeb);
  // The sync server's TCP port: another one lets a second installation on the same computer
  // accept devices too (and tests choose a free one).
  uint32_t syncServerPort = kDefaultSyncServerPort;
  // The IPv4 address the sync server listens on; empty: every interface (devices come from the
  // local network). Tests keep it on 127.0.0.1.
  QString syncServerAddress;
  // The update feed, ending in "?" (the query follows); absent: the maker's feed.
  QString updateFeedAddress = QLatin1String(kDefaultUpdateFeed);

  // Missing or unreadable values keep their defaults.
  static CRegistrySettings Read();
  void Write() const;
  // The Dropbox hosts as the transport takes them (an empty value is the default).
  CLVDropboxHosts DropboxHosts() const;
};
