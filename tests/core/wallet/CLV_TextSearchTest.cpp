// The text search over folded entry texts and its search within the last result: the shown list
// is always exactly what the plain MatchesText scan gives, in order, whatever changed between two
// searches.

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "SearchResults.h"
#include "WalletTestSupport.h"
#include "wallet/CLV_Document.h"
#include "wallet/CLV_EntrySearchText.h"
#include "wallet/CLV_TextSearch.h"

namespace {

// Texts from a small alphabet, so that searches find something: ASCII letters of both cases and
// their neighbours, accented letters of both cases, a character outside the basic plane (in
// UTF-16 a surrogate pair), a zero byte, the reference brackets and malformed UTF-8 (a lone lead
// byte, a lone continuation byte, a byte UTF-8 never has, an encoded surrogate, an overlong
// form).
class RandomTexts {
 public:
  explicit RandomTexts(uint32_t seed) : random_(seed) {}

  std::string Piece() { return kPieces[Below(std::size(kPieces))]; }
  // Mostly well-formed: a malformed piece in one text of twelve.
  std::string Text(size_t maxPieces) {
    const bool malformedAllowed = Below(12) == 0;
    std::string text;
    const size_t n = Below(maxPieces + 1);
    for (size_t i = 0; i < n; ++i) {
      std::string piece = Piece();
      while (!malformedAllowed && IsMalformed(piece)) piece = Piece();
      text += piece;
    }
    return text;
  }
  size_t Below(size_t n) { return static_cast<size_t>(random_() % n); }

