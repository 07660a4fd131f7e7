// The password sample list: forty samples of the template its opener asks for, the heading of
// its origin, the choice it returns (a row, an empty password, or nothing on Cancel), and rows
// drawn with the digits of each password in red, dark red on a strong blue highlight.

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <filesystem>
#include <optional>

#include "DialogTest.h"
#include "app/CAppSettings.h"
#include "framework/CLVCommandIds.h"
#include "framework/CLVStrings.h"
#include "runtime/CLV_System.h"
#include "ui/CChoosePasswordList.h"
#include "ui/CPasswordListDlg.h"
#include "ui/LVStringIds.h"

namespace {

// Converts the secure string's UTF-16 text into a QString so it can be compared with the rows read
// from the list.
QString Text(const CStringSecure& text) {
  return QString::fromStdU16String(text.Text());
}

// The list is found by its object name, which is its numeric id; null if the dialog lacks it.
CChoosePasswordList* ListOf(QWidget* modal) {
  return modal->findChild<CChoosePasswordList*>(QString::number(CPasswordListDlg::kPasswordList));
}

// Rows are read through PasswordAt, in list order, so an index here is the row index a click uses.
QStringList Rows(const CChoosePasswordList& list) {
  QStringList rows;
  for (int row = 0; row < list.Count(); ++row) rows.append(list.PasswordAt(row));
  return rows;
}

// What the user saw in the list when the dialog came up.
struct Seen {
  QStringList rows;
  QString heading;
  // False until the callback runs, so a test that expects true fails when nothing was seen.
  bool colourDigits = false;
};

// Records what the running dialog shows, then does `then`. `seen` is held by reference, so it must
// outlive the DoModal call. A failed ASSERT_NE returns from this lambda only, and `then` is then
// not run.
ModalDriver::Action Look(Seen& seen, ModalDriver::Action then) {
  return [&seen, then](QWidget* modal) {
    CChoosePasswordList* list = ListOf(modal);
    ASSERT_NE(list, nullptr);
    seen.rows = Rows(*list);
    seen.heading = modal->findChild<QLabel*>(QString::number(CPasswordListDlg::kHeading))->text();
    seen.colourDigits = list->ColourDigits();
    then(modal);
  };
}

// A real click at the centre of the row's rectangle, so selection goes through the list's own
// mouse handling before OK is pressed.
ModalDriver::Action SelectRowThenOk(int row) {
  return [row](QWidget* modal) {
    CChoosePasswordList* list = ListOf(modal);
    ASSERT_NE(list, nullptr);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualRect(list->model()->index(row, 0)).center());
    ModalDriver::PressOk(modal);
  };
}

// Each test starts from default settings, with the data folder pointed at the source tree's data
// directory before any dialog is built.
class PasswordListTest : public DialogTest {
 protected:
  void SetUp() override {
    CLV_System::SetDataFolderOverride(std::filesystem::path(LV_SOURCE_DIR) / "data");
    settings_.SetDefaults();
  }

  CAppSettings settings_;
};

}  // namespace

