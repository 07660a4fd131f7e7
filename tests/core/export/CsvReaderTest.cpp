// The CSV reader: RFC 4180 quoting over libcsv, line numbers, the mark, and the refusals of files
// that are not CSV text or are too large (streamed through a pipe).

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "export/CLV_CsvReader.h"

namespace {

// One record as plain strings with its starting line; the defaulted == and PrintTo below let
// EXPECT_EQ compare and print whole rows.
struct Row {
  uint32_t line;
  std::vector<std::string> fields;
  bool operator==(const Row&) const = default;
};

void PrintTo(const Row& row, std::ostream* out) {
  *out << "line " << row.line << ":";
  for (const std::string& field : row.fields) *out << " [" << field << "]";
}

// Feeds the bytes through a pipe from a thread of the test's own, as a file would come in chunks.
CLV_CsvError ReadThroughPipe(const std::string& bytes, CLV_CsvTable& table) {
  int ends[2];
  if (::pipe(ends) != 0) throw std::runtime_error("pipe");
  // The writer sends the bytes in pieces of at most 7001 bytes, stops at the first failed write,
  // and closes its end, which becomes the reader's end of file. Reading on this thread at the same
  // time lets inputs larger than the pipe's buffer through.
  std::thread writer([&bytes, fd = ends[1]] {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t put = ::write(fd, bytes.data() + done, std::min<size_t>(bytes.size() - done, 7001));
      if (put <= 0) break;
      done += static_cast<size_t>(put);
    }
    ::close(fd);
  });
  const CLV_CsvError error = LVReadCsv(ends[0], table);
  ::close(ends[0]);
  // The writer holds bytes by reference, so it is joined before they can go out of scope.
  writer.join();
  return error;
}

// The header is listed as the first row with its line, and only when the read succeeded.
std::vector<Row> RowsOf(const std::string& bytes) {
  CLV_CsvTable table;
  const CLV_CsvError error = ReadThroughPipe(bytes, table);
  EXPECT_EQ(error.problem, CLV_CsvProblem::kNone) << LVCsvErrorText(error);
  std::vector<Row> rows;
  const auto add = [&rows](const CLV_CsvRecord& record) {
    Row& row = rows.emplace_back(Row{record.line, {}});
    for (const CLV_String& field : record.fields) row.fields.push_back(field.ToStdString());
  };
  if (error.problem == CLV_CsvProblem::kNone) add(table.header);
  for (const CLV_CsvRecord& record : table.rows) add(record);
  return rows;
}

TEST(CsvReader, Rfc4180FieldsAndTheLinesTheirRowsStartOn) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<Row> rows;
  };
  const std::vector<Case> cases = {
      {"LF rows", "a,b\nc,d\n", {{1, {"a", "b"}}, {2, {"c", "d"}}}},
      {"CR LF rows, no break after the last", "a,b\r\nc,d", {{1, {"a", "b"}}, {2, {"c", "d"}}}},
      {"CR rows", "a\rb\r", {{1, {"a"}}, {2, {"b"}}}},
      {"quoted comma, doubled quotes", "\"x,y\",\"say \"\"hi\"\"\",z\n", {{1, {"x,y", "say \"hi\"", "z"}}}},
      {"line breaks inside quotes move the next row's line",
       "h\n\"one\ntwo\",x\n\"three\r\nfour\r\nfive\"\nlast\n",
       {{1, {"h"}}, {2, {"one\ntwo", "x"}}, {4, {"three\r\nfour\r\nfive"}}, {7, {"last"}}}},
      {"blank lines count as lines but make no rows", "a\n\n\r\n\nb\n", {{1, {"a"}}, {5, {"b"}}}},
      {"empty fields, trailing comma", ",,\n\"\",x,\n", {{1, {"", "", ""}}, {2, {"", "x", ""}}}},
      {"UTF-8 mark dropped from the first field",
       "\xEF\xBB\xBF"
       "name,url\n",
       {{1, {"name", "url"}}}},
      {"a mark later is kept",
       "a\n\xEF\xBB\xBF"
       "b\n",
       {{1, {"a"}},
        {2,
         {"\xEF\xBB\xBF"
          "b"}}}},
      {"UTF-8 text",
       "caf\xC3\xA9,\xE2\x82\xAC,\xF0\x9F\x94\x91\n",
       {{1, {"caf\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x94\x91"}}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RowsOf(c.bytes), c.rows) << c.name;
  }
}

TEST(CsvReader, SpacesAroundAFieldAreKept) {
  const std::vector<Row> expected = {{1, {" a ", " b", "c "}}};
  EXPECT_EQ(RowsOf(" a , b,c \n"), expected);
}

