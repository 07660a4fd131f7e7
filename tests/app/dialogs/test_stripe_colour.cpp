// The stripe colour chooser: preset with the list's colour or with no stripes, it returns the
// colour chosen (in the list's 0x00RRGGBB form) or no stripes, and keys pressed in its colour
// part end the whole dialog, never just that part.

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <functional>

#include "DialogTest.h"
#include "framework/CLVCommandIds.h"
#include "framework/CLVStrings.h"
#include "ui/CLVEntryRowDelegate.h"
#include "ui/CStripeColorDlg.h"
#include "ui/LVStringIds.h"

namespace {

class StripeColourTest : public DialogTest {};

QColorDialog* Chooser(QWidget* modal) {
  return modal->findChild<QColorDialog*>(QString::number(CStripeColorDlg::kColourChooser));
}
QCheckBox* NoStripes(QWidget* modal) {
  return modal->findChild<QCheckBox*>(QString::number(CStripeColorDlg::kNoStripesBox));
}
uint32_t Rgb(const QColor& colour) {
  return static_cast<uint32_t>(colour.rgb()) & 0x00FFFFFFu;
}
// Clicks the no-stripes box on its indicator, where a click toggles it.
void ClickNoStripes(QWidget* modal) {
  QCheckBox* box = NoStripes(modal);
  QStyleOptionButton option;
  option.initFrom(box);
  const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
  QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, indicator.center());
}

// Presses a button of the dialog's own button box: the embedded chooser keeps a hidden one of
// its own, which a user never sees.
void Press(QWidget* modal, QDialogButtonBox::StandardButton which) {
  for (QDialogButtonBox* box : modal->findChildren<QDialogButtonBox*>()) {
    if (box->isVisible() && box->button(which) != nullptr) return box->button(which)->click();
  }
  ADD_FAILURE() << "no visible button " << which;
}
void PressOk(QWidget* modal) {
  Press(modal, QDialogButtonBox::Ok);
}
void PressCancel(QWidget* modal) {
  Press(modal, QDialogButtonBox::Cancel);
}

// The chooser's "HTML" field (#rrggbb): its one line edit that is not part of a spin box.
QLineEdit* HexField(QColorDialog* chooser) {
  for (QLineEdit* edit : chooser->findChildren<QLineEdit*>())
    if (qobject_cast<QAbstractSpinBox*>(edit->parentWidget()) == nullptr) return edit;
  return nullptr;
}

}  // namespace

