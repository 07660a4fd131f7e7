// merge: two wallets with one master password merged on disk; both files are written only when
// the merge succeeded.

#include <set>

#include "CliTestSupport.h"

namespace e2e {
namespace {

// Titles as a set, so order and duplicates do not matter when comparing.
std::set<std::string> Titles(const Wallet& wallet) {
  std::set<std::string> titles;
  for (const Entry& e : wallet.entries) titles.insert(e.title);
  return titles;
}

// UUIDs as a set, to compare entry identities regardless of order.
std::set<std::string> Uuids(const Wallet& wallet) {
  std::set<std::string> uuids;
  for (const Entry& e : wallet.entries) uuids.insert(e.uuid);
  return uuids;
}

class Merge : public CliTest {
 protected:
  // Two copies of one wallet that then went their own ways.
  void SetUp() override {
    MakeWallet("a.lockvale4", "pw",
               {{"Shared", "s", "1", ""}, {"Edited", "e", "2", ""}, {"Dropped", "d", "3", ""}});
    // b starts as a byte-for-byte copy of a, so both hold the same entries and identities before
    // they diverge.
    WriteFile("b.lockvale4", FileBytes("a.lockvale4"));
    // In a, the edit gives Edited a new UUID and records the old one as a deletion. In b, one
    // entry is added and Dropped is removed.
    ASSERT_EQ(RunWith({"edit", PathOf("a.lockvale4"), "Edited", "--password", "22"}, "pw\n").exitCode,
              kSuccess);
    ASSERT_EQ(RunWith({"add", PathOf("b.lockvale4"), "--title", "New on B"}, "pw\n").exitCode, kSuccess);
    ASSERT_EQ(RunWith({"rm", PathOf("b.lockvale4"), "Dropped"}, "pw\n").exitCode, kSuccess);
    // A wallet with a different master password, used for the refusal case.
    MakeWallet("other.lockvale4", "different", {{"Elsewhere", "", "", ""}});
  }

