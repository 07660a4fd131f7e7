// The texts that add and edit store: every field the entry has (the browser included), only
// well-formed UTF-8, and titles that begin with "-".

#include <sys/stat.h>

#include "CliTestSupport.h"

namespace e2e {
namespace {

class EntryOptions : public CliTest {
 protected:
  void SetUp() override {
    MakeWallet("w.lockvale4", "pw", {{"Alpha", "a", "pa", "One"}});
    wallet = PathOf("w.lockvale4");
  }

  std::string wallet;
};

TEST_F(EntryOptions, AddAndEditSetTheBrowser) {
  RunResult run = RunWith({"add", wallet, "--title", "Web", "--browser", "Firefox"}, "pw\n");
  ASSERT_EQ(run.exitCode, kSuccess) << run.err;
  Wallet read = ReadBack("w.lockvale4", "pw");
  ASSERT_EQ(read.entries.size(), 2u);
  EXPECT_EQ(read.entries[1].title, "Web");
  EXPECT_EQ(read.entries[1].Browser(), "Firefox");
  EXPECT_EQ(read.entries[0].Browser(), "");

  run = RunWith({"edit", wallet, "Alpha", "--browser=Chromium"}, "pw\n");
  ASSERT_EQ(run.exitCode, kSuccess) << run.err;
  read = ReadBack("w.lockvale4", "pw");
  EXPECT_EQ(read.entries[0].Browser(), "Chromium");
  EXPECT_EQ(read.entries[1].Browser(), "Firefox");

  // The browser is a single-line field, and show gives it back.
  run = RunWith({"edit", wallet, "Web", "--browser", "Fire\nfox"}, "pw\n");
  ASSERT_EQ(run.exitCode, kSuccess) << run.err;
  EXPECT_EQ(ReadBack("w.lockvale4", "pw").entries[1].Browser(), "Fire fox");
  run = RunWith({"show", wallet, "Web", "--json"}, "pw\n");
  EXPECT_TRUE(Contains(run.out, "\"browser\":\"Fire fox\"")) << run.out;
}

// Bytes that are not UTF-8 (a terminal in another encoding) would reach the desktop program and
// phones as text they cannot read: refused before any password is asked, and nothing is stored.
TEST_F(EntryOptions, TextThatIsNotUtf8IsRefusedForEveryStoredField) {
  const Bytes before = FileBytes("w.lockvale4");
  const std::vector<std::string> options = {"--title",  "--url",      "--username",       "--password",
                                            "--notes",  "--category", "--username-label", "--password-label",
                                            "--browser"};
  const std::vector<std::string> malformed = {
      "caf\xE9",           // Latin-1
      "a\xC3(",            // a lead byte without its continuation
      "\xC0\xAF",          // an overlong "/"
      "\xED\xA0\x80",      // a surrogate
      "\xF4\x90\x80\x80",  // above U+10FFFF
      "ok\x80",            // a stray continuation byte
  };
  for (const std::string& option : options) {
    for (const std::string& value : malformed) {
      for (const bool adding : {true, false}) {
        std::vector<std::string> command = adding ? std::vector<std::string>{"add", wallet}
                                                  : std::vector<std::string>{"edit", wallet, "Alpha"};
        if (adding && option != "--title") command.insert(command.end(), {"--title", "New"});
        command.insert(command.end(), {option, value});
        const RunResult run = RunWith(command, "pw\n");
        const std::string what = command[0] + " " + option;
        EXPECT_EQ(run.exitCode, kUsage) << what;
        EXPECT_EQ(run.err, "lockvale-cli: " + command[0] + ": the value of " + option +
                               " is not valid UTF-8; Lockvale stores every text as UTF-8 (is the terminal "
                               "or the script in another encoding?)\n")
            << what;
        EXPECT_FALSE(Contains(run.err, value)) << what << ": a value that may be a password is not echoed";
        EXPECT_EQ(FileBytes("w.lockvale4"), before) << what;
        EXPECT_FALSE(std::filesystem::exists(dir / ".w.lockvale4")) << what;
      }
    }
  }
  // Well-formed text of every plane is stored as given.
  const std::string text = "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x94\x91";
  ASSERT_EQ(RunWith({"edit", wallet, "Alpha", "--notes", text, "--browser", text}, "pw\n").exitCode,
            kSuccess);
  const Wallet read = ReadBack("w.lockvale4", "pw");
  EXPECT_EQ(read.entries[0].notes, text);
  EXPECT_EQ(read.entries[0].Browser(), text);
}

TEST_F(EntryOptions, APasswordReadForTheEntryMustBeUtf8Too) {
  const Bytes before = FileBytes("w.lockvale4");
  for (const bool adding : {true, false}) {
    std::vector<std::string> command = adding ? std::vector<std::string>{"add", wallet, "--title", "New"}
                                              : std::vector<std::string>{"edit", wallet, "Alpha"};
    command.insert(command.end(), {"--password", "-"});
    const RunResult run = RunWith(command, "pw\ns\xE9same\n");
    EXPECT_EQ(run.exitCode, kUsage) << command[0];
    EXPECT_EQ(run.err,
              "lockvale-cli: " + command[0] +
                  ": the password read for --password - is not valid UTF-8; Lockvale stores every text "
                  "as UTF-8 (is the terminal or the input in another encoding?)\n");
    EXPECT_EQ(FileBytes("w.lockvale4"), before) << command[0];
  }
  ASSERT_EQ(RunWith({"edit", wallet, "Alpha", "--password", "-"}, "pw\ns\xC3\xA9same\n").exitCode, kSuccess);
  EXPECT_EQ(ReadBack("w.lockvale4", "pw").entries[0].password, "s\xC3\xA9same");
}

// A master password that is not UTF-8 could never be typed into the desktop program.
TEST_F(EntryOptions, ANewMasterPasswordMustBeUtf8) {
  RunResult run = RunWith({"create", PathOf("new.lockvale4")}, "s\xE9same\n");
  EXPECT_EQ(run.exitCode, kPassword);
  EXPECT_TRUE(Contains(run.err, PathOf("new.lockvale4") + ": the new password is not valid UTF-8"))
      << run.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "new.lockvale4"));

