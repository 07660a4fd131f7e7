#pragma once
// A test whose part runs in a copy of this test program started on a headless sway's Wayland
// display (the tests' own run is offscreen); it reports through its exit status and output. The
// part is a disabled test, so that the test program's own run neither runs nor skips it.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "SwaySession.h"

// How the copy runs: on which of Qt's platforms, and whether as sway's own user (as a program
// that sway starts from a key binding runs), not the test's.
struct OnSwayRun {
  QString platform = QStringLiteral("wayland");
  bool asSwayUser = false;
};

// Runs this program's tests that the filter names on sway's display; their output.
inline QString RunOnSway(const SwaySession& sway, const char* filter, int* exitCode,
                         const OnSwayRun& how = {}) {
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), how.platform);
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  QStringList command{QCoreApplication::applicationFilePath(),
                      QStringLiteral("--gtest_also_run_disabled_tests"),
                      QStringLiteral("--gtest_filter=") + QLatin1String(filter)};
  if (how.asSwayUser) command = sway.AsSwayUser(command);
  child.start(command.front(), command.mid(1));
  if (!child.waitForStarted() || !child.waitForFinished(120000)) {
    child.kill();
    child.waitForFinished();
    *exitCode = -1;
  } else {
    *exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
  }
  return QString::fromUtf8(child.readAll());
}

// Runs the one test the filter names on a sway of its own (with these lines in its configuration)
// and expects it to have passed there.
inline void ExpectPassedOnSway(const char* filter, const QStringList& configLines = {},
                               const OnSwayRun& how = {}) {
  const SwaySession sway(configLines);
  if (!sway.WhyNot().isEmpty()) GTEST_SKIP() << "no headless sway: " << sway.WhyNot().toStdString();
  int exitCode = 0;
  const QString output = RunOnSway(sway, filter, &exitCode, how);
  EXPECT_EQ(exitCode, 0) << output.toStdString();
  // It ran there, and was not skipped.
  EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
  EXPECT_FALSE(output.contains(QStringLiteral("[  SKIPPED ]"))) << output.toStdString();
}
