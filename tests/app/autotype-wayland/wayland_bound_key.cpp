// The trigger as users set it up: a key bound in sway's configuration to run
// `lockvalewin --auto-type`; pressing it (on the seat's keyboard) has the running program type into
// the window in front. Sway runs what a binding names as sway's own user, and the running instance
// serves only its own user's processes in its own runtime folder: the program's part runs as that
// user with sway's runtime folder, as it would in the user's own session (a copy of this test
// program, as sway's user when the test is root).

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <QFileInfo>
#include <QTest>
#include <memory>

#include "LoginForm.h"
#include "OnSway.h"
#include "ShellWorld.h"
#include "WalletFiles.h"
#include "WalletWindowDriver.h"
#include "ui/CAutoTypeDlg.h"
#include "ui/ClockvalewinDoc.h"
#include "ui/LVCommands.h"

namespace {

constexpr xkb_keysym_t kBoundKey = XKB_KEY_F9;

TEST(WaylandBoundKeyTest, TheKeyBoundInSwaysConfigurationTypesIntoTheWindowInFront) {
  const QString program = QStringLiteral(LV_PROGRAM);
  ASSERT_FALSE(program.contains(u' ')) << "sway's exec would split the program's path";
  ExpectPassedOnSway("DISABLED_WaylandBoundKey.TheKeyBoundInSwaysConfigurationTypesIntoTheWindowInFront",
                     {QStringLiteral("bindsym F9 exec %1 --auto-type").arg(program)},
                     OnSwayRun{QStringLiteral("offscreen"), true});
}

// The program's side: runs only in the copy started for sway's user.
class DISABLED_WaylandBoundKey : public ShellWorld, protected WalletWindowDriver {
 protected:
  void SetUp() override {
    ShellWorld::SetUp();
    // The session's runtime folder, where sway's programs look for the running instance: the
    // folder of sway's socket.
    const QString runtime = QFileInfo(qEnvironmentVariable("WAYLAND_DISPLAY")).absolutePath();
    ASSERT_TRUE(QFileInfo(runtime).isDir()) << runtime.toStdString();
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
  }
  void TearDown() override {
    form_.reset();
    ShellWorld::TearDown();
  }

  std::unique_ptr<LoginForm> form_;
};

TEST_F(DISABLED_WaylandBoundKey, TheKeyBoundInSwaysConfigurationTypesIntoTheWindowInFront) {
  const QString path = WalletPath(QStringLiteral("Home.lockvale4"));
  ASSERT_TRUE(WriteWallet(path, "pw", {{"Shop", "b\xC3\xBCyer", "\xE2\x82\xAC-\xD0\x96\xC2\xB6", ""}}));
  StartApp();
  Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("pw")));
  auto* document = qobject_cast<ClockvalewinDoc*>(App()->OpenDocumentFile(path));
  ASSERT_NE(document, nullptr);
  Select(document, {QStringLiteral("Shop")});
  Command(document, ID_AUTO_TYPE);
  CAutoTypeDlg* window = CAutoTypeDlg::Current();
  ASSERT_NE(window, nullptr);

  const QByteArray own = qgetenv("QT_QPA_PLATFORM");
  qputenv("QT_QPA_PLATFORM", "wayland");
  form_ = std::make_unique<LoginForm>();
  const bool started = form_->Start();
  qputenv("QT_QPA_PLATFORM", own);
  ASSERT_TRUE(started);
  ASSERT_TRUE(form_->WaitFor([&] { return window->windowTitle().endsWith(QStringLiteral(" Login form")); }))
      << window->windowTitle().toStdString();

  SeatKeyboard keyboard(qEnvironmentVariable("WAYLAND_DISPLAY"));
  ASSERT_TRUE(keyboard.Ready());
  ASSERT_TRUE(keyboard.Tap(kBoundKey));
  ASSERT_TRUE(form_->WaitFor([&] { return form_->Submits() == 1; }, 20000))
      << "typed: " << form_->User().toStdString() << " / " << form_->Password().toStdString();
  EXPECT_EQ(form_->User(), QStringLiteral("b\u00FCyer"));
  EXPECT_EQ(form_->Password(), QStringLiteral("\u20AC-\u0416"));
  EXPECT_EQ(CAutoTypeDlg::Current(), nullptr) << "typing completed closes the window";
}

}  // namespace
