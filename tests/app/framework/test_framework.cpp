// The document/view layer on its own: numbered strings from the built resource bundle, command
// routing, documents with views and frames, opening, saving and closing through a template.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QTemporaryDir>
#include <algorithm>
#include <stdexcept>

#include "ModalDriver.h"
#include "framework/CLVCommandIds.h"
#include "framework/CLVDocument.h"
#include "framework/CLVFrame.h"
#include "framework/CLVMultiDocTemplate.h"
#include "framework/CLVStrings.h"
#include "framework/CLVView.h"
#include "framework/CLVWinApp.h"

namespace {

// Runs pending events, then delivers deferred deletions as well, because processEvents called
// outside an event loop does not run them; afterwards, objects released with deleteLater have
// really gone before a test inspects the template's documents.
void Flush() {
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Returns an empty array when the file cannot be opened, so a missing file reads the same as an
// empty one; the tests only compare against non-empty contents.
QByteArray Bytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncate makes shorter contents fully replace longer ones. A failed ASSERT here only returns
// from this helper, and the calling test carries on.
void Write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

// A document whose contents are the file's bytes.
class TextDocument : public CLVDocument {
 public:
  // kWrite stores everything, kThrow stores the first half and then throws, and kAbort calls Abort
  // before anything is written. Saves can therefore be made to fail part-way or at once.
  enum class StoreMode { kWrite, kThrow, kAbort };

  // Loading copies the archive's whole byte buffer into text. Storing writes it in two chunks:
  // "new contents" (12 bytes) goes as 6 then 6, and a 5-byte text as 2 then 3, because the second
  // chunk takes the remainder. The split lets kThrow fail after some bytes were really written.
  void Serialize(CLVArchive& archive) override {
    if (archive.IsLoading()) {
      text = QByteArray(reinterpret_cast<const char*>(archive.Bytes().Bytes()), archive.Bytes().Length());
      return;
    }
    if (mode == StoreMode::kAbort) {
      archive.Abort();
      return;
    }
    archive.Write(text.constData(), static_cast<uint32_t>(text.size() / 2));
    if (mode == StoreMode::kThrow) throw std::runtime_error("disk on fire");
    archive.Write(text.constData() + text.size() / 2, static_cast<uint32_t>(text.size() - text.size() / 2));
  }
  // Clears the bytes so that a document emptied by the framework keeps nothing from its last file.
  void DeleteContents() override { text.clear(); }

  QByteArray text;
  StoreMode mode = StoreMode::kWrite;
};

// Appends each OnUpdate call's hint and sender to two parallel vectors, in call order, so a test
// can see which views were told and by whom; the third argument is ignored.
class RecordingView : public CLVView {
 public:
  void OnUpdate(CLVView* sender, intptr_t hint, QObject*) override {
    hints.push_back(hint);
    senders.push_back(sender);
  }
  std::vector<intptr_t> hints;
  std::vector<CLVView*> senders;
};

// An application object that tells which frame each of its commands came from.
class RecordingApp : public CLVWinApp {
 public:
  // Command ids known only to this test; the constructor registers their handlers on the
  // application itself.
  static constexpr uint32_t kRecord = 4242;
  static constexpr uint32_t kNested = 4243;

  // kRecord logs the frame the application says is routing. kNested logs it before and after
  // routing kRecord through nestedFrame, so three entries show whether the outer frame is restored
  // once the inner route ends.
  RecordingApp() {
    OnCommand(kRecord, [this] { routedFrom.push_back(RoutingFrame()); });
    OnCommand(kNested, [this] {
      routedFrom.push_back(RoutingFrame());
      if (nestedFrame != nullptr) nestedFrame->RouteCommand(kRecord);
      routedFrom.push_back(RoutingFrame());
    });
  }

  // Frames in the order the handlers ran. While nestedFrame is null, kNested routes nothing inside
  // and logs its frame twice.
  std::vector<CLVFrame*> routedFrom;
  CLVFrame* nestedFrame = nullptr;
};

class FrameworkTest : public ::testing::Test {
 protected:
  // The template is given string id 128; loading the bundle first gives that id its text. The
  // document factory makes only TextDocument, which the casts below rely on.
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    QString error;
    ASSERT_TRUE(CLVStrings::Load(QStringLiteral(LV_UI_BUNDLE), &error)) << error.toStdString();
    app_ = std::make_unique<RecordingApp>();
    docTemplate_ = app_->AddDocTemplate(std::make_unique<CLVMultiDocTemplate>(
        128, [] { return std::make_unique<TextDocument>(); }, [] { return new CLVFrame; },
        [] { return new RecordingView; }));
  }
  // Documents are closed and their deletions flushed while the application object still exists;
  // the second flush handles whatever destroying the application queued.
  void TearDown() override {
    app_->CloseAllDocuments();
    Flush();
    app_.reset();
    Flush();
  }

  // Writes the bytes into the fixture's temporary folder and returns the full path; the folder
  // goes away with the fixture.
  QString File(const char* name, const QByteArray& bytes) {
    const QString path = folder_.filePath(QString::fromLatin1(name));
    Write(path, bytes);
    return path;
  }
  // Null when the open fails, as it does for a missing file.
  TextDocument* Open(const QString& path) { return static_cast<TextDocument*>(app_->OpenDocumentFile(path)); }

  QTemporaryDir folder_;
  std::unique_ptr<RecordingApp> app_;
  CLVMultiDocTemplate* docTemplate_ = nullptr;
  // Tests queue an answer with Expect before any action that shows a modal window, then read
  // MessageTexts and check that Unexpected is empty.
  ModalDriver driver_;
};

}  // namespace

