// The application's own commands: the recent-wallet list in the File menu (kept across runs),
// New Window, the about box with its links, and the help command opening the user manual that
// lives beside the resource bundle.

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QTextBrowser>

#include "ShellWorld.h"
#include "UrlCatcher.h"
#include "WalletFiles.h"
#include "WalletWindowDriver.h"
#include "app/CRecentFileList.h"
#include "framework/CLVCommandIds.h"
#include "framework/CLVMultiDocTemplate.h"
#include "framework/CLVStrings.h"
#include "ui/CLVAboutDlg.h"
#include "ui/ClockvalewinDoc.h"
#include "ui/LVFileCommands.h"

namespace {

// Tests the application's commands by opening wallets, routing command ids through their frames,
// and checking the app's recent list, its wallet template and the URLs caught from the help and
// about commands. The fixture opens a wallet by path, writing one with the password "pw" first if
// it is absent, and always queues the password answer before the open that asks for it.
// RecentItems reads a frame's File menu after raising its aboutToShow signal by hand. The
// recent-list test restarts the app inside one test through OnAppExit, Flush, TearDown and SetUp,
// so only what was stored carries over.
class AppCommandsTest : public ShellWorld, protected WalletWindowDriver {
 protected:
  ClockvalewinDoc* Open(const QString& name) {
    const QString path = WalletPath(name);
    if (!QFileInfo::exists(path)) {
      // Only a missing file is written, so a second Open of the same name reads the wallet already
      // on disk; EXPECT is used because ASSERT cannot return from a function that returns a value.
      EXPECT_TRUE(WriteWallet(path, "pw", {{"Mail", "me", "x", ""}}));
    }
    // The answer must be queued before the call, since the password dialog is shown while the open
    // runs.
    Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("pw")));
    // The cast gives null when the open fails or yields another kind of document, which is why
    // callers assert on the result.
    return qobject_cast<ClockvalewinDoc*>(App()->OpenDocumentFile(path));
  }
  // The texts of the recent-wallet items of a window's File menu, as it shows them.
  static QStringList RecentItems(CMainFrame* frame) {
    QMenu* file = frame->menuBar()->actions().front()->menu();
    // Without this signal the menu's items hold whatever was set before, since nothing has shown
    // the menu.
    emit file->aboutToShow();
    QStringList texts;
    // Only the four recent-item ids are read, matching the list's limit of four.
    for (uint32_t id = ID_FILE_MRU_FILE1; id <= ID_FILE_MRU_FILE4; ++id) {
      if (frame->Action(id)->isVisible()) texts.append(frame->Action(id)->text());
    }
    return texts;
  }
  int Wallets() const { return static_cast<int>(App()->WalletTemplate()->Documents().size()); }
};

}  // namespace

TEST(RecentFileList, NewestFirstFourAtMostEachOnce) {
  CRecentFileList list;
  // Six adds of five names: b is moved to the front rather than added twice, and a, the oldest,
  // falls off, leaving e, b, d, c.
  for (const char* name : {"/w/a", "/w/b", "/w/c", "/w/d", "/w/b", "/w/e"})
    list.Add(QString::fromLatin1(name));
  EXPECT_EQ(list.Files(), (QStringList{QStringLiteral("/w/e"), QStringLiteral("/w/b"), QStringLiteral("/w/d"),
                                       QStringLiteral("/w/c")}));
  // MenuText numbers from 1 and shows only the file name, so index 1 (b) reads "&2 b".
  EXPECT_EQ(list.MenuText(1), QStringLiteral("&2 b"));
}

TEST_F(AppCommandsTest, TheRecentWalletsAreInTheFileMenuAndSurviveTheProgram) {
  StartApp();
  ClockvalewinDoc* home = Open(QStringLiteral("Home & Away.lockvale4"));
  ASSERT_NE(home, nullptr);
  ClockvalewinDoc* work = Open(QStringLiteral("Work.lockvale4"));
  ASSERT_NE(work, nullptr);
  EXPECT_EQ(RecentItems(FrameOf(work)),
            (QStringList{QStringLiteral("&1 Work.lockvale4"), QStringLiteral("&2 Home && Away.lockvale4")}));

  // The next run finds them (and opens the first wallet ever opened, the default one).
  App()->OnAppExit();
  Flush();
  TearDown();
  SetUp();
  // Queued before StartApp because the start itself asks for a password.
  Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("pw")));
  StartApp();
  const QString homePath = WalletPath(QStringLiteral("Home & Away.lockvale4"));
  const QString workPath = WalletPath(QStringLiteral("Work.lockvale4"));
  // Home comes first now although Work was newest before the restart, because reopening Home at
  // start moved it to the front.
  EXPECT_EQ(App()->RecentFiles().Files(), (QStringList{homePath, workPath}));
  // Choosing one opens it.
  CLVFrame* frame = App()->FindOpenDocument(homePath)->Frames().front();
  Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("pw")));
  // Item 1 is the second entry, Work; opening it moves it to the front.
  ASSERT_TRUE(frame->RouteCommand(ID_FILE_MRU_FILE1 + 1));
  EXPECT_TRUE(Driver().AllDone());
  CLVDocument* reopened = App()->FindOpenDocument(workPath);
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(App()->RecentFiles().Files(), (QStringList{workPath, homePath}));
  // One that is gone leaves the list when chosen.
  reopened->Frames().front()->close();
  Flush();
  ASSERT_TRUE(QFile::remove(workPath));
  Driver().Expect(ModalDriver::Ok());
  // The first item is now the deleted Work; the failed open shows a message, answered by the Ok
  // queued above.
  frame->RouteCommand(ID_FILE_MRU_FILE1);
  EXPECT_EQ(App()->RecentFiles().Files(), (QStringList{homePath}));
  // Read reloads the stored list, so this checks the removal was saved too.
  EXPECT_EQ(CRecentFileList::Read().Files(), App()->RecentFiles().Files());
}

