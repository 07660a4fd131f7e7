// The generator's settings page over a real settings record: what it shows, what it writes back,
// the template snippets it inserts (undoably, over the selection) and the sample list it opens
// for its current values without saving them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>

#include "DialogTest.h"
#include "app/CAppSettings.h"
#include "framework/CLVStrings.h"
#include "runtime/CLV_System.h"
#include "ui/CChoosePasswordList.h"
#include "ui/CPasswordListDlg.h"
#include "ui/CPasswordsSettingsPage.h"
#include "ui/LVStringIds.h"

namespace {

using Page = CPasswordsSettingsPage;

// The page is shown and exposed before each test, so clicks, focus and the menu reach a real
// window. The settings record starts from defaults.
class PasswordsPageTest : public DialogTest {
 protected:
  void SetUp() override {
    CLV_System::SetDataFolderOverride(std::filesystem::path(LV_SOURCE_DIR) / "data");
    settings_.SetDefaults();
    page_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page_));
  }

  // Controls are found by object name, which is the control's numeric id; null if none.
  QRadioButton* Radio(int id) const { return page_.findChild<QRadioButton*>(QString::number(id)); }
  QCheckBox* Box(int id) const { return page_.findChild<QCheckBox*>(QString::number(id)); }
  QLineEdit* Field() const { return page_.findChild<QLineEdit*>(QString::number(Page::kTemplateField)); }
  // A click on a button's indicator: a button stretched across the page takes clicks only on its
  // indicator and label.
  static void Click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(6, button->height() / 2));
  }
  // Finds the menu action whose data holds the command id, skipping separators. It returns null if
  // no action carries that id.
  QAction* SnippetAction(uint32_t command) const {
    for (QAction* action : page_.SnippetMenu()->actions()) {
      if (!action->isSeparator() && action->data().toUInt() == command) return action;
    }
    return nullptr;
  }

  CAppSettings settings_;
  Page page_;
};

}  // namespace

// LoadFrom fills the controls from the record. AcceptInto writes into a second record, so the
// loaded one serves as the expected values.
TEST_F(PasswordsPageTest, LoadsAndAcceptsTheGeneratorSettings) {
  struct Case {
    int32_t type;
    const char* templateText;
    bool saveOld, colourDigits, showSamples;
    int checkedRadio;      // 0: none
    int32_t typeAccepted;  // what accepting the untouched page stores
  };
  const Case cases[] = {
      {1, "##xX#xX#xX#", true, true, true, Page::kTypeTemplate, 1},
      {2, "", false, true, false, Page::kTypePronounceable, 2},
      {3, "{w:1:1}-#", true, false, false, Page::kTypeRandom, 3},
      {1, "", false, false, true, Page::kTypeTemplate, 1},
      // A stored type outside 1 to 3 checks no button; accepting the page makes it 2.
      {0, "x", true, true, true, 0, 2},
      {7, "x", false, false, false, 0, 2},
      {-1, "x", true, false, true, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type);
    settings_.pwGenType = c.type;
    settings_.pwGenTemplates = QString::fromUtf8(c.templateText);
    settings_.pwSaveOldOnGenerate = c.saveOld;
    settings_.pwColorDigits = c.colourDigits;
    settings_.pwShowSamples = c.showSamples;
    page_.LoadFrom(settings_);

    // Each type button must be checked exactly when its id is the case's; for an out-of-range type
    // all three stay unchecked.
    for (int id : {Page::kTypeTemplate, Page::kTypePronounceable, Page::kTypeRandom}) {
      EXPECT_EQ(Radio(id)->isChecked(), id == c.checkedRadio) << id;
    }
    EXPECT_EQ(Field()->text(), settings_.pwGenTemplates);
    EXPECT_EQ(Box(Page::kSaveOldBox)->isChecked(), c.saveOld);
    EXPECT_EQ(Box(Page::kColourDigitsBox)->isChecked(), c.colourDigits);
    EXPECT_EQ(Box(Page::kShowSamplesBox)->isChecked(), c.showSamples);

    CAppSettings accepted;
    accepted.SetDefaults();
    page_.AcceptInto(accepted);
    EXPECT_EQ(accepted.pwGenType, c.typeAccepted);
    EXPECT_EQ(accepted.pwGenTemplates, settings_.pwGenTemplates);
    EXPECT_EQ(accepted.pwSaveOldOnGenerate, c.saveOld);
    EXPECT_EQ(accepted.pwColorDigits, c.colourDigits);
    EXPECT_EQ(accepted.pwShowSamples, c.showSamples);
  }
}

