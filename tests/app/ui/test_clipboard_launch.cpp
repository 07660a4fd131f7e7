// Copying an entry's values to the clipboard and clearing them again, and launching its web
// address: another wallet, a program, or the desktop's handler.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include "ShellWorld.h"
#include "TimerExpiry.h"
#include "UrlCatcher.h"
#include "WalletFiles.h"
#include "framework/CLVFrame.h"
#include "platform/CLVClipboard.h"
#include "ui/CAppTray.h"
#include "ui/ClipboardAndLaunch.h"
#include "ui/ClockvalewinDoc.h"
#include "ui/ClockvalewinView.h"
#include "ui/LVCommands.h"

namespace {

// A clipboard that cannot be opened for a number of attempts, then behaves.
class BusyClipboard : public CLVClipboard {
 public:
  // Writes never fail here, so the copy itself always succeeds and only the clearing, which reads
  // first, meets the busy state.
  bool SetSecretText(const QString& value) override {
    text = value;
    return true;
  }
  // Every call counts in reads; while busyReads is above zero a call uses one up and returns no
  // value, standing for a clipboard that could not be opened. With busyReads = 2 the calls give
  // nothing, nothing, then the text, leaving reads at 3.
  std::optional<QString> Text() override {
    ++reads;
    if (busyReads > 0) {
      --busyReads;
      return std::nullopt;
    }
    return text;
  }
  // Empties the stored text and reports success, so once a read gets through the clear itself does
  // not fail.
  bool Clear() override {
    text.clear();
    return true;
  }
  QString text;
  // How many of the next reads fail; reads counts all of them, failed ones included.
  int busyReads = 0;
  int reads = 0;
};

// Each test gets a wallet of two entries opened in a running program: Bank with a user name, a
// password ending in two non-ASCII bytes and a web address, and Alias whose user name and password
// are [:Bank:], which the copies must resolve to Bank's values.
class ClipboardTest : public ShellWorld {
 protected:
  void SetUp() override {
    ShellWorld::SetUp();
    path_ = WalletPath(QStringLiteral("Home.lockvale4"));
    ASSERT_TRUE(WriteWallet(path_, "pw",
                            {{"Bank", "customer-17", "b4nk\xC2\xB6", "https://bank.example.org/login"},
                             {"Alias", "[:Bank:]", "[:Bank:]", ""}}));
    StartApp();
    // The password answer is queued before the open, since opening the wallet asks for it while it
    // runs.
    Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("pw")));
    document_ = qobject_cast<ClockvalewinDoc*>(App()->OpenDocumentFile(path_));
    ASSERT_NE(document_, nullptr);
    // The commands act on the selection of this first view of the document.
    view_ = qobject_cast<ClockvalewinView*>(document_->Views().front());
    ASSERT_NE(view_, nullptr);
  }
  void TearDown() override {
    // A test may install a BusyClipboard that lives on its own stack; it is unset here, before the
    // shell is torn down, so nothing reaches it after the test returns.
    CLVClipboard::SetCurrent(nullptr);
    ShellWorld::TearDown();
  }

  // The command as the menu runs it, on the row with that title.
  void Command(const char* title, uint32_t id) {
    // Goes the way the menu does: select the row, check that the first frame's update enables the
    // command, then route it; if any step fails the helper stops at that assertion.
    ASSERT_TRUE(view_->SelectTitle(QString::fromUtf8(title)));
    ASSERT_TRUE(document_->Frames().front()->UpdateCommand(id).enabled);
    ASSERT_TRUE(document_->Frames().front()->RouteCommand(id));
  }
  // Reads the system clipboard through Qt, not through CLVClipboard, so when a test installs its
  // own clipboard it looks at that object's text instead.
  static QString ClipboardText() { return QGuiApplication::clipboard()->text(); }
  CAppTrayFrame& Tray() { return *App()->TrayFrame(); }

  QString path_;
  ClockvalewinDoc* document_ = nullptr;
  ClockvalewinView* view_ = nullptr;
};

}  // namespace

TEST_F(ClipboardTest, CopiesResolveReferencesDropTypingSymbolsAndAreMarkedSecret) {
  // Alias's password is [:Bank:]; the copy resolves it to Bank's, drops the two trailing bytes to
  // leave b4nk, and tags the data with KDE's password manager hint so clipboard histories can
  // leave it out.
  Command("Alias", ID_COPY_PASSWORD);
  EXPECT_EQ(ClipboardText(), QStringLiteral("b4nk"));
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));

  Command("Alias", ID_COPY_USER_NAME);
  EXPECT_EQ(ClipboardText(), QStringLiteral("customer-17"));
  // The web address goes as stored.
  Command("Bank", ID_COPY_WEB_ADDRESS);
  EXPECT_EQ(ClipboardText(), QStringLiteral("https://bank.example.org/login"));
  // The tray keeps a record of what it copied; the clearing compares the clipboard with this
  // record.
  EXPECT_EQ(Tray().LastCopiedText().Text(), u"https://bank.example.org/login");
}

