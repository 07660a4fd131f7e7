// The desktop program's text export and import: the master password asked again, the file
// written (UTF-16 with its mark, private to its owner), and the import through the mapping grid
// into a real wallet window, with its failures.

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTableView>
#include <memory>

#include "ShellWorld.h"
#include "WalletFiles.h"
#include "WalletWindowDriver.h"
#include "export/CLV_TextExport.h"
#include "framework/CLVCommandIds.h"
#include "framework/CLVStrings.h"
#include "ui/CGridDlg.h"
#include "ui/ClockvalewinDoc.h"
#include "ui/LVFileCommands.h"
#include "ui/LVStringIds.h"
#include "wallet/CLV_Document.h"
#include "wallet/CLV_PasswordData.h"

namespace {

// Runs the desktop program end to end for the clear-text export and import. Each fixture helper
// builds a wallet in memory, writes it to disk and opens it through the application, with the
// password answered by the modal driver. Each test then queues the modal answers it expects and
// sends a menu command to the opened document. Export tests read the file back as UTF-16 after its
// byte-order mark and check its lines, bytes or permissions. Import tests feed a file through the
// file dialog and the mapping grid and compare the target wallet's nine numbered text fields.
constexpr int kTextFields = 9;

// Combines ShellWorld's paths and application with WalletWindowDriver's modal driver and command
// helpers. Each test queues every modal answer before the Command that opens those modals, then
// checks AllDone and Unexpected.
class TextExportTest : public ShellWorld, protected WalletWindowDriver {
 protected:
  // Writes the wallet to path and opens it in a window of the program.
  ClockvalewinDoc* WriteAndOpen(const QString& path, CLV_Document& wallet, const std::string& password) {
    CLV_MemoryBlock block;
    wallet.WriteToBlock(block);
    // EXPECT rather than ASSERT, because this helper returns a pointer. A failed write still
    // reaches the open, which then yields null, and the calling test's ASSERT_NE stops it.
    EXPECT_TRUE(WriteFileBytes(path, QByteArray(reinterpret_cast<const char*>(block.Bytes()),
                                                static_cast<qsizetype>(block.Length()))));
    // The application starts only once, so a second wallet opened in the same test (the import
    // target) gets its own window in the same program.
    if (App() == nullptr) StartApp();
    // Opening asks for the master password, so its answer must be queued before OpenDocumentFile
    // runs.
    Driver().Expect(ModalDriver::EnterPassword(QString::fromStdString(password)));
    // qobject_cast gives null when the open fails or returns another kind of document.
    return qobject_cast<ClockvalewinDoc*>(App()->OpenDocumentFile(path));
  }

  // A wallet whose entries carry every field, with tabs and line breaks inside them.
  ClockvalewinDoc* OpenWallet(const QString& name, const std::string& password = "pw", bool full = true) {
    const QString path = WalletPath(name);
    CLV_Document wallet;
    // An empty password here gives a wallet without a master password, which the no-password test
    // relies on.
    wallet.SetPassword(CLV_String(password));
    // With full false the wallet stays empty, which is how the import test gets its target.
    if (full) {
      // Columns follow field numbers 1 to 9. The tab in the seventh column, the CR LF in the ninth
      // and the all-empty third row are what the export must mark or keep.
      const char* texts[][kTextFields] = {
          {"Mail", "Personal", "Firefox", "https://mail.example.org", "me@example.org", "Email",
           "s3cret\tpart", "PIN", "line one\r\nline two"},
          {"Bank", "Money", "", "https://bank.example.com/login", "customer 42", "Customer ID", "0000",
           "Password", "call first\ttab"},
          {"", "", "", "", "", "", "", "", ""},
      };
      for (const auto& fields : texts) {
        auto entry = std::make_unique<CLV_PasswordData>(&wallet);
        // Field numbers start at 1, so field 1 reads fields[0] and field 9 reads fields[8].
        for (int field = 1; field <= kTextFields; ++field)
          entry->SetField(field, CLV_String(fields[field - 1]));
        wallet.AddEntry(std::move(entry));
      }
    }
    return WriteAndOpen(path, wallet, password);
  }

