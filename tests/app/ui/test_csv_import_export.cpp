// The desktop program's import from and export for other programs: a browser's or password
// manager's CSV export previewed with its mapping and counts and added to a real wallet window
// (once), bad files refused before anything is shown, a generic file mapped by the user, and the
// export written privately in the columns of both managers and read back by the core's reader.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "ShellWorld.h"
#include "WalletFiles.h"
#include "WalletWindowDriver.h"
#include "export/CLV_CsvExport.h"
#include "export/CLV_CsvReader.h"
#include "framework/CLVStrings.h"
#include "ui/CCsvExportDlg.h"
#include "ui/CCsvImportDlg.h"
#include "ui/ClockvalewinDoc.h"
#include "ui/LVCsvStringIds.h"
#include "ui/LVFileCommands.h"
#include "ui/LVStringIds.h"
#include "wallet/CLV_Document.h"
#include "wallet/CLV_PasswordData.h"

namespace {

// Entries have nine text fields numbered from 1; a Texts row holds field n at index n - 1.
constexpr int kFields = 9;
using Texts = std::array<const char*, kFields>;  // the entry's fields 1 ... 9

// A Chromium export with a mark, CR LF, quoted commas, quotes and a line break; line 5 is the
// wallet's own "Mail" entry, line 6 is cut short.
const QByteArray kChromium =
    "\xEF\xBB\xBFname,url,username,password,note\r\n"
    "\"Shop, the \"\"best\"\"\",https://shop.example.com/login,buyer,\"p,w\"\"1\",\"line one\r\nline "
    "two\"\r\n"
    ",https://forum.example.net:8443/x?y=1,poster,pw2,\r\n"
    "Mail,https://mail.example.org,me@example.org,s3cret,\r\n"
    "Short,https://x.example\r\n";

class CsvImportExportTest : public ShellWorld, protected WalletWindowDriver {
 protected:
  // Builds a wallet with password pw in memory, turning each Texts row into one entry whose fields
  // 1 to 9 take the row's strings in order, writes it to the wallets folder and opens it in the
  // program, which is started only on the first call. Returns null if the opened document is not a
  // ClockvalewinDoc.
  ClockvalewinDoc* OpenWallet(const QString& name, const std::vector<Texts>& entries) {
    CLV_Document wallet;
    wallet.SetPassword(CLV_String("pw"));
    for (const Texts& fields : entries) {
      auto entry = std::make_unique<CLV_PasswordData>(&wallet);
      for (int field = 1; field <= kFields; ++field) entry->SetField(field, CLV_String(fields[field - 1]));
      wallet.AddEntry(std::move(entry));
    }
    CLV_MemoryBlock block;
    wallet.WriteToBlock(block);
    // The serialised block is written byte for byte as the wallet file.
    EXPECT_TRUE(WriteFileBytes(WalletPath(name), QByteArray(reinterpret_cast<const char*>(block.Bytes()),
                                                            static_cast<qsizetype>(block.Length()))));
    if (App() == nullptr) StartApp();
    // Queued before the open, which asks for the password while it runs.
    Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("pw")));
    return qobject_cast<ClockvalewinDoc*>(App()->OpenDocumentFile(WalletPath(name)));
  }
  ClockvalewinDoc* OpenMailWallet() {
    return OpenWallet(QStringLiteral("Home.lockvale4"),
                      {{"Mail", "", "", "https://mail.example.org", "me@example.org", "", "s3cret", "", ""}});
  }

  QString WriteInput(const char* name, const QByteArray& bytes) {
    // Inputs are written under home, so the check for exported .csv files in the wallets folder
    // sees none of them.
    const QString path = Path("home") + u'/' + QString::fromLatin1(name);
    EXPECT_TRUE(WriteFileBytes(path, bytes));
    return path;
  }

  // Answers a file dialog with that path.
  static ModalDriver::Action ChooseFile(const QString& path) {
    // Moves to the file's folder, fills the dialog's file name box, found by the object name
    // fileNameEdit that Qt's non-native file dialog gives it, then accepts as the button would. A
    // wrong dialog fails with its title.
    return [path](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      ASSERT_NE(dialog, nullptr) << modal->windowTitle().toStdString();
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(name, nullptr);
      dialog->setDirectory(QFileInfo(path).absolutePath());
      name->setText(QFileInfo(path).fileName());
      QMetaObject::invokeMethod(dialog, "accept");
    };
  }
  // Plays the user in the preview.
  static ModalDriver::Action InPreview(std::function<void(CCsvImportDlg&)> act) {
    // Fails with the window's title if the modal is not the import preview, otherwise lets the
    // test act on it.
    return [act](QWidget* modal) {
      auto* preview = qobject_cast<CCsvImportDlg*>(modal);
      ASSERT_NE(preview, nullptr) << modal->windowTitle().toStdString();
      act(*preview);
    };
  }
  // What the preview shows as text: the recognition, the counts and the report.
  static QString Shown(const CCsvImportDlg& preview, int control) {
    // Tries a label first, then the report box; an unknown control yields a text naming it, so a
    // comparison fails readably instead of dereferencing null.
    if (auto* label = preview.ControlAs<QLabel>(control)) return label->text();
    if (auto* report = preview.ControlAs<QPlainTextEdit>(control)) return report->toPlainText();
    return QStringLiteral("<no control %1>").arg(control);
  }
  static QStringList MappingRow(const CCsvImportDlg& preview) {
    // Row 0 of the grid holds each column's chosen target, as the tests set it there with setData;
    // the file's header is the horizontal header and its data rows start at row 1.
    QStringList names;
    for (int column = 0; column < preview.Model()->columnCount(); ++column)
      names.append(preview.Model()->index(0, column).data().toString());
    return names;
  }
  // The grid names follow IDS_GRID_IGNORE in field order, so Field(n) is field n's name and
  // Field(0) is the choice to ignore a column.
  static QString Field(int field) { return LVString(IDS_GRID_IGNORE + static_cast<uint32_t>(field)); }

  // The fields of every entry of the wallet by title.
  static std::map<std::string, std::vector<std::string>> Entries(const CLV_Document& wallet) {
    // Keyed by title, so a later entry with the same title replaces an earlier one; the tests use
    // distinct titles.
    std::map<std::string, std::vector<std::string>> all;
    for (const CLV_PasswordData* entry : wallet.AllEntries()) {
      std::vector<std::string> fields;
      for (int field = 1; field <= kFields; ++field) fields.push_back(entry->Field(field).ToStdString());
      all[entry->Field(kLVFieldTitle).ToStdString()] = fields;
    }
    return all;
  }
};

}  // namespace

