// The full-screen view: its confirmation, where it sits, how large it draws, and how it goes.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <limits>

#include "ShellWorld.h"
#include "TimerExpiry.h"
#include "WalletFiles.h"
#include "framework/CLVFrame.h"
#include "framework/CLVStrings.h"
#include "ui/CLVFullScreen.h"
#include "ui/ClockvalewinDoc.h"
#include "ui/ClockvalewinView.h"
#include "ui/LVCommands.h"
#include "ui/LVStringIds.h"

namespace {

class FullScreenTest : public ShellWorld {
 protected:
  // Loads the UI string bundle before each test so that LVString returns the bundle's texts for
  // the confirmation checks; a failed load stops the test here instead of comparing against
  // missing strings.
  void SetUp() override {
    ShellWorld::SetUp();
    QString error;
    ASSERT_TRUE(CLVStrings::Load(QStringLiteral(LV_UI_BUNDLE), &error));
  }
};

}  // namespace

// The scale starts at narrowed/widest and drops by 0.1 until heights times the scale fits client.
// In the second row, 800/400 gives 2.0, and 300 times 2.0 is 600, over 500. The steps 1.9, 1.8 and
// 1.7 give 570, 540 and 510, and 1.6 gives 480, which fits. A zero widest yields 1.0, and the
// floor is 0.1.
TEST(FullScreenScale, FillsTheWidthThenShrinksByTenthsUntilBothLinesFitTheHeight) {
  struct Case {
    double narrowed, widest, heights, client, expected;
  };
  const Case cases[] = {
      {800, 400, 200, 1000, 2.0},   // the width decides
      {800, 400, 300, 500, 1.6},    // 2.0 is too tall, so are 1.9, 1.8 and 1.7
      {800, 400, 250, 500, 2.0},    // exactly as tall as the window fits
      {100, 0, 0, 500, 1.0},        // nothing to draw
      {800, 400, 100000, 10, 0.1},  // never smaller than one step
  };
  for (const Case& c : cases) {
    // A tolerance is used because repeated tenth steps are not exact in binary floating point. The
    // streamed inputs name the failing row.
    EXPECT_NEAR(CLVFullScreen::ComputeScale(c.narrowed, c.widest, c.heights, c.client), c.expected, 1e-9)
        << c.narrowed << " " << c.widest << " " << c.heights << " " << c.client;
  }
}

TEST_F(FullScreenTest, TheConfirmationSaysForHowLongAndShowsTheProgramIcon) {
  // A positive count of seconds gives the timed text, and -1 gives the untimed one. The labels are
  // found by their object names.
  CConfirmFullScreen timed(30);
  EXPECT_EQ(timed.findChild<QLabel*>(QStringLiteral("1076"))->text(),
            LVString(IDS_FULL_SCREEN_CONFIRM).arg(30));
  EXPECT_TRUE(timed.findChild<QLabel*>(QStringLiteral("1076"))->font().bold());
  EXPECT_EQ(timed.findChild<QLabel*>(QStringLiteral("1023"))->pixmap().size(), QSize(96, 96));
  CConfirmFullScreen untimed(-1);
  EXPECT_EQ(untimed.findChild<QLabel*>(QStringLiteral("1076"))->text(),
            LVString(IDS_FULL_SCREEN_CONFIRM_UNTIMED));
}

TEST_F(FullScreenTest, TheWindowCoversTheScreenButItsEdgesAndClosesOnAKey) {
  QPointer<CLVFullScreen> window =
      CLVFullScreen::Show(QStringLiteral("customer-17"), QStringLiteral("b4nk"), 30);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // The window is expected to lie 50 pixels inside every edge of the primary screen.
  EXPECT_EQ(window->geometry(), screen.adjusted(50, 50, -50, -50));
  EXPECT_TRUE(window->CloseTimer().isActive());
  // The timeout is given in seconds and the timer counts milliseconds, so 30 becomes 30000.
  EXPECT_EQ(window->CloseTimer().interval(), 30000);
  QTest::keyClick(window.data(), Qt::Key_Space);
  // Pending events are processed so that the window's destruction has happened before the guarded
  // pointer is checked.
  Flush();
  EXPECT_TRUE(window.isNull());
}

TEST_F(FullScreenTest, WithoutATimeoutItStaysUntilAClick) {
  QPointer<CLVFullScreen> window = CLVFullScreen::Show(QStringLiteral("a"), QStringLiteral("b"), -1);
  EXPECT_FALSE(window->CloseTimer().isActive());
  QTest::mouseClick(window.data(), Qt::LeftButton);
  Flush();
  EXPECT_TRUE(window.isNull());
}

