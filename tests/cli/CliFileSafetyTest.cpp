// The files named on the command line: a named pipe or a device is never waited on, read or
// replaced, and a clear-text export is private to its owner whatever was there before.
//
// Every run has a time limit, so that a command that waits on a pipe fails its test instead of
// hanging it. The named pipes have no writer. Nodes of /dev are never made or replaced here: the
// only device used is /dev/null as a target that must stay as it is, and only after the same
// command was seen to leave a pipe in place.

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <set>

#include "CliTestSupport.h"

namespace e2e {
namespace {

constexpr std::chrono::seconds kLimit(10);

mode_t ModeOf(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return 0;
  return info.st_mode;
}

bool IsDevNull(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode) && major(info.st_rdev) == 1 &&
         minor(info.st_rdev) == 3;
}

// The names in the folder (temporary files left behind show up here).
std::set<std::string> Names(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(folder)) names.insert(item.path().filename());
  return names;
}

class FileSafety : public CliTest {
 protected:
  void SetUp() override {
    MakeWallet("w.lockvale4", "pw", {{"Alpha", "a", "pa", "One"}, {"Beta", "b", "pb", ""}});
    wallet = PathOf("w.lockvale4");
    WriteFile("rows.txt", {'N', 'e', 'w', '\t', 'u', '\n'});
    fifo = PathOf("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink(dir / "pipe", dir / "link-to-pipe");
  }

  RunResult RunLimited(std::vector<std::string> args, const std::string& lines) const {
    args.push_back("--password-stdin");
    return Run(args, lines, kLimit);
  }

  std::string wallet;
  std::string fifo;
};

TEST_F(FileSafety, ANamedPipeIsNeverWaitedOnAsAWalletOrAnImportFile) {
  const Bytes before = FileBytes("w.lockvale4");
  const std::set<std::string> names = Names(dir.Path());
  for (const std::string& pipe : {fifo, PathOf("link-to-pipe")}) {
    const std::vector<std::vector<std::string>> commands = {
        {"info", pipe},
        {"ls", pipe},
        {"search", pipe, "a"},
        {"show", pipe, "Alpha"},
        {"add", pipe, "--title", "New"},
        {"edit", pipe, "Alpha", "--url", "x"},
        {"rm", pipe, "Alpha"},
        {"passwd", pipe},
        {"export-text", pipe, PathOf("out.txt")},
        {"import-text", pipe, PathOf("rows.txt"), "--format", "tsv", "--map", "1,5"},
        {"import-text", wallet, pipe, "--format", "tsv", "--map", "1,5"},
        {"merge", wallet, pipe},
        {"merge", pipe, wallet},
    };
    for (const auto& command : commands) {
      std::string what;
      for (const std::string& argument : command) what += argument + " ";
      const RunResult run = RunLimited(command, "pw\npw\nnew\n");
      ASSERT_NE(run.exitCode, 128 + SIGKILL) << what << " waited on the pipe";
      EXPECT_EQ(run.exitCode, kFile) << what;
      EXPECT_EQ(run.err,
                "lockvale-cli: " + pipe + ": not a regular file" +
                    (command[0] == "import-text" && command[1] == wallet ? "; nothing imported" : "") + "\n")
          << what;
      EXPECT_EQ(run.out, "") << what;
      EXPECT_TRUE(S_ISFIFO(ModeOf(fifo))) << what;
      EXPECT_EQ(FileBytes("w.lockvale4"), before) << what;
      EXPECT_EQ(Names(dir.Path()), names) << what << " left a lock or a file behind";
    }
  }
}

// The generator's settings file is read by add, edit and generate; a pipe there gives the
// defaults instead of a tool that never ends.
TEST_F(FileSafety, ANamedPipeAsTheSettingsFileGivesTheDefaults) {
  std::filesystem::create_directories(dir / "data" / "Lockvale");
  ASSERT_EQ(::mkfifo((dir / "data" / "Lockvale" / "pdata").c_str(), 0600), 0);
  const RunResult run = Run({"generate"}, "", kLimit);
  ASSERT_NE(run.exitCode, 128 + SIGKILL) << "generate waited on the settings file";
  EXPECT_EQ(run.exitCode, kSuccess) << run.err;
  EXPECT_EQ(run.err, "lockvale-cli: " + (dir / "data" / "Lockvale" / "pdata").string() +
                         ": settings not readable (not a regular file); using the defaults\n");
  EXPECT_EQ(run.out.size(), 12u) << run.out;  // the default template ##xX#xX#xX# and a line end
}

TEST_F(FileSafety, AClearTextExportIsPrivateEvenWhenItReplacesAWiderFile) {
  WriteFile("out.txt", {'o', 'l', 'd'});
  const std::set<std::string> names = Names(dir.Path());
  ASSERT_EQ(::chmod(PathOf("out.txt").c_str(), 0664), 0);
  ASSERT_EQ(ModeOf(dir / "out.txt") & 07777, 0664u);
  const RunResult replaced =
      RunLimited({"export-text", wallet, PathOf("out.txt"), "--overwrite"}, "pw\npw\n");
  ASSERT_EQ(replaced.exitCode, kSuccess) << replaced.err;
  EXPECT_EQ(ModeOf(dir / "out.txt") & 07777, 0600u);
  EXPECT_GT(FileBytes("out.txt").size(), 3u);
  EXPECT_EQ(Names(dir.Path()), names) << "a temporary file was left behind";
  // Made anew under a permissive umask, too.
  const mode_t previous = ::umask(0);
  const RunResult run = RunLimited({"export-text", wallet, PathOf("new.txt")}, "pw\npw\n");
  ::umask(previous);
  ASSERT_EQ(run.exitCode, kSuccess) << run.err;
  EXPECT_EQ(ModeOf(dir / "new.txt") & 07777, 0600u);
}

// Replacing a pipe, a folder or a device node with a file of clear-text passwords is refused, even
// with --overwrite, and the node stays as it was.
TEST_F(FileSafety, AnExportNeverReplacesWhatIsNotARegularFile) {
  std::filesystem::create_directory(dir / "folder");
  std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");
  const std::set<std::string> names = Names(dir.Path());
  struct Case {
    std::string target;
    std::function<bool()> unchanged;
  };
  const std::vector<Case> cases = {
      {fifo, [&] { return S_ISFIFO(ModeOf(fifo)); }},
      {PathOf("link-to-pipe"),
       [&] { return S_ISLNK(ModeOf(dir / "link-to-pipe")) && S_ISFIFO(ModeOf(fifo)); }},
      {PathOf("folder"),
       [&] { return S_ISDIR(ModeOf(dir / "folder")) && std::filesystem::is_empty(dir / "folder"); }},
      {PathOf("dangling"),
       [&] { return S_ISLNK(ModeOf(dir / "dangling")) && !std::filesystem::exists(dir / "nowhere"); }},
  };
  for (const Case& c : cases) {
    for (const bool overwrite : {false, true}) {
      std::vector<std::string> command = {"export-text", wallet, c.target};
      if (overwrite) command.push_back("--overwrite");
      const RunResult run = RunLimited(command, "pw\npw\n");
      ASSERT_NE(run.exitCode, 128 + SIGKILL) << c.target << " was waited on";
      EXPECT_EQ(run.exitCode, kFile) << c.target;
      EXPECT_EQ(run.err, "lockvale-cli: " + c.target +
                             ": not a regular file; an export replaces nothing but a regular file\n")
          << c.target;
      // The pipe must have stayed a pipe before a device is tried: a tool that replaced it would
      // replace the device too.
      ASSERT_TRUE(c.unchanged()) << c.target << " was replaced";
      EXPECT_EQ(Names(dir.Path()), names) << c.target << ": a temporary file was left behind";
    }
  }

  // A link to a device, and the device itself.
  ASSERT_TRUE(IsDevNull("/dev/null"));
  std::filesystem::create_symlink("/dev/null", dir / "link-to-null");
  for (const std::string& target : {PathOf("link-to-null"), std::string("/dev/null")}) {
    const RunResult run = RunLimited({"export-text", wallet, target, "--overwrite"}, "pw\npw\n");
    EXPECT_EQ(run.exitCode, kFile) << target;
    EXPECT_EQ(run.err, "lockvale-cli: " + target +
                           ": not a regular file; an export replaces nothing but a regular file\n");
    ASSERT_TRUE(IsDevNull("/dev/null")) << "the device node was replaced";
    EXPECT_TRUE(S_ISLNK(ModeOf(dir / "link-to-null")));
  }
}

// In a shared folder another user may put a link where the export goes, aimed at a file of the
// user's own: no export ever writes through a link with its name, --overwrite or not, be it the
// file, the page list of --files or the folder of the pages.
TEST_F(FileSafety, AnExportNeverWritesThroughALinkWithItsName) {
  WriteFile("own.txt", {'m', 'i', 'n', 'e'});
  ASSERT_EQ(::chmod(PathOf("own.txt").c_str(), 0644), 0);
  std::filesystem::create_directories(dir / "shared" / "pages");
  std::filesystem::create_directory(dir / "own-folder");
  std::filesystem::create_symlink(dir / "own.txt", dir / "shared" / "out.txt");
  std::filesystem::create_symlink(dir / "own.txt", dir / "shared" / "out.html");
  std::filesystem::create_symlink(dir / "own.txt", dir / "shared" / "pages" / "index.html");
  std::filesystem::create_symlink(dir / "own-folder", dir / "shared" / "linked");
  const std::string notRegular = ": not a regular file; an export replaces nothing but a regular file\n";
  struct Case {
    std::vector<std::string> command;
    std::string message;
  };
  const std::string shared = (dir / "shared").string();
  const std::vector<Case> cases = {
      {{"export-text", wallet, shared + "/out.txt"}, shared + "/out.txt" + notRegular},
      {{"export-html", wallet, shared + "/out.html"}, shared + "/out.html" + notRegular},
      {{"export-html", wallet, shared + "/out.html", "--link-page"}, shared + "/out.html" + notRegular},
      {{"export-html", wallet, shared + "/pages.html", "--files"}, shared + "/pages/index.html" + notRegular},
      {{"export-html", wallet, shared + "/linked.html", "--files"},
       shared + "/linked: a symbolic link; the pages go only into a real folder\n"},
  };
  for (const Case& c : cases) {
    for (const bool overwrite : {false, true}) {
      std::vector<std::string> command = c.command;
      if (overwrite) command.push_back("--overwrite");
      const RunResult run = RunLimited(command, "pw\npw\n");
      EXPECT_EQ(run.exitCode, kFile) << c.command[2] << run.err;
      EXPECT_EQ(run.err, "lockvale-cli: " + c.message) << c.command[2];
      EXPECT_EQ(FileBytes("own.txt"), (Bytes{'m', 'i', 'n', 'e'}))
          << c.command[2] << ": the link's file was written";
      EXPECT_EQ(ModeOf(dir / "own.txt") & 07777, 0644u) << c.command[2];
      EXPECT_TRUE(std::filesystem::is_empty(dir / "own-folder")) << c.command[2];
    }
  }
  EXPECT_EQ(Names(dir / "shared"), (std::set<std::string>{"linked", "out.html", "out.txt", "pages"}));
  EXPECT_EQ(Names(dir / "shared" / "pages"), (std::set<std::string>{"index.html"}));
}

// The target is checked again when the export is written: what appears there while the password
// is being typed is never replaced by a file of clear-text passwords.
TEST_F(FileSafety, WhatAppearsAtTheTargetWhileThePasswordIsTypedIsNeverReplaced) {
  struct Case {
    std::string what;
    bool overwrite;
    std::function<void(const std::filesystem::path&)> make;
    std::function<bool(const std::filesystem::path&)> unchanged;
    std::string message;
  };
  const std::string notRegular = "not a regular file; an export replaces nothing but a regular file";
  const std::vector<Case> cases = {
      {"a pipe", true, [](const auto& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       [](const auto& p) { return S_ISFIFO(ModeOf(p)); }, notRegular},
      {"a link to nothing", true,
       [](const auto& p) { std::filesystem::create_symlink(p.filename().string() + ".nowhere", p); },
       [](const auto& p) { return S_ISLNK(ModeOf(p)) && !std::filesystem::exists(p.string() + ".nowhere"); },
       notRegular},
      {"a file, without --overwrite", false,
       [](const auto& p) {
         WriteFileBytes(p, {'m', 'i', 'n', 'e'});
       },
       [](const auto& p) {
         return ReadFileBytes(p) == Bytes{'m', 'i', 'n', 'e'};
       },
       "the file exists already; --overwrite replaces it"},
  };
  const std::string firstPrompt = "Master password for " + wallet + ": ";
  const std::string againPrompt = "Master password again, to export " + wallet + " in clear text: ";
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const std::filesystem::path target = dir / ("late-" + std::to_string(i) + ".txt");
    std::vector<std::string> command = {"export-text", wallet, target.string()};
    if (c.overwrite) command.push_back("--overwrite");
    const TerminalRun run =
        RunOnTerminal(command, {{firstPrompt, "pw"}, {againPrompt, "pw", [&] { c.make(target); }}});
    ASSERT_TRUE(run.allPromptsSeen) << c.what << ": " << run.screen;
    EXPECT_EQ(run.exitCode, kFile) << c.what << ": " << run.screen;
    EXPECT_NE(run.screen.find("lockvale-cli: " + target.string() + ": " + c.message), std::string::npos)
        << c.what << ": " << run.screen;
    EXPECT_TRUE(c.unchanged(target)) << c.what << " was replaced";
    for (const std::string& name : Names(dir.Path()))
      EXPECT_EQ(name.find(".late-"), std::string::npos) << c.what << ": a temporary file was left behind";
  }
}

}  // namespace
}  // namespace e2e