// --- Numbered strings ----------------------------------------------------------------------------

TEST(StringTable, ParsesNumbersTextsAndEscapes) {
  // The table text, whether parsing should succeed and, on success, the id and its expected text.
  struct Case {
    const char* table;
    bool ok;
    uint32_t id;
    QString text;
  };
  const Case cases[] = {
      {"1\tplain", true, 1, QStringLiteral("plain")},
      {"# a comment\n\n2\ttwo lines\\nhere", true, 2, QStringLiteral("two lines\nhere")},
      {"3\ttab\\there and a \\\\ backslash", true, 3, QStringLiteral("tab\there and a \\ backslash")},
      {"4\t%1 of %2\r\n", true, 4, QStringLiteral("%1 of %2")},
      {"5\tEntry\\n", true, 5, QStringLiteral("Entry\n")},
      {"6\t", true, 6, QString()},
      {"seven\tno number", false, 0, QString()},
      {"\tno number either", false, 0, QString()},
      {"8\tfirst\n8\tsecond", false, 0, QString()},
  };
  // Each case parses into a fresh map; on failure only a non-empty error message is checked, not
  // what the map holds.
  for (const Case& c : cases) {
    std::map<uint32_t, QString> strings;
    QString error;
    EXPECT_EQ(CLVStrings::ParseTable(QByteArray(c.table), strings, &error), c.ok) << c.table;
    if (c.ok) {
      EXPECT_EQ(strings[c.id], c.text) << c.table;
    } else {
      EXPECT_FALSE(error.isEmpty()) << c.table;
    }
  }
}

