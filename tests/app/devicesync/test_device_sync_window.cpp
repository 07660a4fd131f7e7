// The desktop program's side of a device sync, with its real sync server on 127.0.0.1 and a
// device played by raw requests from another thread (the server's workers wait for the window
// thread, so this thread keeps the event loop running meanwhile): the pairing dialog that the
// tray window shows and closes, and the bracket that saves, hides and re-reads offered wallets.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "ShellWorld.h"
#include "WalletFiles.h"
#include "WalletWindowDriver.h"
#include "app/CFileSyncList.h"
#include "framework/CLVMultiDocTemplate.h"
#include "net/LVServer.h"
#include "net/RawHttp.h"
#include "ui/CAppTray.h"
#include "ui/CLVEditEntryView.h"
#include "ui/CPairingDialog.h"
#include "ui/ClockvalewinDoc.h"
#include "ui/LVCommands.h"
#include "wallet/CLV_Document.h"
#include "wallet/CLV_PasswordData.h"

namespace {

using View = CLVEditEntryView;
using nettest::RawAnswer;

// These two entries are written into every offered wallet. The first three fields are title, user
// name and password. Shop's password contains spaces.
const std::vector<WalletEntrySpec> kEntries = {
    {"Bank", "customer-17", "b4nk", "https://bank.example.org", "Money"},
    {"Shop", "shopper", "s h o p", "https://shop.example.org", ""},
};

// Each test sets the sync server's address and port in QSettings before the program starts, so the
// server reads them when it is turned on.
class DeviceSyncWindows : public ShellWorld, protected WalletWindowDriver {
 protected:
  void SetUp() override {
    ShellWorld::SetUp();
    // The registry stand-in keeps the server on the loopback interface, on a free port.
    QSettings settings(QStringLiteral("Quillfield Software"), QStringLiteral("Lockvale"));
    settings.setValue(QStringLiteral("Settings/SyncServerPort"), 0);
    settings.setValue(QStringLiteral("Settings/SyncServerAddress"), QStringLiteral("127.0.0.1"));
  }

  // Starts the program with "accept sync requests" on and waits for its server.
  LVServer* StartServing() {
    // Turning on acceptSyncRequests alone does not start anything. OnSyncServerMessage(0) applies
    // it and creates the server. The result can be null, and callers assert on it.
    ClockvalewinApp& app = StartApp();
    app.Settings().acceptSyncRequests = true;
    app.TrayFrame()->OnSyncServerMessage(0);
    LVServer* server = app.TrayFrame()->SyncServer();
    EXPECT_NE(server, nullptr);
    if (server != nullptr) {
      EXPECT_TRUE(server->WaitUntilStarted());
    }
    return server;
  }

  // Sends the request from another thread and runs the event loop until the answer is in.
  RawAnswer Send(const std::string& request) {
    // Reads the port from the running server each time, so StartServing must have succeeded first.
    const int port = App()->TrayFrame()->SyncServer()->Port();
    std::future<RawAnswer> answer =
        std::async(std::launch::async, [port, request] { return nettest::Exchange(port, request); });
    // The future only becomes ready while this thread keeps handling events. Flush afterwards runs
    // whatever the answer left posted, so checks made after Send see its effects.
    while (answer.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
      QCoreApplication::processEvents();
    }
    Flush();
    return answer.get();
  }
  // Builds a raw start request. The default query is "mode=2", and the From header is the device
  // name the dialog shows. For example, Start("p", "mode=2&welcome=42") asks to pair with number
  // 42.
  static std::string Start(const std::string& pid, const std::string& query = "mode=2") {
    return "GET /StartSync.cgi?" + query + " HTTP/1.1\r\nHost: a\r\nPid: " + pid +
           "\r\nFrom: Lucy's Phone\r\nVersion: 1\r\n\r\n";
  }
  // Pairs the device through the protocol, as a phone does, and returns its answer.
  RawAnswer Pair(const std::string& pid) {
    // The first start from this pid makes the server pick a pairing number. The second sends that
    // number back as "welcome", which pairs the device.
    Send(Start(pid));
    const int number = App()->TrayFrame()->SyncServer()->ExpectedPairingNumber();
    return Send(Start(pid, "mode=2&welcome=" + std::to_string(number)));
  }

