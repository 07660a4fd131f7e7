// Syllables and dictionary words: reading the phoneme file, the exact choice for a given random
// draw, the shared model's retry, and the dictionary reader's position and skip rules on small
// fixture files.

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "PasswordTestSupport.h"
#include "password/CLV_RandomPasswordParts.h"
#include "runtime/CLV_Exception.h"
#include "support/ExceptionMatchers.h"

namespace {

CLV_MemoryBlock Bytes(const std::string& text) {
  return CLV_MemoryBlock(text.data(), static_cast<uint32_t>(text.size()));
}

CLV_PhoneticPassword FixtureModel() {
  const std::vector<uint8_t> bytes = ReadFileBytes(kFixtureFolder / "phonemes-small.txt");
  return CLV_PhoneticPassword(CLV_MemoryBlock(bytes.data(), static_cast<uint32_t>(bytes.size())));
}

void ExpectException(const std::function<void()>& call, int32_t code, const char* function, int32_t line) {
  try {
    call();
    ADD_FAILURE() << "no exception";
  } catch (const CLV_Exception& error) {
    EXPECT_EQ(error.Code(), code) << error.what();
    EXPECT_EQ(Text(error.File()), "CLV_RandomPasswordParts");
    EXPECT_EQ(Text(error.Function()), function);
    EXPECT_EQ(error.Line(), line);
  }
}

// ---------------------------------------------------------------------------------------------
// Phoneme file

TEST(PhoneticModel, ReadsEntriesWithEveryLineEnd) {
  // CR LF, lone CR and LF line ends; a line with an empty value, a one-byte line and an empty line
  // carry nothing; a repeated key keeps its last value; the separator is any byte.
  const CLV_PhoneticPassword model = FixtureModel();
  EXPECT_EQ(model.KeyCount(), 4u);
  ASSERT_NE(model.ContinuationsOf("ab"), nullptr);
  EXPECT_EQ(*model.ContinuationsOf("ab"), "cdefkl");
  EXPECT_EQ(*model.ContinuationsOf("cd"), "ab");
  EXPECT_EQ(*model.ContinuationsOf("ef"), "ab");
  EXPECT_EQ(*model.ContinuationsOf("kl"), "mn");
  EXPECT_EQ(model.ContinuationsOf("gh"), nullptr);
  EXPECT_EQ(model.ContinuationsOf("i"), nullptr);
}

TEST(PhoneticModel, ContinuationForADraw) {
  const CLV_PhoneticPassword model = FixtureModel();
  // "ab" -> "cdefkl": offset |R| mod 6 with its lowest bit cleared.
  const struct {
    int32_t draw;
    const char* pair;
  } cases[] = {{0, "cd"},
               {1, "cd"},
               {2, "ef"},
               {3, "ef"},
               {5, "kl"},
               {6, "cd"},
               {-3, "ef"},
               {-5, "kl"},
               {INT_MIN, "ef"},  // |INT_MIN| = 2^31 = 2 mod 6,
                                 // without overflow
               {INT_MAX, "cd"}};
  for (const auto& c : cases) {
    CLV_String pair;
    ASSERT_TRUE(model.ContinuationForDraw("ab", c.draw, pair));
    EXPECT_EQ(Text(pair), c.pair) << "draw " << c.draw;
  }
  CLV_String pair("unchanged");
  EXPECT_FALSE(model.ContinuationForDraw("zz", 0, pair));
  EXPECT_FALSE(model.ContinuationForDraw("AB", 0, pair));
  EXPECT_EQ(Text(pair), "unchanged");
}

TEST(PhoneticModel, KeyForADrawCountsInByteOrder) {
  const CLV_PhoneticPassword model = FixtureModel();
  const struct {
    int32_t draw;
    const char* key;
  } cases[] = {{0, "ab"}, {1, "cd"}, {2, "ef"}, {3, "kl"}, {5, "cd"}, {-2, "ef"}, {INT_MIN, "ab"}};
  for (const auto& c : cases) {
    CLV_String key;
    model.KeyForDraw(c.draw, key);
    EXPECT_EQ(Text(key), c.key) << "draw " << c.draw;
  }
}

TEST(PhoneticModel, UndefinedFilesGiveClearErrors) {
  EXPECT_LV_THROW((void)CLV_PhoneticPassword(Bytes("")), "Phonemes.txt holds no letter pairs",
                  "CLV_PhoneticPassword::CLV_PhoneticPassword");
  EXPECT_LV_THROW((void)CLV_PhoneticPassword(Bytes("ab\ncd \r\nx\n\n")), "Phonemes.txt holds no letter pairs",
                  "CLV_PhoneticPassword::CLV_PhoneticPassword");
  // A lone last byte would hand out half a pair.
  EXPECT_LV_THROW((void)CLV_PhoneticPassword(Bytes("ab cd\r\nef abc\n")),
                  "Phonemes.txt line 2: the pairs after \"ef\" are not whole letter pairs",
                  "CLV_PhoneticPassword::CLV_PhoneticPassword");
  EXPECT_LV_THROW((void)CLV_PhoneticPassword(Bytes("ab cd\n\xff\x01 abc")),
                  "Phonemes.txt line 2: the pairs after \"??\" are not whole letter pairs",
                  "CLV_PhoneticPassword::CLV_PhoneticPassword");
}

// ---------------------------------------------------------------------------------------------
// Syllables through the shared model

TEST(NextSyllable, ContextDecidesBetweenContinuationAndRandomKey) {
  TempDir folder;
  CopyFixture("phonemes-small.txt", folder / "Phonemes.txt");
  UseDataFolder(folder.Path());
  const std::regex anyKey("ab|cd|ef|kl");
  for (int i = 0; i < 100; ++i) {
    CLV_String syllable;
    // Too short a context: a random key.
    EXPECT_TRUE(NextSyllable(CLV_String(""), syllable));
    EXPECT_TRUE(std::regex_match(Text(syllable), anyKey));
    EXPECT_TRUE(NextSyllable(CLV_String("q"), syllable));
    EXPECT_TRUE(std::regex_match(Text(syllable), anyKey));
    // Last two bytes, lower-cased.
    EXPECT_TRUE(NextSyllable(CLV_String("xxKL"), syllable));
    EXPECT_EQ(Text(syllable), "mn");
    EXPECT_TRUE(NextSyllable(CLV_String("cd"), syllable));
    EXPECT_EQ(Text(syllable), "ab");
    // Unknown context (a digit): a random key.
    EXPECT_TRUE(NextSyllable(CLV_String("4k"), syllable));
    EXPECT_TRUE(std::regex_match(Text(syllable), anyKey));
  }
  UseDataFolder(kDataFolder);
}

TEST(NextSyllable, FailedBuildIsTriedAgain) {
  TempDir folder;
  UseDataFolder(folder.Path());
  CLV_String syllable;
  ExpectException([&] { NextSyllable(CLV_String(""), syllable); }, 11,
                  "CLV_PhoneticPassword::CLV_PhoneticPassword", 117);
  // An unusable file is reported as clearly, and also not kept.
  WriteFileBytes(folder / "Phonemes.txt", {'a', 'b', '\n'});
  EXPECT_LV_THROW(NextSyllable(CLV_String(""), syllable), "Phonemes.txt holds no letter pairs",
                  "CLV_PhoneticPassword::CLV_PhoneticPassword");
  CopyFixture("phonemes-small.txt", folder / "Phonemes.txt");
  EXPECT_TRUE(NextSyllable(CLV_String("cd"), syllable));
  EXPECT_EQ(Text(syllable), "ab");
  // Built once, the model stays: a changed file is not read again.
  WriteFileBytes(folder / "Phonemes.txt", {'c', 'd', ' ', 'z', 'z', '\n'});
  EXPECT_TRUE(NextSyllable(CLV_String("cd"), syllable));
  EXPECT_EQ(Text(syllable), "ab");
  UseDataFolder(kDataFolder);
}

// ---------------------------------------------------------------------------------------------
// Dictionary words

CLV_String FixturePath(const char* name) {
  return CLV_String((kFixtureFolder / name).string());
}

std::string WordFor(const CLV_String& path, int32_t draw) {
  CLV_String word("unchanged");
  CLV_RandomWord::WordForDraw(path, draw, word);
  return Text(word);
}

TEST(RandomWord, EveryPositionOfASmallFile) {
  // "alpha beta gamma\ndelta epsilon\n": 31 bytes, short enough never to be pulled back.
  const CLV_String path = FixturePath("dict-positions.txt");
  ASSERT_EQ(CLV_RandomWord::DictionarySize(path), 31u);
  const char* expected[31] = {"beta", "beta", "beta", "beta", "beta", "beta",  // alpha and the space after it
                              "gamma", "gamma", "gamma", "gamma", "gamma",     // beta and its space
                              "", "", "", "", "", "",  // gamma, last on its line, and the line
                                                       // feed
                              "epsilon", "epsilon", "epsilon", "epsilon", "epsilon",
                              "epsilon",  // delta and its space
                              "", "", "", "", "", "", "", ""};
  for (int32_t draw = 0; draw < 31; ++draw)
    EXPECT_EQ(WordFor(path, draw), expected[draw]) << "position " << draw;
  // The draw is read as signed and only its magnitude counts.
  EXPECT_EQ(WordFor(path, 31), "beta");
  EXPECT_EQ(WordFor(path, -7), "gamma");
  EXPECT_EQ(WordFor(path, -17), "epsilon");
  EXPECT_EQ(WordFor(path, INT_MIN), "beta");  // 2^31 mod 31 = 2
}

TEST(RandomWord, PullBackNearTheEndAndTheReadLimit) {
  // 300 "x", a space, "tail", a line feed: 306 bytes; positions above 51 are pulled back to 51.
  const CLV_String path = FixturePath("dict-long-line.txt");
  EXPECT_EQ(WordFor(path, 0), "");       // 254 bytes of "x": no white space in reach
  EXPECT_EQ(WordFor(path, 50), "tai");   // the 254-byte read ends inside the word
  EXPECT_EQ(WordFor(path, 51), "tail");  // from 51 the read just reaches the whole word
  EXPECT_EQ(WordFor(path, 52), "tail");
  EXPECT_EQ(WordFor(path, 301), "tail");
  EXPECT_EQ(WordFor(path, 305), "tail");
}

TEST(RandomWord, ListWithOneWordALineYieldsNoWordAndSaysSo) {
  TempDir folder;
  CopyFixture("dict-one-word-a-line.txt", folder / "RandomWordsDictionary.txt");
  UseDataFolder(folder.Path());
  const std::string path = (folder / "RandomWordsDictionary.txt").string();
  CLV_String word;
  EXPECT_LV_THROW(CLV_RandomWord::RandomWordFromDictionary(word, false),
                  "The word list yields no words (one word a line?): " + path,
                  "CLV_RandomWord::RandomWordFromDictionary");
  UseDataFolder(kDataFolder);
}

TEST(RandomWord, DrawsAgainRatherThanGiveAnEmptyWord) {
  TempDir folder;
  CopyFixture("dict-positions.txt", folder / "RandomWordsDictionaryShort.txt");
  UseDataFolder(folder.Path());
  for (int i = 0; i < 300; ++i) {
    CLV_String word;
    EXPECT_TRUE(CLV_RandomWord::RandomWordFromDictionary(word, true));
    EXPECT_TRUE(std::regex_match(Text(word), std::regex("beta|gamma|epsilon"))) << Text(word);
  }
  UseDataFolder(kDataFolder);
}

TEST(RandomWord, MissingAndEmptyFiles) {
  TempDir folder;
  UseDataFolder(folder.Path());
  const std::filesystem::path shortList = folder / "RandomWordsDictionaryShort.txt";
  const std::filesystem::path fullList = folder / "RandomWordsDictionary.txt";
  CLV_String word;
  // Missing: code 11. Its size is measured (zero) before the file is opened.
  ExpectException([&] { CLV_RandomWord::RandomWordFromDictionary(word, true); }, 11,
                  "CLV_RandomWord::RandomWordFromDictionary", 47);
  EXPECT_EQ(CLV_RandomWord::DictionarySize(CLV_String(shortList.string())), 0u);
  // The file appears later; its remembered size is still zero: a clear error, no division by zero.
  CopyFixture("dict-positions.txt", shortList);
  EXPECT_LV_THROW(CLV_RandomWord::RandomWordFromDictionary(word, true),
                  "The word list is empty or was missing when first used: " + shortList.string(),
                  "CLV_RandomWord::RandomWordFromDictionary");
  // A zero-byte file: the same clear error.
  WriteFileBytes(fullList, {});
  EXPECT_LV_THROW(CLV_RandomWord::RandomWordFromDictionary(word, false),
                  "The word list is empty or was missing when first used: " + fullList.string(),
                  "CLV_RandomWord::RandomWordFromDictionary");
  UseDataFolder(kDataFolder);
}

TEST(RandomWord, SizeIsMeasuredOnceAndAReadBeyondTheFileFails) {
  TempDir folder;
  const std::filesystem::path file = folder / "words.txt";
  const CLV_String path(file.string());
  // "aa bb cc dd\n": 12 bytes.
  WriteFileBytes(file, {'a', 'a', ' ', 'b', 'b', ' ', 'c', 'c', ' ', 'd', 'd', '\n'});
  EXPECT_EQ(WordFor(path, 8), "dd");
  // Grown: positions still count within the first 12 bytes.
  std::vector<uint8_t> grown = ReadFileBytes(file);
  for (int i = 0; i < 10; ++i) grown.insert(grown.end(), {'e', 'e', ' ', 'f', 'f', '\n'});
  WriteFileBytes(file, grown);
  EXPECT_EQ(CLV_RandomWord::DictionarySize(path), 12u);
  EXPECT_EQ(WordFor(path, 20), "dd");  // 20 mod 12 = 8
  // Shrunk below the remembered size: a position past the end reads nothing, code 5.
  WriteFileBytes(file, {'a', 'a', ' ', 'b'});
  ExpectException([&] { WordFor(path, 8); }, 5, "CLV_RandomWord::RandomWordFromDictionary", 61);
}

}  // namespace
