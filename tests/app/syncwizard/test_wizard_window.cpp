// The wizard window's own rules: nothing is shown while it is hidden, a step without a page is
// reported, the progress window disables the wizard and cancels the run, a background run
// started while the wizard is up shows its marquee with every button off, and closing only hides.

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>

#include "SyncWizardWorld.h"
#include "framework/CLVStrings.h"
#include "sync/CLV_SyncCodes.h"
#include "sync/CLV_SyncLog.h"
#include "ui/CSyncProgressDlg.h"
#include "ui/CSyncWizPages.h"
#include "ui/CSyncWizStringIds.h"
#include "ui/SecureText.h"

namespace {

class WizardWindowTest : public SyncWizardWorld {
 protected:
  // The wizard made hidden, its driver waiting on its first (unshown) page.
  void MakeHiddenWizard() {
    Wizard();
    ASSERT_TRUE(WaitUntil([this] { return App()->SyncDriverIdle(); }));
  }
};

TEST_F(WizardWindowTest, AHiddenWizardShowsNoPageAndAStepWithoutPageIsReported) {
  MakeHiddenWizard();
  EXPECT_FALSE(Wizard().isVisible());
  EXPECT_EQ(Wizard().ActiveStep(), StepRecentSyncs) << "the first page of the stack, never loaded";
  Wizard().ShowStep(StepResults);
  EXPECT_FALSE(Wizard().isVisible());
  EXPECT_NE(Wizard().ActiveStep(), StepResults);

  Driver().Expect(ModalDriver::Ok());
  Wizard().ShowStep(StepNone);
  ASSERT_TRUE(WaitUntil([this] { return Driver().AllDone(); }));
  ASSERT_EQ(Driver().MessageTexts().size(), 1u);
  EXPECT_EQ(Driver().MessageTexts().front(), QStringLiteral("Page == m_BadPage, OOPS!"));
}

TEST_F(WizardWindowTest, TheProgressWindowDisablesTheWizardAndItsCancelStopsTheRun) {
  App()->OnSyncNow();
  ASSERT_TRUE(ShowsStep(StepChooseSource));
  for (int32_t stage = 1; stage <= 6; ++stage) {
    Wizard().SetProgress(stage);
    EXPECT_TRUE(Wizard().ProgressDialog()->isVisible());
    EXPECT_EQ(Wizard().ProgressDialog()->StageText(), LVString(IDS_SYNC_PROGRESS_FIRST + stage - 1));
    EXPECT_FALSE(Wizard().isEnabled());
  }
  SyncDriver().runMode = kLVRunQuick;
  Wizard().ProgressDialog()->CancelButton()->click();
  EXPECT_EQ(SyncDriver().runMode, kLVRunWizardStoredSource) << "the driver's Cancel";
  EXPECT_FALSE(Wizard().ProgressDialog()->CancelButton()->isEnabled());
  Wizard().SetProgress(0);
  EXPECT_FALSE(Wizard().ProgressDialog()->isVisible());
  EXPECT_TRUE(Wizard().isEnabled());
}

TEST_F(WizardWindowTest, ABackgroundRunStartedUnderTheShownStartPageShowsItsMarqueeWithEveryButtonOff) {
  AddLocalWallet(QStringLiteral("Personal.lockvale4"), {{"Bank", "me", "b4nk", ""}});
  StoreSource({"Personal.lockvale4"});
  App()->OnSyncNow();
  ASSERT_TRUE(ShowsStep(StepRecentSyncs));
  ASSERT_TRUE(SyncDriver().StartBackgroundSync());
  EXPECT_EQ(Wizard().ActiveStep(), StepBackgroundProgress);
  auto* page = qobject_cast<CSyncWizBackgroundProgress*>(Wizard().Page(StepBackgroundProgress));
  EXPECT_EQ(page->Bar()->maximum(), 0) << "a marquee";
  EXPECT_TRUE(page->UpdateTimer().isActive());
  EXPECT_EQ(page->UpdateTimer().interval(), 100);
  for (QPushButton* button :
       {Wizard().BackButton(), Wizard().NextButton(), Wizard().FinishButton(), Wizard().CancelButton()})
    EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
  // The run ends on the start page, shown again.
  ASSERT_TRUE(ShowsStep(StepRecentSyncs));
  EXPECT_TRUE(Wizard().NextButton()->isEnabled());
  EXPECT_FALSE(page->UpdateTimer().isActive());
}

TEST_F(WizardWindowTest, ClosingHidesTheWizardAndTheNextCommandStartsOverAtTheFirstPage) {
  StoreSource({});
  App()->OnSyncNow();
  ASSERT_TRUE(ShowsStep(StepRecentSyncs));
  Control<QRadioButton>(StepRecentSyncs, "allPages")->setChecked(true);
  Press(Wizard().NextButton());
  ASSERT_TRUE(ShowsStep(StepChooseSource));
  Press(Wizard().NextButton());
  ASSERT_TRUE(ShowsStep(StepWebDAVLogin));
  auto* password = Control<QLineEdit>(StepWebDAVLogin, "password");
  EXPECT_EQ(password->text(), QString::fromLatin1(nettest::kDavPassword));
  CSyncWiz* wizard = &Wizard();
  EXPECT_FALSE(wizard->close());
  EXPECT_TRUE(password->text().isEmpty()) << "a hidden wizard keeps no password";
  EXPECT_FALSE(wizard->isVisible());
  EXPECT_EQ(App()->SyncWizardIfMade(), wizard) << "one wizard per process";
  App()->OnSyncNow();
  ASSERT_TRUE(ShowsStep(StepRecentSyncs));
  EXPECT_EQ(Wizard().BackButton()->text(), QStringLiteral("&Logs"));
}

TEST_F(WizardWindowTest, CancelHidesTheWizardAndTheDriverWaitsForTheNextStart) {
  App()->OnSyncNow();
  ASSERT_TRUE(ShowsStep(StepChooseSource));
  Press(Wizard().CancelButton());
  EXPECT_FALSE(Wizard().isVisible());
  EXPECT_TRUE(App()->SyncDriverIdle());
  App()->OnSyncNow();
  ASSERT_TRUE(ShowsStep(StepChooseSource));
}

}  // namespace