  // Writes the wallet, offers it for sync by adding its path to fileSyncList under that list's
  // lock, and then opens it. The password answer is queued before opening because opening asks for
  // it modally.
  ClockvalewinDoc* OpenOfferedWallet(const char* name) {
    const QString path = WalletPath(QString::fromLatin1(name));
    EXPECT_TRUE(WriteWallet(path, "pw", kEntries));
    {
      CFileSyncList::Lock lock(CFileSyncList::CriticalSection());
      App()->Settings().fileSyncList.Append(path);
    }
    Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("pw")));
    return qobject_cast<ClockvalewinDoc*>(App()->OpenDocumentFile(path));
  }
  // Selects the entry, opens it, and returns the newest editor of the document. It returns null if
  // no editor opened.
  static View* Edit(ClockvalewinDoc* document, const QString& title) {
    Select(document, {title});
    Command(document, ID_OPEN_ENTRY);
    const std::vector<View*> editors = View::Editors(*document);
    return editors.empty() ? nullptr : editors.back();
  }
  static void Type(View* view, int id, const QString& text) {
    // Fields are found by object name, which is the field id written as a decimal number.
    auto* field = view->findChild<QLineEdit*>(QString::number(id));
    ASSERT_NE(field, nullptr);
    // Selecting everything and pressing Delete empties the field first, so it ends up holding
    // exactly `text`.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
  }
  // True if any frame of the document is visible.
  static bool WindowVisible(ClockvalewinDoc* document) {
    for (CLVFrame* frame : document->Frames()) {
      if (frame->isVisible()) return true;
    }
    return false;
  }
};

TEST_F(DeviceSyncWindows, TheTrayShowsTheNumberTheServerExpectsAndClosesItWhenTheDevicePairs) {
  LVServer* server = StartServing();
  ASSERT_NE(server, nullptr);
  // Devices paired in other tests of this process are stored process-wide: a fresh identity.
  EXPECT_EQ(Send(Start("pairing-phone-pid")).status, 404);
  CPairingDialog* dialog = App()->TrayFrame()->PairingDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  const int number = server->ExpectedPairingNumber();
  // The dialog shows the number padded to four digits, so 42 appears as "0042".
  EXPECT_EQ(dialog->NumberText(), QString::asprintf("%04d", number));
  EXPECT_TRUE(dialog->PromptText().contains(QStringLiteral("Lucy's Phone")));
  EXPECT_FALSE(dialog->AskedAtText().isEmpty());

  const RawAnswer paired = Send(Start("pairing-phone-pid", "mode=2&welcome=" + std::to_string(number)));
  EXPECT_EQ(paired.status, 200);
  EXPECT_FALSE(dialog->isVisible());
}

TEST_F(DeviceSyncWindows, WrongNumbersPausePairingAndTheDialogSaysSoWithTheDeviceNameAsPlainText) {
  LVServer* server = StartServing();
  ASSERT_NE(server, nullptr);
  // A device name full of markup. The label must show it literally.
  const std::string spoof = "<h1>Spoof</h1><img src=\"/etc/passwd\">";
  auto start = [&spoof](const std::string& query) {
    return "GET /StartSync.cgi?" + query + " HTTP/1.1\r\nHost: a\r\nPid: guessing-pid\r\nFrom: " + spoof +
           "\r\nVersion: 1\r\n\r\n";
  };
  EXPECT_EQ(Send(start("mode=2")).status, 404);
  CPairingDialog* dialog = App()->TrayFrame()->PairingDialog();
  ASSERT_NE(dialog, nullptr);
  // The name a device claims is shown as it is, never as markup.
  auto* prompt = dialog->findChild<QLabel*>(QStringLiteral("prompt"));
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->textFormat(), Qt::PlainText);
  EXPECT_TRUE(dialog->PromptText().contains(QString::fromStdString(spoof)));

  for (int guess = 0; guess < LVPairingThrottle::kWrongNumbersPerRound; ++guess) {
    // Always differs from the expected number and stays within 1..9998: 41 gives 42, and 9998
    // gives 1. The expected number is read again on each guess.
    const int wrong = server->ExpectedPairingNumber() % 9998 + 1;
    EXPECT_EQ(Send(start("mode=2&welcome=" + std::to_string(wrong))).status, 404);
  }
  // Once the round of wrong guesses is used up, the dialog stays open but shows no number, and its
  // prompt says pairing is paused.
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(dialog->NumberText().isEmpty()) << "no number while pairing is paused";
  EXPECT_TRUE(dialog->PromptText().contains(QStringLiteral("paused")));
  EXPECT_EQ(dialog->StatusText(),
            QStringLiteral("3 wrong numbers from 1 network addresses since the last pairing."));
}

