// Opening, saving, locking and closing real wallet files through the wallet window's document,
// with the master-password dialogs answered as a user would.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include "ShellWorld.h"
#include "WalletFiles.h"
#include "WalletWindowDriver.h"
#include "framework/CLVCommandIds.h"
#include "framework/CLVFrame.h"
#include "framework/CLVMultiDocTemplate.h"
#include "framework/CLVStrings.h"
#include "platform/CLV_PosixSystem.h"
#include "platform/CLV_SecureHeap.h"
#include "ui/CMainFrame.h"
#include "ui/CPasswordDialogs.h"
#include "ui/ClipboardAndLaunch.h"
#include "ui/ClockvalewinDoc.h"
#include "ui/ClockvalewinView.h"
#include "ui/LVStringIds.h"

namespace {

// Drives the wallet window's document through whole user sessions on real wallet files. Each test
// writes wallets into the test world, starts the application and queues one answer per modal
// dialog in the order the dialogs should appear; only then does it open, save, save-as or close.
// It then checks the document's flags, the frame's title and read-only marker, the lock folder
// beside the file and the bytes on disk. The fixture takes the application and paths from
// ShellWorld and the modal driver and window lookups from WalletWindowDriver. The two entries here
// make the standard wallet whose titles, sorted, are Bank and Mail.
const std::vector<WalletEntrySpec> kHomeEntries = {
    {"Mail", "me@example.org", "m41l-pass", "https://mail.example.org"},
    {"Bank", "customer-17", "b4nk-pass", "https://bank.example.org"},
};

// Fixture whose every test starts with the standard wallet on disk under its standard master
// password, before the application is started.
class WalletDocumentTest : public ShellWorld, protected WalletWindowDriver {
 protected:
  // The base set-up runs before the wallet is written; an ASSERT failing here ends the test before
  // its body runs.
  void SetUp() override {
    ShellWorld::SetUp();
    home_ = WalletPath(QStringLiteral("Home.lockvale4"));
    ASSERT_TRUE(WriteWallet(home_, "correct horse", kHomeEntries));
  }

  // Goes through the application's own open, so the password dialog and any lock question are
  // answered from the queue; null means nothing opened, or the opened document is not a
  // ClockvalewinDoc.
  ClockvalewinDoc* Open(const QString& path) {
    return qobject_cast<ClockvalewinDoc*>(App()->OpenDocumentFile(path));
  }
  // Titles in the order the document's view lists them, not the file's order.
  static QStringList Rows(ClockvalewinDoc* document) { return ViewOf(document)->RowTitles(); }
  // Counts every document of the wallet template, the untitled one made at start included.
  int WalletDocuments() const { return static_cast<int>(App()->WalletTemplate()->Documents().size()); }
  // The user changes the first entry's title on screen.
  static void Edit(ClockvalewinDoc* document, const char* title = "Changed") {
    // Index zero is Bank in the standard wallet, as the saved titles Changed and Mail later show.
    // Setting the modified flag by hand is what the title's star, Save and the close question
    // react to below.
    document->Wallet()->AllEntries().ObjectAtIndex(0)->SetField(kLVFieldTitle, CLV_String(title));
    document->SetModifiedFlag(true);
  }
  // Opens the wallet while its lock folder exists and keeps it read-only.
  ClockvalewinDoc* OpenKeptReadOnly(const QString& path) {
    // Creates the lock folder only when it is missing, since mkdir fails on an existing folder.
    // Answering No to the lock question that follows the password leaves the document open but
    // read-only and locked out, and adds one message text.
    const QString lock = ClockvalewinDoc::LockFolderPath(path);
    EXPECT_TRUE(QFileInfo(lock).isDir() || QDir().mkdir(lock));
    Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("correct horse")));
    Driver().Expect(ModalDriver::No());
    return Open(path);
  }
  // Answers a file dialog with that path; the folder the dialog started in lands in startedIn.
  static ModalDriver::Action ChooseFile(const QString& path, QString* startedIn = nullptr) {
    return [path, startedIn](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      ASSERT_NE(dialog, nullptr) << modal->windowTitle().toStdString();
      if (startedIn != nullptr) *startedIn = dialog->directory().absolutePath();
      dialog->setDirectory(QFileInfo(path).absolutePath());
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(name, nullptr);
      name->setText(QFileInfo(path).fileName());
      QMetaObject::invokeMethod(dialog, "accept");
    };
  }
  // Reads the file back with the standard password and sorts the titles, so no check relies on the
  // order records have in the file; ok comes back false when the file cannot be read with that
  // password, as the old-password check further down relies on.
  static std::vector<std::string> SortedTitles(const QString& path, bool* ok) {
    std::vector<std::string> titles = WalletTitles(path, "correct horse", ok);
    std::sort(titles.begin(), titles.end());
    return titles;
  }
  // Folder a file dialog is expected to start in when the wallet has no file yet.
  QString DocumentsFolder() const { return Path("home") + QStringLiteral("/Documents"); }
  static bool IsDir(const QString& path) { return QFileInfo(path).isDir(); }

  // Path of the standard wallet written in SetUp.
  QString home_;
};

}  // namespace