  // Answers a file dialog with that path (and that type of file); the name it proposed lands in
  // proposed.
  static ModalDriver::Action ChooseFile(const QString& path, int filter = 0, QString* proposed = nullptr) {
    // Captures path, filter and the proposed pointer by value, so the action stays valid after
    // ChooseFile returns.
    return [path, filter, proposed](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      ASSERT_NE(dialog, nullptr) << modal->windowTitle().toStdString();
      // Finds the name box by its object name in Qt's own dialog widgets; the ASSERT fails if the
      // dialog has no such box.
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(name, nullptr);
      // Read before setText, so it holds the name the program proposed rather than the one typed
      // here.
      if (proposed != nullptr) *proposed = name->text();
      // The filter picks the file type by position: 0 is the first listed type, 1 the second (used
      // for comma-separated input).
      dialog->selectNameFilter(dialog->nameFilters().at(filter));
      dialog->setDirectory(QFileInfo(path).absolutePath());
      name->setText(QFileInfo(path).fileName());
      // Accepts through the dialog's own slot, as its button would. Its question about replacing
      // an existing file can therefore still appear, as the link test expects.
      QMetaObject::invokeMethod(dialog, "accept");
    };
  }

  // A wallet of count entries whose text fills several of the export's pieces: non-ASCII
  // titles, tabs and line breaks to mark, and user names that refer to another entry.
  ClockvalewinDoc* OpenLargeWallet(const QString& name, int count) {
    const QString path = WalletPath(name);
    CLV_Document wallet;
    wallet.SetPassword(CLV_String("pw"));
    // With 4000 entries the 500-character notes alone come to 2,000,000 characters, about 4 MB as
    // UTF-16.
    for (int i = 0; i < count; ++i) {
      const std::string n = std::to_string(i);
      auto entry = std::make_unique<CLV_PasswordData>(&wallet);
      entry->SetField(kLVFieldTitle,
                      CLV_String("Entry " + n + (i % 3 == 0 ? " \xC3\xA9t\xC3\xA9 \xE4\xB8\xAD" : "")));
      entry->SetField(kLVFieldCategory, CLV_String(i % 2 == 0 ? "Home" : "Caf\xC3\xA9"));
      // Every fifth entry's user name is a reference to another entry; the others carry a tab to
      // mark.
      entry->SetField(kLVFieldUserName, CLV_String(i % 5 == 0 ? "[:Entry 1:]" : "user\t" + n));
      entry->SetField(kLVFieldPassword, CLV_String("pw\xF0\x9F\x98\x80" + n));
      entry->SetField(kLVFieldNotes, CLV_String(std::string(500, 'n') + "\r\n\xE2\x82\xAC\n" + n));
      wallet.AddEntry(std::move(entry));
    }
    return WriteAndOpen(path, wallet, "pw");
  }

  static QString ExportedText(const QString& path) {
    const QByteArray bytes = ReadFileBytes(path);
    // Only a little-endian mark (FF FE) counts. Without it a sentinel string comes back, so the
    // tests' comparisons fail and print it.
    if (bytes.size() < 2 || static_cast<uint8_t>(bytes[0]) != 0xFF || static_cast<uint8_t>(bytes[1]) != 0xFE)
      return QStringLiteral("<no UTF-16 mark>");
    // Skips the two mark bytes and halves the rest into UTF-16 units; an odd trailing byte is
    // dropped.
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                              (bytes.size() - 2) / 2);
  }

  // One row of nine strings per entry, in AllEntries order. The import test sorts both sides, so
  // it relies on no order.
  static std::vector<std::vector<std::string>> Fields(const CLV_Document& wallet) {
    std::vector<std::vector<std::string>> all;
    for (const CLV_PasswordData* entry : wallet.AllEntries()) {
      std::vector<std::string> fields;
      for (int field = 1; field <= kTextFields; ++field) fields.push_back(entry->Field(field).ToStdString());
      all.push_back(fields);
    }
    return all;
  }
};

}  // namespace

TEST(TextExportName, TheTitleUpToItsLastDotAndTheDate) {
  // Only the part after the last dot is cut, and the date follows as MM-DD-YY:
  // "Home.2026.lockvale4" on 2026-03-07 gives "Home.2026 03-07-26". A title without a dot is kept
  // whole.
  EXPECT_EQ(ClockvalewinDoc::ProposedExportName(QStringLiteral("Home.2026.lockvale4"), QDate(2026, 3, 7)),
            QStringLiteral("Home.2026 03-07-26"));
  EXPECT_EQ(ClockvalewinDoc::ProposedExportName(QStringLiteral("Untitled"), QDate(2031, 12, 24)),
            QStringLiteral("Untitled 12-24-31"));
}

