// Printing a wallet into a real PDF file, read back with pdftotext: which entries print and in
// what order, and the page layout — an empty title keeps its line, a password wider than the page
// is broken at the width, and a note too long for the page goes on at the next page's top with
// the next character.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <map>
#include <memory>

#include "ShellWorld.h"
#include "WalletFiles.h"
#include "WalletWindowDriver.h"
#include "framework/CLVCommandIds.h"
#include "ui/CLVPrintTypeDlg.h"
#include "ui/ClockvalewinDoc.h"
#include "wallet/CLV_Document.h"
#include "wallet/CLV_PasswordData.h"

namespace {

// One word as pdftotext reports it, with its box in points; y counts down from the top of the
// page, as the margin checks below assume (a word near the top has a small yMin).
struct PdfWord {
  QString text;
  double xMin, yMin, xMax, yMax;
};
// Width and height come from the page tag. The words keep the order pdftotext wrote them, which
// the checks below take as reading order.
struct PdfPage {
  double width = 0;
  double height = 0;
  std::vector<PdfWord> words;
};

// The words of every page with their boxes (in points), as pdftotext finds them.
std::vector<PdfPage> ReadPdf(const QString& path) {
  QProcess process;
  // The "-" target sends the bbox XHTML to standard output, so no temporary file is needed.
  process.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
  // These are EXPECTs because the helper returns a value. A timeout or non-zero exit is recorded,
  // and parsing still goes on with whatever output there was.
  EXPECT_TRUE(process.waitForFinished(30000));
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  const QString html = QString::fromUtf8(process.readAllStandardOutput());
  std::vector<PdfPage> pages;
  // One alternation for both tags: a page tag fills captures 1 and 2, and a word tag fills
  // captures 3 to 7, which are its four box values and its text. It is compiled once because it is
  // static.
  static const QRegularExpression tag(QStringLiteral(
      R"re(<page width="([\d.]+)" height="([\d.]+)">|<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
  for (auto match = tag.globalMatch(html); match.hasNext();) {
    const QRegularExpressionMatch found = match.next();
    // Only the page alternative can fill capture 1, so a non-empty capture 1 starts a new page.
    if (!found.captured(1).isEmpty()) {
      pages.push_back({found.captured(1).toDouble(), found.captured(2).toDouble(), {}});
    } else if (!pages.empty()) {
      QString text = found.captured(7);
      // pdftotext escapes markup characters in word text; &amp; is turned back into &, and other
      // entities stay as written.
      text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
      pages.back().words.push_back({text, found.captured(3).toDouble(), found.captured(4).toDouble(),
                                    found.captured(5).toDouble(), found.captured(6).toDouble()});
    }
  }
  return pages;
}

// Forty pieces of 13 characters each, for example "Pw07-abcdefgh" when i is 7, which gives 520
// characters with no space. The printer therefore finds no word boundary and has to break the text
// at the page width.
QString LongPassword() {
  QString password;
  for (int i = 0; i < 40; ++i) password += QStringLiteral("Pw%1-abcdefgh").arg(i, 2, 10, QChar(u'0'));
  return password;
}

// Words are w plus a four-digit number, for example 3 gives "w0001 w0002 w0003". Each word is 5
// characters long, which is how the note words are picked out of the PDF later. With 1500 words
// the last one is "w1500".
QString LongNote(int words) {
  QStringList list;
  for (int i = 1; i <= words; ++i) list.append(QStringLiteral("w%1").arg(i, 4, 10, QChar(u'0')));
  return list.join(u' ');
}

// What identifies each printed entry, by its web address.
struct Printed {
  QString title;
  QString user;
  QString lastNoteWord;
};
// The map is ordered by URL string, not by print order; the print order is recovered by where each
// URL is found. Beta has an empty title, and gamma's last note word matches LongNote(kNoteWords).
const std::map<QString, Printed> kPrinted = {
    {QStringLiteral("https://alpha.example"),
     {QStringLiteral("Alpha"), QStringLiteral("alpha-user"), QStringLiteral("alpha-note")}},
    {QStringLiteral("https://beta.example"),
     {QString(), QStringLiteral("beta-user"), QStringLiteral("beta-note")}},
    {QStringLiteral("https://gamma.example"),
     {QStringLiteral("Gamma"), QStringLiteral("gamma-user"), QStringLiteral("w1500")}},
};

class PrintingTest : public ShellWorld, protected WalletWindowDriver {
 protected:
  // Long enough that the gamma note cannot fit on the first page; the test requires at least two
  // pages.
  static constexpr int kNoteWords = 1500;

  // Builds the wallet in memory with password "pw" and the three entries of kPrinted, then writes
  // its serialized bytes to Home.lockvale4 in the wallets folder. Returns that path.
  QString WriteTestWallet() {
    const QString path = WalletPath(QStringLiteral("Home.lockvale4"));
    CLV_Document wallet;
    wallet.SetPassword(CLV_String("pw"));
    // The columns follow fields[] one by one: title, URL, user name, password, notes.
    const QString rows[][5] = {
        {QStringLiteral("Alpha"), QStringLiteral("https://alpha.example"), QStringLiteral("alpha-user"),
         QStringLiteral("alpha-pw"), QStringLiteral("alpha-note")},
        {QString(), QStringLiteral("https://beta.example"), QStringLiteral("beta-user"),
         QStringLiteral("beta-pw"), QStringLiteral("beta-note")},
        {QStringLiteral("Gamma"), QStringLiteral("https://gamma.example"), QStringLiteral("gamma-user"),
         LongPassword(), LongNote(kNoteWords)},
    };
    const int32_t fields[] = {kLVFieldTitle, kLVFieldURL, kLVFieldUserName, kLVFieldPassword, kLVFieldNotes};
    for (const auto& row : rows) {
      // The entry is made for this wallet and handed over by move, so AddEntry takes ownership.
      auto entry = std::make_unique<CLV_PasswordData>(&wallet);
      for (int i = 0; i < 5; ++i) entry->SetField(fields[i], CLV_String(row[i].toStdString()));
      wallet.AddEntry(std::move(entry));
    }
    CLV_MemoryBlock block;
    wallet.WriteToBlock(block);
    EXPECT_TRUE(WriteFileBytes(path, QByteArray(reinterpret_cast<const char*>(block.Bytes()),
                                                static_cast<qsizetype>(block.Length()))));
    return path;
  }

  // Makes a modal-driver action that expects the print-type dialog. It clicks the button whose
  // object name is the decimal value of the given button constant. An ASSERT inside the lambda
  // only leaves the lambda, not the test.
  static ModalDriver::Action Choose(int button) {
    return [button](QWidget* modal) {
      ASSERT_NE(qobject_cast<CLVPrintTypeDlg*>(modal), nullptr) << modal->windowTitle().toStdString();
      auto* choice = modal->findChild<QPushButton*>(QString::number(button));
      ASSERT_NE(choice, nullptr);
      // A disabled button means that choice is not offered in the current state, so clicking it
      // would prove nothing.
      ASSERT_TRUE(choice->isEnabled());
      choice->click();
    };
  }

  // Flattens all pages into one list, page after page, so a position in the list stands for
  // reading order across page breaks.
  static std::vector<QString> Words(const std::vector<PdfPage>& pages) {
    std::vector<QString> words;
    for (const PdfPage& page : pages) {
      for (const PdfWord& word : page.words) words.push_back(word.text);
    }
    return words;
  }
};

// Where a word is: its page and its box.
std::pair<size_t, const PdfWord*> FindAnywhere(const std::vector<PdfPage>& pages, const QString& text) {
  // Returns the first match by page and then by word order. When nothing matches it returns index
  // 0 with a null word, so callers must check the pointer and not the index.
  for (size_t i = 0; i < pages.size(); ++i) {
    for (const PdfWord& word : pages[i].words) {
      if (word.text == text) return {i, &word};
    }
  }
  return {0, nullptr};
}

const PdfWord* Find(const PdfPage& page, const QString& text) {
  for (const PdfWord& word : page.words) {
    if (word.text == text) return &word;
  }
  return nullptr;
}

}  // namespace

TEST_F(PrintingTest, PrintingFromTheCommandLineWritesEveryEntryLaidOutOverThePages) {
  // The command line is -pt, then the wallet, then the PDF path; the program parses the third
  // argument as the printer name.
  const QString wallet = WriteTestWallet();
  const QString pdf = Path("wallets") + QStringLiteral("/printed.pdf");
  ClockvalewinApp app({QStringLiteral("-pt"), wallet, pdf},
                      ClockvalewinApp::Options{QStringLiteral(LV_UI_BUNDLE)});
  // The modal driver answers dialogs in the order they are expected here: the password to open,
  // the password again before printing, then the choice of entries.
  Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("pw")));  // opening
  Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("pw")));  // once more, to print
  Driver().Expect(Choose(CLVPrintTypeDlg::kAllButton));
  EXPECT_FALSE(app.InitInstance()) << "the program ends once it has printed";
  app.ExitInstance();
  Flush();
  EXPECT_TRUE(Driver().AllDone());
  EXPECT_TRUE(Driver().Unexpected().empty());
  // Once the program has ended, the wallet's lock folder must be gone.
  EXPECT_FALSE(QFileInfo::exists(ClockvalewinDoc::LockFolderPath(wallet)));

  const std::vector<PdfPage> pages = ReadPdf(pdf);
  ASSERT_GE(pages.size(), 2u) << "the long note goes on to a second page";
  const PdfPage& first = pages.front();

  // Every entry once, its fields one after the other; the entries in the order they printed.
  const std::vector<QString> words = Words(pages);
  // Pairs of position in the flattened word list and URL; sorting them gives the order in which
  // the entries printed.
  std::vector<std::pair<ptrdiff_t, QString>> printedAt;
  for (const auto& [url, entry] : kPrinted) {
    // Exactly one occurrence, so std::find below lands on the entry's own URL and no entry printed
    // twice.
    ASSERT_EQ(std::count(words.begin(), words.end(), url), 1) << url.toStdString();
    const auto address = std::find(words.begin(), words.end(), url);
    // An empty title prints no word, so beta's title is not checked; the line it keeps is measured
    // below.
    if (!entry.title.isEmpty()) {
      ASSERT_NE(address, words.begin());
      EXPECT_EQ(*(address - 1), entry.title);
    }
    ASSERT_NE(address + 1, words.end());
    EXPECT_EQ(*(address + 1), entry.user);
    printedAt.emplace_back(address - words.begin(), url);
  }
  std::sort(printedAt.begin(), printedAt.end());
  std::vector<QString> urls;
  for (const auto& [position, url] : printedAt) urls.push_back(url);

  // The empty title takes its line: from the notes of one entry to the web address of the next
  // is the same distance (title line plus the 0.25 inch gap) with a title as without one.
  const double line = Find(first, QStringLiteral("alpha-user"))->yMin -
                      Find(first, QStringLiteral("https://alpha.example"))->yMin;
  // Set only when a pair measured on one page has an entry with an empty title after it. This
  // stops the empty-title case from passing only because it was skipped.
  bool sawEmptyTitle = false;
  // Walks consecutive entries in print order, from the last note word of the earlier entry to the
  // URL of the next one.
  for (size_t i = 1; i < urls.size(); ++i) {
    const auto [notePage, note] = FindAnywhere(pages, kPrinted.at(urls[i - 1]).lastNoteWord);
    const auto [urlPage, address] = FindAnywhere(pages, urls[i]);
    ASSERT_NE(note, nullptr);
    ASSERT_NE(address, nullptr);
    // A pair split by a page break has no vertical distance that can be measured, so it is
    // skipped.
    if (notePage != urlPage) continue;
    sawEmptyTitle = sawEmptyTitle || kPrinted.at(urls[i]).title.isEmpty();
    // The expected gap is one blank title line, one more line, and 0.25 inch (18 pt). For example,
    // with a 12 pt line that is 42 pt. The tolerance of 1.5 pt allows for rounding in the bboxes.
    EXPECT_NEAR(address->yMin - note->yMin, 2 * line + 0.25 * 72, 1.5) << urls[i].toStdString();
  }
  // If every pair with an empty title were split across pages, this would fail instead of passing
  // unchecked.
  EXPECT_TRUE(sawEmptyTitle);

  // The password has no space: it is broken at the printable width, over several lines, and
  // nothing of it is lost.
  const double right = first.width - 0.2 * 72;
  // In the flattened list the first password piece comes right after the gamma user name. The loop
  // below looks for it on the first page only.
  auto password = std::find(words.begin(), words.end(), QStringLiteral("gamma-user")) + 1;
  QString joined;
  int passwordLines = 0;
  for (const PdfWord& word : first.words) {
    // Stops once the pieces put together reach the full password length, so the following note
    // words are not added.
    if (joined.size() >= LongPassword().size()) break;
    // Skips words until the first password piece is found; after that every word is taken in
    // order.
    if (word.text != *password && joined.isEmpty()) continue;
    joined += word.text;
    // The password has no spaces, so each word pdftotext reports here is one printed line of it.
    ++passwordLines;
    EXPECT_LE(word.xMax, right + 1.0) << word.text.toStdString();
  }
  // Putting the lines back together must give the password exactly, with no character dropped or
  // repeated at a break.
  EXPECT_EQ(joined, LongPassword());
  EXPECT_GT(passwordLines, 1);

  // The note goes on at the next page with the very next word, every word once, in order.
  std::vector<QString> noteWords;
  // Only note words are 5 characters long and start with a lowercase w. Words such as "alpha-note"
  // or "Gamma" do not match.
  for (const QString& word : words) {
    if (word.size() == 5 && word.startsWith(u'w')) noteWords.push_back(word);
  }
  const QStringList expectedNote = LongNote(kNoteWords).split(u' ');
  // Same count and the same sequence: no note word is lost, repeated or moved at the page break.
  ASSERT_EQ(noteWords.size(), static_cast<size_t>(expectedNote.size()));
  for (size_t i = 0; i < noteWords.size(); ++i)
    ASSERT_EQ(noteWords[i], expectedNote[static_cast<qsizetype>(i)]);
  ASSERT_FALSE(pages[1].words.empty());
  // The second page starts straight with the note, with no repeated title or header before it.
  EXPECT_TRUE(pages[1].words.front().text.startsWith(u'w')) << "the second page starts inside the note";
  // And at the top of the text area, 0.2 inch down.
  EXPECT_NEAR(pages[1].words.front().yMin, 0.2 * 72, 2.0);
  // Nothing is printed into the bottom margin.
  for (const PdfPage& page : pages) {
    // The +1 pt allows for bbox rounding against the 0.2 inch bottom margin.
    for (const PdfWord& word : page.words) EXPECT_LE(word.yMax, page.height - 0.2 * 72 + 1.0);
  }
}

