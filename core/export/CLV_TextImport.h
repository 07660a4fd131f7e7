#pragma once
// Importing entries from tab- or comma-separated text files.
//
// A file is read whole (at most kLVImportFileLimit bytes) and its encoding decided from its
// first bytes:
//   FF FE     UTF-16 little-endian, the mark skipped
//   FE FF     UTF-16 big-endian, the mark skipped
//   EF BB BF  UTF-8, the mark skipped
//   otherwise, when the file has more than two bytes and its second byte is zero: UTF-16
//   little-endian without a mark; otherwise the Windows code page 1252.
// So UTF-8 without a mark is read as Windows-1252. CR LF then becomes LF.
//
// Two readers turn the text into rows of fields:
//  - tab-separated: a tab ends a field; a line break ends a non-empty field and the row, so the
//    tab that closes every field of the export is absorbed. Rows without fields are dropped.
//  - comma-separated: spaces and tabs at the start of a field are skipped; a field that then
//    starts with a double quote is quoted: commas and line breaks are ordinary inside it, two
//    double quotes stand for one, a single one ends the quoting (the rest of the field is read
//    unquoted). Outside quotes a comma ends the field and a line break ends the field and the
//    row. A backslash takes the next character literally, except that backslash-n, backslash-r
//    and a backslash before a line break give a line feed. Each field is then trimmed line by
//    line (spaces and tabs at both ends of every line removed, empty lines dropped). Rows whose
//    fields are all empty are dropped.
// In the fields of both readers "»" becomes a tab and "¬" a line feed, undoing the export.
//
// The texts hold secrets in clear: every buffer here wipes itself when released.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "runtime/CLV_Exception.h"
#include "runtime/CLV_String.h"

class CLV_Document;

constexpr uint32_t kLVImportFileLimit = 1048576;
// LVReadImportFile's result for a file over the limit (otherwise 0 or the system's errno).
constexpr int32_t kLVImportFileTooLarge = -1;
// The longest notes an imported entry may have, in bytes.
constexpr uint32_t kLVImportNotesLimit = 32767;

// Rows of fields. Plain vectors of wiping strings: a file of a million commas makes a million
// fields, and moving strings between vector slots copies no secret.
using CLV_ImportRow = std::vector<CLV_String>;
using CLV_ImportRows = std::vector<CLV_ImportRow>;

enum CLV_ImportFormat : int32_t {
  kLVImportTabSeparated = 1,
  kLVImportCommaSeparated = 2,
};

// Reads and decodes a whole import file into text: 0, kLVImportFileTooLarge, errno, or
// kLVFileErrorNotRegular for a device, pipe or socket (never waited on). On failure the text is
// empty.
int32_t LVReadImportFile(const std::filesystem::path& path, CLV_String& text);
// Decodes the bytes of an import file (encoding by its first bytes, CR LF to LF).
void LVDecodeImportText(const uint8_t* bytes, size_t n, CLV_String& text);

// Appends the rows of the text to rows.
void LVReadTabSeparated(const CLV_String& text, CLV_ImportRows& rows);
void LVReadCommaSeparated(const CLV_String& text, CLV_ImportRows& rows);
void LVReadImportRows(const CLV_String& text, int32_t format, CLV_ImportRows& rows);
// The number of fields of the widest row (the columns of the mapping).
uint32_t LVWidestRow(const CLV_ImportRows& rows);

// Makes one new entry per row and adds them to the document. mapping[c] is the field (1 ... 9,
// see CLV_FieldConstants) that column c goes to; any other value ignores the column. A later
// column mapped to the same field 1 ... 8 replaces an earlier one; columns mapped to notes (9)
// are gathered, non-empty values joined by a blank line. Each entry gets a new UUID.
// Errors carry the row number (1 for the first row) as their detail:
//   code 28: a row has more columns than the mapping;
//   code 29: a row's notes are longer than kLVImportNotesLimit bytes.
// Entries are added only after every row succeeded, so a failure leaves the document unchanged.
// Returns the number of entries added.
uint32_t ImportRows(CLV_Document& document, const CLV_ImportRows& rows, std::span<const int32_t> mapping);

// The row number an error of ImportRows carries (0 when it carries none).
uint32_t LVImportErrorRow(const CLV_Exception& error);
