// The entry editor on real wallet files: new entries, renaming with references, the password
// confirmation, closing with and without saving, and deleting an entry whose editor is open.
// What a save leaves on disk is read back from the file.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <map>

#include "ShellWorld.h"
#include "WalletFiles.h"
#include "WalletWindowDriver.h"
#include "framework/CLVCommandIds.h"
#include "framework/CLVStrings.h"
#include "ui/CEditEntryFrame.h"
#include "ui/CLVEditEntryView.h"
#include "ui/CLVTreeView.h"
#include "ui/CLinkEntryDlg.h"
#include "ui/CMainFrame.h"
#include "ui/ClockvalewinDoc.h"
#include "ui/ClockvalewinView.h"
#include "ui/LVCommands.h"
#include "ui/LVEditorCommands.h"
#include "ui/LVEditorStringIds.h"
#include "wallet/CLV_Document.h"
#include "wallet/CLV_PasswordData.h"

namespace {

using View = CLVEditEntryView;

const std::vector<WalletEntrySpec> kEntries = {
    {"Bank", "customer-17", "b4nk", "https://bank.example.org", "Money"},
    {"Mail", "[:Bank:]", "m41l", "https://mail.example.org", "Work"},
    {"Shop", "shopper", "[:Bank:]", "https://shop.example.org", ""},
};

// One entry of a wallet file as read back from disk with its password.
struct StoredEntry {
  std::string title, url, userName, password, notes, category, userNameLabel, passwordLabel;
};

std::vector<StoredEntry> ReadEntries(const QString& path) {
  const QByteArray bytes = ReadFileBytes(path);
  CLV_MemoryBlock block(bytes.constData(), static_cast<uint32_t>(bytes.size()));
  CLV_Document wallet;
  wallet.SetPassword(CLV_String("pw"));
  EXPECT_EQ(wallet.ReadFromBlock(block), 0);
  std::vector<StoredEntry> entries;
  for (CLV_PasswordData* e : wallet.AllEntries()) {
    entries.push_back({e->Title().ToStdString(), e->URL().ToStdString(), e->UserName().ToStdString(),
                       e->Password().ToStdString(), e->Notes().ToStdString(), e->Category().ToStdString(),
                       e->UserNameLabel().ToStdString(), e->PasswordLabel().ToStdString()});
  }
  return entries;
}

const StoredEntry* Find(const std::vector<StoredEntry>& entries, const std::string& title) {
  for (const StoredEntry& entry : entries) {
    if (entry.title == title) return &entry;
  }
  return nullptr;
}
// The entries must outlive the pointer: a temporary list is refused.
const StoredEntry* Find(std::vector<StoredEntry>&& entries, const std::string& title) = delete;

class EntryEditorTest : public ShellWorld, protected WalletWindowDriver {
 protected:
  ClockvalewinDoc* OpenWallet(const char* name, const std::vector<WalletEntrySpec>& entries = kEntries) {
    const QString path = WalletPath(QString::fromLatin1(name));
    EXPECT_TRUE(WriteWallet(path, "pw", entries));
    if (App() == nullptr) StartApp();
    Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("pw")));
    return qobject_cast<ClockvalewinDoc*>(App()->OpenDocumentFile(path));
  }
  // Opens the entry with that title in an editor, as Open Entry does.
  static View* Edit(ClockvalewinDoc* document, const QString& title) {
    Select(document, {title});
    Command(document, ID_OPEN_ENTRY);
    const std::vector<View*> editors = View::Editors(*document);
    return editors.empty() ? nullptr : editors.back();
  }
  template <class T = QLineEdit>
  static T* Control(View* view, int id) {
    T* control = view->findChild<T*>(QString::number(id));
    EXPECT_NE(control, nullptr) << "control " << id;
    return control;
  }
  // Types into a field as the user does (each character a key press).
  static void Type(View* view, int id, const QString& text) {
    QLineEdit* field = Control(view, id);
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
  }
  // Clicks one of the editor's buttons as the user does.
  static void Click(View* view, int id) { QTest::mouseClick(Control<QPushButton>(view, id), Qt::LeftButton); }
  // Clicks the button, then lets everything the click started run, up to the deletion of a window
  // that it closed.
  static void ClickAndSettle(View* view, int id) {
    Click(view, id);
    Flush();
  }
  static std::string EntryUserName(ClockvalewinDoc* document, const char* title) {
    CLV_PasswordData* entry = document->Wallet()->FindEntryByTitle(CLV_String(title));
    return entry != nullptr ? entry->UserName().ToStdString() : std::string("<none>");
  }
};

TEST_F(EntryEditorTest, ANewEntryIsSavedIntoTheWalletAndFoundAfterReopening) {
  ClockvalewinDoc* document = OpenWallet("new.lockvale4");
  ASSERT_NE(document, nullptr);
  Command(document, ID_NEW_ENTRY);
  ASSERT_EQ(View::Editors(*document).size(), 1u);
  View* editor = View::Editors(*document).front();
  EXPECT_TRUE(editor->IsNew());
  // Nothing changed yet: OK is not offered.
  EXPECT_FALSE(Control<QPushButton>(editor, View::kOk)->isEnabled());
  EXPECT_EQ(document->Wallet()->AllEntries().Count(), 3u);

  Type(editor, View::kTitle, QStringLiteral("Forum"));
  Type(editor, View::kUserName, QStringLiteral("poster"));
  Type(editor, View::kPassword, QStringLiteral("f0rum!"));
  Type(editor, View::kConfirm, QStringLiteral("f0rum!"));
  // A web address that came with a line break is kept on one line.
  Control(editor, View::kWebAddress)->setText(QStringLiteral("https://forum.example.org\n/login"));
  Control<QPlainTextEdit>(editor, View::kNotes)->setPlainText(QStringLiteral("first\nsecond"));
  EXPECT_TRUE(editor->IsModified());
  EXPECT_TRUE(editor->GetParentFrame()->windowTitle().startsWith(u'*'));
  // The entry is not in the wallet before OK.
  EXPECT_EQ(document->Wallet()->AllEntries().Count(), 3u);
  ClickAndSettle(editor, View::kOk);
  EXPECT_TRUE(View::Editors(*document).empty());
  EXPECT_EQ(document->Wallet()->AllEntries().Count(), 4u);
  EXPECT_TRUE(ViewOf(document)->RowTitles().contains(QStringLiteral("Forum")));
  EXPECT_TRUE(document->IsModified());
  ASSERT_TRUE(document->DoFileSave());

  const std::vector<StoredEntry> stored = ReadEntries(document->GetPathName());
  const StoredEntry* forum = Find(stored, "Forum");
  ASSERT_NE(forum, nullptr);
  EXPECT_EQ(forum->userName, "poster");
  EXPECT_EQ(forum->password, "f0rum!");
  EXPECT_EQ(forum->url, "https://forum.example.org /login");
  EXPECT_EQ(forum->notes, "first\r\nsecond");
  // The default label items mean "no own label".
  EXPECT_EQ(forum->userNameLabel, "");
  EXPECT_EQ(forum->passwordLabel, "");
}

