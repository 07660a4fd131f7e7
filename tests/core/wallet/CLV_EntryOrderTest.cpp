// Sorting the entry lists on keys and skipping lists already in order, held to the comparators'
// two stable merge sorts (title, then the field), which stay available as the reference.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "WalletTestSupport.h"
#include "support/ExceptionMatchers.h"
#include "wallet/CLV_Document.h"
#include "wallet/CLV_EntryOrder.h"

namespace {

using namespace std::string_literals;

// What one entry is made of; the notes carry its number, so that entries with equal texts can
// still be told apart in a resulting order.
struct EntryRecipe {
  std::string title, url, userName, category, password;
  uint32_t modified = 0, accessed = 0;
};

// Pieces whose combinations give ties, texts equal but for the case of A to Z, empty texts,
// letters that are not folded (é É ß), ASCII signs between Z and a, a character outside the
// Basic Multilingual Plane (its UTF-16 surrogates order below U+E000 and U+FF21 although its
// code point is higher) and invalid UTF-8 (read as U+FFFD).
const std::vector<std::string> kPieces = {"",
                                          "a",
                                          "A",
                                          "b",
                                          "B",
                                          "ab",
                                          "AB",
                                          "aB",
                                          "\xC3\xA9",
                                          "\xC3\x89",
                                          "\xC3\x9F",
                                          "z",
                                          "Z",
                                          "[",
                                          "_",
                                          "`",
                                          "~",
                                          "1",
                                          " ",
                                          "\xF0\x9F\x98\x80" /* U+1F600 */,
                                          "\xEF\xBC\xA1" /* U+FF21 */,
                                          "\xEE\x80\x80" /* U+E000 */,
                                          "\xFF",
                                          "\xC3"};
const std::vector<uint32_t> kDates = {0, 1, 2, 100, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};

EntryRecipe TitleAndCategory(const std::string& title, const std::string& category = "") {
  EntryRecipe recipe;
  recipe.title = title;
  recipe.category = category;
  return recipe;
}

std::string RandomText(std::mt19937& random) {
  std::string text;
  const uint32_t pieces = random() % 4;
  for (uint32_t i = 0; i < pieces; ++i) text += kPieces[random() % kPieces.size()];
  return text;
}

EntryRecipe RandomRecipe(std::mt19937& random) {
  return {RandomText(random),
          RandomText(random),
          RandomText(random),
          RandomText(random),
          RandomText(random),
          kDates[random() % kDates.size()],
          kDates[random() % kDates.size()]};
}

void AddRecipe(CLV_Document& document, const EntryRecipe& recipe, size_t number) {
  auto entry = std::make_unique<CLV_PasswordData>();
  entry->SetField(kLVFieldTitle, CLV_String(recipe.title));
  entry->SetField(kLVFieldURL, CLV_String(recipe.url));
  entry->SetField(kLVFieldUserName, CLV_String(recipe.userName));
  entry->SetField(kLVFieldCategory, CLV_String(recipe.category));
  entry->SetField(kLVFieldPassword, CLV_String(recipe.password));
  entry->SetField(kLVFieldNotes, CLV_String(std::to_string(number)));
  entry->SetModified(recipe.modified);
  entry->SetAccessed(recipe.accessed);
  document.AddEntry(std::move(entry));
}

void Fill(CLV_Document& document, const std::vector<EntryRecipe>& recipes) {
  for (size_t i = 0; i < recipes.size(); ++i) AddRecipe(document, recipes[i], i);
}

std::vector<std::string> Numbers(const CLV_Array<CLV_PasswordData>& entries) {
  std::vector<std::string> numbers;
  for (const CLV_PasswordData* entry : entries) numbers.push_back(entry->Notes().ToStdString());
  return numbers;
}

// Two documents with the same entries in the same order and the same shown list: one sorted by
// SortEntries, the other by the comparators alone.
struct SortedPair {
  CLV_Document fast;
  CLV_Document reference;

