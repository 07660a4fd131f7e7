// setupaid as the package's scripts run it: it finds a running instance through the instance
// channel, closes it, gives up on one that never closes, and removes old file-type registrations.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <fstream>

#include "platform/CLVInstanceChannel.h"
#include "support/TempDir.h"

namespace {

// Result of one setupaid run; a run that outlasts the 20-second wait comes back as the default,
// exit code -1 with empty output, so every expectation on it fails.
struct SetupaidRun {
  int exitCode = -1;
  QString output;
};

// Each test gets its own runtime folder as XDG_RUNTIME_DIR, so the instance servers it starts and
// the channel setupaid searches (named with --runtime-dir) are in the same place; TearDown puts
// the old value back.
class SetupaidTest : public ::testing::Test {
 protected:
  // QProcess, QEventLoop and the instance server need a core application. One is made for the
  // suite only if none exists yet, and its argc and argv are static because the application keeps
  // referring to them.
  static void SetUpTestSuite() {
    if (QCoreApplication::instance() == nullptr) {
      static int argc = 1;
      static char name[] = "test_setupaid";
      static char* argv[] = {name, nullptr};
      static QCoreApplication app(argc, argv);
    }
  }

  void SetUp() override {
    ::chmod(runtime_.Path().c_str(), 0700);
    // When the variable was unset this is empty, so TearDown leaves it set to an empty value
    // rather than removed.
    savedRuntime_ = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime_.Path().string()));
  }
  void TearDown() override { qputenv("XDG_RUNTIME_DIR", savedRuntime_); }

  // Runs setupaid while this process's event loop keeps serving the instance channel.
  SetupaidRun RunSetupaid(const QStringList& arguments) {
    QProcess process;
    QEventLoop loop;
    // The loop ends at whichever comes first, the process finishing or 20 seconds. Running the
    // loop rather than blocking in waitForFinished lets the servers in this process answer
    // setupaid's messages while it runs.
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    process.start(QStringLiteral(LV_SETUPAID), arguments);
    loop.exec();
    // Still running means the wait ran out: the process is killed and reaped before the default
    // result is returned.
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished();
      return {};
    }
    // Only standard output is compared; standard error is never read.
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput())};
  }

  // The time limit is passed to setupaid as text, for example "1" when a test wants it to give up
  // quickly.
  QStringList BringUp(const char* timeLimit = "10") {
    return {QStringLiteral("bring-up-running"), QStringLiteral("--only-given"),
            QStringLiteral("--runtime-dir"),    QString::fromStdString(runtime_.Path().string()),
            QStringLiteral("--time-limit"),     QLatin1String(timeLimit)};
  }

  TempDir runtime_;
  QByteArray savedRuntime_;
};

// Each log line ends in a newline, so a whole run's output can be compared with these lines
// joined, as in kBegin + kSending.
const QString kBegin = QStringLiteral("setupaid BringUpRunningLV -- Begin BringUpRunningLV\n");
const QString kSending = QStringLiteral("setupaid BringUpRunningLV -- Sending close message\n");

TEST_F(SetupaidTest, WithNoInstanceOnlyTheBeginLineIsLogged) {
  const SetupaidRun run = RunSetupaid(BringUp());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, kBegin);
}

TEST_F(SetupaidTest, ARunningInstanceIsProbedAndClosed) {
  CLVInstanceServer server;
  QString error;
  ASSERT_TRUE(server.Listen(&error)) << error.toStdString();
  int probes = 0;
  int closes = 0;
  // Only the registered message with both parameters zero counts as a probe. On a close message
  // the server shuts its channel, which setupaid sees as the instance having gone.
  server.SetMessageHandler([&](uint32_t message, uint32_t wParam, uint32_t lParam) {
    if (message == LVRegisteredMessage() && wParam == 0 && lParam == 0) ++probes;
    if (message == kLVMessageClose) {
      ++closes;
      server.Close();  // the program's tray window goes, and its channel with it
    }
  });

  const SetupaidRun run = RunSetupaid(BringUp());

  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, kBegin + kSending);
  EXPECT_EQ(closes, 1);
  // At least one probe rather than exactly one, since setupaid may probe more than once before it
  // sends the close.
  EXPECT_GE(probes, 1);
}