TEST_F(ClipboardTest, ClearingRemovesOnlyTheTextTheProgramPutThere) {
  // First round: another program overwrites the clipboard after the copy, so the clearing leaves
  // that text and only forgets its record. Second round: the copied value is still there, so it is
  // cleared and the timer stops.
  Command("Bank", ID_COPY_PASSWORD);
  QGuiApplication::clipboard()->setText(QStringLiteral("copied in another program"));
  Tray().OnClearClipboardTimer();
  EXPECT_EQ(ClipboardText(), QStringLiteral("copied in another program"));
  EXPECT_TRUE(Tray().LastCopiedText().IsEmpty());

  Command("Bank", ID_COPY_PASSWORD);
  Tray().OnClearClipboardTimer();
  EXPECT_TRUE(ClipboardText().isEmpty());
  EXPECT_FALSE(Tray().ClipboardTimer().isActive());
}

TEST_F(ClipboardTest, TheClearingDelayFollowsTheSettingAndRestartsWithEachCopy) {
  // The setting is in seconds and the timer in milliseconds: 45 gives 45000.
  App()->Settings().secsClearClipboard = 45;
  Command("Bank", ID_COPY_PASSWORD);
  ASSERT_TRUE(Tray().ClipboardTimer().isActive());
  EXPECT_EQ(Tray().ClipboardTimer().interval(), 45000);
  // Most of the delay has passed (the timer is set as it would stand then): a copy restarts the
  // full delay.
  Tray().ClipboardTimer().start(1000);
  Command("Bank", ID_COPY_USER_NAME);
  EXPECT_EQ(Tray().ClipboardTimer().interval(), 45000);
  // More than 40000 ms left shows the timer restarted at the full 45000, not carried on from the
  // 1000 it had.
  EXPECT_GT(Tray().ClipboardTimer().remainingTime(), 40000);

  // A negative setting leaves no timer running after a copy.
  App()->Settings().secsClearClipboard = -1;
  Command("Bank", ID_COPY_PASSWORD);
  EXPECT_FALSE(Tray().ClipboardTimer().isActive());
}

TEST_F(ClipboardTest, TheCopiedPasswordLeavesTheClipboardAfterTheDelay) {
  App()->Settings().secsClearClipboard = 1;
  Command("Bank", ID_COPY_PASSWORD);
  EXPECT_EQ(ClipboardText(), QStringLiteral("b4nk"));
  ASSERT_TRUE(Tray().ClipboardTimer().isActive());
  EXPECT_EQ(Tray().ClipboardTimer().interval(), 1000);
  // The delay runs out (brought forward rather than waited for).
  ASSERT_TRUE(ExpireNow(Tray().ClipboardTimer()));
  EXPECT_TRUE(ClipboardText().isEmpty());
  EXPECT_FALSE(Tray().ClipboardTimer().isActive());
}

TEST_F(ClipboardTest, AValueStillOnTheClipboardGoesWhenTheProgramEnds) {
  // An hour's delay keeps the timer from clearing during the test, so an empty clipboard
  // afterwards can only come from the exit; Flush lets the posted events of the exit run.
  App()->Settings().secsClearClipboard = 3600;
  Command("Bank", ID_COPY_PASSWORD);
  App()->OnAppExit();
  Flush();
  ASSERT_TRUE(App()->QuitPosted());
  EXPECT_TRUE(ClipboardText().isEmpty());
}

TEST_F(ClipboardTest, WhatAnotherProgramCopiedStaysWhenTheProgramEnds) {
  // The same exit, but another program's text has replaced the copy, so the exit leaves it.
  Command("Bank", ID_COPY_PASSWORD);
  QGuiApplication::clipboard()->setText(QStringLiteral("copied in another program"));
  App()->OnAppExit();
  Flush();
  ASSERT_TRUE(App()->QuitPosted());
  EXPECT_EQ(ClipboardText(), QStringLiteral("copied in another program"));
}

TEST_F(ClipboardTest, ABusyClipboardIsTriedAgainEveryHalfSecond) {
  // Two busy reads make the first two clearing attempts fail and the third succeed.
  BusyClipboard busy;
  busy.busyReads = 2;
  CLVClipboard::SetCurrent(&busy);
  Command("Bank", ID_COPY_PASSWORD);
  // The copy goes through the installed clipboard, so its text holds the value, not the system
  // clipboard.
  EXPECT_EQ(busy.text, QStringLiteral("b4nk"));
  Tray().OnClearClipboardTimer();
  EXPECT_TRUE(Tray().ClipboardTimer().isActive());
  // A busy read restarts the timer at the retry interval instead of the setting's delay, and the
  // value stays.
  EXPECT_EQ(Tray().ClipboardTimer().interval(), kLVClipboardRetryMs);
  EXPECT_EQ(busy.text, QStringLiteral("b4nk"));
  // Each try that finds it busy sets the next half a second later; the third one clears it.
  Tray().OnClearClipboardTimer();
  EXPECT_TRUE(Tray().ClipboardTimer().isActive());
  EXPECT_EQ(Tray().ClipboardTimer().interval(), kLVClipboardRetryMs);
  EXPECT_EQ(busy.text, QStringLiteral("b4nk"));
  Tray().OnClearClipboardTimer();
  EXPECT_TRUE(busy.text.isEmpty());
  EXPECT_FALSE(Tray().ClipboardTimer().isActive());
  // Three reads in all: one per attempt, none after the clear.
  EXPECT_EQ(busy.reads, 3);
}