TEST_F(TextExportTest, TheExportAsksThePasswordAgainAndWritesEveryShownEntryPrivately) {
  ClockvalewinDoc* document = OpenWallet(QStringLiteral("Home.lockvale4"));
  ASSERT_NE(document, nullptr);
  const QString out = Path("wallets") + QStringLiteral("/export.txt");
  QString proposed;
  // The password is asked again before the file dialog, so the two answers are queued in that
  // order.
  Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("pw")));
  Driver().Expect(ChooseFile(out, 0, &proposed));
  Command(document, ID_EXPORT_TEXT);
  EXPECT_TRUE(Driver().AllDone());
  EXPECT_TRUE(Driver().Unexpected().empty());
  EXPECT_EQ(proposed,
            ClockvalewinDoc::ProposedExportName(QStringLiteral("Home.lockvale4"), QDate::currentDate()));

  // Lines are separated by CR LF; three entries give three pieces.
  const QStringList lines = ExportedText(out).split(QStringLiteral("\r\n"));
  ASSERT_EQ(lines.size(), 3) << ExportedText(out).toStdString();
  // Picks the Mail line by its title, whatever order the entries come in.
  const QStringList mail = lines.filter(QStringLiteral("Mail\t"));
  ASSERT_EQ(mail.size(), 1);
  // Columns come out as fields 1,4,5,7,9,2,3,6,8, each followed by a tab. The password's tab
  // becomes » and each of the notes' CR and LF becomes ¬.
  EXPECT_EQ(mail.front(), QStringLiteral("Mail\thttps://mail.example.org\tme@example.org\ts3cret»part\t"
                                         "line one¬¬line two\tPersonal\tFirefox\tEmail\tPIN\t"));
  // The file must grant no read or write to group or others.
  EXPECT_EQ(
      QFile::permissions(out) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
      QFile::Permissions());
}

TEST_F(TextExportTest, TheFileHoldsTheBytesTheCommandLineToolWritesForTheShownEntries) {
  // 4000 entries push the text past 3 MiB, as traced at OpenLargeWallet.
  ClockvalewinDoc* document = OpenLargeWallet(QStringLiteral("Large.lockvale4"), 4000);
  ASSERT_NE(document, nullptr);
  const QString out = Path("wallets") + QStringLiteral("/export.txt");
  Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("pw")));
  Driver().Expect(ChooseFile(out));
  Command(document, ID_EXPORT_TEXT);
  EXPECT_TRUE(Driver().AllDone());
  EXPECT_TRUE(Driver().Unexpected().empty());

  // The command-line tool's bytes (made from pieces of the text), and those of the whole text.
  const CLV_Document& wallet = *document->Wallet();
  CLV_MemoryBlock tool;
  // Built piece by piece from the text, while the next three lines build the same bytes from the
  // whole text at once; the file must equal both.
  LVExportTextFileBytes(wallet, tool);
  CLV_String text;
  ExportAsText(wallet, text);
  CLV_MemoryBlock whole;
  LVTextFileBytes(text, whole);
  const QByteArray written = ReadFileBytes(out);
  // Guards that the file is big enough to need more than one piece, or the comparison would prove
  // nothing about joining them.
  EXPECT_GT(written.size(), 3 * 1024 * 1024) << "the export's text fits a piece";
  // The reference user names must appear resolved in the text, not as written.
  EXPECT_EQ(text.AsStringView().find("[:Entry 1:]"), std::string_view::npos)
      << "a reference was not resolved";
  EXPECT_TRUE(written ==
              QByteArray(reinterpret_cast<const char*>(tool.Bytes()), static_cast<qsizetype>(tool.Length())))
      << "the file differs from the command-line tool's";
  EXPECT_TRUE(written == QByteArray(reinterpret_cast<const char*>(whole.Bytes()),
                                    static_cast<qsizetype>(whole.Length())))
      << "the file differs from the whole text's";
}

// Another user's link where the export goes (a shared folder), aimed at a file of the user's own:
// the clear-text export is refused, even when the user agrees to replace "the file", and the
// linked file stays as it was.
TEST_F(TextExportTest, AnExportIsNeverWrittenThroughALinkWithItsName) {
  ClockvalewinDoc* document = OpenWallet(QStringLiteral("Home.lockvale4"));
  ASSERT_NE(document, nullptr);
  const QString own = Path("home") + QStringLiteral("/own.txt");
  ASSERT_TRUE(WriteFileBytes(own, QByteArray("mine")));
  const QString link = Path("wallets") + QStringLiteral("/export.txt");
  // QFile::link makes a symbolic link; export.txt now points at the user's own file.
  ASSERT_TRUE(QFile::link(own, link));
  Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("pw")));
  Driver().Expect(ChooseFile(link));
  Driver().Expect(ModalDriver::Yes());  // the file dialog's question about replacing the file
  // Answers the refusal message, whose text must name export.txt.
  Driver().Expect(ModalDriver::Ok());
  Command(document, ID_EXPORT_TEXT);
  EXPECT_TRUE(Driver().AllDone());
  EXPECT_TRUE(Driver().Unexpected().empty());
  ASSERT_FALSE(Driver().MessageTexts().empty());
  EXPECT_TRUE(Driver().MessageTexts().back().contains(QStringLiteral("export.txt")))
      << Driver().MessageTexts().back().toStdString();
  // The linked file keeps its bytes and the link is not replaced by a plain file.
  EXPECT_EQ(ReadFileBytes(own), QByteArray("mine"));
  EXPECT_TRUE(QFileInfo(link).isSymLink());
}