TEST_F(SetupaidTest, AnInstanceThatNeverClosesEndsAtTheTimeLimitWithALogLine) {
  CLVInstanceServer server;
  QString error;
  ASSERT_TRUE(server.Listen(&error)) << error.toStdString();
  int closes = 0;
  // Close messages are counted but the channel stays open, so with a one-second limit setupaid
  // keeps sending until it gives up.
  server.SetMessageHandler([&](uint32_t message, uint32_t, uint32_t) {
    if (message == kLVMessageClose) ++closes;  // heard, and ignored
  });

  const SetupaidRun run = RunSetupaid(BringUp("1"));

  EXPECT_EQ(run.exitCode, 0);
  ASSERT_TRUE(run.output.startsWith(kBegin + kSending)) << run.output.toStdString();
  // SkipEmptyParts drops the empty piece after the final newline, so last() is the last log line.
  const QStringList lines = run.output.split(u'\n', Qt::SkipEmptyParts);
  EXPECT_TRUE(lines.last().startsWith(
      QStringLiteral("setupaid BringUpRunningLV -- Gave up: an instance still answers")))
      << run.output.toStdString();
  EXPECT_GE(closes, 2) << "it keeps asking until the limit";
}

TEST_F(SetupaidTest, ASocketOfTheRightNameOwnedByNobodyListeningIsNoInstance) {
  // A crashed instance leaves its socket file behind; nobody answers there.
  {
    CLVInstanceServer crashed;
    QString error;
    ASSERT_TRUE(crashed.Listen(&error)) << error.toStdString();
  }
  // A plain file under an instance-channel name, here ending in 99999, sits next to the leftover
  // of the destroyed server; neither answers, so only the begin line may appear.
  std::ofstream(runtime_.Path() / "IAMLV-{2988979A-D076-4af6-9C4B-AE6A767490AC}-99999") << "not a socket";
  const SetupaidRun run = RunSetupaid(BringUp());
  EXPECT_EQ(run.output, kBegin);
}

#ifdef LV_PROGRAM
// Two users each run Lockvale: this test's user an instance channel of its own, and the user
// "nobody" the real program. setupaid, as root, closes both, one after the other.
TEST_F(SetupaidTest, InstancesOfTwoUsersAreClosedOneAfterTheOther) {
  // Without root and setpriv the test is skipped.
  if (::geteuid() != 0 || !std::filesystem::exists("/usr/bin/setpriv"))
    GTEST_SKIP() << "needs root and setpriv to run a second user's program";
  constexpr uid_t kOtherUser = 65534;
  TempDir otherHome;
  // The other user's runtime folder is owned by that user and open to it alone, while its home
  // stays readable by all so the program can enter it.
  std::filesystem::path otherRuntime = otherHome.Path() / "runtime";
  std::filesystem::create_directory(otherRuntime);
  ::chmod(otherRuntime.c_str(), 0700);
  ASSERT_EQ(::chown(otherHome.Path().c_str(), kOtherUser, kOtherUser), 0);
  ASSERT_EQ(::chown(otherRuntime.c_str(), kOtherUser, kOtherUser), 0);
  ::chmod(otherHome.Path().c_str(), 0755);

  QProcess other;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("HOME"), QString::fromStdString(otherHome.Path().string()));
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(otherRuntime.string()));
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  other.setProcessEnvironment(environment);
  other.setWorkingDirectory(QString::fromStdString(otherHome.Path().string()));
  other.start(QStringLiteral("/usr/bin/setpriv"),
              {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
               QStringLiteral("--clear-groups"), QStringLiteral(LV_PROGRAM)});
  ASSERT_TRUE(other.waitForStarted());
  // The socket name ends in the uid of its owner. The program gets up to 200 polls of 50 ms, 10
  // seconds, to create it.
  const std::filesystem::path otherSocket =
      otherRuntime / ("IAMLV-{2988979A-D076-4af6-9C4B-AE6A767490AC}-" + std::to_string(kOtherUser));
  for (int i = 0; i < 200 && !std::filesystem::exists(otherSocket); ++i) QThread::msleep(50);
  ASSERT_TRUE(std::filesystem::exists(otherSocket)) << other.readAllStandardError().toStdString();

  CLVInstanceServer own;
  QString error;
  ASSERT_TRUE(own.Listen(&error)) << error.toStdString();
  int ownCloses = 0;
  own.SetMessageHandler([&](uint32_t message, uint32_t, uint32_t) {
    if (message == kLVMessageClose) {
      ++ownCloses;
      own.Close();
    }
  });

  // Both runtime folders are passed, and one Sending line is expected for each instance closed.
  const SetupaidRun run = RunSetupaid(
      {QStringLiteral("bring-up-running"), QStringLiteral("--only-given"), QStringLiteral("--runtime-dir"),
       QString::fromStdString(runtime_.Path().string()), QStringLiteral("--runtime-dir"),
       QString::fromStdString(otherRuntime.string()), QStringLiteral("--time-limit"), QStringLiteral("20")});

  EXPECT_EQ(run.output, kBegin + kSending + kSending);
  EXPECT_EQ(ownCloses, 1);
  // The other program must exit within 10 seconds of setupaid finishing; it is killed afterwards
  // in any case so it does not outlive the test.
  EXPECT_TRUE(other.state() == QProcess::NotRunning || other.waitForFinished(10000))
      << "the other user's program still runs";
  if (other.state() != QProcess::NotRunning) {
    other.kill();
    other.waitForFinished();
  }
}
#endif

