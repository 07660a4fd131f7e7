// The auto-type window on a real wallet with a recording keyboard: opening it from the list, the
// editor and a launch, following the window in front, OK and the Ctrl gesture, its timers, the
// instructions and what it does when keys cannot be typed.

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QWindow>
#include <algorithm>

#include "RecordingKeyboard.h"
#include "ShellWorld.h"
#include "TimerExpiry.h"
#include "UrlCatcher.h"
#include "WalletFiles.h"
#include "WalletWindowDriver.h"
#include "app/CRegistrySettings.h"
#include "framework/CLVStrings.h"
#include "ui/CAutoTypeDlg.h"
#include "ui/CLVEditEntryView.h"
#include "ui/ClipboardAndLaunch.h"
#include "ui/LVAutoTypeStringIds.h"
#include "ui/LVCommands.h"
#include "wallet/CLV_Document.h"

namespace {

using namespace std::chrono_literals;

// Mail's user name "[:Bank:]" is typed as Bank's user name, and its trailing pilcrow types Enter.
// Paused's password literal is split into two strings because a hex escape takes every following
// hex digit, and "c" and "d" are hex digits.
const std::vector<WalletEntrySpec> kEntries = {
    {"Bank", "customer-17", "b4nk", "https://bank.example.org", ""},
    {"Mail", "[:Bank:]", "m41l\u00B6", "", ""},
    {"Paused", "me",
     "ab\xE2\x88\x9E"
     "cd",
     "", ""},
};

class AutoTypeWindowTest : public ShellWorld, protected WalletWindowDriver {
 protected:
  // ShellWorld::SetUp runs first, then the world is wired to the fixture's clock, front window and
  // title. After that, every keyboard the program asks for is a RecordingKeyboard on this one
  // shared world, unless unavailable_ says otherwise.
  void SetUp() override {
    ShellWorld::SetUp();
    world_->clock = &clock_;
    world_->front = kLoginForm;
    world_->titles[kLoginForm] = QStringLiteral("Sign in - Mail");
    KeyboardSynthesizer::SetFactory(
        [this](KeyboardSynthesizer::Unavailable* why) -> std::unique_ptr<KeyboardSynthesizer> {
          // The factory reports the reason through `why` and hands out no keyboard, which is how
          // the unavailable cases are staged.
          if (unavailable_ != KeyboardSynthesizer::Unavailable::kNone) {
            *why = unavailable_;
            return nullptr;
          }
          return std::make_unique<RecordingKeyboard>(world_);
        });
    // Puts the window's waits on the test clock, so the 400 ms before the first key is exact and
    // no real time passes.
    CAutoTypeDlg::SetClock(&clock_);
    const QString path = WalletPath(QStringLiteral("Home.lockvale4"));
    ASSERT_TRUE(WriteWallet(path, "pw", kEntries));
    StartApp();
    Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("pw")));
    document_ = qobject_cast<ClockvalewinDoc*>(App()->OpenDocumentFile(path));
    ASSERT_NE(document_, nullptr);
  }
  // A window still open is closed and the posted events are flushed before the shell is torn down.
  // The clock and the factory are removed only after that.
  void TearDown() override {
    if (CAutoTypeDlg::Current() != nullptr) CAutoTypeDlg::Current()->close();
    Flush();
    ShellWorld::TearDown();
    CAutoTypeDlg::SetClock(nullptr);
    KeyboardSynthesizer::SetFactory({});
  }

  // Runs Auto-Type on the entry; with `clickIntoForm` the user then clicks into the login form
  // and the window's next look finds it in front.
  CAutoTypeDlg* OpenFor(const char* title, bool clickIntoForm = true) {
    // Returns nullptr when the command opened no window. ExpireNow runs the track timer's look at
    // once, so the window in front becomes the target without a 250 ms wait.
    Select(document_, {QString::fromUtf8(title)});
    Command(document_, ID_AUTO_TYPE);
    CAutoTypeDlg* window = CAutoTypeDlg::Current();
    if (window != nullptr && clickIntoForm) ExpireNow(window->TrackTimer());
    return window;
  }
  CLV_PasswordData* Entry(const char* title) const {
    return document_->Wallet()->FindEntryByTitle(CLV_String(title));
  }
  // Converts each typed code point to UTF-8 through QString, so Tab and Enter appear as "\t" and
  // "\r".
  std::string TypedText() const {
    std::string text;
    for (const TypedKey& key : TypedKeys(world_->events, clock_.Elapsed())) {
      QString one = QString::fromUcs4(&key.character, 1);
      text += one.toStdString();
    }
    return text;
  }
  static QPushButton* Button(CAutoTypeDlg* window, int id) { return window->ControlAs<QPushButton>(id); }

  static constexpr KeyboardSynthesizer::WindowId kLoginForm = 4711;
  std::shared_ptr<KeyboardWorld> world_ = std::make_shared<KeyboardWorld>();
  TestClock clock_;
  // kNone lets the factory hand out keyboards; the tests that need a refusal set another value.
  KeyboardSynthesizer::Unavailable unavailable_ = KeyboardSynthesizer::Unavailable::kNone;
  ClockvalewinDoc* document_ = nullptr;
};

