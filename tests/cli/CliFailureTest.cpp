// What goes wrong: wrong passwords, damaged and locked wallets, bad import files and bad command
// lines give the documented exit codes and messages, and never change a file.

#include <sys/stat.h>

#include "CliTestSupport.h"

namespace e2e {
namespace {

class Failures : public CliTest {
 protected:
  void SetUp() override {
    // The fixture wallet holds three entries under the password "right". The test at ls expects
    // each entry listed as its title, a tab and its fourth field ("Alpha\tOne", "Gamma\t").
    MakeWallet("w.lockvale4", "right",
               {{"Alpha", "a", "pa", "One"}, {"Beta", "b", "pb", ""}, {"Gamma", "g", "pg", ""}});
    wallet = PathOf("w.lockvale4");
    // One tab-separated row with two columns, matching the two numbers of --map 1,5 in the
    // import-text commands below.
    WriteFile("rows.txt", {'N', 'e', 'w', '\t', 'u', '\n'});
  }

  // Every command that opens the wallet with its password.
  std::vector<std::vector<std::string>> PasswordCommands() const {
    // Nine commands, passwd among them; passwd reads a second line for the new password, which is
    // why the runs feed "new" after the master password.
    return {{"ls", wallet},
            {"search", wallet, "a"},
            {"show", wallet, "Alpha", "--reveal"},
            {"add", wallet, "--title", "New"},
            {"edit", wallet, "Alpha", "--url", "x"},
            {"rm", wallet, "Beta"},
            {"passwd", wallet},
            {"export-text", wallet, PathOf("out.txt")},
            {"import-text", wallet, PathOf("rows.txt"), "--format", "tsv", "--map", "1,5"}};
  }
  // The commands that change the wallet.
  std::vector<std::vector<std::string>> ChangingCommands() const {
    // The five commands of PasswordCommands that write the wallet. Damage and lock tests run only
    // these, since a refusal must leave the file as it was.
    return {{"add", wallet, "--title", "New"},
            {"edit", wallet, "Alpha", "--url", "x"},
            {"rm", wallet, "Beta"},
            {"passwd", wallet},
            {"import-text", wallet, PathOf("rows.txt"), "--format", "tsv", "--map", "1,5"}};
  }

  // Three checks for a refused command. The bytes are identical. No lock folder (the wallet's name
  // with a leading dot) is left behind. export-text created no out.txt.
  void ExpectUnchanged(const Bytes& bytes, const std::vector<std::string>& command) {
    EXPECT_EQ(FileBytes("w.lockvale4"), bytes) << command[0];
    EXPECT_FALSE(std::filesystem::exists(dir / ".w.lockvale4")) << command[0] << " left its lock behind";
    EXPECT_FALSE(std::filesystem::exists(dir / "out.txt")) << command[0];
  }

