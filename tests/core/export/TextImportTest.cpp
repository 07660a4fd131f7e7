// The text import: reading files (size limit, encodings), the two readers and ImportRows.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "export/CLV_TextExport.h"
#include "export/CLV_TextImport.h"
#include "platform/CLV_PosixSystem.h"
#include "support/TempDir.h"
#include "wallet/CLV_Document.h"

namespace {

using RowTable = std::vector<std::vector<std::string>>;

// Turns the reader's rows into plain strings so that EXPECT_EQ can compare whole tables and print
// them on failure; each row gives one inner vector, in order, even when it has no fields.
RowTable ToTable(const CLV_ImportRows& rows) {
  RowTable table;
  for (const CLV_ImportRow& row : rows) {
    std::vector<std::string>& out = table.emplace_back();
    for (const CLV_String& field : row) out.push_back(field.ToStdString());
  }
  return table;
}

// Each call starts from a fresh rows container, so a case sees only the rows its own text
// produced.
RowTable Tabs(const std::string& text) {
  CLV_ImportRows rows;
  LVReadTabSeparated(CLV_String(text), rows);
  return ToTable(rows);
}

RowTable Commas(const std::string& text) {
  CLV_ImportRows rows;
  LVReadCommaSeparated(CLV_String(text), rows);
  return ToTable(rows);
}

// The output starts as "left over", so a case passes only if the decoder replaces the text rather
// than appending to it; the "nothing" case, which expects an empty result, depends on that.
std::string Decode(const std::vector<uint8_t>& bytes) {
  CLV_String text("left over");
  LVDecodeImportText(bytes.data(), bytes.size(), text);
  return text.ToStdString();
}

// Builds reader-shaped input from a table, the reverse of ToTable, so ImportRows can be tested
// without going through a reader.
CLV_ImportRows Rows(const RowTable& table) {
  CLV_ImportRows rows;
  for (const auto& line : table) {
    CLV_ImportRow& row = rows.emplace_back();
    for (const std::string& field : line) row.emplace_back(field);
  }
  return rows;
}

// --- Encodings ----------------------------------------------------------------------------------

TEST(ImportEncoding, DecidedByTheFirstBytes) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string text;
  };
  // A byte-order mark decides the encoding outright. Without one, a zero second byte in more than
  // two bytes means UTF-16 LE; {'a', 0} alone stays two bytes. Everything else is Windows-1252, so
  // the UTF-8 pair C3 A9 becomes two characters, and 0x80 becomes the euro sign. An odd trailing
  // byte of UTF-16 is dropped.
  const std::vector<Case> cases = {
      {"UTF-16 LE with mark", {0xFF, 0xFE, 'a', 0, 0xE9, 0, 0xAC, 0x20}, "a\xC3\xA9\xE2\x82\xAC"},
      {"UTF-16 BE with mark", {0xFE, 0xFF, 0, 'a', 0, 0xE9, 0x20, 0xAC}, "a\xC3\xA9\xE2\x82\xAC"},
      {"UTF-16 LE, odd last byte dropped", {0xFF, 0xFE, 'a', 0, 'b'}, "a"},
      {"UTF-8 with mark", {0xEF, 0xBB, 0xBF, 'a', 0xC3, 0xA9}, "a\xC3\xA9"},
      {"UTF-8 with mark, malformed byte",
       {0xEF, 0xBB, 0xBF, 'a', 0xFF, 'b'},
       "a\xEF\xBF\xBD"
       "b"},
      {"UTF-16 LE without mark", {'a', 0, 'b', 0, 0xE9, 0}, "ab\xC3\xA9"},
      {"UTF-16 LE without mark, odd length", {'a', 0, 'b'}, "a"},
      {"two bytes with a zero second byte are not UTF-16", {'a', 0}, std::string("a\0", 2)},
      {"Windows-1252", {'a', 0xE9, 0x80}, "a\xC3\xA9\xE2\x82\xAC"},
      {"UTF-8 without mark is read as Windows-1252", {0xC3, 0xA9}, "\xC3\x83\xC2\xA9"},
      {"one byte", {'x'}, "x"},
      {"nothing", {}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.text) << c.name;
}

