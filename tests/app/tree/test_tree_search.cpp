// The entry list after search keystrokes: whatever is typed, and whatever changed in the wallet
// in between (entries edited, added, deleted, re-sorted, rows expanded), the rows the list shows
// after its rebuild are exactly the entries that the plain field-by-field search finds, in the
// wallet's order; and the rebuild after a keystroke still sorts a wallet that some change put
// out of order since the last rebuild.

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QTest>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BundleTest.h"
#include "ui/CLVEntryTreeModel.h"
#include "ui/CLVTreeView.h"
#include "wallet/CLV_Document.h"
#include "wallet/CLV_PasswordData.h"

namespace {

// Pieces of texts: ASCII letters of both cases, accented letters of both cases, a character
// outside the basic plane, a zero byte and malformed UTF-8.
const std::vector<std::string> kPieces = {
    "a",    "A",    "b",           "B", "k", "K", "é", "É", "€", "🔑", " ", "ab", "Ab", std::string(1, '\0'),
    "\xC3", "\xFF", "\xED\xA0\x80"};

class TreeSearchTest : public BundleTest {
 protected:
  std::string Text(size_t maxPieces) {
    std::string text;
    const size_t n = Below(maxPieces + 1);
    for (size_t i = 0; i < n; ++i) text += kPieces[Below(kPieces.size())];
    return text;
  }
  size_t Below(size_t n) { return static_cast<size_t>(random_() % n); }

  void AddEntry() {
    auto entry = std::make_unique<CLV_PasswordData>();
    for (int32_t field = kLVFieldTitle; field <= kLVFieldNotes; ++field) {
      if (Below(3) != 0) entry->SetField(field, CLV_String(std::string_view(Text(4))));
    }
    wallet_.AddEntry(std::move(entry));
  }
  CLV_PasswordData* AnyEntry() {
    return wallet_.AllEntries()[static_cast<uint32_t>(Below(wallet_.AllEntries().Count()))];
  }

  std::vector<const CLV_PasswordData*> Rows() const {
    std::vector<const CLV_PasswordData*> rows;
    for (int row = 0; row < view_.EntryModel()->EntryCount(); ++row)
      rows.push_back(view_.EntryModel()->EntryAt(row));
    return rows;
  }
  std::vector<const CLV_PasswordData*> AllInOrder() const {
    std::vector<const CLV_PasswordData*> all;
    for (const CLV_PasswordData* entry : wallet_.AllEntries()) all.push_back(entry);
    return all;
  }
  std::vector<const CLV_PasswordData*> PlainScan(const CLV_String& text) const {
    std::vector<const CLV_PasswordData*> found;
    for (const CLV_PasswordData* entry : wallet_.AllEntries()) {
      if (CLV_Document::MatchesText(*entry, text)) found.push_back(entry);
    }
    return found;
  }

  std::mt19937 random_{2026};
  CLV_Document wallet_;
  CLVTreeView view_;
};

TEST_F(TreeSearchTest, TheRowsAreWhatThePlainSearchFindsAfterEveryKeystroke) {
  wallet_.SetPassword(CLV_String("master"));
  for (int i = 0; i < 200; ++i) AddEntry();
  QAbstractItemModelTester tester(view_.EntryModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  view_.SetDocument(&wallet_);
  view_.resize(400, 300);
  view_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view_));

  std::string text;
  int narrowed = 0;
  for (int step = 0; step < 600; ++step) {
    const size_t action = Below(20);
    if (action < 8) {
      text += kPieces[Below(kPieces.size())];  // typing on
    } else if (action < 10) {
      if (!text.empty()) text.pop_back();  // backspace, also into the middle of a character
    } else if (action < 11) {
      text = Text(2);  // a new text, or none
    } else if (action < 14) {
      AnyEntry()->SetField(static_cast<int32_t>(1 + Below(9)), CLV_String(std::string_view(Text(4))));
    } else if (action < 15) {
      AddEntry();
    } else if (action < 16 && wallet_.AllEntries().Count() > 1) {
      wallet_.DeleteEntry(AnyEntry());
    } else if (action < 17) {
      wallet_.SetSortSetting(static_cast<int32_t>(1 + Below(5)), Below(2) == 0);
    } else if (action < 18 && view_.EntryModel()->EntryCount() > 0) {
      view_.Expand(view_.EntryModel()->EntryIndex(static_cast<int>(Below(view_.EntryModel()->EntryCount()))));
    } else {
      AnyEntry()->SetCategoryText(CLV_String(std::string_view(Text(2))));
    }
    // What the window does on a change of the search box's text, then on its timer.
    const CLV_String searched{std::string_view(text)};
    if (text.empty()) {
      wallet_.ShowAll();
    } else {
      wallet_.SearchText(searched, false);
      if (wallet_.LastTextSearch().LastSearchNarrowed()) ++narrowed;
    }
    view_.RebuildList();
    const auto expected = text.empty() ? AllInOrder() : PlainScan(searched);
    ASSERT_EQ(Rows(), expected) << "step " << step;
    ASSERT_EQ(wallet_.ShownEntries().Count(), expected.size());
  }
  EXPECT_GT(narrowed, 10);
}

