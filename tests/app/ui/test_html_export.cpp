// The desktop program's HTML export: the choices, the file, one page or a folder of pages with
// their index, every file UTF-16 with its mark and CR LF line ends and private to its owner, and
// the refusals and failures the user is told of.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>
#include <algorithm>
#include <memory>

#include "ShellWorld.h"
#include "WalletFiles.h"
#include "WalletWindowDriver.h"
#include "app/CAppSettings.h"
#include "export/CLV_GenerateHTML.h"
#include "export/CLV_TextExport.h"
#include "framework/CLVStrings.h"
#include "platform/CLV_PosixSystem.h"
#include "platform/CLV_SecureHeap.h"
#include "ui/CHtmlExportDlg.h"
#include "ui/ClockvalewinApp.h"
#include "ui/ClockvalewinDoc.h"
#include "ui/LVFileCommands.h"
#include "wallet/CLV_Document.h"
#include "wallet/CLV_PasswordData.h"

namespace {

class HtmlExportTest : public ShellWorld, protected WalletWindowDriver {
 protected:
  // The core's generator with the desktop program's templates and the defaults' options.
  static std::unique_ptr<CLV_GenerateHTML> DesktopGenerator(const CLV_Document& wallet) {
    const auto templateText = [](uint32_t id) {
      const QByteArray bytes = CLVStrings::LVSYS(id);
      return CLV_String(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    };
    auto generator =
        std::make_unique<CLV_GenerateHTML>(wallet, templateText(388), templateText(389), templateText(390));
    generator->SetDefaults();
    return generator;
  }

  // A wallet of count entries "Entry 0", "Entry 1" ... in two categories.
  ClockvalewinDoc* OpenWallet(const QString& name, int count, const std::string& password = "pw") {
    CLV_Document wallet;
    wallet.SetPassword(CLV_String(password));
    for (int i = 0; i < count; ++i) {
      auto entry = std::make_unique<CLV_PasswordData>(&wallet);
      entry->SetField(1, CLV_String("Entry " + std::to_string(i)));
      entry->SetField(2, CLV_String(i % 2 == 0 ? "Home" : "Work"));
      entry->SetField(7, CLV_String("secret-" + std::to_string(i)));
      wallet.AddEntry(std::move(entry));
    }
    CLV_MemoryBlock block;
    wallet.WriteToBlock(block);
    const QString path = WalletPath(name);
    EXPECT_TRUE(WriteFileBytes(path, QByteArray(reinterpret_cast<const char*>(block.Bytes()),
                                                static_cast<qsizetype>(block.Length()))));
    if (App() == nullptr) StartApp();
    Driver().Expect(ModalDriver::EnterPassword(QString::fromStdString(password)));
    return qobject_cast<ClockvalewinDoc*>(App()->OpenDocumentFile(path));
  }

  // Answers the choices: entries per page (an index into the offered counts) and data address.
  static ModalDriver::Action Choose(int perPageChoice, bool dataAddress, bool* offeredDataAddress = nullptr) {
    return [=](QWidget* modal) {
      auto* dialog = qobject_cast<CHtmlExportDlg*>(modal);
      ASSERT_NE(dialog, nullptr) << modal->windowTitle().toStdString();
      if (offeredDataAddress != nullptr)
        *offeredDataAddress = dialog->Control(CHtmlExportDlg::kDataAddress) != nullptr;
      dialog->ControlAs<QComboBox>(CHtmlExportDlg::kEntriesPerFile)->setCurrentIndex(perPageChoice);
      if (auto* box = dialog->ControlAs<QCheckBox>(CHtmlExportDlg::kDataAddress))
        box->setChecked(dataAddress);
      ModalDriver::PressOk(modal);
    };
  }

  static ModalDriver::Action ChooseFile(const QString& path) {
    return [path](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      ASSERT_NE(dialog, nullptr) << modal->windowTitle().toStdString();
      dialog->setDirectory(QFileInfo(path).absolutePath());
      dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QFileInfo(path).fileName());
      QMetaObject::invokeMethod(dialog, "accept");
    };
  }