TEST_F(CsvImportExportTest, TheChromiumPreviewShowsTheMappingAndCountsAndOkAddsTheEntries) {
  // kChromium has four data rows: two new, Mail equal to the wallet's entry, and Short with two
  // fields. The counts read 2 added, 1 skipped, 1 refused of 4, and the report numbers rows by
  // file line, counting the quoted line break, hence 5 and 6.
  ClockvalewinDoc* document = OpenMailWallet();
  ASSERT_NE(document, nullptr);
  const QString in = WriteInput("chrome.csv", kChromium);
  Driver().Expect(ChooseFile(in));
  Driver().Expect(InPreview([](CCsvImportDlg& preview) {
    // The byte order mark is passed over and the header matched as Chromium's.
    EXPECT_EQ(preview.Format(), CLV_CsvFormat::kChromium);
    EXPECT_EQ(Shown(preview, CCsvImportDlg::kRecognition),
              LVString(IDS_CSV_RECOGNISED).arg(LVString(IDS_CSV_FORMAT_CHROMIUM)));
    EXPECT_EQ(preview.Model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("name"));
    EXPECT_EQ(MappingRow(preview),
              (QStringList{Field(kLVFieldTitle), Field(kLVFieldURL), Field(kLVFieldUserName),
                           Field(kLVFieldPassword), Field(kLVFieldNotes)}));
    // Row 1 is the first data row: the quoted field loses its quotes, keeps its comma and turns
    // doubled quotes into one.
    EXPECT_EQ(preview.Model()->index(1, 0).data().toString(), QStringLiteral("Shop, the \"best\""));
    EXPECT_EQ(Shown(preview, CCsvImportDlg::kCounts), LVString(IDS_CSV_COUNTS).arg(2).arg(1).arg(1).arg(4));
    EXPECT_EQ(
        Shown(preview, CCsvImportDlg::kReport),
        LVString(IDS_CSV_ROW_SKIPPED).arg(5).arg(QStringLiteral("equal to an entry already in the wallet")) +
            u'\n' +
            LVString(IDS_CSV_ROW_REFUSED).arg(6).arg(QStringLiteral("2 fields where the header line has 5")));
    // A format whose columns the file lacks maps nothing and imports nothing.
    preview.ChooseFormat(CLV_CsvFormat::kKeePassXC);
    EXPECT_EQ(Shown(preview, CCsvImportDlg::kRecognition),
              LVString(IDS_CSV_LACKS_COLUMNS).arg(LVString(IDS_CSV_FORMAT_KEEPASSXC)));
    // With nothing mapped, OK stays disabled.
    EXPECT_FALSE(preview.OkButton()->isEnabled());
    preview.ChooseFormat(CLV_CsvFormat::kChromium);
    ASSERT_TRUE(preview.OkButton()->isEnabled());
    preview.OkButton()->click();
  }));
  // Answers the message box that reports the import.
  Driver().Expect(ModalDriver::Ok());
  Command(document, ID_IMPORT_CSV);
  EXPECT_TRUE(Driver().AllDone());
  EXPECT_TRUE(Driver().Unexpected().empty());
  ASSERT_FALSE(Driver().MessageTexts().empty());
  // The message gives 2 added, the file name, the format, then 1 skipped and 1 refused.
  EXPECT_EQ(Driver().MessageTexts().back(), LVString(IDS_CSV_IMPORTED)
                                                .arg(2)
                                                .arg(QStringLiteral("chrome.csv"))
                                                .arg(LVString(IDS_CSV_FORMAT_CHROMIUM))
                                                .arg(1)
                                                .arg(1));

  EXPECT_TRUE(document->IsModified());
  const auto entries = Entries(*document->Wallet());
  // Mail plus the two imported entries; Short and the duplicate add nothing.
  ASSERT_EQ(entries.size(), 3u);
  ASSERT_TRUE(entries.contains("Shop, the \"best\""));
  const std::vector<std::string>& shop = entries.at("Shop, the \"best\"");
  EXPECT_EQ(shop[kLVFieldURL - 1], "https://shop.example.com/login");
  EXPECT_EQ(shop[kLVFieldUserName - 1], "buyer");
  EXPECT_EQ(shop[kLVFieldPassword - 1], "p,w\"1");
  // Chromium has no category column, so the field stays empty.
  EXPECT_EQ(shop[kLVFieldCategory - 1], "");
  const std::string& notes = shop[kLVFieldNotes - 1];
  // The quoted CR LF may be kept or become a single line break: 8 + 8 characters plus at most two
  // for the break is 18.
  EXPECT_TRUE(notes.starts_with("line one") && notes.ends_with("line two") && notes.size() <= 18) << notes;
  // No name: the title is the web address's host.
  ASSERT_TRUE(entries.contains("forum.example.net"));
  EXPECT_EQ(entries.at("forum.example.net")[kLVFieldPassword - 1], "pw2");
  // The list shows them at once.
  const QStringList rows = ViewOf(document)->RowTitles();
  EXPECT_TRUE(rows.contains(QStringLiteral("Shop, the \"best\"")) &&
              rows.contains(QStringLiteral("forum.example.net")))
      << rows.join(u'|').toStdString();
}