TEST_F(EntryEditorTest, ANewEntryThatIsCancelledNeverReachesTheWallet) {
  ClockvalewinDoc* document = OpenWallet("cancel-new.lockvale4");
  ASSERT_NE(document, nullptr);
  Command(document, ID_NEW_ENTRY);
  View* editor = View::Editors(*document).front();
  Type(editor, View::kTitle, QStringLiteral("Draft"));
  Driver().Expect(ModalDriver::No());
  ClickAndSettle(editor, View::kCancel);
  EXPECT_TRUE(Driver().AllDone());
  EXPECT_TRUE(View::Editors(*document).empty());
  EXPECT_EQ(document->Wallet()->AllEntries().Count(), 3u);
  EXPECT_FALSE(document->IsModified());
}

TEST_F(EntryEditorTest, RenamingATitleRewritesReferencesToItOnlyWhenSaved) {
  ClockvalewinDoc* document = OpenWallet("rename.lockvale4");
  ASSERT_NE(document, nullptr);
  View* editor = Edit(document, QStringLiteral("Bank"));
  ASSERT_NE(editor, nullptr);
  Type(editor, View::kTitle, QStringLiteral("Savings"));
  // While typing, the other entries still refer to the old title.
  EXPECT_EQ(EntryUserName(document, "Mail"), "[:Bank:]");
  ClickAndSettle(editor, View::kOk);
  ASSERT_TRUE(document->DoFileSave());
  const std::vector<StoredEntry> stored = ReadEntries(document->GetPathName());
  ASSERT_NE(Find(stored, "Savings"), nullptr);
  EXPECT_EQ(Find(stored, "Bank"), nullptr);
  EXPECT_EQ(Find(stored, "Mail")->userName, "[:Savings:]");
  EXPECT_EQ(Find(stored, "Shop")->password, "[:Savings:]");
}

TEST_F(EntryEditorTest, ARenameThatIsDiscardedLeavesReferencesAlone) {
  ClockvalewinDoc* document = OpenWallet("rename-discard.lockvale4");
  ASSERT_NE(document, nullptr);
  View* editor = Edit(document, QStringLiteral("Bank"));
  ASSERT_NE(editor, nullptr);
  Type(editor, View::kTitle, QStringLiteral("Savings"));
  Driver().Expect(ModalDriver::No());
  editor->GetParentFrame()->close();
  Flush();
  EXPECT_TRUE(Driver().AllDone());
  EXPECT_EQ(EntryUserName(document, "Mail"), "[:Bank:]");
  EXPECT_NE(document->Wallet()->FindEntryByTitle(CLV_String("Bank")), nullptr);
  EXPECT_FALSE(document->IsModified());
}

TEST_F(EntryEditorTest, AMaskedPasswordMustMatchItsConfirmationUnlessItHasItsOwnLabel) {
  struct Case {
    const char* name;
    int passwordLabel;
    bool saved;
  };
  const Case cases[] = {
      {"default label", View::kNoPasswordLabel, false},
      {"own label (PIN)", 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClockvalewinDoc* document = OpenWallet(c.saved ? "confirm-own-label.lockvale4" : "confirm.lockvale4");
    ASSERT_NE(document, nullptr);
    View* editor = Edit(document, QStringLiteral("Shop"));
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(Control<QCheckBox>(editor, View::kMask)->isChecked());
    EXPECT_EQ(Control(editor, View::kPassword)->echoMode(), QLineEdit::Password);
    Control<QComboBox>(editor, View::kPasswordLabel)->setCurrentIndex(c.passwordLabel);
    Type(editor, View::kPassword, QStringLiteral("new-one"));
    Type(editor, View::kConfirm, QStringLiteral("new-0ne"));
    if (!c.saved) Driver().Expect(ModalDriver::Ok());
    ClickAndSettle(editor, View::kOk);
    EXPECT_TRUE(Driver().AllDone());
    CLV_PasswordData* shop = document->Wallet()->FindEntryByTitle(CLV_String("Shop"));
    ASSERT_NE(shop, nullptr);
    if (c.saved) {
      EXPECT_TRUE(View::Editors(*document).empty());
      EXPECT_EQ(shop->Password().ToStdString(), "new-one");
      EXPECT_EQ(shop->PasswordLabel().ToStdString(), "PIN");
    } else {
      ASSERT_EQ(View::Editors(*document).size(), 1u) << "the editor stays open";
      EXPECT_EQ(Control(editor, View::kPassword)->text(), QStringLiteral("new-one"));
      EXPECT_EQ(shop->Password().ToStdString(), "[:Bank:]");
      EXPECT_FALSE(document->IsModified());
      Driver().Expect(ModalDriver::No());
      editor->GetParentFrame()->close();
      Flush();
    }
  }
}

TEST_F(EntryEditorTest, ClosingAChangedEditorWithNoLeavesTheEntryUnchangedOnDisk) {
  ClockvalewinDoc* document = OpenWallet("close-no.lockvale4");
  ASSERT_NE(document, nullptr);
  View* editor = Edit(document, QStringLiteral("Shop"));
  ASSERT_NE(editor, nullptr);
  Type(editor, View::kUserName, QStringLiteral("somebody-else"));
  // Cancel keeps the editor with what was typed.
  Driver().Expect(ModalDriver::Cancel());
  editor->GetParentFrame()->close();
  Flush();
  ASSERT_EQ(View::Editors(*document).size(), 1u);
  EXPECT_EQ(Control(editor, View::kUserName)->text(), QStringLiteral("somebody-else"));
  Driver().Expect(ModalDriver::No());
  editor->GetParentFrame()->close();
  Flush();
  EXPECT_TRUE(Driver().AllDone());
  EXPECT_TRUE(View::Editors(*document).empty());
  EXPECT_EQ(EntryUserName(document, "Shop"), "shopper");
  EXPECT_FALSE(document->IsModified());
  ASSERT_TRUE(document->DoFileSave());
  const std::vector<StoredEntry> stored = ReadEntries(document->GetPathName());
  ASSERT_NE(Find(stored, "Shop"), nullptr);
  EXPECT_EQ(Find(stored, "Shop")->userName, "shopper");
}

TEST_F(EntryEditorTest, DeletingAnEntryWhoseEditorHoldsChangesAsksAndCancelStopsTheDelete) {
  ClockvalewinDoc* document = OpenWallet("delete.lockvale4");
  ASSERT_NE(document, nullptr);
  View* editor = Edit(document, QStringLiteral("Mail"));
  ASSERT_NE(editor, nullptr);
  Type(editor, View::kUserName, QStringLiteral("changed"));
  Select(document, {QStringLiteral("Bank"), QStringLiteral("Mail"), QStringLiteral("Shop")});
  // The delete question, then the editor's own question: Cancel.
  Driver().Expect(ModalDriver::Ok());
  Driver().Expect(ModalDriver::Cancel());
  Command(document, ID_DELETE_ENTRY);
  Flush();
  EXPECT_TRUE(Driver().AllDone());
  // Entries before the refusing editor's are gone, the rest stay; the editor keeps its input.
  EXPECT_EQ(ViewOf(document)->RowTitles(), (QStringList{QStringLiteral("Mail"), QStringLiteral("Shop")}));
  ASSERT_EQ(View::Editors(*document).size(), 1u);
  EXPECT_EQ(Control(editor, View::kUserName)->text(), QStringLiteral("changed"));

  Select(document, {QStringLiteral("Mail")});
  Driver().Expect(ModalDriver::Ok());
  Driver().Expect(ModalDriver::No());
  Command(document, ID_DELETE_ENTRY);
  Flush();
  EXPECT_TRUE(Driver().AllDone());
  EXPECT_TRUE(View::Editors(*document).empty());
  EXPECT_EQ(ViewOf(document)->RowTitles(), QStringList{QStringLiteral("Shop")});
  ASSERT_TRUE(document->DoFileSave());
  const std::vector<StoredEntry> stored = ReadEntries(document->GetPathName());
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored.front().title, "Shop");
}

