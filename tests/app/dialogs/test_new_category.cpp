// The category name dialog: its texts (the template's or the caller's), the name it starts
// with, and the name it hands back, driven as a user would while it runs modally.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "DialogTest.h"
#include "framework/CLVCommandIds.h"
#include "framework/CLVStrings.h"
#include "ui/CNewCategory.h"
#include "ui/LVStringIds.h"

namespace {

class NewCategoryTest : public DialogTest {};

QLineEdit* NameField(QWidget* modal) {
  return ModalDriver::Field(modal, CNewCategory::kNameField);
}

}  // namespace

// Each case sets the prompt and caption ids on their own. A zero id keeps that text from the
// template, so the last two cases mix the template's text with the caller's.
TEST_F(NewCategoryTest, ShowsTheTemplatesTextsOrTheCallersAndStartsWithTheGivenName) {
  struct Case {
    const char* initialName;  // null: none given
    uint32_t promptId;
    uint32_t captionId;
    const char* prompt;
    const char* caption;
  };
  // The first case uses the one-argument constructor, the third passes an empty name with only a
  // prompt id, and the fourth a non-ASCII name with only a caption id.
  const Case cases[] = {
      {nullptr, 0, 0, "Name of the new category:", "New Category"},
      {"Finance", IDS_RENAME_CATEGORY_PROMPT, IDS_RENAME_CATEGORY_CAPTION,
       "New name of the category:", "Rename Category"},
      {"", IDS_RENAME_CATEGORY_PROMPT, 0, "New name of the category:", "New Category"},
      {"Reisen ✈", 0, IDS_RENAME_CATEGORY_CAPTION, "Name of the new category:", "Rename Category"},
  };
  for (const Case& c : cases) {
    ModalDriver& driver = NewDriver();
    // A null QString stands for "no name given"; the field check below still passes because a null
    // QString compares equal to an empty field.
    const QString initial = c.initialName != nullptr ? QString::fromUtf8(c.initialName) : QString();
    // The default constructor is used only where no name is given, so that path gets the same
    // checks as the four-argument one.
    std::unique_ptr<CNewCategory> dialog =
        c.initialName != nullptr ? std::make_unique<CNewCategory>(nullptr, initial, c.promptId, c.captionId)
                                 : std::make_unique<CNewCategory>(nullptr);
    QString prompt, caption, field, selected;
    bool fieldHasFocus = false;
    // Everything is read inside the callback, while DoModal's loop has the dialog up; focus and
    // selection only exist then.
    driver.Expect([&](QWidget* modal) {
      prompt = modal->findChild<QLabel*>(QString::number(CNewCategory::kPromptLabel))->text();
      caption = modal->windowTitle();
      field = NameField(modal)->text();
      selected = NameField(modal)->selectedText();
      // Focus is read application-wide: the name field must own it as the dialog opens, not just
      // be enabled.
      fieldHasFocus = QApplication::focusWidget() == NameField(modal);
      ModalDriver::PressCancel(modal);
    });
    EXPECT_EQ(dialog->DoModal(), IDCANCEL);
    // The ids are streamed into the failure message so the failing case can be told apart.
    EXPECT_EQ(prompt, QString::fromUtf8(c.prompt)) << c.promptId;
    EXPECT_EQ(caption, QString::fromUtf8(c.caption)) << c.captionId;
    EXPECT_EQ(field, initial);
    // The given name is selected, so typing replaces it.
    EXPECT_EQ(selected, initial);
    EXPECT_TRUE(fieldHasFocus);
    EXPECT_TRUE(driver.Unexpected().empty());
  }
}

// The dialog trims nothing and refuses nothing: leading and trailing spaces, non-BMP characters
// and an emptied field all come back exactly as typed.
TEST_F(NewCategoryTest, OkReturnsTheFieldsTextAsTyped) {
  struct Case {
    const char* initialName;
    const char* typed;  // replaces the field's text
  };
  const Case cases[] = {
      {"", "Travel"},      {"Finance", "Finance & Banking"}, {"", "  spaced out  "},
      {"", "Ünïcödé ✓ 𝄞"}, {"Finance", "Finance"},  // unchanged
      {"Finance", ""},                              // emptied: the caller decides what an empty name means
  };
  for (const Case& c : cases) {
    ModalDriver& driver = NewDriver();
    CNewCategory dialog(nullptr, QString::fromUtf8(c.initialName), IDS_RENAME_CATEGORY_PROMPT,
                        IDS_RENAME_CATEGORY_CAPTION);
    // Capturing the case by reference holds, because the callback runs inside DoModal during this
    // same loop pass.
    driver.Expect([&c](QWidget* modal) {
      ModalDriver::Type(modal, CNewCategory::kNameField, QString::fromUtf8(c.typed));
      ModalDriver::PressOk(modal);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK) << c.typed;
    EXPECT_EQ(dialog.Name(), QString::fromUtf8(c.typed));
  }
}

// The typed text can only replace "Old name" because the dialog opens with it selected. Return
// reaches OK as the dialog's default action.
TEST_F(NewCategoryTest, TypingAndEnterReplacesTheSelectedName) {
  ModalDriver& driver = NewDriver();
  CNewCategory dialog(nullptr, QStringLiteral("Old name"));
  driver.Expect([](QWidget* modal) {
    QTest::keyClicks(NameField(modal), QStringLiteral("Hobbies"));
    QTest::keyClick(NameField(modal), Qt::Key_Return);
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.Name(), QStringLiteral("Hobbies"));
}

// Typing first and then leaving shows that the text typed in the field is not copied into Name()
// unless the dialog ends with OK.
TEST_F(NewCategoryTest, CancelAndEscapeReturnCancelAndKeepTheInitialName) {
  const std::function<void(QWidget*)> ways[] = {
      [](QWidget* modal) { ModalDriver::PressCancel(modal); },
      [](QWidget* modal) { QTest::keyClick(NameField(modal), Qt::Key_Escape); },
  };
  for (const auto& leave : ways) {
    ModalDriver& driver = NewDriver();
    CNewCategory dialog(nullptr, QStringLiteral("Finance"));
    driver.Expect([&leave](QWidget* modal) {
      ModalDriver::Type(modal, CNewCategory::kNameField, QStringLiteral("typed but cancelled"));
      leave(modal);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.Name(), QStringLiteral("Finance"));
  }
}
