// The Dropbox authorization callback: the browser's redirect after the user approved access
// starts the program with a "db-" + application key URL (the launcher registers the scheme); a
// second start hands it to the running instance, whose tray window tells the window waiting for
// it (message 1042); a first start opens no file of that name.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include "AnotherThread.h"
#include "ShellWorld.h"
#include "framework/CLVMultiDocTemplate.h"
#include "net/CLVDropboxApp.h"
#include "platform/CLVInstanceChannel.h"
#include "ui/CAppTray.h"

namespace {

const QString kCallback = QStringLiteral("db-w3k8pz2mq7hv5xd://1/connect?oauth_token=t0k&uid=4711");

// Stands for the wizard's Dropbox page while it waits.
class WaitingPage : public CLVDropboxAuthorizationWindow {
 public:
  WaitingPage() { SetCurrent(this); }
  ~WaitingPage() override {
    if (Current() == this) SetCurrent(nullptr);
  }
  void OnDropboxCallbackArrived() override { ++arrived; }
  int arrived = 0;
};

class DropboxCallbackTest : public ShellWorld {
 protected:
  int WalletDocuments() const { return static_cast<int>(App()->WalletTemplate()->Documents().size()); }

  // The program as a second process, with this instance answering it meanwhile.
  int RunSecondStart(const QStringList& arguments) {
    QProcess process;
    process.setProgram(QStringLiteral(LV_PROGRAM));
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start();
    if (!process.waitForStarted(5000)) return -1;
    QElapsedTimer clock;
    clock.start();
    while (process.state() != QProcess::NotRunning && clock.elapsed() < 15000) QTest::qWait(20);
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished();
      return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  }
};

TEST_F(DropboxCallbackTest, ASecondStartWithTheCallbackReachesTheWaitingWindowOfTheRunningInstance) {
  StartApp();
  ASSERT_TRUE(App()->TrayFrame()->IsListening());
  const int documents = WalletDocuments();
  WaitingPage page;

  EXPECT_EQ(RunSecondStart({kCallback}), 0);
  QElapsedTimer clock;
  clock.start();
  while (page.arrived == 0 && clock.elapsed() < 10000) QTest::qWait(20);
  EXPECT_EQ(page.arrived, 1);
  // Nothing was opened as a file.
  QTest::qWait(50);
  EXPECT_EQ(WalletDocuments(), documents);
}

TEST_F(DropboxCallbackTest, TheTrayTellsTheWaitingWindowOnlyOfTheCallbackAndNobodyWhenNoneWaits) {
  StartApp();
  const uint32_t message = LVRegisteredMessage();
  {
    WaitingPage page;
    ASSERT_TRUE(FromAnotherThread(
        [&] { return CLVInstanceClient::PostMessage(message, kLVHandOffBringUp, kLVBringUpPlain); }));
    EXPECT_EQ(page.arrived, 0);
    ASSERT_TRUE(FromAnotherThread(
        [&] { return CLVInstanceClient::PostMessage(message, kLVHandOffBringUp, kLVBringUpDropbox); }));
    EXPECT_EQ(page.arrived, 1);
  }
  // The page is gone: the callback only brings the program up.
  ASSERT_EQ(CLVDropboxAuthorizationWindow::Current(), nullptr);
  ASSERT_TRUE(FromAnotherThread(
      [&] { return CLVInstanceClient::PostMessage(message, kLVHandOffBringUp, kLVBringUpDropbox); }));
  EXPECT_GE(WalletDocuments(), 1);
}

TEST_F(DropboxCallbackTest, AFirstStartWithTheCallbackOpensNoFileOfThatName) {
  StartApp({kCallback});
  ASSERT_NE(App(), nullptr);
  EXPECT_EQ(App()->FindOpenDocument(kCallback), nullptr);
  // The start brought the program up as a start without arguments does: a new wallet.
  EXPECT_EQ(WalletDocuments(), 1);
}

TEST(DropboxLauncher, TheLauncherRegistersTheCallbackSchemeAndTakesUrls) {
  QFile launcher(QStringLiteral(LV_SOURCE_DIR) +
                 QStringLiteral("/lockvalewin/resources/desktop/lockvale.desktop.in"));
  ASSERT_TRUE(launcher.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(launcher.readAll());
  EXPECT_TRUE(text.contains(QStringLiteral("x-scheme-handler/") + QLatin1String(kLVDropboxCallbackScheme) +
                            QStringLiteral(";")));
  EXPECT_TRUE(text.contains(QStringLiteral("Exec=@LV_INSTALLED_PROGRAM@ %u\n")));
  EXPECT_TRUE(ClockvalewinApp::IsDropboxCallback(kCallback));
  EXPECT_FALSE(ClockvalewinApp::IsDropboxCallback(QStringLiteral("/home/me/db-Home.lockvale4")));
}

}  // namespace