TEST(ImportEncoding, CrLfBecomesLfAndALoneCrStays) {
  // CR LF is collapsed after decoding, so it also works in UTF-16 input. A lone CR is kept, and
  // the readers then end a row at it.
  EXPECT_EQ(Decode({'a', '\r', '\n', 'b', '\r', 'c', '\n'}), "a\nb\rc\n");
  EXPECT_EQ(Decode({0xFF, 0xFE, 'a', 0, '\r', 0, '\n', 0, 'b', 0}), "a\nb");
}

// The file is all ASCII, so its character count equals its byte count, and exactly
// kLVImportFileLimit bytes must come through whole.
TEST(ImportFile, ReadsUpToTheLimitAndRefusesMore) {
  TempDir dir;
  std::vector<uint8_t> bytes(kLVImportFileLimit, 'a');
  WriteFileBytes(dir / "full.txt", bytes);
  CLV_String text;
  EXPECT_EQ(LVReadImportFile(dir / "full.txt", text), 0);
  EXPECT_EQ(text.Length(), kLVImportFileLimit);

  bytes.push_back('a');
  WriteFileBytes(dir / "over.txt", bytes);
  EXPECT_EQ(LVReadImportFile(dir / "over.txt", text), kLVImportFileTooLarge);
  // A refused file leaves the text empty, even though it still held the previous file's content.
  EXPECT_TRUE(text.IsEmpty());

  // Open failures come back as errno values, so a directory is rejected with EISDIR rather than
  // read as empty.
  EXPECT_EQ(LVReadImportFile(dir / "missing.txt", text), ENOENT);
  EXPECT_EQ(LVReadImportFile(dir.Path(), text), EISDIR);
}