TEST_F(CsvImportExportTest, ImportingTheSameFileAgainAddsNothing) {
  // The first import adds Shop and forum, making 3 entries; the second finds all three importable
  // rows already present.
  ClockvalewinDoc* document = OpenMailWallet();
  ASSERT_NE(document, nullptr);
  const QString in = WriteInput("chrome.csv", kChromium);
  Driver().Expect(ChooseFile(in));
  Driver().Expect(InPreview([](CCsvImportDlg& preview) { preview.OkButton()->click(); }));
  Driver().Expect(ModalDriver::Ok());
  Command(document, ID_IMPORT_CSV);
  ASSERT_EQ(document->Wallet()->AllEntries().Count(), 3u);
  // Counted so the test can check that no further message appears.
  const size_t messages = Driver().MessageTexts().size();

  Driver().Expect(ChooseFile(in));
  Driver().Expect(InPreview([](CCsvImportDlg& preview) {
    // 0 added, 3 skipped, 1 refused of 4, so OK is disabled and the preview is cancelled.
    EXPECT_EQ(Shown(preview, CCsvImportDlg::kCounts), LVString(IDS_CSV_COUNTS).arg(0).arg(3).arg(1).arg(4));
    EXPECT_FALSE(preview.OkButton()->isEnabled());
    ModalDriver::PressCancel(&preview);
  }));
  Command(document, ID_IMPORT_CSV);
  EXPECT_TRUE(Driver().AllDone());
  EXPECT_TRUE(Driver().Unexpected().empty());
  // Cancelling shows no message.
  EXPECT_EQ(Driver().MessageTexts().size(), messages);
  EXPECT_EQ(document->Wallet()->AllEntries().Count(), 3u);
}