// String 128 holds seven newline-separated fields, the second of them empty.
TEST(ResourceBundle, CarriesTheTemplateStringsTitleIconsAndAboutText) {
  QString error;
  ASSERT_TRUE(CLVStrings::Load(QStringLiteral(LV_UI_BUNDLE), &error)) << error.toStdString();
  EXPECT_EQ(CLVStrings::Get(128),
            QStringLiteral("Lockvale\n\nlockvalewin\nLockvale Files (*.lockvale4)\n.lockvale4\n"
                           "lockvalewin.Document\nlockvalewin.Document"));
  EXPECT_EQ(CLVStrings::Get(5000), QStringLiteral("Entry\n"));
  EXPECT_EQ(CLVStrings::Get(AFX_IDS_APP_TITLE), QStringLiteral("Lockvale"));
  // An unknown id reports Has as false, and Get gives an empty string rather than failing.
  EXPECT_FALSE(CLVStrings::Has(424242));
  EXPECT_TRUE(CLVStrings::Get(424242).isEmpty());
  // Both icons must render at exactly the requested 96 by 96 size.
  for (uint32_t icon : {101u, 128u}) {
    const QIcon image = CLVStrings::Icon(icon);
    ASSERT_FALSE(image.isNull()) << icon;
    EXPECT_EQ(image.pixmap(96, 96).size(), QSize(96, 96));
  }
  EXPECT_TRUE(CLVStrings::LVSYS(391).contains("Lockvale"));
  // The HTML export's templates, byte for byte the files the command-line tool reads.
  const std::pair<uint32_t, const char*> templates[] = {
      {388, "388-page.html"}, {389, "389-link-wrapper.html"}, {390, "390-file-list.html"}};
  // The placeholder check proves that the file has real template contents, so the equality below
  // cannot pass merely because two empty values match.
  for (const auto& [id, name] : templates) {
    QFile file(QStringLiteral(LV_SOURCE_DIR "/lockvalewin/resources/lvsys/") + QString::fromLatin1(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("[#BEGIN_RECORDS#]") || text.contains("[#GIANT_URL#]") ||
                text.contains("[#BEGIN_FILES#]"))
        << name;
    EXPECT_EQ(CLVStrings::LVSYS(id), text) << name;
  }
  // Id 392, past the three templates, gives nothing.
  EXPECT_TRUE(CLVStrings::LVSYS(392).isEmpty());
}

// How much a picture stands out from a white toolbar: the darkness of every pixel, weighted by how
// opaque it is, and how coloured it is.
struct Ink {
  // Sums (alpha/255)*(255-gray)/255 over the pixels: an opaque black pixel adds 1, a transparent
  // one adds 0, and an opaque grey of 128 adds about 0.498.
  double darkness = 0;
  int colouredPixels = 0;
};

// The conversion to ARGB32 makes pixel() carry alpha whatever the source format. A visible pixel
// counts as coloured when its channels spread by more than 8: (120,30,30), which spreads by 90,
// counts, but (100,104,98), which spreads by 6, does not.
Ink InkOf(const QPixmap& pixmap) {
  const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
  Ink ink;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      ink.darkness += qAlpha(pixel) / 255.0 * (255 - qGray(pixel)) / 255.0;
      const int spread = std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}) -
                         std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)});
      if (qAlpha(pixel) > 0 && spread > 8) ++ink.colouredPixels;
    }
  }
  return ink;
}

// At each size, the disabled picture must carry under half the live picture's darkness and no
// coloured pixel. The ASSERT first makes sure that the live picture has ink at all.
TEST(ResourceBundle, ACommandThatCannotBeChosenShowsAFaintGreyPicture) {
  QString error;
  ASSERT_TRUE(CLVStrings::Load(QStringLiteral(LV_UI_BUNDLE), &error)) << error.toStdString();
  // The toolbar's pictures: open, delete (a dark-red cross), copy user name, copy password, launch.
  for (uint32_t id : {32781u, 32782u, 32771u, 32772u, 32785u}) {
    const QIcon icon = CLVStrings::Icon(id);
    ASSERT_FALSE(icon.isNull()) << id;
    for (int size : {24, 48}) {
      const Ink live = InkOf(icon.pixmap(size, size, QIcon::Normal));
      const Ink disabled = InkOf(icon.pixmap(size, size, QIcon::Disabled));
      ASSERT_GT(live.darkness, 0) << id;
      EXPECT_LT(disabled.darkness, live.darkness / 2) << id << " at " << size;
      EXPECT_EQ(disabled.colouredPixels, 0) << id << " at " << size;
    }
  }
}

// The string table is shared and was loaded by earlier tests. A failed Load leaves IsLoaded false
// and Get empty, so a failure drops the strings loaded before.
TEST(ResourceBundle, AMissingOrForeignFileIsAClearError) {
  QTemporaryDir folder;
  const QString missing = folder.filePath(QStringLiteral("lockvale-ui.rcc"));
  QString error;
  EXPECT_FALSE(CLVStrings::Load(missing, &error));
  EXPECT_TRUE(error.contains(missing)) << error.toStdString();
  EXPECT_FALSE(CLVStrings::IsLoaded());

  const QString foreign = folder.filePath(QStringLiteral("notes.rcc"));
  Write(foreign, "this is not a resource bundle");
  error.clear();
  EXPECT_FALSE(CLVStrings::Load(foreign, &error));
  EXPECT_TRUE(error.contains(foreign)) << error.toStdString();
  EXPECT_TRUE(CLVStrings::Get(57344).isEmpty());

  // Reloading leaves the shared table ready for the tests that follow.
  ASSERT_TRUE(CLVStrings::Load(QStringLiteral(LV_UI_BUNDLE), &error));
  EXPECT_EQ(CLVStrings::Get(57344), QStringLiteral("Lockvale"));
}

// --- Command routing -----------------------------------------------------------------------------

