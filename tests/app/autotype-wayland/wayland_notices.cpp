// The program as a native Wayland program under a headless sway, where the desktop lacks things
// an X desktop has: without a tray host the missing icon is said once, plainly. The program's part runs in a
// copy of this test program started on sway's Wayland display (the tests' own runs offscreen), which reports
// through its exit status.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTest>

#include "OnSway.h"
#include "ShellWorld.h"
#include "WalletFiles.h"
#include "framework/CLVFrame.h"
#include "framework/CLVStrings.h"
#include "ui/CAppTray.h"
#include "ui/ClockvalewinDoc.h"
#include "ui/ClockvalewinView.h"
#include "ui/LVCommands.h"
#include "ui/LVStringIds.h"

namespace {

TEST(WaylandNoticesTest, WithoutATrayHostTheMissingIconIsSaidOncePlainly) {
  ExpectPassedOnSway("DISABLED_WaylandNativeProgram.WithoutATrayHostTheMissingIconIsSaidOncePlainly");
}

// The program's side: runs only in the copy started on sway (disabled elsewhere, so that the
// test program's own run neither runs nor skips it).
class DISABLED_WaylandNativeProgram : public ShellWorld {
 protected:
  void SetUp() override {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("wayland"));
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

  static QList<QMessageBox*> NoticesSaying(const QString& text) {
    QList<QMessageBox*> notices;
    for (QWidget* window : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(window);
      if (box != nullptr && box->isVisible() && box->text() == text) notices.append(box);
    }
    return notices;
  }

  ClockvalewinDoc* document_ = nullptr;
};

TEST_F(DISABLED_WaylandNativeProgram, WithoutATrayHostTheMissingIconIsSaidOncePlainly) {
  // sway shows no tray icons by itself; nothing else here hosts them.
  ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
  EXPECT_FALSE(App()->TrayFrame()->HasTrayIcon());
  const QString text = LVString(IDS_TRAY_NOT_AVAILABLE);
  ASSERT_FALSE(text.isEmpty());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !NoticesSaying(text).isEmpty(); }, 10000)) << "no notice";
  const QList<QMessageBox*> notices = NoticesSaying(text);
  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(notices.front()->textFormat(), Qt::PlainText);
  EXPECT_FALSE(notices.front()->isModal()) << "nothing waits for it";
  // Asked again in the same run (the notice still up, then answered): not said again.
  App()->TrayFrame()->SayThereIsNoTray();
  QTest::qWait(200);
  EXPECT_EQ(NoticesSaying(text).size(), 1);
  notices.front()->close();
  Flush();
  App()->TrayFrame()->SayThereIsNoTray();
  QTest::qWait(200);
  EXPECT_TRUE(NoticesSaying(text).isEmpty());
}

}  // namespace
