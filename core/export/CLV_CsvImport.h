#pragma once
// Turning the rows of a CSV export into Lockvale entries, and adding them to a wallet.
//
// Each row becomes one entry: title (the name column, else the host of the web address), user
// name, password, web address, notes, category (the group or folder; a KeePassXC group path
// loses its first part, the root group), and the modification date where the file gives one.
// Values without a place in an entry are appended to the notes, one "label: value" line each,
// after a blank line. Rows are checked in full before anything is added:
//   refused: a row with another number of fields than the header line (its line is named),
//            notes longer than kLVImportNotesLimit bytes;
//   skipped: an empty row; a row equal to an entry already in the wallet, or to an earlier row
//            (every text field equal), so that importing a file twice adds nothing the second
//            time; Bitwarden cards and identities, which have no place in a wallet of logins.
//            Bitwarden secure notes become entries with a title, notes and category only.
// The notes that this program's own export adds for the browser and the two labels (see
// CLV_CsvExport.h) are read back into those fields.

#include <cstdint>
#include <string>
#include <vector>

#include "export/CLV_CsvMapping.h"
#include "runtime/CLV_String.h"

class CLV_Document;

struct CLV_CsvImportItem {
  uint32_t line = 0;
  CLV_String title, category, url, userName, password, notes, browser, userNameLabel, passwordLabel;
  uint32_t modified = 0;  // seconds since 2001-01-01 UTC; 0: not given (the entry's is now)
};

struct CLV_CsvRowReport {
  uint32_t line = 0;
  std::string reason;
};

struct CLV_CsvImportPlan {
  std::vector<CLV_CsvImportItem> items;
  std::vector<CLV_CsvRowReport> skipped;
  std::vector<CLV_CsvRowReport> refused;
};

// Maps every row and checks it against the document's entries; changes nothing.
CLV_CsvImportPlan LVPlanCsvImport(const CLV_CsvTable& table, const CLV_CsvMapping& mapping,
                                  const CLV_Document& document);
// Adds the planned entries (each with a new UUID) and returns how many.
uint32_t LVApplyCsvImport(CLV_Document& document, const CLV_CsvImportPlan& plan);

// The host of a web address: "https://user@mail.example.org:8443/x" gives "mail.example.org".
std::string LVCsvHostOf(std::string_view url);
// A date of an export as seconds since 1970: ISO 8601 ("2024-05-01T12:00:00Z", with fractions or
// an offset), or a whole number of seconds, or of milliseconds when it is 10^11 or more.
std::optional<int64_t> LVCsvParseDate(std::string_view text);