namespace {
// Each handler appends the target's name, plus the id for a range, to a shared log, showing which
// link in the chain ran.
class Target : public CLVCmdTarget {
 public:
  explicit Target(std::string name) : name_(std::move(name)) {}
  void Handle(uint32_t id, std::vector<std::string>* log) {
    OnCommand(id, [this, log] { log->push_back(name_); });
  }
  // Both ends are included: with 2000 to 9999, the test finds 9999 enabled and 10000 not.
  void HandleRange(uint32_t first, uint32_t last, std::vector<std::string>* log) {
    OnCommandRange(first, last, [this, log](uint32_t id) { log->push_back(name_ + std::to_string(id)); });
  }
  // Registers an update handler that sets both the enabled and the checked state.
  void Update(uint32_t id, bool enabled, bool checked) {
    OnUpdateCommand(id, [enabled, checked](CLVCmdUI& ui) {
      ui.Enable(enabled);
      ui.SetCheck(checked);
    });
  }

 private:
  std::string name_;
};
}  // namespace

// The chain runs view, document, frame, app. Id 32771 has handlers on both view and document, yet
// only "view" is logged, because routing stops at the first handler. Id 2005 falls in the frame's
// range and logs "frame2005". Id 12345 has no handler, so it returns false and logs nothing.
TEST(CommandRouting, TheFirstTargetWithAHandlerRunsItAndUnhandledCommandsAreDisabled) {
  std::vector<std::string> log;
  Target view("view"), document("document"), frame("frame"), app("app");
  view.Handle(32771, &log);
  document.Handle(32771, &log);
  document.Handle(57603, &log);
  frame.HandleRange(2000, 9999, &log);
  app.Handle(57600, &log);
  const std::vector<CLVCmdTarget*> chain = {&view, &document, &frame, &app};

  EXPECT_TRUE(LVRouteCommand(chain, 32771));
  EXPECT_TRUE(LVRouteCommand(chain, 57603));
  EXPECT_TRUE(LVRouteCommand(chain, 2005));
  EXPECT_TRUE(LVRouteCommand(chain, 57600));
  EXPECT_FALSE(LVRouteCommand(chain, 12345));
  EXPECT_EQ(log, (std::vector<std::string>{"view", "document", "frame2005", "app"}));

  // A command with a handler but no update handler reports enabled, as 32771 and 9999 do; 10000
  // has neither and is disabled. Once the document adds an update handler for 57603, that handler
  // decides its state, and checked, an optional, is filled by its SetCheck.
  EXPECT_TRUE(LVRouteUpdate(chain, 32771).enabled);
  EXPECT_TRUE(LVRouteUpdate(chain, 9999).enabled);
  EXPECT_FALSE(LVRouteUpdate(chain, 10000).enabled);
  document.Update(57603, false, true);
  const CLVCmdUI save = LVRouteUpdate(chain, 57603);
  EXPECT_FALSE(save.enabled);
  ASSERT_TRUE(save.checked.has_value());
  EXPECT_TRUE(*save.checked);
  // A null target (a frame without a view) is skipped.
  EXPECT_TRUE(LVRouteCommand({nullptr, nullptr, &frame, &app}, 57600));
}

// --- Documents, views and frames -----------------------------------------------------------------

TEST_F(FrameworkTest, OpenReadsTheWholeFileAndTitlesTheWindow) {
  // The stored path name is the absolute form. The title is the application title, " - " and the
  // file name, and setting the modified flag prefixes "*".
  const QString path = File("notes.txt", "hello, file");
  TextDocument* document = Open(path);
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->text, QByteArray("hello, file"));
  EXPECT_EQ(document->GetPathName(), QFileInfo(path).absoluteFilePath());
  ASSERT_EQ(document->Frames().size(), 1u);
  CLVFrame* frame = document->Frames().front();
  EXPECT_TRUE(frame->isVisible());
  EXPECT_EQ(frame->windowTitle(), QStringLiteral("Lockvale - notes.txt"));
  document->SetModifiedFlag(true);
  EXPECT_EQ(frame->windowTitle(), QStringLiteral("*Lockvale - notes.txt"));
}