  SortedPair(const std::vector<EntryRecipe>& recipes, int32_t field, bool descending,
             const std::string& shown) {
    for (CLV_Document* document : {&fast, &reference}) {
      Fill(*document, recipes);
      // A search gives a shown list that is not the all-entries list.
      if (!shown.empty()) document->SearchText(CLV_String(shown), false);
      document->SetSortSetting(field, descending);
    }
    fast.SortEntries();
    reference.SortEntriesWithComparators();
  }
};

class EntryOrder : public lvtest::WalletTest {};

TEST_F(EntryOrder, KeySortGivesTheComparatorsOrderForEveryFieldAndDirection) {
  std::mt19937 random(20261213);
  for (int round = 0; round < 40; ++round) {
    std::vector<EntryRecipe> recipes(random() % 120);
    for (EntryRecipe& recipe : recipes) recipe = RandomRecipe(random);
    // Beyond about 16 entries the sort partitions; keep some lists that long.
    while (round % 10 == 0 && recipes.size() < 800) recipes.push_back(RandomRecipe(random));
    for (int32_t field = kLVSortTitle; field <= kLVSortAccessed; ++field) {
      for (const bool descending : {false, true}) {
        for (const std::string& shown : {""s, "a"s}) {
          const SortedPair pair(recipes, field, descending, shown);
          ASSERT_EQ(Numbers(pair.fast.AllEntries()), Numbers(pair.reference.AllEntries()))
              << "round " << round << ", field " << field << (descending ? " descending" : "");
          ASSERT_EQ(Numbers(pair.fast.ShownEntries()), Numbers(pair.reference.ShownEntries()))
              << "round " << round << ", field " << field << (descending ? " descending" : "");
        }
      }
    }
  }
}

// The document keeps the all-entries list's keys from one sort to the next: every change of an
// entry between two sorts (a text, a date, an entry added or deleted) has to reach the next one.
TEST_F(EntryOrder, SortsOneAfterAnotherGiveTheComparatorsOrderWhateverChangedBetween) {
  std::mt19937 random(20261214);
  const std::vector<int32_t> textFields = {kLVFieldTitle, kLVFieldURL, kLVFieldUserName, kLVFieldCategory,
                                           kLVFieldPassword};
  for (int round = 0; round < 12; ++round) {
    std::vector<EntryRecipe> recipes(20 + random() % 180);
    for (EntryRecipe& recipe : recipes) recipe = RandomRecipe(random);
    CLV_Document fast;
    CLV_Document reference;
    size_t made = recipes.size();
    for (CLV_Document* document : {&fast, &reference}) Fill(*document, recipes);
    for (int step = 0; step < 40; ++step) {
      // Both documents hold their entries in the same order: the same place is the same entry.
      const uint32_t at = static_cast<uint32_t>(random() % fast.AllEntries().Count());
      const uint32_t change = random() % 8;
      const int32_t textField = textFields[random() % textFields.size()];
      const std::string text = RandomText(random);
      const uint32_t date = kDates[random() % kDates.size()];
      const EntryRecipe added = RandomRecipe(random);
      const bool search = random() % 4 == 0;
      for (CLV_Document* document : {&fast, &reference}) {
        CLV_PasswordData& entry = *document->AllEntries()[at];
        switch (change) {
          case 0:
            entry.SetField(textField, CLV_String(text));
            break;
          case 1:
            entry.SetModified(date);
            break;
          case 2:
            entry.SetAccessed(date);
            break;
          case 3:
            AddRecipe(*document, added, made);
            break;
          case 4:
            if (document->AllEntries().Count() > 1) document->DeleteEntry(&entry);
            break;
          default:  // no change: the kept keys are the ones to sort
            break;
        }
        if (search) {
          document->SearchText(CLV_String("a"), false);
        } else if (change % 2 == 0) {
          document->ShowAll();
        }
      }
      if (change == 3) ++made;
      const auto field = static_cast<int32_t>(kLVSortTitle + random() % (kLVSortAccessed - kLVSortTitle + 1));
      const bool descending = random() % 2 == 0;
      fast.SetSortSetting(field, descending);
      reference.SetSortSetting(field, descending);
      fast.SortEntries();
      reference.SortEntriesWithComparators();
      ASSERT_EQ(Numbers(fast.AllEntries()), Numbers(reference.AllEntries()))
          << "round " << round << ", step " << step << ", change " << change << ", field " << field
          << (descending ? " descending" : "");
      ASSERT_EQ(Numbers(fast.ShownEntries()), Numbers(reference.ShownEntries()))
          << "round " << round << ", step " << step << ", change " << change << ", field " << field;
    }
  }
}

// A change of direction alone turns the runs of equal keys around, each run keeping its order:
// lists of many equal keys, sorted by each field one way and back, with no change between.
TEST_F(EntryOrder, ChangesOfDirectionAloneGiveTheComparatorsOrder) {
  std::mt19937 random(5);
  for (int round = 0; round < 10; ++round) {
    std::vector<EntryRecipe> recipes(30 + random() % 200);
    for (EntryRecipe& recipe : recipes) recipe = RandomRecipe(random);
    for (int32_t field = kLVSortTitle; field <= kLVSortAccessed; ++field) {
      CLV_Document fast;
      CLV_Document reference;
      for (CLV_Document* document : {&fast, &reference}) Fill(*document, recipes);
      for (const bool descending : {false, true, false, false, true, true, false}) {
        fast.SetSortSetting(field, descending);
        reference.SetSortSetting(field, descending);
        fast.SortEntries();
        reference.SortEntriesWithComparators();
        ASSERT_EQ(Numbers(fast.AllEntries()), Numbers(reference.AllEntries()))
            << "round " << round << ", field " << field << (descending ? " descending" : "");
        ASSERT_EQ(Numbers(fast.ShownEntries()), Numbers(reference.ShownEntries()))
            << "round " << round << ", field " << field << (descending ? " descending" : "");
      }
    }
  }
}

// A change of direction leaves the kept keys where they are and turns the list's runs around:
// every sort after it (back again, another field whose keys are kept or have to be made, the
// titles, a list changed or searched in between) has to find its way from that order.
TEST_F(EntryOrder, ChangesOfDirectionMixedWithOtherSortsAndChangesGiveTheComparatorsOrder) {
  std::mt19937 random(20261215);
  for (int round = 0; round < 12; ++round) {
    std::vector<EntryRecipe> recipes(20 + random() % 200);
    for (EntryRecipe& recipe : recipes) recipe = RandomRecipe(random);
    CLV_Document fast;
    CLV_Document reference;
    for (CLV_Document* document : {&fast, &reference}) Fill(*document, recipes);
    auto field = static_cast<int32_t>(kLVSortTitle + random() % (kLVSortAccessed - kLVSortTitle + 1));
    bool descending = false;
    size_t made = recipes.size();
    for (int step = 0; step < 60; ++step) {
      const uint32_t action = random() % 10;
      const uint32_t at = static_cast<uint32_t>(random() % fast.AllEntries().Count());
      const std::string text = RandomText(random);
      const EntryRecipe added = RandomRecipe(random);
      const auto otherField =
          static_cast<int32_t>(kLVSortTitle + random() % (kLVSortAccessed - kLVSortTitle + 1));
      const bool otherDirection = random() % 2 == 0;
      if (action < 5) {
        descending = !descending;
      } else if (action == 5) {
        field = otherField;
        descending = otherDirection;
      }
      for (CLV_Document* document : {&fast, &reference}) {
        switch (action) {
          case 6:
            document->AllEntries()[at]->SetField(kLVFieldTitle, CLV_String(text));
            document->ShowAll();
            break;
          case 7:
            AddRecipe(*document, added, made);
            document->ShowAll();
            break;
          case 8:
            document->SearchText(CLV_String("a"), false);
            break;
          case 9:
            document->ShowAll();
            break;
          default:  // only the sort setting changed, or nothing at all
            break;
        }
        document->SetSortSetting(field, descending);
      }
      if (action == 7) ++made;
      fast.SortEntries();
      reference.SortEntriesWithComparators();
      ASSERT_EQ(Numbers(fast.AllEntries()), Numbers(reference.AllEntries()))
          << "round " << round << ", step " << step << ", action " << action << ", field " << field
          << (descending ? " descending" : "");
      ASSERT_EQ(Numbers(fast.ShownEntries()), Numbers(reference.ShownEntries()))
          << "round " << round << ", step " << step << ", action " << action << ", field " << field;
    }
  }
}

// Titles of no unit above U+00FF are keyed sixteen units to a record, others eight: titles alike
// in their first fourteen to seventeen units, the highest narrow unit (U+00FF) beside the lowest
// wide one (U+0100), with and without a wide title in the same list.
TEST_F(EntryOrder, TitlesAlikeBeyondTheirKeyedUnitsSortAsTheComparatorsSortThem) {
  const std::vector<std::string> prefixes = {"mail 123456789", "mail 1234567890", "mail 12345678901",
                                             "MAIL 123456789012"};
  const std::vector<std::string> ends = {"",  "a",        "A",        "b",        "ab",       "a b",
                                         "~", "\xC3\xA9", "\xC3\x89", "\xC3\x9F", "\xC3\xBF", "1"};
  std::vector<EntryRecipe> narrow;
  for (const std::string& prefix : prefixes) {
    for (const std::string& end : ends) narrow.push_back(TitleAndCategory(prefix + end, end));
  }
  std::vector<EntryRecipe> mixed = narrow;
  for (const std::string& prefix : prefixes) mixed.push_back(TitleAndCategory(prefix + "\xC4\x80"));
  std::mt19937 random(16);
  for (std::vector<EntryRecipe>* recipes : {&narrow, &mixed}) {
    for (int shuffle = 0; shuffle < 5; ++shuffle) {
      std::shuffle(recipes->begin(), recipes->end(), random);
      for (const int32_t field : {kLVSortTitle, kLVSortCategory}) {
        for (const bool descending : {false, true}) {
          const SortedPair pair(*recipes, field, descending, "");
          ASSERT_EQ(Numbers(pair.fast.AllEntries()), Numbers(pair.reference.AllEntries()))
              << (recipes == &mixed ? "mixed" : "narrow") << ", field " << field
              << (descending ? " descending" : "");
        }
      }
    }
  }
}

TEST_F(EntryOrder, EqualKeysEndInTitleOrderThenInTheOrderTheyHad) {
  // Three entries share category and title but for case; two of them are fully equal.
  const std::vector<EntryRecipe> recipes = {
      TitleAndCategory("beta", "Bank"), TitleAndCategory("Alpha", "bank"), TitleAndCategory("alpha", "Bank"),
      TitleAndCategory("", "bank"),     TitleAndCategory("beta", "BANK"),  TitleAndCategory("x")};
  struct Case {
    bool descending;
    std::vector<std::string> expected;
  };
  for (const Case& c :
       {Case{false, {"1", "2", "0", "4", "3", "5"}}, Case{true, {"5", "3", "0", "4", "1", "2"}}}) {
    const SortedPair pair(recipes, kLVSortCategory, c.descending, "");
    EXPECT_EQ(Numbers(pair.fast.AllEntries()), c.expected);
    EXPECT_EQ(Numbers(pair.reference.AllEntries()), c.expected);
  }
}

TEST_F(EntryOrder, OrderCheckAgreesWithWhatTheSortWouldMove) {
  std::mt19937 random(7);
  int inOrder = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<EntryRecipe> recipes(2 + random() % 12);
    for (EntryRecipe& recipe : recipes) recipe = RandomRecipe(random);
    const auto field = static_cast<int32_t>(kLVSortTitle + random() % 7);
    const bool descending = random() % 2 == 0;
    // The recipes in sorted order, then often with two of them swapped (still in order when
    // the two tie).
    CLV_Document sorter;
    Fill(sorter, recipes);
    sorter.SetSortSetting(field, descending);
    sorter.SortEntriesWithComparators();
    std::vector<EntryRecipe> arranged;
    for (const std::string& number : Numbers(sorter.AllEntries()))
      arranged.push_back(recipes[std::stoul(number)]);
    if (round % 3 != 0) std::swap(arranged[random() % (arranged.size() - 1)], arranged.back());

    CLV_Document document;
    Fill(document, arranged);
    document.SetSortSetting(field, descending);
    const bool checked = LVEntriesInSortOrder(document.AllEntries(), field, descending);
    const std::vector<std::string> before = Numbers(document.AllEntries());
    document.SortEntriesWithComparators();
    EXPECT_EQ(checked, before == Numbers(document.AllEntries())) << "round " << round << ", field " << field;
    inOrder += checked ? 1 : 0;
  }
  EXPECT_GT(inOrder, 100);  // both answers were put to the test
}