// Opening the standard wallet: two entries, a frame titled with the file name, and a lock folder
// named by a leading dot on the file name in the same folder. The lock goes away when the frame is
// closed.
TEST_F(WalletDocumentTest, TheRightPasswordOpensTheWalletShowsItsTitlesAndTakesTheLock) {
  StartApp();
  const int before = WalletDocuments();
  QString caption;
  // The caption is copied before the password is entered, because answering closes the dialog.
  Driver().Expect([&caption](QWidget* modal) {
    caption = modal->windowTitle();
    ModalDriver::EnterPassword(QStringLiteral("correct horse"))(modal);
  });
  ClockvalewinDoc* document = Open(home_);
  ASSERT_NE(document, nullptr);
  EXPECT_TRUE(Driver().AllDone());
  EXPECT_TRUE(Driver().Unexpected().empty());
  EXPECT_EQ(caption, QStringLiteral("Home.lockvale4"));

  EXPECT_EQ(document->Wallet()->AllEntries().Count(), 2u);
  EXPECT_EQ(Rows(document), (QStringList{QStringLiteral("Bank"), QStringLiteral("Mail")}));
  // The wallet took over the untitled frame the program started with, so the document count does
  // not change.
  CLVFrame* frame = document->Frames().front();
  EXPECT_EQ(frame->windowTitle(), QStringLiteral("Lockvale - Home.lockvale4"));
  EXPECT_FALSE(document->IsReadOnly());
  const QString lock = WalletPath(QStringLiteral(".Home.lockvale4"));
  EXPECT_EQ(ClockvalewinDoc::LockFolderPath(home_), lock);
  EXPECT_TRUE(QFileInfo(lock).isDir());
  // The first wallet opened becomes the default one.
  EXPECT_EQ(App()->Settings().defaultFile, QFileInfo(home_).absoluteFilePath());

  // It took over the untitled window the program started with.
  EXPECT_EQ(WalletDocuments(), before);

  // Closing the only frame ends the document; after Flush, the lock folder must be gone and the
  // application must no longer find the path open.
  frame->close();
  Flush();
  EXPECT_FALSE(QFileInfo::exists(lock));
  EXPECT_EQ(App()->FindOpenDocument(home_), nullptr);
}

// Three wrong passwords are queued, then Ok for the one message. The open gives up after the third
// attempt, names the file in the message and leaves no lock behind.
TEST_F(WalletDocumentTest, ThreeWrongPasswordsOpenNothingAndSaySo) {
  StartApp();
  for (int i = 0; i < 3; ++i) Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("wrong %1").arg(i)));
  Driver().Expect(ModalDriver::Ok());
  const int before = WalletDocuments();
  EXPECT_EQ(Open(home_), nullptr);
  Flush();
  EXPECT_TRUE(Driver().AllDone());
  EXPECT_TRUE(Driver().Unexpected().empty());
  ASSERT_EQ(Driver().MessageTexts().size(), 1u);
  EXPECT_EQ(Driver().MessageTexts()[0],
            LVString(IDS_WRONG_WALLET_PASSWORD).arg(QStringLiteral("Home.lockvale4")));
  EXPECT_EQ(WalletDocuments(), before);
  EXPECT_FALSE(QFileInfo::exists(ClockvalewinDoc::LockFolderPath(home_)));
}

// Unlike three wrong passwords, a cancelled password dialog produces no message at all.
TEST_F(WalletDocumentTest, CancellingThePasswordOpensNothingWithoutAMessage) {
  StartApp();
  Driver().Expect(ModalDriver::Cancel());
  const int before = WalletDocuments();
  EXPECT_EQ(Open(home_), nullptr);
  Flush();
  EXPECT_TRUE(Driver().Unexpected().empty());
  EXPECT_TRUE(Driver().MessageTexts().empty());
  EXPECT_EQ(WalletDocuments(), before);
  EXPECT_FALSE(QFileInfo::exists(ClockvalewinDoc::LockFolderPath(home_)));
}

// Alters the last byte of the first record tag so it no longer matches. The open must report the
// file as damaged, and the file's bytes must stay exactly as written, so refusing never rewrites
// it. The ASSERT needs the tag found past offset zero.
TEST_F(WalletDocumentTest, AWalletWhoseRecordTagIsDamagedIsRefused) {
  // The reader would skip the whole record without counting an error; saving would lose it.
  QByteArray bytes = ReadFileBytes(home_);
  const qsizetype first = bytes.indexOf("Pdat");
  ASSERT_GT(first, 0);
  bytes[first + 3] = 'X';
  const QString damaged = WalletPath(QStringLiteral("Hidden.lockvale4"));
  ASSERT_TRUE(WriteFileBytes(damaged, bytes));

  StartApp();
  Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("correct horse")));
  Driver().Expect(ModalDriver::Ok());
  EXPECT_EQ(Open(damaged), nullptr);
  Flush();
  ASSERT_EQ(Driver().MessageTexts().size(), 1u);
  EXPECT_EQ(Driver().MessageTexts()[0], LVString(IDS_WALLET_DAMAGED).arg(QStringLiteral("Hidden.lockvale4")));
  EXPECT_EQ(ReadFileBytes(damaged), bytes);
}

TEST_F(WalletDocumentTest, APipeOrAHugeFileAsWalletIsRefusedAtOnceWithoutALock) {
  // A named pipe would block the interface thread for ever on open; a file far beyond any wallet
  // would be read whole into memory first. Both are refused before a byte is read.
  const QString pipe = WalletPath(QStringLiteral("Pipe.lockvale4"));
  // Mode 0600 gives the pipe owner read and write only; the ASSERT stops the test if the pipe
  // cannot be made.
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  const QString huge = WalletPath(QStringLiteral("Huge.lockvale4"));
  {
    QFile file(huge);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One byte past the whole-file limit is the smallest size that must be refused.
    ASSERT_TRUE(file.resize(static_cast<qint64>(kLVMaxWholeFileBytes) + 1));  // sparse: no disk used
  }
  // Each path is paired with the file error whose text the refusal message must contain.
  const struct {
    QString path;
    int32_t error;
  } cases[] = {{pipe, kLVFileErrorNotRegular}, {huge, kLVFileErrorTooLarge}};
  StartApp();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    // Only Ok is queued, with no password answer, so a password dialog would show up as
    // unexpected: both files are refused before their contents are read.
    Driver().Expect(ModalDriver::Ok());
    EXPECT_EQ(Open(c.path), nullptr);
    Flush();
    EXPECT_TRUE(Driver().AllDone());
    ASSERT_FALSE(Driver().MessageTexts().empty());
    EXPECT_TRUE(Driver().MessageTexts().back().contains(
        QString::fromStdString(CLV_PosixSystem::FileErrorText(c.error))))
        << Driver().MessageTexts().back().toStdString();
    // No lock folder may be made for a file that is refused.
    EXPECT_FALSE(QFileInfo::exists(ClockvalewinDoc::LockFolderPath(c.path)));
  }
  // The pipe must still be a FIFO afterwards, so the refused open neither replaced nor removed it.
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(pipe).constData(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_TRUE(Driver().Unexpected().empty());
}