// Files that no program writes are refused with the reader's reason before any preview, and the
// wallet stays as it was.
TEST_F(CsvImportExportTest, ABadFileIsToldInPlainWordsAndChangesNothing) {
  // Each file is read once by the core's reader to get the expected problem and its wording, then
  // imported through the command; only the file dialog and one message box are expected, so a
  // preview would count as unexpected.
  ClockvalewinDoc* document = OpenMailWallet();
  ASSERT_NE(document, nullptr);
  // The string holds NUL and control bytes; sizeof minus one keeps them and drops only the
  // literal's final NUL.
  static constexpr char kBinary[] = "name,url,username,password\r\nA,\0\x01\x02,c,d\r\n";
  QByteArray large = "name,url,username,password\r\n";
  // Rows long enough that the size, not the number of rows, is what is too much.
  const QByteArray row = "Site,https://a.example,user,<b>" + QByteArray(2000, 'p') + "</b>\r\n";
  while (static_cast<uint64_t>(large.size()) <= kLVCsvByteLimit) large += row;
  // large grows by rows of about 2 KB until it passes kLVCsvByteLimit; latin1.csv holds a byte
  // that does not form UTF-8, and quotes.csv has text after a closing quote.
  const struct {
    const char* name;
    QByteArray bytes;
    CLV_CsvProblem problem;
  } cases[] = {
      {"binary.csv", QByteArray(kBinary, sizeof kBinary - 1), CLV_CsvProblem::kNotText},
      {"latin1.csv", "name,url,username,password\r\nCaf\xe9,https://a.example,c,d\r\n",
       CLV_CsvProblem::kMalformedUtf8},
      {"quotes.csv", "name,url,username,password\r\n\"A\"x,b,c,d\r\n", CLV_CsvProblem::kBadQuoting},
      {"large.csv", large, CLV_CsvProblem::kTooLarge},
  };
  for (const auto& bad : cases) {
    const QString in = WriteInput(bad.name, bad.bytes);
    CLV_CsvTable table;
    const CLV_CsvError error = LVReadCsvFile(in.toStdString(), table);
    // The reader must report the expected problem, so each case really tests that reason.
    ASSERT_EQ(error.problem, bad.problem) << bad.name;
    Driver().Expect(ChooseFile(in));
    Driver().Expect(ModalDriver::Ok());
    const size_t before = Driver().MessageTexts().size();
    Command(document, ID_IMPORT_CSV);
    EXPECT_TRUE(Driver().AllDone()) << bad.name;
    // Exactly one message: the unreadable notice with the file name and the reader's own wording.
    ASSERT_EQ(Driver().MessageTexts().size(), before + 1) << bad.name;
    EXPECT_EQ(Driver().MessageTexts().back(),
              LVString(IDS_CSV_UNREADABLE)
                  .arg(QString::fromLatin1(bad.name), QString::fromStdString(LVCsvErrorText(error))));
    EXPECT_EQ(Driver().MessageTitles().back(), LVString(IDS_CSV_IMPORT_CAPTION));
  }
  EXPECT_TRUE(Driver().Unexpected().empty());
  // None of the four files added anything or marked the wallet modified.
  EXPECT_EQ(document->Wallet()->AllEntries().Count(), 1u);
  EXPECT_FALSE(document->IsModified());
}

