// Opening, saving, locking and closing real wallet files through the wallet window's document,
// with the master-password dialogs answered as a user would.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>

#include "ShellWorld.h"
#include "WalletFiles.h"
#include "framework/CLVFrame.h"
#include "framework/CLVMultiDocTemplate.h"
#include "framework/CLVStrings.h"
#include "ui/CMainFrame.h"
#include "ui/CPasswordDialogs.h"
#include "ui/ClipboardAndLaunch.h"
#include "ui/ClockvalewinDoc.h"
#include "ui/ClockvalewinView.h"
#include "ui/LVStringIds.h"

namespace {

const std::vector<WalletEntrySpec> kHomeEntries = {
    {"Mail", "me@example.org", "m41l-pass", "https://mail.example.org"},
    {"Bank", "customer-17", "b4nk-pass", "https://bank.example.org"},
};

class WalletDocumentTest : public ShellWorld {
 protected:
  void SetUp() override {
    ShellWorld::SetUp();
    home_ = WalletPath(QStringLiteral("Home.lockvale4"));
    ASSERT_TRUE(WriteWallet(home_, "correct horse", kHomeEntries));
  }

  ClockvalewinDoc* Open(const QString& path) {
    return qobject_cast<ClockvalewinDoc*>(App()->OpenDocumentFile(path));
  }
  static ClockvalewinView* ViewOf(ClockvalewinDoc* document) {
    return qobject_cast<ClockvalewinView*>(document->Views().front());
  }
  static QStringList Rows(ClockvalewinDoc* document) { return ViewOf(document)->RowTitles(); }
  int WalletDocuments() const { return static_cast<int>(App()->WalletTemplate()->Documents().size()); }

  QString home_;
};

}  // namespace

TEST_F(WalletDocumentTest, TheRightPasswordOpensTheWalletShowsItsTitlesAndTakesTheLock) {
  StartApp();
  const int before = WalletDocuments();
  QString caption;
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

  frame->close();
  Flush();
  EXPECT_FALSE(QFileInfo::exists(lock));
  EXPECT_EQ(App()->FindOpenDocument(home_), nullptr);
}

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

TEST_F(WalletDocumentTest, ALockedWalletKeptReadOnlyCannotBeChangedOrSavedAndKeepsTheLock) {
  const QString lock = ClockvalewinDoc::LockFolderPath(home_);
  ASSERT_TRUE(QDir().mkdir(lock));
  const QByteArray bytes = ReadFileBytes(home_);
  StartApp();
  Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("correct horse")));
  Driver().Expect(ModalDriver::No());
  ClockvalewinDoc* document = Open(home_);
  ASSERT_NE(document, nullptr);
  ASSERT_EQ(Driver().MessageTexts().size(), 1u);
  EXPECT_EQ(Driver().MessageTexts()[0], LVString(IDS_LOCK_OVERRIDE).arg(QStringLiteral("Home.lockvale4")));
  EXPECT_TRUE(document->IsReadOnly());
  auto* frame = qobject_cast<CMainFrame*>(document->Frames().front());
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->ReadOnlyMarker()->text(), LVString(IDS_READ_ONLY));

  // Changed on screen, never modified, never saved.
  document->Wallet()->AllEntries().ObjectAtIndex(0)->SetField(kLVFieldTitle, CLV_String("Changed"));
  document->SetModifiedFlag(true);
  EXPECT_FALSE(document->IsModified());
  EXPECT_FALSE(document->OnSaveDocument(home_));
  EXPECT_FALSE(document->DoFileSave());
  EXPECT_EQ(ReadFileBytes(home_), bytes);

  frame->close();
  Flush();
  EXPECT_TRUE(Driver().Unexpected().empty());
  EXPECT_EQ(App()->FindOpenDocument(home_), nullptr);
  EXPECT_TRUE(QFileInfo(lock).isDir());
}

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

TEST_F(WalletDocumentTest, ANewWalletAsksForItsFirstPasswordBeforeItsFirstSave) {
  StartApp();  // no wallet yet: the start opens a new, untitled one
  ASSERT_EQ(WalletDocuments(), 1);
  auto* document = qobject_cast<ClockvalewinDoc*>(App()->WalletTemplate()->Documents().front());
  ASSERT_NE(document, nullptr);
  EXPECT_TRUE(document->NeedsFirstPassword());
  EXPECT_EQ(document->GetTitle(), QStringLiteral("Untitled"));
  const QString path = WalletPath(QStringLiteral("New.lockvale4"));

  auto chooseFile = [path](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    dialog->setDirectory(QFileInfo(path).absolutePath());
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(QFileInfo(path).fileName());
    QMetaObject::invokeMethod(dialog, "accept");
  };
  // Cancelled: nothing is written and the next save asks again.
  Driver().Expect(chooseFile);
  Driver().Expect(ModalDriver::Cancel());
  EXPECT_FALSE(document->DoFileSave());
  EXPECT_TRUE(document->FirstPasswordCancelled());
  EXPECT_TRUE(document->NeedsFirstPassword());
  EXPECT_FALSE(QFileInfo::exists(path));

  // Two different texts are refused first, then the same one twice is taken.
  Driver().Expect(chooseFile);
  Driver().Expect([](QWidget* modal) {
    ModalDriver::Type(modal, CFirstPasswordDlg::kPasswordField, QStringLiteral("one"));
    ModalDriver::Type(modal, CFirstPasswordDlg::kConfirmField, QStringLiteral("two"));
    ModalDriver::PressOk(modal);
  });
  Driver().Expect(ModalDriver::Ok());
  Driver().Expect([](QWidget* modal) {
    ModalDriver::Type(modal, CFirstPasswordDlg::kConfirmField, QStringLiteral("one"));
    ModalDriver::PressOk(modal);
  });
  EXPECT_TRUE(document->DoFileSave());
  EXPECT_TRUE(Driver().AllDone());
  EXPECT_TRUE(Driver().Unexpected().empty());
  EXPECT_EQ(Driver().MessageTexts(), std::vector<QString>{LVString(IDS_PASSWORDS_DIFFER)});
  EXPECT_FALSE(document->NeedsFirstPassword());
  EXPECT_EQ(document->GetPathName(), path);
  EXPECT_EQ(document->GetTitle(), QStringLiteral("New.lockvale4"));
  bool ok = false;
  WalletTitles(path, "one", &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(App()->Settings().defaultFile, path);
  // The saved wallet is private to its user.
  EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
}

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
  Driver().Expect([](QWidget* modal) {
    ModalDriver::Type(modal, CChangePasswordDlg::kCurrentField, QStringLiteral("correct horse"));
    ModalDriver::Type(modal, CChangePasswordDlg::kPasswordField, QStringLiteral("battery staple"));
    ModalDriver::Type(modal, CChangePasswordDlg::kConfirmField, QStringLiteral("battery staple"));
    ModalDriver::PressOk(modal);
  });
  ASSERT_TRUE(document->Frames().front()->RouteCommand(32791));
  EXPECT_TRUE(document->IsModified());
  EXPECT_TRUE(document->Frames().front()->windowTitle().startsWith(u'*'));
  ASSERT_TRUE(document->DoFileSave());
  bool ok = false;
  WalletTitles(home_, "battery staple", &ok);
  EXPECT_TRUE(ok);
  WalletTitles(home_, "correct horse", &ok);
  EXPECT_FALSE(ok);
  EXPECT_NE(view, nullptr);
  EXPECT_TRUE(Driver().Unexpected().empty());
}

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
  EXPECT_EQ(WalletDocuments(), before + 1);
  EXPECT_FALSE(CLV_System::HasRememberedPassword());
}
