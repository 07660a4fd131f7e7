// Typing into native Wayland programs under a headless sway: the keys come from the program's
// virtual keyboard and reach a Qt login form running on Wayland, which says what arrived; the
// window in front and its title are checked against what sway itself answers. The trigger from
// outside (lockvalewin --auto-type, as a key binding runs it) types through the running
// instance's auto-type window.

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "LoginForm.h"
#include "ShellWorld.h"
#include "SwaySession.h"
#include "WalletFiles.h"
#include "WalletWindowDriver.h"
#include "framework/CLVStrings.h"
#include "platform/WaylandKeyboardSynthesizer.h"
#include "ui/CAutoTypeDlg.h"
#include "ui/ClockvalewinDoc.h"
#include "ui/LVAutoTypeStringIds.h"
#include "ui/LVAutoTyper.h"
#include "ui/LVCommands.h"

namespace {

constexpr char kFormTitle[] = "Login form";

// The keymap the virtual keyboard uploads is compiled by the compositor and by every program it
// types into: each character must come out of its own key, alone, without modifiers.
TEST(WaylandKeymapTest, EveryCharacterIsTheOnlySymbolOfAKeyOfItsOwn) {
  const std::u32string characters = U"aZ1 {\"<\\\u00E4\u20AC\u0416\U0001F600\u4E2D\t\r";
  std::vector<uint32_t> symbols;
  for (char32_t c : characters) {
    symbols.push_back(c == U'\t' ? XKB_KEY_Tab : c == U'\r' ? XKB_KEY_Return : xkb_utf32_to_keysym(c));
  }
  const std::string text = WaylandKeyboardSynthesizer::KeymapFor(symbols);
  const std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context(
      xkb_context_new(XKB_CONTEXT_NO_FLAGS), &xkb_context_unref);
  ASSERT_NE(context, nullptr);
  const std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap(
      xkb_keymap_new_from_string(context.get(), text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                 XKB_KEYMAP_COMPILE_NO_FLAGS),
      &xkb_keymap_unref);
  ASSERT_NE(keymap, nullptr) << text;
  const std::unique_ptr<xkb_state, decltype(&xkb_state_unref)> state(xkb_state_new(keymap.get()),
                                                                     &xkb_state_unref);
  for (size_t i = 0; i < characters.size(); ++i) {
    const xkb_keycode_t key = WaylandKeyboardSynthesizer::kFirstKeyCode + static_cast<xkb_keycode_t>(i);
    const xkb_keysym_t* produced = nullptr;
    ASSERT_EQ(xkb_state_key_get_syms(state.get(), key, &produced), 1) << "character " << i;
    EXPECT_EQ(produced[0], symbols[i]) << "character " << i;
    if (characters[i] != U'\t' && characters[i] != U'\r') {
      EXPECT_EQ(xkb_state_key_get_utf32(state.get(), key), static_cast<uint32_t>(characters[i]))
          << "character " << i;
    }
  }
  // Exactly these keys: none more.
  EXPECT_EQ(xkb_keymap_max_keycode(keymap.get()),
            WaylandKeyboardSynthesizer::kFirstKeyCode + characters.size() - 1);
}

// A login form of another program in front under sway.
class WaylandFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sway_ = std::make_unique<SwaySession>();
    if (!sway_->WhyNot().isEmpty()) GTEST_SKIP() << "no headless sway: " << sway_->WhyNot().toStdString();
    StartForm();
  }
  void StartForm() {
    // The form comes up natively on sway, whatever this test program itself runs on.
    const QByteArray own = qgetenv("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", "wayland");
    form_ = std::make_unique<LoginForm>();
    const bool started = form_->Start();
    qputenv("QT_QPA_PLATFORM", own);
    ASSERT_TRUE(started);
    ASSERT_TRUE(form_->WaitFor([this] { return sway_->FocusedTitle() == QLatin1String(kFormTitle); }))
        << "sway focused " << sway_->FocusedTitle().toStdString();
    // And the form itself knows it: its user name field has the focus.
    ASSERT_TRUE(form_->WaitFor([this] { return !form_->Focus().isEmpty(); }))
        << "the form's field has no focus";
  }
  // Waits until the window in front is the one with this title, as the keyboard sees it.
  KeyboardSynthesizer::WindowId WaitForFront(KeyboardSynthesizer& keyboard, const QString& title) {
    KeyboardSynthesizer::WindowId front = 0;
    form_->WaitFor([&] {
      front = keyboard.ForegroundWindow();
      return front != 0 && keyboard.WindowTitle(front) == title;
    });
    return front;
  }

  // Declared first: sway goes last.
  std::unique_ptr<SwaySession> sway_;
  std::unique_ptr<LoginForm> form_;
};

class WaylandTypingTest : public WaylandFormTest {
 protected:
  void SetUp() override {
    WaylandFormTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    keyboard_ = WaylandKeyboardSynthesizer::Open(nullptr);
    ASSERT_NE(keyboard_, nullptr) << "sway offers a virtual keyboard";
  }
  void TearDown() override { keyboard_.reset(); }

