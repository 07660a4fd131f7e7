// Arbitrary bytes as a text file to import: decoded, read by both readers and imported into a
// wallet. Whatever the input, nothing may crash; an import either adds one entry per row or
// fails with code 28 or 29 and adds nothing; and exporting what was imported must read back as
// exactly one nine-field row per entry.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "export/CLV_TextExport.h"
#include "export/CLV_TextImport.h"
#include "runtime/CLV_Exception.h"
#include "wallet/CLV_Document.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void Import(CLV_Document& document, const CLV_ImportRows& rows, const std::vector<int32_t>& mapping) {
  const uint32_t before = document.AllEntries().Count();
  try {
    const uint32_t added = ImportRows(document, rows, mapping);
    Check(added == rows.size());
    Check(document.AllEntries().Count() == before + added);
  } catch (const CLV_Exception& error) {
    Check(error.Code() == kLVErrorImportTooManyColumns || error.Code() == kLVErrorImportNotesTooLong);
    Check(LVImportErrorRow(error) >= 1 && LVImportErrorRow(error) <= rows.size());
    Check(document.AllEntries().Count() == before);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kLVImportFileLimit) return 0;
  CLV_String text;
  LVDecodeImportText(data, size, text);

  CLV_Document document;
  for (int32_t format : {kLVImportTabSeparated, kLVImportCommaSeparated}) {
    CLV_ImportRows rows;
    LVReadImportRows(text, format, rows);
    for (const CLV_ImportRow& row : rows) Check(!row.empty());

    // Every column mapped, the first nine to the nine fields and the rest to notes.
    std::vector<int32_t> mapping;
    for (uint32_t column = 0; column < LVWidestRow(rows); ++column)
      mapping.push_back(column < 9 ? static_cast<int32_t>(column) + 1 : 9);
    Import(document, rows, mapping);
    // A mapping that is too narrow for some rows.
    if (!mapping.empty()) mapping.pop_back();
    Import(document, rows, mapping);
  }

  CLV_String exported;
  ExportAsText(document, exported);
  CLV_MemoryBlock file;
  LVTextFileBytes(exported, file);
  CLV_String decoded;
  LVDecodeImportText(file.Bytes(), file.Length(), decoded);
  CLV_ImportRows rows;
  LVReadTabSeparated(decoded, rows);
  Check(rows.size() == document.ShownEntries().Count());
  for (const CLV_ImportRow& row : rows) Check(row.size() == 9);
  return 0;
}