// Cuts the file 30 bytes past the start of the last record tag, inside the last entry's record.
// The first entry still reads, yet the whole wallet must be refused as damaged rather than opened
// with one entry missing.
TEST_F(WalletDocumentTest, AWalletWithOneDamagedEntryIsRefused) {
  // Cut the file inside its last entry record: the other entry is still readable.
  QByteArray bytes = ReadFileBytes(home_);
  const qsizetype last = bytes.lastIndexOf("Pdat");
  ASSERT_GT(last, 0);
  bytes.truncate(last + 30);
  const QString damaged = WalletPath(QStringLiteral("Damaged.lockvale4"));
  ASSERT_TRUE(WriteFileBytes(damaged, bytes));

  StartApp();
  Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("correct horse")));
  Driver().Expect(ModalDriver::Ok());
  EXPECT_EQ(Open(damaged), nullptr);
  Flush();
  ASSERT_EQ(Driver().MessageTexts().size(), 1u);
  EXPECT_EQ(Driver().MessageTexts()[0],
            LVString(IDS_WALLET_DAMAGED).arg(QStringLiteral("Damaged.lockvale4")));
  EXPECT_FALSE(QFileInfo::exists(ClockvalewinDoc::LockFolderPath(damaged)));
}

// Read-only because another holder's lock exists. Message count grows by one per question: 1 for
// the lock, 2 after Save, 3 after the first close. Save and close both ask the same in-use
// question; No and Cancel keep the changes and the window, Yes saves to a chosen copy and closes.
TEST_F(WalletDocumentTest, AWalletKeptReadOnlySaysSoNeverWritesItsFileAndAsksBeforeChangesAreLost) {
  const QString lock = ClockvalewinDoc::LockFolderPath(home_);
  const QByteArray bytes = ReadFileBytes(home_);
  StartApp();
  ClockvalewinDoc* document = OpenKeptReadOnly(home_);
  ASSERT_NE(document, nullptr);
  ASSERT_EQ(Driver().MessageTexts().size(), 1u);
  EXPECT_EQ(Driver().MessageTexts()[0], LVString(IDS_LOCK_OVERRIDE).arg(QStringLiteral("Home.lockvale4")));
  EXPECT_TRUE(document->IsReadOnly());
  EXPECT_TRUE(document->IsLockedOut());
  QPointer<CMainFrame> frame = FrameOf(document);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->ReadOnlyMarker()->text(), LVString(IDS_READ_ONLY));
  EXPECT_EQ(frame->windowTitle(), QStringLiteral("Lockvale - Home.lockvale4 (read-only)"));

  // Changes show as changes, but the file another window holds is never written.
  Edit(document);
  EXPECT_TRUE(document->IsModified());
  EXPECT_TRUE(frame->windowTitle().startsWith(u'*'));
  // A direct save to the locked path reports failure instead of writing.
  EXPECT_FALSE(document->OnSaveDocument(home_));

  // Save says why it cannot write there and offers another file; No leaves everything.
  const QString question = LVString(IDS_SAVE_READ_ONLY_IN_USE).arg(QStringLiteral("Home.lockvale4"));
  Driver().Expect(ModalDriver::No());
  EXPECT_TRUE(frame->RouteCommand(ID_FILE_SAVE));
  ASSERT_EQ(Driver().MessageTexts().size(), 2u);
  EXPECT_EQ(Driver().MessageTexts()[1], question);
  EXPECT_TRUE(document->IsModified());

  // Closing asks the same; Cancel keeps the window and its changes.
  Driver().Expect(ModalDriver::Cancel());
  frame->close();
  Flush();
  // QPointer turns null when the frame is deleted; still set here, so Cancel kept it.
  ASSERT_FALSE(frame.isNull());
  EXPECT_FALSE(frame->IsDestroyed());
  EXPECT_TRUE(document->IsModified());
  ASSERT_EQ(Driver().MessageTexts().size(), 3u);
  EXPECT_EQ(Driver().MessageTexts()[2], question);

  // Yes saves the changes to another file, and the window closes.
  const QString copy = WalletPath(QStringLiteral("Rescued.lockvale4"));
  // Yes to the question, then the file dialog picks the copy; the close then completes and the
  // frame is deleted.
  Driver().Expect(ModalDriver::Yes());
  Driver().Expect(ChooseFile(copy));
  frame->close();
  Flush();
  EXPECT_TRUE(frame.isNull());
  EXPECT_EQ(App()->FindOpenDocument(home_), nullptr);
  EXPECT_EQ(App()->FindOpenDocument(copy), nullptr);
  bool ok = false;
  EXPECT_EQ(SortedTitles(copy, &ok), (std::vector<std::string>{"Changed", "Mail"}));
  EXPECT_TRUE(ok);
  // The copy's lock is gone because the window that saved it closed.
  EXPECT_FALSE(QFileInfo::exists(ClockvalewinDoc::LockFolderPath(copy)));
  // The wallet and the lock of the other window are as they were.
  EXPECT_EQ(ReadFileBytes(home_), bytes);
  // The lock made before the open was never this document's, so it stays.
  EXPECT_TRUE(IsDir(lock));
  EXPECT_TRUE(Driver().AllDone());
  EXPECT_TRUE(Driver().Unexpected().empty());
}