TEST_F(EntryEditorTest, ClosingTheWalletWindowClosesItsEditorsAndTheirCancelKeepsItOpen) {
  ClockvalewinDoc* document = OpenWallet("close-wallet.lockvale4");
  ASSERT_NE(document, nullptr);
  View* editor = Edit(document, QStringLiteral("Bank"));
  ASSERT_NE(editor, nullptr);
  Type(editor, View::kWebAddress, QStringLiteral("https://other.example.org"));
  QPointer<CMainFrame> frame = FrameOf(document);
  Driver().Expect(ModalDriver::Cancel());
  frame->close();
  Flush();
  EXPECT_TRUE(Driver().AllDone());
  ASSERT_TRUE(frame);
  EXPECT_FALSE(frame->IsDestroyed());
  ASSERT_EQ(View::Editors(*document).size(), 1u);

  // Yes saves the editor into the entry; then the wallet asks to be saved.
  Driver().Expect(ModalDriver::Yes());
  Driver().Expect(ModalDriver::Yes());
  const QString path = document->GetPathName();
  frame->close();
  Flush();
  EXPECT_TRUE(Driver().AllDone());
  EXPECT_TRUE(!frame || frame->IsDestroyed());
  const std::vector<StoredEntry> stored = ReadEntries(path);
  ASSERT_NE(Find(stored, "Bank"), nullptr);
  EXPECT_EQ(Find(stored, "Bank")->url, "https://other.example.org");
}

TEST_F(EntryEditorTest, OpeningSeveralEntriesAsksFirstAndAnOpenEditorIsReused) {
  ClockvalewinDoc* document = OpenWallet("several.lockvale4");
  ASSERT_NE(document, nullptr);
  Select(document, {QStringLiteral("Bank"), QStringLiteral("Shop")});
  Driver().Expect(ModalDriver::Cancel());
  Command(document, ID_OPEN_ENTRY);
  EXPECT_TRUE(Driver().AllDone());
  EXPECT_TRUE(View::Editors(*document).empty());
  ASSERT_FALSE(Driver().MessageTexts().empty());
  EXPECT_TRUE(Driver().MessageTexts().back().contains(QStringLiteral("2")));

  Driver().Expect(ModalDriver::Ok());
  Command(document, ID_OPEN_ENTRY);
  EXPECT_TRUE(Driver().AllDone());
  ASSERT_EQ(View::Editors(*document).size(), 2u);
  // The editor of an entry that is open already comes to the front instead of a second one.
  Select(document, {QStringLiteral("Bank")});
  Command(document, ID_OPEN_ENTRY);
  EXPECT_EQ(View::Editors(*document).size(), 2u);
  for (View* editor : View::Editors(*document)) {
    // Each editor window starts on top of the others, at least its minimum size, on the screen.
    auto* frame = qobject_cast<CEditEntryFrame*>(editor->GetParentFrame());
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(Control<QCheckBox>(editor, View::kKeepOnTop)->isChecked());
    EXPECT_GE(frame->width(), frame->MinimumTrackingSize().width());
    EXPECT_GE(frame->height(), frame->MinimumTrackingSize().height());
    EXPECT_TRUE(frame->screen()->availableGeometry().intersects(frame->frameGeometry()));
    // Nothing starts clipped: this platform's fonts may need more than the minimum size.
    for (QWidget* shown : editor->findChildren<QWidget*>()) {
      if (!shown->isVisible() ||
          (qobject_cast<QLabel*>(shown) == nullptr && qobject_cast<QCheckBox*>(shown) == nullptr))
        continue;
      EXPECT_GE(shown->width(), shown->sizeHint().width()) << shown->objectName().toStdString();
    }
    const QString title = editor->GetParentFrame()->windowTitle();
    EXPECT_TRUE(title.endsWith(QStringLiteral(" - Bank")) || title.endsWith(QStringLiteral(" - Shop")))
        << title.toStdString();
    EXPECT_FALSE(title.startsWith(u'*'));
  }
}

TEST_F(EntryEditorTest, WithEditBehaviourOneTheWalletWindowWaitsForItsEditor) {
  ClockvalewinDoc* document = OpenWallet("owner.lockvale4");
  ASSERT_NE(document, nullptr);
  App()->Settings().listEditBehavior = 1;
  View* editor = Edit(document, QStringLiteral("Bank"));
  ASSERT_NE(editor, nullptr);
  EXPECT_FALSE(FrameOf(document)->isEnabled());
  ClickAndSettle(editor, View::kCancel);
  EXPECT_TRUE(FrameOf(document)->isEnabled());
  App()->Settings().listEditBehavior = 2;
  editor = Edit(document, QStringLiteral("Bank"));
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(FrameOf(document)->isEnabled());
}