  // The page as text, or a complaint about how it was written.
  static QString PageText(const QString& path) {
    const QByteArray bytes = ReadFileBytes(path);
    if (bytes.size() < 2 || static_cast<uint8_t>(bytes[0]) != 0xFF || static_cast<uint8_t>(bytes[1]) != 0xFE)
      return QStringLiteral("<no UTF-16 mark>");
    const QString text =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    if (text.contains(QRegularExpression(QStringLiteral("[^\r]\n"))))
      return QStringLiteral("<a bare line feed>");
    return text;
  }

  static mode_t Mode(const QString& path) {
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? (status.st_mode & 0777) : 0;
  }
};

}  // namespace

TEST(HtmlExportFolder, TheChosenPathCutAtItsLastDotOrSlash) {
  EXPECT_EQ(ClockvalewinDoc::HtmlExportFolder(QStringLiteral("/home/u/Home 03-07-26.html")),
            QStringLiteral("/home/u/Home 03-07-26"));
  EXPECT_EQ(ClockvalewinDoc::HtmlExportFolder(QStringLiteral("/home/u.v/pages")),
            QStringLiteral("/home/u.v"));
  EXPECT_EQ(ClockvalewinDoc::HtmlExportFolder(QStringLiteral("pages")), QStringLiteral("pages"));
}

TEST_F(HtmlExportTest, OnePageHoldsEveryEntryEncryptedAndIsTheOwnersAlone) {
  ClockvalewinDoc* document = OpenWallet(QStringLiteral("Home.lockvale4"), 3);
  ASSERT_NE(document, nullptr);
  const QString out = Path("wallets") + QStringLiteral("/page.html");
  bool offeredDataAddress = false;
  Driver().Expect(Choose(7, false, &offeredDataAddress));
  Driver().Expect(ChooseFile(out));
  Command(document, ID_EXPORT_HTML_PAGE);
  EXPECT_TRUE(Driver().AllDone());
  EXPECT_TRUE(Driver().Unexpected().empty());
  EXPECT_TRUE(offeredDataAddress);

  const QString page = PageText(out);
  EXPECT_TRUE(page.startsWith(QStringLiteral("<!DOCTYPE html")) || page.startsWith(QStringLiteral("<html")))
      << page.left(80).toStdString();
  // Every tag of the template was filled, and no secret stands in the page in clear.
  EXPECT_FALSE(page.contains(QStringLiteral("[#")));
  EXPECT_FALSE(page.contains(QStringLiteral("secret-")));
  EXPECT_FALSE(page.contains(QStringLiteral("Entry 1")));
  EXPECT_EQ(Mode(out), 0600u);
  // Nothing but the page: no folder beside it.
  EXPECT_FALSE(QFileInfo::exists(Path("wallets") + QStringLiteral("/page")));
}

TEST_F(HtmlExportTest, TheOnePageWrittenWhileItIsMadeIsThePageMadeWhole) {
  // Enough entries for the page to go into its file in many pieces.
  ClockvalewinDoc* document = OpenWallet(QStringLiteral("Large.lockvale4"), 400);
  ASSERT_NE(document, nullptr);
  const QString out = Path("wallets") + QStringLiteral("/page.html");
  ASSERT_TRUE(document->WriteHtmlExport(out, false, -1, 100, true, 4, false));

  // The page as the core makes it whole, with the templates and options of the desktop program.
  const std::unique_ptr<CLV_GenerateHTML> generator = DesktopGenerator(*document->Wallet());
  CLV_HTMLExportOptions& options = generator->Options();
  options.entriesPerIndex = 100;
  options.serifFont = true;
  options.fontSizeIncrease = 4;
  options.timeoutSeconds = ClockvalewinApp::Get()->Settings().secsIdleSaveAndClose;
  options.colorDigits = ClockvalewinApp::Get()->Settings().pwColorDigits;
  options.versionText = CLV_String(QCoreApplication::applicationVersion().toStdString());
  const auto pages = generator->GeneratePages(kLVHTMLPlainPages);
  CLV_MemoryBlock whole;
  LVTextFileBytes((*pages)[0]->content, whole);

  const QByteArray written = ReadFileBytes(out);
  EXPECT_GT(static_cast<size_t>(written.size()), 4 * CLV_GenerateHTML::kPieceBytes);
  EXPECT_TRUE(written == QByteArray(reinterpret_cast<const char*>(whole.Bytes()),
                                    static_cast<qsizetype>(whole.Length())))
      << "the page written differs from the page made whole";
  EXPECT_EQ(Mode(out), 0600u);
}