// Save As from a read-only document moves the document onto the new file: writable, unmodified,
// holding the new file's lock and no longer marked read-only. The dialog starts in the original's
// folder. The original file and the other holder's lock are untouched, and later saves go to the
// copy.
TEST_F(WalletDocumentTest, SaveAsFromAReadOnlyWalletMakesTheNewFileTheDocumentsOwnAndLocked) {
  const QString lock = ClockvalewinDoc::LockFolderPath(home_);
  const QByteArray bytes = ReadFileBytes(home_);
  StartApp();
  ClockvalewinDoc* document = OpenKeptReadOnly(home_);
  ASSERT_NE(document, nullptr);
  CMainFrame* frame = FrameOf(document);
  Edit(document);

  const QString copy = WalletPath(QStringLiteral("Copy.lockvale4"));
  QString startedIn;
  Driver().Expect(ChooseFile(copy, &startedIn));
  EXPECT_TRUE(frame->RouteCommand(ID_FILE_SAVE_AS));
  EXPECT_TRUE(Driver().AllDone());
  EXPECT_EQ(startedIn, QFileInfo(home_).absolutePath());

  EXPECT_EQ(document->GetPathName(), copy);
  EXPECT_FALSE(document->IsReadOnly());
  EXPECT_FALSE(document->IsModified());
  EXPECT_TRUE(document->HoldsLock());
  EXPECT_EQ(frame->windowTitle(), QStringLiteral("Lockvale - Copy.lockvale4"));
  EXPECT_TRUE(frame->ReadOnlyMarker()->text().isEmpty());
  bool ok = false;
  EXPECT_EQ(SortedTitles(copy, &ok), (std::vector<std::string>{"Changed", "Mail"}));
  EXPECT_TRUE(ok);
  EXPECT_TRUE(IsDir(ClockvalewinDoc::LockFolderPath(copy)));
  EXPECT_EQ(ReadFileBytes(home_), bytes);
  EXPECT_TRUE(IsDir(lock));  // the other window's

  // From now on it saves to the copy like any wallet.
  Edit(document, "Again");
  EXPECT_TRUE(frame->RouteCommand(ID_FILE_SAVE));
  EXPECT_EQ(SortedTitles(copy, &ok), (std::vector<std::string>{"Again", "Mail"}));

  frame->close();
  Flush();
  // Closing removes only the copy's lock; the original's lock stays.
  EXPECT_FALSE(QFileInfo::exists(ClockvalewinDoc::LockFolderPath(copy)));
  EXPECT_TRUE(IsDir(lock));
  EXPECT_TRUE(Driver().Unexpected().empty());
}

// Save As hands the lock from the old path to the new one. A second document made directly, with
// no frame, then opens the new path and gets the in-use question. Answering No still opens it,
// locked out.
TEST_F(WalletDocumentTest, SaveAsMovesTheLockSoThatTheNewFileIsFoundInUse) {
  StartApp();
  Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("correct horse")));
  ClockvalewinDoc* document = Open(home_);
  ASSERT_NE(document, nullptr);
  const QString moved = WalletPath(QStringLiteral("Moved.lockvale4"));
  Driver().Expect(ChooseFile(moved));
  EXPECT_TRUE(FrameOf(document)->RouteCommand(ID_FILE_SAVE_AS));
  EXPECT_EQ(document->GetPathName(), moved);
  EXPECT_FALSE(QFileInfo::exists(ClockvalewinDoc::LockFolderPath(home_)));
  EXPECT_TRUE(IsDir(ClockvalewinDoc::LockFolderPath(moved)));

  // Another instance opening the moved wallet is warned (and keeps it read-only here).
  ClockvalewinDoc elsewhere;
  Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("correct horse")));
  Driver().Expect(ModalDriver::No());
  EXPECT_TRUE(elsewhere.OnOpenDocument(moved));
  EXPECT_TRUE(elsewhere.IsLockedOut());
  ASSERT_FALSE(Driver().MessageTexts().empty());
  EXPECT_EQ(Driver().MessageTexts().back(),
            LVString(IDS_LOCK_OVERRIDE).arg(QStringLiteral("Moved.lockvale4")));
  EXPECT_TRUE(Driver().Unexpected().empty());
}