TEST(CsvReader, FilesThatAreNotCsvTextNameTheirLine) {
  struct Case {
    const char* name;
    std::string bytes;
    CLV_CsvProblem problem;
    uint32_t line;
  };
  // The zero-byte input is built with an explicit length of 12, since a conversion from a plain
  // literal would stop at the zero byte.
  const std::vector<Case> cases = {
      {"zero byte", std::string("a,b\nc,d\nx\0y\n", 12), CLV_CsvProblem::kNotText, 3},
      {"quote inside an unquoted field", "a,b\nc,d\"e\n", CLV_CsvProblem::kBadQuoting, 2},
      {"text after a closing quote", "h\n\"ab\"c\n", CLV_CsvProblem::kBadQuoting, 2},
      {"quoted field that never ends", "h\nx\n\"abc\n", CLV_CsvProblem::kBadQuoting, 3},
      {"malformed UTF-8", "h\nok\n\"x\ny\",\xC3\x28\n", CLV_CsvProblem::kMalformedUtf8, 4},
      {"Windows-1252 byte", "h\ncaf\xE9\n", CLV_CsvProblem::kMalformedUtf8, 2},
      {"overlong slash", "h\n\xC0\xAF\n", CLV_CsvProblem::kMalformedUtf8, 2},
      {"UTF-16 surrogate", "h\n\xED\xA0\x80\n", CLV_CsvProblem::kMalformedUtf8, 2},
      {"empty file", "", CLV_CsvProblem::kEmpty, 0},
      {"only a mark and blank lines", "\xEF\xBB\xBF\n\n", CLV_CsvProblem::kEmpty, 0},
  };
  for (const Case& c : cases) {
    CLV_CsvTable table;
    const CLV_CsvError error = ReadThroughPipe(c.bytes, table);
    EXPECT_EQ(error.problem, c.problem) << c.name << ": " << LVCsvErrorText(error);
    EXPECT_EQ(error.line, c.line) << c.name;
    // On any refusal the table stays empty, header included, and whenever there is a line the
    // message names it as "line N: ".
    EXPECT_TRUE(table.rows.empty() && table.header.fields.empty()) << c.name;
    if (c.line > 0) {
      EXPECT_NE(LVCsvErrorText(error).find("line " + std::to_string(c.line) + ": "), std::string::npos)
          << c.name;
    }
  }
}

TEST(CsvReader, LimitsOfRowsAndFieldLength) {
  CLV_CsvTable table;
  std::string rows = "h\n";
  // This builds one row over kLVCsvRowLimit after the header. Dropping the last row gives exactly
  // the limit, which is accepted, so the header is not counted.
  for (uint32_t i = 0; i <= kLVCsvRowLimit; ++i) rows += "r\n";
  EXPECT_EQ(ReadThroughPipe(rows, table).problem, CLV_CsvProblem::kTooManyRows);
  rows.resize(rows.size() - 2);  // exactly the limit
  EXPECT_EQ(ReadThroughPipe(rows, table).problem, CLV_CsvProblem::kNone);
  EXPECT_EQ(table.rows.size(), kLVCsvRowLimit);

  const std::string longField = "h\n\"" + std::string(kLVCsvFieldLimit + 1, 'x') + "\"\n";
  EXPECT_EQ(ReadThroughPipe(longField, table).problem, CLV_CsvProblem::kFieldTooLong);
  // kLVCsvFieldCountLimit commas make one field more than the limit, which is reported as
  // kTooManyRows.
  const std::string manyFields = "h\n" + std::string(kLVCsvFieldCountLimit, ',') + "\n";
  EXPECT_EQ(ReadThroughPipe(manyFields, table).problem, CLV_CsvProblem::kTooManyRows);
}

// A gigabyte of well-formed rows through a pipe: the reader stops after its byte limit instead of
// holding or reading it all; the writer sees the pipe closed long before its gigabyte is out.
TEST(CsvReader, AGigabyteStreamIsRefusedAfterTheByteLimit) {
  ::signal(SIGPIPE, SIG_IGN);
  // With SIGPIPE ignored, the writer's next write after the reader closes its end fails with an
  // error instead of ending the process.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::atomic<uint64_t> written{0};
  std::thread writer([&written, fd = ends[1]] {
    const std::string header = "name,url,username,password,note\n";
    // Rows of about 1 KB, so that the byte limit comes before the row limit.
    const std::string row = "\"Site, Inc.\",https://example.org/login,someone,\"p\"\"w\",\"two\nlines " +
                            std::string(1000, 'n') + "\"\n";
    std::string block;
    while (block.size() < 65536) block += row;
    if (::write(fd, header.data(), header.size()) > 0) written += header.size();
    const uint64_t gigabyte = 1ull << 30;
    while (written < gigabyte) {
      const ssize_t put = ::write(fd, block.data(), block.size());
      if (put <= 0) break;  // the reader closed its end
      written += static_cast<uint64_t>(put);
    }
    ::close(fd);
  });
  CLV_CsvTable table;
  const CLV_CsvError error = LVReadCsv(ends[0], table);
  ::close(ends[0]);
  writer.join();
  EXPECT_EQ(error.problem, CLV_CsvProblem::kTooLarge) << LVCsvErrorText(error);
  EXPECT_TRUE(table.rows.empty());
  // The writer can run ahead only by what the pipe holds plus a write in flight. A reader that
  // stops at kLVCsvByteLimit therefore keeps the total written under the limit plus 1 MiB.
  EXPECT_LT(written.load(), kLVCsvByteLimit + (1u << 20));
}

}  // namespace