// Two openers are covered: the dialog set up directly, as the settings page does, and
// ChooseForEditor reading type and template from the settings record. Types 2 and 3 ignore the
// template, and types outside 1 to 3 give forty empty rows.
TEST_F(PasswordListTest, FortySamplesOfTheTemplateOfTheTypeAndOrigin) {
  const QString punct = QRegularExpression::escape(QStringLiteral("~!@#$%^&*/.,;:'\"?"));
  struct Case {
    bool fromSettings;
    int32_t type;
    QString templateText;  // the page's edit box, or pwGenTemplates from the editor
    QString pattern;       // what every sample matches
    bool varied;           // the forty samples are not all the same
  };
  // "LOCK-42" has no generator code, so it is copied through unchanged. An empty pattern,
  // anchored, matches only the empty string, which is how the out-of-range types are checked.
  const Case cases[] = {
      {true, 1, "##xX", "[0-9]{2}[a-z][A-Z]", true},
      {false, 1, "X#p", "[A-Z][0-9][" + punct + "]", true},
      {false, 1, "LOCK-42", "LOCK-42", false},  // no code: forty equal rows
      {true, 2, "##xX", "([a-z]{2}){2,3}[0-9]{1,2}_?[A-Z][a-z]([a-z]{2}){2,3}", true},
      {false, 2, "", "([a-z]{2}){2,3}[0-9]{1,2}_?[A-Z][a-z]([a-z]{2}){2,3}", true},
      {true, 3, "##xX", "[a-zA-Z0-9]{8,12}", true},
      {false, 3, "LOCK-42", "[a-zA-Z0-9]{8,12}", true},
      {true, 0, "##xX", "", false},
      {false, 4, "##xX", "", false},
      {true, -1, "##xX", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type
                                    << (c.fromSettings ? " from settings" : " from editor") << " template "
                                    << c.templateText.toStdString());
    ModalDriver& driver = NewDriver();
    Seen seen;
    // The samples are read and then cancelled, so the editor path must return std::nullopt.
    driver.Expect(Look(seen, ModalDriver::Cancel()));
    if (c.fromSettings) {
      CPasswordListDlg dialog;
      dialog.SetOpenedFromSettings(true);
      dialog.SetGeneratorType(c.type);
      dialog.SetTemplateText(c.templateText);
      EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    } else {
      settings_.pwGenType = c.type;
      settings_.pwGenTemplates = c.templateText;
      EXPECT_EQ(CPasswordListDlg::ChooseForEditor(settings_), std::nullopt);
    }
    EXPECT_TRUE(driver.AllDone());
    ASSERT_EQ(seen.rows.size(), CPasswordListDlg::kSampleCount);
    const QRegularExpression whole(QRegularExpression::anchoredPattern(c.pattern));
    for (const QString& row : seen.rows) EXPECT_TRUE(whole.match(row).hasMatch()) << row.toStdString();
    // "Varied" means at least two distinct rows among the forty; a fixed template must give
    // exactly one distinct value.
    EXPECT_EQ(QSet<QString>(seen.rows.begin(), seen.rows.end()).size() > 1, c.varied);
    EXPECT_EQ(seen.heading,
              LVString(c.fromSettings ? IDS_PASSWORD_LIST_FROM_SETTINGS : IDS_PASSWORD_LIST_CHOOSE));
    // Guards the heading check: if both string ids resolved to empty text they would compare
    // equal.
    EXPECT_FALSE(seen.heading.isEmpty());
  }
}

// The template "{x:12:12}#" gives 12 characters from the braced code plus one digit, so every
// sample, and therefore the chosen one, has 13 UTF-16 units.
TEST_F(PasswordListTest, TheEditorGetsTheSelectedRowAnEmptyPasswordOrNothing) {
  settings_.pwGenType = 1;
  settings_.pwGenTemplates = "{x:12:12}#";

  // OK with the third row selected: that row's password.
  Seen seen;
  NewDriver().Expect(Look(seen, SelectRowThenOk(2)));
  std::optional<CStringSecure> chosen = CPasswordListDlg::ChooseForEditor(settings_);
  ASSERT_TRUE(chosen.has_value());
  ASSERT_EQ(seen.rows.size(), CPasswordListDlg::kSampleCount);
  EXPECT_EQ(Text(*chosen), seen.rows[2]);
  EXPECT_EQ(chosen->Text().size(), 13u);

  // OK without a selection: an empty password, which is a choice.
  NewDriver().Expect(ModalDriver::Ok());
  chosen = CPasswordListDlg::ChooseForEditor(settings_);
  ASSERT_TRUE(chosen.has_value());
  EXPECT_TRUE(chosen->IsEmpty());

  // Cancel after selecting a row: nothing.
  NewDriver().Expect([](QWidget* modal) {
    CChoosePasswordList* list = ListOf(modal);
    list->selectionModel()->select(list->model()->index(5, 0), QItemSelectionModel::ClearAndSelect);
    ModalDriver::PressCancel(modal);
  });
  EXPECT_EQ(CPasswordListDlg::ChooseForEditor(settings_), std::nullopt);
  EXPECT_TRUE(driver_->AllDone());
  EXPECT_TRUE(driver_->Unexpected().empty());
}