// Both a symbolic link and a path with a ./ segment lead back to the first document, and the
// template still holds only one.
TEST_F(FrameworkTest, AFileThatIsOpenAlreadyIsBroughtUpNotOpenedTwice) {
  const QString path = File("notes.txt", "once");
  const QString link = folder_.filePath(QStringLiteral("link.txt"));
  ASSERT_TRUE(QFile::link(path, link));
  TextDocument* first = Open(path);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Open(link), first);
  EXPECT_EQ(Open(folder_.path() + QStringLiteral("/./notes.txt")), first);
  EXPECT_EQ(docTemplate_->Documents().size(), 1u);
}

// A second frame on the same document gives it two views. The hint vectors are cleared so only the
// UpdateAllViews calls below are counted.
TEST_F(FrameworkTest, UpdateAllViewsReachesEveryViewButTheSender) {
  TextDocument* document = Open(File("notes.txt", "x"));
  ASSERT_NE(document, nullptr);
  auto* first = static_cast<RecordingView*>(document->Views().front());
  // A second window on the same document.
  CLVFrame* second = docTemplate_->CreateNewFrame(document);
  docTemplate_->InitialUpdateFrame(second, document, true);
  auto* other = static_cast<RecordingView*>(second->GetActiveView());
  first->hints.clear();
  other->hints.clear();
  other->senders.clear();
  document->UpdateAllViews(first, 7);
  EXPECT_TRUE(first->hints.empty());
  EXPECT_EQ(other->hints, std::vector<intptr_t>{7});
  EXPECT_EQ(other->senders, std::vector<CLVView*>{first});
  // A null sender excludes no view, so the first view now receives 3 too.
  document->UpdateAllViews(nullptr, 3);
  EXPECT_EQ(first->hints, std::vector<intptr_t>{3});

  // Closing one of two windows leaves the document open; the last one closes it.
  second->close();
  // The flush lets the close take effect before the counts are read.
  Flush();
  ASSERT_EQ(docTemplate_->Documents().size(), 1u);
  EXPECT_EQ(document->Views().size(), 1u);
  first->GetParentFrame()->close();
  Flush();
  EXPECT_TRUE(docTemplate_->Documents().empty());
}