TEST_F(PrintingTest, TheSelectedEntriesPrintInListOrderAndCancellingTheChoicePrintsNothing) {
  const QString wallet = WriteTestWallet();
  StartApp();
  Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("pw")));
  auto* document = qobject_cast<ClockvalewinDoc*>(App()->OpenDocumentFile(wallet));
  ASSERT_NE(document, nullptr);
  const QString pdf = Path("wallets") + QStringLiteral("/selected.pdf");
  // Direct printing goes to this PDF path instead of a printer.
  App()->SetPrintTarget(pdf);
  // Gamma is selected before Alpha, so the order of the output can only come from the list and not
  // from the order of selection.
  Select(document, {QStringLiteral("Gamma"), QStringLiteral("Alpha")});

  Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("pw")));
  // Cancelling the choice of entries after the password has been given must not create the file.
  Driver().Expect(ModalDriver::Cancel());
  Command(document, ID_FILE_PRINT_DIRECT);
  EXPECT_TRUE(Driver().AllDone());
  // No file at all, not even an empty one.
  EXPECT_FALSE(QFileInfo::exists(pdf));

  Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("pw")));
  Driver().Expect(Choose(CLVPrintTypeDlg::kSelectedButton));
  Command(document, ID_FILE_PRINT_DIRECT);
  EXPECT_TRUE(Driver().AllDone());
  EXPECT_TRUE(Driver().Unexpected().empty());
  const std::vector<QString> words = Words(ReadPdf(pdf));
  const auto alpha = std::find(words.begin(), words.end(), QStringLiteral("Alpha"));
  const auto gamma = std::find(words.begin(), words.end(), QStringLiteral("Gamma"));
  ASSERT_NE(alpha, words.end());
  ASSERT_NE(gamma, words.end());
  // Compares positions in the flattened word list: Alpha printed before Gamma.
  EXPECT_LT(alpha, gamma) << "list order (the list is sorted by title)";
  // Beta was not selected, so none of its words may appear.
  EXPECT_EQ(std::find(words.begin(), words.end(), QStringLiteral("beta-user")), words.end());
  // Print Preview stays disabled.
  EXPECT_FALSE(FrameOf(document)->UpdateCommand(ID_FILE_PRINT_PREVIEW).enabled);
}