 private:
  static bool IsMalformed(const std::string& piece) {
    return piece == "\xC3" || piece == "\x80" || piece == "\xFF" || piece == "\xED\xA0\x80" ||
           piece == "\xC0\xAF";
  }
  static constexpr const char* kPieces[] = {"a",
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
                                            "[:",
                                            ":]",
                                            " ",
                                            "ab",
                                            "AB",
                                            "\xC3",
                                            "\x80",
                                            "\xFF",
                                            "\xED\xA0\x80",
                                            "\xC0\xAF"};
  std::mt19937 random_;
};

CLV_PasswordData* AddRandomEntry(CLV_Document& document, RandomTexts& texts) {
  auto entry = std::make_unique<CLV_PasswordData>();
  for (int32_t field = kLVFieldTitle; field <= kLVFieldNotes; ++field) {
    // Empty fields are common.
    if (texts.Below(3) != 0) entry->SetField(field, CLV_String(std::string_view(texts.Text(4))));
  }
  CLV_PasswordData* raw = entry.get();
  document.AddEntry(std::move(entry));
  return raw;
}

TEST(TextSearch, FoldedSearchAgreesWithTheFieldByFieldSearch) {
  RandomTexts texts(11);
  CLV_Document document;
  for (int i = 0; i < 300; ++i) AddRandomEntry(document, texts);
  for (int round = 0; round < 1000; ++round) {
    const CLV_String text(std::string_view(texts.Text(3)));
    const CLV_SearchNeedle needle(text);
    for (const CLV_PasswordData* entry : document.AllEntries()) {
      ASSERT_EQ(needle.Matches(*entry), CLV_Document::MatchesText(*entry, text))
          << "text " << lvtest::ToHex(text) << " title " << lvtest::ToHex(entry->Title()) << " notes "
          << lvtest::ToHex(entry->Notes());
    }
  }
}

// The fold lowers A-Z and nothing else, eight ASCII bytes at a time where it can: every byte
// value at every place of texts of every length around those steps, next to multi-byte
// sequences, gives what lowering byte by byte gives; a malformed byte anywhere is refused.
TEST(TextSearch, FoldingLowersExactlyAToZWhereverTheyStand) {
  const auto byteByByte = [](const std::string& text) {
    std::string folded = text;
    for (char& c : folded) c = static_cast<char>(LVFoldAsciiLetter(static_cast<uint8_t>(c)));
    return folded;
  };
  const std::string fillers[] = {"Zz@[`{AaQq", "é€ÉZ🔑"};
  for (size_t length = 1; length <= 24; ++length) {
    for (const std::string& filler : fillers) {
      std::string base;
      while (base.size() < length) base += filler;
      base.resize(length);
      // A multi-byte sequence cut by the length is not the point here.
      while (!base.empty() && (static_cast<uint8_t>(base.back()) & 0x80) != 0) base.pop_back();
      for (size_t place = 0; place < base.size(); ++place) {
        if ((static_cast<uint8_t>(base[place]) & 0x80) != 0) continue;
        for (int value = 0; value < 0x80; ++value) {
          std::string text = base;
          text[place] = static_cast<char>(value);
          std::string folded(text.size(), '\0');
          ASSERT_TRUE(LVFoldWellFormedText(text, reinterpret_cast<uint8_t*>(folded.data())));
          ASSERT_EQ(folded, byteByByte(text)) << lvtest::ToHex(CLV_String(std::string_view(text)));
        }
        std::string malformed = base;
        malformed[place] = '\xFF';
        std::string folded(malformed.size(), '\0');
        EXPECT_FALSE(LVFoldWellFormedText(malformed, reinterpret_cast<uint8_t*>(folded.data())));
      }
    }
  }
}

TEST(TextSearch, ASearchNeverSpansTwoFields) {
  CLV_Document document;
  auto entry = std::make_unique<CLV_PasswordData>();
  entry->SetField(kLVFieldTitle, CLV_String("bank"));
  entry->SetField(kLVFieldCategory, CLV_String("account"));
  document.AddEntry(std::move(entry));
  const std::string texts[] = {"bankaccount", "bank account",
                               "k\xFF"
                               "a",
                               "k\na", std::string("bank\0", 5)};
  for (const std::string& text : texts) {
    document.SearchText(CLV_String(std::string_view(text)), false);
    EXPECT_EQ(document.ShownEntries().Count(), 0u) << lvtest::ToHex(CLV_String(std::string_view(text)));
  }
  document.SearchText(CLV_String("ANK"), false);
  EXPECT_EQ(document.ShownEntries().Count(), 1u);
}

// Each way an entry's texts or the entry list can change between a search and a search that
// types on: the entry that did not match before matches now (or the one that did no longer
// does), and the second search must see it.
struct Change {
  const char* name;
  // Changes the document after a search for "pass"; mostly the entry "target" (which did not
  // match) gets a text that contains "password".
  std::function<void(CLV_Document&, CLV_PasswordData& target)> apply;
  // Entries that contain "password" afterwards.
  size_t found = 2;
  // Whether the list keeps its entries (in any order): then the search reads the texts copied
  // before the change and asks the changed entries. An entry made after one was destroyed may
  // take its memory, and pass for it changed.
  enum class Kept { kYes, kNo, kEither };
  Kept listKept = Kept::kYes;
};

class TextSearchAfterAChange : public ::testing::TestWithParam<Change> {};

TEST_P(TextSearchAfterAChange, TypingOnFindsWhatChanged) {
  CLV_Document document;
  document.SetPassword(CLV_String("master"));
  auto add = [&](const char* title, const char* password) {
    auto entry = std::make_unique<CLV_PasswordData>();
    entry->SetField(kLVFieldTitle, CLV_String(title));
    entry->SetField(kLVFieldPassword, CLV_String(password));
    CLV_PasswordData* raw = entry.get();
    document.AddEntry(std::move(entry));
    return raw;
  };
  add("one", "password one");
  CLV_PasswordData* target = add("target", "secret");
  add("two", "pass two");

  // Typing on with nothing changed looks only through the last result.
  document.SearchText(CLV_String("pass"), false);
  document.SearchText(CLV_String("passw"), false);
  ASSERT_TRUE(document.LastTextSearch().LastSearchNarrowed());
  ASSERT_EQ(lvtest::EntriesShownNow(document), lvtest::EntriesMatchingPlainly(document, CLV_String("passw")));

  document.SearchText(CLV_String("pass"), false);
  GetParam().apply(document, *target);
  document.SearchText(CLV_String("password"), false);
  EXPECT_EQ(lvtest::EntriesShownNow(document),
            lvtest::EntriesMatchingPlainly(document, CLV_String("password")));
  EXPECT_EQ(lvtest::EntriesShownNow(document).size(), GetParam().found);
}

// The same changes before a search for a text that does not extend the last one. While nothing
// changes, such a search reads the folded texts where the last one left them; after a change it
// must see the new texts, and never stale bytes of an entry that was changed or destroyed.
TEST_P(TextSearchAfterAChange, ANewTextFindsWhatChanged) {
  CLV_Document document;
  document.SetPassword(CLV_String("master"));
  CLV_PasswordData* target = nullptr;
  for (const auto& [title, password] :
       {std::pair{"one", "password one"}, {"target", "secret"}, {"two", "pass two"}}) {
    auto entry = std::make_unique<CLV_PasswordData>();
    entry->SetField(kLVFieldTitle, CLV_String(title));
    entry->SetField(kLVFieldPassword, CLV_String(password));
    if (std::string_view(title) == "target") target = entry.get();
    document.AddEntry(std::move(entry));
  }

  // A new text with nothing changed.
  document.SearchText(CLV_String("pass"), false);
  document.SearchText(CLV_String("ONE"), false);
  ASSERT_FALSE(document.LastTextSearch().LastSearchNarrowed());
  ASSERT_EQ(lvtest::EntriesShownNow(document), lvtest::EntriesMatchingPlainly(document, CLV_String("one")));
  ASSERT_EQ(lvtest::EntriesShownNow(document).size(), 1u);

  document.SearchText(CLV_String("pass"), false);
  GetParam().apply(document, *target);
  // Only the texts that hold "password" hold "word".
  document.SearchText(CLV_String("word"), false);
  EXPECT_FALSE(document.LastTextSearch().LastSearchNarrowed());
  if (GetParam().listKept != Change::Kept::kEither) {
    EXPECT_EQ(document.LastTextSearch().LastSearchCaughtUp(), GetParam().listKept == Change::Kept::kYes);
  }
  EXPECT_EQ(lvtest::EntriesShownNow(document), lvtest::EntriesMatchingPlainly(document, CLV_String("word")));
  EXPECT_EQ(lvtest::EntriesShownNow(document).size(), GetParam().found);
}

CLV_PasswordData Template(const char* title, const char* password) {
  CLV_PasswordData entry;
  entry.SetField(kLVFieldTitle, CLV_String(title));
  entry.SetField(kLVFieldPassword, CLV_String(password));
  return entry;
}

INSTANTIATE_TEST_SUITE_P(
    EveryChange, TextSearchAfterAChange,
    ::testing::Values(
        Change{"SetField",
               [](CLV_Document&, CLV_PasswordData& target) {
                 target.SetField(kLVFieldNotes, CLV_String("my PASSWORD"));
               }},
        Change{"SetFieldOfAMatch",
               [](CLV_Document& document, CLV_PasswordData&) {
                 document.AllEntries()[0]->SetField(kLVFieldPassword, CLV_String("secret one"));
               },
               0},
        Change{"SortedAnotherWay",
               [](CLV_Document& document, CLV_PasswordData& target) {
                 target.SetField(kLVFieldNotes, CLV_String("my PASSWORD"));
                 document.SetSortSetting(kLVSortTitle, true);
                 document.SortEntries();
               }},
        Change{"DateOnly", [](CLV_Document&, CLV_PasswordData& target) { target.SetAccessed(12345); }, 1},
        Change{
            "CategoryText",
            [](CLV_Document&, CLV_PasswordData& target) { target.SetCategoryText(CLV_String("passwords")); }},
        Change{"CategoryRename",
               [](CLV_Document& document, CLV_PasswordData& target) {
                 target.SetField(kLVFieldCategory, CLV_String("Web"));
                 document.SearchText(CLV_String("pass"), false);
                 document.Categories().RenameCategory(CLV_String("Web"), CLV_String("Passwords"));
               }},
        Change{"CopyDataFrom",
               [](CLV_Document&, CLV_PasswordData& target) {
                 target.CopyDataFrom(Template("target", "password three"));
               }},
        Change{"Assignment",
               [](CLV_Document&, CLV_PasswordData& target) {
                 CLV_Document* owner = target.Document();
                 target = Template("target", "password three");
                 target.SetDocument(owner);
               }},
        Change{"Deserialize",
               [](CLV_Document&, CLV_PasswordData& target) {
                 const auto form = Template("target", "password three").Serialize();
                 ASSERT_TRUE(target.Deserialize(*form));
               }},
        Change{"ReadRecord",
               [](CLV_Document& document, CLV_PasswordData& target) {
                 CLV_PasswordData source = Template("target", "password three");
                 source.SetDocument(&document);
                 CLV_MemoryBlock record;
                 source.WriteDataWithFish(record, document.Cipher());
                 target.ReadDataWithFish(record, document.Cipher());
               }},
        Change{"ReferenceFollowsTitle",
               [](CLV_Document& document, CLV_PasswordData& target) {
                 target.SetField(kLVFieldPassword, CLV_String("[:one:]"));
                 document.SearchText(CLV_String("pass"), false);
                 document.AllEntries()[0]->RenameTitle(CLV_String("my password"), true);
               }},
        Change{"AddEntry",
               [](CLV_Document& document, CLV_PasswordData&) {
                 auto entry = std::make_unique<CLV_PasswordData>(Template("new", "password new"));
                 document.AddEntry(std::move(entry));
               },
               2, Change::Kept::kNo},
        Change{"DeleteAndReplace",
               // The list keeps its length and the new entry may reuse the old one's memory.
               [](CLV_Document& document, CLV_PasswordData& target) {
                 document.DeleteEntry(&target);
                 auto entry = std::make_unique<CLV_PasswordData>(Template("target", "password again"));
                 document.AddEntry(std::move(entry));
               },
               2, Change::Kept::kEither},
        Change{"ListChangedDirectly",
               [](CLV_Document& document, CLV_PasswordData&) {
                 // The merge changes the list without the document's help; the entry lives on
                 // in the shown list, so no entry was made or destroyed.
                 document.AllEntries().RemoveObjectAtIndex(0);
               },
               0, Change::Kept::kNo}),
    [](const ::testing::TestParamInfo<Change>& change) { return std::string(change.param.name); });

// Changes the search cannot name entry by entry send it through every entry again: more changes
// than are remembered, a change of entries not named, more changed entries than the copy asks
// for. The entry that changed is found either way.
TEST(TextSearch, ChangesNotKnownEntryByEntryAreSearchedInEveryEntry) {
  const std::vector<std::pair<const char*, std::function<void(CLV_Document&)>>> changes = {
      {"more changes than remembered",
       [](CLV_Document& document) {
         for (uint64_t i = 0; i <= CLV_EntrySearchText::kRecentChanges; ++i)
           document.AllEntries()[static_cast<uint32_t>(i % 50)]->SetAccessed(static_cast<uint32_t>(i));
       }},
      {"a change of entries not named", [](CLV_Document&) { CLV_EntrySearchText::CountChange(); }},
      {"too many entries changed",
       [](CLV_Document& document) {
         for (uint32_t i = 0; i < document.AllEntries().Count(); ++i)
           document.AllEntries()[i]->SetAccessed(i);
       }},
  };
  for (const auto& [name, change] : changes) {
    CLV_Document document;
    document.SetPassword(CLV_String("master"));
    for (int i = 0; i < 200; ++i) {
      auto entry = std::make_unique<CLV_PasswordData>();
      entry->SetField(kLVFieldTitle, CLV_String(std::string_view("entry " + std::to_string(i))));
      document.AddEntry(std::move(entry));
    }
    document.SearchText(CLV_String("entry"), false);
    change(document);
    document.AllEntries()[10]->SetField(kLVFieldNotes, CLV_String("zebra"));
    document.SearchText(CLV_String("zebra"), false);
    EXPECT_FALSE(document.LastTextSearch().LastSearchCaughtUp()) << name;
    EXPECT_EQ(lvtest::EntriesShownNow(document),
              lvtest::EntriesMatchingPlainly(document, CLV_String("zebra")))
        << name;
    EXPECT_EQ(document.ShownEntries().Count(), 1u) << name;
    // The texts are copied anew: the next change is caught up with.
    document.AllEntries()[20]->SetField(kLVFieldNotes, CLV_String("zebra"));
    document.SearchText(CLV_String("zebra"), false);
    EXPECT_TRUE(document.LastTextSearch().LastSearchCaughtUp()) << name;
    EXPECT_EQ(document.ShownEntries().Count(), 2u) << name;
  }
}

TEST(TextSearch, RandomSearchesAndChangesShowWhatThePlainScanShows) {
  int narrowed = 0;
  int caughtUp = 0;
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    RandomTexts texts(seed);
    CLV_Document document;
    document.SetPassword(CLV_String("master"));
    for (int i = 0; i < 100; ++i) AddRandomEntry(document, texts);
    std::vector<std::string> pieces;  // the search text, piece by piece
    for (int step = 0; step < 300; ++step) {
      const size_t action = texts.Below(20);
      auto randomEntry = [&] {
        return document.AllEntries()[static_cast<uint32_t>(texts.Below(document.AllEntries().Count()))];
      };
      if (action < 8) {
        pieces.push_back(texts.Piece());  // typing on
      } else if (action < 11) {
        if (!pieces.empty()) pieces.pop_back();  // backspace
      } else if (action < 12) {
        pieces.clear();
        pieces.push_back(texts.Piece());  // a new text
      } else if (action < 15) {
        randomEntry()->SetField(static_cast<int32_t>(1 + texts.Below(9)),
                                CLV_String(std::string_view(texts.Text(4))));
      } else if (action < 16) {
        AddRandomEntry(document, texts);
      } else if (action < 17 && document.AllEntries().Count() > 1) {
        document.DeleteEntry(randomEntry());
      } else if (action < 18) {
        const auto form = randomEntry()->Serialize();
        randomEntry()->Deserialize(*form);
      } else if (action < 19) {
        document.SetSortSetting(static_cast<int32_t>(1 + texts.Below(5)), texts.Below(2) == 0);
        document.SortEntries();
      } else {
        randomEntry()->SetCategoryText(CLV_String(std::string_view(texts.Text(2))));
      }
      std::string text;
      for (const std::string& piece : pieces) text += piece;
      const CLV_String searched{std::string_view(text)};
      document.SearchText(searched, false);
      if (document.LastTextSearch().LastSearchNarrowed()) ++narrowed;
      if (document.LastTextSearch().LastSearchCaughtUp()) ++caughtUp;
      ASSERT_EQ(lvtest::EntriesShownNow(document), lvtest::EntriesMatchingPlainly(document, searched))
          << "seed " << seed << " step " << step << " text " << lvtest::ToHex(searched);
    }
  }
  // The search within the last result took part, and so did the copied texts after a change.
  EXPECT_GT(narrowed, 100);
  EXPECT_GT(caughtUp, 50);
}