// Three Save As targets. The first, Busy, has a lock but is open nowhere here; it asks, after the
// file dialog's own overwrite question, whether to replace it anyway. The second is open in this
// program's other window and is refused with a message whatever is answered. The third is Busy
// again with Yes, and the document moves onto it.
TEST_F(WalletDocumentTest, SaveAsOverAWalletInUseAsksAndOverOneOpenInAnotherWindowIsRefused) {
  const QString busy = WalletPath(QStringLiteral("Busy.lockvale4"));
  ASSERT_TRUE(WriteWallet(busy, "busy", {{"Theirs", "", "", ""}}));
  const QByteArray busyBytes = ReadFileBytes(busy);
  // Busy's lock is made by hand, so no document of this program holds it.
  ASSERT_TRUE(QDir().mkdir(ClockvalewinDoc::LockFolderPath(busy)));
  StartApp();
  Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("correct horse")));
  ClockvalewinDoc* document = Open(home_);
  ASSERT_NE(document, nullptr);
  CMainFrame* frame = FrameOf(document);

  // In use elsewhere: the file dialog's own question, then whether to replace it anyway.
  Driver().Expect(ChooseFile(busy));
  Driver().Expect(ModalDriver::Yes());
  // No to replacing: Busy's bytes, the document's path and both locks stay as they were.
  Driver().Expect(ModalDriver::No());
  EXPECT_TRUE(frame->RouteCommand(ID_FILE_SAVE_AS));
  EXPECT_TRUE(Driver().AllDone());
  EXPECT_EQ(Driver().MessageTexts().back(),
            LVString(IDS_REPLACE_IN_USE).arg(QStringLiteral("Busy.lockvale4")));
  EXPECT_EQ(ReadFileBytes(busy), busyBytes);
  // The document's path is compared with the absolute form of the standard path.
  EXPECT_EQ(document->GetPathName(), QFileInfo(home_).absoluteFilePath());
  EXPECT_TRUE(IsDir(ClockvalewinDoc::LockFolderPath(home_)));
  EXPECT_TRUE(IsDir(ClockvalewinDoc::LockFolderPath(busy)));

  // Open in another window of this program: refused, whatever the user would answer.
  const QString other = WalletPath(QStringLiteral("Other.lockvale4"));
  ASSERT_TRUE(WriteWallet(other, "other", {{"Shop", "", "", ""}}));
  const QByteArray otherBytes = ReadFileBytes(other);
  Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("other")));
  ASSERT_NE(Open(other), nullptr);
  Driver().Expect(ChooseFile(other));
  // Yes only answers the file dialog's overwrite question; Ok closes the refusal message, and no
  // replace question comes.
  Driver().Expect(ModalDriver::Yes());
  Driver().Expect(ModalDriver::Ok());
  EXPECT_TRUE(frame->RouteCommand(ID_FILE_SAVE_AS));
  EXPECT_TRUE(Driver().AllDone());
  EXPECT_EQ(Driver().MessageTexts().back(),
            LVString(IDS_SAVE_TARGET_OPEN).arg(QStringLiteral("Other.lockvale4")));
  EXPECT_EQ(ReadFileBytes(other), otherBytes);
  EXPECT_EQ(document->GetPathName(), QFileInfo(home_).absoluteFilePath());

  // Replacing the wallet in use when the user says so: the document takes it over.
  Driver().Expect(ChooseFile(busy));
  Driver().Expect(ModalDriver::Yes());
  // Yes to both questions. The document takes Busy over, holds its lock and gives up the old one;
  // Busy now holds the standard wallet's titles.
  Driver().Expect(ModalDriver::Yes());
  EXPECT_TRUE(frame->RouteCommand(ID_FILE_SAVE_AS));
  EXPECT_EQ(document->GetPathName(), busy);
  EXPECT_TRUE(document->HoldsLock());
  EXPECT_FALSE(QFileInfo::exists(ClockvalewinDoc::LockFolderPath(home_)));
  bool ok = false;
  EXPECT_EQ(SortedTitles(busy, &ok), (std::vector<std::string>{"Bank", "Mail"}));
  EXPECT_TRUE(Driver().Unexpected().empty());
}

// Only the owner read bit is left. The wallet opens read-only and write-protected but not locked
// out, with no lock message and no lock folder. Save asks its own question. Save As onto the same
// path adds a replace question, and only Yes there writes the file. After that the file keeps its
// mode, and the document stays write-protected while holding the lock.
TEST_F(WalletDocumentTest, AWriteProtectedWalletOpensReadOnlyAndIsReplacedOnlyWhenTheUserSaysSo) {
  // Looked at by the mode bits: the superuser, who runs the tests here, passes access() anyway.
  const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ReadUser;
  ASSERT_TRUE(QFile::setPermissions(home_, readOnly));
  const QByteArray bytes = ReadFileBytes(home_);
  StartApp();
  Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("correct horse")));
  ClockvalewinDoc* document = Open(home_);
  ASSERT_NE(document, nullptr);
  EXPECT_TRUE(Driver().MessageTexts().empty());  // nothing to say about a lock
  EXPECT_TRUE(document->IsReadOnly());
  EXPECT_TRUE(document->IsWriteProtected());
  EXPECT_FALSE(document->IsLockedOut());
  EXPECT_FALSE(QFileInfo::exists(ClockvalewinDoc::LockFolderPath(home_)));
  CMainFrame* frame = FrameOf(document);
  EXPECT_EQ(frame->ReadOnlyMarker()->text(), LVString(IDS_READ_ONLY));
  EXPECT_EQ(frame->windowTitle(), QStringLiteral("Lockvale - Home.lockvale4 (read-only)"));

  Edit(document);
  Driver().Expect(ModalDriver::No());
  EXPECT_TRUE(frame->RouteCommand(ID_FILE_SAVE));
  ASSERT_EQ(Driver().MessageTexts().size(), 1u);
  EXPECT_EQ(Driver().MessageTexts()[0],
            LVString(IDS_SAVE_READ_ONLY_PROTECTED).arg(QStringLiteral("Home.lockvale4")));
  EXPECT_EQ(ReadFileBytes(home_), bytes);

  // Saving over it from Save As asks once more; No leaves it.
  const QString replaceQuestion = LVString(IDS_REPLACE_WRITE_PROTECTED).arg(QStringLiteral("Home.lockvale4"));
  Driver().Expect(ChooseFile(home_));
  Driver().Expect(ModalDriver::Yes());
  Driver().Expect(ModalDriver::No());
  EXPECT_TRUE(frame->RouteCommand(ID_FILE_SAVE_AS));
  EXPECT_TRUE(Driver().AllDone());
  EXPECT_EQ(Driver().MessageTexts().back(), replaceQuestion);
  EXPECT_EQ(ReadFileBytes(home_), bytes);
  EXPECT_FALSE(QFileInfo::exists(ClockvalewinDoc::LockFolderPath(home_)));

  // Yes replaces it; the file stays write-protected, and the document with it.
  Driver().Expect(ChooseFile(home_));
  Driver().Expect(ModalDriver::Yes());
  Driver().Expect(ModalDriver::Yes());
  EXPECT_TRUE(frame->RouteCommand(ID_FILE_SAVE_AS));
  bool ok = false;
  EXPECT_EQ(SortedTitles(home_, &ok), (std::vector<std::string>{"Changed", "Mail"}));
  // The owner write bit is still clear after the replacement.
  EXPECT_EQ(QFile::permissions(home_) & QFile::WriteOwner, QFile::Permissions());
  EXPECT_TRUE(document->IsWriteProtected());
  EXPECT_FALSE(document->IsModified());
  EXPECT_TRUE(document->HoldsLock());
  frame->close();
  Flush();
  EXPECT_FALSE(QFileInfo::exists(ClockvalewinDoc::LockFolderPath(home_)));
  EXPECT_TRUE(Driver().Unexpected().empty());
}

