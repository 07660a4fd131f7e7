#pragma once
// Reading CSV files written by browsers and other password managers (RFC 4180): fields
// separated by commas, quoted fields holding commas, double quotes (doubled) and line breaks,
// rows ending in CR LF, LF or CR, UTF-8 with or without a byte-order mark.
//
// The file is streamed from a descriptor in chunks through libcsv, so a file of any size costs
// only the chunk, the longest field and the rows kept; the limits below end the read of a file
// that no password manager writes (a gigabyte is refused after its first kLVCsvByteLimit bytes).
// Every buffer that held a field is wiped before it is released.

#include <cstdint>
#include <string>
#include <vector>

#include "export/CLV_TextImport.h"

// Limits of one CSV file.
constexpr uint64_t kLVCsvByteLimit = 16u * 1024 * 1024;
constexpr uint32_t kLVCsvRowLimit = 50000;
// Fields of all rows together: each is kept as its own wiping string until the import is done.
constexpr uint32_t kLVCsvFieldCountLimit = 600000;
constexpr uint32_t kLVCsvFieldLimit = 1024 * 1024;

// One row of the file and the line it starts on (1 for the first line).
struct CLV_CsvRecord {
  uint32_t line = 0;
  CLV_ImportRow fields;
};

// The header row and the rows after it.
struct CLV_CsvTable {
  CLV_CsvRecord header;
  std::vector<CLV_CsvRecord> rows;
};

enum class CLV_CsvProblem {
  kNone,
  kReadFailed,     // the system's error
  kEmpty,          // no header line
  kNotText,        // a zero byte: a binary file
  kBadQuoting,     // a double quote inside an unquoted field, text after a closing quote, or an
                   // unterminated quoted field
  kMalformedUtf8,  // bytes that are not UTF-8
  kTooLarge,       // more than kLVCsvByteLimit bytes
  kTooManyRows,    // more than kLVCsvRowLimit rows or kLVCsvFieldCountLimit fields
  kFieldTooLong,   // a field of more than kLVCsvFieldLimit bytes
};

struct CLV_CsvError {
  CLV_CsvProblem problem = CLV_CsvProblem::kNone;
  uint32_t line = 0;        // where the problem is, when the problem has a place
  int32_t systemError = 0;  // kReadFailed: errno
};

// Reads the whole file (or stream) from fd, which stays open. On an error the table is empty.
CLV_CsvError LVReadCsv(int fd, CLV_CsvTable& table);
// Opens a regular file (never a device or pipe, which could block) and reads it.
CLV_CsvError LVReadCsvFile(const std::string& path, CLV_CsvTable& table);

// A sentence for the problem, naming its line where it has one: "line 7: ...".
std::string LVCsvErrorText(const CLV_CsvError& error);
