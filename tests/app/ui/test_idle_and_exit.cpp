// The idle save-and-close timer and the application's exit: the idle time counted on an injected
// clock, restarted by the user's keys and clicks anywhere in the program, the exit it runs, and
// the exit's guard against running twice.

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <cstdint>

#include "ShellWorld.h"
#include "TimerExpiry.h"
#include "WalletFiles.h"
#include "WalletWindowDriver.h"
#include "framework/CLVCommandIds.h"
#include "framework/CLVMultiDocTemplate.h"
#include "support/TestClock.h"
#include "ui/CAppTray.h"
#include "ui/CEditEntryFrame.h"
#include "ui/CLVEditEntryView.h"
#include "ui/CLVIdleTimer.h"
#include "ui/CLVToolbarSearchControl.h"
#include "ui/CLVTreeView.h"
#include "ui/ClockvalewinDoc.h"
#include "ui/ClockvalewinView.h"
#include "ui/LVCommands.h"
#include "wallet/CLV_Document.h"

namespace {

constexpr int64_t kSecond = 1000;

// A real event loop that waits for events (and so becomes idle) for a while.
void RunEventLoopFor(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

class IdleExitTest : public ShellWorld, protected WalletWindowDriver {
 protected:
  // The program with one wallet open, its idle timer on this test's clock (started at 0).
  ClockvalewinDoc* StartWithWallet(const QString& path, int secsIdle = 120) {
    EXPECT_TRUE(WriteWallet(path, "pw", {{"Mail", "me", "x", ""}, {"Bank", "you", "y", ""}}));
    StartApp();
    App()->Settings().secsIdleSaveAndClose = secsIdle;
    Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("pw")));
    auto* document = qobject_cast<ClockvalewinDoc*>(App()->OpenDocumentFile(path));
    EXPECT_NE(document, nullptr);
    // The window is shown and activated (which restarts the idle time) before the clock starts.
    QTest::qWait(50);
    CLVIdleTimer& idle = Idle();
    idle.SetClock(clock_);
    App()->RestartIdleTimer();
    return document;
  }
  CLVIdleTimer& Idle() { return App()->TrayFrame()->IdleTimer(); }
  // The clock moves on; the timer then expires as the event loop would let it at that moment.
  bool ExpireAt(int64_t when) {
    MoveTo(when);
    return ExpireNow(Idle().Timer());
  }
  // The clock moves on to this many milliseconds after its start.
  void MoveTo(int64_t when) { clock_.Advance(std::chrono::milliseconds(when) - clock_.Elapsed()); }
  void SetRegistryValue(const char* name, const QVariant& value) {
    QSettings settings(QStringLiteral("Quillfield Software"), QStringLiteral("Lockvale"));
    settings.setValue(QStringLiteral("Settings/") + QLatin1String(name), value);
    settings.sync();
  }
  int LogLinesContaining(const QString& text) const {
    const QByteArray bytes = ReadFileBytes(Path("home") + QStringLiteral("/Documents/Lockvale/lvlog.txt"));
    if (bytes.size() < 2) return 0;
    const QString log =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    return static_cast<int>(log.count(text));
  }

  TestClock clock_;
};

}  // namespace

TEST(IdleTimer, WaitsOutTheDeadlineWhateverTheQtTimerDoes) {
  TestClock clock;
  int expired = 0;
  CLVIdleTimer idle;
  idle.SetClock(clock);
  QObject::connect(&idle, &CLVIdleTimer::Expired, [&expired] { ++expired; });
  // Not armed: restarts set nothing.
  idle.Restart(120);
  EXPECT_FALSE(idle.Timer().isActive());
  idle.Arm(120);
  EXPECT_EQ(idle.Timer().interval(), 120000);
  // The computer slept: the Qt timer had no chance to run, the deadline passed all the same.
  clock.Advance(std::chrono::milliseconds(500 * kSecond));
  ASSERT_TRUE(ExpireNow(idle.Timer()));
  EXPECT_EQ(expired, 1);
  EXPECT_FALSE(idle.Timer().isActive());
  // -1 is never, however long the wait.
  idle.Restart(-1);
  clock.Advance(std::chrono::milliseconds(int64_t{400} * 24 * 3600 * kSecond));
  ASSERT_TRUE(ExpireNow(idle.Timer()));
  EXPECT_EQ(expired, 1);
  EXPECT_TRUE(idle.Timer().isActive());
  idle.Disarm();
  EXPECT_FALSE(idle.Timer().isActive());
}