namespace {

// Every event of the log and every error of a run has words of its own, never the fallback.
TEST_F(WizardWindowTest, EveryLogTypeAndEveryErrorCodeHasWords) {
  CSyncClientUI& ui = *Wizard().UI();
  const QString fallback = LVString(IDS_SYNC_LOG_OTHER).section(u' ', 0, 0);
  for (int32_t type :
       {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26}) {
    const QString line = LVQString(ui.FormatLogLine(type, CLV_String("ARG")));
    EXPECT_FALSE(line.trimmed().isEmpty()) << type;
    EXPECT_FALSE(line.startsWith(fallback)) << type << ": " << line.toStdString();
  }
  // The driver's idle start is no run of its own.
  EXPECT_TRUE(ui.FormatLogLine(kLVLogRunStartNew, CLV_String()).IsEmpty());

  const QString other = LVString(IDS_SYNC_ERROR_OTHER).section(u'(', 0, 0);
  for (int32_t code :
       {5,  6,   7,    8,    9,    11,   13,   17,   22,   28,   30,   32,   33,   34,   35,
        36, 37,  38,   39,   41,   42,   44,   45,   48,   51,   56,   60,   61,   62,   63,
        64, 412, 1006, 1007, 1028, 1035, 1056, 1060, 2403, 2404, 2405, 2409, 2423, 2500, 2507}) {
    CLV_String title;
    CLV_String message;
    ui.FormatError(CLV_Exception(code, "CLV_SyncDriver", "CLV_SyncDriver::ThreadSwitch", 0), title, message);
    const QString heading = LVQString(title);
    EXPECT_FALSE(heading.isEmpty()) << code;
    EXPECT_FALSE(heading.startsWith(other)) << code << ": " << heading.toStdString();
    // The program's codes and places are for the debug log, not for the user.
    EXPECT_FALSE(LVQString(message).contains(QStringLiteral("error %1").arg(code))) << code;
    EXPECT_FALSE(LVQString(message).contains(QLatin1String("CLV_"))) << code;
  }
  // The merge line says which way, in words.
  for (const char* mode : {"0", "1", "2"}) {
    const QString line = LVQString(ui.FormatLogLine(kLVLogPairMerged, CLV_String(mode)));
    EXPECT_FALSE(line.contains(QLatin1String("mode"))) << line.toStdString();
  }
  const QString refused = LVQString(ui.FormatLogLine(kLVLogUploadFailed, CLV_String("2507")));
  EXPECT_TRUE(refused.contains(QLatin1String("full"))) << refused.toStdString();
  EXPECT_FALSE(refused.contains(QLatin1String("2507"))) << refused.toStdString();
}

// A device or server that cannot be reached is named by its address and is never said to hold a
// damaged wallet (the core's code 7 shares its number with "cannot connect"). The address came
// from outside: nothing in it is read as a placeholder.
TEST_F(WizardWindowTest, AnUnreachableSourceIsNamedByItsAddressAndNeverCalledADamagedWallet) {
  CSyncClientUI& ui = *Wizard().UI();
  const QString damaged = LVString(IDS_SYNC_ERROR_FIRST + kLVErrorBadRecord);
  for (const char* address : {"192.0.2.7:5756", "phone.local.:5756", "odd%1%2host"}) {
    for (const int32_t code : std::vector<int32_t>{kLVSyncHostNotFound, kLVSyncCannotConnect, kLVSyncTimedOut,
                                                   kLVSyncTransferBase + 56}) {
      SCOPED_TRACE(std::string(address) + " " + std::to_string(code));
      CLV_String title;
      CLV_String message;
      ui.FormatError(CLV_Exception(code, "CLV_SyncDriver", "CLV_SyncDriver::SendUserEnteredPairingNumber", 0,
                                   CLV_String(address)),
                     title, message);
      const QString heading = LVQString(title);
      EXPECT_TRUE(heading.contains(QLatin1String(address))) << heading.toStdString();
      EXPECT_NE(heading, damaged);
      EXPECT_TRUE(LVQString(message).startsWith(heading)) << LVQString(message).toStdString();
      EXPECT_FALSE(LVQString(message).contains(QLatin1String("CLV_SyncDriver")))
          << LVQString(message).toStdString();
    }
  }
}

// What the user reads of an error names what it is about and leaves the program's code and place
// to the debug log. An error about one wallet names it in its title, which is what the run's log
// shows.
TEST_F(WizardWindowTest, AnErrorNamesItsWalletAndNeverShowsAnEmptyPlace) {
  CSyncClientUI& ui = *Wizard().UI();
  struct Case {
    CLV_Exception error;
    const char* ending;
  };
  const Case cases[] = {
      {CLV_Exception(kLVSyncTransferFailed, CLV_String("Home.lockvale4")), "41"},
      {CLV_Exception(kLVSyncTransferFailed, "CLV_SyncDriver", "CLV_SyncDriver::SynchronizeFiles", 0,
                     CLV_String("Home.lockvale4")),
       "CLV_SyncDriver::SynchronizeFiles"},
      {CLV_Exception(kLVErrorMastersDiffer, CLV_String("Home.lockvale4")), "(error 9)"},
      {CLV_Exception(kLVSyncRefusedServerFull, "CLV_SyncDriver", "CLV_SyncDriver::SynchronizeFiles", 0,
                     CLV_String("Home.lockvale4")),
       "2507"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ending);
    CLV_String title;
    CLV_String message;
    ui.FormatError(c.error, title, message);
    const QString text = LVQString(message);
    EXPECT_FALSE(text.contains(QLatin1String(c.ending))) << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("(error"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String(" in )"))) << text.toStdString();
    EXPECT_TRUE(LVQString(title).contains(QLatin1String("Home.lockvale4"))) << LVQString(title).toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("Home.lockvale4"))) << text.toStdString();
  }
}

}  // namespace