// A loaded type of 5 checks no button. Each later click must check exactly one, and ChosenType
// follows it. The last click leaves type 2 selected.
TEST_F(PasswordsPageTest, TheUsersClicksAndTypingReachTheRecord) {
  settings_.pwGenType = 5;
  page_.LoadFrom(settings_);
  struct Case {
    int click;
    int32_t type;
  };
  for (const Case& c :
       {Case{Page::kTypeRandom, 3}, Case{Page::kTypeTemplate, 1}, Case{Page::kTypePronounceable, 2}}) {
    Click(Radio(c.click));
    EXPECT_EQ(page_.ChosenType(), c.type);
    // The buttons exclude each other again after a load that checked none.
    EXPECT_EQ(Radio(Page::kTypeTemplate)->isChecked() + Radio(Page::kTypePronounceable)->isChecked() +
                  Radio(Page::kTypeRandom)->isChecked(),
              1);
  }
  // The template is typed, not set, so keyboard input is what reaches the record.
  Field()->clear();
  QTest::keyClicks(Field(), "{X:2:2}");
  // The click unchecks the box that the defaults left checked, so the accepted value is false.
  Click(Box(Page::kShowSamplesBox));
  page_.AcceptInto(settings_);
  EXPECT_EQ(settings_.pwGenType, 2);
  EXPECT_EQ(settings_.pwGenTemplates, "{X:2:2}");
  EXPECT_FALSE(settings_.pwShowSamples);
}

// The field holds "ab--cd" with "--" selected. For "[abc]" the text becomes "abxyz"-style
// "ab[abc]cd" with the caret at 2+5=7. A second trigger, with no selection left, inserts again at
// the caret. setText clears the undo history, so two undos return exactly to "ab--cd".
TEST_F(PasswordsPageTest, EachSnippetReplacesTheSelectionAndUndoTakesItBack) {
  struct Case {
    uint32_t command;
    QString snippet;
  };
  const Case cases[] = {
      {32848, "xX#xX#xX#"},
      {32849, "x"},
      {32850, "X"},
      {32851, "w"},
      {32852, "W"},
      {32853, "s"},
      {32854, "S"},
      {32855, "p"},
      {32856, "X"},
      {32857, "{a:1:2}"},
      {32858, "[abc]"},
      {32859, "{[xX#]:8:12}"},
      {32860, "{s2:3:}{#:1:2}{_:0:1}Xx{s:2:3}"},
      {32941, "a"},
      {32942, "A"},
  };
  // The menu holds the fifteen snippet actions plus two separators.
  ASSERT_EQ(page_.SnippetMenu()->actions().size() - 2, std::size(cases)) << "two separators";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    QAction* action = SnippetAction(c.command);
    ASSERT_NE(action, nullptr);
    EXPECT_FALSE(action->text().isEmpty());
    Field()->setText("ab--cd");
    Field()->setFocus();
    Field()->setSelection(2, 2);
    action->trigger();
    EXPECT_EQ(Field()->text(), "ab" + c.snippet + "cd");
    EXPECT_EQ(Field()->cursorPosition(), 2 + c.snippet.size());
    // Without a selection the snippet goes in at the caret.
    action->trigger();
    EXPECT_EQ(Field()->text(), "ab" + c.snippet + c.snippet + "cd");
    QTest::keyClick(Field(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(Field(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Field()->text(), "ab--cd");
  }
}

// The button must not take the selection away from the field. Selecting "two" (4,3) and choosing
// {[xX#]:8:12} gives "one {[xX#]:8:12}", and a single undo restores it.
TEST_F(PasswordsPageTest, TheMenuButtonKeepsTheSelectionForTheSnippet) {
  // The field loses a selection when the focus leaves it, which happens only in an active window.
  page_.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&page_));
  Field()->setText("one two");
  Field()->setFocus();
  ASSERT_TRUE(Field()->hasFocus());
  Field()->setSelection(4, 3);
  auto* button = page_.findChild<QToolButton*>(QString::number(Page::kSnippetButton));
  ASSERT_NE(button, nullptr);
  bool chosen = false;
  // The menu runs its own loop: choose from it once it is up.
  QTimer::singleShot(50, &page_, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QAction* action = SnippetAction(32859);
    menu->setActiveAction(action);
    QTest::keyClick(menu, Qt::Key_Return);
    chosen = true;
  });
  // The timer is armed before the click, so it fires while the menu's own loop is running.
  QTest::mouseClick(button, Qt::LeftButton);
  QTRY_VERIFY(chosen);
  QTRY_COMPARE(Field()->text(), QStringLiteral("one {[xX#]:8:12}"));
  QTest::keyClick(Field(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Field()->text(), "one two");
}

