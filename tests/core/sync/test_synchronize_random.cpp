// The indexed merge against the described loops (MergeTranscription.h) on randomized wallets:
// small pools of UUIDs so that entries are shared, duplicated within one wallet, spelt in other
// letter case, deleted under either spelling; empty wallets, the empty UUID, non-ASCII UUIDs and
// UUIDs with NUL bytes; every mode. Both runs start from the same wallet bytes and must end with
// the same entry objects in the same order in both documents, the same deletion objects shared
// by both, and byte-identical wallets when written.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "MergeTestWallets.h"
#include "MergeTranscription.h"
#include "sync/CLV_Synchronize.h"

namespace {

using lvtest::MergeWalletSpec;

struct RandomCase {
  MergeWalletSpec first;
  MergeWalletSpec second;
  int32_t mode = 0;
};

std::string RandomUUID(std::mt19937& random) {
  static const char kHex[] = "0123456789abcdef";
  std::string uuid;
  for (int i = 0; i < 36; ++i)
    uuid.push_back((i == 8 || i == 13 || i == 18 || i == 23) ? '-' : kHex[random() % 16]);
  return uuid;
}

std::string Respelt(const std::string& text, std::mt19937& random, bool allUpper) {
  std::string out = text;
  for (char& c : out) {
    if (c >= 'a' && c <= 'z' && (allUpper || random() % 2 == 0)) c = static_cast<char>(c - 32);
  }
  return out;
}

// A category tied to the UUID most of the time, so that shared UUIDs are mostly one version.
std::string CategoryFor(const std::string& uuid, std::mt19937& random) {
  static const char* const kCategories[] = {"", "Bank", "bank", "Mail"};
  uint32_t sum = 0;
  for (unsigned char c : uuid) sum += c;
  return kCategories[(random() % 5 == 0 ? random() : sum) % 4];
}

RandomCase MakeCase(uint32_t seed, uint32_t maxEntries, uint32_t maxDeletions) {
  std::mt19937 random(seed);
  std::vector<std::string> pool;
  const uint32_t bases = 2 + random() % (maxEntries / 2 + 6);
  for (uint32_t i = 0; i < bases; ++i) {
    const std::string uuid = RandomUUID(random);
    pool.push_back(uuid);
    if (random() % 2 == 0) pool.push_back(Respelt(uuid, random, true));
    if (random() % 3 == 0) pool.push_back(Respelt(uuid, random, false));
  }
  if (random() % 4 == 0) pool.push_back("");
  if (random() % 4 == 0) {
    pool.push_back("\xC3\xBF-\xC3\xA9-uuid");  // "ÿ-é-uuid"
    pool.push_back("\xC3\xBF-\xC3\xA9-UUID");  // the same under A-Z folding
    pool.push_back("\xC5\xB8-\xC3\x89-UUID");  // "Ÿ-É-UUID": not the same, folding is A-Z only
  }
  if (seed % 5 == 0) {
    // The folding comparison sees a NUL unit where the shorter text ends: "ab" equals "AB\0y".
    pool.push_back("ab");
    pool.push_back(std::string("ab\0x", 4));
    pool.push_back(std::string("AB\0y", 4));
    pool.push_back(std::string("\0", 1));
    // Converted texts (not ASCII) meet ASCII ones through the same rule: "aB\0é" equals "ab".
    pool.push_back(std::string("aB\0\xC3\xA9", 5));
    pool.push_back(std::string("\xC3\xA9\0x", 4));
    pool.push_back("\xC3\xA9");
  }

  RandomCase result;
  static const int32_t kModes[] = {0, 0, 0, 0, 1, 2, 3, 5};
  result.mode = kModes[random() % 8];
  int side = 0;
  for (MergeWalletSpec* wallet : {&result.first, &result.second}) {
    ++side;
    const uint32_t entries = random() % (maxEntries + 1);
    for (uint32_t i = 0; i < entries; ++i) {
      const std::string& uuid = pool[random() % pool.size()];
      wallet->entries.push_back(
          {uuid, CategoryFor(uuid, random), "side " + std::to_string(side) + " entry " + std::to_string(i)});
    }
    const uint32_t deletions = random() % (maxDeletions + 1);
    for (uint32_t i = 0; i < deletions; ++i)
      wallet->deletions.push_back(random() % 6 == 0 ? RandomUUID(random) : pool[random() % pool.size()]);
  }
  return result;
}

// What one merge left behind, with every object named by where it was read from ("a3": the
// first wallet's entry 3, "db0": the second wallet's deletion 0).
struct Outcome {
  std::vector<std::string> firstEntries;
  std::vector<std::string> secondEntries;
  std::vector<std::string> deletions;
  bool deletionsShared = false;
  std::vector<uint8_t> firstBytes;
  std::vector<uint8_t> secondBytes;
  std::string partnerOfFirst;
  std::string partnerOfSecond;
  std::string error;
};

Outcome RunMerge(const std::vector<uint8_t>& firstBytes, const std::vector<uint8_t>& secondBytes,
                 int32_t mode, bool indexed) {
  Outcome outcome;
  CLV_Document first(true);
  CLV_Document second(true);
  lvtest::ReadKeptEncrypted(first, firstBytes);
  lvtest::ReadKeptEncrypted(second, secondBytes);
  std::map<const CLV_Object*, std::string> names;
  for (uint32_t i = 0; i < first.AllEntries().Count(); ++i)
    names[first.AllEntries()[i]] = "a" + std::to_string(i);
  for (uint32_t i = 0; i < second.AllEntries().Count(); ++i)
    names[second.AllEntries()[i]] = "b" + std::to_string(i);
  for (uint32_t i = 0; i < first.Deletions().Count(); ++i)
    names[first.Deletions()[i]] = "da" + std::to_string(i);
  for (uint32_t i = 0; i < second.Deletions().Count(); ++i)
    names[second.Deletions()[i]] = "db" + std::to_string(i);

  try {
    if (indexed) {
      CLV_Synchronize merge(first, second, static_cast<CLV_SyncMergeMode>(mode));
    } else {
      lvtest::TranscribedMerge(first, second, mode);
    }
  } catch (const CLV_Exception& error) {
    outcome.error = error.what();
  }
  for (const CLV_PasswordData* entry : first.AllEntries()) outcome.firstEntries.push_back(names.at(entry));
  for (const CLV_PasswordData* entry : second.AllEntries()) outcome.secondEntries.push_back(names.at(entry));
  for (const CLV_Deletion* deletion : first.Deletions()) outcome.deletions.push_back(names.at(deletion));
  outcome.deletionsShared = first.Deletions().Count() == second.Deletions().Count();
  for (uint32_t i = 0; outcome.deletionsShared && i < first.Deletions().Count(); ++i)
    outcome.deletionsShared = first.Deletions()[i] == second.Deletions()[i];
  outcome.firstBytes = lvtest::WrittenBytes(first);
  outcome.secondBytes = lvtest::WrittenBytes(second);
  outcome.partnerOfFirst = first.PartnerUUID().ToStdString();
  outcome.partnerOfSecond = second.PartnerUUID().ToStdString();
  return outcome;
}

// How often the generated cases reached the paths that matter, so that a generator gone dull
// shows up as a failure instead of a test that checks nothing.
struct Coverage {
  int removals = 0;
  int twoVersions = 0;
  int mergedDuplicateDeletions = 0;
  int emptySide = 0;
  int nulDeletions = 0;
  int takeOvers = 0;
};

void CompareOnSeeds(uint32_t firstSeed, uint32_t count, uint32_t maxEntries, uint32_t maxDeletions,
                    Coverage& coverage) {
  for (uint32_t seed = firstSeed; seed < firstSeed + count; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const RandomCase c = MakeCase(seed, maxEntries, maxDeletions);
    const std::vector<uint8_t> firstBytes = lvtest::WriteMergeWallet(c.first);
    const std::vector<uint8_t> secondBytes = lvtest::WriteMergeWallet(c.second);
    const Outcome indexed = RunMerge(firstBytes, secondBytes, c.mode, true);
    const Outcome described = RunMerge(firstBytes, secondBytes, c.mode, false);
    ASSERT_EQ(indexed.error, "");
    ASSERT_EQ(described.error, "");
    ASSERT_EQ(indexed.firstEntries, described.firstEntries);
    ASSERT_EQ(indexed.secondEntries, described.secondEntries);
    ASSERT_EQ(indexed.deletions, described.deletions);
    ASSERT_TRUE(indexed.deletionsShared || c.mode == 3);
    ASSERT_EQ(indexed.deletionsShared, described.deletionsShared);
    ASSERT_EQ(indexed.partnerOfFirst, described.partnerOfFirst);
    ASSERT_EQ(indexed.partnerOfSecond, described.partnerOfSecond);
    ASSERT_EQ(indexed.firstBytes, described.firstBytes);
    ASSERT_EQ(indexed.secondBytes, described.secondBytes);

    const bool merged = c.mode == 0 || c.mode == 5;
    coverage.takeOvers += (c.mode == 1 || c.mode == 2) ? 1 : 0;
    coverage.emptySide += (merged && (c.first.entries.empty() || c.second.entries.empty())) ? 1 : 0;
    if (!merged) continue;
    int kept = 0;
    for (const std::string& name : indexed.firstEntries) kept += name[0] == 'a' ? 1 : 0;
    coverage.removals += kept < static_cast<int>(c.first.entries.size()) ? 1 : 0;
    std::map<std::string, std::vector<std::string>> categories;
    for (const auto* wallet : {&c.first, &c.second}) {
      for (const auto& entry : wallet->entries) categories[entry.uuid].push_back(entry.category);
    }
    for (const auto& [uuid, seen] : categories) {
      bool differ = false;
      for (const std::string& category : seen) differ = differ || category != seen.front();
      if (differ) {
        ++coverage.twoVersions;
        break;
      }
    }
    coverage.mergedDuplicateDeletions +=
        indexed.deletions.size() < c.first.deletions.size() + c.second.deletions.size() ? 1 : 0;
    bool nul = false;
    for (const auto* wallet : {&c.first, &c.second}) {
      for (const std::string& uuid : wallet->deletions) nul = nul || uuid.find('\0') != std::string::npos;
    }
    coverage.nulDeletions += nul ? 1 : 0;
  }
}

TEST(MergeAgainstDescribedLoops, SmallWallets) {
  Coverage coverage;
  CompareOnSeeds(1, 400, 12, 8, coverage);
  EXPECT_GT(coverage.removals, 20);
  EXPECT_GT(coverage.twoVersions, 20);
  EXPECT_GT(coverage.mergedDuplicateDeletions, 20);
  EXPECT_GT(coverage.emptySide, 5);
  EXPECT_GT(coverage.nulDeletions, 5);
  EXPECT_GT(coverage.takeOvers, 20);
}

TEST(MergeAgainstDescribedLoops, LargerWallets) {
  Coverage coverage;
  CompareOnSeeds(100001, 30, 300, 150, coverage);
  EXPECT_GT(coverage.removals, 5);
  EXPECT_GT(coverage.twoVersions, 5);
  EXPECT_GT(coverage.mergedDuplicateDeletions, 5);
}

}  // namespace
