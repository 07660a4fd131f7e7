// The data files shipped with the program: they exist, parse, keep the format the readers
// expect, give every word the same chance and make pronounceable syllables.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "PasswordTestSupport.h"
#include "password/CLV_PasswordTemplate.h"
#include "password/CLV_RandomPasswordParts.h"

namespace {

bool IsLowerWord(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < 'a' || c > 'z') return false;
  }
  return true;
}

bool IsVowel(char c) {
  return std::string_view("aeiouy").find(c) != std::string_view::npos;
}

size_t LongestRun(const std::string& text, bool vowels) {
  size_t longest = 0, run = 0;
  for (char c : text) {
    run = (IsVowel(c) == vowels) ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

class ProgramData : public WithProgramData {};

TEST_F(ProgramData, PhonemeTableIsClosedAndLowerCase) {
  const CLV_PhoneticPassword& model = CLV_PhoneticPassword::Shared();
  ASSERT_GE(model.KeyCount(), 200u);
  for (int32_t i = 0; i < static_cast<int32_t>(model.KeyCount()); ++i) {
    CLV_String key;
    model.KeyForDraw(i, key);
    ASSERT_EQ(key.Length(), 2u);
    ASSERT_TRUE(IsLowerWord(Text(key))) << Text(key);
    const std::string* continuations = model.ContinuationsOf(key.AsStringView());
    ASSERT_NE(continuations, nullptr);
    ASSERT_TRUE(IsLowerWord(*continuations)) << Text(key);
    // Every continuation is a key itself, so a chain of syllables never falls back to a random key.
    for (size_t at = 0; at < continuations->size(); at += 2)
      EXPECT_NE(model.ContinuationsOf(continuations->substr(at, 2)), nullptr) << Text(key);
  }
}

TEST_F(ProgramData, SyllablesArePronounceable) {
  std::set<std::string> distinct;
  for (int i = 0; i < 2000; ++i) {
    CLV_String output;
    CLV_PasswordTemplate::Generate(CLV_String("ssss"), output);
    const std::string text = Text(output);
    ASSERT_EQ(text.size(), 8u);
    ASSERT_TRUE(IsLowerWord(text)) << text;
    EXPECT_LE(LongestRun(text, false), 4u) << text;
    EXPECT_LE(LongestRun(text, true), 4u) << text;
    EXPECT_GE(std::count_if(text.begin(), text.end(), IsVowel), 2) << text;
    distinct.insert(text);
  }
  EXPECT_GT(distinct.size(), 1900u);
}

struct DictionaryFile {
  const char* label;
  const char* name;
  size_t minWords, maxWords;
  size_t minLength, maxLength;
};

class Dictionaries : public WithProgramData, public ::testing::WithParamInterface<DictionaryFile> {};

TEST_P(Dictionaries, LinesOfLowerCaseWords) {
  const DictionaryFile& file = GetParam();
  const std::vector<uint8_t> bytes = ReadFileBytes(kDataFolder / file.name);
  ASSERT_FALSE(bytes.empty());
  ASSERT_EQ(bytes.back(), '\n');
  std::set<std::string> words;
  std::istringstream lines(std::string(bytes.begin(), bytes.end()));
  std::string line;
  while (std::getline(lines, line)) {
    ASSERT_LT(line.size() + 1, 254u) << "reader would not see the whole line";
    std::istringstream fields(line);
    std::string word;
    while (fields >> word) {
      ASSERT_TRUE(IsLowerWord(word)) << word;
      ASSERT_GE(word.size(), file.minLength) << word;
      ASSERT_LE(word.size(), file.maxLength) << word;
      words.insert(word);
    }
  }
  EXPECT_GE(words.size(), file.minWords);
  EXPECT_LE(words.size(), file.maxWords);
}

TEST_P(Dictionaries, EveryWordIsEquallyLikely) {
  // Every position the reader can land on, in turn: each word of the list must be reached from
  // the same number of positions, and the pulled-back positions at the end must give no word
  // (so that no word near the end is favoured).
  const DictionaryFile& file = GetParam();
  const CLV_String path((kDataFolder / file.name).string());
  const uint64_t size = CLV_RandomWord::DictionarySize(path);
  ASSERT_GT(size, 255u);
  std::map<std::string, int> reached;
  int empty = 0;
  const std::vector<uint8_t> bytes = ReadFileBytes(kDataFolder / file.name);
  // Reading every position through the file would take long for the full list; a stride that
  // is prime to the line length still visits each word many times over for the short list and
  // once per cell for every stride-th position of the full one.
  const uint64_t stride = size < 100000 ? 1 : 7;
  for (uint64_t position = 0; position < size; position += stride) {
    CLV_String word;
    CLV_RandomWord::WordForDraw(path, static_cast<int32_t>(position), word);
    if (word.IsEmpty()) {
      ++empty;
    } else {
      ++reached[Text(word)];
    }
  }
  CLV_String word;
  CLV_RandomWord::WordForDraw(path, static_cast<int32_t>(size - 1), word);
  EXPECT_TRUE(word.IsEmpty()) << "the pulled-back position gives \"" << Text(word) << "\"";
  ASSERT_FALSE(reached.empty());
  if (stride == 1) {
    std::set<int> counts;
    for (const auto& [w, count] : reached) counts.insert(count);
    EXPECT_EQ(counts.size(), 1u) << "words are reached from different numbers of positions";
    // And every distinct word of the file is reachable.
    std::set<std::string> all;
    std::istringstream words(std::string(bytes.begin(), bytes.end()));
    std::string w;
    while (words >> w) all.insert(w);
    EXPECT_EQ(reached.size(), all.size());
  }
  // Empty draws are drawn again; they stay a small share.
  EXPECT_LT(empty * stride, size / 10);
}

INSTANTIATE_TEST_SUITE_P(
    Files, Dictionaries,
    ::testing::Values(DictionaryFile{"Short", "RandomWordsDictionaryShort.txt", 2000, 6000, 3, 6},
                      DictionaryFile{"Full", "RandomWordsDictionary.txt", 40000, 100000, 3, 12}),
    [](const auto& instance) { return std::string(instance.param.label); });

TEST_F(ProgramData, WordsFromBothLists) {
  std::set<std::string> shortWords, fullWords;
  for (int i = 0; i < 2000; ++i) {
    CLV_String word;
    ASSERT_TRUE(CLV_RandomWord::RandomWordFromDictionary(word, true));
    ASSERT_TRUE(IsLowerWord(Text(word)));
    shortWords.insert(Text(word));
    ASSERT_TRUE(CLV_RandomWord::RandomWordFromDictionary(word, false));
    ASSERT_TRUE(IsLowerWord(Text(word)));
    fullWords.insert(Text(word));
  }
  // About 1600 and 1970 distinct words are expected from uniform lists of 4000 and 60000.
  EXPECT_GT(shortWords.size(), 1200u);
  EXPECT_GT(fullWords.size(), 1900u);
}

}  // namespace