TEST_F(TextExportTest, ExportAndReimportThroughTheGridRestoreEveryField) {
  ClockvalewinDoc* source = OpenWallet(QStringLiteral("Home.lockvale4"));
  ASSERT_NE(source, nullptr);
  const QString out = Path("wallets") + QStringLiteral("/export.txt");
  Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("pw")));
  Driver().Expect(ChooseFile(out));
  Command(source, ID_EXPORT_TEXT);
  ASSERT_TRUE(QFileInfo::exists(out));

  // An empty wallet with a different password. The import that follows asks no password, only the
  // file and the mapping.
  ClockvalewinDoc* target = OpenWallet(QStringLiteral("Empty.lockvale4"), "other", false);
  ASSERT_NE(target, nullptr);
  // The two opens must give two documents, or the import would land in the source.
  ASSERT_NE(target, source);
  std::vector<int32_t> shownMapping;
  // Filter 0 chooses the program's own export type, which lets the grid preset its mapping.
  Driver().Expect(ChooseFile(out, 0));
  Driver().Expect([&shownMapping](QWidget* modal) {
    auto* grid = qobject_cast<CGridDlg*>(modal);
    ASSERT_NE(grid, nullptr) << modal->windowTitle().toStdString();
    // One grid column per field of the export.
    ASSERT_EQ(grid->Model()->columnCount(), kTextFields);
    // The user's choices, made as the grid's list box makes them.
    const int32_t mapping[] = {1, 4, 5, 7, 9, 2, 3, 6, 8};
    // The export's own order is preset; the user clears it and chooses every column anew.
    EXPECT_EQ(grid->Mapping(), (std::vector<int32_t>{1, 4, 5, 7, 9, 2, 3, 6, 8}));
    // Row 0 holds each column's chosen field; 0 maps a column to nothing.
    for (int column = 0; column < kTextFields; ++column)
      grid->Model()->setData(grid->Model()->index(0, column), 0, Qt::EditRole);
    EXPECT_FALSE(grid->OkButton()->isEnabled()) << "nothing mapped, nothing to import";
    for (int column = 0; column < kTextFields; ++column)
      grid->Model()->setData(grid->Model()->index(0, column), mapping[column], Qt::EditRole);
    // Read back after the user's choices, to check the grid reports what was set.
    shownMapping = grid->Mapping();
    ASSERT_TRUE(grid->OkButton()->isEnabled());
    grid->OkButton()->click();
  });
  Command(target, ID_IMPORT_TEXT);
  EXPECT_TRUE(Driver().AllDone());
  EXPECT_EQ(shownMapping, (std::vector<int32_t>{1, 4, 5, 7, 9, 2, 3, 6, 8}));
  // The import marks the target changed.
  EXPECT_TRUE(target->IsModified());
  // The list shows them at once.
  EXPECT_EQ(ViewOf(target)->RowTitles().size(), 3);

  std::vector<std::vector<std::string>> expected = Fields(*source->Wallet());
  // Line breaks come back as line feeds, each one on its own.
  for (auto& fields : expected) {
    // Turning each CR into LF matches what the import restores: "line one\r\nline two" is expected
    // back as "line one\n\nline two".
    std::string& notes = fields[kLVFieldNotes - 1];
    for (size_t at = notes.find('\r'); at != std::string::npos; at = notes.find('\r')) notes[at] = '\n';
  }
  std::vector<std::vector<std::string>> imported = Fields(*target->Wallet());
  // Sorted on both sides, because the check does not rely on the order of entries after the
  // import.
  std::sort(expected.begin(), expected.end());
  std::sort(imported.begin(), imported.end());
  EXPECT_EQ(imported, expected);
}