// A header no preset knows opens the generic mapping with nothing chosen, so nothing can be
// imported until the user maps the columns; cancelled, nothing changes.
TEST_F(CsvImportExportTest, AnUnknownHeaderWithoutAMappingImportsNothing) {
  // The three columns match no preset, so all map to ignore and the counts read 0 added, 0
  // skipped, 0 refused of 1 row; no message follows the cancel.
  ClockvalewinDoc* document = OpenMailWallet();
  ASSERT_NE(document, nullptr);
  const QString in = WriteInput("unknown.csv", "Site,Login,Secret\r\nShop,buyer,pw\r\n");
  Driver().Expect(ChooseFile(in));
  Driver().Expect(InPreview([](CCsvImportDlg& preview) {
    EXPECT_EQ(preview.Format(), CLV_CsvFormat::kGeneric);
    EXPECT_EQ(Shown(preview, CCsvImportDlg::kRecognition), LVString(IDS_CSV_NOT_RECOGNISED));
    EXPECT_EQ(MappingRow(preview), (QStringList{Field(0), Field(0), Field(0)}));
    EXPECT_EQ(Shown(preview, CCsvImportDlg::kCounts), LVString(IDS_CSV_COUNTS).arg(0).arg(0).arg(0).arg(1));
    EXPECT_FALSE(preview.OkButton()->isEnabled());
    ModalDriver::PressCancel(&preview);
  }));
  Command(document, ID_IMPORT_CSV);
  EXPECT_TRUE(Driver().AllDone());
  EXPECT_TRUE(Driver().Unexpected().empty());
  EXPECT_TRUE(Driver().MessageTexts().empty());
  EXPECT_EQ(document->Wallet()->AllEntries().Count(), 1u);
  EXPECT_FALSE(document->IsModified());
}