// A printed PDF holds every password in clear text: it is the owner's alone whatever the umask and
// whatever file it replaces, and it is never written through a link with its name.
TEST_F(PrintingTest, APdfFileIsTheOwnersAloneAndNeverWrittenThroughALink) {
  const QString wallet = WriteTestWallet();
  StartApp();
  Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("pw")));
  auto* document = qobject_cast<ClockvalewinDoc*>(App()->OpenDocumentFile(wallet));
  ASSERT_NE(document, nullptr);
  const QString shared = Path("wallets") + QStringLiteral("/shared.pdf");
  // An existing file that group and others may read. Replacing it must not keep those permission
  // bits.
  ASSERT_TRUE(WriteFileBytes(shared, QByteArray("old")));
  ASSERT_TRUE(QFile::setPermissions(
      shared, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
  const QString own = Path("home") + QStringLiteral("/own.txt");
  ASSERT_TRUE(WriteFileBytes(own, QByteArray("mine")));
  // link.pdf is a symbolic link to an ordinary file in the home folder. Printing to that name must
  // leave the linked file as it was.
  const QString link = Path("wallets") + QStringLiteral("/link.pdf");
  ASSERT_TRUE(QFile::link(own, link));
  // True when any read or write bit for group or others is set.
  const auto othersMayRead = [](const QString& path) {
    return (QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup |
                                        QFile::WriteOther)) != QFile::Permissions();
  };

  // Umask 022 would normally leave a new file readable by group and others. The previous mask is
  // kept so it can be restored once printing is over.
  const mode_t umask = ::umask(022);
  // One target is a new file and the other replaces shared.pdf; both must end up readable by the
  // owner only.
  for (const QString& pdf : {Path("wallets") + QStringLiteral("/new.pdf"), shared}) {
    SCOPED_TRACE(pdf.toStdString());
    App()->SetPrintTarget(pdf);
    Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("pw")));
    Driver().Expect(Choose(CLVPrintTypeDlg::kAllButton));
    Command(document, ID_FILE_PRINT_DIRECT);
    EXPECT_TRUE(Driver().AllDone());
    // The file really was written with printed words, not merely created.
    EXPECT_FALSE(Words(ReadPdf(pdf)).empty());
    EXPECT_FALSE(othersMayRead(pdf));
  }
  App()->SetPrintTarget(link);
  Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("pw")));
  Driver().Expect(Choose(CLVPrintTypeDlg::kAllButton));
  // Printing to the link ends in a message box, which the driver closes with OK.
  Driver().Expect(ModalDriver::Ok());
  Command(document, ID_FILE_PRINT_DIRECT);
  ::umask(umask);
  EXPECT_TRUE(Driver().AllDone());
  ASSERT_FALSE(Driver().MessageTexts().empty());
  // The message names the refused file.
  EXPECT_TRUE(Driver().MessageTexts().back().contains(QStringLiteral("link.pdf")))
      << Driver().MessageTexts().back().toStdString();
  EXPECT_EQ(ReadFileBytes(own), QByteArray("mine"));
  // The link was not replaced by a regular file.
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  // Nothing of the printing is left beside the files.
  EXPECT_EQ(QDir(Path("wallets")).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
            (QStringList{QStringLiteral("Home.lockvale4"), QStringLiteral("link.pdf"),
                         QStringLiteral("new.pdf"), QStringLiteral("shared.pdf")}));
}

