// The real X clipboard, shared with another program (xclip): what the program copies is there
// for others, marked as a secret, and leaves again after the delay — unless another program has
// copied something since, which stays.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>

#include "ShellWorld.h"
#include "WalletFiles.h"
#include "framework/CLVFrame.h"
#include "ui/CAppTray.h"
#include "ui/ClockvalewinDoc.h"
#include "ui/ClockvalewinView.h"
#include "ui/LVCommands.h"

namespace {

class X11Clipboard : public ShellWorld {
 protected:
  void SetUp() override {
    ShellWorld::SetUp();
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const QString path = WalletPath(QStringLiteral("Home.lockvale4"));
    ASSERT_TRUE(WriteWallet(path, "pw", {{"Bank", "customer-17", "b4nk-pass", ""}}));
    StartApp();
    Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("pw")));
    document_ = qobject_cast<ClockvalewinDoc*>(App()->OpenDocumentFile(path));
    ASSERT_NE(document_, nullptr);
    ASSERT_TRUE(
        qobject_cast<ClockvalewinView*>(document_->Views().front())->SelectTitle(QStringLiteral("Bank")));
  }
  void TearDown() override {
    if (other_.state() != QProcess::NotRunning) {
      other_.kill();
      other_.waitForFinished();
    }
    ShellWorld::TearDown();
  }

  // What another program reads from the clipboard (this process keeps serving it meanwhile).
  static QByteArray Xclip(const QStringList& arguments) {
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), arguments);
    if (!xclip.waitForStarted(5000)) return "<xclip did not start>";
    QElapsedTimer clock;
    clock.start();
    while (xclip.state() != QProcess::NotRunning && clock.elapsed() < 10000) QTest::qWait(10);
    return xclip.readAllStandardOutput();
  }
  static QByteArray ClipboardSeenByOthers() {
    return Xclip({QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
  }

  void CopyPassword() { ASSERT_TRUE(document_->Frames().front()->RouteCommand(ID_COPY_PASSWORD)); }

  ClockvalewinDoc* document_ = nullptr;
  QProcess other_;
};

}  // namespace

TEST_F(X11Clipboard, TheCopiedPasswordIsThereForOthersMarkedSecretAndLeavesAfterTheDelay) {
  App()->Settings().secsClearClipboard = 1;
  CopyPassword();
  EXPECT_EQ(ClipboardSeenByOthers(), QByteArray("b4nk-pass"));
  const QByteArray targets =
      Xclip({QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
             QStringLiteral("-t"), QStringLiteral("TARGETS")});
  EXPECT_TRUE(targets.contains("x-kde-passwordManagerHint")) << targets.toStdString();
  // The delay runs out (brought forward rather than waited for).
  ASSERT_EQ(App()->TrayFrame()->ClipboardTimer().interval(), 1000);
  App()->TrayFrame()->ClipboardTimer().start(0);
  QElapsedTimer clock;
  clock.start();
  while (!ClipboardSeenByOthers().isEmpty() && clock.elapsed() < 10000) QTest::qWait(100);
  EXPECT_TRUE(ClipboardSeenByOthers().isEmpty());
}

TEST_F(X11Clipboard, ClearingLeavesWhatAnotherProgramCopiedSince) {
  App()->Settings().secsClearClipboard = 2;
  CopyPassword();
  ASSERT_EQ(ClipboardSeenByOthers(), QByteArray("b4nk-pass"));
  // Another program copies something; it keeps serving it until someone else takes the clipboard.
  other_.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                         QStringLiteral("-i"), QStringLiteral("-quiet")});
  ASSERT_TRUE(other_.waitForStarted(5000));
  other_.write("copied elsewhere");
  other_.closeWriteChannel();
  QElapsedTimer clock;
  clock.start();
  while (QGuiApplication::clipboard()->text() != QStringLiteral("copied elsewhere") &&
         clock.elapsed() < 10000) {
    QTest::qWait(50);
  }
  ASSERT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("copied elsewhere"));
  // Past the delay (brought forward rather than waited for).
  ASSERT_EQ(App()->TrayFrame()->ClipboardTimer().interval(), 2000);
  App()->TrayFrame()->ClipboardTimer().start(0);
  clock.restart();
  while (App()->TrayFrame()->ClipboardTimer().isActive() && clock.elapsed() < 10000) QTest::qWait(50);
  QTest::qWait(200);
  EXPECT_EQ(ClipboardSeenByOthers(), QByteArray("copied elsewhere"));
  EXPECT_EQ(other_.state(), QProcess::Running);
}
