// The auto-type window on a real wallet when the desktop portal types: what the window says, its
// OK button, "lockvalewin --auto-type" typing into the window in front through the real
// xdg-desktop-portal front end, and a refused portal. What this leaves untested is listed in
// portal_typing.cpp.

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "PortalBus.h"
#include "ShellWorld.h"
#include "WalletFiles.h"
#include "WalletWindowDriver.h"
#include "framework/CLVStrings.h"
#include "platform/PortalKeyboardSynthesizer.h"
#include "support/TestClock.h"
#include "ui/CAutoTypeDlg.h"
#include "ui/LVAutoTypeStringIds.h"
#include "ui/LVCommands.h"

namespace {

const std::vector<WalletEntrySpec> kEntries = {
    {"Bank", "customer-17", "b4nk", "", ""},
    {"Mail", "[:Bank:]", "m\u00e4\u20ac\U0001D11E\u00b6", "", ""},
};

class PortalAutoTypeWindowTest : public ShellWorld, protected WalletWindowDriver {
 protected:
  void SetUp() override {
    ShellWorld::SetUp();
    if (!bus_.Ready()) GTEST_SKIP() << "no portal front end to test against: " << bus_.Why().toStdString();
    KeyboardSynthesizer::SetFactory([this](KeyboardSynthesizer::Unavailable* why) {
      PortalKeyboardSynthesizer::Options options;
      options.bus = bus_.Client();
      // The front end here offers version 1 (see portal_typing.cpp).
      options.minimumVersion = 1;
      options.permissionTimeout = std::chrono::milliseconds(5000);
      std::unique_ptr<KeyboardSynthesizer> opened = PortalKeyboardSynthesizer::Open(options, why);
      return opened;
    });
    CAutoTypeDlg::SetClock(&clock_);
    const QString path = WalletPath(QStringLiteral("Home.lockvale4"));
    ASSERT_TRUE(WriteWallet(path, "pw", kEntries));
    StartApp();
    Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("pw")));
    document_ = qobject_cast<ClockvalewinDoc*>(App()->OpenDocumentFile(path));
    ASSERT_NE(document_, nullptr);
  }
  void TearDown() override {
    if (CAutoTypeDlg::Current() != nullptr) CAutoTypeDlg::Current()->close();
    Flush();
    ShellWorld::TearDown();
    CAutoTypeDlg::SetClock(nullptr);
    KeyboardSynthesizer::SetFactory({});
  }
  CAutoTypeDlg* OpenFor(const char* title) {
    Select(document_, {QString::fromUtf8(title)});
    Command(document_, ID_AUTO_TYPE);
    return CAutoTypeDlg::Current();
  }

  PortalBus bus_;
  TestClock clock_;
  ClockvalewinDoc* document_ = nullptr;
};

TEST_F(PortalAutoTypeWindowTest, TheBoundKeyTypesIntoTheWindowInFrontAndTheWindowSaysWhyOkIsOff) {
  CAutoTypeDlg* window = OpenFor("Mail");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->ControlAs<QLabel>(CAutoTypeDlg::kInstructions)->text(),
            LVString(IDS_AUTO_TYPE_INSTRUCTIONS_PORTAL));
  EXPECT_EQ(window->ControlAs<QLabel>(CAutoTypeDlg::kInstructions)->textFormat(), Qt::PlainText);
  EXPECT_FALSE(window->ControlAs<QPushButton>(CAutoTypeDlg::kOK)->isEnabled());

  // The user is in another window (the wallet's here) when pressing the key: what
  // "lockvalewin --auto-type" does in the running program then.
  QWidget* other = window->parentWidget();
  ASSERT_NE(other, nullptr);
  other->activateWindow();
  // Offscreen windows are always active: only a platform with activation waits for it.
  static_cast<void>(QTest::qWaitFor([other] { return QApplication::activeWindow() == other; }, 5000));
  CAutoTypeDlg::TypeIntoWindowInFront();
  EXPECT_EQ(window->windowTitle(), LVString(IDS_AUTO_TYPE_CAPTION))
      << "no title is made up for the window in front";
  const std::vector<int32_t> expected = {
      XKB_KEY_c, XKB_KEY_u,          XKB_KEY_s,        XKB_KEY_t,  XKB_KEY_o,     XKB_KEY_m,
      XKB_KEY_e, XKB_KEY_r,          XKB_KEY_minus,    XKB_KEY_1,  XKB_KEY_7,     XKB_KEY_Tab,
      XKB_KEY_m, XKB_KEY_adiaeresis, XKB_KEY_EuroSign, 0x0101D11E, XKB_KEY_Return};
  QElapsedTimer waited;
  waited.start();
  while (bus_.Backend().Recorded().keys.size() < 2 * expected.size() && waited.elapsed() < 10000)
    QTest::qWait(10);
  std::vector<int32_t> pressed;
  for (const PortalBackend::Key& key : bus_.Backend().Recorded().keys) {
    if (key.state == 1) pressed.push_back(key.keysym);
  }
  EXPECT_EQ(pressed, expected);
  Flush();
  EXPECT_EQ(CAutoTypeDlg::Current(), nullptr) << "completed typing closes the window";
}

TEST_F(PortalAutoTypeWindowTest, ARefusedPortalSaysSoAndOpensNoWindow) {
  PortalBackend::Answers refuse;
  refuse.start = 1;
  bus_.Backend().SetAnswers(refuse);
  Driver().Expect(ModalDriver::Ok());
  EXPECT_EQ(OpenFor("Bank"), nullptr);
  Flush();
  ASSERT_EQ(Driver().MessageTexts().size(), 1u);
  EXPECT_EQ(Driver().MessageTexts().back(), LVString(IDS_AUTO_TYPE_PORTAL_REFUSED));
}

}  // namespace

namespace {

// The window in front is this window while it is the active one: the bound key pressed there
// types nothing. Only a platform with real activation shows it (offscreen windows are always
// active): the test runs under Qt's minimal platform, and skips elsewhere.
TEST_F(PortalAutoTypeWindowTest, TheKeyPressedWhileTheAutoTypeWindowIsActiveTypesNothing) {
  if (QGuiApplication::platformName() != QLatin1String("minimal")) {
    GTEST_SKIP() << "needs window activation (QT_QPA_PLATFORM=minimal)";
  }
  CAutoTypeDlg* window = OpenFor("Bank");
  ASSERT_NE(window, nullptr);
  // The user was in another window (the wallet's here) and came back to the auto-type window.
  QWidget* other = window->parentWidget();
  ASSERT_NE(other, nullptr);
  other->activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([other] { return QApplication::activeWindow() == other; }, 5000));
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }, 5000));

  CAutoTypeDlg::TypeIntoWindowInFront();
  QTest::qWait(200);
  EXPECT_TRUE(bus_.Backend().Recorded().keys.empty());
  EXPECT_EQ(CAutoTypeDlg::Current(), window);
}

}  // namespace