TEST_F(FullScreenTest, TheTimeoutClosesIt) {
  QPointer<CLVFullScreen> window = CLVFullScreen::Show(QStringLiteral("a"), QStringLiteral("b"), 30);
  ASSERT_TRUE(window->CloseTimer().isActive());
  EXPECT_EQ(window->CloseTimer().interval(), 30000);
  Flush();
  // Flushing events alone must not close a window whose timer is still running.
  ASSERT_FALSE(window.isNull()) << "it stays until the time is up";
  // The time is up (brought forward rather than waited for).
  ASSERT_TRUE(ExpireNow(window->CloseTimer()));
  Flush();
  EXPECT_TRUE(window.isNull());

  // A time too long for a timer's milliseconds still closes it, at the longest the timer waits.
  window = CLVFullScreen::Show(QStringLiteral("a"), QStringLiteral("b"), 3000000);
  ASSERT_TRUE(window->CloseTimer().isActive());
  // 3000000 seconds is 3000000000 milliseconds, which is above the int maximum of 2147483647, so
  // the interval is expected to be clamped to that maximum.
  EXPECT_EQ(window->CloseTimer().interval(), std::numeric_limits<int>::max());
  ASSERT_TRUE(ExpireNow(window->CloseTimer()));
  Flush();
  EXPECT_TRUE(window.isNull());

  // No time at all: it goes at the event loop's next turn.
  window = CLVFullScreen::Show(QStringLiteral("a"), QStringLiteral("b"), 0);
  ASSERT_TRUE(window->CloseTimer().isActive());
  // A zero timeout still starts the timer, with interval 0, so the close waits for the next
  // event-loop turn instead of happening inside Show.
  EXPECT_EQ(window->CloseTimer().interval(), 0);
  Flush();
  EXPECT_TRUE(window.isNull());
}

TEST_F(FullScreenTest, ItDrawsWhiteLettersOnATranslucentPanelWithRoundCorners) {
  CLVFullScreen* window = CLVFullScreen::Show(QStringLiteral("customer-17"), QStringLiteral("b4nk-pass"), -1);
  // The image is converted to ARGB32 so that qAlpha and the colour reads see one known pixel
  // layout.
  const QImage image = window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_FALSE(image.isNull());
  // The corner lies outside the rounded panel; the panel is dark and see-through.
  EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0);
  // This pixel sits near the top, at mid-width, which is inside the rounded panel but clear of its
  // corner curve.
  const QRgb panel = image.pixel(image.width() / 2, 3);
  // Alpha 0x70 is allowed an error of 2 to absorb rounding in blending and format conversion.
  EXPECT_NEAR(qAlpha(panel), 0x70, 2);
  EXPECT_EQ(qRed(panel), 0);
  int white = 0;
  // Every second pixel of the middle half of the rows is scanned, counting opaque near-white ones.
  // More than 100 of them shows that text was drawn, without depending on the font.
  for (int y = image.height() / 4; y < image.height() * 3 / 4; y += 2) {
    for (int x = 0; x < image.width(); x += 2) {
      const QRgb pixel = image.pixel(x, y);
      if (qAlpha(pixel) == 255 && qRed(pixel) > 240 && qGreen(pixel) > 240 && qBlue(pixel) > 240) ++white;
    }
  }
  EXPECT_GT(white, 100);
  // The longer line fills the width: the factor is well above the 72-point size.
  EXPECT_GT(window->Scale(), 1.0);
  window->close();
  Flush();
}

TEST_F(FullScreenTest, TheListsCommandConfirmsAndShowsTheCurrentEntry) {
  const QString path = WalletPath(QStringLiteral("Home.lockvale4"));
  ASSERT_TRUE(WriteWallet(path, "pw", {{"Bank", "customer-17", "b4nk", ""}}));
  StartApp();
  // The confirmation text and the close interval are both expected to follow this setting rather
  // than a fixed time.
  App()->Settings().secsCloseFullScreen = 45;
  Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("pw")));
  auto* document = qobject_cast<ClockvalewinDoc*>(App()->OpenDocumentFile(path));
  ASSERT_NE(document, nullptr);
  auto* view = qobject_cast<ClockvalewinView*>(document->Views().front());
  ASSERT_TRUE(view->SelectTitle(QStringLiteral("Bank")));
  QString confirmation;
  // The next modal dialog is answered by recording its label text and pressing OK.
  Driver().Expect([&confirmation](QWidget* modal) {
    confirmation = modal->findChild<QLabel*>(QStringLiteral("1076"))->text();
    ModalDriver::PressOk(modal);
  });
  ASSERT_TRUE(document->Frames().front()->RouteCommand(ID_FULL_SCREEN));
  EXPECT_EQ(confirmation, LVString(IDS_FULL_SCREEN_CONFIRM).arg(45));
  ASSERT_NE(view->FullScreenWindow(), nullptr);
  EXPECT_TRUE(view->FullScreenWindow()->isVisible());
  // The 45-second setting becomes a 45000-millisecond timer.
  EXPECT_EQ(view->FullScreenWindow()->CloseTimer().interval(), 45000);

  // Cancelled, nothing shows.
  view->FullScreenWindow()->close();
  Flush();
  // Cancelling the confirmation must leave the view with no full-screen window.
  Driver().Expect(ModalDriver::Cancel());
  ASSERT_TRUE(document->Frames().front()->RouteCommand(ID_FULL_SCREEN));
  EXPECT_EQ(view->FullScreenWindow(), nullptr);
}