// A wallet whose read copies the entries' folded texts (the window's open): the first search
// and those after it, once the list is sorted as the window sorts it, after an entry changed and
// after another sort, show what the plain scan shows, malformed texts included; a read without
// the copy makes none.
TEST(TextSearch, AWalletReadWithItsTextsCopiedShowsWhatThePlainScanShows) {
  RandomTexts texts(21);
  CLV_Document written;
  written.SetPassword(CLV_String("master"));
  for (int i = 0; i < 300; ++i) AddRandomEntry(written, texts);
  CLV_MemoryBlock file;
  written.WriteToBlock(file);
  for (const bool copiesOnRead : {true, false}) {
    CLV_Document document;
    document.SetPassword(CLV_String("master"));
    if (copiesOnRead) document.SetCopiesSearchTextsOnRead();
    ASSERT_EQ(document.ReadFromBlock(file), 0);
    EXPECT_EQ(document.LastTextSearch().HoldsTextCopies(), copiesOnRead);
    document.ShowAll();
    document.SortEntries();
    // Well-formed texts: every search can read the copy.
    static const char* const kSearched[] = {"a", "ab", "B", "é", "z", "[:", "🔑", "€", "Ab", "bz"};
    int caughtUp = 0;
    for (int step = 0; step < 60; ++step) {
      if (step % 10 == 5) {
        document.AllEntries()[static_cast<uint32_t>(texts.Below(300))]->SetField(
            kLVFieldNotes, CLV_String(std::string_view(texts.Text(3))));
      } else if (step % 10 == 9) {
        document.SetSortSetting(static_cast<int32_t>(1 + texts.Below(5)), texts.Below(2) == 0);
        document.SortEntries();
      }
      const CLV_String searched{std::string_view(kSearched[texts.Below(std::size(kSearched))])};
      document.SearchText(searched, false);
      if (document.LastTextSearch().LastSearchCaughtUp()) ++caughtUp;
      if (step == 0) {
        // The first search read the copy: it folded the texts of no entry but those it has to
        // ask (a malformed text), where without the copy it folds every entry's.
        uint32_t folded = 0;
        for (const CLV_PasswordData* entry : document.AllEntries())
          if (entry->FoldedSearchTextAddress()->IsBuilt()) ++folded;
        if (copiesOnRead) {
          EXPECT_LT(folded, 300u / 4);
        } else {
          EXPECT_EQ(folded, 300u);
        }
      }
      ASSERT_EQ(lvtest::EntriesShownNow(document), lvtest::EntriesMatchingPlainly(document, searched))
          << "copies " << copiesOnRead << " step " << step << " text " << lvtest::ToHex(searched);
    }
    // With the copy, the first search read it (after the sort) and so did those after changes.
    if (copiesOnRead) {
      EXPECT_GE(caughtUp, 6);
    }
  }
}

