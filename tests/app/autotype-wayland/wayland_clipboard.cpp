// The clipboard of the program as a native Wayland program under a headless sway, seen by another
// program (wl-paste): the copied password is there, marked secret, and leaves after the delay.
// A Wayland compositor takes a program's clipboard only with the serial of an input event it gave
// that program (a key, a click), and Qt hands it the last one: a copy made before the program had
// any is refused, and only the program itself sees it. The copy here is the user's Ctrl+C on the
// wallet's window, as copies come in use. The program's part runs in a copy of this test program
// on sway's display.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include "OnSway.h"
#include "ShellWorld.h"
#include "WalletFiles.h"
#include "framework/CLVFrame.h"
#include "ui/CAppTray.h"
#include "ui/ClockvalewinDoc.h"
#include "ui/ClockvalewinView.h"

namespace {

TEST(WaylandClipboardTest, TheCopiedPasswordIsThereForOthersMarkedSecretAndLeavesAfterTheDelay) {
  ExpectPassedOnSway(
      "DISABLED_WaylandNativeClipboard.TheCopiedPasswordIsThereForOthersMarkedSecretAndLeavesAfterTheDelay");
}

// What wl-paste says, with its exit code; this program's event loop keeps serving the clipboard
// meanwhile.
struct Pasted {
  int exitCode = -1;
  QByteArray output;
};
Pasted WlPaste(const QStringList& arguments) {
  QProcess paste;
  paste.start(QStringLiteral("wl-paste"), arguments);
  if (!paste.waitForStarted(5000)) return {};
  if (!QTest::qWaitFor([&] { return paste.state() == QProcess::NotRunning; }, 10000)) {
    paste.kill();
    paste.waitForFinished();
    return {};
  }
  return {paste.exitStatus() == QProcess::NormalExit ? paste.exitCode() : -1, paste.readAllStandardOutput()};
}

// The program's side: runs only in the copy started on sway.
class DISABLED_WaylandNativeClipboard : public ShellWorld {
 protected:
  void SetUp() override {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("wayland"));
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("wl-paste")).isEmpty())
        << "wl-paste (wl-clipboard) is not installed";
    ShellWorld::SetUp();
    const QString path = WalletPath(QStringLiteral("Home.lockvale4"));
    ASSERT_TRUE(WriteWallet(path, "pw", {{"Bank", "customer-17", "b4nk-pass", ""}}));
    StartApp();
    Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("pw")));
    document_ = qobject_cast<ClockvalewinDoc*>(App()->OpenDocumentFile(path));
    ASSERT_NE(document_, nullptr);
    ASSERT_TRUE(
        qobject_cast<ClockvalewinView*>(document_->Views().front())->SelectTitle(QStringLiteral("Bank")));
  }

  // Brings the wallet's window in front with the keyboard's focus, as the user's click does: the
  // notice that sway shows no tray icons goes first, so that the keys are the wallet's.
  void FocusWalletWindow() {
    QWidget* frame = document_->Frames().front();
    ASSERT_TRUE(QTest::qWaitFor([] {
      for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(window); box != nullptr && box->isVisible()) box->close();
      }
      return QApplication::activeModalWidget() == nullptr;
    }));
    QProcess swaymsg;
    swaymsg.start(QStringLiteral("swaymsg"),
                  {QStringLiteral("[pid=%1]").arg(getpid()), QStringLiteral("focus")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return swaymsg.state() == QProcess::NotRunning; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([frame] { return QApplication::activeWindow() == frame; }, 10000))
        << "the wallet's window has no focus";
  }

  ClockvalewinDoc* document_ = nullptr;
};

TEST_F(DISABLED_WaylandNativeClipboard, TheCopiedPasswordIsThereForOthersMarkedSecretAndLeavesAfterTheDelay) {
  App()->Settings().secsClearClipboard = 1;
  FocusWalletWindow();
  if (HasFatalFailure()) return;
  SeatKeyboard keyboard(qEnvironmentVariable("WAYLAND_DISPLAY"));
  ASSERT_TRUE(keyboard.Ready());
  ASSERT_TRUE(keyboard.Tap(XKB_KEY_c, true)) << "Ctrl+C";
  ASSERT_TRUE(QTest::qWaitFor(
      [] { return QGuiApplication::clipboard()->text() == QStringLiteral("b4nk-pass"); }, 10000))
      << "the wallet copied nothing";

  // Qt answers for its own clipboard at once; the compositor takes the selection over when it
  // has read Qt's request, a moment later on a busy machine.
  Pasted text;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        text = WlPaste({QStringLiteral("--no-newline")});
        return text.exitCode == 0 && !text.output.isEmpty();
      },
      10000))
      << "no other program finds the copied text";
  EXPECT_EQ(text.output, QByteArray("b4nk-pass"));
  const Pasted types = WlPaste({QStringLiteral("--list-types")});
  EXPECT_TRUE(types.output.split('\n').contains("x-kde-passwordManagerHint")) << types.output.toStdString();

  // The delay runs out (brought forward rather than waited for); then another program finds no
  // text at all.
  ASSERT_EQ(App()->TrayFrame()->ClipboardTimer().interval(), 1000);
  App()->TrayFrame()->ClipboardTimer().start(0);
  Pasted after;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        after = WlPaste({QStringLiteral("--no-newline")});
        return after.exitCode != 0 || after.output.isEmpty();
      },
      10000))
      << after.output.toStdString();
  EXPECT_TRUE(after.output.isEmpty());
}

}  // namespace
