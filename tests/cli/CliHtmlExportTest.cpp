// export-html from the command line: the page's file, its password check decrypted with
// OpenSSL, the files with their index page, the options, and the refusals. The browser's side of
// the pages is tested in browser/exported_page_test.py.

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <regex>

#include "CliTestSupport.h"

namespace e2e {
namespace {

// A page as the tool writes it (UTF-16 little-endian with the mark, CR LF) back to UTF-8 with
// line feeds; characters of the basic plane only.
std::string PageText(const Bytes& bytes) {
  // Checks for the little-endian byte order mark FF FE, then reads the rest as 16-bit units, two
  // bytes per step. For example, bytes 41 00 give the character 'A'.
  EXPECT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xFE);
  std::string text;
  // The bound `i + 1 < size` stops before a lone trailing byte, so an odd length never reads past
  // the end.
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    // Each unit is built with the low byte first. For example, bytes E4 00 give 0xE4, which the
    // branches below write as the two UTF-8 bytes C3 A4.
    const uint32_t unit = bytes[i] | (bytes[i + 1] << 8);
    // A CR is dropped only after checking that the next unit is LF (bytes 0A 00). That LF then
    // passes through as the line feed, so each CR LF becomes one '\n'.
    if (unit == '\r') {
      EXPECT_TRUE(i + 3 < bytes.size() && bytes[i + 2] == '\n' && bytes[i + 3] == 0) << "a CR without its LF";
      continue;
    }
    if (unit == '\n') {
      // `bytes[i - 2]` is the low byte of the previous unit. If a LF is the first unit, it reads
      // the mark's 0xFF and the check fails.
      EXPECT_TRUE(bytes[i - 2] == '\r') << "a line feed without CR";
    }
    // Each unit is encoded as UTF-8 on its own, so a surrogate pair would not be joined into one
    // character.
    if (unit < 0x80) {
      text += static_cast<char>(unit);
    } else if (unit < 0x800) {
      text += static_cast<char>(0xC0 | (unit >> 6));
      text += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
      // Units from 0x800 up take three bytes. For example, 0x20AC becomes E2 82 AC.
      text += static_cast<char>(0xE0 | (unit >> 12));
      text += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (unit & 0x3F));
    }
  }
  return text;
}

