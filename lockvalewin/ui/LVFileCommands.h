#pragma once
// The commands and strings of the text export and import, printing, help and the about box.

#include <cstdint>

constexpr uint32_t ID_EXPORT_TEXT = 32950;
constexpr uint32_t ID_IMPORT_TEXT = 32951;

constexpr uint32_t IDS_EXPORT_FILTER = 109;
constexpr uint32_t IDS_IMPORT_FILTER = 110;
constexpr uint32_t IDS_EXPORT_NO_PASSWORD = 169;
constexpr uint32_t IDS_IMPORT_UNREADABLE = 170;
constexpr uint32_t IDS_EXPORT_CAPTION = 179;
constexpr uint32_t IDS_IMPORT_NOTES_TOO_LONG = 182;
constexpr uint32_t IDS_IMPORT_FAILED = 183;
constexpr uint32_t IDS_PRINT_TYPE_HEADING = 197;
constexpr uint32_t IDS_PRINT_TYPE_TEXT = 198;
constexpr uint32_t IDS_PRINT_NO_PASSWORD = 330;
constexpr uint32_t IDS_PRINT_CAPTION = 331;
constexpr uint32_t IDS_MENU_EXPORT_TEXT = 1360;
constexpr uint32_t IDS_MENU_IMPORT_TEXT = 1361;
constexpr uint32_t IDS_MENU_NEW_WINDOW = 1362;
constexpr uint32_t IDS_MENU_HELP_MANUAL = 1363;
constexpr uint32_t IDS_MENU_CHECK_FOR_UPDATES = 5100;
constexpr uint32_t IDS_PRINT_SELECTED = 1364;
constexpr uint32_t IDS_PRINT_SHOWN = 1365;
constexpr uint32_t IDS_PRINT_ALL = 1366;
constexpr uint32_t IDS_GRID_CAPTION = 1367;
constexpr uint32_t IDS_GRID_HEADING = 1368;
constexpr uint32_t IDS_GRID_FIELD_ROW = 1369;
// "(Ignore)", then the names of fields 1 ... 9.
constexpr uint32_t IDS_GRID_IGNORE = 1370;
constexpr uint32_t IDS_EXPORT_WRITE_FAILED = 1380;
constexpr uint32_t IDS_PRINT_FAILED = 1381;
constexpr uint32_t IDS_ABOUT_CAPTION = 1382;
constexpr uint32_t IDS_ABOUT_VERSION = 1383;
constexpr uint32_t IDS_ABOUT_RESOURCES = 1384;
constexpr uint32_t IDS_RESOURCES_VERSION = 1385;
constexpr uint32_t IDS_GRID_COUNTS = 1386;

// The "LVSYS" about text and the help page beside the resource bundle.
constexpr uint32_t IDR_ABOUT_TEXT = 391;
constexpr char kLVHelpFileName[] = "manual_mac.html";

// The HTML export: one page, or pages in a folder with an index page.
constexpr uint32_t ID_EXPORT_HTML_PAGE = 32952;
constexpr uint32_t ID_EXPORT_HTML_FILES = 32953;
constexpr uint32_t IDS_HTML_FILTER = 108;
constexpr uint32_t IDS_HTML_PAGE_HEADING = 154;
constexpr uint32_t IDS_HTML_FILES_HEADING = 167;
constexpr uint32_t IDS_MENU_EXPORT_HTML_PAGE = 1387;
constexpr uint32_t IDS_MENU_EXPORT_HTML_FILES = 1388;
constexpr uint32_t IDS_HTML_CAPTION = 1389;
constexpr uint32_t IDS_HTML_PER_PAGE = 1390;
constexpr uint32_t IDS_HTML_PER_INDEX = 1391;
constexpr uint32_t IDS_HTML_ALL = 1392;
constexpr uint32_t IDS_HTML_FONT = 1393;
constexpr uint32_t IDS_HTML_SANS_SERIF = 1394;
constexpr uint32_t IDS_HTML_SERIF = 1395;
constexpr uint32_t IDS_HTML_FONT_SIZE = 1396;
// "Normal", "Larger", "Largest".
constexpr uint32_t IDS_HTML_SIZE_FIRST = 1397;
constexpr uint32_t IDS_HTML_SIZE_LAST = 1399;
constexpr uint32_t IDS_HTML_DATA_ADDRESS = 1400;
constexpr uint32_t IDS_HTML_FOLDER_FAILED = 1401;
constexpr uint32_t IDS_HTML_FAILED = 1402;