// Opening a FIFO for reading with no writer would block. The reader must detect that the file is
// not regular and return kLVFileErrorNotRegular instead.
TEST(ImportFile, APipeIsRefusedWithoutWaitingForAWriter) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "rows.txt").c_str(), 0600), 0);
  // In a child, so that a read that waits fails the test instead of hanging it.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The alarm kills a blocked child with SIGALRM, which WIFEXITED then reports. _exit ends the
  // forked copy without running the test framework's exit handlers.
  if (child == 0) {
    ::alarm(10);
    CLV_String text;
    ::_exit(LVReadImportFile(dir / "rows.txt", text) == kLVFileErrorNotRegular ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the read waited on the pipe";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// --- Tab-separated reader -----------------------------------------------------------------------

TEST(TabSeparated, Cases) {
  struct Case {
    const char* text;
    RowTable rows;
  };
  // Per the cases, the tab reader trims nothing. It maps the export's » back to a tab and ¬ back
  // to a line feed, and leaves other characters such as « alone.
  const std::vector<Case> cases = {
      {"a\tb\tc", {{"a", "b", "c"}}},
      {"a\tb\t\nc\t", {{"a", "b"}, {"c"}}},                    // the closing tab is absorbed
      {"a\t\tb\t\n", {{"a", "", "b"}}},                        // empty fields inside a row count
      {"\n\n\ta\n\n", {{"", "a"}}},                            // empty rows are dropped
      {"\t\t\n", {{"", ""}}},                                  // a row of empty fields is a row
      {"a\rb\r\n", {{"a"}, {"b"}}},                            // a lone CR ends a row too
      {"x\xC2\xBBy\t\xC2\xAC\xC2\xAC\t", {{"x\ty", "\n\n"}}},  // the export's marks undone
      {"caf\xC3\xA9\t\xC2\xAB\xC2\xBB", {{"caf\xC3\xA9", "\xC2\xAB\t"}}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Tabs(c.text), c.rows) << c.text;
}

// --- Comma-separated reader ---------------------------------------------------------------------

TEST(CommaSeparated, Cases) {
  struct Case {
    const char* text;
    RowTable rows;
  };
  // Unlike the tab reader, the comma reader trims spaces and tabs around fields and, inside
  // quotes, on every line. It drops rows whose fields are all empty. A backslash escapes only n, r
  // or a real line break, each giving a line feed, and a trailing lone backslash vanishes.
  const std::vector<Case> cases = {
      {"a,b,c", {{"a", "b", "c"}}},
      // A quoted comma stays in its field; doubled double quotes become one.
      {"one,\"two, three\",\"say \"\"hi\"\"\"", {{"one", "two, three", "say \"hi\""}}},
      {"x\\ny", {{"x\ny"}}},
      {"x\\ry", {{"x\ny"}}},
      {"x\\\ny,z", {{"x\ny", "z"}}},              // a backslash before a line break gives a line feed
      {"a\\,b,c\\\\d\\\"", {{"a,b", "c\\d\""}}},  // anything else is taken literally
      {"  \t\"quoted\"  ,  plain  ", {{"quoted", "plain"}}},
      {"\"ab\"cd\"e,f", {{"abcd\"e", "f"}}},  // after the closing quote the field goes on unquoted
      {"\"multi\nline\",2\n3,4\n", {{"multi\nline", "2"}, {"3", "4"}}},
      {"\"  a  \n\n   \n\tb\t\"", {{"a\nb"}}},  // trimmed line by line, empty lines dropped
      {"a,,b,\n", {{"a", "", "b", ""}}},
      {"\n , \n,,\n\"\"\nz\n", {{"z"}}},  // rows of empty fields are dropped
      {"a\rb", {{"a"}, {"b"}}},
      {"\"unterminated, still one field", {{"unterminated, still one field"}}},
      {"tab\xC2\xBBmark,break\xC2\xAC", {{"tab\tmark", "break\n"}}},
      {"end\\", {{"end"}}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Commas(c.text), c.rows) << c.text;
}

// --- ImportRows ---------------------------------------------------------------------------------

class ImportRowsTest : public ::testing::Test {
 protected:
  // Serialises the whole wallet so that a failed import can be checked byte for byte to have
  // changed nothing.
  std::vector<uint8_t> WalletBytes() {
    CLV_MemoryBlock block;
    document.WriteToBlock(block);
    return std::vector<uint8_t>(block.Bytes(), block.Bytes() + block.Length());
  }

  CLV_Document document;
};

TEST_F(ImportRowsTest, ColumnsGoToTheirMappedFields) {
  // Index is column, value is field number. Column 0 and column 5 both go to field 1 (title), and
  // the later one wins. Column 1 goes to 0 and is ignored. 42 matches no field, and its "?" is
  // dropped without an error. The short row simply leaves the remaining fields empty.
  const std::vector<int32_t> mapping = {1, 0, 5, 7, 4, 1, 42};
  EXPECT_EQ(ImportRows(document,
                       Rows({{"Old title", "ignored", "me", "pw", "https://x", "New title", "?"}, {"Short"}}),
                       mapping),
            2u);
  ASSERT_EQ(document.AllEntries().Count(), 2u);
  const CLV_PasswordData& first = *document.AllEntries()[0];
  EXPECT_EQ(first.Title().ToStdString(), "New title");  // a later column replaces an earlier one
  EXPECT_EQ(first.UserName().ToStdString(), "me");
  EXPECT_EQ(first.Password().ToStdString(), "pw");
  EXPECT_EQ(first.URL().ToStdString(), "https://x");
  EXPECT_TRUE(first.Notes().IsEmpty());
  EXPECT_EQ(document.AllEntries()[1]->Title().ToStdString(), "Short");
  // New identities, no deletions for them, shown at once.
  EXPECT_EQ(first.UUID().Length(), 36u);
  EXPECT_FALSE(first.UUID() == document.AllEntries()[1]->UUID());
  EXPECT_EQ(document.Deletions().Count(), 0u);
  EXPECT_EQ(document.ShownEntries().Count(), 2u);
}

TEST_F(ImportRowsTest, NotesColumnsAreGatheredWithABlankLine) {
  // All three note columns map to field 9. Empty ones are skipped and the rest are joined with
  // "\n\n": the row {"t", "first", "", "second"} gives "first\n\nsecond".
  const std::vector<int32_t> mapping = {1, 9, 9, 9};
  ImportRows(document, Rows({{"t", "first", "", "second"}, {"u", "", "only"}}), mapping);
  EXPECT_EQ(document.AllEntries()[0]->Notes().ToStdString(), "first\n\nsecond");
  EXPECT_EQ(document.AllEntries()[1]->Notes().ToStdString(), "only");
}

TEST_F(ImportRowsTest, ARowWiderThanTheMappingFailsWithItsNumberAndAddsNothing) {
  ImportRows(document, Rows({{"existing"}}), std::vector<int32_t>{1});
  const std::vector<uint8_t> before = WalletBytes();
  try {
    // The first row fits the two-column mapping, but the second has three columns. The import is
    // all or nothing, so the first row is not kept either, and the row number in the error counts
    // from 1.
    ImportRows(document, Rows({{"a", "b"}, {"c", "d", "e"}, {"f"}}), std::vector<int32_t>{1, 5});
    FAIL() << "a row wider than the mapping was imported";
  } catch (const CLV_Exception& error) {
    EXPECT_EQ(error.Code(), kLVErrorImportTooManyColumns);
    EXPECT_EQ(LVImportErrorRow(error), 2u);
  }
  EXPECT_EQ(document.AllEntries().Count(), 1u);
  EXPECT_EQ(WalletBytes(), before);
}

TEST_F(ImportRowsTest, NotesOverTheLimitFailWithTheRowNumberAndAddNothing) {
  const std::vector<int32_t> mapping = {1, 9, 9};
  // Exactly at the limit (two halves joined by the blank line) is still fine.
  const std::string half((kLVImportNotesLimit - 2) / 2, 'n');
  const std::string rest(kLVImportNotesLimit - 2 - half.size(), 'm');
  ImportRows(document, Rows({{"fits", half, rest}}), mapping);
  ASSERT_EQ(document.AllEntries().Count(), 1u);
  EXPECT_EQ(document.AllEntries()[0]->Notes().Length(), kLVImportNotesLimit);

  const std::vector<uint8_t> before = WalletBytes();
  try {
    // The third row is one character over the limit. Rows one and two are valid but are still not
    // added.
    ImportRows(document, Rows({{"ok", "short"}, {"ok too"}, {"too long", half, rest + "x"}}), mapping);
    FAIL() << "notes over the limit were imported";
  } catch (const CLV_Exception& error) {
    EXPECT_EQ(error.Code(), kLVErrorImportNotesTooLong);
    EXPECT_EQ(LVImportErrorRow(error), 3u);
  }
  EXPECT_EQ(document.AllEntries().Count(), 1u);
  EXPECT_EQ(WalletBytes(), before);
}

// Exporting, writing the file, reading it back with the tab-separated reader and importing it
// with the mapping of the export's columns gives back every field.
TEST_F(ImportRowsTest, ExportAndReimportRestoreEveryField) {
  const std::vector<std::vector<std::string>> entries = {
      {"Bank \xE2\x82\xAC", "https://bank.example/?a=1&b=2", "me\tyou", "p\"w,1\\n", "line one\nline two",
       "Money", "Firefox", "Card", "PIN"},
      {"", "", "", "", "", "", "", "", ""},
      {"  spaced  ", "", "", "", "\n\nstarts with breaks", "", "", "", "label"},
      {"CR LF", "", "", "", "a\r\nb", "", "", "", ""},
  };
  // Field numbers in the order the text export writes its nine columns, which is also the mapping
  // used for the import.
  const int32_t fieldsInExportOrder[] = {1, 4, 5, 7, 9, 2, 3, 6, 8};
  for (const auto& values : entries) {
    auto entry = std::make_unique<CLV_PasswordData>();
    for (size_t i = 0; i < 9; ++i) entry->SetField(fieldsInExportOrder[i], CLV_String(values[i]));
    document.AddEntry(std::move(entry));
  }
  CLV_String text;
  ExportAsText(document, text);
  CLV_MemoryBlock file;
  LVTextFileBytes(text, file);

  CLV_String decoded;
  LVDecodeImportText(file.Bytes(), file.Length(), decoded);
  CLV_ImportRows rows;
  LVReadTabSeparated(decoded, rows);
  // Each closing tab is absorbed, and a row of only empty fields is still kept, so even the
  // all-empty entry comes back as a nine-field row.
  EXPECT_EQ(LVWidestRow(rows), 9u);

  CLV_Document imported;
  const std::vector<int32_t> mapping(std::begin(fieldsInExportOrder), std::end(fieldsInExportOrder));
  ASSERT_EQ(ImportRows(imported, rows, mapping), entries.size());
  for (size_t e = 0; e < entries.size(); ++e) {
    for (size_t i = 0; i < 9; ++i) {
      std::string expected = entries[e][i];
      // Each CR LF comes back as two line feeds.
      for (size_t p = expected.find("\r\n"); p != std::string::npos; p = expected.find("\r\n"))
        expected.replace(p, 2, "\n\n");
      EXPECT_EQ(imported.AllEntries()[static_cast<uint32_t>(e)]->Field(fieldsInExportOrder[i]).ToStdString(),
                expected)
          << "entry " << e << " field " << fieldsInExportOrder[i];
    }
  }
}

}  // namespace