// The page's password check, decrypted with OpenSSL under the given password.
std::string CheckText(const std::string& page, const std::string& password) {
  std::smatch m;
  // Group 1 holds every word after the leading 0. Each word is ",0x" plus eight lower-case hex
  // digits, 11 characters in all.
  EXPECT_TRUE(std::regex_search(page, m, std::regex("data-check=\"0((,0x[0-9a-f]{8})+)\"")));
  Bytes cipher;
  const std::string words = m[1];
  // The loop steps 11 characters at a time, and `substr(i + 3, 8)` skips the ",0x" to take the
  // digits alone.
  for (size_t i = 0; i + 11 <= words.size(); i += 11) {
    const uint32_t value = static_cast<uint32_t>(std::stoul(words.substr(i + 3, 8), nullptr, 16));
    // Words are unpacked high byte first. For example, 0x12345678 becomes the bytes 12 34 56 78.
    for (int shift = 24; shift >= 0; shift -= 8) cipher.push_back(static_cast<uint8_t>(value >> shift));
  }
  const Bytes plain = lvtest::OpenSslDecrypt(password, cipher);
  std::string text(plain.begin(), plain.end());
  // The plain text is cut at its first NUL. If there is none, `find` returns npos and `substr`
  // keeps the whole text.
  return text.substr(0, text.find('\0'));
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  // The next search starts at `at + 1`, so overlapping matches count. For example, "aa" is found
  // twice in "aaa".
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class HtmlExport : public CliTest {
 protected:
  void SetUp() override {
    // Three entries: two in Money and one with no category. The page order, index lists and page
    // names expected below follow from these titles and categories.
    MakeWallet(
        "w.lockvale4", "pw",
        {{"Bank", "me", "Quartz!9", "Money"}, {"Mail", "you", "Mozart#", ""}, {"Shop", "", "Xylo", "Money"}});
  }
};

TEST_F(HtmlExport, OnePageOpensWithTheMasterPasswordAndHoldsNoSecretInClear) {
  // The master password is sent twice because export-html reads it twice, as the last test shows.
  const RunResult run = RunWith({"export-html", PathOf("w.lockvale4"), PathOf("w.html")}, "pw\npw\n");
  ASSERT_EQ(run.exitCode, kSuccess) << run.err;
  EXPECT_EQ(run.out, "Exported 3 entries of " + PathOf("w.lockvale4") + " to " + PathOf("w.html") + "\n");
  const std::string page = PageText(FileBytes("w.html"));
  // Only the right password turns the page's check into this text. The wrong password must give
  // something else.
  EXPECT_EQ(CheckText(page, "pw"), "530614");
  EXPECT_NE(CheckText(page, "wrong"), "530614");
  EXPECT_EQ(Count(page, "<article class=\"lv-entry\""), 3u);
  EXPECT_NE(page.find("<title>w: By Title (All)</title>"), std::string::npos);
  EXPECT_NE(page.find("data-timeout=\"120\""), std::string::npos);
  EXPECT_NE(page.find("by Lockvale 0.1.0 (Build 0)"), std::string::npos);
  // No stored password and no user name "you" may appear anywhere in the page text.
  for (const char* secret : {"Quartz", "Mozart", "Xylo", "you"})
    EXPECT_EQ(page.find(secret), std::string::npos) << secret;
  // Nothing in the page is fetched from elsewhere.
  EXPECT_NE(page.find("default-src 'none'"), std::string::npos);
  EXPECT_EQ(page.find("src=\"http"), std::string::npos);
  struct stat info {};
  ASSERT_EQ(::stat(PathOf("w.html").c_str(), &info), 0);
  // The page file is readable and writable by its owner only.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(HtmlExport, OptionsReachThePage) {
  const RunResult run = RunWith({"export-html", PathOf("w.lockvale4"), PathOf("w.html"), "--timeout", "30",
                                 "--per-index", "2", "--serif", "--font-size", "2"},
                                "pw\npw\n");
  ASSERT_EQ(run.exitCode, kSuccess) << run.err;
  // Index lists hold entry positions. Titles split as Bank and Mail (0, 1) and then Shop (2);
  // categories split as Money (0, 2) and No Category (1).
  const std::string page = PageText(FileBytes("w.html"));
  EXPECT_NE(page.find("data-timeout=\"30\""), std::string::npos);
  EXPECT_NE(page.find("font-family: Times, serif; font-size: 22px"), std::string::npos);
  // Two entries per index: titles Bank-Mail and Shop, categories Money and No Category.
  EXPECT_NE(
      page.find(
          "<li data-index=\"0\" data-records=\"0, 1\"></li><li data-index=\"1\" data-records=\"2\"></li>"
          "<li data-index=\"2\" data-records=\"0, 2\"></li><li data-index=\"3\" data-records=\"1\"></li>"),
      std::string::npos);
}

TEST_F(HtmlExport, FilesGoIntoAPrivateFolderWithAnIndexPage) {
  const RunResult run = RunWith(
      {"export-html", PathOf("w.lockvale4"), PathOf("out/w.html"), "--files", "--per-file", "2"}, "pw\npw\n");
  ASSERT_EQ(run.exitCode, kSuccess) << run.err;
  // Title pages of two and one entries, then the categories Money and No Category.
  const std::vector<std::string> names = {"0.html", "1.html", "2.html", "3.html", "index.html"};
  for (const std::string& name : names) {
    struct stat info {};
    // Pages go into a folder named after the output file's stem, each page with mode 0600.
    ASSERT_EQ(::stat((dir / "out" / "w" / name).c_str(), &info), 0) << name;
    EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
    // The index page carries no password check, so only the four entry pages are decrypted.
    if (name != "index.html") {
      EXPECT_EQ(CheckText(PageText(FileBytes("out/w/" + name)), "pw"), "530614");
    }
  }
  // Two title pages plus two category pages make four. A fifth page would mean an extra split.
  EXPECT_FALSE(std::filesystem::exists(dir / "out" / "w" / "4.html"));
  struct stat folder {};
  ASSERT_EQ(::stat((dir / "out" / "w").c_str(), &folder), 0);
  // The folder itself is private to its owner.
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  const std::string index = PageText(FileBytes("out/w/index.html"));
  EXPECT_NE(index.find("<ul>\n<li><a href=\"0.html\"> By Title (Ban-Mai)</a></li>\n"
                       "<li><a href=\"1.html\"> By Title (Sho-Sho)</a></li>\n"
                       "<li><a href=\"2.html\">Money (All)</a></li>\n"
                       "<li><a href=\"3.html\">No Category (All)</a></li>\n</ul>"),
            std::string::npos)
      << index;
  EXPECT_EQ(Count(PageText(FileBytes("out/w/2.html")), "<article class=\"lv-entry\""), 2u);

  // Again without --overwrite: refused before anything is replaced, naming the file.
  const Bytes before = FileBytes("out/w/0.html");
  // The same command is run again on the same folder, now without --overwrite.
  RunResult again = RunWith(
      {"export-html", PathOf("w.lockvale4"), PathOf("out/w.html"), "--files", "--per-file", "2"}, "pw\npw\n");
  // The run fails with the file exit code and names 0.html, and the page already there keeps its
  // bytes.
  EXPECT_EQ(again.exitCode, kFile);
  EXPECT_NE(again.err.find((dir / "out" / "w" / "0.html").string()), std::string::npos) << again.err;
  EXPECT_EQ(FileBytes("out/w/0.html"), before);
  again = RunWith({"export-html", PathOf("w.lockvale4"), PathOf("out/w.html"), "--files", "--per-file", "2",
                   "--overwrite"},
                  "pw\npw\n");
  EXPECT_EQ(again.exitCode, kSuccess) << again.err;
}

TEST_F(HtmlExport, APageThatCannotBeWrittenIsNamedAndNothingIsReplaced) {
  // A directory standing where 1.html goes makes that page unwritable. Even with --overwrite the
  // run must fail and write no index.
  std::filesystem::create_directories(dir / "out" / "w" / "1.html");
  const RunResult run = RunWith({"export-html", PathOf("w.lockvale4"), PathOf("out/w.html"), "--files",
                                 "--per-file", "2", "--overwrite"},
                                "pw\npw\n");
  EXPECT_EQ(run.exitCode, kFile);
  EXPECT_NE(run.err.find((dir / "out" / "w" / "1.html").string()), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "out" / "w" / "index.html"));
}