// CompareCaseInsensitive lets a text's end compare as a zero unit: "a" equals "a\0" and "a\0b",
// which differ from each other. Neighbours in order then say nothing about the whole list.
TEST_F(EntryOrder, TextsWithANulKeepTheComparatorsOrder) {
  const std::vector<std::vector<std::string>> arrangements = {
      {"a\0b"s, "a", "a\0"s}, {"a", "a\0b"s, "a\0"s}, {"a\0"s, "a", "a\0b"s, "b"}};
  for (const std::vector<std::string>& titles : arrangements) {
    std::vector<EntryRecipe> recipes;
    for (const std::string& title : titles) recipes.push_back(TitleAndCategory(title, title));
    for (const int32_t field : {kLVSortTitle, kLVSortCategory}) {
      CLV_Document document;
      Fill(document, recipes);
      EXPECT_FALSE(LVEntriesInSortOrder(document.AllEntries(), field, false));
      const SortedPair pair(recipes, field, false, "");
      EXPECT_EQ(Numbers(pair.fast.AllEntries()), Numbers(pair.reference.AllEntries()));
    }
  }
  // The neighbours of the first arrangement are in order, yet the merge sort moves "a\0" to the front.
  const SortedPair pair({TitleAndCategory("a\0b"s), TitleAndCategory("a"), TitleAndCategory("a\0"s)},
                        kLVSortTitle, false, "");
  EXPECT_EQ(Numbers(pair.fast.AllEntries()), (std::vector<std::string>{"2", "0", "1"}));
}

