#pragma once
// The numbers of the resource bundle's strings and images that the settings window, its pages and
// the sync-with-file dialog use. The texts live in resources/strings.txt.

#include <cstdint>

// Tab texts and images of the settings window.
constexpr uint32_t IDS_SETTINGS_TAB_GENERAL = 308;
constexpr uint32_t IDS_SETTINGS_TAB_TIMINGS = 309;
constexpr uint32_t IDS_SETTINGS_TAB_PASSWORDS = 310;
constexpr uint32_t IDS_SETTINGS_TAB_ENTRY_LIST = 311;
constexpr uint32_t IDS_SETTINGS_TAB_SYNC = 404;
constexpr uint32_t IDB_SETTINGS_TAB_GENERAL = 328;
constexpr uint32_t IDB_SETTINGS_TAB_TIMINGS = 340;
constexpr uint32_t IDB_SETTINGS_TAB_PASSWORDS = 341;
constexpr uint32_t IDB_SETTINGS_TAB_ENTRY_LIST = 342;
constexpr uint32_t IDB_SETTINGS_TAB_SYNC = 417;

// The stored-sources menu of the synchronization page.
constexpr uint32_t IDS_SYNC_RENAME_CAPTION = 280;
constexpr uint32_t IDS_SYNC_RENAME_PROMPT = 281;
constexpr uint32_t IDS_SYNC_REMOVE_SOURCE = 284;  // %1: the source's display name
constexpr uint32_t IDS_SYNC_REMOVE_ALL = 285;
constexpr uint32_t IDS_SYNC_MASTER_NOT_INTERNET = 286;
constexpr uint32_t IDS_SYNC_MASTER_CONFIRM = 287;
constexpr uint32_t IDS_SYNC_MASTER_CAPTION = 288;

// Window caption and page labels.
constexpr uint32_t IDS_SETTINGS_CAPTION = 4700;
constexpr uint32_t IDS_GENERAL_DISPLAY_LABEL = 4701;
constexpr uint32_t IDS_GENERAL_DISPLAY_HIDE = 4702;  // then show, as stored
constexpr uint32_t IDS_GENERAL_COLLAPSE_ROWS = 4705;
constexpr uint32_t IDS_GENERAL_QUIT_AFTER_LAST = 4706;
constexpr uint32_t IDS_GENERAL_FOCUS_LABEL = 4707;
constexpr uint32_t IDS_GENERAL_FOCUS_SEARCH = 4708;
constexpr uint32_t IDS_GENERAL_FOCUS_LIST = 4709;
constexpr uint32_t IDS_GENERAL_UPDATE_MODIFIED = 4710;
constexpr uint32_t IDS_GENERAL_RECORD_ACCESS = 4711;
constexpr uint32_t IDS_GENERAL_AUTO_TYPE_SUBSTITUTE = 4712;
constexpr uint32_t IDS_GENERAL_AUTO_TYPE_START_BEEP = 4713;
constexpr uint32_t IDS_GENERAL_AUTO_TYPE_END_BEEP = 4714;
constexpr uint32_t IDS_GENERAL_AUTO_TYPE_GLOBAL = 4715;
constexpr uint32_t IDS_GENERAL_AUTO_TYPE_INSTRUCTIONS = 4716;
constexpr uint32_t IDS_GENERAL_DEFAULT_FILE = 4717;
constexpr uint32_t IDS_GENERAL_BROWSE = 4718;
constexpr uint32_t IDS_GENERAL_CLEAR = 4719;
constexpr uint32_t IDS_GENERAL_BROWSE_CAPTION = 4720;

constexpr uint32_t IDS_TIMINGS_CLEAR_AUTO_TYPE = 4730;  // then revert, clipboard, full screen, idle
constexpr uint32_t IDS_TIMINGS_30_SECONDS = 4735;       // then 1, 2, 5, 15, 30 minutes and never
constexpr uint32_t IDS_TIMINGS_CHECK_UPDATES = 4742;
constexpr uint32_t IDS_TIMINGS_EVERY_DAY = 4743;  // then week, month
constexpr uint32_t IDS_TIMINGS_SAFETY_NOTE = 4746;
constexpr uint32_t IDS_TIMINGS_UPDATE_NOTE = 4747;

constexpr uint32_t IDS_LIST_SHORTCUTS_LABEL = 4750;
constexpr uint32_t IDS_LIST_SHOW_WEB_ADDRESS = 4751;  // then user name, password, auto-type
constexpr uint32_t IDS_LIST_SHOW_CATEGORIES = 4755;
constexpr uint32_t IDS_LIST_TAB_LABEL = 4756;
constexpr uint32_t IDS_LIST_TAB_SEARCH = 4757;
constexpr uint32_t IDS_LIST_TAB_NEXT = 4758;
constexpr uint32_t IDS_LIST_EDIT_LABEL = 4759;
constexpr uint32_t IDS_LIST_EDIT_IN_WINDOW = 4760;
constexpr uint32_t IDS_LIST_EDIT_WITH_CTRL = 4761;
constexpr uint32_t IDS_LIST_FONT_LABEL = 4762;
constexpr uint32_t IDS_LIST_FONT_POINTS = 4763;  // %1: the size in points

constexpr uint32_t IDS_SYNC_ACCEPT_REQUESTS = 4770;
constexpr uint32_t IDS_SYNC_INTERVAL_LABEL = 4771;
constexpr uint32_t IDS_SYNC_INTERVAL_OFF = 4772;  // then 2, 15, 30 minutes, an hour, a day
constexpr uint32_t IDS_SYNC_SOURCES_LABEL = 4778;
constexpr uint32_t IDS_SYNC_MENU_RENAME = 4779;
constexpr uint32_t IDS_SYNC_MENU_REMOVE = 4780;
constexpr uint32_t IDS_SYNC_MENU_REMOVE_ALL = 4781;
constexpr uint32_t IDS_SYNC_MENU_MAKE_MASTER = 4782;
constexpr uint32_t IDS_SYNC_DEVICES_LABEL = 4783;

constexpr uint32_t IDS_SYNC_FILE_CAPTION = 4790;
constexpr uint32_t IDS_SYNC_FILE_PATH = 4791;
constexpr uint32_t IDS_SYNC_FILE_MODE = 4792;
constexpr uint32_t IDS_SYNC_FILE_MODE_MERGE = 4793;  // then the first replaces, the second replaces

// The menu item of the settings command.
constexpr uint32_t IDS_MENU_SETTINGS = 4799;