TEST_F(AutoTypeWindowTest, OkTypesTheResolvedValuesIntoTheWindowInFrontAndCloses) {
  CAutoTypeDlg* window = OpenFor("Mail");
  ASSERT_NE(window, nullptr);
  QPointer<CAutoTypeDlg> alive(window);
  // The Cancel button is off while keys go out.
  std::vector<bool> cancelWhileTyping;
  // onKey runs during each key event with the world locked, so it sees Cancel's enabled state at
  // the moment the key goes out.
  world_->onKey = [&](const KeyEvent&) {
    cancelWhileTyping.push_back(Button(window, CAutoTypeDlg::kCancel)->isEnabled());
  };

  // Typing runs on the test clock, so all events are recorded by the time the click returns.
  QTest::mouseClick(Button(window, CAutoTypeDlg::kOK), Qt::LeftButton);
  EXPECT_EQ(world_->broughtToFront, std::vector<KeyboardSynthesizer::WindowId>{kLoginForm});
  // The reference resolves to Bank's user name; the pilcrow ends the password with Enter.
  EXPECT_EQ(TypedText(), "customer-17\tm41l\r");
  ASSERT_FALSE(world_->events.empty());
  EXPECT_EQ(world_->events.front().at, 400ms) << "the target gets 400 ms to come forward";
  EXPECT_EQ(std::count(cancelWhileTyping.begin(), cancelWhileTyping.end(), true), 0);
  // Closing takes effect only once the pending events run, so the pointer is checked after Flush.
  Flush();
  EXPECT_TRUE(alive.isNull()) << "completed typing closes the window";
  EXPECT_EQ(CAutoTypeDlg::Current(), nullptr);
}

TEST_F(AutoTypeWindowTest, WithoutATargetYetOkTypesNothingAndAClosedWindowIgnoresALateGesture) {
  // Without the click, the track timer has not run, so Target is still 0 and OK has nothing to
  // type into.
  CAutoTypeDlg* window = OpenFor("Bank", false);
  ASSERT_NE(window, nullptr);
  QTest::mouseClick(Button(window, CAutoTypeDlg::kOK), Qt::LeftButton);
  EXPECT_TRUE(world_->events.empty()) << "not into this window itself";
  EXPECT_EQ(CAutoTypeDlg::Current(), window);

  // The look now finds the login form, so a gesture would have a target. Cancel then closes the
  // window first.
  ASSERT_TRUE(ExpireNow(window->TrackTimer()));
  QPointer<CAutoTypeDlg> alive(window);
  QTest::mouseClick(Button(window, CAutoTypeDlg::kCancel), Qt::LeftButton);
  // Called directly on the still-existing object, standing in for a trigger delivered after
  // Cancel.
  window->OnOK();  // a gesture queued before the close
  EXPECT_TRUE(world_->events.empty());
  Flush();
  EXPECT_TRUE(alive.isNull());
}