// The most the secure heap held mapped while an export file held every byte, not yet renamed:
// what the export still held then is in it.
size_t gHtmlLargestMappedWhenWritten = 0;
void NoteHtmlMappedBytes(LVSaveStage stage) {
  if (stage == LVSaveStage::kBytesWritten) {
    gHtmlLargestMappedWhenWritten =
        std::max(gHtmlLargestMappedWhenWritten, CLV_SecureHeap::CurrentStatistics().mappedBytes);
  }
}

TEST_F(HtmlExportTest, DataAddressesAndPagesInAFolderAreWrittenWhileTheyAreMade) {
  ClockvalewinDoc* document = OpenWallet(QStringLiteral("Large.lockvale4"), 2);
  ASSERT_NE(document, nullptr);
  // Megabytes of pages: one copy of a page is far more than the pieces they are written in.
  CLV_Document& wallet = *document->Wallet();
  for (int i = 0; i < 1500; ++i) {
    auto entry = std::make_unique<CLV_PasswordData>(&wallet);
    entry->SetField(kLVFieldTitle, CLV_String("Large " + std::to_string(i)));
    entry->SetField(kLVFieldCategory, CLV_String(i % 2 == 0 ? "Home" : "Work"));
    entry->SetField(kLVFieldNotes, CLV_String(std::string(1000, 'n')));
    wallet.AddEntry(std::move(entry));
  }
  const struct {
    const char* chosen;
    bool files;
    int32_t entriesPerFile;
    bool dataAddress;
    int32_t kind;
    const char* folder;  // where the pages go; none for one page
  } cases[] = {
      {"/data.html", false, -1, true, kLVHTMLDataAddress, nullptr},
      {"/pages.html", true, 600, false, kLVHTMLPagesAndList, "/pages"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    const QString out = Path("wallets") + QString::fromLatin1(c.chosen);
    gHtmlLargestMappedWhenWritten = 0;
    CLV_PosixSystem::SetSaveTestSeams({NoteHtmlMappedBytes, false});
    const size_t mappedBefore = CLV_SecureHeap::CurrentStatistics().mappedBytes;
    const bool written =
        document->WriteHtmlExport(out, c.files, c.entriesPerFile, -1, false, 0, c.dataAddress);
    CLV_PosixSystem::SetSaveTestSeams({});
    ASSERT_TRUE(written);

    // Every file holds the page the core makes whole with the desktop program's options.
    const std::unique_ptr<CLV_GenerateHTML> generator = DesktopGenerator(*document->Wallet());
    CLV_HTMLExportOptions& options = generator->Options();
    options.entriesPerFile = c.entriesPerFile;
    options.timeoutSeconds = ClockvalewinApp::Get()->Settings().secsIdleSaveAndClose;
    options.colorDigits = ClockvalewinApp::Get()->Settings().pwColorDigits;
    options.versionText = CLV_String(QCoreApplication::applicationVersion().toStdString());
    const auto pages = generator->GeneratePages(c.kind);
    // In the folder: pages of 600, 600 and 302 by title, two of each category (751 entries), the
    // list.
    ASSERT_EQ(pages->Count(), c.folder == nullptr ? 1u : 8u);
    size_t largestFile = 0;
    for (const CLV_GeneratedResult* page : *pages) {
      const QString path = c.folder == nullptr ? out
                                               : Path("wallets") + QString::fromLatin1(c.folder) + u'/' +
                                                     QString::fromStdString(page->name.ToStdString()) +
                                                     QStringLiteral(".html");
      CLV_MemoryBlock whole;
      LVTextFileBytes(page->content, whole);
      const QByteArray bytes = ReadFileBytes(path);
      EXPECT_TRUE(bytes == QByteArray(reinterpret_cast<const char*>(whole.Bytes()),
                                      static_cast<qsizetype>(whole.Length())))
          << path.toStdString() << " differs from the page made whole";
      EXPECT_EQ(Mode(path), 0600u) << path.toStdString();
      largestFile = std::max(largestFile, static_cast<size_t>(bytes.size()));
    }
    ASSERT_GT(largestFile, 4u * 1024 * 1024);
    ASSERT_GT(gHtmlLargestMappedWhenWritten, 0u);
    EXPECT_LT(gHtmlLargestMappedWhenWritten - std::min(gHtmlLargestMappedWhenWritten, mappedBefore),
              largestFile / 4)
        << "largest file " << largestFile << " bytes";
  }
  EXPECT_TRUE(Driver().Unexpected().empty());
}

TEST_F(HtmlExportTest, FilesGoIntoAFolderNamedAfterTheChosenFileWithAnIndexPage) {
  ClockvalewinDoc* document = OpenWallet(QStringLiteral("Many.lockvale4"), 60);
  ASSERT_NE(document, nullptr);
  const QString out = Path("wallets") + QStringLiteral("/export.html");
  bool offeredDataAddress = true;
  Driver().Expect(Choose(0, false, &offeredDataAddress));  // 25 entries per page
  Driver().Expect(ChooseFile(out));
  Command(document, ID_EXPORT_HTML_FILES);
  EXPECT_TRUE(Driver().AllDone());
  EXPECT_TRUE(Driver().Unexpected().empty());
  EXPECT_FALSE(offeredDataAddress);

  const QString folder = Path("wallets") + QStringLiteral("/export");
  EXPECT_EQ(Mode(folder), 0700u);
  QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
  // Title pages of 25, 25 and 10 entries, then the category pages, then the list of them.
  ASSERT_GE(names.size(), 4) << names.join(u' ').toStdString();
  for (const char* name : {"0.html", "1.html", "2.html", "index.html"}) {
    EXPECT_TRUE(names.contains(QString::fromLatin1(name))) << name;
  }
  const QString index = PageText(folder + QStringLiteral("/index.html"));
  for (const QString& name : names) {
    EXPECT_EQ(Mode(folder + u'/' + name), 0600u) << name.toStdString();
    if (name == QStringLiteral("index.html")) continue;
    EXPECT_TRUE(index.contains(name)) << name.toStdString();
    EXPECT_FALSE(PageText(folder + u'/' + name).contains(QStringLiteral("[#"))) << name.toStdString();
  }
  EXPECT_FALSE(QFileInfo::exists(out));
}

TEST_F(HtmlExportTest, ADataAddressPageIsOneLinkHoldingThePage) {
  ClockvalewinDoc* document = OpenWallet(QStringLiteral("Data.lockvale4"), 2);
  ASSERT_NE(document, nullptr);
  const QString out = Path("wallets") + QStringLiteral("/link.html");
  Driver().Expect(Choose(7, true));
  Driver().Expect(ChooseFile(out));
  Command(document, ID_EXPORT_HTML_PAGE);
  EXPECT_TRUE(Driver().AllDone());
  EXPECT_TRUE(PageText(out).startsWith(QStringLiteral("data:text/html;charset=utf-8;base64,")))
      << PageText(out).left(60).toStdString();
}

TEST_F(HtmlExportTest, AWalletWithoutAMasterPasswordIsRefusedBeforeAnythingIsAsked) {
  ClockvalewinDoc* document = OpenWallet(QStringLiteral("Open.lockvale4"), 2, "");
  ASSERT_NE(document, nullptr);
  Driver().Expect(ModalDriver::Ok());
  Command(document, ID_EXPORT_HTML_PAGE);
  EXPECT_TRUE(Driver().AllDone());
  ASSERT_FALSE(Driver().MessageTexts().empty());
  EXPECT_EQ(Driver().MessageTexts().back(), LVString(IDS_EXPORT_NO_PASSWORD));
  EXPECT_TRUE(QDir(Path("wallets")).entryList({QStringLiteral("*.html")}, QDir::Files).isEmpty());
}

// A page that cannot be written ends the export: it is named, and the pages written before it go
// again, so that no page list ever links pages that are missing.
TEST_F(HtmlExportTest, APageThatCannotBeWrittenIsNamedAndTakesTheWholeExportBack) {
  ClockvalewinDoc* document = OpenWallet(QStringLiteral("Blocked.lockvale4"), 60);
  ASSERT_NE(document, nullptr);
  const QString folder = Path("wallets") + QStringLiteral("/blocked");
  // A folder where page 1 should go: nothing can be renamed onto it, whoever runs the test.
  ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/1.html/inside")));
  Driver().Expect(Choose(0, false));
  Driver().Expect(ChooseFile(folder + QStringLiteral(".html")));
  Driver().Expect(ModalDriver::Ok());
  Command(document, ID_EXPORT_HTML_FILES);
  EXPECT_TRUE(Driver().AllDone());
  ASSERT_EQ(Driver().MessageTexts().size(), 1u);
  EXPECT_TRUE(Driver().MessageTexts().front().contains(QStringLiteral("1.html")))
      << Driver().MessageTexts().front().toStdString();
  EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("1.html")});
  EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/1.html/inside")));
}

