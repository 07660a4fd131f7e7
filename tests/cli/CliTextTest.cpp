// The text export and import, and the password generator, from the command line.

#include <sys/stat.h>

#include <cctype>
#include <functional>
#include <set>

#include "CliTestSupport.h"
#include "runtime/CLV_System.h"

namespace e2e {
namespace {

// UTF-8 (characters of the basic plane only) as UTF-16 little-endian bytes with the mark.
Bytes Utf16File(const std::string& utf8) {
  // The mark FF FE opens the file, and each character then becomes one 16-bit unit, low byte
  // first; only one-, two- and three-byte sequences are decoded, so the input must stay in the
  // basic plane.
  Bytes out = {0xFF, 0xFE};
  for (size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<uint8_t>(utf8[i]);
    uint32_t code = c;
    size_t length = 1;
    if (c >= 0xE0) {
      code = ((c & 0x0Fu) << 12) | ((static_cast<uint8_t>(utf8[i + 1]) & 0x3Fu) << 6) |
             (static_cast<uint8_t>(utf8[i + 2]) & 0x3Fu);
      length = 3;
    } else if (c >= 0xC0) {
      // For a two-byte sequence such as C3 A9, the code is (0x03 << 6) | 0x29 = 0xE9, written as
      // the bytes E9 00.
      code = ((c & 0x1Fu) << 6) | (static_cast<uint8_t>(utf8[i + 1]) & 0x3Fu);
      length = 2;
    }
    out.push_back(static_cast<uint8_t>(code & 0xFF));
    out.push_back(static_cast<uint8_t>(code >> 8));
    i += length;
  }
  return out;
}

class TextFiles : public CliTest {
 protected:
  // These are the exact bytes export-text writes for the wallet of SetUp. Rows come in title
  // order, though the entries are stored Gamma, Beta, Alpha. A tab in a title becomes the UTF-8
  // character C2 BB, and each line-break character in notes becomes C2 AC, so CR LF gives two.
  // Alpha's user-name reference shows Beta's user name "bee". Rows end with CR LF except the last,
  // and each has ten fields, the last one empty.
  static Bytes Exported() {
    return Utf16File(
        "Alpha\xC2\xBBTab\thttps://a.example\tbee\tpa\tline one\xC2\xAC\xC2\xACline two\xC2\xACthree\t"
        "Home\tFirefox\tCard\tPIN\t\r\n"
        "Beta\t\tbee\tp\xC3\xA9\t\tWork\t\t\t\t\r\n"
        "Gamma\t\t\t\t\t\t\t\t\t");
  }

