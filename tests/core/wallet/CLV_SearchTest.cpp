// Adding and deleting entries, the three kinds of search, sorting, the category list and the
// export's index groups.

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "WalletTestSupport.h"
#include "runtime/CLV_System.h"
#include "support/IndependentWallet.h"
#include "wallet/CLV_Categories.h"
#include "wallet/CLV_Document.h"
#include "wallet/CLV_OneIndex.h"
#include "wallet/CLV_WalletText.h"

namespace {

// Fixture for the search tests: each test starts from an empty CLV_Document, and its helpers add
// entries and read back titles in list order.
class Search : public lvtest::WalletTest {
 protected:
  // Add fills title, category and user name (empty by default), hands ownership to the document
  // and returns the raw pointer, which stays usable only while the document still holds the entry.
  CLV_PasswordData* Add(const std::string& title, const std::string& category = "",
                        const std::string& userName = "") {
    auto entry = std::make_unique<CLV_PasswordData>();
    entry->SetField(kLVFieldTitle, CLV_String(title));
    entry->SetField(kLVFieldCategory, CLV_String(category));
    entry->SetField(kLVFieldUserName, CLV_String(userName));
    // The pointer is taken before the move, since after std::move the unique_ptr is empty.
    CLV_PasswordData* raw = entry.get();
    document.AddEntry(std::move(entry));
    return raw;
  }

  // Titles lists the titles in the list's own order, so one EXPECT_EQ checks both membership and
  // order.
  static std::vector<std::string> Titles(const CLV_Array<CLV_PasswordData>& entries) {
    std::vector<std::string> titles;
    for (const CLV_PasswordData* entry : entries) titles.push_back(entry->Title().ToStdString());
    return titles;
  }