// A search keeps the entries of the shown list that it shows again and lets go of the others,
// whatever the list held before: the last result, every entry, a category, a list sorted or
// changed directly (an entry twice, one taken out). Each entry is then held once by the
// all-entries list and once more while it is shown.
TEST(TextSearch, TheShownListHoldsEachEntryFoundOnceWhateverItHeldBefore) {
  for (uint32_t seed = 11; seed <= 14; ++seed) {
    RandomTexts texts(seed);
    CLV_Document document;
    for (int i = 0; i < 80; ++i) AddRandomEntry(document, texts);
    std::string text;
    for (int step = 0; step < 200; ++step) {
      CLV_Array<CLV_PasswordData>& shown = document.ShownEntries();
      const size_t action = texts.Below(12);
      if (action < 4) {
        text += texts.Piece();  // typing on
      } else if (action < 6) {
        if (!text.empty()) text.pop_back();  // backspace, at times inside a character
      } else if (action < 7) {
        text = texts.Piece();
      } else if (action < 8) {
        document.ShowAll();
      } else if (action < 9) {
        document.ShowCategory(document.AllEntries()[0]->Category(), false);
      } else if (action < 10) {
        document.SetSortSetting(static_cast<int32_t>(1 + texts.Below(5)), texts.Below(2) == 0);
        document.SortEntries();
      } else if (action < 11 && shown.Count() > 0) {
        shown.AddObject(shown[static_cast<uint32_t>(texts.Below(shown.Count()))]);
      } else if (shown.Count() > 0) {
        shown.RemoveObjectAtIndex(static_cast<uint32_t>(texts.Below(shown.Count())));
      }
      const CLV_String searched{std::string_view(text)};
      document.SearchText(searched, false);
      ASSERT_EQ(lvtest::EntriesShownNow(document), lvtest::EntriesMatchingPlainly(document, searched))
          << "seed " << seed << " step " << step << " action " << action;
      const std::vector<const CLV_PasswordData*> nowShown = lvtest::EntriesShownNow(document);
      for (const CLV_PasswordData* entry : document.AllEntries()) {
        const auto timesShown = std::count(nowShown.begin(), nowShown.end(), entry);
        ASSERT_EQ(entry->RetainCount(), 1 + timesShown) << "seed " << seed << " step " << step;
      }
    }
  }
}

}  // namespace
