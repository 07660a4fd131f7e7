// Small wallet files kept in tests/fixtures/wallet/ (and as seeds of the wallet fuzz target in
// fuzz/corpus/fuzz_wallet/). Each file is made by a recipe below from the hand-built layout, all
// under the password "abc"; this test checks that the files still match their recipes and reads
// them. To write the files again after changing a recipe, run the test with LV_WRITE_FIXTURES=1.

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "WalletTestSupport.h"
#include "support/IndependentWallet.h"
#include "support/TempDir.h"
#include "wallet/CLV_Document.h"

namespace {

using lvtest::ByteWriter;
using lvtest::RecordFields;
using lvtest::WalletFields;

constexpr const char* kFixturePassword = "abc";

RecordFields Entry(const std::string& title, const std::string& uuid) {
  RecordFields f;
  f.title = title;
  f.uuid = uuid;
  f.storedModified = 978307200 + 600000000;
  f.storedAccessed = 978307200 + 600000100;
  return f;
}

WalletFields Base() {
  WalletFields w;
  w.reference = lvtest::ReferenceFor(kFixturePassword);
  lvtest::PreferenceFields p;
  p.openingTime = 600000000;
  w.preferences = lvtest::PreferencesBlock(p);
  return w;
}

std::vector<uint8_t> EmptyWallet() {
  return lvtest::WalletFile(Base());
}

std::vector<uint8_t> ThreeEntries() {
  WalletFields w = Base();
  RecordFields bank = Entry("Bänk 中文", "11111111-1111-4111-8111-111111111111");
  bank.category = "Finance";
  bank.url = "https://bank.example";
  bank.userName = "jörg";
  bank.password = "p@ss wörd";
  bank.notes = "first line\nsecond line\n";
  bank.extensionItems = {lvtest::BrowserItem("Firefox")};
  RecordFields alias = Entry("Alias", "22222222-2222-4222-8222-222222222222");
  alias.userName = "[:Bänk 中文:]";
  alias.password = "x[:Bänk 中文:]y";
  alias.changedSinceSync = 1;
  RecordFields carried = Entry("Carried", "33333333-3333-4333-8333-333333333333");
  carried.flagByte = 0x81;
  carried.carriedBlock = {1, 2, 3};
  carried.carriedInteger = 0xDEADBEEF;
  carried.carriedSecretInteger = 7;
  carried.colour[0] = 0xFFFF;
  carried.extensionItems = {lvtest::BrowserItem(""), {9, 9}};
  w.records = {lvtest::Record(bank, kFixturePassword), lvtest::Record(alias, kFixturePassword),
               lvtest::Record(carried, kFixturePassword)};
  w.deletions = {{"44444444-4444-4444-8444-444444444444", 0x1234}};
  w.partnerUUID = "55555555-5555-4555-8555-555555555555";
  return lvtest::WalletFile(w);
}

std::vector<uint8_t> OldHeader() {
  // No leading file tag, preferences of version 2, an empty document UUID.
  WalletFields w = Base();
  w.fileTag = false;
  lvtest::PreferenceFields p;
  p.version = 2;
  p.sortSetting = 0x80000004;
  w.preferences = lvtest::PreferencesBlock(p);
  w.documentUUID = "";
  w.records = {lvtest::Record(Entry("Only", "66666666-6666-4666-8666-666666666666"), kFixturePassword)};
  return lvtest::WalletFile(w);
}

std::vector<uint8_t> Damaged() {
  // An entry damaged after its title, garbage between entries, an old record, and a cut end.
  WalletFields w = Base();
  RecordFields damaged = Entry("Damaged", "77777777-7777-4777-8777-777777777777");
  std::vector<uint8_t> secret = lvtest::SecretBlock(damaged);
  secret[4 + damaged.title.size()] = 0x55;
  const std::vector<uint8_t> oldRecord =
      ByteWriter().U32(2).U8(1).U32(5).U8(0).U8(0).Data(lvtest::OpenSslEncrypt(kFixturePassword, {0})).bytes;
  w.records = {lvtest::Record(Entry("Good", "88888888-8888-4888-8888-888888888888"), kFixturePassword),
               lvtest::PlainPart(damaged, lvtest::OpenSslEncrypt(kFixturePassword, secret)), oldRecord};
  std::vector<uint8_t> bytes = lvtest::WalletFile(w);
  for (uint8_t b : {'x', 'P', 'd', 'a', 'y'}) bytes.push_back(b);
  ByteWriter tail;
  tail.Tag("Pdat").Data(
      lvtest::Record(Entry("Cut", "99999999-9999-4999-8999-999999999999"), kFixturePassword));
  bytes.insert(bytes.end(), tail.bytes.begin(), tail.bytes.end() - 9);
  return bytes;
}

struct Fixture {
  const char* name;
  std::function<std::vector<uint8_t>()> recipe;
  int32_t errors;
  uint32_t entries;
  bool keptEncryptedUnchanged;  // written back byte for byte by a kept-encrypted document
};

const Fixture kFixtures[] = {
    {"empty.lockvale4", EmptyWallet, 0, 0, true},
    {"three-entries.lockvale4", ThreeEntries, 0, 3, true},
    {"old-header.lockvale4", OldHeader, 0, 1, false},  // gains its file tag and a document UUID
    // Damaged entry, old record, cut record, then the failed search for another one.
    {"damaged.lockvale4", Damaged, 4, 4, false},
};

std::filesystem::path Source() {
  return std::filesystem::path(LV_SOURCE_DIR);
}

TEST(WalletFixtures, FilesMatchTheirRecipesAndRead) {
  const bool write = std::getenv("LV_WRITE_FIXTURES") != nullptr;
  for (const Fixture& fixture : kFixtures) {
    SCOPED_TRACE(fixture.name);
    const std::vector<uint8_t> bytes = fixture.recipe();
    const auto path = Source() / "tests" / "fixtures" / "wallet" / fixture.name;
    const auto seed = Source() / "fuzz" / "corpus" / "fuzz_wallet" / fixture.name;
    if (write) {
      std::filesystem::create_directories(path.parent_path());
      std::filesystem::create_directories(seed.parent_path());
      WriteFileBytes(path, bytes);
      WriteFileBytes(seed, bytes);
    }
    ASSERT_EQ(ReadFileBytes(path), bytes);

    CLV_Document document;
    document.SetPassword(CLV_String(kFixturePassword));
    EXPECT_EQ(document.ReadFromBlock(lvtest::ToBlock(bytes)), fixture.errors);
    EXPECT_EQ(document.AllEntries().Count(), fixture.entries);

    CLV_Document sealed(true);
    sealed.ReadFromBlock(lvtest::ToBlock(bytes));
    if (fixture.keptEncryptedUnchanged) {
      CLV_MemoryBlock written;
      sealed.WriteToBlock(written);
      EXPECT_EQ(lvtest::Bytes(written), bytes);
    }
  }
}

TEST(WalletFixtures, ReferencesResolveInTheSampleWallet) {
  CLV_Document document;
  document.SetPassword(CLV_String(kFixturePassword));
  ASSERT_EQ(document.ReadFromBlock(lvtest::ToBlock(ThreeEntries())), 0);
  const CLV_PasswordData* alias = document.FindEntryByTitle(CLV_String("Alias"));
  ASSERT_NE(alias, nullptr);
  EXPECT_EQ(alias->ResolveField(true).ToStdString(), "jörg");
  EXPECT_EQ(alias->ResolveField(false).ToStdString(), "xp@ss wördy");
}

}  // namespace
