/*
 * Loads and stores the program's early settings in a QSettings store keyed by company and
 * application names, inside one group. Read opens the store and fills a default-constructed object
 * field by field, so each missing or rejected value keeps the member's default, and returns it.
 * Write stores every field back and flushes. Numeric fields go through ReadDword and string fields
 * through QVariant conversion. DropboxHosts hands the three host strings on as standard strings.
 */
#include "app/CRegistrySettings.h"

#include <QSettings>

namespace {

constexpr char kCompany[] = "Quillfield Software";
constexpr char kApplication[] = "Lockvale";
constexpr char kSection[] = "Settings";

// A value the user edited by hand may not be a number; such a value counts as absent.
uint32_t ReadDword(const QSettings& settings, const char* name, uint32_t defaultValue) {
  const QVariant value = settings.value(QLatin1String(name));
  if (!value.isValid()) return defaultValue;
  bool ok = false;
  const qlonglong number = value.toLongLong(&ok);
  // Accepts -2147483648 to 4294967295, the span of a signed or unsigned 32-bit value. A negative
  // value wraps in the cast, so -1 reads as 4294967295, while 5000000000 falls back to the
  // default.
  if (!ok || number < -2147483648LL || number > 4294967295LL) return defaultValue;
  return static_cast<uint32_t>(number);
}

}  // namespace

CRegistrySettings CRegistrySettings::Read() {
  QSettings settings{QLatin1String(kCompany), QLatin1String(kApplication)};
  settings.beginGroup(QLatin1String(kSection));
  CRegistrySettings values;
  values.logging = ReadDword(settings, "Logging", kDefaultLogging);
  values.logFileName = settings.value(QStringLiteral("LogFileName")).toString();
  values.autoFastDelay = ReadDword(settings, "AutoFastDelay", kDefaultAutoFastDelay);
  values.autoSlowDelay = ReadDword(settings, "AutoSlowDelay", kDefaultAutoSlowDelay);
  // The current member value, the built-in host, is the fallback, so an absent key leaves it
  // unchanged.
  values.dropboxApiHost =
      settings.value(QLatin1String(kLVDropboxApiHostKey), values.dropboxApiHost).toString();
  values.dropboxContentHost =
      settings.value(QLatin1String(kLVDropboxContentHostKey), values.dropboxContentHost).toString();
  values.dropboxWebHost =
      settings.value(QLatin1String(kLVDropboxWebHostKey), values.dropboxWebHost).toString();
  values.syncServerPort = ReadDword(settings, "SyncServerPort", kDefaultSyncServerPort);
  // ReadDword allows any 32-bit value, more than a TCP port holds, so 70000 reverts to 5756.
  if (values.syncServerPort > 65535) values.syncServerPort = kDefaultSyncServerPort;
  values.syncServerAddress = settings.value(QStringLiteral("SyncServerAddress")).toString();
  values.updateFeedAddress =
      settings.value(QStringLiteral("UpdateFeed"), QLatin1String(kDefaultUpdateFeed)).toString();
  return values;
}

void CRegistrySettings::Write() const {
  QSettings settings{QLatin1String(kCompany), QLatin1String(kApplication)};
  settings.beginGroup(QLatin1String(kSection));
  settings.setValue(QStringLiteral("Logging"), logging);
  settings.setValue(QStringLiteral("LogFileName"), logFileName);
  settings.setValue(QStringLiteral("AutoFastDelay"), autoFastDelay);
  settings.setValue(QStringLiteral("AutoSlowDelay"), autoSlowDelay);
  settings.setValue(QLatin1String(kLVDropboxApiHostKey), dropboxApiHost);
  settings.setValue(QLatin1String(kLVDropboxContentHostKey), dropboxContentHost);
  settings.setValue(QLatin1String(kLVDropboxWebHostKey), dropboxWebHost);
  settings.setValue(QStringLiteral("SyncServerPort"), syncServerPort);
  settings.setValue(QStringLiteral("SyncServerAddress"), syncServerAddress);
  settings.setValue(QStringLiteral("UpdateFeed"), updateFeedAddress);
  settings.endGroup();
  // Pushes the changes to storage before returning instead of leaving them to the object's
  // destruction.
  settings.sync();
}

CLVDropboxHosts CRegistrySettings::DropboxHosts() const {
  return CLVDropboxHosts::FromSettings(dropboxApiHost.toStdString(), dropboxContentHost.toStdString(),
                                       dropboxWebHost.toStdString());
}