// Another user's link where the export goes (a shared folder): nothing is written through it,
// neither as the page, nor as the page list, nor as the folder of the pages.
TEST_F(HtmlExportTest, NothingIsWrittenThroughALinkWithTheNameOfThePageTheListOrTheFolder) {
  ClockvalewinDoc* document = OpenWallet(QStringLiteral("Links.lockvale4"), 3);
  ASSERT_NE(document, nullptr);
  const QString own = Path("home") + QStringLiteral("/own.txt");
  ASSERT_TRUE(WriteFileBytes(own, QByteArray("mine")));
  ASSERT_TRUE(QDir().mkpath(Path("home") + QStringLiteral("/own-folder")));
  const QString shared = Path("wallets") + QStringLiteral("/shared");
  ASSERT_TRUE(QDir().mkpath(shared + QStringLiteral("/pages")));
  ASSERT_TRUE(QFile::link(own, shared + QStringLiteral("/page.html")));
  ASSERT_TRUE(QFile::link(own, shared + QStringLiteral("/pages/index.html")));
  ASSERT_TRUE(QFile::link(Path("home") + QStringLiteral("/own-folder"), shared + QStringLiteral("/linked")));
  struct Case {
    const char* chosen;
    bool files;
    const char* named;  // what the message names
  } cases[] = {
      {"/page.html", false, "page.html"},
      {"/pages.html", true, "index.html"},
      {"/linked.html", true, "linked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    Driver().Expect(ModalDriver::Ok());
    EXPECT_FALSE(
        document->WriteHtmlExport(shared + QString::fromLatin1(c.chosen), c.files, -1, -1, false, 0, false));
    EXPECT_TRUE(Driver().AllDone());
    ASSERT_FALSE(Driver().MessageTexts().empty());
    EXPECT_TRUE(Driver().MessageTexts().back().contains(QString::fromLatin1(c.named)))
        << Driver().MessageTexts().back().toStdString();
    EXPECT_EQ(ReadFileBytes(own), QByteArray("mine"));
    EXPECT_NE(Mode(own), 0600u) << "the linked file was replaced";
    EXPECT_TRUE(QDir(Path("home") + QStringLiteral("/own-folder")).isEmpty());
    EXPECT_EQ(QDir(shared + QStringLiteral("/pages"))
                  .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("index.html")});
  }
}

TEST_F(HtmlExportTest, TheExportIsOfferedOnlyForAWalletWithEntries) {
  ClockvalewinDoc* empty = OpenWallet(QStringLiteral("Empty.lockvale4"), 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_FALSE(FrameOf(empty)->UpdateCommand(ID_EXPORT_HTML_PAGE).enabled);
  EXPECT_FALSE(FrameOf(empty)->UpdateCommand(ID_EXPORT_HTML_FILES).enabled);
  ClockvalewinDoc* full = OpenWallet(QStringLiteral("Full.lockvale4"), 1);
  ASSERT_NE(full, nullptr);
  EXPECT_TRUE(FrameOf(full)->UpdateCommand(ID_EXPORT_HTML_PAGE).enabled);
}