  std::unique_ptr<WaylandKeyboardSynthesizer> keyboard_;
};

TEST_F(WaylandTypingTest, UserNameTabPasswordOffTheLayoutAndEnterArriveExactly) {
  ASSERT_TRUE(keyboard_->ListsWindows());
  const KeyboardSynthesizer::WindowId form = WaitForFront(*keyboard_, QLatin1String(kFormTitle));
  ASSERT_NE(form, 0u) << "the form is in front";
  const std::string userKeymap = keyboard_->UserKeymap();
  ASSERT_FALSE(userKeymap.empty());

  const std::u16string userName = u"b\u00FCyer Q_!";
  const std::u16string password = u"\u00E4\u20AC\u0416\U0001F600x\u00E4\u00B6";
  LVAutoTyper typer(*keyboard_, CLV_Clock::Real());
  ASSERT_EQ(typer.Type(0, form, userName, password, LVAutoTypeOptions{}), LVAutoTyper::kCompleted);

  ASSERT_TRUE(form_->WaitFor([&] { return form_->Submits() == 1; })) << form_->Password().toStdString();
  EXPECT_EQ(form_->User(), QString::fromStdU16String(userName));
  EXPECT_EQ(form_->Password(), QStringLiteral("\u00E4\u20AC\u0416\U0001F600x\u00E4"));
  ASSERT_FALSE(form_->Focus().isEmpty());
  EXPECT_EQ(form_->Focus().last(), QStringLiteral("password")) << "the Tab moved on";
  // The programs are left with the user's keymap, not the run's.
  EXPECT_EQ(keyboard_->UploadedKeymap(), userKeymap);
}

// The first run's first character comes through too: the form took its keyboard when it started,
// from a seat that had one already (under load it once came too late for a keyboard that was the
// seat's first, made just before the run).
TEST_F(WaylandTypingTest, ThePauseMarkStopsTheRunAndTheNextRunResumesAfterIt) {
  const KeyboardSynthesizer::WindowId form = WaitForFront(*keyboard_, QLatin1String(kFormTitle));
  ASSERT_NE(form, 0u);
  LVAutoTyper typer(*keyboard_, CLV_Clock::Real());
  const std::u16string userName = u"abc\u00B6\u221E";
  const std::u16string password = u"\u20ACz";
  ASSERT_EQ(typer.Type(0, form, userName, password, LVAutoTypeOptions{}), 5);
  ASSERT_TRUE(form_->WaitFor([&] { return form_->Submits() == 1; }));
  EXPECT_EQ(form_->User(), QStringLiteral("abc"));
  EXPECT_EQ(form_->Password(), QString());
  ASSERT_EQ(typer.Type(5, form, userName, password, LVAutoTypeOptions{}), LVAutoTyper::kCompleted);
  // No Tab after a user name that ends with the pause: the password goes where the focus is.
  ASSERT_TRUE(form_->WaitFor([&] { return form_->User() == QStringLiteral("abc\u20ACz"); }))
      << form_->User().toStdString();
  EXPECT_EQ(form_->Password(), QString());
}

TEST_F(WaylandTypingTest, TheWindowInFrontAndItsTitleFollowSwayAndActivatingBringsTheFormBack) {
  const KeyboardSynthesizer::WindowId form = WaitForFront(*keyboard_, QLatin1String(kFormTitle));
  ASSERT_NE(form, 0u);
  // A second native program takes the focus.
  QProcess other;
  other.setProgram(QStringLiteral("foot"));
  other.setArguments({QStringLiteral("--log-level=warning"), QStringLiteral("--title=Second window"),
                      QStringLiteral("cat")});
  other.setProcessChannelMode(QProcess::ForwardedChannels);
  other.start();
  ASSERT_TRUE(other.waitForStarted()) << "foot";
  ASSERT_TRUE(form_->WaitFor([&] { return sway_->FocusedTitle() == QStringLiteral("Second window"); }))
      << sway_->FocusedTitle().toStdString();
  const KeyboardSynthesizer::WindowId second = WaitForFront(*keyboard_, QStringLiteral("Second window"));
  EXPECT_NE(second, 0u);
  EXPECT_NE(second, form);

  ASSERT_TRUE(keyboard_->BringToFront(form));
  EXPECT_EQ(sway_->FocusedTitle(), QLatin1String(kFormTitle));
  EXPECT_EQ(keyboard_->ForegroundWindow(), form);
  other.kill();
  other.waitForFinished();
  // A window that has gone cannot come forward: typing for it must not go ahead.
  ASSERT_TRUE(form_->WaitFor([&] {
    keyboard_->ForegroundWindow();
    return keyboard_->WindowTitle(second).isEmpty();
  }));
  EXPECT_FALSE(keyboard_->BringToFront(second));
}

