// Text from outside the program — a server's answer, a file name, an imported cell, an entry's
// title from a synced wallet, the update feed — is shown character for character by the windows
// that show it: never as a heading, a link, decoded entities or an image that Qt would read from
// the disk (a named pipe there would hang the interface thread).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolTip>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "DialogTest.h"
#include "ShellWorld.h"
#include "WalletFiles.h"
#include "WalletWindowDriver.h"
#include "app/CAppSettings.h"
#include "framework/CLVMessageBox.h"
#include "framework/CLVStrings.h"
#include "runtime/CLV_Exception.h"
#include "ui/CAsyncCommDlg.h"
#include "ui/CEditEntryFrame.h"
#include "ui/CGridDlg.h"
#include "ui/CLVEditEntryView.h"
#include "ui/CLinkEntryDlg.h"
#include "ui/CPasswordDialogs.h"
#include "ui/CSyncClientUI.h"
#include "ui/CSyncWiz.h"
#include "ui/CUpdateCheck.h"
#include "ui/LVCommands.h"
#include "ui/LVStringIds.h"
#include "ui/SecureText.h"

namespace {

using namespace std::chrono_literals;

// A named pipe where a hostile text points an image. A widget that took the text for markup would
// open it to read the image, and that open blocks until a writer comes. The watcher thread plays
// that writer: whenever a reader waits it opens the write end (which only then succeeds), notes
// it and closes it again, so the reader gets an end of file and the test goes on to fail.
class PipeTrap {
 public:
  PipeTrap() : path_(folder_.filePath(QStringLiteral("picture.png"))) {
    EXPECT_EQ(::mkfifo(QFile::encodeName(path_).constData(), 0600), 0);
    watcher_ = std::jthread([this](std::stop_token stop) {
      while (!stop.stop_requested()) {
        CatchReader();
        std::this_thread::sleep_for(2ms);
      }
    });
  }
  ~PipeTrap() {
    watcher_.request_stop();
    watcher_.join();
  }
  PipeTrap(const PipeTrap&) = delete;
  PipeTrap& operator=(const PipeTrap&) = delete;

  const QString& Path() const { return path_; }
  // Whether anything opened the pipe to read from it so far.
  bool WasOpened() {
    CatchReader();
    return opened_;
  }

 private:
  void CatchReader() {
    // Without a reader this fails with ENXIO and leaves nothing behind.
    const int fd = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    opened_ = true;
    ::close(fd);
  }

  QTemporaryDir folder_;
  QString path_;
  std::atomic<bool> opened_{false};
  std::jthread watcher_;  // last: stopped before the rest goes
};

// What a label shows, read back after drawing it (drawing lays the text out and would load any
// image it names). A label that reads markup keeps what it shows in a text document; a plain one
// shows its text as it is.
QString ShownText(QLabel* label) {
  if (label == nullptr) return QStringLiteral("<no label>");
  label->grab();
  if (auto* document = label->findChild<QTextDocument*>()) return document->toPlainText();
  return label->text();
}

// The tooltip of the item at that point of a view's viewport, as the user sees it on hovering.
QString ShownTooltip(QWidget* viewport, const QPoint& at) {
  QToolTip::hideText();
  QHelpEvent hover(QEvent::ToolTip, at, viewport->mapToGlobal(at));
  QApplication::sendEvent(viewport, &hover);
  if (!QToolTip::isVisible()) return QStringLiteral("<no tooltip>");
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->objectName() == QLatin1String("qtooltip_label") && window->isVisible()) {
      const QString shown = ShownText(qobject_cast<QLabel*>(window));
      QToolTip::hideText();
      return shown;
    }
  }
  return QStringLiteral("<no tooltip label>");
}

// A window's title as the window system gets it (Qt rewrites "[*]" on the way).
QString ShownTitle(QWidget* window) {
  window->winId();
  return window->windowHandle() != nullptr ? window->windowHandle()->title() : QStringLiteral("<no window>");
}

// Texts a hostile server, file or wallet may carry; "PIPE" becomes the trap's path.
const char* const kHostileTexts[] = {
    "<h1>Spoof</h1>",
    "<img src=\"PIPE\">",
    "<a href=\"https://attacker.invalid/\">Click to verify</a>",
    "&lt;b&gt;not bold&lt;/b&gt; <br>",
    "two  spaces\nand <i>a second line</i>",
};

struct Shown {
  QString shown;
  QString expected;
};