// With access dates recorded, opening sets Bank's accessed time but leaves the document
// unmodified. A second Auto-Type request keeps the first window and records nothing for Mail.
TEST_F(AutoTypeWindowTest, OpeningRecordsAnAccessWithoutChangingTheWalletAndASecondRequestIsIgnored) {
  App()->Settings().recordItemAccessDate = true;
  Entry("Bank")->SetAccessed(0);
  document_->SetModifiedFlag(false);
  CAutoTypeDlg* first = OpenFor("Bank");
  ASSERT_NE(first, nullptr);
  EXPECT_NE(Entry("Bank")->Accessed(), 0u);
  EXPECT_FALSE(document_->IsModified());
  Entry("Mail")->SetAccessed(0);
  Select(document_, {QStringLiteral("Mail")});
  Command(document_, ID_AUTO_TYPE);
  EXPECT_EQ(CAutoTypeDlg::Current(), first);
  EXPECT_EQ(Entry("Mail")->Accessed(), 0u) << "the ignored request records nothing";
  QTest::mouseClick(Button(first, CAutoTypeDlg::kOK), Qt::LeftButton);
  EXPECT_EQ(TypedText(), "customer-17\tb4nk") << "the first entry's values";
}

// The password stops after five keys, "me\tab". The window stays with Cancel enabled and keeps the
// resume position. The next OK types from there, and its held time follows the delay written to
// the registry after opening: 25 ms, then 40 ms.
TEST_F(AutoTypeWindowTest, ThePauseKeepsTheWindowOpenAndTheNextTriggerResumesWithTheDelaysReadAfresh) {
  CRegistrySettings registry = CRegistrySettings::Read();
  registry.autoFastDelay = 25;
  registry.Write();
  CAutoTypeDlg* window = OpenFor("Paused");
  ASSERT_NE(window, nullptr);
  QTest::mouseClick(Button(window, CAutoTypeDlg::kOK), Qt::LeftButton);
  EXPECT_EQ(window->ResumePosition(), 5);
  EXPECT_EQ(CAutoTypeDlg::Current(), window);
  EXPECT_TRUE(Button(window, CAutoTypeDlg::kCancel)->isEnabled());
  std::vector<TypedKey> typed = TypedKeys(world_->events, clock_.Elapsed());
  ASSERT_EQ(typed.size(), 5u);
  EXPECT_EQ(typed[0].held, 25ms);

  registry.autoFastDelay = 40;
  registry.Write();
  // Cleared so that the second run's keys and timings are read on their own.
  world_->events.clear();
  QTest::mouseClick(Button(window, CAutoTypeDlg::kOK), Qt::LeftButton);
  typed = TypedKeys(world_->events, clock_.Elapsed());
  EXPECT_EQ(TypedText(), "cd");
  ASSERT_EQ(typed.size(), 2u);
  EXPECT_EQ(typed[0].held, 40ms);
}

// With Alt held, the typing case table expects an immediate failure. Here that shows as one
// warning box with the key-failed text, and the window closes without any key sent.
TEST_F(AutoTypeWindowTest, AKeyThatCannotBeTypedIsReportedAndTheWindowCloses) {
  world_->alt = true;
  CAutoTypeDlg* window = OpenFor("Bank");
  ASSERT_NE(window, nullptr);
  QPointer<CAutoTypeDlg> alive(window);
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  // Registered before the click because the box is modal and appears during it. The handler
  // records its icon and presses OK.
  Driver().Expect([&icon](QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) icon = box->icon();
    ModalDriver::PressOk(modal);
  });
  QTest::mouseClick(Button(window, CAutoTypeDlg::kOK), Qt::LeftButton);
  Flush();
  // A failure box shows its warning sign like every other one.
  EXPECT_EQ(icon, QMessageBox::Warning);
  ASSERT_EQ(Driver().MessageTexts().size(), 1u);
  EXPECT_EQ(Driver().MessageTexts()[0], LVString(IDS_AUTO_TYPE_KEY_FAILED));
  EXPECT_EQ(Driver().MessageTitles()[0], LVString(IDS_AUTO_TYPE_MESSAGE_CAPTION));
  EXPECT_TRUE(alive.isNull());
  EXPECT_TRUE(world_->events.empty());
}

