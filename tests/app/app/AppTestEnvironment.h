#pragma once
// A private world for one test of the settings layer: its own preference file, diagnostic log and
// configuration folder, all inside a temporary folder that disappears with the test.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "runtime/CLV_System.h"

// Failure messages show texts as text.
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

class AppTestEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    CLV_System::SetPreferenceFile(PrefPath().toStdString());
    CLV_System::SetLogFile(LogPath().toStdString());
    CLV_System::SetLogFlags(true, false);
    const QString config = folder_.filePath(QStringLiteral("config"));
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
      QSettings::setPath(format, QSettings::UserScope, config);
      QSettings::setPath(format, QSettings::SystemScope, config + QStringLiteral("-system"));
    }
  }

  void TearDown() override { CLV_System::SetLogFlags(false, false); }

  QString PrefPath() const { return folder_.filePath(QStringLiteral("pdata")); }
  QString LogPath() const { return folder_.filePath(QStringLiteral("lvlog.txt")); }
  QString FolderPath() const { return folder_.path(); }

  static QByteArray FileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
  }

  // The texts of the log's lines, without the time and thread prefix. The log is UTF-16LE with a
  // byte-order mark, and every line ends with CR LF.
  QStringList LogTexts() const {
    const QByteArray bytes = FileBytes(LogPath());
    if (bytes.isEmpty()) return {};
    EXPECT_TRUE(bytes.startsWith("\xFF\xFE"));
    QString text;
    for (qsizetype i = 2; i + 1 < bytes.size(); i += 2) {
      text.append(QChar(
          static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8))));
    }
    static const QRegularExpression prefix(
        QStringLiteral("^\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2} t\\(\\d+\\)  "));
    QStringList texts;
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    for (const QString& line : lines) {
      const QRegularExpressionMatch match = prefix.match(line);
      if (match.hasMatch()) texts.append(line.mid(match.capturedLength()));
    }
    return texts;
  }

  // A single-text log line as the log writes it: the text joined with three empty ones.
  static QString LoggedLine(const QString& text) { return text + QStringLiteral("   "); }

 private:
  QTemporaryDir folder_;
};