TEST_F(DeviceSyncWindows, AnUploadToAWalletOpenInAWindowMustReadWithItsMasterPassword) {
  StartServing();
  ClockvalewinDoc* document = OpenOfferedWallet("open-offered.lockvale4");
  ASSERT_NE(document, nullptr);
  const QString path = document->GetPathName();
  ASSERT_EQ(Pair("uploading-phone-pid").status, 200);
  auto put = [&path](const QByteArray& bytes) {
    return "PUT " + path.toStdString() +
           " HTTP/1.1\r\nHost: a\r\nPid: uploading-phone-pid\r\nContent-Length: " +
           std::to_string(bytes.size()) + "\r\n\r\n" + bytes.toStdString();
  };
  // The same master password's reference, but the last entry's encrypted part overwritten: only
  // reading it with the password shows the damage.
  QByteArray damaged = WalletBytes("pw", kEntries);
  // Flips 32 bytes, from size-40 up to size-8, with XOR 0x5A. The last 8 bytes and everything
  // before are left unchanged. In a 1000-byte file, bytes 960 to 991 change.
  for (qsizetype i = damaged.size() - 40; i < damaged.size() - 8; ++i)
    damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
  const QByteArray before = ReadFileBytes(path);
  EXPECT_EQ(Send(put(damaged)).status, 404);
  // A refused upload leaves the file on disk byte for byte as it was.
  EXPECT_EQ(ReadFileBytes(path), before);

  // Every entry reads with the password: it replaces the wallet, and no backup was needed.
  std::vector<WalletEntrySpec> more = kEntries;
  more.push_back({"Phone", "me", "from the phone", "", ""});
  const QByteArray sound = WalletBytes("pw", more);
  EXPECT_EQ(Send(put(sound)).status, 200);
  EXPECT_EQ(ReadFileBytes(path), sound);
  // A sound upload replaces the file with exactly the uploaded bytes, and no ".bak" file appears
  // next to it.
  EXPECT_FALSE(QFile::exists(path + QStringLiteral(".bak")));
}

// Uses the static formatters alone, with no program running. The hour is on a 12-hour clock
// without padding, the minutes are two digits, and AM or PM follows.
TEST(PairingDialogFormat, TheTimeAndNumberHaveTheirFixedForms) {
  const QDateTime morning(QDate(2026, 12, 3), QTime(9, 5));
  EXPECT_EQ(CPairingDialog::FormatAskedAt(morning), QStringLiteral("Dec 3, 2026 9:05 AM"));
  EXPECT_EQ(CPairingDialog::FormatAskedAt(QDateTime(QDate(2027, 1, 31), QTime(23, 59))),
            QStringLiteral("Jan 31, 2027 11:59 PM"));
  // Numbers are zero-padded to four digits: 7 becomes "0007".
  EXPECT_EQ(CPairingDialog::FormatNumber(7), QStringLiteral("0007"));
  EXPECT_EQ(CPairingDialog::FormatNumber(9998), QStringLiteral("9998"));
}

TEST_F(DeviceSyncWindows, AChangedEditorIsAskedAboutCancelKeepsTheWindowAndTheDeviceStillGetsItsAnswer) {
  ASSERT_NE(StartServing(), nullptr);
  ClockvalewinDoc* document = OpenOfferedWallet("offered.lockvale4");
  ASSERT_NE(document, nullptr);
  ASSERT_EQ(Pair("lucy-pid").status, 200);
  View* editor = Edit(document, QStringLiteral("Shop"));
  ASSERT_NE(editor, nullptr);
  Type(editor, View::kUserName, QStringLiteral("somebody-else"));

  // Cancel answers the save question for the changed editor. The device's start still gets 200
  // with body "1\r\n", and the window and its one editor stay.
  Driver().Expect(ModalDriver::Cancel());
  const RawAnswer start = Send(Start("lucy-pid"));
  EXPECT_TRUE(Driver().AllDone()) << "the save question was not asked";
  EXPECT_TRUE(Driver().Unexpected().empty());
  EXPECT_EQ(start.status, 200);
  EXPECT_EQ(start.body, "1\r\n");
  EXPECT_TRUE(WindowVisible(document));
  ASSERT_EQ(View::Editors(*document).size(), 1u);
}

