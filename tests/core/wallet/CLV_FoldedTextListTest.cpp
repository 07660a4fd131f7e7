// The folded texts of a whole list copied one after the other: a search over them finds exactly
// the entries whose own folded texts hold the needle, never a match across two entries or two
// blocks, and the search of a document that keeps such a copy stays in step with its entries
// through every kind of change.

#include <algorithm>
#include <array>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "SearchResults.h"
#include "WalletTestSupport.h"
#include "wallet/CLV_Document.h"
#include "wallet/CLV_EntrySearchText.h"
#include "wallet/CLV_FoldedTextList.h"
#include "wallet/CLV_TextSearch.h"

namespace foldedtextlisttest {

// One entry's nine texts, folded as an entry folds them.
class FoldedEntry {
 public:
  explicit FoldedEntry(const std::array<std::string, CLV_EntrySearchText::kFieldCount>& fields) {
    std::array<const CLV_String*, CLV_EntrySearchText::kFieldCount> pointers{};
    for (size_t f = 0; f < fields.size(); ++f) {
      fields_[f] = CLV_String(std::string_view(fields[f]));
      pointers[f] = &fields_[f];
    }
    texts_.BuildIfNeeded(pointers);
  }
  const CLV_EntrySearchText& Texts() const { return texts_; }

 private:
  std::array<CLV_String, CLV_EntrySearchText::kFieldCount> fields_;
  CLV_EntrySearchText texts_;
};

std::string Folded(std::string_view text) {
  std::string folded(text.size(), '\0');
  EXPECT_TRUE(LVFoldWellFormedText(text, reinterpret_cast<uint8_t*>(folded.data())));
  return folded;
}

// A list of entries in a shuffled position order: slot k is the entry at position order[k].
struct Fixture {
  std::vector<std::unique_ptr<FoldedEntry>> entries;  // by position
  std::vector<uint32_t> order;
  CLV_FoldedTextList list;

  void Build(uint32_t seed) {
    order.resize(entries.size());
    std::iota(order.begin(), order.end(), 0u);
    std::mt19937 random(seed);
    std::shuffle(order.begin(), order.end(), random);
    list.Start(static_cast<uint32_t>(entries.size()), static_cast<uint32_t>(entries.size()));
    for (uint32_t k = 0; k < order.size(); ++k)
      ASSERT_EQ(list.Append(order[k], entries[order[k]]->Texts()), k);
  }