TEST_F(IdleExitTest, TwoIdleMinutesSaveAndCloseEverythingAndAKeyAt119SecondsStartsThemOver) {
  const QString path = WalletPath(QStringLiteral("Home.lockvale4"));
  ClockvalewinDoc* document = StartWithWallet(path);
  ASSERT_NE(document, nullptr);
  ASSERT_EQ(Idle().Timer().interval(), 120000);
  // An unsaved change: nobody is there to answer a question about it.
  ASSERT_TRUE(document->Wallet()->FindEntryByTitle(CLV_String("Bank")) != nullptr);
  document->Wallet()->FindEntryByTitle(CLV_String("Bank"))->SetField(kLVFieldUserName, CLV_String("changed"));
  document->SetModifiedFlag();

  // A key anywhere: here one typed into the search box, which changes nothing else.
  MoveTo(119 * kSecond);
  QTest::keyClick(FrameOf(document)->SearchBox()->Edit(), Qt::Key_A);
  ASSERT_TRUE(ExpireAt(120 * kSecond));
  Flush();
  EXPECT_FALSE(App()->QuitPosted());
  EXPECT_EQ(App()->WalletTemplate()->Documents().size(), 1u);
  // The rest of the new two minutes.
  EXPECT_EQ(Idle().Timer().interval(), 119000);

  ASSERT_TRUE(ExpireAt(239 * kSecond));
  Flush();
  EXPECT_TRUE(App()->QuitPosted());
  EXPECT_TRUE(App()->WalletTemplate()->Documents().empty());
  EXPECT_TRUE(Driver().Unexpected().empty()) << Driver().Unexpected().front().toStdString();
  EXPECT_FALSE(QFileInfo::exists(ClockvalewinDoc::LockFolderPath(path)));
  // Saved on the way out.
  const QByteArray bytes = ReadFileBytes(path);
  CLV_MemoryBlock block(bytes.constData(), static_cast<uint32_t>(bytes.size()));
  CLV_Document reread;
  reread.SetPassword(CLV_String("pw"));
  ASSERT_EQ(reread.ReadFromBlock(block), 0);
  ASSERT_NE(reread.FindEntryByTitle(CLV_String("Bank")), nullptr);
  EXPECT_EQ(reread.FindEntryByTitle(CLV_String("Bank"))->UserName().ToStdString(), "changed");
}

