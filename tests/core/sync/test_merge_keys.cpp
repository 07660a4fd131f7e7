// The merge's keys against the text comparisons they stand for, on every pair of a table of
// texts: ASCII and converted ones, letter-case variants, NUL units, malformed UTF-8, the empty
// text. A key that disagreed with a comparison would make the merge find other entries or
// deletions than the described scans.

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "runtime/CLV_String.h"
#include "sync/CLV_MergeKeys.h"

namespace {

int Sign(int value) {
  return (value > 0) - (value < 0);
}

const std::vector<std::string>& Texts() {
  static const std::vector<std::string> texts = {
      "",
      "a",
      "A",
      "ab",
      "AB",
      "aB",
      "abc",
      "0F4E2C1A-7B3D-4E5F-8A9B-0C1D2E3F4A5B",
      "0f4e2c1a-7b3d-4e5f-8a9b-0c1d2e3f4a5b",
      "0f4e2c1a-7b3d-4e5f-8a9b-0c1d2e3f4a5c",
      "0f4e2c1a-7b3d-4e5f-8a9b-0c1d2e3f4a5b-and-a-tail-longer-than-forty",
      "0F4E2C1A-7B3D-4E5F-8A9B-0C1D2E3F4A5B-AND-A-TAIL-LONGER-THAN-FORTY",
      "[",
      "@",
      "_",
      "z",
      "Z",
      "\x7F",
      std::string("\0", 1),
      std::string("ab\0", 3),
      std::string("ab\0x", 4),
      std::string("AB\0y", 4),
      std::string("ab\0\0", 4),
      "\xC3\xA9",           // é
      "\xC3\x89",           // É: not folded
      "\xC3\xA9t\xC3\xA9",  // été
      std::string("aB\0\xC3\xA9", 5),
      std::string("\xC3\xA9\0x", 4),
      "\xFF",              // malformed: one replacement unit
      "\xFE",              // malformed: the same replacement unit
      "\xF0\x9F\x94\x91",  // a key emoji: two UTF-16 units
      "ab\xC3\xA9",
  };
  return texts;
}

class MergeKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const std::string& text : Texts()) strings_.emplace_back(text);
    for (const CLV_String& text : strings_) keys_.emplace_back(text, storage_);
  }

  std::deque<CLV_String> strings_;
  std::deque<std::u16string> storage_;
  std::vector<LVMergeKey> keys_;
};

TEST_F(MergeKeys, AgreeWithTheTextComparisonsOnEveryPair) {
  int equalOrdinal = 0, equalFolded = 0, equalThroughNul = 0;
  for (size_t i = 0; i < strings_.size(); ++i) {
    for (size_t j = 0; j < strings_.size(); ++j) {
      SCOPED_TRACE("texts " + std::to_string(i) + " and " + std::to_string(j));
      const CLV_String& a = strings_[i];
      const CLV_String& b = strings_[j];
      const LVMergeKey& ka = keys_[i];
      const LVMergeKey& kb = keys_[j];
      if (a.Compare(b) == 0) {
        EXPECT_EQ(ka.OrdinalHash(), kb.OrdinalHash());
        equalOrdinal += i != j ? 1 : 0;
      }
      const int folded = a.CompareCaseInsensitive(b);
      EXPECT_EQ(Sign(LVMergeKey::FoldedOrder(ka, kb)), Sign(folded));
      if (folded == 0) {
        // Every pair the folding comparison calls equal is found under one match hash.
        EXPECT_TRUE(LVMergeKey::MatchEqual(ka, kb));
        EXPECT_EQ(ka.MatchHash(), kb.MatchHash());
        equalFolded += i != j ? 1 : 0;
        equalThroughNul += (ka.HasNul() || kb.HasNul()) && i != j ? 1 : 0;
      }
      // For a text without NUL units, an equal match part is an equal text.
      if (!ka.HasNul() && LVMergeKey::MatchEqual(ka, kb)) {
        EXPECT_EQ(folded, 0);
      }
      // Sort prefixes order texts without NUL units as the comparison does.
      if (!ka.HasNul() && !kb.HasNul() && ka.SortPrefix() != kb.SortPrefix()) {
        EXPECT_EQ(ka.SortPrefix() < kb.SortPrefix(), folded < 0);
      }
    }
  }
  // The table holds every kind of equality the keys must see.
  EXPECT_GT(equalOrdinal, 0);
  EXPECT_GT(equalFolded, equalOrdinal);
  EXPECT_GT(equalThroughNul, 0);
}

TEST_F(MergeKeys, AnIndexFindsEveryElementOfAHashInTheOrderAdded) {
  // More elements than the table was made for, most of them under few hashes, so that the table
  // grows while equal hashes sit in long runs.
  LVMergeIndex index(4);
  std::vector<uint64_t> hashes;
  for (uint32_t i = 0; i < 1000; ++i) {
    hashes.push_back(i % 7 == 0 ? 0x1234567800000001ull * (i % 3 + 1) : 0x9E3779B97F4A7C15ull * i);
    index.Add(hashes.back(), i, [&](uint32_t element) { return hashes[element]; });
  }
  for (uint32_t i = 0; i < hashes.size(); ++i) {
    std::vector<uint32_t> visited;
    index.Find(hashes[i], [&](uint32_t element) {
      if (hashes[element] == hashes[i]) visited.push_back(element);
      return false;
    });
    std::vector<uint32_t> expected;
    for (uint32_t k = 0; k < hashes.size(); ++k) {
      if (hashes[k] == hashes[i]) expected.push_back(k);
    }
    ASSERT_EQ(visited, expected) << "element " << i;
  }
  EXPECT_EQ(index.Find(0x5555555555555555ull, [](uint32_t) { return true; }), LVMergeIndex::kNone);
}

}  // namespace
