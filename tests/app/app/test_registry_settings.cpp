// The registry stand-in: values in section "Settings" of the user's configuration file for the
// company and the application, here inside the test's private configuration folder.

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <cstdlib>
#include <filesystem>

#include "AppTestEnvironment.h"
#include "app/CRegistrySettings.h"

namespace {

using RegistrySettingsTest = AppTestEnvironment;

TEST_F(RegistrySettingsTest, MissingValuesTakeTheirDefaults) {
  // With no values stored, Read gives each field its default.
  const CRegistrySettings values = CRegistrySettings::Read();
  EXPECT_EQ(values.logging, 0u);
  EXPECT_TRUE(values.logFileName.isEmpty());
  EXPECT_EQ(values.autoFastDelay, 10u);
  EXPECT_EQ(values.autoSlowDelay, 150u);
  EXPECT_EQ(values.syncServerPort, 5756u);
  EXPECT_TRUE(values.syncServerAddress.isEmpty());
}

TEST_F(RegistrySettingsTest, ValuesLiveInTheSettingsSectionOfThePrivateConfiguration) {
  CRegistrySettings values;
  values.logging = 3;
  values.logFileName = QStringLiteral("/home/ann/Documents/lockvale log.txt");
  values.autoFastDelay = 25;
  values.autoSlowDelay = 300;
  // Writes to the same file that a plain QSettings reads in INI format, under keys in the Settings
  // section.
  values.Write();

  const QString file = FolderPath() + QStringLiteral("/config/Quillfield Software/Lockvale.conf");
  ASSERT_TRUE(QFile::exists(file));
  QSettings direct(file, QSettings::IniFormat);
  EXPECT_EQ(direct.value(QStringLiteral("Settings/Logging")).toInt(), 3);
  EXPECT_EQ(direct.value(QStringLiteral("Settings/AutoSlowDelay")).toInt(), 300);

  const CRegistrySettings read = CRegistrySettings::Read();
  EXPECT_EQ(read.logging, 3u);
  // A path with spaces comes back unchanged.
  EXPECT_EQ(read.logFileName, values.logFileName);
  EXPECT_EQ(read.autoFastDelay, 25u);
  EXPECT_EQ(read.autoSlowDelay, 300u);
}

TEST_F(RegistrySettingsTest, ValuesThatAreNotNumbersCountAsAbsent) {
  {
    // Stores raw strings under the same organisation and application names. The block makes
    // QSettings write them out before Read runs.
    QSettings settings(QStringLiteral("Quillfield Software"), QStringLiteral("Lockvale"));
    settings.setValue(QStringLiteral("Settings/Logging"), QStringLiteral("yes please"));
    // This number does not fit in 32 bits, so Read falls back to the default of 10.
    settings.setValue(QStringLiteral("Settings/AutoFastDelay"), QStringLiteral("99999999999"));
    settings.setValue(QStringLiteral("Settings/AutoSlowDelay"), QStringLiteral("40"));
    // Not a TCP port.
    settings.setValue(QStringLiteral("Settings/SyncServerPort"), QStringLiteral("70000"));
  }
  const CRegistrySettings values = CRegistrySettings::Read();
  EXPECT_EQ(values.logging, 0u);
  EXPECT_EQ(values.autoFastDelay, 10u);
  // A string made only of digits counts as a number.
  EXPECT_EQ(values.autoSlowDelay, 40u);
  EXPECT_EQ(values.syncServerPort, 5756u);
}

}  // namespace

namespace {

TEST_F(RegistrySettingsTest, DropboxHostsDefaultToTheServiceAndEitherReaderSeesWhatWasSet) {
  const std::filesystem::path file =
      (FolderPath() + QStringLiteral("/config/Quillfield Software/Lockvale.conf")).toStdString();
  // With no hosts stored, each host takes the service's https address.
  const CLVDropboxHosts defaults = CRegistrySettings::Read().DropboxHosts();
  EXPECT_EQ(defaults.api, "https://api.dropbox.com");
  EXPECT_EQ(defaults.content, "https://api-content.dropbox.com");
  EXPECT_EQ(defaults.web, "https://www.dropbox.com");
  EXPECT_EQ(LVReadDropboxHosts(file).api, defaults.api);

  CRegistrySettings values;
  values.dropboxApiHost = QStringLiteral("http://127.0.0.1:40123");
  values.dropboxContentHost = QStringLiteral("files.example.org:8443/");  // no scheme: https
  values.dropboxWebHost = QString();                                      // empty: the default
  values.Write();

  // The desktop program reads the values with Qt, the command-line tool without.
  for (const CLVDropboxHosts& hosts : {CRegistrySettings::Read().DropboxHosts(), LVReadDropboxHosts(file)}) {
    EXPECT_EQ(hosts.api, "http://127.0.0.1:40123");
    EXPECT_EQ(hosts.content, "https://files.example.org:8443");
    EXPECT_EQ(hosts.web, "https://www.dropbox.com");
  }
}

TEST(RegistryFile, IsTheSettingsFileOfTheUsersConfigurationFolder) {
  // Saves XDG_CONFIG_HOME so that the other tests in this process see it unchanged afterwards.
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  const std::string previous = saved != nullptr ? saved : "";
  ::setenv("XDG_CONFIG_HOME", "/home/ann/.cfg", 1);
  EXPECT_EQ(LVRegistryFile().string(), "/home/ann/.cfg/Quillfield Software/Lockvale.conf");
  ::unsetenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  ASSERT_NE(home, nullptr);
  // With XDG_CONFIG_HOME unset, the file lies under HOME/.config.
  EXPECT_EQ(LVRegistryFile(), std::filesystem::path(home) / ".config/Quillfield Software/Lockvale.conf");
  // If the variable was unset before the test, it stays unset after the unsetenv call above.
  if (saved != nullptr) ::setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
}

}  // namespace