// Write protection set after the open is still found at Save time. The document turns read-only,
// asks the write-protected question, and with No keeps its changes and leaves the file as it was.
TEST_F(WalletDocumentTest, AWalletWriteProtectedWhileOpenIsNotReplacedBySave) {
  StartApp();
  Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("correct horse")));
  ClockvalewinDoc* document = Open(home_);
  ASSERT_NE(document, nullptr);
  EXPECT_FALSE(document->IsReadOnly());
  ASSERT_TRUE(QFile::setPermissions(home_, QFile::ReadOwner | QFile::ReadUser));
  const QByteArray bytes = ReadFileBytes(home_);
  Edit(document);
  Driver().Expect(ModalDriver::No());
  EXPECT_TRUE(FrameOf(document)->RouteCommand(ID_FILE_SAVE));
  EXPECT_TRUE(Driver().AllDone());
  ASSERT_EQ(Driver().MessageTexts().size(), 1u);
  EXPECT_EQ(Driver().MessageTexts()[0],
            LVString(IDS_SAVE_READ_ONLY_PROTECTED).arg(QStringLiteral("Home.lockvale4")));
  EXPECT_EQ(ReadFileBytes(home_), bytes);
  EXPECT_TRUE(document->IsReadOnly());
  EXPECT_TRUE(document->IsModified());
  EXPECT_TRUE(Driver().Unexpected().empty());
}

// The frame whose command runs decides the target. Even with another wallet frame marked as last
// active and an unrelated widget active, Open from the untitled frame fills that same frame. Open
// from a frame that already has a wallet makes a new window.
TEST_F(WalletDocumentTest, OpenFromTheUntitledWindowTakesItOverWhicheverWindowIsActive) {
  StartApp();
  ASSERT_EQ(WalletDocuments(), 1);
  QPointer<CMainFrame> untitled = FrameOf(App()->WalletTemplate()->Documents().front());
  ASSERT_NE(untitled, nullptr);

  // Another wallet window was used last, and some other window is active when the command runs,
  // as after a file dialog under a window manager.
  const QString other = WalletPath(QStringLiteral("Other.lockvale4"));
  ASSERT_TRUE(WriteWallet(other, "other", {{"Shop", "", "", ""}}));
  Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("other")));
  // Calling the base template's OpenDocumentFile by its qualified name gives the other wallet a
  // window of its own instead of the untitled one.
  auto* otherDocument = qobject_cast<ClockvalewinDoc*>(
      App()->WalletTemplate()->CLVMultiDocTemplate::OpenDocumentFile(other));  // in a window of its own
  ASSERT_NE(otherDocument, nullptr);
  ASSERT_EQ(WalletDocuments(), 2);
  CMainFrame* otherFrame = FrameOf(otherDocument);
  ASSERT_NE(otherFrame, untitled.data());
  App()->SetLastActiveFrame(otherFrame);
  QWidget elsewhere;
  elsewhere.show();
  elsewhere.activateWindow();
  QCoreApplication::processEvents();
  // The stray widget must really be active before the command runs, or the rest proves nothing.
  ASSERT_EQ(QApplication::activeWindow(), &elsewhere);

  QString startedIn;
  Driver().Expect(ChooseFile(home_, &startedIn));
  Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("correct horse")));
  EXPECT_TRUE(untitled->RouteCommand(ID_FILE_OPEN));
  Flush();
  EXPECT_TRUE(Driver().AllDone());
  EXPECT_EQ(startedIn, DocumentsFolder());  // an untitled wallet has no folder of its own
  // Still two documents: the untitled document was replaced in its frame, not added to.
  EXPECT_EQ(WalletDocuments(), 2);
  CLVDocument* opened = App()->FindOpenDocument(home_);
  ASSERT_NE(opened, nullptr);
  ASSERT_FALSE(untitled.isNull());
  EXPECT_EQ(untitled->GetActiveDocument(), opened);
  EXPECT_EQ(untitled->windowTitle(), QStringLiteral("Lockvale - Home.lockvale4"));

  // From a window with a wallet, the dialog starts in that wallet's folder and a new window opens.
  const QString third = Path("home") + QStringLiteral("/Third.lockvale4");
  // An empty entry list is enough; only the folder and the new window are checked.
  ASSERT_TRUE(WriteWallet(third, "third", {}));
  Driver().Expect(ChooseFile(third, &startedIn));
  Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("third")));
  EXPECT_TRUE(otherFrame->RouteCommand(ID_FILE_OPEN));
  EXPECT_EQ(startedIn, QFileInfo(other).absolutePath());
  // A third document, and the frame the command ran from keeps its wallet.
  EXPECT_EQ(WalletDocuments(), 3);
  EXPECT_EQ(otherFrame->GetActiveDocument(), otherDocument);
  EXPECT_TRUE(Driver().Unexpected().empty());
}

// Yes to the lock question opens the wallet writable, holding the lock made before. A save writes
// the change, and closing removes that lock as the document's own.
TEST_F(WalletDocumentTest, OverridingTheLockOpensNormallyAndClosingRemovesIt) {
  const QString lock = ClockvalewinDoc::LockFolderPath(home_);
  ASSERT_TRUE(QDir().mkdir(lock));
  StartApp();
  Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("correct horse")));
  Driver().Expect(ModalDriver::Yes());
  ClockvalewinDoc* document = Open(home_);
  ASSERT_NE(document, nullptr);
  EXPECT_FALSE(document->IsReadOnly());
  EXPECT_TRUE(document->HoldsLock());

  document->Wallet()->AllEntries().ObjectAtIndex(0)->SetField(kLVFieldTitle, CLV_String("Savings"));
  document->SetModifiedFlag(true);
  EXPECT_TRUE(document->IsModified());
  EXPECT_TRUE(document->DoFileSave());
  EXPECT_FALSE(document->IsModified());
  bool ok = false;
  std::vector<std::string> titles = WalletTitles(home_, "correct horse", &ok);
  ASSERT_TRUE(ok);
  std::sort(titles.begin(), titles.end());
  EXPECT_EQ(titles, (std::vector<std::string>{"Mail", "Savings"}));

  document->Frames().front()->close();
  Flush();
  EXPECT_FALSE(QFileInfo::exists(lock));
  EXPECT_TRUE(Driver().Unexpected().empty());
}