TEST_F(ClipboardTest, ACopyRecordsTheAccessWhenTheSettingSaysSo) {
  // The access time is zeroed first, so any recorded access shows as a value above zero.
  CLV_PasswordData* bank = document_->Wallet()->FindEntryByTitle(CLV_String("Bank"));
  bank->SetAccessed(0);
  App()->Settings().recordItemAccessDate = false;
  Command("Bank", ID_COPY_PASSWORD);
  EXPECT_EQ(bank->Accessed(), 0u);
  // With recording off the copy changes nothing, so the document is not marked modified.
  EXPECT_FALSE(document_->IsModified());

  App()->Settings().recordItemAccessDate = true;
  Command("Bank", ID_COPY_PASSWORD);
  EXPECT_GT(bank->Accessed(), 0u);
  // A recorded access changes the wallet, so the document is marked as needing a save.
  EXPECT_TRUE(document_->IsModified());
}

TEST_F(ClipboardTest, LaunchingAnAddressHandsItToTheDesktop) {
  // The catcher is registered as the https handler, so the desktop call reaches it instead of a
  // browser; unsetting right after the command keeps other tests from using it, and exactly one
  // address must have arrived.
  UrlCatcher catcher;
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "Open");
  Command("Bank", ID_LAUNCH_WEB_ADDRESS);
  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  ASSERT_EQ(catcher.urls.size(), 1);
  EXPECT_EQ(catcher.urls[0], QUrl(QStringLiteral("https://bank.example.org/login")));
}

TEST_F(ClipboardTest, LaunchingAProgramRunsItWithTheRestAsArguments) {
  // The script's name holds a space, so the address must quote it.
  const QString script = Root() + QStringLiteral("/show args");
  const QString out = Root() + QStringLiteral("/args.txt");
  // The script prints each argument followed by | into a temporary file and then renames it, so
  // the output file appears only once it is complete.
  ASSERT_TRUE(WriteFileBytes(
      script, QStringLiteral("#!/bin/sh\nprintf '%s|' \"$@\" > \"%1.tmp\"\nmv \"%1.tmp\" \"%1\"\n")
                  .arg(out)
                  .toUtf8()));
  ASSERT_TRUE(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  CLV_PasswordData* bank = document_->Wallet()->FindEntryByTitle(CLV_String("Bank"));
  // A quoted program path followed by arguments; "two words" is quoted to stay one argument.
  bank->SetField(kLVFieldURL, CLV_String(("\"" + script + "\" --user \"two words\"").toStdString()));
  EXPECT_EQ(LVLaunchWebAddress(*document_, *bank), LVLaunchResult::kStartedProgram);
  // The program runs on its own, so the test polls every 20 ms, for up to 5 seconds, until the
  // renamed output exists.
  QElapsedTimer clock;
  clock.start();
  while (!QFile::exists(out) && clock.elapsed() < 5000) QTest::qWait(20);
  // --user|two words| shows the arguments split at unquoted spaces with their quotes removed.
  EXPECT_EQ(ReadFileBytes(out), QByteArray("--user|two words|"));
}

TEST_F(ClipboardTest, FileAddressesThatAreNoWalletGoToTheDesktop) {
  // Both launches must reach the catcher registered for file addresses, and no dialog may appear
  // unasked.
  UrlCatcher catcher;
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");
  CLV_PasswordData* bank = document_->Wallet()->FindEntryByTitle(CLV_String("Bank"));
  // A folder cannot be read as a file: the address goes unchanged.
  bank->SetField(kLVFieldURL, CLV_String(("file://" + Path("wallets")).toStdString()));
  EXPECT_EQ(LVLaunchWebAddress(*document_, *bank), LVLaunchResult::kOpenedAddress);
  // A readable file that is not a wallet goes as its path.
  const QString notes = WalletPath(QStringLiteral("notes.txt"));
  ASSERT_TRUE(WriteFileBytes(notes, "just notes"));
  // The upper-case scheme is still taken as a file address.
  bank->SetField(kLVFieldURL, CLV_String(("FILE://" + notes).toStdString()));
  EXPECT_EQ(LVLaunchWebAddress(*document_, *bank), LVLaunchResult::kOpenedAddress);
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  ASSERT_EQ(catcher.urls.size(), 2);
  // Both arrive as local-file addresses of the paths.
  EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(Path("wallets")));
  EXPECT_EQ(catcher.urls[1], QUrl::fromLocalFile(notes));
  EXPECT_TRUE(Driver().Unexpected().empty());
}