  // What a search of each entry's own texts finds: slots and positions, both ascending. Entries
  // with a malformed text are decided by `asked`.
  CLV_FoldedTextList::Found Expected(const std::string& needle, const std::vector<uint32_t>& candidates,
                                     const std::vector<bool>& asked) const {
    CLV_FoldedTextList::Found found;
    for (uint32_t slot : candidates) {
      const CLV_EntrySearchText& texts = entries[order[slot]]->Texts();
      const bool matches = texts.WellFormed() ? LVContainsFolded(texts.Folded(), needle) : asked[order[slot]];
      if (!matches) continue;
      found.slotNumbers.push_back(slot);
      found.positions.push_back(order[slot]);
    }
    std::sort(found.positions.begin(), found.positions.end());
    return found;
  }
};

std::array<std::string, CLV_EntrySearchText::kFieldCount> Fields(std::string title, std::string notes) {
  std::array<std::string, CLV_EntrySearchText::kFieldCount> fields;
  fields.front() = std::move(title);
  fields.back() = std::move(notes);
  return fields;
}

// Each entry's title starts with "bra" and its notes end with "ZE": slot after slot the bytes
// read "...ze", separator, "bra...", so "zebra" is found only where one entry holds it. Texts of
// every length up to several blocks put the slots' ends at every place in a block and at its
// end; an entry in eleven is malformed and answers for itself.
TEST(FoldedTextList, FindsExactlyTheEntriesWhoseOwnTextsHoldTheNeedle) {
  Fixture fixture;
  std::mt19937 random(7);
  const uint32_t count = 3000;
  for (uint32_t i = 0; i < count; ++i) {
    std::string notes(random() % 1500, 'x');
    if (i % 97 == 0) notes.assign(CLV_FoldedTextList::kBlockBytes + random() % 3000, 'y');
    if (i % 13 == 0) notes.insert(random() % (notes.size() + 1), "Zebra");
    if (i % 11 == 0) notes += "\xC3";
    notes += "ZE";
    std::string title = "bra " + std::to_string(i);
    if (i % 17 == 0) title += " zebra";
    fixture.entries.push_back(std::make_unique<FoldedEntry>(Fields(title, notes)));
  }
  fixture.Build(3);
  std::vector<bool> asked(count);
  for (uint32_t i = 0; i < count; ++i) asked[i] = i % 3 == 0;
  const auto askEntry = [&](uint32_t position) { return static_cast<bool>(asked.at(position)); };
  std::vector<uint32_t> allSlots(count);
  std::iota(allSlots.begin(), allSlots.end(), 0u);
  // Found in some entries, in every one, in one long text, in none; "zebra 1" would be found
  // across two entries ("...ze", "bra 1...") were they not kept apart.
  const std::string needles[] = {
      "zebra", "ebr", "x", "bra", "e", "zebrazebra", "zebra 1", "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy"};
  for (const std::string& text : needles) {
    const std::string needle = Folded(text);
    const CLV_FoldedTextList::Found all = fixture.list.FindAll(needle, askEntry);
    const CLV_FoldedTextList::Found expected = fixture.Expected(needle, allSlots, asked);
    EXPECT_EQ(all.slotNumbers, expected.slotNumbers) << text;
    EXPECT_EQ(all.positions, expected.positions) << text;
    // The copy of the texts found holds exactly those: every entry holds "bra".
    CLV_FoldedTextList copy;
    copy.Start(count, 0);
    const CLV_FoldedTextList::Found copied = fixture.list.FindAll(needle, askEntry, &copy, count);
    EXPECT_TRUE(copied.copied);
    EXPECT_EQ(copied.positions, expected.positions) << text;
    EXPECT_EQ(copy.SlotCount(), expected.positions.size()) << text;
    EXPECT_EQ(copy.FindAll("bra", askEntry).positions, expected.positions) << text;
    EXPECT_EQ(copy.FindAll(needle, askEntry).positions, expected.positions) << text;
    // A result beyond the limit is not copied, and says so.
    if (!expected.positions.empty()) {
      CLV_FoldedTextList cut;
      cut.Start(count, 0);
      const auto limit = static_cast<uint32_t>(expected.positions.size() - 1);
      EXPECT_FALSE(fixture.list.FindAll(needle, askEntry, &cut, limit).copied) << text;
    }
  }
  // The needle above that only two neighbours together would hold.
  EXPECT_TRUE(fixture.list.FindAll(Folded("zebra 1"), [](uint32_t) { return false; }).slotNumbers.empty());
}

// Entries that changed after their texts were copied answer for themselves from then on: their
// copied texts are gone (found neither whole nor joined with a neighbour's), every other entry
// is found by its copied texts as before, and a change of too many entries leaves the list as
// it was for its owner to copy anew.
TEST(FoldedTextList, EntriesAskedAfterAChangeAnswerForThemselvesAndTheirOldTextsAreGone) {
  Fixture fixture;
  const uint32_t count = 2000;
  for (uint32_t i = 0; i < count; ++i)
    fixture.entries.push_back(std::make_unique<FoldedEntry>(Fields("bra " + std::to_string(i), "zebra ZE")));
  fixture.Build(4);
  const std::vector<uint32_t> changed = {0, 1, 7, 999, 1999};
  const auto isChanged = [&](uint32_t position) {
    return std::find(changed.begin(), changed.end(), position) != changed.end();
  };
  // The changed entries' texts now: only 999 holds "zebra".
  const auto askEntry = [](uint32_t position) { return position == 999; };
  ASSERT_TRUE(fixture.list.AskEntriesAt(changed));
  std::vector<uint32_t> expected;
  for (uint32_t i = 0; i < count; ++i)
    if (!isChanged(i) || i == 999) expected.push_back(i);
  EXPECT_EQ(fixture.list.FindAll("zebra", askEntry).positions, expected);
  // The old titles of the changed entries are not found; those of their neighbours are.
  const auto never = [](uint32_t) { return false; };
  std::vector<uint32_t> titlesFrom7;
  for (uint32_t i = 0; i < count; ++i)
    if (std::to_string(i).front() == '7' && i != 7) titlesFrom7.push_back(i);
  EXPECT_EQ(fixture.list.FindAll("bra 7", never).positions, titlesFrom7);
  EXPECT_TRUE(fixture.list.FindAll("bra 1999", never).positions.empty());
  EXPECT_EQ(fixture.list.FindAll("bra 1998", never).positions, std::vector<uint32_t>{1998});
  // The slots found stay in slot order with the asked ones among them.
  const CLV_FoldedTextList::Found found = fixture.list.FindAll("zebra", askEntry);
  EXPECT_TRUE(std::is_sorted(found.slotNumbers.begin(), found.slotNumbers.end()));
  EXPECT_EQ(found.slotNumbers.size(), expected.size());
  // Asked again, the same entries count once; too many more, and nothing is asked.
  ASSERT_TRUE(fixture.list.AskEntriesAt(changed));
  std::vector<uint32_t> tooMany;
  for (uint32_t i = 100; tooMany.size() + changed.size() <= CLV_FoldedTextList::MostChangedSlots(count); ++i)
    tooMany.push_back(i);
  EXPECT_FALSE(fixture.list.AskEntriesAt(tooMany));
  EXPECT_EQ(fixture.list.FindAll("zebra", askEntry).positions, expected);
}

// A list made again over the blocks of the last one (a search after a change) holds the new
// texts only: none of the old bytes is found any more.
TEST(FoldedTextList, AListMadeOverTheBlocksOfTheLastOneHoldsTheNewTextsOnly) {
  Fixture before;
  for (uint32_t i = 0; i < 2000; ++i)
    before.entries.push_back(
        std::make_unique<FoldedEntry>(Fields("old " + std::to_string(i), std::string(900, 'o'))));
  before.Build(1);
  Fixture after;
  for (uint32_t i = 0; i < 1000; ++i)
    after.entries.push_back(std::make_unique<FoldedEntry>(Fields("new " + std::to_string(i), "")));
  after.list.TakeBlocksOf(before.list);
  EXPECT_TRUE(before.list.IsEmpty());
  after.Build(2);
  after.list.DropSpareBlocks();
  const auto never = [](uint32_t) { return false; };
  EXPECT_TRUE(after.list.FindAll("old", never).slotNumbers.empty());
  EXPECT_TRUE(after.list.FindAll("ooo", never).slotNumbers.empty());
  EXPECT_EQ(after.list.FindAll("new", never).positions.size(), 1000u);
  EXPECT_EQ(after.list.FindAll("new 999", never).positions, std::vector<uint32_t>{999});
}

// A wallet whose folded texts fill several blocks, searched over and over while its entries are
// added, deleted, edited and sorted, with new texts, texts typed on and earlier texts again (the
// search box's undo): the shown list is always what a plain scan of every entry finds, with the
// texts copied for the next search or (a program that searches once) without.
void SearchAWalletOfSeveralBlocks(bool copiesTexts) {
  static const char* const kWords[] = {"Mail", "bank", "zebra", "ZEB", "é", "shop", "\xC3"};
  static const char* const kTyped[] = {"b", "R", "a", " ", "é"};
  std::mt19937 random(5);
  const auto word = [&] { return std::string(kWords[random() % std::size(kWords)]); };
  const auto text = [&] {
    std::string made;
    for (uint32_t n = random() % 4; n > 0; --n) made += word() + (random() % 2 == 0 ? " " : "");
    return made;
  };
  CLV_Document document;
  document.SetPassword(CLV_String("master"));
  if (!copiesTexts) document.SetSearchesOnce();
  const auto addEntry = [&] {
    auto entry = std::make_unique<CLV_PasswordData>();
    entry->SetField(kLVFieldTitle, CLV_String(std::string_view(text())));
    entry->SetField(kLVFieldUserName, CLV_String(std::string_view(text())));
    // Long notes: the wallet's texts take several blocks.
    entry->SetField(kLVFieldNotes, CLV_String(std::string_view(std::string(random() % 3000, 'n') + text())));
    document.AddEntry(std::move(entry));
  };
  for (int i = 0; i < 1500; ++i) addEntry();
  // A program that searches once keeps no folded texts with the entries either.
  document.SearchText(CLV_String("bank"), false);
  ASSERT_EQ(lvtest::EntriesShownNow(document), lvtest::EntriesMatchingPlainly(document, CLV_String("bank")));
  const auto foldedEntries = [&document] {
    uint32_t folded = 0;
    for (const CLV_PasswordData* entry : document.AllEntries())
      if (entry->FoldedSearchTextAddress()->IsBuilt()) ++folded;
    return folded;
  };
  if (copiesTexts) {
    EXPECT_EQ(foldedEntries(), document.AllEntries().Count());
  } else {
    EXPECT_EQ(foldedEntries(), 0u);
  }
  std::vector<std::string> history{"ze"};
  int narrowed = 0;
  int whole = 0;
  int withCopies = 0;
  for (int step = 0; step < 250; ++step) {
    const auto randomEntry = [&] { return document.AllEntries()[random() % document.AllEntries().Count()]; };
    const uint32_t action = random() % 24;
    if (action < 8) {
      history.push_back(history.back() + kTyped[random() % std::size(kTyped)]);  // typing on
    } else if (action < 11 && history.size() > 1) {
      history.pop_back();  // undo
    } else if (action < 12) {
      history.push_back(word());  // a new text
    } else if (action < 14) {
      randomEntry()->SetField(static_cast<int32_t>(1 + random() % 9), CLV_String(std::string_view(text())));
    } else if (action < 15) {
      addEntry();
    } else if (action < 16 && document.AllEntries().Count() > 1) {
      document.DeleteEntry(randomEntry());
    } else if (action < 17) {
      document.SetSortSetting(static_cast<int32_t>(1 + random() % 5), random() % 2 == 0);
      document.SortEntries();
    }
    // Otherwise the same text again, nothing changed.
    const CLV_String searched{std::string_view(history.back())};
    document.SearchText(searched, false);
    (document.LastTextSearch().LastSearchNarrowed() ? narrowed : whole) += 1;
    if (document.LastTextSearch().HoldsTextCopies()) ++withCopies;
    ASSERT_EQ(lvtest::EntriesShownNow(document), lvtest::EntriesMatchingPlainly(document, searched))
        << "step " << step << " action " << action << " text " << history.back();
  }
  // Both ways through the texts took part, from the copies when they are made.
  EXPECT_GT(narrowed, 25);
  EXPECT_GT(whole, 25);
  if (copiesTexts) {
    EXPECT_GT(withCopies, 100);
  } else {
    EXPECT_EQ(withCopies, 0);
  }
}

TEST(FoldedTextList, AWalletOfSeveralBlocksShowsWhatThePlainScanFinds) {
  SearchAWalletOfSeveralBlocks(true);
}

TEST(FoldedTextList, AProgramThatSearchesOnceKeepsNoCopyAndFindsTheSame) {
  SearchAWalletOfSeveralBlocks(false);
}

}  // namespace foldedtextlisttest