// While it lives, every file this process and its children write may not grow beyond the limit,
// and writing beyond it fails (EFBIG) instead of ending the program: a disk that is full for
// every file larger than that.
class FileSizeLimit {
 public:
  // Saves the old limit, then ignores SIGXFSZ before lowering the soft limit. A write past the
  // limit then returns EFBIG instead of killing the process. The hard limit stays as it was, so it
  // can be raised back.
  explicit FileSizeLimit(rlim_t limit) {
    ::getrlimit(RLIMIT_FSIZE, &before_);
    previousSignal_ = ::signal(SIGXFSZ, SIG_IGN);
    const rlimit small{limit, before_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &small);
  }
  // Restores the limit first, then the old SIGXFSZ handler. Child processes started while the
  // object lives inherit both the lower limit and the ignored signal.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &before_);
    ::signal(SIGXFSZ, previousSignal_);
  }
  // Copying is deleted so that only one object restores the saved limit and handler.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit before_{};
  sighandler_t previousSignal_ = SIG_DFL;
};

// In title order Bank and Mail fill page 0, and Shop and Zoo fill page 1. The 60000-character
// notes, stored as two bytes each, make page 1 larger than 128 KiB.
TEST_F(HtmlExport, APageThatDoesNotFitOnTheDiskTakesTheWholeExportBack) {
  // Two small entries on the first title page, one far larger on the second.
  ASSERT_EQ(
      RunWith({"add", PathOf("w.lockvale4"), "--title", "Zoo", "--notes", std::string(60000, 'n')}, "pw\n")
          .exitCode,
      kSuccess);
  std::filesystem::create_directory(dir / "out");
  RunResult run;
  {
    // The limit lives only inside this block, so the second run further down writes with no limit.
    const FileSizeLimit full(128 * 1024);
    run = RunWith({"export-html", PathOf("w.lockvale4"), PathOf("out/w.html"), "--files", "--per-file", "2"},
                  "pw\npw\n");
  }
  // The failing run must name the write error and say that the whole export was dropped, including
  // pages already written.
  EXPECT_EQ(run.exitCode, kFile);
  EXPECT_NE(run.err.find(": cannot write: File too large; nothing of the export was kept"), std::string::npos)
      << run.err;
  // No page list linking missing pages, no page of the export, no folder made for it.
  EXPECT_TRUE(std::filesystem::is_empty(dir / "out"));

  // With room for it, the same export is written whole.
  run = RunWith({"export-html", PathOf("w.lockvale4"), PathOf("out/w.html"), "--files", "--per-file", "2"},
                "pw\npw\n");
  ASSERT_EQ(run.exitCode, kSuccess) << run.err;
  EXPECT_TRUE(std::filesystem::exists(dir / "out" / "w" / "index.html"));
  // This guards that the first run failed because of the limit and not for some other reason.
  EXPECT_GT(FileBytes("out/w/1.html").size(), 128u * 1024) << "the test's page fits the limit after all";
}