TEST_F(DeviceSyncWindows, SavedWalletsHideWhileTheDeviceSyncsAndComeBackAsItLeftThemWithoutAPassword) {
  ASSERT_NE(StartServing(), nullptr);
  ClockvalewinDoc* document = OpenOfferedWallet("visited.lockvale4");
  ASSERT_NE(document, nullptr);
  const QString path = document->GetPathName();
  ASSERT_EQ(Pair("lucy-pid").status, 200);
  View* editor = Edit(document, QStringLiteral("Shop"));
  ASSERT_NE(editor, nullptr);
  Type(editor, View::kUserName, QStringLiteral("typed before the visit"));

  // Yes saves the editor into the wallet, and Yes again writes the wallet before the device reads it.
  Driver().Expect(ModalDriver::Yes());
  Driver().Expect(ModalDriver::Yes());
  EXPECT_EQ(Send(Start("lucy-pid")).status, 200);
  EXPECT_TRUE(Driver().AllDone());
  EXPECT_FALSE(WindowVisible(document));
  const QByteArray savedBytes = ReadFileBytes(path);
  // Reads the saved file back on its own with the master password. A return of 0 from
  // ReadFromBlock means it read.
  CLV_Document saved;
  saved.SetPassword(CLV_String("pw"));
  ASSERT_EQ(
      saved.ReadFromBlock(CLV_MemoryBlock(savedBytes.constData(), static_cast<uint32_t>(savedBytes.size()))),
      0);
  ASSERT_NE(saved.FindEntryByTitle(CLV_String("Shop")), nullptr);
  EXPECT_EQ(saved.FindEntryByTitle(CLV_String("Shop"))->UserName().ToStdString(), "typed before the visit");

  // The device uploads its version of the wallet, then says it is done.
  const QByteArray uploaded = WalletBytes("pw", {{"From the phone", "lucy", "ph0ne", "", ""}});
  const std::string put =
      "PUT " + path.toStdString() +
      " HTTP/1.1\r\nHost: a\r\nPid: lucy-pid\r\nContent-Length: " + std::to_string(uploaded.size()) +
      "\r\n\r\n" + uploaded.toStdString();
  EXPECT_EQ(Send(put).status, 200);
  // The answer to EndSync is not checked. What matters is that the wallet comes back afterwards
  // without a password question.
  Send("GET /EndSync.cgi HTTP/1.1\r\nHost: a\r\nPid: lucy-pid\r\n\r\n");
  EXPECT_TRUE(Driver().AllDone());
  EXPECT_TRUE(Driver().Unexpected().empty()) << "no password may be asked";

  // Looks up the wallet by path among the open documents. If several match, the last one wins.
  CLVDocument* reopened = nullptr;
  for (CLVDocument* open : App()->WalletTemplate()->Documents()) {
    if (open->GetPathName() == path) reopened = open;
  }
  auto* wallet = qobject_cast<ClockvalewinDoc*>(reopened);
  ASSERT_NE(wallet, nullptr);
  EXPECT_TRUE(WindowVisible(wallet));
  ASSERT_NE(wallet->Wallet(), nullptr);
  EXPECT_NE(wallet->Wallet()->FindEntryByTitle(CLV_String("From the phone")), nullptr);
}

TEST_F(DeviceSyncWindows, TurningTheServerOffWhileADeviceWaitsForTheWindowsDoesNotHangTheProgram) {
  LVServer* server = StartServing();
  ASSERT_NE(server, nullptr);
  ASSERT_EQ(Pair("waiting-phone-pid").status, 200);
  const int port = server->Port();
  // The device's start request reaches a worker, which waits for this (busy) thread.
  std::future<RawAnswer> answer =
      std::async(std::launch::async, [port] { return nettest::Exchange(port, Start("waiting-phone-pid")); });
  // Gives the request time to reach a worker that is waiting for this thread. The sleep does not
  // guarantee it got there.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // This thread now stops the server, which waits for its workers: the waiting one lets go.
  App()->Settings().acceptSyncRequests = false;
  // Applying the turned-off setting stops the server from this thread while a worker is still
  // waiting. The test passes if the answer below arrives and nothing hangs.
  App()->TrayFrame()->OnSyncServerMessage(0);
  EXPECT_FALSE(server->IsRunning());
  answer.wait();
  Flush();
}