TEST_F(EntryEditorTest, AChosenNewCategoryIsSavedAndACancelledOneGoesBackToThePrevious) {
  ClockvalewinDoc* document = OpenWallet("category.lockvale4");
  ASSERT_NE(document, nullptr);
  View* editor = Edit(document, QStringLiteral("Bank"));
  ASSERT_NE(editor, nullptr);
  auto* list = Control<QComboBox>(editor, View::kCategory);
  EXPECT_EQ(list->currentText(), QStringLiteral("Money"));
  const int newItem = list->count() - 1;
  Driver().Expect(ModalDriver::Cancel());
  list->setCurrentIndex(newItem);
  emit list->activated(newItem);
  EXPECT_TRUE(Driver().AllDone());
  EXPECT_EQ(list->currentText(), QStringLiteral("Money"));

  Driver().Expect([](QWidget* modal) {
    ModalDriver::Type(modal, 1043, QStringLiteral("Travel"));
    ModalDriver::PressOk(modal);
  });
  list->setCurrentIndex(list->count() - 1);
  emit list->activated(list->count() - 1);
  EXPECT_TRUE(Driver().AllDone());
  EXPECT_EQ(list->currentText(), QStringLiteral("Travel"));
  ClickAndSettle(editor, View::kOk);
  EXPECT_EQ(document->Wallet()->FindEntryByTitle(CLV_String("Bank"))->Category().ToStdString(), "Travel");
}

// Runs a command of the editor window as its menu item would.
void EditorCommand(View* editor, uint32_t id) {
  CLVFrame* frame = editor->GetParentFrame();
  ASSERT_TRUE(frame->UpdateCommand(id).enabled) << "command " << id << " is disabled";
  ASSERT_TRUE(frame->RouteCommand(id)) << "command " << id;
}

TEST_F(EntryEditorTest, CopyPasswordCopiesTheUnsavedValueShownWithItsReferenceResolved) {
  ClockvalewinDoc* document = OpenWallet("copy.lockvale4");
  ASSERT_NE(document, nullptr);
  View* editor = Edit(document, QStringLiteral("Mail"));
  ASSERT_NE(editor, nullptr);
  // Shop's password refers to Bank's: the chain resolves to Bank's password.
  Type(editor, View::kPassword, QStringLiteral("[:Shop:]"));
  EditorCommand(editor, ID_COPY_PASSWORD);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("b4nk"));
  Type(editor, View::kUserName, QStringLiteral("typed-only"));
  EditorCommand(editor, ID_COPY_USER_NAME);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("typed-only"));
  // Nothing was saved, and copying recorded nothing in the wallet.
  CLV_PasswordData* mail = document->Wallet()->FindEntryByTitle(CLV_String("Mail"));
  EXPECT_EQ(mail->Password().ToStdString(), "m41l");
  EXPECT_EQ(mail->UserName().ToStdString(), "[:Bank:]");
  EXPECT_FALSE(document->IsModified());
  EXPECT_TRUE(editor->IsModified());
}

TEST_F(EntryEditorTest, GenerateKeepsTheOldPasswordInTheNotesWhenSet) {
  struct Case {
    const char* name;
    QString notes;
    bool saveOld;
    std::string expectedNotes;
  };
  const Case cases[] = {
      {"empty notes", QString(), true, "sh0p"},
      {"one line", QStringLiteral("pin 1234"), true, "pin 1234\r\nsh0p"},
      {"not kept", QStringLiteral("pin 1234"), false, "pin 1234"},
  };
  int walletNumber = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "generate-" + std::to_string(walletNumber++) + ".lockvale4";
    ClockvalewinDoc* document =
        OpenWallet(name.c_str(), {{"Shop", "shopper", "sh0p", "https://shop.example.org", ""}});
    ASSERT_NE(document, nullptr);
    App()->Settings().pwGenType = 3;
    App()->Settings().pwShowSamples = false;
    App()->Settings().pwSaveOldOnGenerate = c.saveOld;
    View* editor = Edit(document, QStringLiteral("Shop"));
    ASSERT_NE(editor, nullptr);
    Control<QPlainTextEdit>(editor, View::kNotes)->setPlainText(c.notes);
    // The field holds a password: replacing it is asked first; Cancel keeps it.
    Driver().Expect(ModalDriver::Cancel());
    Click(editor, View::kGenerate);
    EXPECT_EQ(Control(editor, View::kPassword)->text(), QStringLiteral("sh0p"));
    Driver().Expect(ModalDriver::Ok());
    Click(editor, View::kGenerate);
    EXPECT_TRUE(Driver().AllDone());
    // The field's text shares the field's own buffer; a deep copy keeps the value for later.
    const QString shared = Control(editor, View::kPassword)->text();
    const QString generated(shared.constData(), shared.size());
    EXPECT_GE(generated.size(), 8);
    EXPECT_NE(generated, QStringLiteral("sh0p"));
    // The confirmation follows, so OK saves at once.
    EXPECT_EQ(Control(editor, View::kConfirm)->text(), generated);
    ClickAndSettle(editor, View::kOk);
    ASSERT_TRUE(View::Editors(*document).empty());
    // The closed editor overwrote what its password field held.
    EXPECT_EQ(shared, QString(generated.size(), QChar(0)));
    ASSERT_TRUE(document->DoFileSave());
    const std::vector<StoredEntry> stored = ReadEntries(document->GetPathName());
    const StoredEntry* shop = Find(stored, "Shop");
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(shop->password, generated.toStdString());
    EXPECT_EQ(shop->notes, c.expectedNotes);
  }
}