TEST_F(HtmlExport, AnExportThatDoesNotFitOnTheDiskLeavesTheFileItWouldReplace) {
  // Every kind of page is written while it is made: the disk fills up half-way through it.
  ASSERT_EQ(
      RunWith({"add", PathOf("w.lockvale4"), "--title", "Zoo", "--notes", std::string(60000, 'n')}, "pw\n")
          .exitCode,
      kSuccess);
  std::filesystem::create_directory(dir / "out");
  // A small old file stands where each export would go. It must be unchanged after each failed run
  // and is written again after each successful one.
  const Bytes before = {'o', 'l', 'd'};
  WriteFile("out/w.html", before);
  // The three kinds are a single page, a data address and a link page, each run with --overwrite.
  const std::vector<std::vector<std::string>> kinds = {{}, {"--data-address"}, {"--link-page"}};
  for (const std::vector<std::string>& kind : kinds) {
    SCOPED_TRACE(kind.empty() ? "one page" : kind.front());
    std::vector<std::string> arguments = {"export-html", PathOf("w.lockvale4"), PathOf("out/w.html"),
                                          "--overwrite"};
    arguments.insert(arguments.end(), kind.begin(), kind.end());
    RunResult run;
    {
      // 64 KiB is less than the page with the large Zoo notes needs in each of the three forms.
      const FileSizeLimit full(64 * 1024);
      run = RunWith(arguments, "pw\npw\n");
    }
    EXPECT_EQ(run.exitCode, kFile);
    EXPECT_NE(run.err.find(PathOf("out/w.html") + ": cannot write: File too large"), std::string::npos)
        << run.err;
    EXPECT_EQ(FileBytes("out/w.html"), before);
    // Only the old file may remain in the folder, so no partly written page is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "out"), {}), 1)
        << "a part of the page was left";

    run = RunWith(arguments, "pw\npw\n");
    ASSERT_EQ(run.exitCode, kSuccess) << run.err;
    EXPECT_GT(FileBytes("out/w.html").size(), 64u * 1024) << "the test's page fits the limit after all";
    // The old file is put back so the next kind replaces the same content.
    WriteFile("out/w.html", before);
  }
}

TEST_F(HtmlExport, DataAddressAndLinkPage) {
  RunResult run =
      RunWith({"export-html", PathOf("w.lockvale4"), PathOf("a.txt"), "--data-address"}, "pw\npw\n");
  ASSERT_EQ(run.exitCode, kSuccess) << run.err;
  const std::string address = PageText(FileBytes("a.txt"));
  // `rfind(prefix, 0) == 0` holds only when the text starts with the prefix.
  EXPECT_EQ(address.rfind("data:text/html;charset=utf-8;base64,PCFET0NUWVBFIGh0bWw+", 0), 0u)
      << address.substr(0, 80);
  EXPECT_EQ(address.find('\n'), std::string::npos);

  run = RunWith({"export-html", PathOf("w.lockvale4"), PathOf("l.html"), "--link-page"}, "pw\npw\n");
  ASSERT_EQ(run.exitCode, kSuccess) << run.err;
  // The link page must embed exactly the address from the previous run, so both runs must produce
  // the same address.
  EXPECT_NE(PageText(FileBytes("l.html")).find("<iframe src=\"" + address + "\""), std::string::npos);

  run =
      RunWith({"export-html", PathOf("w.lockvale4"), PathOf("x.html"), "--files", "--link-page"}, "pw\npw\n");
  // --files cannot be combined with --link-page; that is a usage error.
  EXPECT_EQ(run.exitCode, kUsage);
}

TEST_F(HtmlExport, TheMasterPasswordIsAskedAgainAndAnEmptyOneIsRefused) {
  struct Case {
    std::string input;
    std::string message;
  };
  const std::string wallet = PathOf("w.lockvale4");
  // Two cases: the password is given only once, or the second line differs from the first. Both
  // end with the password exit code and an exact message.
  for (const Case& c :
       {Case{"pw\n", wallet + ": the master password is not given again on standard input "
                              "(export-html reads it twice, one line each); nothing exported"},
        Case{"pw\nwrong\n", wallet + ": wrong password"}}) {
    const RunResult run = RunWith({"export-html", wallet, PathOf("w.html")}, c.input);
    EXPECT_EQ(run.exitCode, kPassword) << c.input;
    EXPECT_EQ(run.err, "lockvale-cli: " + c.message + "\n");
    // Neither refusal leaves a page file behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "w.html"));
  }

  Wallet open;
  open.entries.emplace_back();
  open.entries.back().title = "t";
  // The wallet is written with an empty password, and the input "\n" supplies that empty line. The
  // export is refused anyway.
  WriteFile("open.lockvale4", WriteWallet(open, ""));
  const RunResult run = RunWith({"export-html", PathOf("open.lockvale4"), PathOf("open.html")}, "\n");
  EXPECT_EQ(run.exitCode, kPassword);
  EXPECT_EQ(run.err, "lockvale-cli: " + PathOf("open.lockvale4") +
                         ": the wallet has an empty master password; it is not exported as web pages\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "open.html"));
}

}  // namespace
}  // namespace e2e