  void SetUp() override {
    Wallet wallet;
    // The same three entries are written twice: once under "pw", and once under the empty master
    // password for the case where the export is refused.
    wallet.documentUUID = "D0C00000-0000-4000-8000-00000000D0C0";
    Entry a;
    a.uuid = "AAAA0000-0000-4000-8000-00000000000A";
    a.title = "Alpha\tTab";
    a.url = "https://a.example";
    // This is a reference to another entry's user name; the export writes the value it resolves
    // to.
    a.userName = "[:Beta:]";
    a.password = "pa";
    a.notes = "line one\r\nline two\nthree";
    a.category = "Home";
    a.SetBrowser("Firefox");
    a.userNameLabel = "Card";
    a.passwordLabel = "PIN";
    Entry b;
    b.uuid = "BBBB0000-0000-4000-8000-00000000000B";
    b.title = "Beta";
    b.userName = "bee";
    b.password = "p\xC3\xA9";
    b.category = "Work";
    Entry c;
    c.uuid = "CCCC0000-0000-4000-8000-00000000000C";
    c.title = "Gamma";
    // The entries are stored out of title order, so the export's row order shows that it sorts.
    wallet.entries = {c, b, a};
    WriteFile("w.lockvale4", WriteWallet(wallet, "pw"));
    WriteFile("open.lockvale4", WriteWallet(wallet, ""));
  }
};

TEST_F(TextFiles, TheExportIsTabSeparatedUtf16WithResolvedReferences) {
  // Two lines go on standard input because export-text reads the master password a second time to
  // confirm a clear-text export.
  const RunResult run = RunWith({"export-text", PathOf("w.lockvale4"), PathOf("out.txt")}, "pw\npw\n");
  ASSERT_EQ(run.exitCode, kSuccess) << run.err;
  EXPECT_EQ(run.out, "Exported 3 entries of " + PathOf("w.lockvale4") + " to " + PathOf("out.txt") + "\n");
  EXPECT_EQ(FileBytes("out.txt"), Exported());
  struct stat info {};
  ASSERT_EQ(::stat(PathOf("out.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u) << "a clear-text export must be private";

  const RunResult category =
      RunWith({"export-text", PathOf("w.lockvale4"), PathOf("work.txt"), "--category", "Work"}, "pw\npw\n");
  ASSERT_EQ(category.exitCode, kSuccess) << category.err;
  EXPECT_EQ(FileBytes("work.txt"), Utf16File("Beta\t\tbee\tp\xC3\xA9\t\tWork\t\t\t\t"));
}

TEST_F(TextFiles, TheExportAsksBeforeItReplacesAFileOrRevealsAnOpenWallet) {
  WriteFile("out.txt", {'o', 'l', 'd'});
  // One password line is enough here: the error names the existing file, not the missing
  // confirmation, so the target is checked before the second line is read.
  RunResult run = RunWith({"export-text", PathOf("w.lockvale4"), PathOf("out.txt")}, "pw\n");
  EXPECT_EQ(run.exitCode, kFile);
  EXPECT_EQ(run.err,
            "lockvale-cli: " + PathOf("out.txt") + ": the file exists already; --overwrite replaces it\n");
  EXPECT_EQ(FileBytes("out.txt"), (Bytes{'o', 'l', 'd'}));
  run = RunWith({"export-text", PathOf("w.lockvale4"), PathOf("out.txt"), "--overwrite"}, "pw\npw\n");
  EXPECT_EQ(run.exitCode, kSuccess) << run.err;
  EXPECT_EQ(FileBytes("out.txt"), Exported());

  const Bytes wallet = FileBytes("w.lockvale4");
  // Writing the export over the wallet itself is a usage error even with --overwrite, and the
  // wallet's bytes stay as they were.
  run = RunWith({"export-text", PathOf("w.lockvale4"), PathOf("w.lockvale4"), "--overwrite"}, "pw\n");
  EXPECT_EQ(run.exitCode, kUsage);
  EXPECT_EQ(FileBytes("w.lockvale4"), wallet);

  // A wallet with the empty master password is never exported in clear text.
  run = RunWith({"export-text", PathOf("open.lockvale4"), PathOf("open.txt")}, "\n");
  // The empty line on standard input is the empty master password, and the refusal ends with the
  // password exit code.
  EXPECT_EQ(run.exitCode, kPassword);
  EXPECT_EQ(run.err, "lockvale-cli: " + PathOf("open.lockvale4") +
                         ": the wallet has an empty master password; it is not exported in clear text\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "open.txt"));
}

// A clear-text export needs the master password twice, from a script too: the second line of
// standard input confirms the first, and without it nothing is written.
TEST_F(TextFiles, WithPasswordsOnStandardInputTheExportReadsTheMasterPasswordTwice) {
  struct Case {
    std::string input;
    int exitCode;
    std::string message;
  };
  const std::string wallet = PathOf("w.lockvale4");
  // The second line is either absent, different or empty; each case ends with the password exit
  // code, prints nothing on standard output and creates no file.
  for (const Case& c : {Case{"pw\n", kPassword,
                             wallet + ": the master password is not given again on standard input "
                                      "(export-text reads it twice, one line each); nothing exported"},
                        Case{"pw\nwrong\n", kPassword, wallet + ": wrong password"},
                        Case{"pw\n\n", kPassword, wallet + ": wrong password"}}) {
    const RunResult run = RunWith({"export-text", wallet, PathOf("out.txt")}, c.input);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.input;
    EXPECT_EQ(run.err, "lockvale-cli: " + c.message + "\n") << c.input;
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(std::filesystem::exists(dir / "out.txt")) << c.input;
  }
  const RunResult run = RunWith({"export-text", wallet, PathOf("out.txt")}, "pw\npw\n");
  EXPECT_EQ(run.exitCode, kSuccess) << run.err;
  EXPECT_EQ(FileBytes("out.txt"), Exported());
}

TEST_F(TextFiles, AnExportImportedWithTheExportsMappingGivesBackEveryField) {
  ASSERT_EQ(RunWith({"export-text", PathOf("w.lockvale4"), PathOf("out.txt")}, "pw\npw\n").exitCode,
            kSuccess);
  ASSERT_EQ(RunWith({"create", PathOf("copy.lockvale4")}, "copy\n").exitCode, kSuccess);
  // This --map list puts the export's columns back into the fields they came from, which the
  // comparisons below check field by field.
  const RunResult run = RunWith({"import-text", PathOf("copy.lockvale4"), PathOf("out.txt"), "--format",
                                 "tsv", "--map", "1,4,5,7,9,2,3,6,8"},
                                "copy\n");
  ASSERT_EQ(run.exitCode, kSuccess) << run.err;
  EXPECT_EQ(run.out,
            "Imported 3 entries from " + PathOf("out.txt") + " into " + PathOf("copy.lockvale4") + "\n");

  const Wallet original = ReadBack("w.lockvale4", "pw");
  const Wallet copy = ReadBack("copy.lockvale4", "copy");
  ASSERT_EQ(copy.entries.size(), 3u);
  // The copy is matched by title, since the import gives each entry a new UUID.
  for (const Entry& was : original.entries) {
    const Entry* is = nullptr;
    for (const Entry& e : copy.entries) {
      if (e.title == was.title) is = &e;
    }
    ASSERT_NE(is, nullptr) << was.title;
    EXPECT_NE(is->uuid, was.uuid);
    EXPECT_EQ(is->url, was.url);
    EXPECT_EQ(is->userName, was.userName == "[:Beta:]" ? "bee" : was.userName);  // exported resolved
    EXPECT_EQ(is->password, was.password);
    // Alpha's CR LF was exported as two marks, so it comes back as two line feeds, while its lone
    // line feed comes back as one.
    EXPECT_EQ(is->notes, was.title == "Alpha\tTab" ? "line one\n\nline two\nthree" : was.notes);
    EXPECT_EQ(is->category, was.category);
    EXPECT_EQ(is->Browser(), was.Browser());
    EXPECT_EQ(is->userNameLabel, was.userNameLabel);
    EXPECT_EQ(is->passwordLabel, was.passwordLabel);
  }
}

TEST_F(TextFiles, CommaSeparatedFilesInUtf8WithAMark) {
  // After the UTF-8 mark come four rows. The header row is imported as an ordinary entry. The next
  // has a quoted title holding a comma, spaces around fields dropped, and doubled quotes standing
  // for one. Then a backslash-n is turned into a line break, and the last row is all empty.
  const std::string csv =
      "\xEF\xBB\xBFTitle,User,Password,Note 1,Note 2\r\n"
      "  \"Bank, Savings\" , me ,\"say \"\"hi\"\"\",first,second\r\n"
      "Caf\xC3\xA9,x\\ny,pw,,only\r\n"
      ",,,,\r\n";
  WriteFile("in.csv", Bytes(csv.begin(), csv.end()));
  ASSERT_EQ(RunWith({"create", PathOf("c.lockvale4")}, "pw\n").exitCode, kSuccess);
  // Both note columns are mapped to 9, so their texts are joined into the notes with an empty line
  // between them ("first", empty line, "second"); an empty note column adds nothing, which leaves
  // "only".
  const RunResult run = RunWith(
      {"import-text", PathOf("c.lockvale4"), PathOf("in.csv"), "--format", "csv", "--map", "1,5,7,9,9"},
      "pw\n");
  ASSERT_EQ(run.exitCode, kSuccess) << run.err;
  const Wallet read = ReadBack("c.lockvale4", "pw");
  // Four rows give three entries, because the all-empty row makes no entry.
  ASSERT_EQ(read.entries.size(), 3u);
  // Sorted by title: "Bank, Savings", "Café", "Title".
  EXPECT_EQ(read.entries[0].title, "Bank, Savings");
  EXPECT_EQ(read.entries[0].userName, "me");
  EXPECT_EQ(read.entries[0].password, "say \"hi\"");
  EXPECT_EQ(read.entries[0].notes, "first\n\nsecond");
  EXPECT_EQ(read.entries[1].title, "Caf\xC3\xA9");
  EXPECT_EQ(read.entries[1].userName, "x\ny");
  EXPECT_EQ(read.entries[1].notes, "only");
  EXPECT_EQ(read.entries[2].title, "Title");  // the mark is not part of the first title
}

// The password has this shape: "9" a digit, "a" a small letter, "A" a capital, anything else itself.
std::function<bool(const std::string&)> Shape(const std::string& shape) {
  // The length must match the shape exactly; for example, "99aA" accepts "12bC" and rejects
  // "12bc".
  return [shape](const std::string& text) {
    if (text.size() != shape.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      const bool fits = shape[i] == '9'   ? std::isdigit(c) != 0
                        : shape[i] == 'a' ? std::islower(c) != 0
                        : shape[i] == 'A' ? std::isupper(c) != 0
                                          : text[i] == shape[i];
      if (!fits) return false;
    }
    return true;
  };
}

// Between min and max letters and digits (and the extra characters).
std::function<bool(const std::string&)> LettersAndDigits(size_t min, size_t max,
                                                         const std::string& extra = "") {
  // The length is checked first, then each character must be a letter, a digit or one of extra;
  // with min 8 and max 12, "abc" fails on its length alone.
  return [=](const std::string& text) {
    if (text.size() < min || text.size() > max) return false;
    for (char c : text) {
      if (std::isalnum(static_cast<unsigned char>(c)) == 0 && extra.find(c) == std::string::npos)
        return false;
    }
    return true;
  };
}

// --- Generator ----------------------------------------------------------------------------------

class Generator : public CliTest {
 protected:
  // Environment puts XDG_DATA_HOME at dir/data, so the settings written here under data/Lockvale
  // reach the tool on its next run.
  void WriteSettings(int32_t type, const std::u16string& userTemplate, int32_t saveOld = 1) {
    const auto folder = dir / "data" / "Lockvale";
    std::filesystem::create_directories(folder);
    CLV_System::SetPreferenceFile(folder / "pdata");
    CLV_System::SetPreferenceInt(u"VERS", 1);
    CLV_System::SetPreferenceInt(u"PWGT", type);
    CLV_System::SetPreferenceString(u"PGTM", userTemplate);
    CLV_System::SetPreferenceInt(u"PWSO", saveOld);
  }

  // Runs the command, expects success and splits standard output at each line feed; output that
  // does not end with a line feed fails the test.
  std::vector<std::string> Lines(const std::vector<std::string>& arguments) {
    const RunResult run = Run(arguments);
    EXPECT_EQ(run.exitCode, kSuccess) << run.err;
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = run.out.find('\n'); end != std::string::npos; end = run.out.find('\n', start)) {
      lines.push_back(run.out.substr(start, end - start));
      start = end + 1;
    }
    EXPECT_EQ(start, run.out.size()) << "the output ends with a line end";
    return lines;
  }

  static void ExpectAll(const std::vector<std::string>& lines, size_t count,
                        const std::function<bool(const std::string&)>& fits) {
    ASSERT_EQ(lines.size(), count);
    for (const std::string& line : lines) EXPECT_TRUE(fits(line)) << line;
  }
};

// Without a settings file the default template gives passwords like "12aB3cD4eF5"; type 3 then
// gives 8 to 12 letters and digits, and type 2 gives 6 to 64 letters, digits or underscores.
TEST_F(Generator, WithoutOptionsTheSettingsChoose) {
  // No settings file: the default template.
  ExpectAll(Lines({"generate"}), 1, Shape("99aA9aA9aA9"));
  WriteSettings(3, u"");
  ExpectAll(Lines({"generate", "--count", "20"}), 20, LettersAndDigits(8, 12));
  // In this template, "{#:3:3}" gives exactly three digits, "-" stands as itself and "X" gives a
  // capital, as in "427-Q".
  WriteSettings(1, u"{#:3:3}-X");
  ExpectAll(Lines({"generate", "--count", "3"}), 3, Shape("999-A"));
  WriteSettings(2, u"");
  ExpectAll(Lines({"generate"}), 1, LettersAndDigits(6, 64, "_"));
}

TEST_F(Generator, OptionsOverrideTheSettings) {
  WriteSettings(3, u"##");
  // A template option wins over type 3 from the settings: "x" gives a small letter and "#" a
  // digit.
  ExpectAll(Lines({"generate", "--template", "x#"}), 1, Shape("a9"));
  // --type 1 alone takes the settings' template "##", which gives two digits.
  ExpectAll(Lines({"generate", "--type", "1"}), 1, Shape("99"));  // the settings' template
  WriteSettings(1, u"##");
  ExpectAll(Lines({"generate", "--type", "3", "--count", "2"}), 2, LettersAndDigits(8, 12));
  const std::vector<std::string> many = Lines({"generate", "--type", "3", "--count", "50"});
  // Fifty type-3 passwords with more than 45 distinct values show that they are not repeats of one
  // fixed value.
  EXPECT_GT(std::set<std::string>(many.begin(), many.end()).size(), 45u);
}

TEST_F(Generator, AddAndEditGenerateWithTheSettings) {
  WriteSettings(1, u"{X:16:16}");
  MakeWallet("g.lockvale4", "pw", {{"Old", "u", "previous", ""}});
  ASSERT_EQ(RunWith({"add", PathOf("g.lockvale4"), "--title", "New", "--generate"}, "pw\n").exitCode,
            kSuccess);
  ASSERT_EQ(RunWith({"edit", PathOf("g.lockvale4"), "Old", "--generate"}, "pw\n").exitCode, kSuccess);
  const Wallet read = ReadBack("g.lockvale4", "pw");
  ASSERT_EQ(read.entries.size(), 2u);
  // Entries come back in title order, "New" first and then "Old", and each has a password of 16
  // capitals from "{X:16:16}".
  EXPECT_TRUE(Shape("AAAAAAAAAAAAAAAA")(read.entries[0].password)) << read.entries[0].password;
  EXPECT_TRUE(Shape("AAAAAAAAAAAAAAAA")(read.entries[1].password)) << read.entries[1].password;
  // The settings keep the replaced password in the notes.
  EXPECT_EQ(read.entries[1].title, "Old");
  // With saveOld 1, the edit moved Old's replaced password, "previous", into its empty notes.
  EXPECT_EQ(read.entries[1].notes, "previous");

  WriteSettings(1, u"{X:16:16}", 0);
  ASSERT_EQ(RunWith({"edit", PathOf("g.lockvale4"), "New", "--generate"}, "pw\n").exitCode, kSuccess);
  // With saveOld 0, regenerating New's password leaves its notes empty.
  EXPECT_EQ(ReadBack("g.lockvale4", "pw").entries[0].notes, "");
}

// The replaced password goes on a line of its own, and a line break in notes is CR LF there, as
// the desktop program's entry editor writes it.
TEST_F(Generator, EditKeepsTheReplacedPasswordOnALineOfItsOwn) {
  WriteSettings(1, u"{X:16:16}");
  MakeWallet("g.lockvale4", "pw", {{"Old", "u", "previous", ""}});
  ASSERT_EQ(RunWith({"edit", PathOf("g.lockvale4"), "Old", "--notes", "first line"}, "pw\n").exitCode,
            kSuccess);
  const RunResult edited = RunWith({"edit", PathOf("g.lockvale4"), "Old", "--generate"}, "pw\n");
  ASSERT_EQ(edited.exitCode, kSuccess) << edited.err;
  const Wallet read = ReadBack("g.lockvale4", "pw");
  ASSERT_EQ(read.entries.size(), 1u);
  // The old password follows the existing notes after a CR LF.
  EXPECT_EQ(read.entries[0].notes, "first line\r\nprevious");
  EXPECT_TRUE(Shape("AAAAAAAAAAAAAAAA")(read.entries[0].password)) << read.entries[0].password;

  // Shown as two lines on the terminal, and exactly in JSON.
  RunResult shown = RunWith({"show", PathOf("g.lockvale4"), "Old"}, "pw\n");
  ASSERT_EQ(shown.exitCode, kSuccess) << shown.err;
  // The second notes line is indented 17 columns, so it lines up under the first line's value.
  EXPECT_NE(shown.out.find("\nNotes:           first line\n                 previous\n"), std::string::npos)
      << shown.out;
  shown = RunWith({"show", PathOf("g.lockvale4"), "Old", "--json"}, "pw\n");
  // JSON keeps the notes exactly, with the CR LF written as escapes.
  EXPECT_NE(shown.out.find("\"notes\":\"first line\\r\\nprevious\""), std::string::npos) << shown.out;
}

}  // namespace
}  // namespace e2e