  CLV_Document document;
};

// AddEntry replaces the UUID the entry came with by a new 36-character one, sets the entry's
// owner, and both lists retain it while no deletion is recorded.
TEST_F(Search, AddingGivesAFreshIdentity) {
  auto pasted = std::make_unique<CLV_PasswordData>();
  pasted->SetUUID(CLV_String("SAME-AS-THE-ORIGINAL"));
  CLV_PasswordData* entry = pasted.get();
  document.AddEntry(std::move(pasted));
  EXPECT_NE(entry->UUID().ToStdString(), "SAME-AS-THE-ORIGINAL");
  EXPECT_EQ(entry->UUID().Length(), 36u);
  EXPECT_EQ(entry->Document(), &document);
  EXPECT_EQ(entry->RetainCount(), 2);  // shown and all
  EXPECT_EQ(document.ShownEntries().Count(), 1u);
  EXPECT_EQ(document.AllEntries().Count(), 1u);
  EXPECT_EQ(document.Deletions().Count(), 0u);
}

// Both wallets must end with the same entries, the same shown list and the same deletion records
// in the same order, whichever way the entries were deleted.
TEST_F(Search, DeletingManyAtOnceEqualsDeletingEachInTurn) {
  // Two identical wallets (the second a deep copy); one deletes entry by entry, the other at once.
  document.SetPassword(CLV_String("pw"));
  for (int i = 0; i < 40; ++i) Add("Entry " + std::to_string(i));
  document.SearchText(CLV_String("1"), false);  // the shown list differs from all entries
  CLV_Document copy(document);
  std::vector<CLV_PasswordData*> mine;
  std::vector<CLV_PasswordData*> theirs;
  // Every third index of 40 entries (0, 3, …, 39) gives 14 entries, which is the deletion count
  // checked below.
  for (uint32_t i = 0; i < document.AllEntries().Count(); i += 3) {
    mine.push_back(document.AllEntries()[i]);
    // The same index picks the matching entry only because the copy keeps the order of AllEntries.
    theirs.push_back(copy.AllEntries()[i]);
  }
  std::reverse(mine.begin(), mine.end());  // any order
  std::reverse(theirs.begin(), theirs.end());
  for (CLV_PasswordData* entry : mine) document.DeleteEntry(entry);
  copy.DeleteEntries(theirs);

  auto titles = [](const CLV_Array<CLV_PasswordData>& list) {
    std::vector<std::string> result;
    for (const CLV_PasswordData* entry : list) result.push_back(entry->Title().ToStdString());
    return result;
  };
  EXPECT_EQ(titles(copy.AllEntries()), titles(document.AllEntries()));
  EXPECT_EQ(titles(copy.ShownEntries()), titles(document.ShownEntries()));
  ASSERT_EQ(copy.Deletions().Count(), document.Deletions().Count());
  ASSERT_EQ(copy.Deletions().Count(), mine.size());
  // Records are compared pairwise, so both ways of deleting must also record them in the same
  // order.
  for (uint32_t i = 0; i < copy.Deletions().Count(); ++i) {
    EXPECT_EQ(copy.Deletions()[i]->UUID(), document.Deletions()[i]->UUID());
    EXPECT_EQ(copy.Deletions()[i]->Checksum(), document.Deletions()[i]->Checksum());
  }
}

// A deletion is recorded only once SetPassword has given the cipher a key; before that the entry
// just leaves both lists.
TEST_F(Search, DeletingRecordsTheDeletionWhenTheCipherHasAKey) {
  CLV_PasswordData* first = Add("First");
  CLV_PasswordData* second = Add("Second");

  // No key yet: removed from both lists, nothing recorded.
  CLV_Ref<CLV_PasswordData> held(first);
  document.DeleteEntry(first);
  EXPECT_EQ(document.Deletions().Count(), 0u);
  EXPECT_EQ(document.AllEntries().Count(), 1u);
  EXPECT_EQ(document.ShownEntries().Count(), 1u);
  EXPECT_EQ(held->RetainCount(), 1);

  document.SetPassword(CLV_String("pw"));
  // UUID and checksum are taken before DeleteEntry, because afterwards second may no longer exist;
  // the checksum covers the record as written with the document's cipher.
  const CLV_String uuid = second->UUID();
  CLV_MemoryBlock record;
  second->WriteDataWithFish(record, document.Cipher());
  const uint16_t checksum = record.Checksum16();
  document.DeleteEntry(second);
  ASSERT_EQ(document.Deletions().Count(), 1u);
  EXPECT_EQ(document.Deletions()[0]->UUID(), uuid);
  EXPECT_EQ(document.Deletions()[0]->Checksum(), checksum);
  EXPECT_EQ(document.AllEntries().Count(), 0u);
  EXPECT_EQ(document.ShownEntries().Count(), 0u);

  // The deletion list goes into the file.
  CLV_MemoryBlock file;
  // Round trip: the written block is read back with the same password, and ReadFromBlock is
  // expected to return 0; the deletion record must survive with its UUID and checksum.
  document.WriteToBlock(file);
  CLV_Document reread;
  reread.SetPassword(CLV_String("pw"));
  EXPECT_EQ(reread.ReadFromBlock(file), 0);
  ASSERT_EQ(reread.Deletions().Count(), 1u);
  EXPECT_EQ(reread.Deletions()[0]->UUID(), uuid);
  EXPECT_EQ(reread.Deletions()[0]->Checksum(), checksum);
}

// Title lookup is exact: with "Mail" and "MAIL" present, each is found only by its own spelling,
// and a trailing space finds nothing.
TEST_F(Search, FindsTitlesExactly) {
  Add("Mail");
  CLV_PasswordData* upper = Add("MAIL");
  EXPECT_EQ(document.FindEntryByTitle(CLV_String("MAIL")), upper);
  EXPECT_EQ(document.FindEntryByTitle(CLV_String("mail")), nullptr);
  EXPECT_EQ(document.FindEntryByTitle(CLV_String("Mail ")), nullptr);
  EXPECT_EQ(document.FindEntryByTitle(CLV_String("Mail"))->Title().ToStdString(), "Mail");
}

TEST_F(Search, TextSearchLooksAtAllNineFields) {
  // Each entry holds "Needle-<field>" in one field only, so a mixed-case search for one number
  // must show exactly that entry; when the field is the title, the needle replaces the title.
  for (int32_t field = kLVFieldTitle; field <= kLVFieldNotes; ++field) {
    auto entry = std::make_unique<CLV_PasswordData>();
    entry->SetField(kLVFieldTitle, CLV_String("entry " + std::to_string(field)));
    entry->SetField(field, CLV_String("xx Needle-" + std::to_string(field) + " yy"));
    document.AddEntry(std::move(entry));
  }
  Add("no match here");
  for (int32_t field = kLVFieldTitle; field <= kLVFieldNotes; ++field) {
    document.SearchText(CLV_String("nEEDLE-" + std::to_string(field)), false);
    ASSERT_EQ(document.ShownEntries().Count(), 1u) << field;
    EXPECT_EQ(document.ShownEntries()[0]->Field(field).ToStdString(),
              "xx Needle-" + std::to_string(field) + " yy");
  }
  // "needle" matches all nine needle entries but not "no match here"; an empty search text shows
  // nothing, while ShowAll shows all ten and clears the search string.
  document.SearchText(CLV_String("needle"), false);
  EXPECT_EQ(document.ShownEntries().Count(), 9u);
  EXPECT_EQ(document.Search().Kind(), kLVSearchText);
  EXPECT_EQ(document.SearchString().ToStdString(), "needle");
  EXPECT_FALSE(document.SearchInResults());
  document.SearchText(CLV_String(""), false);
  EXPECT_EQ(document.ShownEntries().Count(), 0u);

  document.ShowAll();
  EXPECT_EQ(document.ShownEntries().Count(), 10u);
  EXPECT_EQ(document.Search().Kind(), kLVSearchAll);
  EXPECT_TRUE(document.SearchString().IsEmpty());
}

// Only A-Z fold: "MAIL" finds "Gmail" in the notes, "é" does not find "CAFÉ", and "cafÉ" finds
// "CAFÉ" only, because "caf" folds while "É" must match as it stands.
TEST_F(Search, TextSearchFoldsOnlyLettersAToZ) {
  CLV_PasswordData* gmail = Add("Google");
  gmail->SetField(kLVFieldNotes, CLV_String("my Gmail account"));
  Add("Café");
  Add("CAFÉ");
  document.SearchText(CLV_String("MAIL"), false);
  EXPECT_EQ(Titles(document.ShownEntries()), (std::vector<std::string>{"Google"}));
  document.SearchText(CLV_String("é"), false);
  EXPECT_EQ(Titles(document.ShownEntries()), (std::vector<std::string>{"Café"}));
  document.SearchText(CLV_String("cafÉ"), false);
  EXPECT_EQ(Titles(document.ShownEntries()), (std::vector<std::string>{"CAFÉ"}));
}

// Searching "two" within the results of "alpha" leaves "alpha two"; a category search within
// results then keeps that single entry, whose category is empty.
TEST_F(Search, SearchWithinResultsNarrowsTheShownList) {
  Add("alpha one");
  Add("alpha two");
  Add("beta one");
  document.SearchText(CLV_String("alpha"), false);
  document.SearchText(CLV_String("two"), true);
  EXPECT_EQ(Titles(document.ShownEntries()), (std::vector<std::string>{"alpha two"}));
  EXPECT_TRUE(document.SearchInResults());
  document.ShowCategory(CLV_String(""), true);
  EXPECT_EQ(document.ShownEntries().Count(), 1u);
}

// Categories match exactly and case-sensitively: "Bank" shows a and c but not b, and the empty
// category shows only d.
TEST_F(Search, CategoryIsMatchedExactly) {
  Add("a", "Bank");
  Add("b", "bank");
  Add("c", "Bank");
  Add("d", "");
  document.ShowCategory(CLV_String("Bank"), false);
  EXPECT_EQ(Titles(document.ShownEntries()), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(document.Search().Kind(), kLVSearchCategory);
  document.ShowCategory(CLV_String(""), false);
  EXPECT_EQ(Titles(document.ShownEntries()), (std::vector<std::string>{"d"}));
}

// Ascending by category puts Home first, Work and work as equal keys, and the empty category last;
// the three tied entries come in title order bravo, charlie, delta. Descending reverses the whole
// list, ties included, and the shown list (category Work) follows the same order.
TEST_F(Search, SortingKeepsTitleOrderWithinEqualKeys) {
  Add("delta", "Work");
  Add("Alpha", "Home");
  Add("charlie", "work");
  Add("bravo", "Work");
  Add("echo", "");
  document.ShowCategory(CLV_String("Work"), false);

  document.SetSortSetting(kLVSortCategory, false);
  document.SortEntries();
  EXPECT_EQ(Titles(document.AllEntries()),
            (std::vector<std::string>{"Alpha", "bravo", "charlie", "delta", "echo"}));
  EXPECT_EQ(Titles(document.ShownEntries()), (std::vector<std::string>{"bravo", "delta"}));

  document.SetSortSetting(kLVSortCategory, true);
  document.SortEntries();
  EXPECT_EQ(Titles(document.AllEntries()),
            (std::vector<std::string>{"echo", "delta", "charlie", "bravo", "Alpha"}));
  EXPECT_EQ(Titles(document.ShownEntries()), (std::vector<std::string>{"delta", "bravo"}));
  EXPECT_EQ(document.SortField(), kLVSortCategory);  // the setting is restored after the pre-sort

  document.SetSortSetting(kLVSortTitle, false);
  document.SortEntries();
  EXPECT_EQ(Titles(document.AllEntries()),
            (std::vector<std::string>{"Alpha", "bravo", "charlie", "delta", "echo"}));
}

// By user name, "Adam" sorts before "zed" and the empty name goes last: c, b, a. Descending shows
// in SortSetting as the top bit set over the field value, and modified times 300, 200, 100 then
// give a, c, b.
TEST_F(Search, SortingByDatesAndUserNames) {
  CLV_PasswordData* a = Add("a", "", "");
  CLV_PasswordData* b = Add("b", "", "zed");
  CLV_PasswordData* c = Add("c", "", "Adam");
  a->SetModified(300);
  b->SetModified(100);
  c->SetModified(200);
  document.SetSortSetting(kLVSortUserName, false);
  document.SortEntries();
  EXPECT_EQ(Titles(document.AllEntries()), (std::vector<std::string>{"c", "b", "a"}));  // empty last
  document.SetSortSetting(kLVSortModified, true);
  EXPECT_EQ(document.SortSetting(), 0x80000006u);
  document.SortEntries();
  EXPECT_EQ(Titles(document.AllEntries()), (std::vector<std::string>{"a", "c", "b"}));
}

// As the expectation shows, the rebuilt list drops the empty category and exact duplicates and
// orders names ignoring case, while bank/Bank and Work/work keep the order in which they first
// appear among the entries.
TEST_F(Search, CategoryList) {
  for (const char* category : {"Work", "bank", "Bank", "", "work", "Bank"}) Add("t", category);
  CLV_Categories& categories = document.Categories();
  categories.RebuildCategoryList();
  std::vector<std::string> names;
  for (const CLV_String* name : categories.Names()) names.push_back(name->ToStdString());
  EXPECT_EQ(names, (std::vector<std::string>{"bank", "Bank", "Work", "work"}));
  EXPECT_EQ(categories.Document(), &document);
}

// The flags are cleared first so the test can show that a rename neither marks the entry dirty nor
// changed since sync, keeps its UUID and records no deletion; "bank" is left alone because the
// match is exact.
TEST_F(Search, RenamingACategoryChangesOnlyTheText) {
  CLV_PasswordData* a = Add("a", "Bank");
  CLV_PasswordData* b = Add("b", "bank");
  for (CLV_PasswordData* entry : {a, b}) {
    entry->SetDirty(false);
    entry->SetChangedSinceSync(false);
  }
  const CLV_String uuid = a->UUID();
  const uint32_t deletions = document.Deletions().Count();
  document.Categories().RenameCategory(CLV_String("Bank"), CLV_String("Finance"));
  EXPECT_EQ(a->Category().ToStdString(), "Finance");
  EXPECT_EQ(b->Category().ToStdString(), "bank");
  EXPECT_EQ(a->UUID(), uuid);
  EXPECT_FALSE(a->IsDirty());
  EXPECT_FALSE(a->ChangedSinceSync());
  EXPECT_EQ(document.Deletions().Count(), deletions);
}

// AddObjectFromList returns the entry's position in the list, found by identity; stranger is not
// in the list, so it gives -1 and adds no position, leaving two positions stored in call order:
// "1,0".
TEST_F(Search, IndexGroupsFindEntriesByIdentity) {
  CLV_PasswordData* a = Add("a");
  CLV_PasswordData* b = Add("b");
  CLV_PasswordData stranger;
  CLV_OneIndex index(CLV_String("A-M"));
  EXPECT_EQ(index.AddObjectFromList(document.AllEntries(), *b), 1);
  EXPECT_EQ(index.AddObjectFromList(document.AllEntries(), *a), 0);
  EXPECT_EQ(index.AddObjectFromList(document.AllEntries(), stranger), -1);
  ASSERT_EQ(index.Positions().Count(), 2u);
  EXPECT_EQ(index.Positions()[0]->Value(), 1);
  EXPECT_EQ(index.Positions()[1]->Value(), 0);
  EXPECT_EQ(index.Label().ToStdString(), "A-M");
  EXPECT_EQ(index.Positions().ComponentsJoinedByString(CLV_String(",")).ToStdString(), "1,0");
}

// For random texts, the fast LVContainsText and LVSameText must agree with CLV_String's
// ContainsString and Compare; the fixed seed makes a failure repeat, and both texts are printed as
// hex.
TEST(WalletText, FastTestsAgreeWithTheStringOperations) {
  // Random texts from a small alphabet with ASCII letters of both cases, accented letters,
  // characters outside the basic plane and malformed UTF-8 bytes.
  const std::vector<std::string> pieces = {"a",
                                           "A",
                                           "b",
                                           "B",
                                           "z",
                                           "Z",
                                           "@",
                                           "[",
                                           "`",
                                           "{",
                                           "é",
                                           "É",
                                           "€",
                                           "🔑",
                                           "\xC3",
                                           "\x80",
                                           "\xFF",
                                           "\xED\xA0\x80",
                                           std::string(1, '\0')};
  std::mt19937 random(7);
  // make joins 0 to maxPieces pieces, so empty texts occur, and a piece may be several bytes or a
  // broken sequence.
  auto make = [&](size_t maxPieces) {
    std::string text;
    const size_t n = random() % (maxPieces + 1);
    for (size_t i = 0; i < n; ++i) text += pieces[random() % pieces.size()];
    return CLV_String(std::string_view(text));
  };
  for (int round = 0; round < 20000; ++round) {
    const CLV_String hay = make(12);
    const CLV_String needle = make(3);
    ASSERT_EQ(LVContainsText(hay, needle), hay.ContainsString(needle))
        << lvtest::ToHex(hay) << " / " << lvtest::ToHex(needle);
    const CLV_String other = make(3);
    ASSERT_EQ(LVSameText(needle, other), needle.Compare(other) == 0)
        << lvtest::ToHex(needle) << " / " << lvtest::ToHex(other);
  }
}

}  // namespace