// Registration files named lockvalewin are removed, and those under the current names stay. Each
// removal is logged, then the finish line.
TEST_F(SetupaidTest, InstallRemovesOnlyTheOldRegistrations) {
  TempDir data;
  std::filesystem::create_directories(data.Path() / "applications");
  std::filesystem::create_directories(data.Path() / "mime" / "packages");
  std::ofstream(data.Path() / "applications" / "lockvalewin.desktop") << "[Desktop Entry]\n";
  std::ofstream(data.Path() / "applications" / "lockvale.desktop") << "[Desktop Entry]\n";
  std::ofstream(data.Path() / "mime" / "packages" / "lockvalewin.xml") << "<mime-info/>\n";
  std::ofstream(data.Path() / "mime" / "packages" / "lockvale-wallet.xml") << "<mime-info/>\n";

  const SetupaidRun run = RunSetupaid({QStringLiteral("install"), QStringLiteral("--data-dir"),
                                       QString::fromStdString(data.Path().string())});

  EXPECT_EQ(run.exitCode, 0);
  EXPECT_FALSE(std::filesystem::exists(data.Path() / "applications" / "lockvalewin.desktop"));
  EXPECT_FALSE(std::filesystem::exists(data.Path() / "mime" / "packages" / "lockvalewin.xml"));
  EXPECT_TRUE(std::filesystem::exists(data.Path() / "applications" / "lockvale.desktop"));
  EXPECT_TRUE(std::filesystem::exists(data.Path() / "mime" / "packages" / "lockvale-wallet.xml"));
  EXPECT_EQ(run.output, QStringLiteral("setupaid install -- Remove lockvalewin.Document node\n"
                                       "setupaid install -- Remove .lockvale4 node\n"
                                       "setupaid install -- Finish setupaid install\n"));
}

TEST_F(SetupaidTest, InstallWithNothingToRemoveLogsBothAsNotFound) {
  TempDir data;
  const SetupaidRun run = RunSetupaid({QStringLiteral("install"), QStringLiteral("--data-dir"),
                                       QString::fromStdString(data.Path().string())});
  EXPECT_EQ(run.exitCode, 0);
  // With an empty data folder neither registration is found: one "Key" line for each of the two,
  // then the finish line.
  EXPECT_EQ(run.output.count(QStringLiteral("Fix Broken Association -- Key ")), 2)
      << run.output.toStdString();
  EXPECT_TRUE(run.output.endsWith(QStringLiteral("setupaid install -- Finish setupaid install\n")));
}

TEST_F(SetupaidTest, CommitRollbackAndUninstallDoNothing) {
  // Each of these actions must exit with 0 and print nothing.
  for (const char* action : {"commit", "rollback", "uninstall"}) {
    const SetupaidRun run = RunSetupaid({QLatin1String(action)});
    EXPECT_EQ(run.exitCode, 0) << action;
    EXPECT_TRUE(run.output.isEmpty()) << action;
  }
}

}  // namespace