TEST_F(EntryOrder, AnUnknownSortFieldLeavesBothListsAsTheyAre) {
  CLV_Document document;
  Fill(document, {TitleAndCategory("b"), TitleAndCategory("a"), TitleAndCategory("c")});
  document.SetSortSetting(9, false);
  EXPECT_LV_THROW(document.SortEntries(), "unknown sort field id", "CLV_PasswordData::Compare");
  EXPECT_EQ(Numbers(document.AllEntries()), (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(Numbers(document.ShownEntries()), (std::vector<std::string>{"0", "1", "2"}));
}

TEST_F(EntryOrder, EncryptedEntriesSortByUUIDAsTheComparatorsSortThem) {
  CLV_Document plain;
  plain.SetPassword(CLV_String("pw"));
  std::mt19937 random(3);
  std::vector<EntryRecipe> recipes(200);
  for (EntryRecipe& recipe : recipes) recipe = RandomRecipe(random);
  Fill(plain, recipes);
  CLV_MemoryBlock file;
  plain.WriteToBlock(file);
  for (const bool descending : {false, true}) {
    CLV_Document fast(true);
    CLV_Document reference(true);
    std::vector<std::vector<std::string>> orders;
    for (CLV_Document* document : {&fast, &reference}) {
      ASSERT_EQ(document->ReadFromBlock(file), 0);
      document->ShowAll();
      document->SetSortSetting(kLVSortUserName, descending);
    }
    fast.SortEntries();
    reference.SortEntriesWithComparators();
    for (CLV_Document* document : {&fast, &reference}) {
      std::vector<std::string> uuids;
      for (const CLV_PasswordData* entry : document->AllEntries())
        uuids.push_back(entry->UUID().ToStdString());
      orders.push_back(uuids);
    }
    EXPECT_EQ(orders[0], orders[1]);
    EXPECT_TRUE(std::is_sorted(
        orders[0].begin(), orders[0].end(),
        [&](const std::string& a, const std::string& b) { return descending ? b < a : a < b; }));
  }
}

// A wallet as a save leaves it but for one pair of neighbours swapped (or the first and the last),
// read and sorted as the programs open it: the read compares each entry with the one before it as
// it comes, and the sort trusts that answer, so a read that wrongly took the list for sorted
// leaves the pair where it is. Changes between the read and the sort (the direction, a title)
// must reach the sort as well.
TEST_F(EntryOrder, AWalletReadAlmostInOrderEndsAsTheComparatorsSortIt) {
  const auto titles = [](std::vector<std::string> texts) {
    std::vector<EntryRecipe> recipes;
    for (const std::string& text : texts) recipes.push_back(TitleAndCategory(text));
    return recipes;
  };
  std::vector<EntryRecipe> byCategory;
  for (const char* category : {"mail", "Mail", "bank", "", "\xC3\xA9t\xC3\xA9", "mail"})
    for (const char* title : {"b", "A", "a"}) byCategory.push_back(TitleAndCategory(title, category));
  std::vector<EntryRecipe> byDate = titles({"x", "y", "X", "z", "x", "w"});
  for (size_t i = 0; i < byDate.size(); ++i) byDate[i].modified = kDates[i % 3];
  struct Case {
    const char* name;
    std::vector<EntryRecipe> recipes;
    int32_t field;
    bool descending;
  };
  const std::vector<Case> cases = {
      {"titles", titles({"delta", "Alpha", "charlie", "bravo", "echo", "alpha2", "foxtrot"}), kLVSortTitle,
       false},
      {"equal titles", titles({"same", "Same", "SAME", "same", "other", "same"}), kLVSortTitle, false},
      {"non-ASCII titles",
       titles({"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", "zebra", "\xC3\x9F", "\xF0\x9F\x98\x80",
               "\xEF\xBC\xA1", "\xEE\x80\x80", "", "\xFF"}),
       kLVSortTitle, false},
      {"titles descending", titles({"delta", "Alpha", "charlie", "bravo", "echo", "", "same", "Same"}),
       kLVSortTitle, true},
      {"category", byCategory, kLVSortCategory, false},
      {"category descending", byCategory, kLVSortCategory, true},
      {"modified descending", byDate, kLVSortModified, true},
  };
  enum class Between { kNothing, kOtherDirection, kTitleChanged };
  for (const Case& c : cases) {
    CLV_Document sorter;
    Fill(sorter, c.recipes);
    sorter.SetSortSetting(c.field, c.descending);
    sorter.SortEntriesWithComparators();
    std::vector<EntryRecipe> sorted;
    for (const std::string& number : Numbers(sorter.AllEntries()))
      sorted.push_back(c.recipes[std::stoul(number)]);
    const size_t n = sorted.size();
    // Which two places trade entries; (0, 0) leaves the wallet in order.
    std::vector<std::pair<size_t, size_t>> swaps = {{0, 0}, {0, n - 1}};
    for (size_t i = 0; i + 1 < n; ++i) swaps.emplace_back(i, i + 1);
    for (const auto& [first, second] : swaps) {
      for (const Between between : {Between::kNothing, Between::kOtherDirection, Between::kTitleChanged}) {
        std::vector<EntryRecipe> stored = sorted;
        std::swap(stored[first], stored[second]);
        CLV_Document writer;
        writer.SetPassword(CLV_String("pw"));
        Fill(writer, stored);
        writer.SetSortSetting(c.field, c.descending);
        CLV_MemoryBlock file;
        writer.WriteToBlock(file);

        // Made first: entries made after the read would count as a change since it.
        CLV_Document reference;
        Fill(reference, stored);
        reference.SetSortSetting(c.field, c.descending);
        CLV_Document opened;
        opened.SetPassword(CLV_String("pw"));
        ASSERT_EQ(opened.ReadFromBlock(file), 0);
        opened.ShowAll();
        for (CLV_Document* document : {&opened, &reference}) {
          if (between == Between::kOtherDirection) document->SetSortSetting(c.field, !c.descending);
          if (between == Between::kTitleChanged)
            document->AllEntries()[n / 2]->SetField(kLVFieldTitle, CLV_String("\xC3\xA9 moved"));
        }
        opened.SortEntries();
        reference.SortEntriesWithComparators();
        const std::string where = std::string(c.name) + ", places " + std::to_string(first) + " and " +
                                  std::to_string(second) + ", change " +
                                  std::to_string(static_cast<int>(between));
        EXPECT_EQ(Numbers(opened.AllEntries()), Numbers(reference.AllEntries())) << where;
        EXPECT_EQ(Numbers(opened.ShownEntries()), Numbers(reference.AllEntries())) << where;
      }
    }
  }
}

class CountedEntry : public CLV_PasswordData {
 public:
  explicit CountedEntry(int* destroyed) : destroyed_(destroyed) {}
  ~CountedEntry() override { ++*destroyed_; }

 private:
  int* destroyed_;
};

// A document lets go of its entries in memory order, not in the sorted lists' order: each entry
// still goes exactly once, and one held elsewhere lives on without the document.
TEST_F(EntryOrder, ASortedDocumentFreesEachEntryOnce) {
  int destroyed = 0;
  CLV_Array<CLV_PasswordData> kept;
  {
    CLV_Document document;
    for (int i = 0; i < 50; ++i) {
      auto entry = std::make_unique<CountedEntry>(&destroyed);
      entry->SetField(kLVFieldTitle, CLV_String(std::to_string((i * 37) % 50)));
      document.AddEntry(std::move(entry));
    }
    document.SortEntries();
    document.SearchText(CLV_String("1"), false);
    kept.AddObject(document.AllEntries()[7]);
  }
  EXPECT_EQ(destroyed, 49);
  ASSERT_EQ(kept.Count(), 1u);
  EXPECT_EQ(kept[0]->Document(), nullptr);
  EXPECT_EQ(kept[0]->RetainCount(), 1);
  kept.RemoveAllObjects();
  EXPECT_EQ(destroyed, 50);
}

}  // namespace
