// The pairing page's number field: digits only, and every digit typed stays in the order typed,
// wherever the user clicks into the field between them.

#include <QLineEdit>
#include <QTest>

#include "SyncWizardWorld.h"
#include "ui/CSyncWizPages.h"

namespace {

class PairingPageTest : public SyncWizardWorld {
 protected:
  // Shows the page as the wizard would, the driver waiting on its first page meanwhile, and
  // gives its number field with the focus.
  QLineEdit* Show(CSyncWizPairing& page) {
    Wizard();
    if (!WaitUntil([this] { return App()->SyncDriver() != nullptr && App()->SyncDriverIdle(); }))
      return nullptr;
    page.resize(420, 200);
    page.show();
    if (!QTest::qWaitForWindowExposed(&page)) return nullptr;
    auto* field = page.findChild<QLineEdit*>(QStringLiteral("pairingNumber"));
    if (field != nullptr) field->setFocus();
    return field;
  }
};

struct TypingCase {
  const char* name;
  const char* before;  // typed before the click
  double clickAt;      // where the click lands, as a part of the field's width
  const char* after;   // typed after it
  const char* shown;
  int32_t collected;
};

TEST_F(PairingPageTest, EveryDigitTypedIsKeptAfterAClickIntoTheFieldsEmptyPart) {
  const TypingCase cases[] = {
      {"click at the far right", "12", 0.98, "34", "1234", 1234},
      {"click in the middle of the empty part", "12", 0.6, "34", "1234", 1234},
      {"click into an empty field", "", 0.9, "0042", "0042", 42},
      {"letters and signs are not taken", "1a-2", 0.98, " 3+4", "1234", 1234},
      {"no more digits than the number holds", "12345", 0.98, "678901", "123456789", 123456789},
  };
  CSyncWizPairing page;
  QLineEdit* field = Show(page);
  ASSERT_NE(field, nullptr);
  for (const TypingCase& c : cases) {
    SCOPED_TRACE(c.name);
    page.Load(SyncDriver());
    ASSERT_TRUE(field->text().isEmpty());
    QTest::keyClicks(field, QString::fromLatin1(c.before));
    const QPoint click(static_cast<int>(field->width() * c.clickAt), field->height() / 2);
    QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, click);
    QTest::keyClicks(field, QString::fromLatin1(c.after));
    EXPECT_EQ(field->text().toStdString(), c.shown);
    page.Collect(SyncDriver());
    EXPECT_EQ(SyncDriver().pairingNumber, c.collected);
  }
}

}  // namespace