TEST_F(EntryEditorTest, GenerateWithSamplesTakesThePickedOneAndNothingElse) {
  ClockvalewinDoc* document =
      OpenWallet("samples.lockvale4", {{"Shop", "shopper", "sh0p", "https://shop.example.org"}});
  ASSERT_NE(document, nullptr);
  App()->Settings().pwGenType = 3;
  App()->Settings().pwShowSamples = true;
  App()->Settings().pwSaveOldOnGenerate = true;
  View* editor = Edit(document, QStringLiteral("Shop"));
  ASSERT_NE(editor, nullptr);
  Control<QPlainTextEdit>(editor, View::kNotes)->setPlainText(QStringLiteral("pin 1234"));
  ClickAndSettle(editor, View::kOk);
  editor = Edit(document, QStringLiteral("Shop"));
  ASSERT_NE(editor, nullptr);

  // Cancel, and OK without a pick, leave the password (and the notes) as they were: no question
  // about replacing comes first, the list itself is the choice.
  Driver().Expect(ModalDriver::Cancel());
  Click(editor, View::kGenerate);
  Driver().Expect(ModalDriver::Ok());
  Click(editor, View::kGenerate);
  EXPECT_TRUE(Driver().AllDone());
  EXPECT_EQ(Control(editor, View::kPassword)->text(), QStringLiteral("sh0p"));
  EXPECT_EQ(Control<QPlainTextEdit>(editor, View::kNotes)->toPlainText(), QStringLiteral("pin 1234"));
  EXPECT_FALSE(editor->IsModified());

  // A picked sample becomes the password; the old one is kept in the notes.
  QString picked;
  Driver().Expect([&picked](QWidget* modal) {
    auto* list = modal->findChild<QListView*>(QStringLiteral("1079"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->model()->rowCount(), 40);
    const QModelIndex row = list->model()->index(7, 0);
    picked = row.data().toString();
    list->selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect);
    ModalDriver::PressOk(modal);
  });
  Click(editor, View::kGenerate);
  EXPECT_TRUE(Driver().AllDone());
  ASSERT_GE(picked.size(), 8);
  EXPECT_EQ(Control(editor, View::kPassword)->text(), picked);
  EXPECT_TRUE(editor->IsModified());
  const std::string kept = picked.toStdString();
  ClickAndSettle(editor, View::kOk);
  ASSERT_TRUE(document->DoFileSave());
  const std::vector<StoredEntry> stored = ReadEntries(document->GetPathName());
  const StoredEntry* shop = Find(stored, "Shop");
  ASSERT_NE(shop, nullptr);
  EXPECT_EQ(shop->password, kept);
  EXPECT_EQ(shop->notes, "pin 1234\r\nsh0p");
}

TEST_F(EntryEditorTest, LinkAndCharacterItemsFillTheFieldsBesideTheirButtons) {
  ClockvalewinDoc* document = OpenWallet("link.lockvale4");
  ASSERT_NE(document, nullptr);
  View* editor = Edit(document, QStringLiteral("Shop"));
  ASSERT_NE(editor, nullptr);
  Driver().Expect([](QWidget* modal) {
    auto* list = modal->findChild<QListView*>(QString::number(CLinkEntryDlg::kEntryList));
    ASSERT_NE(list, nullptr);
    for (int row = 0; row < list->model()->rowCount(); ++row) {
      const QModelIndex index = list->model()->index(row, 0);
      if (index.data().toString() == QStringLiteral("Mail")) list->setCurrentIndex(index);
    }
    ModalDriver::PressOk(modal);
  });
  EditorCommand(editor, ID_USER_NAME_LINK);
  EXPECT_TRUE(Driver().AllDone());
  EXPECT_EQ(Control(editor, View::kUserName)->text(), QStringLiteral("[:Mail:]"));

  Type(editor, View::kPassword, QStringLiteral("ab"));
  Type(editor, View::kConfirm, QStringLiteral("ab"));
  Control(editor, View::kPassword)->setCursorPosition(1);
  Control(editor, View::kConfirm)->setCursorPosition(1);
  EditorCommand(editor, ID_PASSWORD_BULLET);
  EXPECT_EQ(Control(editor, View::kPassword)->text(), QStringLiteral("a\u2022b"));
  EXPECT_EQ(Control(editor, View::kConfirm)->text(), QStringLiteral("a\u2022b"));
  EditorCommand(editor, ID_USER_NAME_PILCROW);
  EXPECT_EQ(Control(editor, View::kUserName)->text(), QStringLiteral("[:Mail:]\u00B6"));
  ClickAndSettle(editor, View::kOk);
  CLV_PasswordData* shop = document->Wallet()->FindEntryByTitle(CLV_String("Shop"));
  EXPECT_EQ(shop->UserName().ToStdString(), "[:Mail:]\u00B6");
  EXPECT_EQ(shop->Password().ToStdString(), "a\u2022b");
}

TEST_F(EntryEditorTest, HideShowPasswordTogglesTheMaskAndTheConfirmationField) {
  ClockvalewinDoc* document = OpenWallet("mask.lockvale4");
  ASSERT_NE(document, nullptr);
  View* editor = Edit(document, QStringLiteral("Bank"));
  ASSERT_NE(editor, nullptr);
  editor->GetParentFrame()->show();
  EXPECT_TRUE(editor->GetParentFrame()->UpdateCommand(ID_EDITOR_HIDE_PASSWORD).checked.value_or(false));
  EXPECT_EQ(Control(editor, View::kConfirm)->text(), QStringLiteral("b4nk"));
  EditorCommand(editor, ID_EDITOR_HIDE_PASSWORD);
  EXPECT_EQ(Control(editor, View::kPassword)->echoMode(), QLineEdit::Normal);
  EXPECT_FALSE(Control(editor, View::kConfirm)->isVisible());
  EXPECT_FALSE(editor->GetParentFrame()->UpdateCommand(ID_EDITOR_HIDE_PASSWORD).checked.value_or(true));
  // Unmasked, a confirmation that differs does not stop saving.
  Type(editor, View::kPassword, QStringLiteral("n3w"));
  ClickAndSettle(editor, View::kOk);
  EXPECT_EQ(document->Wallet()->FindEntryByTitle(CLV_String("Bank"))->Password().ToStdString(), "n3w");
  // The changed state of the box is remembered for the next editor.
  EXPECT_FALSE(App()->Settings().confirmPW);
}

TEST_F(EntryEditorTest, TheBundleHasEveryTextTheEditorShows) {
  StartApp();
  for (uint32_t id : kLVEditorStringIds) EXPECT_FALSE(CLVStrings::Get(id).isEmpty()) << id;
  for (uint32_t id : kLVEditorMenuStringIds) EXPECT_FALSE(CLVStrings::Get(id).isEmpty()) << id;
}