TEST_F(TextExportTest, AWalletWithoutAMasterPasswordIsNeitherExportedNorPrintedAndNothingIsAsked) {
  ClockvalewinDoc* document = OpenWallet(QStringLiteral("Open.lockvale4"), "");
  ASSERT_NE(document, nullptr);
  // An entry is selected so the print command has something to print.
  Select(document, {QStringLiteral("Mail")});
  for (const auto& [command, text] : {std::pair{ID_EXPORT_TEXT, IDS_EXPORT_NO_PASSWORD},
                                      std::pair{ID_FILE_PRINT_DIRECT, IDS_PRINT_NO_PASSWORD}}) {
    // Only the message is answered. No password is asked, and Unexpected below would catch any
    // other modal.
    Driver().Expect(ModalDriver::Ok());
    const size_t before = Driver().MessageTexts().size();
    Command(document, command);
    EXPECT_TRUE(Driver().AllDone());
    // Each command shows exactly one message.
    ASSERT_EQ(Driver().MessageTexts().size(), before + 1) << command;
    EXPECT_EQ(Driver().MessageTexts().back(), LVString(text));
  }
  EXPECT_TRUE(Driver().Unexpected().empty());
  // Neither command left a text or PDF file in the wallets folder.
  EXPECT_TRUE(QDir(Path("wallets")).entryList({QStringLiteral("*.txt"), QStringLiteral("*.pdf")}).isEmpty());
}

TEST_F(TextExportTest, AWrongPasswordIsToldAndNothingIsWritten) {
  ClockvalewinDoc* document = OpenWallet(QStringLiteral("Home.lockvale4"));
  ASSERT_NE(document, nullptr);
  Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("not it")));
  Driver().Expect(ModalDriver::Ok());
  Command(document, ID_EXPORT_TEXT);
  EXPECT_TRUE(Driver().AllDone());
  ASSERT_FALSE(Driver().MessageTexts().empty());
  // The message text and its title both must match the program's strings.
  EXPECT_EQ(Driver().MessageTexts().back(), LVString(IDS_WRONG_CURRENT_PASSWORD));
  EXPECT_EQ(Driver().MessageTitles().back(), LVString(IDS_WRONG_PASSWORD_CAPTION));
  EXPECT_TRUE(Driver().Unexpected().empty());
}

TEST_F(TextExportTest, ARowWhoseNotesAreTooLongImportsNothingAndNamesTheRow) {
  ClockvalewinDoc* document = OpenWallet(QStringLiteral("Home.lockvale4"));
  ASSERT_NE(document, nullptr);
  const QString in = Path("wallets") + QStringLiteral("/in.csv");
  // Comma-separated: a quoted field keeps its comma; the second row's notes are too long.
  const QByteArray csv = "Shop,\"a, b\",short\r\nForum,x," + QByteArray(40000, 'n') + "\r\n";
  ASSERT_TRUE(WriteFileBytes(in, csv));
  // Filter 1 chooses the second file type for comma-separated input.
  Driver().Expect(ChooseFile(in, 1));
  Driver().Expect([](QWidget* modal) {
    auto* grid = qobject_cast<CGridDlg*>(modal);
    ASSERT_NE(grid, nullptr);
    // Nothing is preset for a file that is not the program's own export.
    EXPECT_FALSE(grid->OkButton()->isEnabled());
    // Row 0 is the mapping row, so data starts at row 1: row 1, column 1 is the first line's
    // quoted field.
    EXPECT_EQ(grid->Model()->index(1, 1).data().toString(), QStringLiteral("a, b"));
    grid->SetMapping(0, kLVFieldTitle);
    // Columns 1 and 2 both go to notes, so the second line's long field lands there.
    grid->SetMapping(1, kLVFieldNotes);
    grid->SetMapping(2, kLVFieldNotes);
    grid->OkButton()->click();
  });
  Driver().Expect(ModalDriver::Ok());
  Command(document, ID_IMPORT_TEXT);
  EXPECT_TRUE(Driver().AllDone());
  ASSERT_FALSE(Driver().MessageTexts().empty());
  // The message names row 2, counting data rows from 1.
  EXPECT_EQ(Driver().MessageTexts().back(), LVString(IDS_IMPORT_NOTES_TOO_LONG).arg(2));
  EXPECT_EQ(Driver().MessageTitles().back(), QStringLiteral("Lockvale"));
  // The wallet still holds its three entries: one bad row stops the whole import, including the
  // good first row.
  EXPECT_EQ(document->Wallet()->AllEntries().Count(), 3u);
  EXPECT_FALSE(document->IsModified());
}