// The program itself, started on a Wayland desktop as a desktop starts it (nothing chooses Qt's
// platform), comes up as a native Wayland program: sway shows its window as one of its own
// (xdg_shell), not one of XWayland's (there is no XWayland here: a start on X11 would fail).
TEST(WaylandStartTest, TheProgramStartsAsANativeWaylandProgram) {
  SwaySession sway;
  if (!sway.WhyNot().isEmpty()) GTEST_SKIP() << "no headless sway: " << sway.WhyNot().toStdString();
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  const QString runtime = home.filePath(QStringLiteral("run"));
  ASSERT_TRUE(QDir().mkpath(runtime));
  QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
  environment.insert(QStringLiteral("HOME"), home.path());
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
  environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
  QProcess program;
  program.setProcessEnvironment(environment);
  program.setProcessChannelMode(QProcess::ForwardedChannels);
  program.start(QStringLiteral(LV_PROGRAM), {});
  ASSERT_TRUE(program.waitForStarted());
  QList<std::pair<QString, QString>> windows;
  QElapsedTimer timer;
  timer.start();
  while (windows.isEmpty() && timer.elapsed() < 20000 && program.state() == QProcess::Running) {
    QTest::qWait(100);
    windows = sway.Windows();
  }
  ASSERT_FALSE(windows.isEmpty()) << "no window of the program came up; exit code " << program.exitCode();
  for (const auto& [title, shell] : windows) {
    EXPECT_EQ(shell, QStringLiteral("xdg_shell")) << title.toStdString();
    EXPECT_TRUE(title.contains(QStringLiteral("Lockvale"))) << title.toStdString();
  }
  program.terminate();
  if (!program.waitForFinished(10000)) {
    program.kill();
    program.waitForFinished();
  }
}

// The running program with an auto-type window open, and the trigger from outside.
class WaylandAutoTypeWindowTest : public ShellWorld, protected WalletWindowDriver {
 protected:
  void SetUp() override {
    ShellWorld::SetUp();
    sway_ = std::make_unique<SwaySession>();
    if (!sway_->WhyNot().isEmpty()) GTEST_SKIP() << "no headless sway: " << sway_->WhyNot().toStdString();
  }
  void TearDown() override {
    form_.reset();
    ShellWorld::TearDown();
    sway_.reset();
  }

  std::unique_ptr<SwaySession> sway_;
  std::unique_ptr<LoginForm> form_;
};

TEST_F(WaylandAutoTypeWindowTest, LockvalewinAutoTypeTypesIntoTheWindowInFront) {
  const QString path = WalletPath(QStringLiteral("Home.lockvale4"));
  ASSERT_TRUE(WriteWallet(path, "pw",
                          {{"Shop",
                            "b\xC3\xBC"
                            "yer",
                            "\xC3\xA4\xE2\x82\xAC\xD0\x96\xF0\x9F\x98\x80\xC2\xB6", ""}}));
  StartApp();
  Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("pw")));
  auto* document = qobject_cast<ClockvalewinDoc*>(App()->OpenDocumentFile(path));
  ASSERT_NE(document, nullptr);
  Select(document, {QStringLiteral("Shop")});
  Command(document, ID_AUTO_TYPE);
  CAutoTypeDlg* window = CAutoTypeDlg::Current();
  ASSERT_NE(window, nullptr);
  // On Wayland no program sees the Ctrl key of others: the window says what to do instead.
  const auto* instructions = window->ControlAs<QLabel>(CAutoTypeDlg::kInstructions);
  ASSERT_NE(instructions, nullptr);
  EXPECT_EQ(instructions->text(), LVString(IDS_AUTO_TYPE_INSTRUCTIONS_WAYLAND));
  EXPECT_TRUE(instructions->text().contains(QStringLiteral("lockvalewin --auto-type")));

  const QByteArray own = qgetenv("QT_QPA_PLATFORM");
  qputenv("QT_QPA_PLATFORM", "wayland");
  form_ = std::make_unique<LoginForm>();
  const bool started = form_->Start();
  qputenv("QT_QPA_PLATFORM", own);
  ASSERT_TRUE(started);
  ASSERT_TRUE(form_->WaitFor([&] { return sway_->FocusedTitle() == QLatin1String(kFormTitle); }));
  // The window follows the window in front and shows its title.
  ASSERT_TRUE(form_->WaitFor([&] { return window->windowTitle().endsWith(QStringLiteral(" Login form")); }))
      << window->windowTitle().toStdString();

  // What a key binding of the compositor runs; this instance's event loop answers it meanwhile.
  QProcess trigger;
  trigger.setProcessChannelMode(QProcess::ForwardedChannels);
  trigger.start(QStringLiteral(LV_PROGRAM), {QStringLiteral("--auto-type")});
  ASSERT_TRUE(form_->WaitFor([&] { return trigger.state() == QProcess::NotRunning; }, 20000));
  EXPECT_EQ(trigger.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(trigger.exitCode(), 0);

  ASSERT_TRUE(form_->WaitFor([&] { return form_->Submits() == 1; }, 10000))
      << form_->Password().toStdString();
  EXPECT_EQ(form_->User(), QStringLiteral("b\u00FCyer"));
  EXPECT_EQ(form_->Password(), QStringLiteral("\u00E4\u20AC\u0416\U0001F600"));
  EXPECT_EQ(CAutoTypeDlg::Current(), nullptr) << "typing completed closes the window";
}

}  // namespace