// BringToFront is tried once and returns false. The window then sends no keys and reports the same
// failure as a key that cannot be typed.
TEST_F(AutoTypeWindowTest, ATargetThatDoesNotComeForwardGetsNoKeysAndIsReportedAsAFailure) {
  CAutoTypeDlg* window = OpenFor("Bank");
  ASSERT_NE(window, nullptr);
  QPointer<CAutoTypeDlg> alive(window);
  world_->frontRefused = true;
  Driver().Expect(ModalDriver::PressOk);
  QTest::mouseClick(Button(window, CAutoTypeDlg::kOK), Qt::LeftButton);
  Flush();
  EXPECT_EQ(world_->broughtToFront, std::vector<KeyboardSynthesizer::WindowId>{kLoginForm});
  EXPECT_TRUE(world_->events.empty()) << TypedText();
  ASSERT_EQ(Driver().MessageTexts().size(), 1u);
  EXPECT_EQ(Driver().MessageTexts()[0], LVString(IDS_AUTO_TYPE_KEY_FAILED));
  EXPECT_TRUE(alive.isNull());
}

// The caption is the plain auto-type caption until the first look. After it, the caption is
// followed by a space and the front window's title.
TEST_F(AutoTypeWindowTest, TheCaptionFollowsTheWindowInFrontButNotItself) {
  CAutoTypeDlg* window = OpenFor("Bank", false);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), LVString(IDS_AUTO_TYPE_CAPTION));
  EXPECT_EQ(window->Target(), 0u) << "the window the command came from is no target";
  EXPECT_EQ(window->TrackTimer().interval(), 250);
  ASSERT_TRUE(ExpireNow(window->TrackTimer()));
  EXPECT_EQ(window->windowTitle(), LVString(IDS_AUTO_TYPE_CAPTION) + QStringLiteral(" Sign in - Mail"));
  EXPECT_EQ(window->Target(), kLoginForm);

  // When the auto-type window itself is in front, the previous target is kept.
  world_->front = window->winId();
  ASSERT_TRUE(ExpireNow(window->TrackTimer()));
  EXPECT_EQ(window->Target(), kLoginForm) << "its own window never becomes the target";

  // A title of 1100 characters is cut to its first 1023 characters in the caption.
  world_->front = 99;
  world_->titles[99] = QString(1100, u't');
  ASSERT_TRUE(ExpireNow(window->TrackTimer()));
  EXPECT_EQ(window->Target(), 99u);
  EXPECT_EQ(window->windowTitle(), LVString(IDS_AUTO_TYPE_CAPTION) + u' ' + QString(1023, u't'));
}

// When compositorNames is set, the keyboard reports that it cannot see other programs' keys. A
// front window whose id equals this window's winId is then still accepted.
TEST_F(AutoTypeWindowTest, OnWaylandAWindowNamedByTheNumberOfOneOfOursIsStillATarget) {
  // The compositor counts its windows as Qt counts its own: the same number names another program.
  world_->compositorNames = true;
  CAutoTypeDlg* window = OpenFor("Bank", false);
  ASSERT_NE(window, nullptr);
  const KeyboardSynthesizer::WindowId sameNumber = window->winId();
  world_->front = sameNumber;
  world_->titles[sameNumber] = QStringLiteral("Sign in - Forum");
  ASSERT_TRUE(ExpireNow(window->TrackTimer()));
  EXPECT_EQ(window->Target(), sameNumber);
  EXPECT_EQ(window->windowTitle(), LVString(IDS_AUTO_TYPE_CAPTION) + QStringLiteral(" Sign in - Forum"));

  // Its own window is told by its caption.
  world_->front = 77;
  // The front window carries this window's current caption, including " Sign in - Forum", and that
  // caption is what marks it as the window itself.
  world_->titles[77] = window->windowTitle();
  ASSERT_TRUE(ExpireNow(window->TrackTimer()));
  EXPECT_EQ(window->Target(), sameNumber);
}

