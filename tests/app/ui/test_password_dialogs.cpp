// The master-password dialogs check what was typed in a fixed order and tell the user with the
// bundle's messages; the progress window follows its worker's messages.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "ModalDriver.h"
#include "ShellWorld.h"
#include "WalletFiles.h"
#include "framework/CLVCommandIds.h"
#include "framework/CLVStrings.h"
#include "support/ProcessMemory.h"
#include "ui/CAsyncCommDlg.h"
#include "ui/CPasswordDialogs.h"
#include "ui/ClockvalewinDoc.h"
#include "ui/LVStringIds.h"
#include "wallet/CLV_Document.h"

namespace {

// Fixture for the dialog tests. Each test first loads the UI string bundle, so that LVString in
// the assertions yields the same texts the dialogs show. It also keeps a ModalDriver whose queued
// actions answer the modal windows that DoModal opens, in order.
class PasswordDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QString error;
    // If the bundle cannot be read, the ASSERT stops the test here and prints the loader's error
    // text.
    ASSERT_TRUE(CLVStrings::Load(QStringLiteral(LV_UI_BUNDLE), &error)) << error.toStdString();
  }
  // A fresh driver for each case of a table; the fixture's one otherwise.
  ModalDriver& NewDriver() {
    // Replacing driver_ destroys the previous driver, so queued actions and recorded messages from
    // one row of a table never leak into the next. Loops must call this at the top of each row.
    driver_ = std::make_unique<ModalDriver>();
    return *driver_;
  }
  // Created with the fixture, so tests that never call NewDriver still have a driver before their
  // first DoModal.
  std::unique_ptr<ModalDriver> driver_ = std::make_unique<ModalDriver>();
};

// One row of a typed-input table: the three field texts, plus the string ids of the message and
// caption the dialog should show. A message of 0 marks input the dialog accepts silently.
struct TypedCase {
  const char* current;
  const char* password;
  const char* confirm;
  uint32_t message;  // 0: accepted
  uint32_t caption;
};

// Types the texts into the dialog's fields and presses OK.
ModalDriver::Action TypeAndOk(const TypedCase& c, bool withCurrent) {
  // The row is captured by value, so the action stays valid after a temporary braced TypedCase, as
  // passed in the acceptance tests, has gone.
  return [c, withCurrent](QWidget* modal) {
    if (withCurrent)
      ModalDriver::Type(modal, CChangePasswordDlg::kCurrentField, QString::fromUtf8(c.current));
    // Field 1001 gets the new password and 1002 its confirmation; the refusal test reads them back
    // by the same ids.
    ModalDriver::Type(modal, 1001, QString::fromUtf8(c.password));
    ModalDriver::Type(modal, 1002, QString::fromUtf8(c.confirm));
    ModalDriver::PressOk(modal);
  };
}

}  // namespace

// The constructor's text becomes the window title, and non-ASCII input comes back unchanged
// through Password().
TEST_F(PasswordDialogTest, EnterPasswordShowsTheCaptionAndReturnsWhatWasTyped) {
  CEnterPasswordDlg dialog(QStringLiteral("Home.lockvale4"));
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Home.lockvale4"));
  driver_->Expect(ModalDriver::EnterPassword(QStringLiteral("pässwörd ✓")));
  ASSERT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.Password().Text(), u"pässwörd ✓");
  // The field does not keep the password once the dialog is done with it.
  CEnterPasswordDlg cancelled(QStringLiteral("x"));
  driver_->Expect(ModalDriver::Cancel());
  EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
  EXPECT_TRUE(cancelled.Password().IsEmpty());
}