  std::string wallet;
};

TEST_F(Failures, AWrongPasswordChangesNothing) {
  const Bytes bytes = FileBytes("w.lockvale4");
  for (const auto& command : PasswordCommands()) {
    // "wrong" opens nothing; "new" is there so that passwd, if it went on, would not fail for lack
    // of input instead.
    const RunResult run = RunWith(command, "wrong\nnew\n");
    EXPECT_EQ(run.exitCode, kPassword) << command[0];
    EXPECT_EQ(run.err, "lockvale-cli: " + wallet + ": wrong password\n") << command[0];
    EXPECT_EQ(run.out, "") << command[0];
    ExpectUnchanged(bytes, command);
  }
}

TEST_F(Failures, NoPasswordOnStandardInputIsACancel) {
  const Bytes bytes = FileBytes("w.lockvale4");
  for (const auto& command : PasswordCommands()) {
    // End of input where the password is expected counts as a cancel: kPassword, and the message
    // still names the wallet.
    const RunResult run = RunWith(command, "");
    EXPECT_EQ(run.exitCode, kPassword) << command[0];
    EXPECT_TRUE(Contains(run.err, wallet)) << run.err;
    ExpectUnchanged(bytes, command);
  }
}

TEST_F(Failures, WithoutATerminalThePasswordMustComeFromStandardInput) {
  // Run gets no input lines and no --password-stdin here, so the tool has no way to read a
  // password; the usage error must point to that option.
  const RunResult run = Run({"ls", wallet});
  EXPECT_EQ(run.exitCode, kUsage);
  EXPECT_TRUE(Contains(run.err, "--password-stdin")) << run.err;
}

TEST_F(Failures, ADamagedHeaderIsNotAWallet) {
  Bytes bytes = FileBytes("w.lockvale4");
  // The "- 1" drops the terminating NUL of the literal, so the search matches the four letters
  // only; the first occurrence is the one altered.
  const auto pref = std::search(bytes.begin(), bytes.end(), std::begin("Pref"), std::end("Pref") - 1);
  ASSERT_NE(pref, bytes.end());
  *pref ^= 0x20;
  WriteFile("w.lockvale4", bytes);
  auto commands = PasswordCommands();
  // info reads the header without a password, so it must see this damage as well.
  commands.push_back({"info", wallet});
  for (const auto& command : commands) {
    const RunResult run = RunWith(command, "right\nnew\n");
    EXPECT_EQ(run.exitCode, kDamaged) << command[0];
    EXPECT_EQ(run.err,
              "lockvale-cli: " + wallet + ": not a readable wallet (expected document preferences)\n")
        << command[0];
    ExpectUnchanged(bytes, command);
  }
}

TEST_F(Failures, FilesThatAreNoWalletsOrNoFiles) {
  struct Case {
    std::string name;
    Bytes bytes;
    int exitCode;
  };
  for (const Case& c :
       {Case{"empty.lockvale4", {}, kDamaged}, Case{"text.lockvale4", {'h', 'i', '\n'}, kDamaged}}) {
    WriteFile(c.name, c.bytes);
    const RunResult run = RunWith({"add", PathOf(c.name), "--title", "x"}, "right\n");
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name;
    EXPECT_TRUE(Contains(run.err, PathOf(c.name) + ": not a readable wallet")) << run.err;
    EXPECT_EQ(FileBytes(c.name), c.bytes);
  }
  RunResult run = RunWith({"ls", PathOf("missing.lockvale4")}, "right\n");
  EXPECT_EQ(run.exitCode, kFile);
  EXPECT_EQ(run.err, "lockvale-cli: " + PathOf("missing.lockvale4") + ": No such file or directory\n");
  // A folder given as the wallet is a file error (kFile), not a damaged wallet.
  run = RunWith({"add", dir.Path().string(), "--title", "x"}, "right\n");
  EXPECT_EQ(run.exitCode, kFile);
}

TEST_F(Failures, ADamagedEntryIsShownButNeverWrittenBack) {
  Bytes bytes = FileBytes("w.lockvale4");
  // The first cipher block of the second entry holds its title's length: garbage from here on.
  const std::vector<size_t> offsets = EncryptedPartOffsets(bytes);
  // One encrypted part per entry, so three offsets for Alpha, Beta and Gamma.
  ASSERT_EQ(offsets.size(), 3u);
  // XOR with 0xFF inverts every bit of the first byte of Beta's encrypted part.
  bytes[offsets[1]] ^= 0xFF;
  WriteFile("w.lockvale4", bytes);

  const RunResult listed = RunWith({"ls", wallet}, "right\n");
  // ls still prints the readable entries on standard output, but exits kDamaged and warns on
  // standard error.
  EXPECT_EQ(listed.exitCode, kDamaged);
  EXPECT_TRUE(Contains(listed.out, "Alpha\tOne\n")) << listed.out;
  EXPECT_TRUE(Contains(listed.out, "Gamma\t\n")) << listed.out;
  EXPECT_TRUE(Contains(listed.err, wallet + ": warning: the wallet is damaged")) << listed.err;
  // Without the password nothing is decrypted, so this damage is not seen.
  EXPECT_EQ(Run({"info", wallet}).out.substr(0, 18), "Entries:        3\n");

  for (const auto& command : ChangingCommands()) {
    const RunResult run = RunWith(command, "right\nnew\n");
    EXPECT_EQ(run.exitCode, kDamaged) << command[0];
    EXPECT_TRUE(Contains(run.err, wallet + ": the wallet is damaged; not changed")) << command[0] << run.err;
    ExpectUnchanged(bytes, command);
  }
}

TEST_F(Failures, ADamagedRecordTagDoesNotMakeAnEntryVanish) {
  Bytes bytes = FileBytes("w.lockvale4");
  // The reader would skip the whole record while looking for the next one.
  const auto second = std::search(EncryptedPartOffsets(bytes)[0] + bytes.begin(), bytes.end(),
                                  std::begin("Pdat"), std::end("Pdat") - 1);
  ASSERT_NE(second, bytes.end());
  *second ^= 0x01;
  WriteFile("w.lockvale4", bytes);

  const RunResult listed = RunWith({"ls", wallet}, "right\n");
  EXPECT_EQ(listed.exitCode, kDamaged);
  EXPECT_TRUE(Contains(listed.err, "skipped")) << listed.err;
  for (const auto& command : ChangingCommands()) {
    const RunResult run = RunWith(command, "right\nnew\n");
    EXPECT_EQ(run.exitCode, kDamaged) << command[0];
    ExpectUnchanged(bytes, command);
  }
}

// Single flipped bytes anywhere in the file: the tool either refuses, leaving the file as it
// was, or writes a wallet that still holds every entry (plus the one added).
TEST_F(Failures, FlippedBytesNeverLoseEntriesSilently) {
  const Bytes good = FileBytes("w.lockvale4");
  // Every fifth byte is tried. Each round starts again from the good bytes, so damage and added
  // entries never pile up across rounds.
  for (size_t position = 0; position < good.size(); position += 5) {
    Bytes bytes = good;
    // The bit flipped cycles with the position: byte 10 gets 1 << 2, that is 0x04.
    bytes[position] ^= static_cast<uint8_t>(1u << (position % 8));
    WriteFile("w.lockvale4", bytes);
    const RunResult listed = RunWith({"ls", wallet}, "right\n");
    EXPECT_TRUE(listed.exitCode == kSuccess || listed.exitCode == kPassword || listed.exitCode == kDamaged)
        << "byte " << position << ": " << listed.exitCode << " " << listed.err;
    const RunResult added = RunWith({"add", wallet, "--title", "Added"}, "right\n");
    // A refused add must be a password or damage error and must leave the damaged bytes exactly as
    // written.
    if (added.exitCode != kSuccess) {
      EXPECT_TRUE(added.exitCode == kPassword || added.exitCode == kDamaged)
          << "byte " << position << ": " << added.exitCode << " " << added.err;
      EXPECT_EQ(FileBytes("w.lockvale4"), bytes) << "byte " << position;
      continue;
    }
    // An add that succeeded is accepted only if ls also succeeded on the same bytes. The wallet
    // read back must then hold the three entries plus "Added".
    EXPECT_EQ(listed.exitCode, kSuccess) << "byte " << position;
    const Wallet read = ReadBack("w.lockvale4", "right");
    EXPECT_EQ(read.entries.size(), 4u) << "byte " << position;
  }
}

TEST_F(Failures, ALockedWalletIsChangedOnlyWithForce) {
  const Bytes bytes = FileBytes("w.lockvale4");
  // A folder named like the wallet with a leading dot is what the tool treats as Lockvale's lock.
  ASSERT_TRUE(std::filesystem::create_directory(dir / ".w.lockvale4"));
  for (const auto& command : ChangingCommands()) {
    const RunResult run = RunWith(command, "right\nnew\n");
    EXPECT_EQ(run.exitCode, kFile) << command[0];
    EXPECT_TRUE(Contains(run.err, wallet + ": the wallet is open in Lockvale")) << run.err;
    EXPECT_EQ(FileBytes("w.lockvale4"), bytes) << command[0];
  }
  // Reading is fine while the wallet is open elsewhere.
  EXPECT_EQ(RunWith({"ls", wallet}, "right\n").exitCode, kSuccess);
  // --force overrides the lock; 4 entries afterwards means the forced add was written.
  const RunResult forced = RunWith({"add", wallet, "--title", "Forced", "--force"}, "right\n");
  EXPECT_EQ(forced.exitCode, kSuccess) << forced.err;
  EXPECT_EQ(ReadBack("w.lockvale4", "right").entries.size(), 4u);
  // --force removes what it overrides: nothing stale stays to block the next command.
  EXPECT_TRUE(Contains(forced.err, "--force: the lock folder .w.lockvale4 is removed")) << forced.err;
  EXPECT_FALSE(std::filesystem::exists(dir / ".w.lockvale4"));

  // A change without a lock takes the lock for its duration only.
  EXPECT_EQ(RunWith({"add", wallet, "--title", "Later"}, "right\n").exitCode, kSuccess);
  // The lock taken by this add is gone once the command ends.
  EXPECT_FALSE(std::filesystem::exists(dir / ".w.lockvale4"));
}

TEST_F(Failures, BadImportFilesChangeNothing) {
  const Bytes bytes = FileBytes("w.lockvale4");
  // One byte over the 1048576-byte limit.
  Bytes large(1048577, 'a');
  WriteFile("large.txt", large);
  // Dropping a byte and ending with a line end leaves exactly 1048576 bytes: one row of 1048575
  // 'a's.
  large.pop_back();
  large.back() = '\n';
  WriteFile("limit.txt", large);
  // Row 1 has two columns, row 2 has three, one more than the two numbers of --map 1,5.
  WriteFile("wide.csv", {'a', ',', 'b', '\n', 'c', ',', 'd', ',', 'e', '\n'});
  Bytes notes = {'t', '\t'};
  // 32768 notes bytes after "t\t", one over the 32767 the import accepts. Column 2 goes to field
  // 9, which the expected message calls the notes.
  notes.insert(notes.end(), 32768, 'n');
  WriteFile("notes.txt", notes);
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string message;
  };
  // Damaged or oversized input is a file error (kFile); a wrong --format, a --map field out of its
  // range or a missing option is a usage error (kUsage).
  const std::vector<Case> cases = {
      {{PathOf("large.txt"), "--format", "tsv", "--map", "1"},
       kFile,
       PathOf("large.txt") + ": the file is larger than 1048576 bytes; nothing imported"},
      {{PathOf("wide.csv"), "--format", "csv", "--map", "1,5"},
       kFile,
       PathOf("wide.csv") + ": row 2 has more columns than the 2 of --map; nothing imported"},
      {{PathOf("notes.txt"), "--format", "tsv", "--map", "1,9"},
       kFile,
       PathOf("notes.txt") + ": row 1: the notes are longer than 32767 bytes; nothing imported"},
      {{PathOf("absent.txt"), "--format", "tsv", "--map", "1"},
       kFile,
       PathOf("absent.txt") + ": No such file or directory"},
      {{PathOf("wide.csv"), "--format", "xls", "--map", "1"},
       kUsage,
       "import-text: --format takes tsv or csv"},
      {{PathOf("wide.csv"), "--format", "csv", "--map", "1,10"}, kUsage, "import-text: --map takes"},
      {{PathOf("wide.csv"), "--format", "csv"}, kUsage, "import-text: --format and --map are required"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> command = {"import-text", wallet};
    command.insert(command.end(), c.arguments.begin(), c.arguments.end());
    const RunResult run = RunWith(command, "right\n");
    EXPECT_EQ(run.exitCode, c.exitCode) << c.message;
    // Contains allows a message prefix such as "import-text: --map takes" to stand for the whole
    // text.
    EXPECT_TRUE(Contains(run.err, "lockvale-cli: " + c.message)) << run.err;
    EXPECT_EQ(FileBytes("w.lockvale4"), bytes) << c.message;
  }
  // A file of exactly the limit is read.
  const RunResult run =
      RunWith({"import-text", wallet, PathOf("limit.txt"), "--format", "tsv", "--map", "1"}, "right\n");
  EXPECT_EQ(run.exitCode, kSuccess) << run.err;
  // limit.txt adds its single row, giving four entries.
  EXPECT_EQ(ReadBack("w.lockvale4", "right").entries.size(), 4u);
}

TEST_F(Failures, BadCommandLines) {
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  // Each case must give kUsage. The messages are substrings, so cases like "--sort takes" check
  // only the beginning.
  const std::vector<Case> cases = {
      {{}, "Usage: lockvale-cli COMMAND"},
      {{"frobnicate"}, "unknown command \"frobnicate\""},
      {{"ls"}, "ls: missing operand"},
      {{"ls", "a", "b"}, "ls: unexpected operand \"b\""},
      {{"ls", wallet, "--colour"}, "ls: unknown option --colour"},
      {{"ls", wallet, "--sort", "size"}, "ls: --sort takes"},
      {{"show", wallet, "Alpha", "--index", "x"}, "show: --index needs a whole number"},
      {{"add", wallet}, "add: --title is required"},
      {{"add", wallet, "--title", "a", "--title", "b"}, "add: --title given twice"},
      {{"add", wallet, "--title", "a", "--password", "p", "--generate"},
       "add: give either --password or --generate"},
      {{"generate", "--type", "4"}, "generate: --type needs a whole number from 1 to 3"},
      {{"generate", "--type", "2", "--template", "x"}, "generate: --template goes with --type 1"},
      {{"generate", "--count", "0"}, "generate: --count needs a whole number from 1 to 1000"},
  };
  for (const Case& c : cases) {
    const RunResult run = Run(c.arguments, "right\n");
    EXPECT_EQ(run.exitCode, kUsage) << c.message;
    EXPECT_TRUE(Contains(run.err, c.message)) << run.err;
  }
  const RunResult help = Run({"--help"});
  EXPECT_EQ(help.exitCode, kSuccess);
  // --help must name every command and the exit code and JSON sections.
  for (const char* part :
       {"create WALLET", "info WALLET", "ls WALLET", "search WALLET", "show WALLET", "add WALLET",
        "edit WALLET", "rm WALLET", "passwd WALLET", "generate [", "export-text WALLET", "import-text WALLET",
        "merge FIRST SECOND", "Exit codes", "JSON output"}) {
    EXPECT_TRUE(Contains(help.out, part)) << part;
  }
  // "add --help" prints the same full help, not a help for add alone.
  EXPECT_EQ(Run({"add", "--help"}).out, help.out);
}

TEST_F(Failures, CreateRefusesExistingFilesAndEmptyPasswords) {
  const Bytes bytes = FileBytes("w.lockvale4");
  RunResult run = RunWith({"create", wallet}, "x\n");
  EXPECT_EQ(run.exitCode, kFile);
  EXPECT_EQ(run.err, "lockvale-cli: " + wallet + ": the file exists already; nothing written\n");
  EXPECT_EQ(FileBytes("w.lockvale4"), bytes);

  // A lone line end is an empty password. It is refused with kPassword before any file is made.
  run = RunWith({"create", PathOf("empty.lockvale4")}, "\n");
  EXPECT_EQ(run.exitCode, kPassword);
  EXPECT_TRUE(Contains(run.err, "an empty password is not accepted")) << run.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "empty.lockvale4"));

  // A wallet in a folder that does not exist is a file error.
  run = RunWith({"create", PathOf("no/such/folder.lockvale4")}, "x\n");
  EXPECT_EQ(run.exitCode, kFile);

  // A new wallet is private to its owner.
  ASSERT_EQ(RunWith({"create", PathOf("private.lockvale4")}, "x\n").exitCode, kSuccess);
  struct stat info {};
  ASSERT_EQ(::stat(PathOf("private.lockvale4").c_str(), &info), 0);
  // Masking with 0777 keeps only the permission bits; 0600 means read and write for the owner and
  // nothing for others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace e2e