TEST_F(CsvImportExportTest, TheUserMapsTheColumnsOfAGenericFile) {
  ClockvalewinDoc* document = OpenMailWallet();
  ASSERT_NE(document, nullptr);
  // Seven columns with LF line ends, a quoted comma and a quoted line break; Extra is left
  // unmapped.
  const QString in = WriteInput("other.csv",
                                "Folder,Site,Login,Secret,Address,Comment,Extra\n"
                                "Work,Wiki,editor,\"x,y\",https://wiki.example.org,\"two\nlines\",ignored\n");
  Driver().Expect(ChooseFile(in));
  Driver().Expect(InPreview([](CCsvImportDlg& preview) {
    CLVCsvGridModel* model = preview.Model();
    // The target enum is stored as its int value.
    const auto choose = [model](int column, CLV_CsvTarget target) {
      // As the grid's list box sets it.
      EXPECT_TRUE(model->setData(model->index(0, column), static_cast<int>(target), Qt::EditRole));
    };
    // A field other than the notes goes into one column: choosing it again moves it.
    choose(2, CLV_CsvTarget::kTitle);
    // Title moves from column 2 to column 1.
    choose(1, CLV_CsvTarget::kTitle);
    // Column 2 is back to ignore, free for the user name.
    EXPECT_EQ(MappingRow(preview)[2], Field(0));
    choose(0, CLV_CsvTarget::kCategory);
    choose(2, CLV_CsvTarget::kUserName);
    choose(3, CLV_CsvTarget::kPassword);
    choose(4, CLV_CsvTarget::kURL);
    choose(5, CLV_CsvTarget::kNotes);
    EXPECT_EQ(MappingRow(preview),
              (QStringList{Field(kLVFieldCategory), Field(kLVFieldTitle), Field(kLVFieldUserName),
                           Field(kLVFieldPassword), Field(kLVFieldURL), Field(kLVFieldNotes), Field(0)}));
    // One data row, all of it new: 1 added of 1.
    EXPECT_EQ(Shown(preview, CCsvImportDlg::kCounts), LVString(IDS_CSV_COUNTS).arg(1).arg(0).arg(0).arg(1));
    ASSERT_TRUE(preview.OkButton()->isEnabled());
    preview.OkButton()->click();
  }));
  Driver().Expect(ModalDriver::Ok());
  Command(document, ID_IMPORT_CSV);
  EXPECT_TRUE(Driver().AllDone());
  EXPECT_TRUE(Driver().Unexpected().empty());
  const auto entries = Entries(*document->Wallet());
  ASSERT_TRUE(entries.contains("Wiki"));
  // Fields in entry order 1 to 9: Extra's value appears nowhere, and the quoted comma and line
  // break come through as written.
  EXPECT_EQ(entries.at("Wiki"), (std::vector<std::string>{"Wiki", "Work", "", "https://wiki.example.org",
                                                          "editor", "", "x,y", "", "two\nlines"}));
  EXPECT_TRUE(document->IsModified());
}

// The export asks the master password again and writes every shown entry, privately, in the
// layout chosen; the core's CSV reader gets every field back.
TEST_F(CsvImportExportTest, TheExportWritesEveryFieldPrivatelyInTheChosenLayout) {
  // Mail has a category, a password with a comma and quotes, and CR LF notes; Alias's user name
  // refers to Mail's.
  ClockvalewinDoc* document = OpenWallet(QStringLiteral("Home.lockvale4"),
                                         {{"Mail", "Personal", "", "https://mail.example.org",
                                           "me@example.org", "", "s3,\"cret\"", "", "line one\r\nline two"},
                                          {"Alias", "", "", "", "[:Mail:]", "", "pin", "", ""}});
  ASSERT_NE(document, nullptr);
  // Each layout lists the dialog's radio id, whether references are kept, the six column names to
  // look up and the group Mail must show, KeePassXC's under Root.
  const struct {
    int layout;
    bool keepReferences;
    std::array<const char*, 6> columns;  // title, group, user, password, address, notes
    const char* group;
  } cases[] = {
      {CCsvExportDlg::kKeePassXC,
       false,
       {"Title", "Group", "Username", "Password", "URL", "Notes"},
       "Root/Personal"},
      {CCsvExportDlg::kBitwarden,
       true,
       {"name", "folder", "login_username", "login_password", "login_uri", "notes"},
       "Personal"},
  };
  int round = 0;
  for (const auto& layout : cases) {
    // A new file per round, so the second round cannot pass on the first round's file.
    const QString out = Path("wallets") + QStringLiteral("/export%1.csv").arg(++round);
    // The export asks for the master password first, then for its options, then for the file.
    Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("pw")));
    Driver().Expect([&layout](QWidget* modal) {
      auto* choices = qobject_cast<CCsvExportDlg*>(modal);
      ASSERT_NE(choices, nullptr) << modal->windowTitle().toStdString();
      choices->ControlAs<QRadioButton>(layout.layout)->click();
      // The box is clicked only when references are to be kept, so it starts unchecked.
      if (layout.keepReferences) choices->ControlAs<QCheckBox>(CCsvExportDlg::kKeepReferences)->click();
      ModalDriver::PressOk(modal);
    });
    Driver().Expect(ChooseFile(out));
    Command(document, ID_EXPORT_CSV);
    EXPECT_TRUE(Driver().AllDone());
    EXPECT_TRUE(Driver().Unexpected().empty());
    ASSERT_TRUE(QFileInfo::exists(out)) << layout.columns[0];
    // Only owner read and write bits may be set; group and others get nothing.
    EXPECT_EQ(QFile::permissions(out) &
                  ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFile::Permissions());

    CLV_CsvTable table;
    ASSERT_EQ(LVReadCsvFile(out.toStdString(), table).problem, CLV_CsvProblem::kNone);
    ASSERT_EQ(table.rows.size(), 2u);
    // Columns are found by header name, so their order in the file does not matter.
    std::array<size_t, 6> at{};
    for (size_t i = 0; i < at.size(); ++i) {
      const auto& header = table.header.fields;
      const auto found = std::find_if(header.begin(), header.end(), [&](const CLV_String& name) {
        return name.AsStringView() == layout.columns[i];
      });
      ASSERT_NE(found, header.end()) << layout.columns[i];
      at[i] = static_cast<size_t>(found - header.begin());
    }
    std::map<std::string, std::array<std::string, 6>> rows;
    for (const CLV_CsvRecord& record : table.rows) {
      std::array<std::string, 6> fields;
      for (size_t i = 0; i < at.size(); ++i) fields[i] = record.fields.at(at[i]).ToStdString();
      // Rows are keyed by title.
      rows[fields[0]] = fields;
    }
    EXPECT_EQ(rows["Mail"], (std::array<std::string, 6>{"Mail", layout.group, "me@example.org", "s3,\"cret\"",
                                                        "https://mail.example.org", "line one\r\nline two"}));
    // Without keepReferences the alias's user name is resolved to Mail's; with it the reference
    // stays.
    EXPECT_EQ(rows["Alias"][2], layout.keepReferences ? "[:Mail:]" : "me@example.org");
    EXPECT_EQ(rows["Alias"][3], "pin");
  }
  // Nothing of the wallet changed.
  EXPECT_FALSE(document->IsModified());
}