TEST_F(PasswordDialogTest, FirstPasswordRefusesEmptyBeforeDifferentAndKeepsTheFields) {
  // Each row expects exactly one message. The first two rows report an empty password even when
  // the confirmation holds text, so the empty check runs before the comparison.
  const TypedCase cases[] = {
      {"", "", "", IDS_PASSWORD_EMPTY, IDS_MASTER_PASSWORD_CAPTION},
      {"", "", "typed", IDS_PASSWORD_EMPTY, IDS_MASTER_PASSWORD_CAPTION},
      {"", "one", "One", IDS_PASSWORDS_DIFFER, IDS_MASTER_PASSWORD_CAPTION},
      {"", "one", "", IDS_PASSWORDS_DIFFER, IDS_MASTER_PASSWORD_CAPTION},
  };
  for (const TypedCase& c : cases) {
    ModalDriver& driver = NewDriver();
    CLV_Document wallet;
    CFirstPasswordDlg dialog(wallet);
    // Three modals answered in order: the dialog (typed, OK), the refusal message (OK), then the
    // dialog again, read and cancelled. DoModal therefore returns IDCANCEL.
    driver.Expect(TypeAndOk(c, false));
    driver.Expect(ModalDriver::Ok());
    QString left;
    driver.Expect([&left](QWidget* modal) {
      // Joining with '|' lets one comparison check that both fields kept what was typed, e.g.
      // "one|One" for the third row.
      left = ModalDriver::Field(modal, 1001)->text() + u'|' + ModalDriver::Field(modal, 1002)->text();
      ModalDriver::PressCancel(modal);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL) << c.password << "/" << c.confirm;
    ASSERT_EQ(driver.MessageTexts().size(), 1u);
    EXPECT_EQ(driver.MessageTexts()[0], LVString(c.message)) << c.password << "/" << c.confirm;
    EXPECT_EQ(driver.MessageTitles()[0], LVString(c.caption));
    EXPECT_EQ(left, QString::fromUtf8(c.password) + u'|' + QString::fromUtf8(c.confirm));
    // A refused attempt leaves the wallet without a password.
    EXPECT_TRUE(wallet.Password().IsEmpty());
  }
}

TEST_F(PasswordDialogTest, FirstPasswordGivesTheWalletItsPassword) {
  CLV_Document wallet;
  CFirstPasswordDlg dialog(wallet);
  // Message and caption are 0 because this input is accepted and no message should appear.
  driver_->Expect(TypeAndOk({"", "Tr0ub4dor", "Tr0ub4dor", 0, 0}, false));
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_TRUE(wallet.IsPassword(CLV_String("Tr0ub4dor")));
  EXPECT_TRUE(driver_->MessageTexts().empty());
}

TEST_F(PasswordDialogTest, ChangePasswordChecksTheNewPasswordBeforeTheCurrentOne) {
  // The rows are ordered by which check wins. With a wrong current password, an empty or differing
  // new pair is still what gets reported. The wrong-password message and caption appear only once
  // the new pair matches. The "Old" row shows the current-password comparison is case-sensitive.
  const TypedCase cases[] = {
      {"wrong", "", "", IDS_PASSWORD_EMPTY, IDS_MASTER_PASSWORD_CAPTION},
      {"wrong", "new", "other", IDS_PASSWORDS_DIFFER, IDS_MASTER_PASSWORD_CAPTION},
      {"old", "new", "New", IDS_PASSWORDS_DIFFER, IDS_MASTER_PASSWORD_CAPTION},
      {"wrong", "new", "new", IDS_WRONG_CURRENT_PASSWORD, IDS_WRONG_PASSWORD_CAPTION},
      {"Old", "new", "new", IDS_WRONG_CURRENT_PASSWORD, IDS_WRONG_PASSWORD_CAPTION},
  };
  for (const TypedCase& c : cases) {
    ModalDriver& driver = NewDriver();
    CLV_Document wallet;
    wallet.SetPassword(CLV_String("old"));
    CChangePasswordDlg dialog(wallet);
    driver.Expect(TypeAndOk(c, true));
    driver.Expect(ModalDriver::Ok());
    driver.Expect(ModalDriver::Cancel());
    EXPECT_EQ(dialog.DoModal(), IDCANCEL) << c.current << "/" << c.password << "/" << c.confirm;
    ASSERT_EQ(driver.MessageTexts().size(), 1u);
    EXPECT_EQ(driver.MessageTexts()[0], LVString(c.message))
        << c.current << "/" << c.password << "/" << c.confirm;
    EXPECT_EQ(driver.MessageTitles()[0], LVString(c.caption));
    // After any refusal the wallet still accepts "old".
    EXPECT_TRUE(wallet.IsPassword(CLV_String("old")));
  }
}

TEST_F(PasswordDialogTest, ChangePasswordSetsTheNewPassword) {
  CLV_Document wallet;
  wallet.SetPassword(CLV_String("old"));
  CChangePasswordDlg dialog(wallet);
  driver_->Expect(TypeAndOk({"old", "brand new", "brand new", 0, 0}, true));
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_TRUE(wallet.IsPassword(CLV_String("brand new")));
  EXPECT_TRUE(driver_->MessageTexts().empty());
}

// --- What the dialogs leave behind ---------------------------------------------------------------

namespace {

// Types a password key by key, as a user would: no copy of it is made on the way in.
void TypeKeys(QWidget* modal, int id, std::u16string_view password) {
  QLineEdit* field = ModalDriver::Field(modal, id);
  ASSERT_NE(field, nullptr) << "no field " << id;
  // Each UTF-16 unit becomes one key click through a char cast, so only ASCII text types
  // correctly; the secrets below are ASCII.
  for (const char16_t unit : password) QTest::keyClick(field, static_cast<char>(unit));
}

CLV_String CoreString(std::u16string_view text) {
  // Turns a UTF-16 literal into the wallet's string type for SetPassword and IsPassword.
  return CLV_String::FromUtf16(text);
}

}  // namespace

TEST_F(PasswordDialogTest, ChangingThePasswordLeavesNoCopyOfEitherPasswordOnceTheWalletIsClosed) {
  // Literals: the only copies that may remain are these, in the program's read-only data.
  static constexpr char16_t kOld[] = u"Old-Secret-Qz7wKd3p";
  static constexpr char16_t kNew[] = u"New-Secret-Vb4mXr8t";
  {
    // The wallet and dialog live inside this block so both are destroyed before memory is
    // searched.
    auto wallet = std::make_unique<CLV_Document>();
    wallet->SetPassword(CoreString(kOld));
    CChangePasswordDlg dialog(*wallet);
    driver_->Expect([](QWidget* modal) {
      TypeKeys(modal, CChangePasswordDlg::kCurrentField, kOld);
      TypeKeys(modal, CChangePasswordDlg::kPasswordField, kNew);
      TypeKeys(modal, CChangePasswordDlg::kConfirmField, kNew);
      ModalDriver::PressOk(modal);
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(wallet->IsPassword(CoreString(kNew)));
  }
  // Runs the pending deleteLater deletions now, so widgets that held the typed text are really
  // gone before the search.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // The stack's residue of the test's own comparisons is no copy the dialogs left.
  lvtest::ScrubStackBelowCaller();
  // Neither password may be found anywhere searched, not only inside the wallet.
  EXPECT_TRUE(lvtest::FindInMemory(kOld).empty());
  EXPECT_TRUE(lvtest::FindInMemory(kNew).empty());
}

TEST_F(PasswordDialogTest, TheFieldsOfEveryPasswordDialogAreOverwrittenWhenItEnds) {
  static constexpr char16_t kTyped[] = u"Typed-Secret-Jn5cLq2h";
  struct Case {
    const char* dialog;
    std::function<std::unique_ptr<CLVDialog>(CLV_Document&)> make;
    std::vector<int> fields;
    bool cancel;
  };
  // One row per dialog and ending. Each row lists the field ids that receive the secret; "first"
  // is only accepted and "change" only cancelled.
  const Case cases[] = {
      {"enter, OK",
       [](CLV_Document&) { return std::make_unique<CEnterPasswordDlg>(QStringLiteral("w")); },
       {CEnterPasswordDlg::kPasswordField},
       false},
      {"enter, Cancel",
       [](CLV_Document&) { return std::make_unique<CEnterPasswordDlg>(QStringLiteral("w")); },
       {CEnterPasswordDlg::kPasswordField},
       true},
      {"first, OK",
       [](CLV_Document& w) { return std::make_unique<CFirstPasswordDlg>(w); },
       {CFirstPasswordDlg::kPasswordField, CFirstPasswordDlg::kConfirmField},
       false},
      {"change, Cancel",
       [](CLV_Document& w) { return std::make_unique<CChangePasswordDlg>(w); },
       {CChangePasswordDlg::kCurrentField, CChangePasswordDlg::kPasswordField,
        CChangePasswordDlg::kConfirmField},
       true},
  };
  for (const Case& c : cases) {
    ModalDriver& driver = NewDriver();
    {
      CLV_Document wallet;
      std::unique_ptr<CLVDialog> dialog = c.make(wallet);
      driver.Expect([&c](QWidget* modal) {
        for (int id : c.fields) TypeKeys(modal, id, kTyped);
        if (c.cancel) {
          ModalDriver::PressCancel(modal);
        } else {
          ModalDriver::PressOk(modal);
        }
      });
      // The return value is ignored; only what remains in the fields and in memory is checked.
      dialog->DoModal();
      // Ended, not yet gone: the fields are empty already.
      for (int id : c.fields) EXPECT_TRUE(ModalDriver::Field(dialog.get(), id)->text().isEmpty()) << c.dialog;
      if (auto* enter = dynamic_cast<CEnterPasswordDlg*>(dialog.get()); enter && !c.cancel) {
        // Clearing the field does not lose the value: an accepted enter dialog still returns the
        // typed text through Password().
        EXPECT_EQ(enter->Password().Text(), kTyped);
      }
    }
    // Pending deletions run after each row's block, so that row's widgets are gone before
    // FindInMemory runs.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    lvtest::ScrubStackBelowCaller();
    EXPECT_TRUE(lvtest::FindInMemory(kTyped).empty()) << c.dialog;
  }
}

// --- Asking again after a wrong password ---------------------------------------------------------

namespace {
class PasswordPromptTest : public ShellWorld {};
}  // namespace

// On every prompt the notice label is looked up by object name, and a pair records whether it was
// visible and its text.
TEST_F(PasswordPromptTest, AWrongPasswordIsNamedWhenThePromptComesBack) {
  const QString home = WalletPath(QStringLiteral("Home.lockvale4"));
  ASSERT_TRUE(WriteWallet(home, "correct horse", {{"Mail", "me", "m41l", "https://mail.example.org"}}));
  StartApp();
  std::vector<std::pair<bool, QString>> prompts;  // notice shown, its text
  auto answer = [&prompts](const char* password) {
    return [&prompts, password](QWidget* modal) {
      auto* notice = modal->findChild<QLabel*>(QLatin1String(CEnterPasswordDlg::kWrongPasswordNotice));
      // A missing label counts as not shown, with an empty text.
      prompts.emplace_back(notice != nullptr && !notice->isHidden(), notice ? notice->text() : QString());
      ModalDriver::EnterPassword(QString::fromUtf8(password))(modal);
    };
  };
  Driver().Expect(answer("wrong"));
  Driver().Expect(answer("still wrong"));
  Driver().Expect(answer("correct horse"));
  ASSERT_NE(App()->OpenDocumentFile(home), nullptr);
  EXPECT_TRUE(Driver().Unexpected().empty());
  ASSERT_EQ(prompts.size(), 3u);
  // Only prompts that follow a wrong answer show the notice: the first of the three is plain, and
  // the second and third show it.
  EXPECT_FALSE(prompts[0].first);
  EXPECT_TRUE(prompts[1].first);
  EXPECT_TRUE(prompts[2].first);
  EXPECT_EQ(prompts[1].second, QStringLiteral("The password is not correct. Try again."));
  // Checked against both the literal English text and the bundle string, so a change in either one
  // is caught.
  EXPECT_EQ(prompts[1].second, LVString(IDS_PASSWORD_NOT_CORRECT));

  // The next wallet's first prompt starts afresh.
  const QString work = WalletPath(QStringLiteral("Work.lockvale4"));
  ASSERT_TRUE(WriteWallet(work, "pw", {}));
  // Cleared so that the single prompt of the second wallet is checked on its own.
  prompts.clear();
  Driver().Expect(answer("pw"));
  ASSERT_NE(App()->OpenDocumentFile(work), nullptr);
  ASSERT_EQ(prompts.size(), 1u);
  // The notice from the first wallet's wrong answers is not carried into this wallet's first
  // prompt.
  EXPECT_FALSE(prompts[0].first);
}

// --- Progress window -----------------------------------------------------------------------------

TEST_F(PasswordDialogTest, AProgressWindowStartedHiddenWhoseWorkerReportsZeroNeverAppears) {
  // The worker gets a stop token and a shared channel; it posts a status text and then a result of
  // zero.
  CAsyncCommDlg dialog([](std::stop_token, std::shared_ptr<CAsyncCommChannel> channel) {
    channel->PostStatusText(QStringLiteral("checking"));
    channel->PostResult(0);
  });
  // Hidden start plus a zero result: DoModal returns IDCANCEL without ever showing the window, so
  // the driver sees no modal.
  dialog.SetHiddenStart(true);
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_FALSE(dialog.WasShown());
  EXPECT_EQ(dialog.ResultValue(), 0);
  EXPECT_TRUE(driver_->Unexpected().empty());
}

TEST_F(PasswordDialogTest, AProgressWindowStartedHiddenAppearsWithAPositiveResult) {
  // Here the positive result of 2 is what makes the hidden window appear.
  CAsyncCommDlg dialog([](std::stop_token, std::shared_ptr<CAsyncCommChannel> channel) {
    channel->PostResultText(QStringLiteral("A new version is ready."));
    channel->PostLinkText(QStringLiteral("<a href=\"https://example.org/\">Download</a>"));
    channel->PostResult(2);
  });
  dialog.SetHiddenStart(true);
  QString resultText;
  bool okShown = false;
  bool barHidden = false;
  driver_->Expect([&](QWidget* modal) {
    // Controls are found by object names equal to their ids: 1129 is the result label, 1 the OK
    // button and 1127 the progress bar.
    resultText = modal->findChild<QLabel*>(QStringLiteral("1129"))->text();
    okShown = !modal->findChild<QPushButton*>(QStringLiteral("1"))->isHidden();
    barHidden = modal->findChild<QProgressBar*>(QStringLiteral("1127"))->isHidden();
    ModalDriver::PressOk(modal);
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_TRUE(dialog.WasShown());
  EXPECT_EQ(dialog.ResultValue(), 2);
  EXPECT_EQ(resultText, QStringLiteral("A new version is ready."));
  EXPECT_TRUE(okShown);
  EXPECT_TRUE(barHidden);
}

namespace {
// Waits until the worker is asked to stop, as a worker waiting on the network would.
void WaitForStop(const std::stop_token& stop) {
  // Nothing ever notifies this condition variable, and the predicate is always false. The wait
  // therefore returns only once a stop is requested through the token, never on a spurious wakeup.
  std::mutex lock;
  std::condition_variable_any wake;
  std::unique_lock<std::mutex> held(lock);
  wake.wait(held, stop, [] { return false; });
}
}  // namespace

TEST_F(PasswordDialogTest, CancelAsksTheHandlerAndWaitsForTheWorkersResult) {
  CAsyncCommDlg dialog([](std::stop_token stop, std::shared_ptr<CAsyncCommChannel> channel) {
    channel->PostStatusString(IDS_PROGRESS_WAIT);
    WaitForStop(stop);
    channel->PostStatusText(QStringLiteral("stopped"));
    channel->PostResult(-1);
  });
  int handlerCalls = 0;
  // The handler requests the stop itself and returns true; counting calls shows Cancel reaches it
  // exactly once.
  dialog.SetCancelHandler([&](CAsyncCommDlg& window) {
    ++handlerCalls;
    window.RequestStop();
    return true;
  });
  bool cancelDisabled = false;
  QString status;
  driver_->Expect([&](QWidget* modal) {
    auto* cancel = modal->findChild<QPushButton*>(QStringLiteral("2"));
    cancel->click();
    // Read right after the click: Cancel is already disabled while the worker finishes.
    cancelDisabled = !cancel->isEnabled();
    // The worker's result then shows OK; the user closes the window with it.
    QTimer* poll = new QTimer(modal);
    QObject::connect(poll, &QTimer::timeout, modal, [modal, &status] {
      auto* ok = modal->findChild<QPushButton*>(QStringLiteral("1"));
      if (!ok->isHidden()) {
        status = modal->findChild<QLabel*>(QStringLiteral("1128"))->text();
        ok->click();
      }
    });
    poll->start(5);
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(handlerCalls, 1);
  EXPECT_TRUE(cancelDisabled);
  EXPECT_EQ(status, QStringLiteral("stopped"));
  // The worker's -1 is kept as ResultValue even though the user closed the window with OK.
  EXPECT_EQ(dialog.ResultValue(), -1);
}

TEST_F(PasswordDialogTest, AWindowThatGoesStopsItsWorkerAndWaitsForIt) {
  // Atomics, because the worker thread writes these while the test thread reads them.
  std::atomic<bool> stopped{false};
  std::atomic<bool> finished{false};
  {
    CAsyncCommDlg dialog([&](std::stop_token stop, std::shared_ptr<CAsyncCommChannel> channel) {
      // PostEndOK ends the modal run at once, while the worker is still waiting for its stop.
      channel->PostEndOK();
      WaitForStop(stop);
      stopped = true;
      // The window is going: these reach nobody and harm nothing.
      channel->PostStatusText(QStringLiteral("late"));
      channel->PostResult(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      finished = true;
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_FALSE(stopped);  // ended by its message, the worker still at work
  }
  // The window's end asked the worker to stop and waited for it to finish.
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(finished);
  // Processes any events still queued before the test ends.
  QCoreApplication::processEvents();
}