class OutsideTextTest : public DialogTest {
 protected:
  // A message box, run as the program runs it, with the user reading it and pressing OK.
  Shown MessageBox(const std::function<void()>& show, const QString& expected) {
    QString shown = QStringLiteral("<no message box>");
    NewDriver().Expect([&shown](QWidget* modal) {
      shown = ShownText(modal->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")));
      ModalDriver::PressOk(modal);
    });
    show();
    EXPECT_TRUE(driver_->AllDone());
    return {shown, expected};
  }

  // The update check's progress window with one message of its worker.
  static Shown ProgressWindow(int wParam, const QString& message, int control, const QString& expected) {
    CAsyncCommDlg window(CAsyncCommDlg::Worker{});
    window.OnProgressMessage(wParam, message);
    return {ShownText(window.ControlAs<QLabel>(control)), expected};
  }

  static QString UpdateMessage(const QString& address, const QString& version) {
    return LVString(IDS_UPDATE_AVAILABLE).arg(address, version);
  }

  struct Place {
    const char* name;  // the window and its control
    std::function<Shown(OutsideTextTest& test, const QString& text)> show;
  };
  static std::vector<Place> Places() {
    return {
        {"message box of the program (file names, entry titles, server answers in its messages)",
         [](OutsideTextTest& test, const QString& text) {
           return test.MessageBox([&text] { LVMessageBox(text, QString(), MB_OK | MB_ICONERROR); }, text);
         }},
        {"sync wizard's error box (a failed run's error)",
         [](OutsideTextTest& test, const QString& text) {
           CSyncWiz wizard;
           CAppSettings settings;
           CSyncClientUI ui(wizard, settings);
           wizard.SetDriver(nullptr, &ui);
           // A message error: its text is the first line of the box, where Qt looks for markup.
           const QByteArray bytes = text.toUtf8();
           const CLV_Exception error(bytes.constData(), "CWebDavNetworkDelegate.cpp",
                                     "CWebDavNetworkDelegate::ListFiles", 1);
           CLV_String title;
           CLV_String message;
           ui.FormatError(error, title, message);
           EXPECT_TRUE(LVQString(message).contains(text));
           return test.MessageBox([&] { wizard.ShowError(error); }, LVQString(message));
         }},
        {"update window's status line (1128)",
         [](OutsideTextTest&, const QString& text) {
           return ProgressWindow(2, text, CAsyncCommDlg::kStatusText, text);
         }},
        {"update window's result line (1129)",
         [](OutsideTextTest&, const QString& text) {
           return ProgressWindow(4, text, CAsyncCommDlg::kResultText, text);
         }},
        {"update window's link (1130) with the feed's version text",
         [](OutsideTextTest&, const QString& text) {
           const QString address = QStringLiteral("https://dl.test/lockvale.deb");
           return ProgressWindow(6,
                                 CUpdateCheck::UpdateAvailableText(address.toStdString(), text.toStdString()),
                                 CAsyncCommDlg::kLinkControl, UpdateMessage(address, text));
         }},
        {"update window's link (1130) with the feed's download address",
         [](OutsideTextTest&, const QString& text) {
           return ProgressWindow(6, CUpdateCheck::UpdateAvailableText(text.toStdString(), "4.9"),
                                 CAsyncCommDlg::kLinkControl, UpdateMessage(text, QStringLiteral("4.9")));
         }},
        {"import grid's cell tooltip (a cell of the file being imported)",
         [](OutsideTextTest&, const QString& text) {
           const CLV_ImportRows rows = {{LVCoreString(text), CLV_String("second column")}};
           CGridDlg grid(rows, true);
           grid.show();
           QTableView* table = grid.Table();
           const QPoint cell = table->visualRect(grid.Model()->index(1, 0)).center();
           return Shown{ShownTooltip(table->viewport(), cell), text};
         }},
        {"link dialog's entry tooltip (an entry's title)",
         [](OutsideTextTest&, const QString& text) {
           const auto wallet = ReadBackWallet("pw", {{text.toStdString(), "me", "secret", ""}});
           CLinkEntryDlg dialog(*wallet);
           dialog.show();
           auto* list = dialog.ControlAs<QListView>(CLinkEntryDlg::kEntryList);
           const QPoint row = list->visualRect(list->model()->index(0, 0)).center();
           return Shown{ShownTooltip(list->viewport(), row), text};
         }},
    };
  }
};

}  // namespace

TEST_F(OutsideTextTest, EveryWindowShowsOutsideTextAsItIs) {
  for (const Place& place : Places()) {
    for (const char* hostile : kHostileTexts) {
      PipeTrap pipe;
      const QString text = QString::fromUtf8(hostile).replace(QStringLiteral("PIPE"), pipe.Path());
      const Shown shown = place.show(*this, text);
      EXPECT_EQ(shown.shown, shown.expected) << place.name << "\n  given: " << text.toStdString();
      EXPECT_FALSE(pipe.WasOpened()) << place.name << " opened a file named in the text";
    }
  }
}

// Window titles are never markup, but Qt takes "[*]" in one as the place of the modified mark.
class OutsideTitleTest : public ShellWorld, protected WalletWindowDriver {};

TEST_F(OutsideTitleTest, FileNamesAndEntryTitlesKeepTheirBracketedStars) {
  for (const char* name : {"Home [*]", "[*][*] <b>x [*]"}) {
    const QString fileName = QString::fromUtf8(name) + QStringLiteral(".lockvale4");
    const QString path = WalletPath(fileName);
    ASSERT_TRUE(WriteWallet(path, "pw", {{name, "me", "secret", ""}}));
    if (App() == nullptr) StartApp();
    QString prompt;
    Driver().Expect([&prompt](QWidget* modal) {
      prompt = ShownTitle(modal);
      ModalDriver::EnterPassword(QStringLiteral("pw"))(modal);
    });
    auto* document = qobject_cast<ClockvalewinDoc*>(App()->OpenDocumentFile(path));
    ASSERT_NE(document, nullptr) << name;
    EXPECT_EQ(prompt, fileName) << "password prompt";
    EXPECT_EQ(ShownTitle(FrameOf(document)), QStringLiteral("Lockvale - ") + fileName) << "wallet window";

    Select(document, {QString::fromUtf8(name)});
    Command(document, ID_OPEN_ENTRY);
    const std::vector<CLVEditEntryView*> editors = CLVEditEntryView::Editors(*document);
    ASSERT_EQ(editors.size(), 1u) << name;
    EXPECT_TRUE(ShownTitle(editors.front()->GetParentFrame()).endsWith(QStringLiteral(" - ") + name))
        << "entry editor: " << ShownTitle(editors.front()->GetParentFrame()).toStdString();
  }
}
