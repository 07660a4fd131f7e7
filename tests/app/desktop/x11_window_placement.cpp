// Wallet windows under a real window manager (openbox) on a virtual X display with a panel along
// the bottom edge: every new window, the second and third ones included, lies wholly on the work
// area, so that its status bar is never under the panel.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTest>
#include <array>
#include <memory>

#include "ShellWorld.h"
#include "WalletFiles.h"
#include "WalletWindowDriver.h"
#include "X11Panel.h"
#include "framework/CLVCommandIds.h"
#include "framework/CLVMultiDocTemplate.h"
#include "ui/CMainFrame.h"
#include "ui/ClockvalewinDoc.h"
#include "ui/LVCommands.h"

namespace {

// Pixel height of the bottom panel. SetUp waits until the work area's bottom is exactly this far
// above the screen's bottom: for a screen whose geometry bottom is 1079, it waits for 1019.
constexpr int kPanelHeight = 60;

// Each test gets its own openbox process and panel. The test skips instead of failing when openbox
// cannot be found.
class X11WindowPlacement : public ShellWorld, public WalletWindowDriver {
 protected:
  void SetUp() override {
    ShellWorld::SetUp();
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (openbox.isEmpty()) GTEST_SKIP() << "openbox is not installed: no window manager to place windows";
    windowManager_.start(openbox, {QStringLiteral("--sm-disable")});
    ASSERT_TRUE(windowManager_.waitForStarted(5000));
    // The panel is created only after openbox has started. The loop below then polls every 50 ms,
    // for up to 10 s, until the published work area leaves out the panel.
    panel_ = std::make_unique<X11Panel>(kPanelHeight);
    ASSERT_TRUE(panel_->Shown());
    // The window manager publishes the work area without the panel.
    QScreen* screen = QGuiApplication::primaryScreen();
    QElapsedTimer clock;
    clock.start();
    while (screen->availableGeometry().bottom() > screen->geometry().bottom() - kPanelHeight &&
           clock.elapsed() < 10000) {
      QTest::qWait(50);
    }
    ASSERT_EQ(screen->availableGeometry().bottom(), screen->geometry().bottom() - kPanelHeight);
  }
  void TearDown() override {
    // Teardown runs in reverse order: the program first, then the panel, then the window manager.
    // The window manager gets 5 s to end on terminate before it is killed.
    ShellWorld::TearDown();
    panel_.reset();
    if (windowManager_.state() != QProcess::NotRunning) {
      windowManager_.terminate();
      if (!windowManager_.waitForFinished(5000)) windowManager_.kill();
      windowManager_.waitForFinished();
    }
  }

  // Until the window manager has framed the window and it has stopped moving.
  static void WaitUntilPlaced(CMainFrame& frame) {
    QElapsedTimer clock;
    clock.start();
    while (frame.frameGeometry() == frame.geometry() && clock.elapsed() < 10000) QTest::qWait(50);
    QRect last;
    int steady = 0;
    while (steady < 6 && clock.elapsed() < 15000) {
      QTest::qWait(50);
      steady = frame.frameGeometry() == last ? steady + 1 : 0;
      last = frame.frameGeometry();
    }
  }

  QProcess windowManager_;
  std::unique_ptr<X11Panel> panel_;
};

}  // namespace

TEST_F(X11WindowPlacement, EveryNewWalletWindowShowsItsStatusBarAboveThePanel) {
  const QString path = WalletPath(QStringLiteral("Home.lockvale4"));
  ASSERT_TRUE(WriteWallet(path, "pw", {{"Bank", "customer-17", "b4nk-pass", ""}}));
  StartApp();
  Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("pw")));
  auto* home = qobject_cast<ClockvalewinDoc*>(App()->OpenDocumentFile(path));
  ASSERT_NE(home, nullptr);
  // Asks for two more windows on the same wallet. The loop below visits the frame of each document
  // in the wallet template and expects at least three.
  for (int more = 0; more < 2; ++more) Command(home, ID_FILE_NEW_FRAME);
  const QRect workArea = QGuiApplication::primaryScreen()->availableGeometry();
  int windows = 0;
  for (CLVDocument* document : App()->WalletTemplate()->Documents()) {
    CMainFrame* frame = FrameOf(document);
    ASSERT_NE(frame, nullptr);
    WaitUntilPlaced(*frame);
    ++windows;
    const QRect outer = frame->frameGeometry();
    // Outer and inner geometry are still equal only if WaitUntilPlaced ran out of time before a
    // frame appeared.
    ASSERT_NE(outer, frame->geometry()) << "window " << windows << " was never framed";
    EXPECT_TRUE(workArea.contains(outer)) << "window " << windows << " at (" << outer.x() << ", " << outer.y()
                                          << ") " << outer.width() << "x" << outer.height();
    const QStatusBar* status = frame->statusBar();
    // Builds the status bar's rectangle in screen coordinates from its mapped top-left corner and
    // its size. Its bottom may touch the work area's last row but not go past it.
    const QRect bar(status->mapToGlobal(QPoint(0, 0)), status->size());
    EXPECT_LE(bar.bottom(), workArea.bottom()) << "window " << windows;
  }
  EXPECT_GE(windows, 3);
}