  // Besides the unchanged bytes, neither lock folder may remain, because a refused merge must
  // release both locks.
  void ExpectUnchanged(const Bytes& a, const Bytes& b) {
    EXPECT_EQ(FileBytes("a.lockvale4"), a);
    EXPECT_EQ(FileBytes("b.lockvale4"), b);
    EXPECT_FALSE(std::filesystem::exists(dir / ".a.lockvale4"));
    EXPECT_FALSE(std::filesystem::exists(dir / ".b.lockvale4"));
  }
};

TEST_F(Merge, BothWalletsEndWithTheSameEntriesAndDeletions) {
  const Wallet a = ReadBack("a.lockvale4", "pw");
  const RunResult run = RunWith({"merge", PathOf("a.lockvale4"), PathOf("b.lockvale4")}, "pw\n");
  ASSERT_EQ(run.exitCode, kSuccess) << run.err;
  // Each side had 3 entries before merging: a held Shared, the edited Edited and Dropped; b held
  // Shared, Edited and New on B.
  EXPECT_TRUE(Contains(run.out, "Merged " + PathOf("a.lockvale4") + " (3 entries) and " +
                                    PathOf("b.lockvale4") + " (3 entries)"))
      << run.out;
  const Wallet mergedA = ReadBack("a.lockvale4", "pw");
  const Wallet mergedB = ReadBack("b.lockvale4", "pw");
  EXPECT_EQ(Titles(mergedA), (std::set<std::string>{"Shared", "Edited", "New on B"}));
  EXPECT_EQ(Uuids(mergedA), Uuids(mergedB));
  EXPECT_EQ(mergedA.deletions, mergedB.deletions);
  EXPECT_EQ(mergedA.deletions.size(), 2u);  // the edit's old identity and the removed entry
  // a's newer password "22" for Edited wins on b as well.
  for (const Entry& e : mergedB.entries) {
    if (e.title == "Edited") {
      EXPECT_EQ(e.password, "22");
    }
  }
  // The merge records each wallet as the other's partner, and a keeps its own document UUID.
  EXPECT_EQ(mergedA.partnerUUID, mergedB.documentUUID);
  EXPECT_EQ(mergedB.partnerUUID, mergedA.documentUUID);
  EXPECT_EQ(mergedA.documentUUID, a.documentUUID);
}

TEST_F(Merge, OneSideCanTakeTheOthersEntries) {
  const Wallet b = ReadBack("b.lockvale4", "pw");
  const RunResult run = RunWith(
      {"merge", PathOf("a.lockvale4"), PathOf("b.lockvale4"), "--mode", "first-takes-second"}, "pw\n");
  ASSERT_EQ(run.exitCode, kSuccess) << run.err;
  const Wallet mergedA = ReadBack("a.lockvale4", "pw");
  // In this mode a ends with exactly b's entry identities and b's deletions.
  EXPECT_EQ(Uuids(mergedA), Uuids(b));
  EXPECT_EQ(mergedA.deletions, b.deletions);
}

TEST_F(Merge, NothingIsWrittenWhenTheMergeCannotBeDone) {
  const Bytes a = FileBytes("a.lockvale4");
  const Bytes b = FileBytes("b.lockvale4");
  // The wrong password fails on a, the first wallet, and the error names only a.
  RunResult run = RunWith({"merge", PathOf("a.lockvale4"), PathOf("b.lockvale4")}, "wrong\n");
  EXPECT_EQ(run.exitCode, kPassword);
  EXPECT_EQ(run.err, "lockvale-cli: " + PathOf("a.lockvale4") + ": wrong password\n");
  ExpectUnchanged(a, b);

  const Bytes other = FileBytes("other.lockvale4");
  WriteFile("b.lockvale4", other);
  // A b encrypted under another password is refused; the error names b and says the two must share
  // one password.
  run = RunWith({"merge", PathOf("a.lockvale4"), PathOf("b.lockvale4")}, "pw\n");
  EXPECT_EQ(run.exitCode, kPassword);
  EXPECT_TRUE(Contains(run.err, PathOf("b.lockvale4") + ": wrong password (the two wallets must share"))
      << run.err;
  ExpectUnchanged(a, other);
  WriteFile("b.lockvale4", b);

  // Merging a wallet with itself and giving an unknown mode are usage errors; a missing second
  // file is a file error.
  run = RunWith({"merge", PathOf("a.lockvale4"), PathOf("a.lockvale4")}, "pw\n");
  EXPECT_EQ(run.exitCode, kUsage);
  run = RunWith({"merge", PathOf("a.lockvale4"), PathOf("b.lockvale4"), "--mode", "sideways"}, "pw\n");
  EXPECT_EQ(run.exitCode, kUsage);
  run = RunWith({"merge", PathOf("a.lockvale4"), PathOf("absent.lockvale4")}, "pw\n");
  EXPECT_EQ(run.exitCode, kFile);
  ExpectUnchanged(a, b);

  // A lock folder already on b refuses the merge with a file error, and a's own lock folder must
  // be gone afterwards too.
  ASSERT_TRUE(std::filesystem::create_directory(dir / ".b.lockvale4"));
  run = RunWith({"merge", PathOf("a.lockvale4"), PathOf("b.lockvale4")}, "pw\n");
  EXPECT_EQ(run.exitCode, kFile);
  EXPECT_TRUE(Contains(run.err, PathOf("b.lockvale4") + ": the wallet is open in Lockvale")) << run.err;
  EXPECT_EQ(FileBytes("a.lockvale4"), a);
  EXPECT_EQ(FileBytes("b.lockvale4"), b);
  EXPECT_FALSE(std::filesystem::exists(dir / ".a.lockvale4"));
  std::filesystem::remove(dir / ".b.lockvale4");

  // A damaged entry is refused even though the merge itself never decrypts it.
  Bytes damaged = b;
  // Flipping one byte inside b's first encrypted part must be caught, although the merge never
  // decrypts that part.
  damaged[EncryptedPartOffsets(b)[0]] ^= 0xFF;
  WriteFile("b.lockvale4", damaged);
  run = RunWith({"merge", PathOf("a.lockvale4"), PathOf("b.lockvale4")}, "pw\n");
  EXPECT_EQ(run.exitCode, kDamaged);
  EXPECT_TRUE(Contains(run.err, PathOf("b.lockvale4") + ": the wallet is damaged; nothing merged"))
      << run.err;
  ExpectUnchanged(a, damaged);
}

}  // namespace
}  // namespace e2e