TEST_F(CsvImportExportTest, TheFileHoldsTheBytesTheCommandLineToolWritesInEveryLayout) {
  // Rows enough for several of the export's pieces, with quotes, line breaks, non-ASCII text,
  // the fields other managers lack, and user names that refer to another entry.
  std::vector<std::array<std::string, kFields>> texts;
  // 6000 entries with 400-byte notes pass 2 MiB; the moduli vary which fields are set, and every
  // fifth user name refers to entry 1's title.
  for (int i = 0; i < 6000; ++i) {
    const std::string n = std::to_string(i);
    texts.push_back({"Entry \"" + n + "\" \xC3\xA9t\xC3\xA9", i % 2 ? "Caf\xC3\xA9" : "",
                     i % 3 ? "" : "Firefox", "https://x.example/?a=" + n,
                     i % 5 ? "user," + n : "[:Entry \"1\" \xC3\xA9t\xC3\xA9:]", i % 7 ? "" : "Login",
                     "pw\xF0\x9F\x98\x80" + n, "", std::string(400, 'n') + "\r\nline " + n});
  }
  std::vector<Texts> entries;
  for (const auto& fields : texts) {
    // The pointers point into texts, which is complete and no longer grows, so they stay valid
    // while the wallet is built.
    Texts pointers{};
    for (int field = 0; field < kFields; ++field)
      pointers[static_cast<size_t>(field)] = fields[static_cast<size_t>(field)].c_str();
    entries.push_back(pointers);
  }
  ClockvalewinDoc* document = OpenWallet(QStringLiteral("Large.lockvale4"), entries);
  ASSERT_NE(document, nullptr);
  const CLV_Document& wallet = *document->Wallet();
  int round = 0;
  for (const CLV_CsvExportLayout layout :
       {CLV_CsvExportLayout::kKeePassXC, CLV_CsvExportLayout::kBitwarden}) {
    for (const bool keepReferences : {false, true}) {
      // Names the round, 0 to 3, of any failure.
      SCOPED_TRACE(round);
      CLV_CsvExportOptions options;
      options.layout = layout;
      options.keepReferences = keepReferences;
      const QString out = Path("wallets") + QStringLiteral("/export%1.csv").arg(++round);
      // Written directly, without the dialogs.
      ASSERT_TRUE(document->WriteCsvExport(out, options));

      // The command-line tool's bytes (made in pieces), and those of the whole text.
      CLV_MemoryBlock tool;
      // The same wallet and options go through both core writers, in pieces and as one text; the
      // file must equal both byte for byte.
      LVExportCsvBytes(wallet, options, tool);
      CLV_String whole;
      LVExportCsv(wallet, options, whole);
      const QByteArray written = ReadFileBytes(out);
      // Over 2 MiB means the data spans several pieces; otherwise the comparison would cover a
      // single piece only.
      EXPECT_GT(written.size(), 2 * 1024 * 1024) << "the export fits a piece";
      EXPECT_TRUE(written == QByteArray(reinterpret_cast<const char*>(tool.Bytes()),
                                        static_cast<qsizetype>(tool.Length())))
          << "the file differs from the command-line tool's";
      EXPECT_TRUE(written == QByteArray(whole.AsStringView().data(), static_cast<qsizetype>(whole.Length())))
          << "the file differs from the whole text";
    }
  }
  EXPECT_TRUE(Driver().Unexpected().empty());
}