TEST_F(StripeColourTest, IsPresetWithTheListsColourOrWithNoStripes) {
  struct Case {
    uint32_t preset;
    uint32_t shown;  // the chooser's colour
    bool none;
  };
  const Case cases[] = {
      {0x00EFF3FE, 0x00EFF3FE, false},
      {0x00000000, 0x00000000, false},  // black is a colour, not "no stripes"
      {0x00FFFFFF, 0x00FFFFFF, false},
      {0x0012AB34, 0x0012AB34, false},
      // No stripes: the chooser offers the wallet's default stripe colour to start from.
      {kLVNoStripes, 0x00EFF3FE, true},
  };
  for (const Case& c : cases) {
    ModalDriver& driver = NewDriver();
    CStripeColorDlg dialog(c.preset);
    uint32_t shown = 0;
    bool checked = false, chooserEnabled = false, chooserVisible = false;
    QString caption, boxText;
    driver.Expect([&](QWidget* modal) {
      caption = modal->windowTitle();
      boxText = NoStripes(modal)->text();
      shown = Rgb(Chooser(modal)->currentColor());
      checked = NoStripes(modal)->isChecked();
      chooserEnabled = Chooser(modal)->isEnabled();
      chooserVisible = Chooser(modal)->isVisible();
      PressCancel(modal);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(caption, QStringLiteral("Stripe Colour"));
    EXPECT_EQ(boxText, QStringLiteral("&No stripes"));
    EXPECT_EQ(shown, c.shown) << std::hex << c.preset;
    EXPECT_EQ(checked, c.none) << std::hex << c.preset;
    EXPECT_EQ(chooserEnabled, !c.none) << std::hex << c.preset;
    EXPECT_TRUE(chooserVisible);
    // Cancel keeps the preset.
    EXPECT_EQ(dialog.Colour(), c.preset);
  }
}

TEST_F(StripeColourTest, OkReturnsTheChosenColourOrNoStripes) {
  using Act = std::function<void(QWidget*)>;
  const Act choose12AB34 = [](QWidget* modal) { Chooser(modal)->setCurrentColor(QColor(0x12, 0xAB, 0x34)); };
  const Act check = [](QWidget* modal) { ClickNoStripes(modal); };
  struct Case {
    const char* name;
    uint32_t preset;
    std::vector<Act> acts;
    uint32_t expected;
  };
  const Case cases[] = {
      {"unchanged colour", 0x00EFF3FE, {}, 0x00EFF3FE},
      {"unchanged no stripes", kLVNoStripes, {}, kLVNoStripes},
      {"a colour chosen", 0x00EFF3FE, {choose12AB34}, 0x0012AB34},
      {"no stripes checked", 0x00EFF3FE, {check}, kLVNoStripes},
      {"colour chosen, then no stripes", 0x00EFF3FE, {choose12AB34, check}, kLVNoStripes},
      {"no stripes unchecked", kLVNoStripes, {check}, 0x00EFF3FE},
      {"no stripes unchecked, colour chosen", kLVNoStripes, {check, choose12AB34}, 0x0012AB34},
      {"checked and unchecked again", 0x00000000, {check, check}, 0x00000000},
  };
  for (const Case& c : cases) {
    ModalDriver& driver = NewDriver();
    CStripeColorDlg dialog(c.preset);
    driver.Expect([&c](QWidget* modal) {
      for (const Act& act : c.acts) act(modal);
      PressOk(modal);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK) << c.name;
    EXPECT_EQ(dialog.Colour(), c.expected) << c.name << ": " << std::hex << dialog.Colour();
  }
}

TEST_F(StripeColourTest, CheckingNoStripesDisablesTheColourPart) {
  ModalDriver& driver = NewDriver();
  CStripeColorDlg dialog(0x00EFF3FE);
  bool enabledWhileChecked = true, enabledAgain = false;
  driver.Expect([&](QWidget* modal) {
    ClickNoStripes(modal);
    enabledWhileChecked = Chooser(modal)->isEnabled();
    ClickNoStripes(modal);
    enabledAgain = Chooser(modal)->isEnabled();
    PressCancel(modal);
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_FALSE(enabledWhileChecked);
  EXPECT_TRUE(enabledAgain);
  EXPECT_EQ(dialog.Colour(), 0x00EFF3FEu);
}

TEST_F(StripeColourTest, KeysInTheColourPartEndTheWholeDialog) {
  // Typing a colour and pressing Enter in the chooser's own field is OK for the dialog; Escape
  // there is Cancel. Either way the dialog closes with its colour part still in place.
  struct Case {
    Qt::Key key;
    int result;
    uint32_t expected;
  };
  const Case cases[] = {
      {Qt::Key_Return, IDOK, 0x0012AB34},
      {Qt::Key_Escape, IDCANCEL, 0x00EFF3FE},
  };
  for (const Case& c : cases) {
    ModalDriver& driver = NewDriver();
    CStripeColorDlg dialog(0x00EFF3FE);
    bool stillUp = false, chooserHidden = true, haveField = false;
    driver.Expect([&](QWidget* modal) {
      QLineEdit* hex = HexField(Chooser(modal));
      haveField = hex != nullptr;
      if (hex == nullptr) return PressCancel(modal);
      hex->setFocus();
      hex->selectAll();
      QTest::keyClicks(hex, QStringLiteral("#12ab34"));
      QTest::keyClick(hex, c.key);
      stillUp = modal->isVisible();
      chooserHidden = Chooser(modal)->isHidden();
      if (stillUp) PressCancel(modal);
    });
    EXPECT_EQ(dialog.DoModal(), c.result) << c.key;
    ASSERT_TRUE(haveField);
    EXPECT_FALSE(stillUp) << c.key;
    EXPECT_FALSE(chooserHidden) << c.key;
    EXPECT_EQ(dialog.Colour(), c.expected) << c.key;
  }
}