// The untitled wallet gets its path and master password on its first save. A cancelled password
// dialog writes nothing, makes no lock and is asked again next time. Differing texts are refused
// with one message. The saved file opens with the password given, becomes the default file, is
// locked, and has no group or other read bits.
TEST_F(WalletDocumentTest, ANewWalletAsksForItsFirstPasswordBeforeItsFirstSave) {
  StartApp();  // no wallet yet: the start opens a new, untitled one
  ASSERT_EQ(WalletDocuments(), 1);
  auto* document = qobject_cast<ClockvalewinDoc*>(App()->WalletTemplate()->Documents().front());
  ASSERT_NE(document, nullptr);
  EXPECT_TRUE(document->NeedsFirstPassword());
  EXPECT_EQ(document->GetTitle(), QStringLiteral("Untitled"));
  const QString path = WalletPath(QStringLiteral("New.lockvale4"));

  const QString lock = ClockvalewinDoc::LockFolderPath(path);
  QString startedIn;
  // One action serves both saves, so startedIn holds the folder from the later dialog after the
  // second save.
  const ModalDriver::Action chooseFile = ChooseFile(path, &startedIn);
  // Cancelled: nothing is written (nor locked) and the next save asks again.
  Driver().Expect(chooseFile);
  // The file dialog comes first, so the password dialog's Cancel is what stops the save.
  Driver().Expect(ModalDriver::Cancel());
  EXPECT_FALSE(document->DoFileSave());
  EXPECT_TRUE(document->FirstPasswordCancelled());
  EXPECT_TRUE(document->NeedsFirstPassword());
  EXPECT_FALSE(QFileInfo::exists(path));
  EXPECT_FALSE(QFileInfo::exists(lock));
  // Not the working folder: the user's documents.
  EXPECT_EQ(startedIn, DocumentsFolder());

  // Two different texts are refused first, then the same one twice is taken.
  Driver().Expect(chooseFile);
  Driver().Expect([](QWidget* modal) {
    ModalDriver::Type(modal, CFirstPasswordDlg::kPasswordField, QStringLiteral("one"));
    ModalDriver::Type(modal, CFirstPasswordDlg::kConfirmField, QStringLiteral("two"));
    ModalDriver::PressOk(modal);
  });
  Driver().Expect(ModalDriver::Ok());
  // Only the confirmation is retyped, so the password typed before must still be in its field.
  Driver().Expect([](QWidget* modal) {
    ModalDriver::Type(modal, CFirstPasswordDlg::kConfirmField, QStringLiteral("one"));
    ModalDriver::PressOk(modal);
  });
  EXPECT_TRUE(document->DoFileSave());
  EXPECT_TRUE(Driver().AllDone());
  EXPECT_TRUE(Driver().Unexpected().empty());
  // Exactly one message, the passwords-differ one, so the matching pair raised none.
  EXPECT_EQ(Driver().MessageTexts(), std::vector<QString>{LVString(IDS_PASSWORDS_DIFFER)});
  EXPECT_FALSE(document->NeedsFirstPassword());
  EXPECT_EQ(document->GetPathName(), path);
  EXPECT_EQ(document->GetTitle(), QStringLiteral("New.lockvale4"));
  bool ok = false;
  WalletTitles(path, "one", &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(App()->Settings().defaultFile, path);
  // Its first save gave it a path, and with it the lock: another window finds it in use.
  EXPECT_TRUE(document->HoldsLock());
  EXPECT_TRUE(IsDir(lock));
  // The saved wallet is private to its user.
  EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
}

namespace {

// The secure heap's mapped bytes when the save's temporary file held every byte, not yet renamed:
// what the save itself still held then is in it.
size_t gMappedWhenWritten = 0;
// Records the heap figure only at the stage after every byte is written, so a later stage cannot
// overwrite it.
void NoteMappedBytes(LVSaveStage stage) {
  if (stage == LVSaveStage::kBytesWritten)
    gMappedWhenWritten = CLV_SecureHeap::CurrentStatistics().mappedBytes;
}

}  // namespace

// 15000 added entries with 400-byte notes make a file over 6,000,000 bytes. The secure heap may
// grow during the save by less than a quarter of the file: for a 6,400,000-byte file that is under
// 1,600,000 bytes. So the save cannot have held the whole file at once. All entries read back, and
// the file keeps its mode.
TEST_F(WalletDocumentTest, ASaveWritesTheRecordsAsTheyAreMadeNeverHoldingTheWholeFile) {
  StartApp();
  Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("correct horse")));
  ClockvalewinDoc* document = Open(home_);
  ASSERT_NE(document, nullptr);
  // Several megabytes of records: one copy of the file is far more than the save's buffer.
  CLV_Document& wallet = *document->Wallet();
  const std::string notes(400, 'n');
  constexpr int kAdded = 15000;
  for (int i = 0; i < kAdded; ++i) {
    auto entry = std::make_unique<CLV_PasswordData>(&wallet);
    entry->SetField(kLVFieldTitle, CLV_String("Entry " + std::to_string(i)));
    entry->SetField(kLVFieldNotes, CLV_String(notes));
    wallet.AddEntry(std::move(entry));
  }
  document->SetModifiedFlag(true);

  const QFile::Permissions modeBefore = QFileInfo(home_).permissions();
  gMappedWhenWritten = 0;
  CLV_PosixSystem::SetSaveTestSeams({NoteMappedBytes, false});
  const size_t mappedBefore = CLV_SecureHeap::CurrentStatistics().mappedBytes;
  const bool saved = document->DoFileSave();
  // The seams are reset before any ASSERT can leave the test, so no later save runs with them.
  CLV_PosixSystem::SetSaveTestSeams({});
  ASSERT_TRUE(saved);
  EXPECT_FALSE(document->IsModified());
  const auto fileBytes = static_cast<size_t>(QFileInfo(home_).size());
  ASSERT_GT(fileBytes, 15000u * 400u);
  ASSERT_GT(gMappedWhenWritten, 0u);
  // The std::min makes the growth zero, rather than a wrapped huge unsigned value, when the heap
  // shrank during the save.
  EXPECT_LT(gMappedWhenWritten - std::min(gMappedWhenWritten, mappedBefore), fileBytes / 4)
      << "file " << fileBytes << " bytes";
  bool ok = false;
  EXPECT_EQ(WalletTitles(home_, "correct horse", &ok).size(), kHomeEntries.size() + kAdded);
  EXPECT_TRUE(ok);
  // Replaced with the mode it had.
  EXPECT_EQ(QFileInfo(home_).permissions(), modeBefore);
  EXPECT_TRUE(Driver().Unexpected().empty());
}

