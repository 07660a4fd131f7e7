// Making and changing wallets with lockvale-cli, checked through its output and through an
// independent reader of the files it writes; wallets of an independent writer read by the tool.

#include <algorithm>
#include <ctime>

#include "CliTestSupport.h"

namespace e2e {
namespace {

// Returns the first entry whose title matches exactly, or null when none does; when titles are
// shared, the later entries are never returned.
const Entry* Find(const Wallet& wallet, const std::string& title) {
  for (const Entry& e : wallet.entries) {
    if (e.title == title) return &e;
  }
  return nullptr;
}

// True when any deletion record's first member equals the given UUID; the second member of each
// record is not looked at.
bool HasDeletion(const Wallet& wallet, const std::string& uuid) {
  return std::any_of(wallet.deletions.begin(), wallet.deletions.end(),
                     [&](const auto& deletion) { return deletion.first == uuid; });
}

// The tool creates a wallet and adds one entry with every text field set. The test's own reader
// must then see each field, and the tool's own JSON must agree with what that reader saw.
TEST_F(CliTest, AWalletMadeByTheToolIsReadFieldForFieldByAnIndependentReader) {
  const std::string wallet = PathOf("new.lockvale4");
  // Taken before create so the entry's modified time can be bounded. The five seconds of slack on
  // each side absorb clock granularity and the time the two runs take.
  const uint32_t before = static_cast<uint32_t>(std::time(nullptr));
  // The master password comes on stdin, ended by a newline, and every later run of this wallet
  // must send the same line.
  RunResult made = RunWith({"create", wallet}, "correct horse\n");
  ASSERT_EQ(made.exitCode, kSuccess) << made.err;
  EXPECT_EQ(made.out, "Created " + wallet + "\n");

  // The values hold bytes outside ASCII, embedded quotes and a newline, so encoding, escaping and
  // multi-line notes are all exercised on the way to disk and back.
  RunResult added = RunWith(
      {"add", wallet, "--title", "Bank \xE2\x82\xAC", "--url", "https://bank.example/login", "--username",
       "me@example.com", "--password", "s3cret \"quoted\"", "--notes", "line one\nline two", "--category",
       "Money", "--username-label", "Card", "--password-label", "PIN"},
      "correct horse\n");
  ASSERT_EQ(added.exitCode, kSuccess) << added.err;
  EXPECT_EQ(added.out, "Added \"Bank \xE2\x82\xAC\" to " + wallet + "\n");

  // The file is decrypted by the test's reader, not the tool, so a mistake the tool makes alike in
  // writing and reading still shows up.
  const Wallet read = ReadBack("new.lockvale4", "correct horse");
  EXPECT_EQ(read.preferences.version, 4u);
  EXPECT_EQ(read.preferences.carriedValue, 1337014875u);
  EXPECT_EQ(read.preferences.sortSetting, 1u);
  // 36 characters is the hyphenated text form of a UUID, the same form as the fixture UUIDs below.
  EXPECT_EQ(read.documentUUID.size(), 36u);
  // A freshly created wallet has no partner UUID; the merge tests check that merging sets one.
  EXPECT_EQ(read.partnerUUID, "");
  EXPECT_TRUE(read.deletions.empty());
  ASSERT_EQ(read.entries.size(), 1u);
  const Entry& e = read.entries[0];
  EXPECT_EQ(e.uuid.size(), 36u);
  EXPECT_EQ(e.title, "Bank \xE2\x82\xAC");
  EXPECT_EQ(e.url, "https://bank.example/login");
  EXPECT_EQ(e.userName, "me@example.com");
  EXPECT_EQ(e.password, "s3cret \"quoted\"");
  EXPECT_EQ(e.notes, "line one\nline two");
  EXPECT_EQ(e.category, "Money");
  EXPECT_EQ(e.userNameLabel, "Card");
  EXPECT_EQ(e.passwordLabel, "PIN");
  EXPECT_EQ(e.Browser(), "");
  EXPECT_TRUE(e.extensionItems.empty());
  // An entry the tool writes is flagged as changed since the last sync.
  EXPECT_EQ(e.changedSinceSync, 1);
  EXPECT_GE(e.modified, before - 5);
  EXPECT_LE(e.modified, static_cast<uint32_t>(std::time(nullptr)) + 5);

  // The same wallet through the tool's own eyes.
  RunResult shown = RunWith({"show", wallet, "Bank \xE2\x82\xAC", "--reveal", "--json"}, "correct horse\n");
  ASSERT_EQ(shown.exitCode, kSuccess) << shown.err;
  // The quote and the newline come back escaped, both times go through the same IsoTime formatting
  // as the reader's values, and index is 1 because no other entry has this title.
  EXPECT_EQ(shown.out,
            "{\"title\":\"Bank \xE2\x82\xAC\",\"category\":\"Money\",\"url\":\"https://bank.example/login\","
            "\"username\":\"me@example.com\",\"password\":\"s3cret \\\"quoted\\\"\","
            "\"notes\":\"line one\\nline two\",\"browser\":\"\",\"username_label\":\"Card\","
            "\"password_label\":\"PIN\",\"modified\":\"" +
                IsoTime(e.modified) + "\",\"accessed\":\"" + IsoTime(e.accessed) + "\",\"uuid\":\"" + e.uuid +
                "\",\"index\":1}\n");
}

// Writes a wallet with the test's own writer and sets fields the tool has no option for. The tests
// can then check that the tool reads those fields and keeps them when it rewrites the file.
class IndependentWallet : public CliTest {
 protected:
  void SetUp() override {
    Wallet wallet;
    wallet.preferences.sortSetting = 1u | 0x80000000u;  // title, descending
    wallet.preferences.carriedFlag1 = 7;
    wallet.preferences.rectangle = {1, 2, 3, 4};
    // One deletion record, a UUID paired with a number, so a later test can check that the tool
    // keeps it in first place and appends after it.
    wallet.deletions = {{"DEAD0000-0000-4000-8000-000000000001", 0x1234}};
    wallet.documentUUID = "D0C00000-0000-4000-8000-00000000D0C0";
    wallet.partnerUUID = "0A570000-0000-4000-8000-0000000A5700";
    Entry a;
    a.uuid = "AAAA0000-0000-4000-8000-00000000000A";
    a.flagByte = 5;
    a.carriedBlock = {1, 2, 3};
    a.carriedInteger = 0xCAFE;
    a.category = "Home";
    a.title = "A";
    // "[:B:]" refers to the entry titled B. In a user name it stands for B's user name and in a
    // password for B's password, so A displays "xbeey" and "secret!" while the stored text stays
    // as written.
    a.userName = "x[:B:]y";
    a.password = "[:B:]!";
    a.url = "https://a.example";
    a.notes = "first\nsecond";
    a.userNameLabel = "Login";
    a.passwordLabel = "Secret";
    a.modified = 1700000000;
    a.accessed = 1700000500;
    a.carriedSecretInteger = 99;
    a.colour = {1, 2, 3};
    a.SetBrowser("Firefox");
    a.extensionItems.push_back({9, 9, 9});
    Entry b;
    b.uuid = "BBBB0000-0000-4000-8000-00000000000B";
    b.title = "B";
    b.userName = "bee";
    b.password = "secret";
    b.modified = 1600000000;
    // C sets no user name and no accessed time; the show test expects its accessed value as JSON
    // null.
    Entry c;
    c.uuid = "CCCC0000-0000-4000-8000-00000000000C";
    c.title = "C";
    c.category = "Work";
    c.password = "see";
    wallet.entries = {a, b, c};
    // Kept for comparison. The listing test expects that writing it again with the same password
    // reproduces the file's bytes exactly.
    original = wallet;
    WriteFile("old.lockvale4", WriteWallet(wallet, "abc"));
  }