  const Bytes before = FileBytes("w.lockvale4");
  run = RunWith({"passwd", wallet}, "pw\ns\xE9same\n");
  EXPECT_EQ(run.exitCode, kPassword);
  EXPECT_TRUE(Contains(run.err, wallet + ": the new password is not valid UTF-8")) << run.err;
  EXPECT_EQ(FileBytes("w.lockvale4"), before);
}

// "--" ends the options, so that a title beginning with "-" can be named; without it the tool
// says so. (Options, --password-stdin among them, go before "--".)
TEST_F(EntryOptions, ATitleThatBeginsWithADashFollowsTheEndOfTheOptions) {
  ASSERT_EQ(RunWith({"add", wallet, "--title", "-old-", "--username", "dash"}, "pw\n").exitCode, kSuccess);

  RunResult run = RunWith({"show", wallet, "-old-"}, "pw\n");
  EXPECT_EQ(run.exitCode, kUsage);
  EXPECT_EQ(
      run.err,
      "lockvale-cli: show: unknown option -old-; a title or file name that begins with \"-\" goes after "
      "\"--\", which ends the options (see lockvale-cli --help)\n");

  run = Run({"show", wallet, "--json", "--password-stdin", "--", "-old-"}, "pw\n");
  ASSERT_EQ(run.exitCode, kSuccess) << run.err;
  EXPECT_TRUE(Contains(run.out, "\"title\":\"-old-\",")) << run.out;
  // After "--" even what looks like an option is an operand.
  run = Run({"show", wallet, "--password-stdin", "--", "--help"}, "pw\n");
  EXPECT_EQ(run.exitCode, kUsage);
  EXPECT_EQ(run.err, "lockvale-cli: " + wallet + ": no entry has the title \"--help\"\n");

  run = Run({"search", wallet, "--json", "--password-stdin", "--", "-ol"}, "pw\n");
  ASSERT_EQ(run.exitCode, kSuccess) << run.err;
  EXPECT_TRUE(Contains(run.out, "\"title\":\"-old-\"")) << run.out;
  EXPECT_FALSE(Contains(run.out, "Alpha")) << run.out;

  run = Run({"edit", wallet, "--url", "https://dash.example", "--password-stdin", "--", "-old-"}, "pw\n");
  ASSERT_EQ(run.exitCode, kSuccess) << run.err;
  EXPECT_EQ(ReadBack("w.lockvale4", "pw").entries[0].url, "https://dash.example");

  run = Run({"rm", wallet, "--password-stdin", "--", "-old-"}, "pw\n");
  ASSERT_EQ(run.exitCode, kSuccess) << run.err;
  const Wallet read = ReadBack("w.lockvale4", "pw");
  ASSERT_EQ(read.entries.size(), 1u);
  EXPECT_EQ(read.entries[0].title, "Alpha");

  const RunResult help = Run({"--help"});
  EXPECT_TRUE(Contains(help.out, "lockvale-cli show WALLET -- -old-")) << help.out;
}

}  // namespace
}  // namespace e2e