// Type 3 ensures the picked row is not empty. After DoModal, Chosen() still holds it while the
// list itself has been emptied.
TEST_F(PasswordListTest, TheSamplesAreWipedWhenTheDialogEnds) {
  CPasswordListDlg dialog;
  dialog.SetGeneratorType(3);
  NewDriver().Expect(SelectRowThenOk(0));
  ASSERT_EQ(dialog.DoModal(), IDOK);
  EXPECT_FALSE(dialog.Chosen().IsEmpty());
  EXPECT_EQ(dialog.List().Count(), 0) << "the candidates outlived the dialog";
}

// The editor path turns colouring on whatever pwColorDigits says. The dialog's own flag is
// tri-state: any nonzero value counts as on.
TEST_F(PasswordListTest, FromTheEditorDigitsAreColouredWhateverTheSetting) {
  for (const bool setting : {true, false}) {
    settings_.pwColorDigits = setting;
    Seen seen;
    NewDriver().Expect(Look(seen, ModalDriver::Cancel()));
    CPasswordListDlg::ChooseForEditor(settings_);
    EXPECT_TRUE(seen.colourDigits) << "pwColorDigits " << setting;
  }
  // The dialog's own flag: -1 (its default) counts as on, 0 is off.
  for (const int flag : {-1, 1, 0}) {
    CPasswordListDlg dialog;
    dialog.SetColourDigits(flag);
    // OnInitDialog is called directly, without showing the dialog, to make it pass its flag on to
    // the list.
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.List().ColourDigits(), flag != 0) << flag;
  }
}

// Rows drawn by the list, read back from its pixels.
class PasswordRowDrawingTest : public DialogTest {
 protected:
  // The 22-point font gives glyphs enough exact-colour pixels to count. The rows are all digits,
  // no digits, and mixed ("a1b2").
  void SetUp() override {
    list_.resize(300, 200);
    QFont big = list_.font();
    big.setPointSize(22);
    list_.setFont(big);
    for (QString row : {QStringLiteral("4711"), QStringLiteral("abcd"), QStringLiteral("a1b2")})
      list_.AddPassword(row);
    list_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list_));
  }

  // Both the Active and Inactive groups are set, so the colours hold whether or not the window has
  // focus. Base and text are fixed so exact colours can be counted.
  void UseHighlight(const QColor& highlight) {
    QPalette palette = list_.palette();
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
      palette.setColor(group, QPalette::Highlight, highlight);
      palette.setColor(group, QPalette::HighlightedText, Qt::white);
      palette.setColor(group, QPalette::Base, Qt::white);
      palette.setColor(group, QPalette::Text, Qt::black);
    }
    list_.setPalette(palette);
  }
  // setCurrentIndex with ClearAndSelect moves the caret and makes this row the only selected one.
  void Select(int row) {
    list_.selectionModel()->setCurrentIndex(list_.model()->index(row, 0),
                                            QItemSelectionModel::ClearAndSelect);
  }
  QRect RowRect(int row) const { return list_.visualRect(list_.model()->index(row, 0)); }
  // Grabs the viewport on every call, so the count reflects the current palette and selection.
  // Only pixels inside the row's rectangle whose colour matches exactly are counted, so
  // antialiased edges do not count.
  int Count(int row, const QColor& colour) {
    const QImage image = list_.viewport()->grab().toImage();
    const QRect rect = RowRect(row);
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
      for (int x = rect.left(); x <= rect.right(); ++x) {
        if (QColor(image.pixel(x, y)) == colour) ++count;
      }
    }
    return count;
  }

  CChoosePasswordList list_;
};