// The sample button opens the list with the page's unaccepted radio, template and colour box. The
// heading is the one for the settings origin, and the record is left untouched.
TEST_F(PasswordsPageTest, TheSampleButtonShowsThePagesValuesAndSavesNothing) {
  settings_.pwGenType = 2;
  settings_.pwGenTemplates = "stored";
  settings_.pwColorDigits = true;
  page_.LoadFrom(settings_);

  struct Case {
    int radio;
    QString templateText;
    bool colourDigits;
    QString pattern;
  };
  const Case cases[] = {
      // An empty template of the template type: forty empty rows.
      {Page::kTypeTemplate, "", true, ""},
      {Page::kTypeTemplate, "#X#", false, "[0-9][A-Z][0-9]"},
      {Page::kTypeRandom, "#X#", true, "[a-zA-Z0-9]{8,12}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.templateText.toStdString());
    Click(Radio(c.radio));
    Field()->setText(c.templateText);
    Box(Page::kColourDigitsBox)->setChecked(c.colourDigits);

    QStringList rows;
    QString heading;
    // Starts at the opposite of the expected value, so a callback that never runs fails the
    // comparison below.
    bool colouring = !c.colourDigits;
    NewDriver().Expect([&](QWidget* modal) {
      auto* list = modal->findChild<CChoosePasswordList*>(QString::number(CPasswordListDlg::kPasswordList));
      ASSERT_NE(list, nullptr);
      for (int row = 0; row < list->Count(); ++row) rows.append(list->PasswordAt(row));
      heading = modal->findChild<QLabel*>(QString::number(CPasswordListDlg::kHeading))->text();
      colouring = list->ColourDigits();
      ModalDriver::PressOk(modal);
    });
    QTest::mouseClick(page_.findChild<QAbstractButton*>(QString::number(Page::kSampleButton)),
                      Qt::LeftButton);
    EXPECT_TRUE(driver_->AllDone());
    ASSERT_EQ(rows.size(), CPasswordListDlg::kSampleCount);
    const QRegularExpression whole(QRegularExpression::anchoredPattern(c.pattern));
    for (const QString& row : rows) EXPECT_TRUE(whole.match(row).hasMatch()) << row.toStdString();
    EXPECT_EQ(heading, LVString(IDS_PASSWORD_LIST_FROM_SETTINGS));
    EXPECT_EQ(colouring, c.colourDigits);
  }
  // The record still holds what it held.
  EXPECT_EQ(settings_.pwGenType, 2);
  EXPECT_EQ(settings_.pwGenTemplates, "stored");
  EXPECT_TRUE(settings_.pwColorDigits);
}

// Every label id of the page and the list must have text in the string bundle.
TEST_F(PasswordsPageTest, TheBundleWordsEveryLabelOfThePageAndTheList) {
  const uint32_t ids[] = {
      IDS_PASSWORD_LIST_CHOOSE,    IDS_PASSWORD_LIST_FROM_SETTINGS, IDS_PASSWORD_LIST_CAPTION,
      IDS_PASSWORDS_PAGE_CAPTION,  IDS_PASSWORDS_TYPE_TEMPLATE,     IDS_PASSWORDS_TYPE_PRONOUNCEABLE,
      IDS_PASSWORDS_TYPE_RANDOM,   IDS_PASSWORDS_TEMPLATE_LABEL,    IDS_PASSWORDS_SAVE_OLD,
      IDS_PASSWORDS_COLOUR_DIGITS, IDS_PASSWORDS_SHOW_SAMPLES,      IDS_PASSWORDS_SNIPPETS,
      IDS_PASSWORDS_SAMPLES,       IDS_PASSWORDS_TYPE_LABEL};
  for (uint32_t id : ids) EXPECT_TRUE(CLVStrings::Has(id)) << id;
  // Snippet command ids also serve as string ids, which is where the menu texts checked earlier
  // come from.
  for (const Page::Snippet& snippet : Page::Snippets())
    EXPECT_TRUE(CLVStrings::Has(snippet.command)) << snippet.command;
}
