// Wallets larger than a hand-made one, written by the independent writer: the numbers that tell
// entries of one title apart in every JSON listing, and a long list of deletions kept across saves.

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <regex>

#include "CliTestSupport.h"

namespace e2e {
namespace {

struct Listed {
  std::string title;
  std::string category;
  std::string uuid;
  int index = 0;
};

// The entries of a JSON listing, in the order printed (titles and categories here need no escapes).
std::vector<Listed> ParseListing(const std::string& json) {
  static const std::regex kEntry(
      R"re(\{"title":"([^"\\]*)","category":"([^"\\]*)","uuid":"([^"\\]*)","index":([0-9]+)\})re");
  std::vector<Listed> listed;
  for (auto it = std::sregex_iterator(json.begin(), json.end(), kEntry); it != std::sregex_iterator(); ++it) {
    listed.push_back({(*it)[1], (*it)[2], (*it)[3], std::stoi((*it)[4])});
  }
  return listed;
}

std::string Uuid(uint32_t n) {
  char text[40];
  std::snprintf(text, sizeof text, "%08X-0000-4000-8000-%012X", n, n * 7u);
  return text;
}

class LargeWallet : public CliTest {
 protected:
  static constexpr const char* kPassword = "pw";
};

TEST_F(LargeWallet, JsonListingsNumberEntriesOfOneTitleInTheWalletsOrder) {
  // Titles that differ only in case or accent are different titles; the order of the file is a
  // shuffle, so entries of one title lie far apart.
  const std::vector<std::string> titles = {"Mail", "mail", "M\xC3\xA4il", "Bank", "Shop", "Alone"};
  const std::vector<std::string> categories = {"Home", "Work", ""};
  Wallet wallet;
  wallet.documentUUID = Uuid(999999);
  std::mt19937 random(33);
  for (uint32_t i = 0; i < 600; ++i) {
    Entry e;
    e.uuid = Uuid(i);
    e.title = i == 599 ? titles.back() : titles[random() % (titles.size() - 1)];
    e.category = categories[random() % categories.size()];
    e.userName = "user " + std::to_string(i);
    e.url = (i % 2 == 0 ? "https://mail.example/" : "https://bank.example/") + std::to_string(random() % 50);
    wallet.entries.push_back(e);
  }
  std::shuffle(wallet.entries.begin(), wallet.entries.end(), random);
  WriteFile("large.lockvale4", WriteWallet(wallet, kPassword));
  const std::string path = PathOf("large.lockvale4");

  const RunResult all = RunWith({"ls", path, "--json"}, "pw\n");
  ASSERT_EQ(all.exitCode, kSuccess) << all.err;
  const std::vector<Listed> listed = ParseListing(all.out);
  ASSERT_EQ(listed.size(), wallet.entries.size());
  // Counted independently: the full listing is in the wallet's order.
  std::map<std::string, int> seen;
  std::map<std::string, int> expected;  // by UUID
  for (const Listed& entry : listed) {
    const int index = ++seen[entry.title];
    expected[entry.uuid] = index;
    EXPECT_EQ(entry.index, index) << entry.title << " " << entry.uuid;
  }
  EXPECT_EQ(expected.size(), listed.size());
  EXPECT_EQ(seen["Alone"], 1);
  EXPECT_GT(seen["Mail"], 50);

  // Every partial listing numbers each entry as the whole wallet does.
  const std::vector<std::vector<std::string>> partial = {
      {"ls", path, "--json", "--category", "Work"}, {"ls", path, "--json", "--category", "Home"},
      {"search", path, "mail", "--json"},           {"search", path, "M\xC3\xA4il", "--json"},
      {"search", path, "bank.example/7", "--json"},
  };
  for (const std::vector<std::string>& command : partial) {
    const RunResult run = RunWith(command, "pw\n");
    ASSERT_EQ(run.exitCode, kSuccess) << run.err;
    const std::vector<Listed> some = ParseListing(run.out);
    EXPECT_FALSE(some.empty()) << command[3];
    EXPECT_LT(some.size(), listed.size()) << command[3];
    for (const Listed& entry : some) EXPECT_EQ(entry.index, expected.at(entry.uuid)) << command[3];
  }

  // The number picks the same entry in show, whichever entry of the title it is.
  std::vector<const Listed*> mails;
  for (const Listed& entry : listed) {
    if (entry.title == "Mail") mails.push_back(&entry);
  }
  for (const size_t k : {size_t{0}, mails.size() / 2, mails.size() - 1}) {
    const RunResult shown =
        RunWith({"show", path, "Mail", "--index", std::to_string(k + 1), "--json"}, "pw\n");
    ASSERT_EQ(shown.exitCode, kSuccess) << shown.err;
    const std::string picked = "\"uuid\":\"" + mails[k]->uuid + "\",\"index\":" + std::to_string(k + 1) + "}";
    EXPECT_NE(shown.out.find(picked), std::string::npos) << shown.out;
  }
}

TEST_F(LargeWallet, ListingsLongerThanAPipeHoldComeOutWholeAndInOrder) {
  // Hundreds of kilobytes of listing: every title carries characters that text output replaces
  // and JSON escapes, so that a fault where the output is handed on shows as a byte out of place.
  struct Piece {
    const char* stored;
    const char* text;
    const char* json;
  };
  const std::vector<Piece> pieces = {
      {"plain words ", "plain words ", "plain words "},
      {"\"quoted\" ", "\"quoted\" ", "\\\"quoted\\\" "},
      {"back\\slash ", "back\\slash ", "back\\\\slash "},
      {"\x1B[31m", "?[31m", "\\u001b[31m"},
      {"tab\there", "tab here", "tab\\there"},
      {"M\xC3\xA4il \xE2\x82\xAC ", "M\xC3\xA4il \xE2\x82\xAC ", "M\xC3\xA4il \xE2\x82\xAC "},
      {"line\xE2\x80\xA8sep ", "line\xE2\x80\xA8sep ", "line\\u2028sep "},
      {"bad\xFF ", "bad\xEF\xBF\xBD ", "bad\\ufffd "},
  };
  Wallet wallet;
  wallet.documentUUID = Uuid(888888);
  std::string text;
  std::string json = "{\"entries\":[";
  std::string workJson = "{\"entries\":[";
  constexpr uint32_t kEntries = 6000;
  for (uint32_t i = 0; i < kEntries; ++i) {
    // A number in front keeps the listing's order that of the numbers.
    char number[8];
    std::snprintf(number, sizeof number, "%05u ", i);
    Entry e;
    e.uuid = Uuid(i);
    e.title = number;
    std::string textTitle = number;
    std::string jsonTitle = number;
    for (size_t k = 0; k < 4; ++k) {
      const Piece& piece = pieces[(i + k * 3) % pieces.size()];
      e.title += piece.stored;
      textTitle += piece.text;
      jsonTitle += piece.json;
    }
    e.category = i % 3 == 0 ? "" : "Work";
    wallet.entries.push_back(e);
    text += textTitle + "\t" + e.category + "\n";
    const std::string row = "{\"title\":\"" + jsonTitle + "\",\"category\":\"" + e.category +
                            "\",\"uuid\":\"" + e.uuid + "\",\"index\":1}";
    json += std::string(i == 0 ? "" : ",") + row;
    if (!e.category.empty()) workJson += std::string(workJson.back() == '[' ? "" : ",") + row;
  }
  json += "]}\n";
  workJson += "]}\n";
  std::shuffle(wallet.entries.begin(), wallet.entries.end(), std::mt19937(5));
  WriteFile("long.lockvale4", WriteWallet(wallet, kPassword));
  const std::string path = PathOf("long.lockvale4");

  const RunResult listed = RunWith({"ls", path}, "pw\n");
  ASSERT_EQ(listed.exitCode, kSuccess) << listed.err;
  EXPECT_GT(listed.out.size(), 4 * 64 * 1024u);
  EXPECT_TRUE(listed.out == text) << "the text listing differs";
  const RunResult listedJson = RunWith({"ls", path, "--json"}, "pw\n");
  ASSERT_EQ(listedJson.exitCode, kSuccess) << listedJson.err;
  EXPECT_TRUE(listedJson.out == json) << "the JSON listing differs";
  const RunResult listedWork = RunWith({"ls", path, "--json", "--category", "Work"}, "pw\n");
  ASSERT_EQ(listedWork.exitCode, kSuccess) << listedWork.err;
  EXPECT_TRUE(listedWork.out == workJson) << "the JSON listing of a category differs";
}

TEST_F(LargeWallet, ManyDeletionsAreKeptInOrderThroughEverySave) {
  Wallet wallet;
  wallet.documentUUID = Uuid(999999);
  wallet.partnerUUID = Uuid(888888);
  for (uint32_t i = 0; i < 40000; ++i)
    wallet.deletions.emplace_back(Uuid(i), static_cast<uint16_t>(i * 2654435761u >> 16));
  Entry kept;
  kept.uuid = Uuid(500000);
  kept.title = "Kept";
  kept.password = "old secret";
  wallet.entries.push_back(kept);
  WriteFile("deleted.lockvale4", WriteWallet(wallet, kPassword));
  const std::string path = PathOf("deleted.lockvale4");

  const RunResult added = RunWith({"add", path, "--title", "New", "--password", "new secret"}, "pw\n");
  ASSERT_EQ(added.exitCode, kSuccess) << added.err;
  Wallet after = ReadBack("deleted.lockvale4", kPassword);
  EXPECT_EQ(after.deletions, wallet.deletions);
  EXPECT_EQ(after.documentUUID, wallet.documentUUID);
  EXPECT_EQ(after.partnerUUID, wallet.partnerUUID);
  ASSERT_EQ(after.entries.size(), 2u);

  // A removal adds its deletion after all the others.
  ASSERT_EQ(RunWith({"rm", path, "Kept"}, "pw\n").exitCode, kSuccess);
  after = ReadBack("deleted.lockvale4", kPassword);
  ASSERT_EQ(after.deletions.size(), wallet.deletions.size() + 1);
  EXPECT_TRUE(std::equal(wallet.deletions.begin(), wallet.deletions.end(), after.deletions.begin()));
  EXPECT_EQ(after.deletions.back().first, kept.uuid);
  ASSERT_EQ(after.entries.size(), 1u);
  EXPECT_EQ(after.entries[0].title, "New");
  EXPECT_EQ(after.entries[0].password, "new secret");
}

}  // namespace
}  // namespace e2e
