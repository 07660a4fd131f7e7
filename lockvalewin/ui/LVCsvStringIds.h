#pragma once
// The commands and numbered strings of the CSV import and export, which move entries in from
// browsers and other password managers and out to them (texts in resources/strings.txt).

#include <cstdint>

constexpr uint32_t ID_IMPORT_CSV = 32954;
constexpr uint32_t ID_EXPORT_CSV = 32955;

constexpr uint32_t IDS_MENU_IMPORT_CSV = 1410;
constexpr uint32_t IDS_MENU_EXPORT_CSV = 1411;
constexpr uint32_t IDS_CSV_IMPORT_CAPTION = 1412;
constexpr uint32_t IDS_CSV_FILTER = 1413;
constexpr uint32_t IDS_CSV_IMPORT_HEADING = 1414;  // %1: the file's name
constexpr uint32_t IDS_CSV_FORMAT_LABEL = 1415;
// The formats in the order of CLV_CsvFormat from Chromium to generic.
constexpr uint32_t IDS_CSV_FORMAT_CHROMIUM = 1416;
constexpr uint32_t IDS_CSV_FORMAT_FIREFOX = 1417;
constexpr uint32_t IDS_CSV_FORMAT_KEEPASSXC = 1418;
constexpr uint32_t IDS_CSV_FORMAT_BITWARDEN = 1419;
constexpr uint32_t IDS_CSV_FORMAT_GENERIC = 1420;
constexpr uint32_t IDS_CSV_RECOGNISED = 1421;  // %1: the format's name
constexpr uint32_t IDS_CSV_NOT_RECOGNISED = 1422;
constexpr uint32_t IDS_CSV_LACKS_COLUMNS = 1423;  // %1: the format's name
constexpr uint32_t IDS_CSV_COUNTS = 1424;         // %1 to add, %2 skipped, %3 refused, %4 rows
constexpr uint32_t IDS_CSV_ROW_SKIPPED = 1425;    // %1: line, %2: why
constexpr uint32_t IDS_CSV_ROW_REFUSED = 1426;    // %1: line, %2: why
constexpr uint32_t IDS_CSV_UNREADABLE = 1427;     // %1: the file's name, %2: why
constexpr uint32_t IDS_CSV_IMPORTED = 1428;       // %1 added, %2 file, %3 format, %4 skipped, %5 refused
constexpr uint32_t IDS_CSV_EXPORT_CAPTION = 1429;
constexpr uint32_t IDS_CSV_EXPORT_LAYOUT = 1430;
constexpr uint32_t IDS_CSV_EXPORT_KEEPASSXC = 1431;
constexpr uint32_t IDS_CSV_EXPORT_BITWARDEN = 1432;
constexpr uint32_t IDS_CSV_EXPORT_KEEP_REFERENCES = 1433;
constexpr uint32_t IDS_CSV_EXPORT_FAILED = 1434;  // %1: the core's error code
// Fields of the mapping row that the text import's grid does not name.
constexpr uint32_t IDS_CSV_FIELD_MODIFIED = 1435;
constexpr uint32_t IDS_CSV_FIELD_LABELLED = 1436;  // %1: the label in the notes
constexpr uint32_t IDS_CSV_FIELD_ENTRY_TYPE = 1437;
constexpr uint32_t IDS_CSV_FIELD_CUSTOM_FIELDS = 1438;
constexpr uint32_t IDS_CSV_MAP_FAILED = 1439;  // %1: what is wrong with the columns chosen

constexpr uint32_t kLVCsvStringIds[] = {
    IDS_MENU_IMPORT_CSV,      IDS_MENU_EXPORT_CSV,         IDS_CSV_IMPORT_CAPTION,
    IDS_CSV_FILTER,           IDS_CSV_IMPORT_HEADING,      IDS_CSV_FORMAT_LABEL,
    IDS_CSV_FORMAT_CHROMIUM,  IDS_CSV_FORMAT_FIREFOX,      IDS_CSV_FORMAT_KEEPASSXC,
    IDS_CSV_FORMAT_BITWARDEN, IDS_CSV_FORMAT_GENERIC,      IDS_CSV_RECOGNISED,
    IDS_CSV_NOT_RECOGNISED,   IDS_CSV_LACKS_COLUMNS,       IDS_CSV_COUNTS,
    IDS_CSV_ROW_SKIPPED,      IDS_CSV_ROW_REFUSED,         IDS_CSV_UNREADABLE,
    IDS_CSV_IMPORTED,         IDS_CSV_EXPORT_CAPTION,      IDS_CSV_EXPORT_LAYOUT,
    IDS_CSV_EXPORT_KEEPASSXC, IDS_CSV_EXPORT_BITWARDEN,    IDS_CSV_EXPORT_KEEP_REFERENCES,
    IDS_CSV_EXPORT_FAILED,    IDS_CSV_FIELD_MODIFIED,      IDS_CSV_FIELD_LABELLED,
    IDS_CSV_FIELD_ENTRY_TYPE, IDS_CSV_FIELD_CUSTOM_FIELDS, IDS_CSV_MAP_FAILED};