TEST_F(CsvImportExportTest, AWrongPasswordExportsNothing) {
  // A wrong password stops the export at once: a message says so and no .csv file exists in the
  // wallets folder.
  ClockvalewinDoc* document = OpenMailWallet();
  ASSERT_NE(document, nullptr);
  Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("not it")));
  Driver().Expect(ModalDriver::Ok());
  Command(document, ID_EXPORT_CSV);
  EXPECT_TRUE(Driver().AllDone());
  EXPECT_TRUE(Driver().Unexpected().empty());
  ASSERT_FALSE(Driver().MessageTexts().empty());
  EXPECT_EQ(Driver().MessageTexts().back(), LVString(IDS_WRONG_CURRENT_PASSWORD));
  EXPECT_TRUE(QDir(Path("wallets")).entryList({QStringLiteral("*.csv")}).isEmpty());
}

// The File menu offers both commands, each reachable by a letter no other item of the menu uses,
// and every string of them is in the bundle.
TEST_F(CsvImportExportTest, TheFileMenuOffersBothCommandsWithMnemonicsOfTheirOwn) {
  // The program loads the bundle as it starts: the strings are looked at once it runs, so that
  // the test does not depend on another test having started it in the same process.
  ClockvalewinDoc* document = OpenMailWallet();
  // Every CSV string id must have text in the loaded bundle.
  ASSERT_NE(document, nullptr);
  for (uint32_t id : kLVCsvStringIds) EXPECT_FALSE(CLVStrings::Get(id).isEmpty()) << id;
  // The File menu is the menu bar's first.
  QMenu* file = FrameOf(document)->menuBar()->actions().front()->menu();
  ASSERT_NE(file, nullptr);
  std::multiset<QChar> keys;
  QStringList texts;
  for (QAction* item : file->actions()) {
    const qsizetype amp = item->text().indexOf(u'&');
    // The letter after the first & is the item's mnemonic, compared in lower case; the multiset
    // counts how many items share it.
    if (amp >= 0 && amp + 1 < item->text().size()) keys.insert(item->text().at(amp + 1).toLower());
    texts.append(item->text());
  }
  for (uint32_t id : {IDS_MENU_IMPORT_CSV, IDS_MENU_EXPORT_CSV}) {
    const QString text = LVString(id);
    ASSERT_TRUE(texts.contains(text)) << text.toStdString();
    const qsizetype amp = text.indexOf(u'&');
    ASSERT_TRUE(amp >= 0 && amp + 1 < text.size()) << text.toStdString();
    // A count of 1 means no other item uses that letter.
    EXPECT_EQ(keys.count(text.at(amp + 1).toLower()), 1u) << text.toStdString();
  }
}
