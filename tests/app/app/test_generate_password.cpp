// The generate command reads the generator type and the user's template from the settings.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>
#include <filesystem>

#include "app/CAppSettings.h"
#include "app/GeneratePassword.h"
#include "runtime/CLV_System.h"

namespace {

// Sets only the type and the template, so every other setting keeps its default, and converts the
// secure result to QString for matching.
QString Generated(int32_t type, const QString& userTemplate) {
  CAppSettings settings;
  settings.pwGenType = type;
  settings.pwGenTemplates = userTemplate;
  const CStringSecure password = GeneratePassword(settings);
  return QString::fromStdU16String(password.Text());
}

TEST(GeneratePasswordTest, TheTypeChoosesTheTemplate) {
  // Makes any data files the generator loads come from the source tree's data folder.
  CLV_System::SetDataFolderOverride(std::filesystem::path(LV_SOURCE_DIR) / "data");
  struct Case {
    int32_t type;
    QString userTemplate;
    QString pattern;
  };
  // For type 1, '#' gives a digit, 'x' a lowercase letter, 'X' an uppercase letter, and other
  // characters, line ends included, are copied as they stand. Types 2 and 3 ignore the template,
  // and types 0 and 4 give an empty password.
  const Case cases[] = {
      {1, QStringLiteral("##xX#xX#xX#"), QStringLiteral("^\\d\\d[a-z][A-Z]\\d[a-z][A-Z]\\d[a-z][A-Z]\\d$")},
      // Line ends of a template typed in a box come back as "\r\n".
      {1, QStringLiteral("id-#\r\nX"), QStringLiteral("^id-\\d\r\n[A-Z]$")},
      {3, QStringLiteral("ignored"), QStringLiteral("^[a-zA-Z0-9]{8,12}$")},
      {2, QStringLiteral("ignored"), QStringLiteral("^[a-zA-Z0-9_]{6,}$")},
      {0, QStringLiteral("##"), QStringLiteral("^$")},
      {4, QStringLiteral("##"), QStringLiteral("^$")},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.type);
    // The output is random, so each case is drawn five times, which makes a wrong character class
    // likely to show.
    for (int round = 0; round < 5; ++round) {
      const QString password = Generated(test.type, test.userTemplate);
      EXPECT_TRUE(QRegularExpression(test.pattern).match(password).hasMatch()) << password.toStdString();
    }
  }
}

}  // namespace