// A change between two rebuilds that puts the all-entries list out of order, while the shown
// list (one entry) is in order whatever happens.
struct OrderChange {
  const char* name;
  int32_t sortField;
  std::function<void(CLV_Document&, CLV_PasswordData& two)> apply;
  std::vector<std::string> sortedAfter;
};

class RebuildAfterAChange : public BundleTest, public ::testing::WithParamInterface<OrderChange> {};

TEST_P(RebuildAfterAChange, TheAllEntriesListIsSortedAgain) {
  CLV_Document wallet;
  CLVTreeView view;
  const char* titles[] = {"one", "two", "three", "four"};
  for (uint32_t i = 0; i < 4; ++i) {
    auto entry = std::make_unique<CLV_PasswordData>();
    entry->SetField(kLVFieldTitle, CLV_String(titles[i]));
    entry->SetModified(100 + i);
    entry->SetAccessed(200 + i);
    wallet.AddEntry(std::move(entry));
  }
  wallet.SetSortSetting(GetParam().sortField, false);
  view.SetDocument(&wallet);
  view.RebuildList();
  wallet.SearchText(CLV_String("one"), false);
  view.RebuildList();

  GetParam().apply(wallet, *wallet.FindEntryByTitle(CLV_String("two")));
  wallet.SearchText(CLV_String("one"), false);
  view.RebuildList();
  std::vector<std::string> all;
  for (const CLV_PasswordData* entry : wallet.AllEntries()) all.push_back(entry->Title().ToStdString());
  EXPECT_EQ(all, GetParam().sortedAfter);
  ASSERT_EQ(view.EntryModel()->EntryCount(), 1);
  EXPECT_EQ(view.EntryModel()->EntryAt(0)->Title().ToStdString(), "one");
}

INSTANTIATE_TEST_SUITE_P(
    EveryChange, RebuildAfterAChange,
    ::testing::Values(OrderChange{"Title",
                                  kLVSortTitle,
                                  [](CLV_Document&, CLV_PasswordData& two) {
                                    two.SetField(kLVFieldTitle, CLV_String("a two"));
                                  },
                                  {"a two", "four", "one", "three"}},
                      OrderChange{"Modified",
                                  kLVSortModified,
                                  [](CLV_Document&, CLV_PasswordData& two) { two.SetModified(900); },
                                  {"one", "three", "four", "two"}},
                      OrderChange{"Touched",
                                  kLVSortModified,
                                  [](CLV_Document&, CLV_PasswordData& two) { two.TouchModified(); },
                                  {"one", "three", "four", "two"}},
                      OrderChange{"Accessed",
                                  kLVSortAccessed,
                                  [](CLV_Document&, CLV_PasswordData& two) { two.SetAccessed(900); },
                                  {"one", "three", "four", "two"}},
                      OrderChange{"ListChangedDirectly",
                                  kLVSortTitle,
                                  [](CLV_Document& wallet, CLV_PasswordData&) {
                                    // The merge may reorder the list itself; no entry changes.
                                    CLV_Ref<CLV_PasswordData> first(wallet.AllEntries()[0]);
                                    wallet.AllEntries().RemoveObjectAtIndex(0);
                                    wallet.AllEntries().AddObject(first.Get());
                                  },
                                  {"four", "one", "three", "two"}}),
    [](const ::testing::TestParamInfo<OrderChange>& change) { return std::string(change.param.name); });

TEST_F(TreeSearchTest, AShownListOutOfOrderIsSortedThoughTheWalletIsInOrder) {
  for (const char* title : {"one", "two", "three", "four"}) {
    auto entry = std::make_unique<CLV_PasswordData>();
    entry->SetField(kLVFieldTitle, CLV_String(title));
    wallet_.AddEntry(std::move(entry));
  }
  view_.SetDocument(&wallet_);
  view_.RebuildList();
  // Another part of the program shows the entries in an order of its own.
  std::vector<CLV_PasswordData*> reversed;
  for (CLV_PasswordData* entry : wallet_.ShownEntries()) reversed.insert(reversed.begin(), entry);
  wallet_.ShownEntries().RemoveAllObjects();
  for (CLV_PasswordData* entry : reversed) wallet_.ShownEntries().AddObject(entry);
  view_.RebuildList();
  std::vector<std::string> rows;
  for (int row = 0; row < view_.EntryModel()->EntryCount(); ++row)
    rows.push_back(view_.EntryModel()->EntryAt(row)->Title().ToStdString());
  EXPECT_EQ(rows, (std::vector<std::string>{"four", "one", "three", "two"}));
}

}  // namespace