// Merges with a local sync file, using no server and no device.
class LocalFileMerge : public DeviceSyncWindows {
 protected:
  // Queues the password answer before opening, because opening asks for it modally.
  ClockvalewinDoc* OpenWallet(const QString& path) {
    Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("pw")));
    return qobject_cast<ClockvalewinDoc*>(App()->OpenDocumentFile(path));
  }
  // Returns the first open wallet with this path, or null if there is none.
  ClockvalewinDoc* OpenDocument(const QString& path) const {
    for (CLVDocument* open : App()->WalletTemplate()->Documents()) {
      if (open->GetPathName() == path) return qobject_cast<ClockvalewinDoc*>(open);
    }
    return nullptr;
  }
};

TEST_F(LocalFileMerge, TheOpenWalletAndTheSyncFileBothEndMergedAndTheWalletReopensWithoutAPassword) {
  StartApp();
  const QString open = WalletPath(QStringLiteral("open.lockvale4"));
  const QString syncFile = WalletPath(QStringLiteral("sync-file.lockvale4"));
  ASSERT_TRUE(WriteWallet(open, "pw", {{"Open side", "a", "1", "", ""}}));
  ASSERT_TRUE(WriteWallet(syncFile, "pw", {{"Sync side", "b", "2", "", ""}}));
  App()->Settings().syncFileName = syncFile;
  ClockvalewinDoc* document = OpenWallet(open);
  ASSERT_NE(document, nullptr);

  // With the same master password on both sides, the merge succeeds. Both files end with both
  // titles, and the open wallet is read again without asking.
  EXPECT_TRUE(App()->MergeWithSyncFile(document));
  EXPECT_TRUE(Driver().AllDone());
  EXPECT_TRUE(Driver().Unexpected().empty()) << "no password may be asked";
  // Titles are sorted because their order in a file is not under test.
  auto sortedTitles = [](const QString& path) {
    bool ok = false;
    std::vector<std::string> titles = WalletTitles(path, "pw", &ok);
    EXPECT_TRUE(ok) << path.toStdString();
    std::sort(titles.begin(), titles.end());
    return titles;
  };
  const std::vector<std::string> both = {"Open side", "Sync side"};
  EXPECT_EQ(sortedTitles(open), both);
  EXPECT_EQ(sortedTitles(syncFile), both);
  ClockvalewinDoc* reopened = OpenDocument(open);
  ASSERT_NE(reopened, nullptr);
  ASSERT_NE(reopened->Wallet(), nullptr);
  EXPECT_NE(reopened->Wallet()->FindEntryByTitle(CLV_String("Sync side")), nullptr);
}

TEST_F(LocalFileMerge, DifferentMasterPasswordsAreShownAndNeitherFileIsWritten) {
  StartApp();
  const QString open = WalletPath(QStringLiteral("mine.lockvale4"));
  const QString syncFile = WalletPath(QStringLiteral("theirs.lockvale4"));
  ASSERT_TRUE(WriteWallet(open, "pw", {{"Mine", "a", "1", "", ""}}));
  ASSERT_TRUE(WriteWallet(syncFile, "other", {{"Theirs", "b", "2", "", ""}}));
  const QByteArray openBefore = ReadFileBytes(open);
  const QByteArray syncBefore = ReadFileBytes(syncFile);
  App()->Settings().syncFileName = syncFile;
  ClockvalewinDoc* document = OpenWallet(open);
  ASSERT_NE(document, nullptr);

  // Ok dismisses the message that reports the mismatch. MergeWithSyncFile then returns false and
  // neither file changes.
  Driver().Expect(ModalDriver::Ok());
  EXPECT_FALSE(App()->MergeWithSyncFile(document));
  EXPECT_TRUE(Driver().AllDone()) << "the failure was not shown";
  EXPECT_EQ(ReadFileBytes(open), openBefore);
  EXPECT_EQ(ReadFileBytes(syncFile), syncBefore);
  // After the failed merge, the wallet is still among the open documents.
  EXPECT_NE(OpenDocument(open), nullptr) << "the wallet opens again";
}

}  // namespace