TEST_F(AppCommandsTest, NewWindowIsOfferedUnlessThisWindowShowsTheUntouchedNewWallet) {
  StartApp();
  ASSERT_EQ(Wallets(), 1);
  auto* untitled = qobject_cast<ClockvalewinDoc*>(App()->WalletTemplate()->Documents().front());
  // New Window stays disabled while the only window holds the untouched untitled wallet.
  EXPECT_FALSE(FrameOf(untitled)->UpdateCommand(ID_FILE_NEW_FRAME).enabled);
  ClockvalewinDoc* home = Open(QStringLiteral("Home.lockvale4"));
  ASSERT_NE(home, nullptr);
  ASSERT_EQ(Wallets(), 1) << "the open took over the untouched window";
  Command(home, ID_FILE_NEW_FRAME);
  ASSERT_EQ(Wallets(), 2);
  auto* fresh = qobject_cast<ClockvalewinDoc*>(App()->WalletTemplate()->Documents().back());
  EXPECT_NE(FrameOf(fresh), FrameOf(home));
  EXPECT_TRUE(fresh->NeedsFirstPassword());
  EXPECT_TRUE(FrameOf(fresh)->isVisible());
  EXPECT_EQ(home->GetPathName(), WalletPath(QStringLiteral("Home.lockvale4")));
}

TEST_F(AppCommandsTest, HelpOpensTheManualBesideTheBundleAndTheAboutBoxLinksToIt) {
  StartApp();
  UrlCatcher catcher;
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");
  CLVFrame* frame = App()->WalletTemplate()->Documents().front()->Frames().front();
  ASSERT_TRUE(frame->RouteCommand(ID_HELP));
  ASSERT_EQ(catcher.urls.size(), 1);
  const QString manual = catcher.urls.front().toLocalFile();
  EXPECT_EQ(QFileInfo(manual).absolutePath(), QFileInfo(QStringLiteral(LV_UI_BUNDLE)).absolutePath());
  const QByteArray text = ReadFileBytes(manual);
  for (const char* section : {"Getting started", "Wallets", "Entries", "Search", "Auto-type",
                              "Synchronization", "Export, import and printing", "command-line tool"}) {
    EXPECT_TRUE(text.contains(section)) << section;
  }

  QString version;
  QString resources;
  QString about;
  // Runs when the about box appears: reads its labels and text, clicks the manual link, then
  // presses Ok so RouteCommand can return.
  Driver().Expect([&](QWidget* modal) {
    auto* box = qobject_cast<CLVAboutDlg*>(modal);
    ASSERT_NE(box, nullptr);
    version = box->findChild<QLabel*>(QStringLiteral("programVersion"))->text();
    resources = box->findChild<QLabel*>(QStringLiteral("resourcesVersion"))->text();
    about = box->AboutText()->toPlainText();
    emit box->AboutText()->anchorClicked(QUrl(QStringLiteral("manual_mac.html")));
    ModalDriver::PressOk(modal);
  });
  ASSERT_TRUE(frame->RouteCommand(ID_APP_ABOUT));
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  EXPECT_TRUE(Driver().AllDone());
  EXPECT_TRUE(version.contains(QStringLiteral(" (build "))) << version.toStdString();
  EXPECT_TRUE(resources.contains(LVString(IDS_RESOURCES_VERSION))) << resources.toStdString();
  EXPECT_TRUE(about.contains(QStringLiteral("master password"))) << about.toStdString();
  // The link click adds a second file URL, and it names the same manual.
  ASSERT_EQ(catcher.urls.size(), 2);
  EXPECT_EQ(catcher.urls.back().toLocalFile(), manual);
}

TEST(AboutVersion, ThreeNumbersAndTheBuild) {
  EXPECT_EQ(CLVAboutDlg::VersionText(QStringLiteral("4.1.7.312")), QStringLiteral("4.1.7 (build 312)"));
  // A three-part version gets build 0, and the second argument is appended after " - ".
  EXPECT_EQ(CLVAboutDlg::VersionText(QStringLiteral("0.1.0"), QStringLiteral("beta")),
            QStringLiteral("0.1.0 (build 0) - beta"));
}
