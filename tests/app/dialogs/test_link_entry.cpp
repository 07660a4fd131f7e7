// The link dialog over a real wallet: it offers the entries the wallet shows (after a search,
// only the matches), by their stored titles, never the entry being edited, and returns the entry
// picked with OK, a double click or the keyboard.

#include <gtest/gtest.h>

#include <QListView>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "DialogTest.h"
#include "WalletFiles.h"
#include "framework/CLVCommandIds.h"
#include "framework/CLVStrings.h"
#include "ui/CLinkEntryDlg.h"
#include "ui/LVStringIds.h"
#include "ui/SecureText.h"
#include "wallet/CLV_Document.h"
#include "wallet/CLV_PasswordData.h"

namespace {

// Title, user name, password, address, category.
const std::vector<WalletEntrySpec> kEntries = {
    {"Mail", "me@example.org", "m41l-pass", "", "Personal"},
    {"bank", "customer-17", "b4nk-pass", "", "Finance"},
    {"Alpha Shop", "[:Mail:]", "[:bank:]", "", "Shopping"},
    {"[:Mail:]", "title that looks like a reference", "x", "", "Personal"},
    {"Gym", "member", "12345", "", "Personal"},
    {"", "an entry without a title", "y", "", "Personal"},
};

QListView* List(QWidget* modal) {
  return modal->findChild<QListView*>(QString::number(CLinkEntryDlg::kEntryList));
}

QStringList ListedTitles(QListView* list) {
  QStringList titles;
  for (int row = 0; row < list->model()->rowCount(); ++row)
    titles.append(list->model()->index(row, 0).data().toString());
  return titles;
}

// A double click as the mouse makes it: a click, then the second press that is the double
// click, then its release.
void DoubleClick(QListView* list, const QPoint& at) {
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

class LinkEntryTest : public DialogTest {
 protected:
  void SetUp() override { wallet_ = ReadBackWallet("link test", kEntries); }

  CLV_PasswordData* Entry(const char* title) const {
    return wallet_->FindEntryByTitle(CLV_String(std::string(title)));
  }
  // The titles of the wallet's shown entries in their order, but for one.
  QStringList ShownTitlesWithout(const CLV_PasswordData* leftOut) const {
    QStringList titles;
    for (CLV_PasswordData* entry : wallet_->ShownEntries())
      if (entry != leftOut) titles.append(LVQString(entry->Title()));
    return titles;
  }

  std::unique_ptr<CLV_Document> wallet_;
};

}  // namespace

TEST_F(LinkEntryTest, ListsTheShownEntriesByTitleWithoutTheEditedOne) {
  struct Case {
    const char* search;  // empty: every entry shown
    const char* edited;  // null: no entry is being edited (a new one)
    QStringList expected;
  };
  const Case cases[] = {
      {"", nullptr, {"", "Alpha Shop", "bank", "Gym", "Mail", "[:Mail:]"}},
      {"", "bank", {"", "Alpha Shop", "Gym", "Mail", "[:Mail:]"}},
      {"personal", nullptr, {"", "Gym", "Mail", "[:Mail:]"}},
      {"personal", "Gym", {"", "Mail", "[:Mail:]"}},
      // The edited entry is not shown by the search: nothing else is left out.
      {"personal", "bank", {"", "Gym", "Mail", "[:Mail:]"}},
      {"b4nk", "bank", {}},
      {"nothing matches this", nullptr, {}},
  };
  for (const Case& c : cases) {
    ModalDriver& driver = NewDriver();
    if (*c.search != '\0')
      wallet_->SearchText(CLV_String(std::string(c.search)), false);
    else
      wallet_->ShowAll();
    CLV_PasswordData* edited = c.edited != nullptr ? Entry(c.edited) : nullptr;
    CLinkEntryDlg dialog(*wallet_, edited);
    QStringList titles;
    std::vector<CLV_PasswordData*> carried;
    QString caption;
    driver.Expect([&](QWidget* modal) {
      caption = modal->windowTitle();
      QListView* list = List(modal);
      titles = ListedTitles(list);
      for (int row = 0; row < list->model()->rowCount(); ++row)
        carried.push_back(static_cast<CLV_PasswordData*>(
            list->model()->index(row, 0).data(CLVLinkEntryModel::kEntryRole).value<void*>()));
      ModalDriver::PressCancel(modal);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(caption, LVString(IDS_LINK_ENTRY_CAPTION));
    // The list follows the wallet's shown order; as a set it is what the search should give.
    EXPECT_EQ(titles, ShownTitlesWithout(edited)) << c.search;
    QStringList sorted = titles;
    sorted.sort(Qt::CaseInsensitive);
    QStringList expected = c.expected;
    expected.sort(Qt::CaseInsensitive);
    EXPECT_EQ(sorted, expected) << c.search << " / " << (c.edited != nullptr ? c.edited : "(none)");
    // Each row carries its own entry, never the edited one.
    ASSERT_EQ(carried.size(), static_cast<size_t>(titles.size()));
    for (size_t i = 0; i < carried.size(); ++i) {
      ASSERT_NE(carried[i], nullptr);
      EXPECT_NE(carried[i], edited);
      EXPECT_EQ(LVQString(carried[i]->Title()), titles[static_cast<int>(i)]);
    }
    EXPECT_EQ(dialog.SelectedEntry(), nullptr);
  }
}

TEST_F(LinkEntryTest, ReturnsTheEntryPickedWithOkDoubleClickOrKeyboard) {
  enum class Pick {
    kSelectAndOk,
    kDoubleClick,
    kKeyboard,
    kSelectAndCancel,
    kNothingAndOk,
    kDoubleClickBelowRows
  };
  struct Case {
    const char* name;
    Pick pick;
    const char* title;  // the row acted on; null where no row is
    int result;
    const char* expected;  // the returned entry's title; null for none
  };
  const Case cases[] = {
      {"OK", Pick::kSelectAndOk, "Gym", IDOK, "Gym"},
      {"OK on the reference-like title", Pick::kSelectAndOk, "[:Mail:]", IDOK, "[:Mail:]"},
      {"double click", Pick::kDoubleClick, "Mail", IDOK, "Mail"},
      {"keyboard", Pick::kKeyboard, nullptr, IDOK, nullptr},  // expected: the list's second row
      {"cancel", Pick::kSelectAndCancel, "Gym", IDCANCEL, nullptr},
      {"nothing selected", Pick::kNothingAndOk, nullptr, IDOK, nullptr},
      {"double click on no row", Pick::kDoubleClickBelowRows, nullptr, IDOK, nullptr},
  };
  wallet_->SearchText(CLV_String("personal"), false);
  CLV_PasswordData* edited = Entry("Alpha Shop");
  for (const Case& c : cases) {
    ModalDriver& driver = NewDriver();
    CLinkEntryDlg dialog(*wallet_, edited);
    QString secondRow;
    driver.Expect([&](QWidget* modal) {
      QListView* list = List(modal);
      const QStringList titles = ListedTitles(list);
      secondRow = titles.value(1);
      const QModelIndex row =
          c.title != nullptr
              ? list->model()->index(static_cast<int>(titles.indexOf(QString::fromUtf8(c.title))), 0)
              : QModelIndex();
      switch (c.pick) {
        case Pick::kSelectAndOk:
        case Pick::kSelectAndCancel:
          QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(row).center());
          if (c.pick == Pick::kSelectAndOk)
            ModalDriver::PressOk(modal);
          else
            ModalDriver::PressCancel(modal);
          break;
        case Pick::kDoubleClick:
          DoubleClick(list, list->visualRect(row).center());
          // Left up by a double click that did nothing: the case fails on the result.
          if (modal->isVisible()) ModalDriver::PressCancel(modal);
          break;
        case Pick::kKeyboard:
          // The caret starts on the first row without selecting it; Down selects the second.
          QTest::keyClick(list, Qt::Key_Down);
          QTest::keyClick(list, Qt::Key_Return);
          break;
        case Pick::kNothingAndOk:
          ModalDriver::PressOk(modal);
          break;
        case Pick::kDoubleClickBelowRows: {
          const QModelIndex last = list->model()->index(list->model()->rowCount() - 1, 0);
          const QPoint below(list->visualRect(last).center().x(), list->visualRect(last).bottom() + 20);
          DoubleClick(list, below);
          // Still up: nothing was picked; the user then presses OK.
          if (modal->isVisible()) ModalDriver::PressOk(modal);
          break;
        }
      }
    });
    EXPECT_EQ(dialog.DoModal(), c.result) << c.name;
    const QString expected = c.pick == Pick::kKeyboard ? secondRow : QString::fromUtf8(c.expected);
    if (c.expected == nullptr && c.pick != Pick::kKeyboard) {
      EXPECT_EQ(dialog.SelectedEntry(), nullptr) << c.name;
    } else {
      ASSERT_NE(dialog.SelectedEntry(), nullptr) << c.name;
      EXPECT_EQ(LVQString(dialog.SelectedEntry()->Title()), expected) << c.name;
      EXPECT_EQ(dialog.SelectedEntry(), wallet_->FindEntryByTitle(dialog.SelectedEntry()->Title()));
    }
    EXPECT_TRUE(driver.Unexpected().empty()) << c.name;
  }
}

TEST_F(LinkEntryTest, ThePickedEntryOutlivesItsRemovalFromTheWalletWhileTheDialogLives) {
  ModalDriver& driver = NewDriver();
  CLinkEntryDlg dialog(*wallet_, nullptr);
  driver.Expect([](QWidget* modal) {
    QListView* list = List(modal);
    const int row = static_cast<int>(ListedTitles(list).indexOf(QStringLiteral("Gym")));
    list->setCurrentIndex(list->model()->index(row, 0));
    ModalDriver::PressOk(modal);
  });
  ASSERT_EQ(dialog.DoModal(), IDOK);
  ASSERT_NE(dialog.SelectedEntry(), nullptr);
  // Another window deletes the entry before the caller reads it: the dialog still holds it.
  wallet_->DeleteEntry(Entry("Gym"));
  EXPECT_EQ(Entry("Gym"), nullptr);
  EXPECT_EQ(LVQString(dialog.SelectedEntry()->Title()), QStringLiteral("Gym"));
  EXPECT_EQ(LVQString(dialog.SelectedEntry()->Field(kLVFieldUserName)), QStringLiteral("member"));
}

// Titles with accents over capitals ("Ärger", "Émile") are drawn whole: each row is taller than the
// ink of such letters, so that no accent touches the row above.
TEST_F(LinkEntryTest, AccentsOverCapitalsHaveRoomInTheirRow) {
  const std::unique_ptr<CLV_Document> wallet = ReadBackWallet(
      "accents", {{"Ärger", "a", "x", "", ""}, {"Émile", "e", "y", "", ""}, {"Åsa", "s", "z", "", ""}});
  CLinkEntryDlg dialog(*wallet, nullptr);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QListView* list = List(&dialog);
  ASSERT_NE(list, nullptr);
  const QFontMetrics metrics(list->font());
  // How far the accents reach above the line's top (its ascent), as the text is drawn centred.
  const int inkTop = metrics.tightBoundingRect(QStringLiteral("ÄÉÅ")).top();
  for (int row = 0; row < list->model()->rowCount(); ++row) {
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    const int baseline = (rect.height() - metrics.height()) / 2 + metrics.ascent();
    EXPECT_GE(baseline + inkTop, 2) << "row " << row << ": the accents touch the row above";
  }
}