TEST_F(EntryEditorTest, ADoubleClickOrEnterOpensTheRowsEntryWithItsFieldInFront) {
  ClockvalewinDoc* document = OpenWallet("double-click.lockvale4");
  ASSERT_NE(document, nullptr);
  CMainFrame* frame = FrameOf(document);
  frame->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
  CLVTreeView* tree = ViewOf(document)->Tree();
  const QModelIndex mail = tree->EntryModel()->EntryIndex(1);
  const QRect rect = tree->visualRect(mail);
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                     QPoint(rect.left() + 8, rect.center().y()));
  // The open request waits in the queue, as a posted message would.
  EXPECT_TRUE(View::Editors(*document).empty());
  ASSERT_TRUE(QTest::qWaitFor([&] { return View::Editors(*document).size() == 1; }, 5000));
  View* editor = View::Editors(*document).front();
  EXPECT_EQ(Control(editor, View::kTitle)->text(), QStringLiteral("Mail"));
  EXPECT_EQ(editor->focusProxy(), Control(editor, View::kTitle));
  ClickAndSettle(editor, View::kCancel);
  ASSERT_TRUE(View::Editors(*document).empty());

  // Enter on a detail row (the password's) opens its entry with the password field in front.
  tree->Expand(mail);
  const QModelIndex passwordRow = tree->EntryModel()->DetailIndex(mail, 2);
  ASSERT_TRUE(passwordRow.isValid());
  tree->selectionModel()->setCurrentIndex(passwordRow, QItemSelectionModel::ClearAndSelect);
  tree->setFocus();
  QTest::keyClick(tree, Qt::Key_Return);
  ASSERT_EQ(View::Editors(*document).size(), 1u);
  editor = View::Editors(*document).front();
  EXPECT_EQ(Control(editor, View::kTitle)->text(), QStringLiteral("Mail"));
  EXPECT_EQ(editor->focusProxy(), Control(editor, View::kPassword));
}

TEST_F(EntryEditorTest, TheCloseBoxDuringAnEditorsDialogCancelsTheDialogAndKeepsWhatWasTyped) {
  ClockvalewinDoc* document = OpenWallet("close-in-dialog.lockvale4");
  ASSERT_NE(document, nullptr);
  View* editor = Edit(document, QStringLiteral("Bank"));
  ASSERT_NE(editor, nullptr);
  Type(editor, View::kUserName, QStringLiteral("typed"));
  QPointer<CLVFrame> frame = editor->GetParentFrame();
  // While the new-category dialog is up, the editor's window is asked to close.
  bool dialogWasUp = false;
  Driver().Expect([&](QWidget* modal) {
    dialogWasUp = qobject_cast<QDialog*>(modal) != nullptr;
    frame->close();
  });
  auto* list = Control<QComboBox>(editor, View::kCategory);
  list->setCurrentIndex(list->count() - 1);
  emit list->activated(list->count() - 1);
  Flush();
  EXPECT_TRUE(Driver().AllDone());
  EXPECT_TRUE(dialogWasUp);
  ASSERT_TRUE(frame);
  EXPECT_FALSE(frame->IsDestroyed());
  EXPECT_EQ(Control(editor, View::kUserName)->text(), QStringLiteral("typed"));
  EXPECT_EQ(list->currentText(), QStringLiteral("Money"));
  EXPECT_TRUE(editor->IsModified());
}

TEST_F(EntryEditorTest, ANewWalletInTheWindowClosesTheOldWalletsEditorsFirst) {
  ClockvalewinDoc* document = OpenWallet("new-wallet.lockvale4");
  ASSERT_NE(document, nullptr);
  View* editor = Edit(document, QStringLiteral("Bank"));
  ASSERT_NE(editor, nullptr);
  Type(editor, View::kUserName, QStringLiteral("typed"));
  // The editor's question comes first; Cancel keeps the editor and the wallet.
  Driver().Expect(ModalDriver::Cancel());
  Command(document, ID_FILE_NEW);
  EXPECT_TRUE(Driver().AllDone());
  ASSERT_EQ(View::Editors(*document).size(), 1u);
  EXPECT_EQ(document->Wallet()->AllEntries().Count(), 3u);
  Driver().Expect(ModalDriver::No());
  Command(document, ID_FILE_NEW);
  Flush();
  EXPECT_TRUE(Driver().AllDone());
  EXPECT_TRUE(View::Editors(*document).empty());
  EXPECT_EQ(document->Wallet()->AllEntries().Count(), 0u);
}

// Pixels of the field drawn in the digit colour (or very near it: edges are smoothed).
int DigitColouredPixels(QLineEdit* field) {
  const QImage image = field->grab().toImage();
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor colour = image.pixelColor(x, y);
      if (colour.red() > 150 && colour.green() < 60 && colour.blue() < 60) ++count;
    }
  }
  return count;
}

TEST_F(EntryEditorTest, DigitsOfTheShownPasswordAreRedWhenTheSettingAsks) {
  struct Case {
    const char* name;
    bool colourDigits;
    bool masked;
    const char* text;
    bool red;
  };
  const Case cases[] = {
      {"shown with digits", true, false, "ab12", true},
      {"shown without digits", true, false, "abcd", false},
      {"masked", true, true, "ab12", false},
      {"setting off", false, false, "ab12", false},
  };
  int walletNumber = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "digits-" + std::to_string(walletNumber++) + ".lockvale4";
    ClockvalewinDoc* document = OpenWallet(name.c_str());
    ASSERT_NE(document, nullptr);
    App()->Settings().pwColorDigits = c.colourDigits;
    App()->Settings().confirmPW = c.masked;
    View* editor = Edit(document, QStringLiteral("Bank"));
    ASSERT_NE(editor, nullptr);
    editor->GetParentFrame()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor->GetParentFrame()));
    QLineEdit* password = Control(editor, View::kPassword);
    Type(editor, View::kPassword, QString::fromLatin1(c.text));
    // Colouring leaves the text and the caret as typed.
    EXPECT_EQ(password->text(), QString::fromLatin1(c.text));
    EXPECT_EQ(password->cursorPosition(), 4);
    EXPECT_EQ(DigitColouredPixels(password) > 0, c.red);
    Driver().Expect(ModalDriver::No());
    editor->GetParentFrame()->close();
    Flush();
  }
}

TEST_F(EntryEditorTest, SavingANewEntryLeavesReferencesToAnEmptyTitleAlone) {
  ClockvalewinDoc* document = OpenWallet(
      "empty-reference.lockvale4", {{"", "nameless", "n0ne", "", ""}, {"Mail", "[::]", "m41l", "", ""}});
  ASSERT_NE(document, nullptr);
  Command(document, ID_NEW_ENTRY);
  View* editor = View::Editors(*document).front();
  Type(editor, View::kTitle, QStringLiteral("Forum"));
  ClickAndSettle(editor, View::kOk);
  ASSERT_TRUE(View::Editors(*document).empty());
  EXPECT_EQ(EntryUserName(document, "Mail"), "[::]");
}

}  // namespace

// The widget's rectangle in the scroll area's viewport.
QRect InViewport(QScrollArea* scroll, QWidget* widget) {
  return {widget->mapTo(scroll->viewport(), QPoint(0, 0)), widget->size()};
}

