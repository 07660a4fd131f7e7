// Passwords typed on a terminal: asked without echo, three tries, typed twice where they are new.

#include "CliTestSupport.h"

namespace e2e {
namespace {

// The screen holds everything the pseudo-terminal showed, echo included, so a password missing
// from it was typed with echo off; reading the wallet back with the independent reader shows that
// the hidden answer is the one stored.
TEST_F(CliTest, PasswordsAreTypedWithoutEcho) {
  const std::string wallet = PathOf("t.lockvale4");
  TerminalRun run = RunOnTerminal(
      {"create", wallet},
      {{"Master password for the new wallet " + wallet + ": ", "hunter22"}, {"Type it again: ", "hunter22"}});
  ASSERT_TRUE(run.allPromptsSeen) << run.screen;
  EXPECT_EQ(run.exitCode, kSuccess) << run.screen;
  EXPECT_FALSE(Contains(run.screen, "hunter22")) << run.screen;
  EXPECT_EQ(ReadBack("t.lockvale4", "hunter22").entries.size(), 0u);

  // With "--password -" the entry's password is asked on the terminal too, and because it is new
  // it is typed twice, like the master password of a new wallet.
  run = RunOnTerminal({"add", wallet, "--title", "Mail", "--password", "-"},
                      {{"Master password for " + wallet + ": ", "hunter22"},
                       {"Password of the entry: ", "entry-secret"},
                       {"Type it again: ", "entry-secret"}});
  ASSERT_TRUE(run.allPromptsSeen) << run.screen;
  EXPECT_EQ(run.exitCode, kSuccess) << run.screen;
  EXPECT_FALSE(Contains(run.screen, "hunter22")) << run.screen;
  EXPECT_FALSE(Contains(run.screen, "entry-secret")) << run.screen;
  EXPECT_EQ(ReadBack("t.lockvale4", "hunter22").entries.at(0).password, "entry-secret");
}

TEST_F(CliTest, ThreeTriesOnTheTerminal) {
  MakeWallet("t.lockvale4", "right", {{"Mail", "me", "pw", "Web"}});
  const std::string wallet = PathOf("t.lockvale4");
  const std::string prompt = "Master password for " + wallet + ": ";
  TerminalRun run =
      RunOnTerminal({"ls", wallet}, {{prompt, "wrong1"}, {"Wrong password.", "wrong2"}, {prompt, "right"}});
  EXPECT_EQ(run.exitCode, kSuccess) << run.screen;
  EXPECT_TRUE(Contains(run.screen, "Mail\tWeb")) << run.screen;

  // Three wrong answers use up every try: the run ends with the password exit code, and no typed
  // answer shows on the screen.
  run = RunOnTerminal({"ls", wallet}, {{prompt, "wrong1"}, {prompt, "wrong2"}, {prompt, "wrong3"}});
  EXPECT_EQ(run.exitCode, kPassword) << run.screen;
  EXPECT_TRUE(Contains(run.screen, wallet + ": wrong password")) << run.screen;
  EXPECT_FALSE(Contains(run.screen, "wrong1")) << run.screen;
}

TEST_F(CliTest, NewPasswordsMustBeTypedTheSameTwice) {
  const std::string wallet = PathOf("t.lockvale4");
  const TerminalRun run = RunOnTerminal(
      {"create", wallet}, {{"Master password for the new wallet", "one"}, {"Type it again: ", "two"}});
  EXPECT_EQ(run.exitCode, kPassword) << run.screen;
  EXPECT_TRUE(Contains(run.screen, "the two passwords differ")) << run.screen;
  EXPECT_FALSE(std::filesystem::exists(dir / "t.lockvale4"));
}

TEST_F(CliTest, TheClearTextExportAsksForThePasswordAgain) {
  MakeWallet("t.lockvale4", "right", {{"Mail", "me", "pw", "Web"}});
  const std::string wallet = PathOf("t.lockvale4");
  // The first answer opens the wallet, but a wrong second answer still stops the export, so no
  // file is written.
  TerminalRun run =
      RunOnTerminal({"export-text", wallet, PathOf("out.txt")},
                    {{"Master password for " + wallet + ": ", "right"},
                     {"Master password again, to export " + wallet + " in clear text: ", "wrong"}});
  EXPECT_EQ(run.exitCode, kPassword) << run.screen;
  EXPECT_FALSE(std::filesystem::exists(dir / "out.txt"));

  run = RunOnTerminal({"export-text", wallet, PathOf("out.txt")},
                      {{"Master password for " + wallet + ": ", "right"},
                       {"Master password again, to export " + wallet + " in clear text: ", "right"}});
  EXPECT_EQ(run.exitCode, kSuccess) << run.screen;
  EXPECT_TRUE(std::filesystem::exists(dir / "out.txt"));
}

}  // namespace
}  // namespace e2e