TEST_F(AutoTypeWindowTest, TheOtherProgramsTitleShowsAsItIs) {
  // Qt would take "[*]" for the place of a modified mark and drop it.
  world_->titles[kLoginForm] = QStringLiteral("Sign in [*] <b>Mail</b> [*][*]");
  CAutoTypeDlg* window = OpenFor("Bank");
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(window->Target(), kLoginForm);
  // winId() makes Qt create the native window, so windowHandle() exists and its title can be read.
  window->winId();
  ASSERT_NE(window->windowHandle(), nullptr);
  EXPECT_EQ(window->windowHandle()->title(),
            LVString(IDS_AUTO_TYPE_CAPTION) + QStringLiteral(" Sign in [*] <b>Mail</b> [*][*]"));
}

TEST_F(AutoTypeWindowTest, ClosesAfterTheSetSecondsUnlessThatIsOff) {
  // Seven seconds gives a close timer of 7000 ms. When that timer expires, the window is gone
  // after Flush.
  App()->Settings().secsClearAutoType = 7;
  CAutoTypeDlg* window = OpenFor("Bank");
  ASSERT_NE(window, nullptr);
  QPointer<CAutoTypeDlg> alive(window);
  EXPECT_EQ(window->CloseTimer().interval(), 7000);
  ASSERT_TRUE(ExpireNow(window->CloseTimer()));
  Flush();
  EXPECT_TRUE(alive.isNull());

  // -1 leaves the close timer off. Cancel then closes the window without typing.
  App()->Settings().secsClearAutoType = -1;
  window = OpenFor("Bank");
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->CloseTimer().isActive());
  QTest::mouseClick(Button(window, CAutoTypeDlg::kCancel), Qt::LeftButton);
  Flush();
  EXPECT_EQ(CAutoTypeDlg::Current(), nullptr);
  EXPECT_TRUE(world_->events.empty());
}

TEST_F(AutoTypeWindowTest, LooksTheWayItShouldAndFoldsItsInstructions) {
  CAutoTypeDlg* window = OpenFor("Bank");
  ASSERT_NE(window, nullptr);
  // The opacity is 242 of 255 steps.
  EXPECT_EQ(window->windowOpacity(), 242 / 255.0);
  EXPECT_EQ(window->palette().color(QPalette::Window), QColor(0, 0, 128));
  auto* text = window->ControlAs<QLabel>(CAutoTypeDlg::kInstructions);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->palette().color(QPalette::WindowText), QColor(Qt::white));
  EXPECT_EQ(text->text(), LVString(IDS_AUTO_TYPE_INSTRUCTIONS));
  QPushButton* toggle = Button(window, CAutoTypeDlg::kToggle);
  // Measured unfolded first, so the folded heights are compared against it.
  const int expanded = window->height();
  const int textTop = text->geometry().top();
  QTest::mouseClick(toggle, Qt::LeftButton);
  EXPECT_FALSE(window->InstructionsShown());
  EXPECT_EQ(toggle->text(), QStringLiteral(">"));
  // Cut at the top of the instructions, or lower where the buttons' row needs more.
  EXPECT_GE(window->height(), textTop);
  EXPECT_LT(window->height(), expanded);
  EXPECT_LE(window->height(), std::max(textTop, window->layout()->sizeHint().height()));
  QTest::mouseClick(toggle, Qt::LeftButton);
  EXPECT_EQ(toggle->text(), QStringLiteral("V"));
  EXPECT_EQ(window->height(), expanded);
  window->close();
  Flush();

  // Opened with the instructions off, the window starts folded and shorter than the unfolded
  // height measured above.
  App()->Settings().autoTypeShowInstructions = false;
  window = OpenFor("Bank");
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->InstructionsShown());
  EXPECT_LT(window->height(), expanded);
}

