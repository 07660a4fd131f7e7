// The category list built with hashed lookups, held to the plain definition: every non-empty
// category once by the exact comparison (UTF-16 units), in first-met order, then a stable
// case-insensitive sort.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "WalletTestSupport.h"
#include "wallet/CLV_Categories.h"
#include "wallet/CLV_Document.h"

namespace {

std::vector<std::string> Texts(const CLV_Array<CLV_String>& names) {
  std::vector<std::string> texts;
  for (const CLV_String* name : names) texts.push_back(name->ToStdString());
  return texts;
}

// The definition, one linear search per entry.
std::vector<std::string> ReferenceList(const CLV_Document& document) {
  CLV_Array<CLV_String> names;
  const CLV_StringComparator exact;
  for (const CLV_PasswordData* entry : document.AllEntries()) {
    if (!entry->Category().IsEmpty() && !names.ContainsObject(entry->Category(), exact))
      names.AddObject(std::make_unique<CLV_String>(entry->Category()));
  }
  names.SortUsingComparator(CLV_StringComparatorCaseInsensitive());
  return Texts(names);
}

void AddWithCategory(CLV_Document& document, const std::string& category) {
  auto entry = std::make_unique<CLV_PasswordData>();
  entry->SetField(kLVFieldTitle, CLV_String("t"));
  entry->SetField(kLVFieldCategory, CLV_String(category));
  document.AddEntry(std::move(entry));
}

class CategoryList : public lvtest::WalletTest {};

TEST_F(CategoryList, DifferentBytesWithTheSameUTF16FormAreOneCategory) {
  // An invalid byte reads as U+FFFD, which is also written out as EF BF BD.
  CLV_Document document;
  for (const char* category :
       {"x\xFF", "Caf\xC3\xA9", "x\xEF\xBF\xBD", "x\xFE", "caf\xC3\xA9", "x\xFF", "Bank"})
    AddWithCategory(document, category);
  document.Categories().RebuildCategoryList();
  EXPECT_EQ(Texts(document.Categories().Names()),
            (std::vector<std::string>{"Bank", "Caf\xC3\xA9", "caf\xC3\xA9", "x\xFF"}));
}

TEST_F(CategoryList, AgreesWithTheDefinitionOnRandomNames) {
  const std::vector<std::string> pieces = {"a",
                                           "A",
                                           "b",
                                           "\xC3\xA9",
                                           "\xC3\x89",
                                           "\xFF",
                                           "\xFE",
                                           "\xEF\xBF\xBD",
                                           "\xF0\x9F\x98\x80",
                                           "\xC3",
                                           " ",
                                           "",
                                           "Z",
                                           "z",
                                           "_",
                                           std::string(1, '\0')};
  std::mt19937 random(11);
  for (int round = 0; round < 100; ++round) {
    CLV_Document document;
    const uint32_t count = random() % 80;
    for (uint32_t i = 0; i < count; ++i) {
      std::string category;
      for (uint32_t k = random() % 4; k > 0; --k) category += pieces[random() % pieces.size()];
      AddWithCategory(document, category);
    }
    document.Categories().RebuildCategoryList();
    ASSERT_EQ(Texts(document.Categories().Names()), ReferenceList(document)) << "round " << round;
  }
}

// The definition again, with the names met first found by their UTF-16 form in a map: fast
// enough for thousands of names.
std::vector<std::string> ReferenceListOfMany(const CLV_Document& document) {
  std::map<std::u16string, bool> met;
  CLV_Array<CLV_String> names;
  for (const CLV_PasswordData* entry : document.AllEntries()) {
    if (!entry->Category().IsEmpty() && met.emplace(entry->Category().ToU16String(), true).second)
      names.AddObject(std::make_unique<CLV_String>(entry->Category()));
  }
  names.SortUsingComparator(CLV_StringComparatorCaseInsensitive());
  return Texts(names);
}

TEST_F(CategoryList, ThousandsOfNamesMetAgainAfterTheLookupsGrewAreFoundOnce) {
  // Names of a few shapes (case variants, accented letters, invalid bytes that read as U+FFFD,
  // texts that are prefixes of others), each met again after thousands of others, in a shuffled
  // order: every name met again is found, however full the lookups have become.
  const std::vector<std::string> shapes = {
      "Project ", "project ", "Kunde M\xC3\xBCller ", "KUNDE M\xC3\x9CLLER ", "x\xFF", "x\xEF\xBF\xBD", "P"};
  std::mt19937 random(5);
  for (const uint32_t distinct : {1u, 15u, 16u, 17u, 700u, 3000u}) {
    std::vector<std::string> categories;
    for (uint32_t i = 0; i < distinct; ++i) {
      const std::string name = shapes[i % shapes.size()] + std::to_string(i / shapes.size());
      for (uint32_t copies = 1 + random() % 3; copies > 0; --copies) categories.push_back(name);
      if (i % 5 == 0) categories.push_back("");
    }
    std::shuffle(categories.begin(), categories.end(), random);
    CLV_Document document;
    for (const std::string& category : categories) AddWithCategory(document, category);
    document.Categories().RebuildCategoryList();
    const std::vector<std::string> names = Texts(document.Categories().Names());
    ASSERT_EQ(names, ReferenceListOfMany(document)) << distinct << " names";
    // The names differ from each other by their UTF-16 forms; "x\xFF" and "x\xEF\xBF\xBD" with the
    // same number are one of them.
    EXPECT_EQ(names.size(), distinct - distinct / shapes.size() - (distinct % shapes.size() > 5 ? 1 : 0))
        << distinct << " names";
  }
}

}  // namespace