// With kThrow, half of the new bytes are written before the exception. The save returns false, one
// message shows the exception's text, and the file on disk still holds the old bytes.
TEST_F(FrameworkTest, ASaveReplacesTheFileWholeOrNotAtAll) {
  const QString path = File("notes.txt", "old contents");
  TextDocument* document = Open(path);
  ASSERT_NE(document, nullptr);

  document->text = "new contents";
  document->mode = TextDocument::StoreMode::kThrow;
  driver_.Expect(ModalDriver::Ok());
  EXPECT_FALSE(document->OnSaveDocument(path));
  EXPECT_EQ(Bytes(path), QByteArray("old contents"));
  ASSERT_EQ(driver_.MessageTexts().size(), 1u);
  EXPECT_TRUE(driver_.MessageTexts()[0].contains(QStringLiteral("disk on fire")));

  document->mode = TextDocument::StoreMode::kAbort;
  // No answer is queued for kAbort, and Unexpected being empty at the end shows that an aborted
  // save showed no message.
  EXPECT_FALSE(document->OnSaveDocument(path));
  EXPECT_EQ(Bytes(path), QByteArray("old contents"));

  document->mode = TextDocument::StoreMode::kWrite;
  document->SetModifiedFlag(true);
  // With the flag set and the store succeeding, the whole file is replaced and the modified flag
  // is cleared.
  EXPECT_TRUE(document->DoFileSave());
  EXPECT_EQ(Bytes(path), QByteArray("new contents"));
  EXPECT_FALSE(document->IsModified());
  // No temporary file is left beside it.
  EXPECT_EQ(QDir(folder_.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
  EXPECT_TRUE(driver_.Unexpected().empty());
}

// Cancel keeps both frame and document. No closes without writing, and Yes writes the new text and
// then closes. The single message names the file.
TEST_F(FrameworkTest, ClosingAModifiedDocumentAsksYesNoOrCancel) {
  const QString path = File("notes.txt", "saved");
  TextDocument* document = Open(path);
  ASSERT_NE(document, nullptr);
  CLVFrame* frame = document->Frames().front();

  document->text = "changed";
  document->SetModifiedFlag(true);
  driver_.Expect(ModalDriver::Cancel());
  frame->close();
  Flush();
  EXPECT_FALSE(frame->IsDestroyed());
  EXPECT_EQ(docTemplate_->Documents().size(), 1u);
  ASSERT_EQ(driver_.MessageTexts().size(), 1u);
  EXPECT_TRUE(driver_.MessageTexts()[0].contains(QStringLiteral("notes.txt")));

  driver_.Expect(ModalDriver::No());
  frame->close();
  Flush();
  EXPECT_TRUE(docTemplate_->Documents().empty());
  EXPECT_EQ(Bytes(path), QByteArray("saved"));

  TextDocument* again = Open(path);
  ASSERT_NE(again, nullptr);
  again->text = "kept";
  again->SetModifiedFlag(true);
  driver_.Expect(ModalDriver::Yes());
  again->Frames().front()->close();
  Flush();
  EXPECT_TRUE(docTemplate_->Documents().empty());
  EXPECT_EQ(Bytes(path), QByteArray("kept"));
  EXPECT_TRUE(driver_.Unexpected().empty());
}

// The one message names the file and carries the system's error text, and no document is left in
// the template.
TEST_F(FrameworkTest, AFileThatCannotBeReadIsReportedAndLeavesNoWindow) {
  const QString missing = folder_.filePath(QStringLiteral("gone.txt"));
  driver_.Expect(ModalDriver::Ok());
  EXPECT_EQ(Open(missing), nullptr);
  Flush();
  EXPECT_TRUE(docTemplate_->Documents().empty());
  ASSERT_EQ(driver_.MessageTexts().size(), 1u);
  EXPECT_TRUE(driver_.MessageTexts()[0].contains(QStringLiteral("gone.txt")));
  EXPECT_TRUE(driver_.MessageTexts()[0].contains(QStringLiteral("No such file")));
}

TEST_F(FrameworkTest, SavingAWriteProtectedFileAsksForAnotherOneStartingBesideIt) {
  // The owner's write bit decides, not access(): the superuser, who runs the tests here, may
  // write any file, yet must not replace one marked read-only without being asked.
  const QString path = File("notes.txt", "protected");
  // Only the read bits remain, so the file is treated as protected and saving asks for another
  // file.
  ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadUser));
  TextDocument* document = Open(path);
  ASSERT_NE(document, nullptr);
  document->text = "changed";
  document->SetModifiedFlag(true);

  QString startedIn;
  QString proposed;
  // Records the folder the file dialog starts in and the name it proposes, then cancels it. As a
  // result DoFileSave returns false, the file is unchanged and the document stays modified.
  // AllDone confirms that the dialog really appeared.
  driver_.Expect([&startedIn, &proposed](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    startedIn = dialog->directory().absolutePath();
    // If no child has this name, proposed stays empty and the name check below fails.
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) proposed = name->text();
    dialog->reject();
  });
  EXPECT_FALSE(document->DoFileSave());
  EXPECT_TRUE(driver_.AllDone());
  EXPECT_EQ(Bytes(path), QByteArray("protected"));
  EXPECT_TRUE(document->IsModified());
  EXPECT_EQ(startedIn, QFileInfo(path).absolutePath());
  EXPECT_EQ(proposed, QStringLiteral("notes.txt"));
  EXPECT_TRUE(driver_.Unexpected().empty());
}

// RoutingFrame is null outside routing, even after a frame is activated. A command routed from one
// records one although two is active. The nested route yields one, two, one, and afterwards the
// routing frame is null again.
TEST_F(FrameworkTest, ACommandKnowsTheFrameItCameFromWhicheverWindowIsActive) {
  TextDocument* first = Open(File("one.txt", "1"));
  TextDocument* second = Open(File("two.txt", "2"));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  CLVFrame* one = first->Frames().front();
  CLVFrame* two = second->Frames().front();
  two->ActivateFrame();
  QCoreApplication::processEvents();
  EXPECT_EQ(app_->RoutingFrame(), nullptr);

  EXPECT_TRUE(one->RouteCommand(RecordingApp::kRecord));
  EXPECT_EQ(app_->routedFrom, std::vector<CLVFrame*>{one});
  EXPECT_EQ(app_->RoutingFrame(), nullptr);

  // A command that runs another one gets its own frame back afterwards.
  app_->routedFrom.clear();
  app_->nestedFrame = two;
  EXPECT_TRUE(one->RouteCommand(RecordingApp::kNested));
  EXPECT_EQ(app_->routedFrom, (std::vector<CLVFrame*>{one, two, one}));
  EXPECT_EQ(app_->RoutingFrame(), nullptr);
}