// Folded, the window keeps its buttons whole; unfolded, every line of the instructions shows,
// also in a window that opened folded.
TEST_F(AutoTypeWindowTest, FoldedTheButtonsStayWholeAndUnfoldedEveryLineOfTheInstructionsShows) {
  // Both ways of reaching the folded state are checked: folding with the button, and opening
  // already folded.
  for (const bool startFolded : {false, true}) {
    SCOPED_TRACE(startFolded ? "opened folded" : "folded by the button");
    App()->Settings().autoTypeShowInstructions = !startFolded;
    CAutoTypeDlg* window = OpenFor("Bank");
    ASSERT_NE(window, nullptr);
    // Shown and waited for until exposed, so the geometries checked below are laid out and real.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QPushButton* toggle = Button(window, CAutoTypeDlg::kToggle);
    if (!startFolded) QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_FALSE(window->InstructionsShown());
    // Lets the layout apply the new size before the buttons are measured.
    QCoreApplication::processEvents();
    for (int id : {CAutoTypeDlg::kOK, CAutoTypeDlg::kCancel, CAutoTypeDlg::kToggle}) {
      QPushButton* button = Button(window, id);
      EXPECT_GE(button->height(), button->sizeHint().height()) << "button " << id << " is squashed";
      EXPECT_LE(button->geometry().bottom(), window->height()) << "button " << id << " is cut off";
    }
    QTest::mouseClick(toggle, Qt::LeftButton);
    QCoreApplication::processEvents();
    auto* text = window->ControlAs<QLabel>(CAutoTypeDlg::kInstructions);
    ASSERT_TRUE(text->isVisible());
    // heightForWidth gives the height that all wrapped lines need at the label's current width.
    EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "lines of the instructions are cut off";
    EXPECT_LE(text->geometry().bottom(), window->height());
    window->close();
    Flush();
  }
}

TEST_F(AutoTypeWindowTest, CtrlAloneHeldAndReleasedTypesButCtrlWithAKeyNever) {
  CAutoTypeDlg* window = OpenFor("Bank");
  ASSERT_NE(window, nullptr);
  // Polls up to 200 times at 10 ms, about two seconds, while Qt events keep running.
  const auto wait = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 200 && !done(); ++i) {
      QTest::qWait(10);
    }
  };
  // Taken under the world's lock because the keyboard's NextKeyChange pops the deque under the
  // same mutex.
  const auto drained = [&] {
    std::lock_guard<std::mutex> guard(world_->lock);
    return world_->changes.empty();
  };
  {
    std::lock_guard<std::mutex> guard(world_->lock);
    // Ctrl is held for 600 ms with C pressed inside, then pressed alone for only 100 ms. Neither
    // may type.
    world_->changes = {
        {0ms, KeyboardWorld::kLeftControl, true},    {300ms, KeyboardWorld::kKeyC, true},
        {320ms, KeyboardWorld::kKeyC, false},        {600ms, KeyboardWorld::kLeftControl, false},
        {1000ms, KeyboardWorld::kLeftControl, true}, {1100ms, KeyboardWorld::kLeftControl, false}};
  }
  wait(drained);
  // An empty deque means only that every change was taken, so a short extra wait lets the last
  // release be handled.
  QTest::qWait(50);
  EXPECT_TRUE(world_->events.empty()) << "Ctrl+C and a short Ctrl press type nothing";
  EXPECT_EQ(CAutoTypeDlg::Current(), window);

  {
    std::lock_guard<std::mutex> guard(world_->lock);
    // Ctrl alone is held for 500 ms and released. This types Bank's values and closes the window.
    world_->changes = {{2000ms, KeyboardWorld::kLeftControl, true},
                       {2500ms, KeyboardWorld::kLeftControl, false}};
  }
  wait([&] { return CAutoTypeDlg::Current() == nullptr; });
  EXPECT_EQ(TypedText(), "customer-17\tb4nk");
}