bool WhollyShown(QScrollArea* scroll, QWidget* widget) {
  return scroll->viewport()->rect().contains(InViewport(scroll, widget));
}

TEST_F(EntryEditorTest, AFieldTakingTheFocusInASmallWindowIsScrolledIntoViewWithItsLabel) {
  ClockvalewinDoc* document = OpenWallet("scroll.lockvale4");
  ASSERT_NE(document, nullptr);
  View* editor = Edit(document, QStringLiteral("Bank"));
  ASSERT_NE(editor, nullptr);
  CLVFrame* frame = editor->GetParentFrame();
  frame->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
  // A window far smaller than the form (the user may shrink it; a large font does the same).
  frame->setMinimumSize(0, 0);
  frame->resize(160, 90);
  auto* scroll = editor->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
  struct Case {
    int field;
    int label;  // 0: the field's label is one of the label lists
  };
  for (const Case c :
       {Case{View::kCategory, View::kCategoryCaption}, Case{View::kTitle, View::kTitleCaption},
        Case{View::kPassword, View::kPasswordLabel}, Case{View::kWebAddress, View::kWebAddressCaption}}) {
    SCOPED_TRACE(c.field);
    auto* field = editor->findChild<QWidget*>(QString::number(c.field));
    auto* label = editor->findChild<QWidget*>(QString::number(c.label));
    ASSERT_NE(field, nullptr);
    ASSERT_NE(label, nullptr);
    field->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(field->hasFocus());
    // The field's rows are shown, and its label from its left edge on.
    const QRect fieldRect = InViewport(scroll, field);
    EXPECT_GE(fieldRect.top(), 0);
    EXPECT_LE(fieldRect.bottom(), scroll->viewport()->rect().bottom());
    const QRect labelRect = InViewport(scroll, label);
    EXPECT_GE(labelRect.left(), 0);
    EXPECT_TRUE(labelRect.intersects(scroll->viewport()->rect()));
  }
  // The notes are taller than the window: their top edge at least is shown.
  auto* notes = editor->findChild<QWidget*>(QString::number(View::kNotes));
  notes->setFocus();
  QApplication::processEvents();
  EXPECT_TRUE(InViewport(scroll, notes).intersects(scroll->viewport()->rect()));
  // At its full size nothing needs scrolling.
  frame->resize(frame->sizeHint().expandedTo(editor->sizeHint() + QSize(0, 40)));
  QApplication::processEvents();
  for (int id : {View::kTitle, View::kNotes, View::kOk}) {
    EXPECT_TRUE(WhollyShown(scroll, editor->findChild<QWidget*>(QString::number(id)))) << id;
  }
}

TEST_F(EntryEditorTest, LabelsAndTheMaskingBoxStandOnTheFaceColourDarkenedByATenth) {
  ClockvalewinDoc* document = OpenWallet("colours.lockvale4");
  ASSERT_NE(document, nullptr);
  View* editor = Edit(document, QStringLiteral("Bank"));
  ASSERT_NE(editor, nullptr);
  editor->GetParentFrame()->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(editor->GetParentFrame()));
  const QColor face = editor->palette().color(QPalette::Button);
  const QColor darker(face.red() - face.red() / 10, face.green() - face.green() / 10,
                      face.blue() - face.blue() / 10);
  for (int id : {View::kTitleCaption, View::kWebAddressCaption, View::kConfirmCaption, View::kCategoryCaption,
                 View::kMask}) {
    SCOPED_TRACE(id);
    auto* widget = editor->findChild<QWidget*>(QString::number(id));
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(widget->isVisible());
    // What is drawn, not only what is set: the widget's corner pixel (no text there).
    const QImage image = widget->grab().toImage();
    EXPECT_EQ(image.pixelColor(image.width() - 1, 0).rgb(), darker.rgb());
  }
  // The other labels stay on the form's own colour.
  const QImage dates = editor->findChild<QWidget*>(QString::number(View::kDates))->grab().toImage();
  EXPECT_NE(dates.pixelColor(dates.width() - 1, 0).rgb(), darker.rgb());
}

// The editor is a window, not a dialog: Enter in a single-line field presses OK as a dialog's
// default button would (only when OK is offered), and Esc and Ctrl+W close it as Cancel does.
TEST_F(EntryEditorTest, EnterInAFieldSavesAndEscOrCtrlWCloseAsCancelDoes) {
  ClockvalewinDoc* document = OpenWallet("keys.lockvale4");
  ASSERT_NE(document, nullptr);
  for (int id : {View::kTitle, View::kWebAddress, View::kUserName, View::kPassword, View::kConfirm}) {
    SCOPED_TRACE(id);
    View* editor = Edit(document, QStringLiteral("Shop"));
    ASSERT_NE(editor, nullptr);
    QLineEdit* field = Control(editor, id);
    // Nothing changed: Enter does nothing, the editor stays.
    QTest::keyClick(field, Qt::Key_Return);
    Flush();
    ASSERT_EQ(View::Editors(*document).size(), 1u);
    // The password and its confirmation are changed together, so that the pair can be saved.
    const QString typed = QStringLiteral("x") + QString::number(id);
    if (id == View::kPassword || id == View::kConfirm) {
      Type(editor, View::kPassword, typed);
      Type(editor, View::kConfirm, typed);
    } else {
      Type(editor, id, typed);
    }
    QTest::keyClick(field, Qt::Key_Enter);
    Flush();
    EXPECT_TRUE(View::Editors(*document).empty());
    CLV_PasswordData* shop = document->Wallet()->FindEntryByTitle(
        CLV_String(id == View::kTitle ? typed.toStdString() : std::string("Shop")));
    ASSERT_NE(shop, nullptr);
    const int field_ = id == View::kConfirm      ? kLVFieldPassword
                       : id == View::kTitle      ? kLVFieldTitle
                       : id == View::kWebAddress ? kLVFieldURL
                       : id == View::kUserName   ? kLVFieldUserName
                                                 : kLVFieldPassword;
    EXPECT_EQ(shop->Field(field_).ToStdString(), typed.toStdString());
    if (id == View::kTitle) shop->SetField(kLVFieldTitle, CLV_String("Shop"));
  }

  for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
    SCOPED_TRACE(keys.toString().toStdString());
    // The keys belong to the editor's window, as a user presses them in it.
    const auto activated = [](View* opened) {
      QWidget* window = opened->GetParentFrame();
      window->show();
      window->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(window));
      return opened;
    };
    // Unchanged: the editor just closes.
    View* editor = activated(Edit(document, QStringLiteral("Bank")));
    ASSERT_NE(editor, nullptr);
    QTest::keySequence(Control(editor, View::kUserName), keys);
    Flush();
    EXPECT_TRUE(View::Editors(*document).empty());
    // Changed: the same question as Cancel, and No leaves the entry as it was.
    editor = activated(Edit(document, QStringLiteral("Bank")));
    ASSERT_NE(editor, nullptr);
    Type(editor, View::kUserName, QStringLiteral("not saved"));
    Driver().Expect(ModalDriver::No());
    QTest::keySequence(Control(editor, View::kUserName), keys);
    Flush();
    EXPECT_TRUE(Driver().AllDone());
    EXPECT_TRUE(View::Editors(*document).empty());
    EXPECT_EQ(EntryUserName(document, "Bank"), "customer-17");
  }
}

