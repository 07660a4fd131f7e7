// The category list built with hashed lookups, held to the plain definition: every non-empty
// category once by the exact comparison (UTF-16 units), in first-met order, then a stable
// case-insensitive sort.

#include <gtest/gtest.h>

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

}  // namespace