// The editor's unsaved user name "[:Paused:]-typed" is typed as "me-typed", while the wallet keeps
// "customer-17".
TEST_F(AutoTypeWindowTest, TheEditorTypesTheValuesItShowsUnsaved) {
  Select(document_, {QStringLiteral("Bank")});
  Command(document_, ID_OPEN_ENTRY);
  const std::vector<CLVEditEntryView*> editors = CLVEditEntryView::Editors(*document_);
  ASSERT_EQ(editors.size(), 1u);
  CLVEditEntryView* editor = editors.front();
  auto* userName = editor->findChild<QLineEdit*>(QString::number(CLVEditEntryView::kUserName));
  ASSERT_NE(userName, nullptr);
  userName->setText(QStringLiteral("[:Paused:]-typed"));
  CLVFrame* frame = editor->GetParentFrame();
  ASSERT_TRUE(frame->UpdateCommand(ID_AUTO_TYPE).enabled);
  // Routed from the editor's frame, so the values come from the editor, not from the list
  // selection.
  ASSERT_TRUE(frame->RouteCommand(ID_AUTO_TYPE));
  CAutoTypeDlg* window = CAutoTypeDlg::Current();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(ExpireNow(window->TrackTimer()));
  QTest::mouseClick(Button(window, CAutoTypeDlg::kOK), Qt::LeftButton);
  EXPECT_EQ(TypedText(), "me-typed\tb4nk");
  EXPECT_EQ(Entry("Bank")->UserName().ToStdString(), "customer-17") << "nothing was saved";
}

// Launching Bank's web address opens the URL and also opens the auto-type window for that entry.
// OK then types Bank's values.
TEST_F(AutoTypeWindowTest, LaunchingTheWebAddressOpensTheWindowForTheEntry) {
  UrlCatcher catcher;
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "Open");
  Select(document_, {QStringLiteral("Bank")});
  Command(document_, ID_LAUNCH_WEB_ADDRESS);
  // Unset right after the command, before the local catcher goes out of scope.
  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  EXPECT_EQ(catcher.urls, QList<QUrl>{QUrl(QStringLiteral("https://bank.example.org"))});
  CAutoTypeDlg* window = CAutoTypeDlg::Current();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(ExpireNow(window->TrackTimer()));
  QTest::mouseClick(Button(window, CAutoTypeDlg::kOK), Qt::LeftButton);
  EXPECT_EQ(TypedText(), "customer-17\tb4nk");
}

TEST_F(AutoTypeWindowTest, WithoutX11TheCommandSaysWhyAndOpensNothing) {
  struct Case {
    KeyboardSynthesizer::Unavailable why;
    uint32_t text;
  };
  size_t messages = 0;
  // Each reason gives its own message and no window. `messages` counts across the cases, since the
  // driver keeps every message text.
  for (const Case& c : {Case{KeyboardSynthesizer::Unavailable::kWaylandOnly, IDS_AUTO_TYPE_NEEDS_X11},
                        Case{KeyboardSynthesizer::Unavailable::kNoDisplay, IDS_AUTO_TYPE_NO_DISPLAY}}) {
    unavailable_ = c.why;
    Driver().Expect(ModalDriver::Ok());
    EXPECT_EQ(OpenFor("Bank"), nullptr);
    Flush();
    ASSERT_EQ(Driver().MessageTexts().size(), ++messages);
    EXPECT_EQ(Driver().MessageTexts().back(), LVString(c.text));
  }
  // A launch did not ask for auto-type: it opens no window and says nothing.
  UrlCatcher catcher;
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "Open");
  Select(document_, {QStringLiteral("Bank")});
  Command(document_, ID_LAUNCH_WEB_ADDRESS);
  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  Flush();
  EXPECT_EQ(catcher.urls.size(), 1);
  EXPECT_EQ(CAutoTypeDlg::Current(), nullptr);
  EXPECT_EQ(Driver().MessageTexts().size(), messages);
  // Unexpected() stays empty only if no modal appeared without a matching Expect.
  EXPECT_TRUE(Driver().Unexpected().empty());
}

}  // namespace