// Per these cases, digits on a selected row turn dark red only when the highlight has red and
// green at or below 127 and blue at or above 193. (127,127,193) is dark red and (127,127,192) red.
TEST_F(PasswordRowDrawingTest, DigitsAreRedAndDarkRedOnAStronglyBlueHighlight) {
  const QColor red(255, 0, 0);
  const QColor darkRed(100, 0, 0);
  struct Case {
    QColor highlight;
    QColor digits;
  };
  const Case cases[] = {
      {QColor(0, 0, 200), darkRed},   {QColor(127, 127, 193), darkRed},
      {QColor(0, 120, 215), darkRed}, {QColor(127, 127, 192), red},  // blue below 193
      {QColor(128, 0, 255), red},                                    // red above 127
      {QColor(0, 128, 255), red},                                    // green above 127
      {QColor(255, 255, 160), red},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.highlight.name().toStdString());
    UseHighlight(c.highlight);
    Select(0);
    // The other shade must not appear at all, so a row drawn in both shades fails.
    const QColor other = c.digits == red ? darkRed : red;
    EXPECT_GT(Count(0, c.digits), 0);
    EXPECT_EQ(Count(0, other), 0);
    // The selected row stands on the highlight; an unselected one on the base colour, where
    // digits are full red.
    EXPECT_GT(Count(0, c.highlight), RowRect(0).width());
    // Row 2 ("a1b2") stays unselected: its digits are full red on white, with no highlight pixels.
    EXPECT_GT(Count(2, red), 0);
    EXPECT_EQ(Count(2, darkRed), 0);
    EXPECT_EQ(Count(2, c.highlight), 0);
  }
  // Letters are never red.
  EXPECT_EQ(Count(1, red), 0);
  EXPECT_GT(Count(1, Qt::black), 0);
}

// With colouring off, digits take the normal text colour: black on base, white (HighlightedText)
// on the selection. Turning it back on must redraw the dark red on the (0,0,200) highlight.
TEST_F(PasswordRowDrawingTest, WithoutColouringDigitsAreDrawnInTheTextColour) {
  UseHighlight(QColor(0, 0, 200));
  list_.SetColourDigits(false);
  list_.clearSelection();
  EXPECT_EQ(Count(0, QColor(255, 0, 0)), 0);
  EXPECT_GT(Count(0, Qt::black), 0);
  Select(0);
  EXPECT_EQ(Count(0, QColor(100, 0, 0)), 0);
  EXPECT_GT(Count(0, Qt::white), 0);
  list_.SetColourDigits(true);
  EXPECT_GT(Count(0, QColor(100, 0, 0)), 0);
}

// A frame count between a quarter and the full row width means a broken line; a solid line would
// fill the whole width.
TEST_F(PasswordRowDrawingTest, TheFocusRowHasADottedFrame) {
  UseHighlight(QColor(0, 0, 200));
  Select(1);
  list_.setFocus();
  // A repaint is requested after the focus change so the caret frame is drawn before the grab.
  list_.viewport()->update();
  auto onTopEdge = [&](int row, const QColor& colour) {
    const QImage image = list_.viewport()->grab().toImage();
    const QRect rect = RowRect(row);
    int count = 0;
    for (int x = rect.left(); x <= rect.right(); ++x) count += QColor(image.pixel(x, rect.top())) == colour;
    return count;
  };
  // A dotted line of the highlighted text colour along the top of the caret row; none elsewhere.
  const int frame = onTopEdge(1, Qt::white);
  EXPECT_GT(frame, RowRect(1).width() / 4);
  EXPECT_LT(frame, RowRect(1).width());
  EXPECT_EQ(onTopEdge(0, Qt::black), 0);
  EXPECT_EQ(onTopEdge(2, Qt::black), 0);
}
