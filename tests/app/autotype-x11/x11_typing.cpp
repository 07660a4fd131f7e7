// Typing into another program on a real X display: the keys reach a Qt login form of another
// process, which says what arrived. Characters the layout lacks go through a lent key; Tab moves
// on to the password field and Enter submits. The Ctrl gesture is made with xdotool.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <atomic>

#include "LoginForm.h"
#include "ShellWorld.h"
#include "WalletFiles.h"
#include "WalletWindowDriver.h"
#include "platform/X11KeyboardSynthesizer.h"
#include "ui/CAutoTypeDlg.h"
#include "ui/ClockvalewinDoc.h"
#include "ui/ClockvalewinView.h"
#include "ui/LVAutoTyper.h"
#include "ui/LVCommands.h"
#include "ui/LVCtrlWatcher.h"

namespace {

bool Xdotool(const QStringList& arguments) {
  return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

class X11TypingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    keyboard_ = X11KeyboardSynthesizer::Open(nullptr);
    ASSERT_NE(keyboard_, nullptr) << "no X display";
    ASSERT_TRUE(form_.Start());
    ASSERT_TRUE(keyboard_->BringToFront(form_.Window()));
  }
  int Type(const std::u16string& userName, const std::u16string& password) {
    LVAutoTyper typer(*keyboard_, CLV_Clock::Real());
    LVAutoTypeOptions options;
    return typer.Type(0, form_.Window(), userName, password, options);
  }

  std::unique_ptr<X11KeyboardSynthesizer> keyboard_;
  LoginForm form_;
};

TEST_F(X11TypingTest, ShiftedCharactersAndCharactersOffTheLayoutArriveExactlyOnceInTheirFields) {
  ASSERT_EQ(keyboard_->ForegroundWindow(), form_.Window());
  const std::u16string userName = u"Zed_Q!~ a@B#{}|:\"<>?$%^&*()+`";
  const std::u16string password = u"\u00E9\u20AC\u00DF\u4E2D\U0001F600x\u00E9";
  ASSERT_EQ(Type(userName, password), LVAutoTyper::kCompleted);
  const QString expectedPassword = QString::fromStdU16String(password);
  ASSERT_TRUE(form_.WaitFor([&] { return form_.Password() == expectedPassword; }))
      << form_.Password().toStdString();
  EXPECT_EQ(form_.User(), QString::fromStdU16String(userName));
  EXPECT_EQ(form_.Focus().value(form_.Focus().size() - 1), QStringLiteral("password")) << "Tab moved on";
  EXPECT_EQ(form_.Submits(), 0);
  // Every lent key was given back: the characters are again off the layout.
  const KeyboardSynthesizer::Layout layout = keyboard_->CurrentLayout();
  EXPECT_NE(keyboard_->MapCharacter(U'\u20AC', layout).borrowedSymbol, 0u);
}

TEST_F(X11TypingTest, ThePilcrowSubmitsTheForm) {
  ASSERT_EQ(Type(u"alice", u"s3cret\u00B6"), LVAutoTyper::kCompleted);
  ASSERT_TRUE(form_.WaitFor([&] { return form_.Submits() == 1; }));
  EXPECT_EQ(form_.User(), QStringLiteral("alice"));
  EXPECT_EQ(form_.Password(), QStringLiteral("s3cret"));
}

TEST(X11CtrlGestureTest, CtrlAloneHeldAndReleasedTriggersAndCtrlCNever) {
  std::atomic<int> gestures{0};
  LVCtrlWatcher watcher(X11KeyboardSynthesizer::Open(nullptr), [&] { ++gestures; });
  QTest::qWait(200);
  // Each gesture is one xdotool run (its own "sleep" makes the pauses), so that the time a busy
  // machine takes to start a process never lengthens a press.
  const auto gesture = [&](const QStringList& steps, int expected) {
    EXPECT_TRUE(Xdotool(steps));
    for (int i = 0; i < 100 && gestures.load() < expected; ++i) QTest::qWait(20);
    QTest::qWait(300);
    return gestures.load();
  };
  EXPECT_EQ(gesture({"keydown", "ctrl", "sleep", "0.5", "keyup", "ctrl"}, 1), 1)
      << "Ctrl held for half a second";
  EXPECT_EQ(gesture({"keydown", "ctrl", "sleep", "0.4", "key", "c", "sleep", "0.1", "keyup", "ctrl"}, 1), 1)
      << "Ctrl+C";
  EXPECT_EQ(gesture({"keydown", "ctrl", "sleep", "0.08", "keyup", "ctrl"}, 1), 1) << "a short press";
  EXPECT_EQ(gesture({"keydown", "ctrl", "sleep", "0.5", "keyup", "ctrl"}, 2), 2) << "and again";
}

class X11AutoTypeWindowTest : public ShellWorld, protected WalletWindowDriver {};

TEST_F(X11AutoTypeWindowTest, TheUserClicksIntoTheFormHoldsCtrlAndTheFormGetsTheCredentials) {
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  const QString path = WalletPath(QStringLiteral("Home.lockvale4"));
  ASSERT_TRUE(WriteWallet(path, "pw",
                          {{"Shop",
                            "b\xC3\xBC"
                            "yer",
                            "\xE2\x82\xAC-pass\xE4\xB8\xAD\xC2\xB6", ""}}));
  StartApp();
  Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("pw")));
  auto* document = qobject_cast<ClockvalewinDoc*>(App()->OpenDocumentFile(path));
  ASSERT_NE(document, nullptr);
  LoginForm form;
  ASSERT_TRUE(form.Start());

  Select(document, {QStringLiteral("Shop")});
  Command(document, ID_AUTO_TYPE);
  CAutoTypeDlg* window = CAutoTypeDlg::Current();
  ASSERT_NE(window, nullptr);
  QTest::qWait(300);
  // The user clicks into the form: it takes the focus and the window follows it.
  ASSERT_TRUE(Xdotool({"windowfocus", "--sync", QString::number(form.Window())}));
  ASSERT_TRUE(form.WaitFor([&] { return window->Target() == form.Window(); }));
  EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral(" Login form")))
      << window->windowTitle().toStdString();

  ASSERT_TRUE(Xdotool({"keydown", "ctrl", "sleep", "0.5", "keyup", "ctrl"}));
  ASSERT_TRUE(form.WaitFor([&] { return form.Submits() == 1; }, 10000));
  EXPECT_EQ(form.User(), QStringLiteral("b\u00FCyer"));
  EXPECT_EQ(form.Password(), QStringLiteral("\u20AC-pass\u4E2D"));
  EXPECT_EQ(CAutoTypeDlg::Current(), nullptr) << "typing completed closes the window";
}

}  // namespace