TEST_F(IdleExitTest, AMouseMoveIsNoActivityButAClickIs) {
  ClockvalewinDoc* document = StartWithWallet(WalletPath(QStringLiteral("Home.lockvale4")));
  ASSERT_NE(document, nullptr);
  // A click on the status bar changes nothing but the idle time.
  QWidget* counts = FrameOf(document)->CountsPane();
  MoveTo(100 * kSecond);
  QTest::mouseClick(counts, Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_TRUE(ExpireAt(219 * kSecond));
  Flush();
  EXPECT_FALSE(App()->QuitPosted());
  QTest::mouseMove(ViewOf(document)->Tree()->viewport(), QPoint(20, 20));
  ASSERT_TRUE(ExpireAt(220 * kSecond));
  Flush();
  EXPECT_TRUE(App()->QuitPosted());
}

TEST_F(IdleExitTest, NeverMeansNever) {
  ClockvalewinDoc* document = StartWithWallet(WalletPath(QStringLiteral("Home.lockvale4")), -1);
  ASSERT_NE(document, nullptr);
  ASSERT_TRUE(ExpireAt(int64_t{90} * 24 * 3600 * kSecond));
  Flush();
  EXPECT_FALSE(App()->QuitPosted());
  EXPECT_EQ(App()->WalletTemplate()->Documents().size(), 1u);
}

TEST_F(IdleExitTest, TheEditorsCloseBoxOverItsMessageCancelsItAndTheIdleExitFollowsAtOnce) {
  ClockvalewinDoc* document = StartWithWallet(WalletPath(QStringLiteral("Home.lockvale4")));
  ASSERT_NE(document, nullptr);
  ViewOf(document)->OpenEntry(document->Wallet()->FindEntryByTitle(CLV_String("Mail")), 0);
  ASSERT_EQ(CLVEditEntryView::Editors(*document).size(), 1u);
  CLVEditEntryView* editor = CLVEditEntryView::Editors(*document).front();
  const auto field = [editor](int id) { return editor->findChild<QLineEdit*>(QString::number(id)); };
  ASSERT_NE(field(CLVEditEntryView::kPassword), nullptr);
  field(CLVEditEntryView::kPassword)->setText(QStringLiteral("new-one"));
  field(CLVEditEntryView::kConfirm)->setText(QStringLiteral("new-0ne"));
  MoveTo(10 * kSecond);
  int64_t remainingAfterCloseBox = -1;
  bool messageGone = false;
  // OK with a confirmation that differs says so; the close box is pressed while it is up.
  Driver().Expect([&](QWidget* message) {
    QPointer<QWidget> shown(message);
    editor->GetParentFrame()->close();
    remainingAfterCloseBox = Idle().Remaining();
    QCoreApplication::processEvents();
    messageGone = !shown || !shown->isVisible();
  });
  auto* ok = editor->findChild<QPushButton*>(QString::number(CLVEditEntryView::kOk));
  ASSERT_NE(ok, nullptr);
  ok->click();
  Flush();
  EXPECT_TRUE(Driver().AllDone());
  EXPECT_TRUE(messageGone);
  EXPECT_EQ(remainingAfterCloseBox, CEditEntryFrame::kIdleExitAfterDialogMs);
  ASSERT_EQ(CLVEditEntryView::Editors(*document).size(), 1u) << "the editor stays";
  // The exit that follows asks the editor about its change; No lets it go.
  Driver().Expect(ModalDriver::No());
  ASSERT_TRUE(ExpireAt(10 * kSecond + CEditEntryFrame::kIdleExitAfterDialogMs));
  Flush();
  EXPECT_TRUE(Driver().AllDone());
  EXPECT_TRUE(App()->QuitPosted());
}

TEST_F(IdleExitTest, ASecondExitRequestDuringTheExitIsLoggedOnceAndTheProgramExitsOnce) {
  SetRegistryValue("Logging", 2);
  const QString path = WalletPath(QStringLiteral("Home.lockvale4"));
  ClockvalewinDoc* document = StartWithWallet(path);
  ASSERT_NE(document, nullptr);
  document->SetModifiedFlag();
  int exits = 0;
  QObject::connect(App()->TrayFrame(), &QObject::destroyed, [&exits] { ++exits; });
  // The save question of the exit is up when the user chooses Exit again.
  Driver().Expect([this](QWidget* modal) {
    App()->OnAppExit();
    ModalDriver::PressNo(modal);
  });
  App()->OnAppExit();
  Flush();
  EXPECT_TRUE(Driver().AllDone());
  EXPECT_TRUE(App()->QuitPosted());
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(LogLinesContaining(QStringLiteral("Attempt to re-enter OnAppExit")), 1);
}

TEST_F(IdleExitTest, TheIdleHookRunsWhenTheLoopHasNothingToDoButNotDuringTheExit) {
  ClockvalewinDoc* document = StartWithWallet(WalletPath(QStringLiteral("Home.lockvale4")));
  ASSERT_NE(document, nullptr);
  int runs = 0;
  bool ranDuringExit = false;
  App()->AddIdleHandler([&] {
    ++runs;
    ranDuringExit = ranDuringExit || App()->ExitInProgress();
  });
  RunEventLoopFor(30);
  EXPECT_GT(runs, 0);
  // The exit's save question waits in its own loop, which becomes idle too.
  document->SetModifiedFlag();
  Driver().Expect([&runs](QWidget* modal) {
    runs = 0;
    RunEventLoopFor(30);
    ModalDriver::PressNo(modal);
  });
  App()->OnAppExit();
  Flush();
  EXPECT_TRUE(App()->QuitPosted());
  EXPECT_FALSE(ranDuringExit);
}