  Wallet original;
};

TEST_F(IndependentWallet, IsListedInItsOwnOrderOrAsAsked) {
  const std::string wallet = PathOf("old.lockvale4");
  RunResult listed = RunWith({"ls", wallet}, "abc\n");
  ASSERT_EQ(listed.exitCode, kSuccess) << listed.err;
  // With no --sort, the wallet's own setting applies (title, descending), giving C, B, A. Each
  // line is the title, a tab and the category, so B's empty category leaves a bare tab.
  EXPECT_EQ(listed.out, "C\tWork\nB\t\nA\tHome\n");

  listed = RunWith({"ls", wallet, "--sort", "category"}, "abc\n");
  EXPECT_EQ(listed.out, "A\tHome\nC\tWork\nB\t\n");  // empty categories last
  listed = RunWith({"ls", wallet, "--sort", "modified", "--desc"}, "abc\n");
  // Newest first: A at 1700000000, B at 1600000000, then C, which sets no modified time.
  EXPECT_EQ(listed.out, "A\tHome\nB\t\nC\tWork\n");
  listed = RunWith({"ls", wallet, "--category", "Work", "--json"}, "abc\n");
  // The filter leaves only C. The index counts entries that share a title, so every unique title
  // gets 1.
  EXPECT_EQ(listed.out, "{\"entries\":[{\"title\":\"C\",\"category\":\"Work\",\"uuid\":\"" +
                            original.entries[2].uuid + "\",\"index\":1}]}\n");
  listed = RunWith({"ls", wallet, "--json"}, "abc\n");
  EXPECT_EQ(listed.out,
            "{\"entries\":[{\"title\":\"C\",\"category\":\"Work\",\"uuid\":\"" + original.entries[2].uuid +
                "\",\"index\":1},{\"title\":\"B\",\"category\":\"\",\"uuid\":\"" + original.entries[1].uuid +
                "\",\"index\":1},{\"title\":\"A\",\"category\":\"Home\",\"uuid\":\"" +
                original.entries[0].uuid + "\",\"index\":1}]}\n");
  // Listing never writes.
  EXPECT_EQ(FileBytes("old.lockvale4"), WriteWallet(original, "abc"));
}

// References resolve only on display: A's user name and password are shown through B, while the
// file keeps the "[:B:]" text.
TEST_F(IndependentWallet, IsShownFieldForFieldWithReferencesResolved) {
  const std::string wallet = PathOf("old.lockvale4");
  RunResult shown = RunWith({"show", wallet, "A", "--reveal", "--json"}, "abc\n");
  ASSERT_EQ(shown.exitCode, kSuccess) << shown.err;
  EXPECT_EQ(shown.out,
            "{\"title\":\"A\",\"category\":\"Home\",\"url\":\"https://a.example\",\"username\":\"xbeey\","
            "\"password\":\"secret!\",\"notes\":\"first\\nsecond\",\"browser\":\"Firefox\","
            "\"username_label\":\"Login\",\"password_label\":\"Secret\",\"modified\":\"" +
                IsoTime(1700000000) + "\",\"accessed\":\"" + IsoTime(1700000500) + "\",\"uuid\":\"" +
                original.entries[0].uuid + "\",\"index\":1}\n");

  // Without --reveal the password line is a placeholder, and each further line of the notes
  // continues under an empty label column.
  shown = RunWith({"show", wallet, "A"}, "abc\n");
  ASSERT_EQ(shown.exitCode, kSuccess) << shown.err;
  EXPECT_EQ(shown.out,
            "Title:           A\n"
            "Category:        Home\n"
            "Web address:     https://a.example\n"
            "User name:       xbeey\n"
            "Password:        (hidden; --reveal shows it)\n"
            "Notes:           first\n"
            "                 second\n"
            "Browser:         Firefox\n"
            "User-name label: Login\n"
            "Password label:  Secret\n"
            "Modified:        " +
                IsoTime(1700000000) + "\nAccessed:        " + IsoTime(1700000500) +
                "\n"
                "UUID:            " +
                original.entries[0].uuid + "\n");
  // The resolved password "secret!" must not appear anywhere in the text output.
  EXPECT_FALSE(Contains(shown.out, "secret"));

  shown = RunWith({"show", wallet, "C", "--json"}, "abc\n");
  // Without --reveal, JSON gives the password key the value null rather than leaving the key out;
  // C's unset accessed time is null as well.
  EXPECT_TRUE(Contains(shown.out, "\"password\":null,")) << shown.out;
  EXPECT_TRUE(Contains(shown.out, "\"accessed\":null,")) << shown.out;
}

// Run sends nothing on stdin, so info succeeds only if it never asks for the master password.
TEST_F(IndependentWallet, InfoNeedsNoPassword) {
  RunResult info = Run({"info", PathOf("old.lockvale4"), "--json"});
  ASSERT_EQ(info.exitCode, kSuccess) << info.err;
  EXPECT_EQ(
      info.out,
      "{\"entries\":3,\"document_uuid\":\"D0C00000-0000-4000-8000-00000000D0C0\","
      "\"partner_uuid\":\"0A570000-0000-4000-8000-0000000A5700\",\"deletions\":1,"
      "\"sort\":{\"field\":\"title\",\"field_id\":1,\"descending\":true},\"categories\":[\"Home\",\"Work\"],"
      "\"read_errors\":0}\n");
  // The text form has no read_errors line.
  info = Run({"info", PathOf("old.lockvale4")});
  EXPECT_EQ(info.out,
            "Entries:        3\n"
            "Document UUID:  D0C00000-0000-4000-8000-00000000D0C0\n"
            "Partner UUID:   0A570000-0000-4000-8000-0000000A5700\n"
            "Deletions:      1\n"
            "Sort:           title, descending\n"
            "Categories:     Home, Work\n");
}

TEST_F(IndependentWallet, AChangeKeepsWhatTheToolDoesNotInterpret) {
  RunResult edited = RunWith({"edit", PathOf("old.lockvale4"), "C", "--url", "https://c.example"}, "abc\n");
  ASSERT_EQ(edited.exitCode, kSuccess) << edited.err;
  EXPECT_EQ(edited.out, "Changed \"C\" in " + PathOf("old.lockvale4") + "\n");
  const Wallet read = ReadBack("old.lockvale4", "abc");
  // The document's carried values stay; its preferences carry the new opening time only.
  EXPECT_EQ(read.preferences.carriedFlag1, 7);
  EXPECT_EQ(read.preferences.rectangle, (std::array<uint16_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(read.preferences.sortSetting, 1u | 0x80000000u);
  EXPECT_EQ(read.documentUUID, original.documentUUID);
  EXPECT_EQ(read.partnerUUID, original.partnerUUID);
  // A was not edited, yet the whole file was rewritten. Every field of A that the tool does not
  // interpret must come back exactly as written.
  ASSERT_EQ(read.entries.size(), 3u);
  const Entry* a = Find(read, "A");
  ASSERT_NE(a, nullptr);
  const Entry& was = original.entries[0];
  EXPECT_EQ(a->uuid, was.uuid);
  EXPECT_EQ(a->flagByte, was.flagByte);
  EXPECT_EQ(a->carriedBlock, was.carriedBlock);
  EXPECT_EQ(a->carriedInteger, was.carriedInteger);
  EXPECT_EQ(a->carriedSecretInteger, was.carriedSecretInteger);
  EXPECT_EQ(a->colour, was.colour);
  EXPECT_EQ(a->extensionItems, was.extensionItems);
  EXPECT_EQ(a->modified, was.modified);
  // The stored user name keeps its reference unresolved; only display resolves it.
  EXPECT_EQ(a->userName, "x[:B:]y");
  // The changed entry took a new identity; its old one joins the deletions.
  const Entry* c = Find(read, "C");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->url, "https://c.example");
  // Besides the new identity, C gets a later modified time and is flagged as changed since sync.
  EXPECT_NE(c->uuid, original.entries[2].uuid);
  EXPECT_EQ(c->changedSinceSync, 1);
  EXPECT_GT(c->modified, original.entries[2].modified);
  // Deletions keep their order: the fixture's record first, then C's old UUID appended after it.
  ASSERT_EQ(read.deletions.size(), 2u);
  EXPECT_EQ(read.deletions[0], original.deletions[0]);
  EXPECT_EQ(read.deletions[1].first, original.entries[2].uuid);
}

TEST_F(CliTest, ANewTitleRenamesTheReferencesToTheOldOne) {
  const std::string wallet = PathOf("refs.lockvale4");
  // Each entry is given as title, user name, password and category.
  MakeWallet("refs.lockvale4", "pw",
             {{"A", "x[:B:]y", "[:B:]", ""}, {"B", "bee", "buzz", ""}, {"Z", "z", "z", ""}});
  const Wallet before = ReadBack("refs.lockvale4", "pw");

  RunResult edited = RunWith({"edit", wallet, "B", "--title", "D"}, "pw\n");
  ASSERT_EQ(edited.exitCode, kSuccess) << edited.err;
  const Wallet after = ReadBack("refs.lockvale4", "pw");
  ASSERT_NE(Find(after, "A"), nullptr);
  // Renaming B rewrites the references in A's stored text to the new title, so they still point at
  // the same entry.
  EXPECT_EQ(Find(after, "A")->userName, "x[:D:]y");
  EXPECT_EQ(Find(after, "A")->password, "[:D:]");
  ASSERT_NE(Find(after, "D"), nullptr);
  EXPECT_EQ(Find(after, "B"), nullptr);
  // Z holds no reference, so it is left untouched, UUID included.
  EXPECT_EQ(Find(after, "Z")->uuid, Find(before, "Z")->uuid);
  // Both changed entries took new identities and left their old ones as deletions.
  EXPECT_TRUE(HasDeletion(after, Find(before, "A")->uuid));
  EXPECT_TRUE(HasDeletion(after, Find(before, "B")->uuid));
  EXPECT_FALSE(HasDeletion(after, Find(before, "Z")->uuid));

  RunResult shown = RunWith({"show", wallet, "A", "--reveal", "--json"}, "pw\n");
  // After the rename, the references still resolve to the renamed entry's user name and password.
  EXPECT_TRUE(Contains(shown.out, "\"username\":\"xbeey\",\"password\":\"buzz\"")) << shown.out;

  // An edit that changes nothing writes nothing.
  const Bytes bytes = FileBytes("refs.lockvale4");
  // D already has the user name "bee", so the tool reports that nothing changed and leaves the
  // file byte for byte as it was.
  edited = RunWith({"edit", wallet, "D", "--username", "bee"}, "pw\n");
  EXPECT_EQ(edited.exitCode, kSuccess);
  EXPECT_EQ(edited.out, "Nothing changed in " + wallet + "\n");
  EXPECT_EQ(FileBytes("refs.lockvale4"), bytes);
}

TEST_F(CliTest, SearchLooksInEveryTextFieldFoldingOnlyAToZ) {
  const std::string wallet = PathOf("search.lockvale4");
  MakeWallet("search.lockvale4", "pw",
             {{"Mail", "me", "pw1", "Web"}, {"Caf\xC3\xA9", "", "", ""}, {"Bank", "", "", ""}});
  // Bank can match "mail" only through these notes, since its title and other fields do not
  // contain it.
  ASSERT_EQ(RunWith({"edit", wallet, "Bank", "--notes", "my Gmail is in here"}, "pw\n").exitCode, kSuccess);
  struct Case {
    std::string text, listed;
  };
  // "MAIL" matches Mail's title and the "Gmail" in Bank's notes, "web" matches Mail's category and
  // "PW1" its password. The non-ASCII terms match byte for byte only, since case folding covers A
  // to Z alone.
  for (const Case& c :
       {Case{"MAIL", "Bank\t\nMail\tWeb\n"}, Case{"web", "Mail\tWeb\n"}, Case{"PW1", "Mail\tWeb\n"},
        Case{"\xC3\xA9", "Caf\xC3\xA9\t\n"}, Case{"\xC3\x89", ""}, Case{"nothing", ""}}) {
    RunResult found = RunWith({"search", wallet, c.text}, "pw\n");
    EXPECT_EQ(found.exitCode, kSuccess) << found.err;
    EXPECT_EQ(found.out, c.listed) << c.text;
  }
  RunResult found = RunWith({"search", wallet, "mail", "--json"}, "pw\n");
  // The JSON lists Bank first, in the same order as the text output.
  EXPECT_TRUE(Contains(found.out, "{\"entries\":[{\"title\":\"Bank\",")) << found.out;
}

TEST_F(CliTest, RemovingAnEntryRecordsItsDeletion) {
  const std::string wallet = PathOf("rm.lockvale4");
  MakeWallet("rm.lockvale4", "pw", {{"Keep", "", "", ""}, {"Drop", "", "", ""}});
  const Wallet before = ReadBack("rm.lockvale4", "pw");
  RunResult removed = RunWith({"rm", wallet, "Drop"}, "pw\n");
  ASSERT_EQ(removed.exitCode, kSuccess) << removed.err;
  EXPECT_EQ(removed.out, "Removed \"Drop\" from " + wallet + "\n");
  const Wallet after = ReadBack("rm.lockvale4", "pw");
  ASSERT_EQ(after.entries.size(), 1u);
  EXPECT_EQ(after.entries[0].uuid, Find(before, "Keep")->uuid);
  ASSERT_EQ(after.deletions.size(), 1u);
  EXPECT_EQ(after.deletions[0].first, Find(before, "Drop")->uuid);
  // Removing a title that is no longer there is a usage error.
  EXPECT_EQ(RunWith({"rm", wallet, "Drop"}, "pw\n").exitCode, kUsage);
}

TEST_F(CliTest, ANewMasterPasswordEncryptsEveryEntryAfresh) {
  const std::string wallet = PathOf("pw.lockvale4");
  MakeWallet("pw.lockvale4", "old", {{"One", "u1", "p1", "c"}, {"Two", "u2", "p2", ""}});
  const Wallet before = ReadBack("pw.lockvale4", "old");

  const Bytes bytes = FileBytes("pw.lockvale4");
  // The empty second line is refused as the new master password; the error names the wallet and
  // the file keeps its bytes.
  RunResult refused = RunWith({"passwd", wallet}, "old\n\n");
  EXPECT_EQ(refused.exitCode, kPassword);
  EXPECT_TRUE(Contains(refused.err, wallet)) << refused.err;
  EXPECT_EQ(FileBytes("pw.lockvale4"), bytes);

  RunResult changed = RunWith({"passwd", wallet}, "old\nnew password\n");
  ASSERT_EQ(changed.exitCode, kSuccess) << changed.err;
  // ReadBack throws when the old password no longer opens the wallet.
  EXPECT_THROW(ReadBack("pw.lockvale4", "old"), std::runtime_error);
  const Wallet after = ReadBack("pw.lockvale4", "new password");
  ASSERT_EQ(after.entries.size(), 2u);
  // Entries keep their order, UUIDs and decrypted values; only the password they are encrypted
  // with changes.
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(after.entries[i].uuid, before.entries[i].uuid);
    EXPECT_EQ(after.entries[i].userName, before.entries[i].userName);
    EXPECT_EQ(after.entries[i].password, before.entries[i].password);
  }
  EXPECT_EQ(RunWith({"ls", wallet}, "old\n").exitCode, kPassword);
  EXPECT_EQ(RunWith({"ls", wallet}, "new password\n").out, "One\tc\nTwo\t\n");
}

TEST_F(CliTest, ASharedTitleNeedsAnIndex) {
  const std::string wallet = PathOf("shared.lockvale4");
  MakeWallet("shared.lockvale4", "pw", {{"Mail", "first", "", "Home"}});
  RunResult second =
      RunWith({"add", wallet, "--title", "Mail", "--username", "second", "--category", "Work"}, "pw\n");
  // A duplicate title is allowed; the tool only warns on stderr that --index will be needed to
  // pick one.
  ASSERT_EQ(second.exitCode, kSuccess);
  EXPECT_TRUE(Contains(second.err, "--index")) << second.err;

  const Bytes bytes = FileBytes("shared.lockvale4");
  RunResult ambiguous = RunWith({"show", wallet, "Mail"}, "pw\n");
  EXPECT_EQ(ambiguous.exitCode, kUsage);
  // Naming a shared title without --index is a usage error. The error lists each candidate with
  // its index and category, numbered from 1 in the order the entries were added.
  EXPECT_TRUE(Contains(ambiguous.err, "2 entries have the title \"Mail\"")) << ambiguous.err;
  EXPECT_TRUE(Contains(ambiguous.err, "--index 1: category \"Home\"")) << ambiguous.err;
  EXPECT_TRUE(Contains(ambiguous.err, "--index 2: category \"Work\"")) << ambiguous.err;
  EXPECT_EQ(RunWith({"rm", wallet, "Mail"}, "pw\n").exitCode, kUsage);
  // Index 3 is past the two entries and is also a usage error; none of these runs writes to the
  // file.
  EXPECT_EQ(RunWith({"rm", wallet, "Mail", "--index", "3"}, "pw\n").exitCode, kUsage);
  EXPECT_EQ(FileBytes("shared.lockvale4"), bytes);

  RunResult picked = RunWith({"show", wallet, "Mail", "--index", "2", "--json"}, "pw\n");
  EXPECT_TRUE(Contains(picked.out, "\"username\":\"second\"")) << picked.out;
  EXPECT_TRUE(Contains(picked.out, "\"index\":2}")) << picked.out;
  // After index 1 is removed, only the Work entry remains.
  ASSERT_EQ(RunWith({"rm", wallet, "Mail", "--index", "1"}, "pw\n").exitCode, kSuccess);
  EXPECT_EQ(RunWith({"ls", wallet}, "pw\n").out, "Mail\tWork\n");
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// A title is data, not a terminal command: text output replaces control characters and malformed
// UTF-8, JSON escapes them.
TEST_F(CliTest, ControlCharactersNeverReachTheTerminal) {
  Wallet wallet;
  wallet.documentUUID = "D0C00000-0000-4000-8000-00000000D0C0";
  Entry e;
  e.uuid = "EEEE0000-0000-4000-8000-00000000000E";
  // The title mixes an escape sequence, a bell, a control character encoded in two bytes and a
  // byte that is not valid UTF-8.
  e.title = "Evil\x1B[31mRed\x07\xC2\x9B\xFF";
  e.category = "tab\there";
  wallet.entries = {e};
  WriteFile("evil.lockvale4", WriteWallet(wallet, "pw"));
  RunResult run = RunWith({"ls", PathOf("evil.lockvale4")}, "pw\n");
  EXPECT_EQ(run.exitCode, kSuccess) << run.err;
  // In text, each control character becomes '?' and the invalid byte becomes the replacement
  // character. The tab in the category becomes a space, so it cannot fake a column.
  EXPECT_EQ(run.out, "Evil?[31mRed??\xEF\xBF\xBD\ttab here\n");
  run = RunWith({"ls", PathOf("evil.lockvale4"), "--json"}, "pw\n");
  EXPECT_EQ(
      run.out,
      "{\"entries\":[{\"title\":\"Evil\\u001b[31mRed\\u0007\\u009b\\ufffd\",\"category\":\"tab\\there\","
      "\"uuid\":\"EEEE0000-0000-4000-8000-00000000000E\",\"index\":1}]}\n");
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

TEST_F(CliTest, AChangeThroughASymbolicLinkKeepsTheLink) {
  MakeWallet("real.lockvale4", "pw", {{"One", "", "", ""}});
  std::filesystem::create_symlink(dir / "real.lockvale4", dir / "link.lockvale4");
  const RunResult run = RunWith({"add", PathOf("link.lockvale4"), "--title", "Two"}, "pw\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The write went through to the target and left the link itself in place.
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.lockvale4"));
  EXPECT_EQ(ReadBack("real.lockvale4", "pw").entries.size(), 2u);
  // No lock folder named after the link is left beside it.
  EXPECT_FALSE(std::filesystem::exists(dir / ".link.lockvale4"));
}

}  // namespace
}  // namespace e2e