TEST_F(PrintingTest, EnterInTheChoiceOfEntriesPrintsThemAll) {
  // The dialog is run modally, and the expected action presses Return on the focused widget, or on
  // the dialog itself when nothing has focus.
  CLVPrintTypeDlg dialog(true);
  Driver().Expect([](QWidget* modal) {
    QWidget* focus = modal->focusWidget();
    QTest::keyClick(focus != nullptr ? focus : modal, Qt::Key_Return);
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  // Return accepts the default choice, which is to print every entry.
  EXPECT_EQ(dialog.Choice(), CLVPrintTypeDlg::kAll);
}

TEST_F(PrintingTest, ThePrinterDialogOffersAPdfFileAndPrintingThereWritesIt) {
  const QString wallet = WriteTestWallet();
  // "-p": print with the printer dialog. Without a printer of the system, the dialog offers the
  // PDF file, named after the wallet, in the home folder.
  ClockvalewinApp app({QStringLiteral("-p"), wallet}, ClockvalewinApp::Options{QStringLiteral(LV_UI_BUNDLE)});
  // Filled in inside the dialog action, because the output name is only set once the printer
  // dialog is up.
  QString output;
  Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("pw")));
  Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("pw")));
  // Prints the entries the window shows; for this wallet beta is expected among them.
  Driver().Expect(Choose(CLVPrintTypeDlg::kShownButton));
  Driver().Expect([this, &output](QWidget* modal) {
    auto* dialog = qobject_cast<QPrintDialog*>(modal);
    ASSERT_NE(dialog, nullptr) << modal->windowTitle().toStdString();
    // With no system printer the dialog's printer is already set to PDF output.
    ASSERT_EQ(dialog->printer()->outputFormat(), QPrinter::PdfFormat);
    output = Path("wallets") + QStringLiteral("/from-dialog.pdf");
    // Qt's print dialog has a line edit named "filename" for the output file; setting it chooses
    // where the PDF is written.
    auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
    ASSERT_NE(file, nullptr);
    file->setText(output);
    ModalDriver::PressOk(modal);
  });
  // As with -pt, the program ends once it has printed, so InitInstance returns false.
  EXPECT_FALSE(app.InitInstance());
  app.ExitInstance();
  Flush();
  EXPECT_TRUE(Driver().AllDone());
  EXPECT_TRUE(Driver().Unexpected().empty());
  const std::vector<QString> words = Words(ReadPdf(output));
  // Beta is one of the entries shown, so its URL must be in the PDF written from the dialog.
  EXPECT_NE(std::find(words.begin(), words.end(), QStringLiteral("https://beta.example")), words.end());
}