// Alt and a letter must be able to reach every menu of a window: no two menus share a mnemonic.
TEST_F(EntryEditorTest, EveryMenuOfTheEditorAndTheWalletWindowHasAMnemonicOfItsOwn) {
  ClockvalewinDoc* document = OpenWallet("menus.lockvale4");
  ASSERT_NE(document, nullptr);
  View* editor = Edit(document, QStringLiteral("Bank"));
  ASSERT_NE(editor, nullptr);
  for (QMainWindow* window :
       {static_cast<QMainWindow*>(editor->GetParentFrame()), static_cast<QMainWindow*>(FrameOf(document))}) {
    std::map<QChar, QString> taken;
    for (QAction* menu : window->menuBar()->actions()) {
      const QString title = menu->text();
      const qsizetype amp = title.indexOf(u'&');
      ASSERT_TRUE(amp >= 0 && amp + 1 < title.size()) << title.toStdString() << " has no mnemonic";
      const QChar key = title.at(amp + 1).toLower();
      EXPECT_FALSE(taken.contains(key)) << title.toStdString() << " and " << taken[key].toStdString();
      taken[key] = title;
    }
  }
}

// After OK the list shows the saved entry where it sorts, still selected and with the caret, so
// that the next Enter opens that entry again and not another.
TEST_F(EntryEditorTest, TheSavedEntryStaysSelectedAndCurrentInTheList) {
  ClockvalewinDoc* document = OpenWallet("selection.lockvale4");
  ASSERT_NE(document, nullptr);
  View* editor = Edit(document, QStringLiteral("Mail"));
  ASSERT_NE(editor, nullptr);
  // Renamed to sort first: the row moves.
  Type(editor, View::kTitle, QStringLiteral("Alpha mail"));
  ClickAndSettle(editor, View::kOk);
  ClockvalewinView* list = ViewOf(document);
  CLV_PasswordData* saved = document->Wallet()->FindEntryByTitle(CLV_String("Alpha mail"));
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(list->RowTitles().front(), QStringLiteral("Alpha mail"));
  EXPECT_EQ(list->CurrentEntry(), saved);
  EXPECT_EQ(list->Tree()->SelectedEntries(), std::vector<CLV_PasswordData*>{saved});
  // Enter opens it again.
  list->Tree()->setFocus();
  QTest::keyClick(list->Tree(), Qt::Key_Return);
  Flush();
  ASSERT_EQ(View::Editors(*document).size(), 1u);
  EXPECT_EQ(View::Editors(*document).front()->Entry(), saved);
}

// New Entry leaves the wallet window usable whether it is given by Ctrl+E or the toolbar button:
// the Ctrl of the shortcut is not a Ctrl held for the command.
TEST_F(EntryEditorTest, NewEntryByCtrlEOrTheToolbarLeavesTheWalletWindowAlike) {
  ClockvalewinDoc* document = OpenWallet("new-entry-keys.lockvale4");
  ASSERT_NE(document, nullptr);
  App()->Settings().listEditBehavior = 2;
  CMainFrame* frame = FrameOf(document);
  frame->show();
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
  ViewOf(document)->Tree()->setFocus();
  QTest::keyClick(ViewOf(document)->Tree(), Qt::Key_E, Qt::ControlModifier);
  Flush();
  ASSERT_EQ(View::Editors(*document).size(), 1u);
  const bool enabledByKeys = frame->isEnabled();
  ClickAndSettle(View::Editors(*document).front(), View::kCancel);

  QToolButton* button = nullptr;
  for (auto* candidate : frame->ToolBar()->findChildren<QToolButton*>()) {
    if (candidate->defaultAction() == frame->Action(ID_NEW_ENTRY)) button = candidate;
  }
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  Flush();
  ASSERT_EQ(View::Editors(*document).size(), 1u);
  EXPECT_EQ(frame->isEnabled(), enabledByKeys);
  EXPECT_TRUE(enabledByKeys);
  ClickAndSettle(View::Editors(*document).front(), View::kCancel);
}

// Every editor opens at one place over its wallet window: centred on it at first, then where the
// user last moved an editor to, relative to the wallet window (which may have moved meanwhile).
TEST_F(EntryEditorTest, AnEditorOpensOverItsWalletWindowWhereTheLastOneWasLeft) {
  CEditEntryFrame::ForgetPlace();
  ClockvalewinDoc* document = OpenWallet("place.lockvale4");
  ASSERT_NE(document, nullptr);
  CMainFrame* wallet = FrameOf(document);
  wallet->setGeometry(200, 150, 700, 560);
  wallet->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(wallet));
  const auto open = [&](const char* title) {
    View* editor = Edit(document, QString::fromLatin1(title));
    EXPECT_NE(editor, nullptr);
    QWidget* window = editor->GetParentFrame();
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    return editor;
  };
  View* first = open("Bank");
  const QRect firstPlace = first->GetParentFrame()->frameGeometry();
  EXPECT_EQ(firstPlace.center(), wallet->frameGeometry().center());
  ClickAndSettle(first, View::kCancel);
  View* second = open("Shop");
  EXPECT_EQ(second->GetParentFrame()->frameGeometry().topLeft(), firstPlace.topLeft());

  // Moved by the user, then closed: the next one opens there, relative to the wallet window.
  second->GetParentFrame()->move(firstPlace.topLeft() + QPoint(-90, 40));
  const QPoint offset =
      second->GetParentFrame()->frameGeometry().topLeft() - wallet->frameGeometry().topLeft();
  ClickAndSettle(second, View::kCancel);
  wallet->move(wallet->pos() + QPoint(30, 20));
  View* third = open("Mail");
  EXPECT_EQ(third->GetParentFrame()->frameGeometry().topLeft() - wallet->frameGeometry().topLeft(), offset);
  ClickAndSettle(third, View::kCancel);
  CEditEntryFrame::ForgetPlace();
}