// The wallet is written with the extra argument true; in the checks that follow, marking it
// modified saves it at once. The flag is already clear again and the file holds the new title.
TEST_F(WalletDocumentTest, WithSaveAfterEveryChangeAChangeIsOnDiskAtOnce) {
  const QString path = WalletPath(QStringLiteral("Auto.lockvale4"));
  ASSERT_TRUE(WriteWallet(path, "pw", kHomeEntries, true));
  StartApp();
  Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("pw")));
  ClockvalewinDoc* document = Open(path);
  ASSERT_NE(document, nullptr);
  CLV_PasswordData* mail = document->Wallet()->FindEntryByTitle(CLV_String("Mail"));
  ASSERT_NE(mail, nullptr);
  mail->SetField(kLVFieldTitle, CLV_String("Post"));
  document->SetModifiedFlag(true);
  EXPECT_FALSE(document->IsModified());
  bool ok = false;
  std::vector<std::string> titles = WalletTitles(path, "pw", &ok);
  ASSERT_TRUE(ok);
  std::sort(titles.begin(), titles.end());
  EXPECT_EQ(titles, (std::vector<std::string>{"Bank", "Post"}));
  EXPECT_TRUE(Driver().Unexpected().empty());
}

TEST_F(WalletDocumentTest, ChangingTheMasterPasswordTakesEffectAtTheNextSave) {
  StartApp();
  Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("correct horse")));
  ClockvalewinDoc* document = Open(home_);
  ASSERT_NE(document, nullptr);
  ClockvalewinView* view = ViewOf(document);
  // The dialog gets current, new and confirm passwords; the change only marks the document
  // modified, with the star in the title.
  Driver().Expect([](QWidget* modal) {
    ModalDriver::Type(modal, CChangePasswordDlg::kCurrentField, QStringLiteral("correct horse"));
    ModalDriver::Type(modal, CChangePasswordDlg::kPasswordField, QStringLiteral("battery staple"));
    ModalDriver::Type(modal, CChangePasswordDlg::kConfirmField, QStringLiteral("battery staple"));
    ModalDriver::PressOk(modal);
  });
  ASSERT_TRUE(document->Frames().front()->RouteCommand(32791));
  EXPECT_TRUE(document->IsModified());
  EXPECT_TRUE(document->Frames().front()->windowTitle().startsWith(u'*'));
  // Only after this save does the file open with the new password and no longer with the old one.
  ASSERT_TRUE(document->DoFileSave());
  bool ok = false;
  WalletTitles(home_, "battery staple", &ok);
  EXPECT_TRUE(ok);
  WalletTitles(home_, "correct horse", &ok);
  EXPECT_FALSE(ok);
  EXPECT_NE(view, nullptr);
  EXPECT_TRUE(Driver().Unexpected().empty());
}

// The entry's address is a file URL to another wallet, and its password field holds that wallet's
// password. Launching it opens the wallet with no password dialog, any dialog would be unexpected,
// and leaves no remembered password. Launching again while it is open adds no document.
TEST_F(WalletDocumentTest, AnEntryLinkingAnotherWalletOpensItWithTheEntrysPassword) {
  const QString other = WalletPath(QStringLiteral("Other.lockvale4"));
  ASSERT_TRUE(WriteWallet(other, "other secret", {{"Shop", "buyer", "x", ""}}));
  const std::string link = "file://" + other.toStdString();
  const QString linking = WalletPath(QStringLiteral("Links.lockvale4"));
  ASSERT_TRUE(WriteWallet(linking, "pw", {{"Other wallet", "", "other secret", link}}));
  StartApp();
  Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("pw")));
  ClockvalewinDoc* document = Open(linking);
  ASSERT_NE(document, nullptr);
  const int before = WalletDocuments();
  CLV_PasswordData* entry = document->Wallet()->FindEntryByTitle(CLV_String("Other wallet"));
  ASSERT_NE(entry, nullptr);

  // No password dialog may appear now.
  EXPECT_EQ(LVLaunchWebAddress(*document, *entry), LVLaunchResult::kOpenedWallet);
  EXPECT_TRUE(Driver().Unexpected().empty());
  CLVDocument* opened = App()->FindOpenDocument(other);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(qobject_cast<ClockvalewinDoc*>(opened)->Wallet()->AllEntries().Count(), 1u);
  EXPECT_FALSE(CLV_System::HasRememberedPassword());

  // Opened again while open: it only comes to the front, and the password is not left behind.
  EXPECT_EQ(LVLaunchWebAddress(*document, *entry), LVLaunchResult::kOpenedWallet);
  // One document more than before the first launch, so the second launch made no new one.
  EXPECT_EQ(WalletDocuments(), before + 1);
  EXPECT_FALSE(CLV_System::HasRememberedPassword());
}
