/*
 * Gives the strings, document strings and icons of the wallet window, tray, password dialogs and
 * menus fixed numbers in the resource bundle. kLVShellStringIds gathers the string numbers the
 * shell looks up, so the bundle can be checked against one list. The kinds of resource do not
 * share one number space: 101 names the tray tip string, the tray window and the tray icon, and
 * 128 names both the wallet window's document string and the program icon. Numbers chosen here
 * must also stay clear of those in the editor, file and settings headers, which are interleaved
 * with these.
 */
#pragma once
// The numbers of the resource bundle's strings that the windows and dialogs of the shell use.
// The texts themselves live in resources/strings.txt.

#include <cstdint>

// The start of kLVShellStringIds does not follow number order: 100, 101, then 924, then 104.
constexpr uint32_t IDS_OLE_INIT_FAILED = 100;
// IDR_TRAYTYPE and IDI_TRAY also have the value 101. They are separate constants that happen to
// agree, so changing this one leaves them on 101.
constexpr uint32_t IDS_TRAY_TIP = 101;
// Neither damaged-settings string, 102 with its placeholder or 103 without, is in
// kLVShellStringIds.
constexpr uint32_t IDS_SETTINGS_DAMAGED_KEPT = 102;  // %1: where the damaged file was kept
constexpr uint32_t IDS_SETTINGS_DAMAGED = 103;
constexpr uint32_t IDS_SOCKETS_INIT_FAILED = 104;
// 107 sits between the editor's save-changes string at 106 and the HTML export filter at 108, with
// the text export filters at 109 and 110, so a new number must be free in every string header.
constexpr uint32_t IDS_WALLET_FILTER = 107;
// IDR_LVTYPE and IDR_ENTRYTYPE are listed in kLVShellStringIds, so their document strings are
// bundle strings 128 and 5000; 5000 sits just below the editor's own 5010-5027.
constexpr uint32_t IDR_LVTYPE = 128;      // wallet window document string
// IDR_TRAYTYPE is not in kLVShellStringIds, but it has IDS_TRAY_TIP's number, so a bundle that
// holds every listed string also holds a string 101.
constexpr uint32_t IDR_TRAYTYPE = 101;    // tray window
constexpr uint32_t IDR_ENTRYTYPE = 5000;  // entry editor document string
// Neither icon number is in kLVShellStringIds. Both repeat a string number: 128 is IDR_LVTYPE's
// and 101 is IDS_TRAY_TIP's.
constexpr uint32_t IDI_PROGRAM = 128;     // program icon
constexpr uint32_t IDI_TRAY = 101;        // notification-area icon
constexpr uint32_t IDS_PASSWORDS_DIFFER = 135;
// LVConfirmMasterPassword uses 149 as the text and 150 as the caption of the error box it shows
// when the typed password is not the wallet's.
constexpr uint32_t IDS_WRONG_CURRENT_PASSWORD = 149;
constexpr uint32_t IDS_WRONG_PASSWORD_CAPTION = 150;
constexpr uint32_t IDS_MASTER_PASSWORD_CAPTION = 151;
constexpr uint32_t IDS_PASSWORD_EMPTY = 160;
// The full-screen confirmation has a second number, IDS_FULL_SCREEN_CONFIRM_UNTIMED at 912, and
// both are in kLVShellStringIds.
constexpr uint32_t IDS_FULL_SCREEN_CONFIRM = 166;
constexpr uint32_t IDS_READ_ONLY = 184;
// The three field labels run 200-202 in the order web address, user name, password; the print type
// strings 197 and 198 in the file commands header sit just below them.
constexpr uint32_t IDS_LABEL_WEB_ADDRESS = 200;
constexpr uint32_t IDS_LABEL_USER_NAME = 201;
constexpr uint32_t IDS_LABEL_PASSWORD = 202;

// Every name from here down to IDS_PROGRESS_DONE, spanning 900-975, is in kLVShellStringIds.
constexpr uint32_t IDS_ENTER_PASSWORD_LABEL = 900;
constexpr uint32_t IDS_ENTER_PASSWORD_HINT = 901;
constexpr uint32_t IDS_FIRST_PASSWORD_CAPTION = 902;
constexpr uint32_t IDS_FIRST_PASSWORD_HINT = 903;
constexpr uint32_t IDS_PASSWORD_LABEL = 904;
constexpr uint32_t IDS_CONFIRM_LABEL = 905;
constexpr uint32_t IDS_CURRENT_PASSWORD_LABEL = 906;
constexpr uint32_t IDS_CHANGE_PASSWORD_CAPTION = 907;
constexpr uint32_t IDS_NEW_PASSWORD_LABEL = 908;
constexpr uint32_t IDS_PASSWORD_NOT_CORRECT = 909;
constexpr uint32_t IDS_LOCK_OVERRIDE = 910;
constexpr uint32_t IDS_LOCK_OVERRIDE_CAPTION = 911;
constexpr uint32_t IDS_FULL_SCREEN_CONFIRM_UNTIMED = 912;
constexpr uint32_t IDS_WRONG_WALLET_PASSWORD = 913;
constexpr uint32_t IDS_WALLET_DAMAGED = 914;
constexpr uint32_t IDS_NO_MASTER_PASSWORD_YET = 915;
// The tray strings 920-924 sit between the password dialogs' 900-915 and the menus' 930-947.
constexpr uint32_t IDS_TRAY_SHOW = 920;
constexpr uint32_t IDS_TRAY_NEW = 921;
constexpr uint32_t IDS_TRAY_OPEN = 922;
constexpr uint32_t IDS_TRAY_EXIT = 923;
// Said once on a desktop that shows no tray icons (Wayland without a tray host).
constexpr uint32_t IDS_TRAY_NOT_AVAILABLE = 924;
// Each menu title precedes its items in number: file at 930, edit at 937, wallet at 943 and help
// at 946.
constexpr uint32_t IDS_MENU_FILE = 930;
constexpr uint32_t IDS_MENU_NEW = 931;
constexpr uint32_t IDS_MENU_OPEN = 932;
constexpr uint32_t IDS_MENU_SAVE = 933;
constexpr uint32_t IDS_MENU_SAVE_AS = 934;
constexpr uint32_t IDS_MENU_CLOSE = 935;
constexpr uint32_t IDS_MENU_EXIT = 936;
constexpr uint32_t IDS_MENU_EDIT = 937;
constexpr uint32_t IDS_MENU_COPY_USER_NAME = 938;
constexpr uint32_t IDS_MENU_COPY_PASSWORD = 939;
constexpr uint32_t IDS_MENU_COPY_WEB_ADDRESS = 940;
constexpr uint32_t IDS_MENU_LAUNCH = 941;
constexpr uint32_t IDS_MENU_FULL_SCREEN = 942;
constexpr uint32_t IDS_MENU_WALLET = 943;
constexpr uint32_t IDS_MENU_CHANGE_PASSWORD = 944;
constexpr uint32_t IDS_MENU_SAVE_EACH_CHANGE = 945;
constexpr uint32_t IDS_MENU_HELP = 946;
constexpr uint32_t IDS_MENU_ABOUT = 947;
// The save and replace conflicts are 970-975, and IDS_PROGRESS_WAIT and IDS_PROGRESS_DONE follow
// them in the source although their numbers, 960 and 961, are lower.
constexpr uint32_t IDS_SAVE_READ_ONLY_IN_USE = 970;
constexpr uint32_t IDS_SAVE_READ_ONLY_PROTECTED = 971;
constexpr uint32_t IDS_REPLACE_WRITE_PROTECTED = 972;
constexpr uint32_t IDS_REPLACE_IN_USE = 973;
constexpr uint32_t IDS_SAVE_TARGET_OPEN = 974;
constexpr uint32_t IDS_TITLE_READ_ONLY = 975;
constexpr uint32_t IDS_PROGRESS_WAIT = 960;
constexpr uint32_t IDS_PROGRESS_DONE = 961;

// From here to IDS_NO_STRIPES, kLVShellStringIds lists the names in the same order as this source,
// not sorted by number.
constexpr uint32_t IDS_TOOLBAR_TITLE = 124;
constexpr uint32_t IDS_OPEN_ENTRIES = 133;
constexpr uint32_t IDS_DELETE_CAPTION = 139;
constexpr uint32_t IDS_DELETE_ENTRIES = 148;
constexpr uint32_t IDS_STATUS_ONE_ENTRY = 163;
constexpr uint32_t IDS_STATUS_ENTRIES = 164;
constexpr uint32_t IDS_SYNC_IN_LIST = 192;
constexpr uint32_t IDS_SYNC_NOT_IN_LIST = 193;
constexpr uint32_t IDS_SYNC_ADD_FILE = 194;
constexpr uint32_t IDS_SYNC_REMOVE_FILE = 196;
// 307 sits just below the settings tabs, 308-311, in the settings header.
constexpr uint32_t IDS_NEW_ENTRY_BUTTON = 307;
// Every name numbered 1100-1153 is in kLVShellStringIds.
constexpr uint32_t IDS_MENU_VIEW = 1100;
constexpr uint32_t IDS_MENU_ENTRY = 1101;
constexpr uint32_t IDS_MENU_CATEGORY = 1102;
constexpr uint32_t IDS_MENU_CUT = 1103;
constexpr uint32_t IDS_MENU_COPY = 1104;
constexpr uint32_t IDS_MENU_PASTE = 1105;
constexpr uint32_t IDS_MENU_SELECT_ALL = 1106;
constexpr uint32_t IDS_MENU_HIDE_SECRETS = 1107;
constexpr uint32_t IDS_MENU_COLLAPSE_ALL = 1108;
constexpr uint32_t IDS_MENU_EXPAND_ALL = 1109;
constexpr uint32_t IDS_MENU_SORT_BY = 1110;
constexpr uint32_t IDS_MENU_SORT_TITLE = 1111;  // 1111-1117: the seven sort fields in order
constexpr uint32_t IDS_MENU_SORT_DESCENDING = 1118;
// The stripe colour strings are split: the menu item is 1119, while the caption and the no-stripes
// text are 1152 and 1153.
constexpr uint32_t IDS_MENU_STRIPE_COLOUR = 1119;
constexpr uint32_t IDS_MENU_NEW_ENTRY = 1120;
constexpr uint32_t IDS_MENU_OPEN_ENTRY = 1121;
constexpr uint32_t IDS_MENU_DUPLICATE = 1122;
constexpr uint32_t IDS_MENU_DELETE = 1123;
constexpr uint32_t IDS_MENU_AUTO_TYPE = 1124;
// The new-category menu item 1125 and its prompt and caption at 1146 and 1147 are separate
// strings, and the editor has its own IDS_EDITOR_NEW_CATEGORY at 401.
constexpr uint32_t IDS_MENU_NEW_CATEGORY = 1125;
constexpr uint32_t IDS_MENU_NO_CATEGORY = 1126;
constexpr uint32_t IDS_MENU_ASSIGN_CATEGORY = 1127;
constexpr uint32_t IDS_MENU_RENAME_CATEGORY = 1128;
constexpr uint32_t IDS_MENU_SHOW_CATEGORY = 1129;
constexpr uint32_t IDS_MENU_SHOW_UNCATEGORISED = 1130;
constexpr uint32_t IDS_MENU_SHOW_ALL = 1131;
constexpr uint32_t IDS_MENU_OPEN_FOLDER = 1132;
// The three print commands are 1133-1135, and the print choice texts IDS_PRINT_SELECTED,
// IDS_PRINT_SHOWN and IDS_PRINT_ALL are 1364-1366 in the file commands header.
constexpr uint32_t IDS_MENU_PRINT = 1133;
constexpr uint32_t IDS_MENU_PRINT_DIRECT = 1134;
constexpr uint32_t IDS_MENU_PRINT_PREVIEW = 1135;
constexpr uint32_t IDS_MENU_SYNC_SETTINGS = 1137;
constexpr uint32_t IDS_MENU_SYNCHRONIZE = 1138;
constexpr uint32_t IDS_MENU_SEARCH_TEXT = 1139;
constexpr uint32_t IDS_MENU_SEARCH_CATEGORY = 1140;
constexpr uint32_t IDS_MENU_UNDO = 1141;
// 1142 is also the value of ID_EDITOR_KEEP_ON_TOP, but that one is a command number and this one
// is a string number.
constexpr uint32_t IDS_MENU_CUSTOMIZE = 1142;
constexpr uint32_t IDS_MENU_STYLE_SHADED = 1143;
constexpr uint32_t IDS_MENU_STYLE_PLAIN = 1144;
// Prompt comes before caption in 1146/1147 and 1148/1149, while the link pair below is the other
// way round, with caption 1150 and prompt 1151.
constexpr uint32_t IDS_NEW_CATEGORY_PROMPT = 1146;
constexpr uint32_t IDS_NEW_CATEGORY_CAPTION = 1147;
constexpr uint32_t IDS_RENAME_CATEGORY_PROMPT = 1148;
constexpr uint32_t IDS_RENAME_CATEGORY_CAPTION = 1149;
constexpr uint32_t IDS_LINK_ENTRY_CAPTION = 1150;
constexpr uint32_t IDS_LINK_ENTRY_PROMPT = 1151;
constexpr uint32_t IDS_STRIPE_COLOUR_CAPTION = 1152;
constexpr uint32_t IDS_NO_STRIPES = 1153;

// The password generator's settings page and its sample list.
constexpr uint32_t IDS_PASSWORD_LIST_CHOOSE = 402;
// 402 and 403 sit between the editor's IDS_EDITOR_NEW_CATEGORY at 401 and the settings header's
// IDS_SETTINGS_TAB_SYNC at 404.
constexpr uint32_t IDS_PASSWORD_LIST_FROM_SETTINGS = 403;
// The generator page has its own block, 1200-1211: the three type names 1202-1204 are consecutive,
// but their label is the last number, 1211.
constexpr uint32_t IDS_PASSWORD_LIST_CAPTION = 1200;
constexpr uint32_t IDS_PASSWORDS_PAGE_CAPTION = 1201;
constexpr uint32_t IDS_PASSWORDS_TYPE_TEMPLATE = 1202;
constexpr uint32_t IDS_PASSWORDS_TYPE_PRONOUNCEABLE = 1203;
constexpr uint32_t IDS_PASSWORDS_TYPE_RANDOM = 1204;
constexpr uint32_t IDS_PASSWORDS_TEMPLATE_LABEL = 1205;
constexpr uint32_t IDS_PASSWORDS_SAVE_OLD = 1206;
constexpr uint32_t IDS_PASSWORDS_COLOUR_DIGITS = 1207;
constexpr uint32_t IDS_PASSWORDS_SHOW_SAMPLES = 1208;
constexpr uint32_t IDS_PASSWORDS_SNIPPETS = 1209;
constexpr uint32_t IDS_PASSWORDS_SAMPLES = 1210;
// After this string, kLVShellStringIds holds fifteen snippet labels: thirteen from 32848 to 32860,
// then 32941 and 32942.
constexpr uint32_t IDS_PASSWORDS_TYPE_LABEL = 1211;
// The template snippet menu labels carry the numbers of their commands (32848-32860, 32941, 32942).

// Every string the shell looks up; the bundle must have them all.
constexpr uint32_t kLVShellStringIds[] = {IDS_OLE_INIT_FAILED,
                                          IDS_TRAY_TIP,
                                          IDS_TRAY_NOT_AVAILABLE,
                                          IDS_SOCKETS_INIT_FAILED,
                                          IDS_WALLET_FILTER,
                                          IDR_LVTYPE,
                                          IDR_ENTRYTYPE,
                                          IDS_PASSWORDS_DIFFER,
                                          IDS_WRONG_CURRENT_PASSWORD,
                                          IDS_WRONG_PASSWORD_CAPTION,
                                          IDS_MASTER_PASSWORD_CAPTION,
                                          IDS_PASSWORD_EMPTY,
                                          IDS_FULL_SCREEN_CONFIRM,
                                          IDS_READ_ONLY,
                                          IDS_LABEL_WEB_ADDRESS,
                                          IDS_LABEL_USER_NAME,
                                          IDS_LABEL_PASSWORD,
                                          IDS_ENTER_PASSWORD_LABEL,
                                          IDS_ENTER_PASSWORD_HINT,
                                          IDS_FIRST_PASSWORD_CAPTION,
                                          IDS_FIRST_PASSWORD_HINT,
                                          IDS_PASSWORD_LABEL,
                                          IDS_CONFIRM_LABEL,
                                          IDS_CURRENT_PASSWORD_LABEL,
                                          IDS_CHANGE_PASSWORD_CAPTION,
                                          IDS_NEW_PASSWORD_LABEL,
                                          IDS_PASSWORD_NOT_CORRECT,
                                          IDS_LOCK_OVERRIDE,
                                          IDS_LOCK_OVERRIDE_CAPTION,
                                          IDS_FULL_SCREEN_CONFIRM_UNTIMED,
                                          IDS_WRONG_WALLET_PASSWORD,
                                          IDS_WALLET_DAMAGED,
                                          IDS_NO_MASTER_PASSWORD_YET,
                                          IDS_TRAY_SHOW,
                                          IDS_TRAY_NEW,
                                          IDS_TRAY_OPEN,
                                          IDS_TRAY_EXIT,
                                          IDS_MENU_FILE,
                                          IDS_MENU_NEW,
                                          IDS_MENU_OPEN,
                                          IDS_MENU_SAVE,
                                          IDS_MENU_SAVE_AS,
                                          IDS_MENU_CLOSE,
                                          IDS_MENU_EXIT,
                                          IDS_MENU_EDIT,
                                          IDS_MENU_COPY_USER_NAME,
                                          IDS_MENU_COPY_PASSWORD,
                                          IDS_MENU_COPY_WEB_ADDRESS,
                                          IDS_MENU_LAUNCH,
                                          IDS_MENU_FULL_SCREEN,
                                          IDS_MENU_WALLET,
                                          IDS_MENU_CHANGE_PASSWORD,
                                          IDS_MENU_SAVE_EACH_CHANGE,
                                          IDS_MENU_HELP,
                                          IDS_MENU_ABOUT,
                                          IDS_SAVE_READ_ONLY_IN_USE,
                                          IDS_SAVE_READ_ONLY_PROTECTED,
                                          IDS_REPLACE_WRITE_PROTECTED,
                                          IDS_REPLACE_IN_USE,
                                          IDS_SAVE_TARGET_OPEN,
                                          IDS_TITLE_READ_ONLY,
                                          IDS_PROGRESS_WAIT,
                                          IDS_PROGRESS_DONE,
                                          IDS_TOOLBAR_TITLE,
                                          IDS_OPEN_ENTRIES,
                                          IDS_DELETE_CAPTION,
                                          IDS_DELETE_ENTRIES,
                                          IDS_STATUS_ONE_ENTRY,
                                          IDS_STATUS_ENTRIES,
                                          IDS_SYNC_IN_LIST,
                                          IDS_SYNC_NOT_IN_LIST,
                                          IDS_SYNC_ADD_FILE,
                                          IDS_SYNC_REMOVE_FILE,
                                          IDS_NEW_ENTRY_BUTTON,
                                          IDS_MENU_VIEW,
                                          IDS_MENU_ENTRY,
                                          IDS_MENU_CATEGORY,
                                          IDS_MENU_CUT,
                                          IDS_MENU_COPY,
                                          IDS_MENU_PASTE,
                                          IDS_MENU_SELECT_ALL,
                                          IDS_MENU_HIDE_SECRETS,
                                          IDS_MENU_COLLAPSE_ALL,
                                          IDS_MENU_EXPAND_ALL,
                                          IDS_MENU_SORT_BY,
                                          IDS_MENU_SORT_TITLE,
                                          IDS_MENU_SORT_DESCENDING,
                                          IDS_MENU_STRIPE_COLOUR,
                                          IDS_MENU_NEW_ENTRY,
                                          IDS_MENU_OPEN_ENTRY,
                                          IDS_MENU_DUPLICATE,
                                          IDS_MENU_DELETE,
                                          IDS_MENU_AUTO_TYPE,
                                          IDS_MENU_NEW_CATEGORY,
                                          IDS_MENU_NO_CATEGORY,
                                          IDS_MENU_ASSIGN_CATEGORY,
                                          IDS_MENU_RENAME_CATEGORY,
                                          IDS_MENU_SHOW_CATEGORY,
                                          IDS_MENU_SHOW_UNCATEGORISED,
                                          IDS_MENU_SHOW_ALL,
                                          IDS_MENU_OPEN_FOLDER,
                                          IDS_MENU_PRINT,
                                          IDS_MENU_PRINT_DIRECT,
                                          IDS_MENU_PRINT_PREVIEW,
                                          IDS_MENU_SYNC_SETTINGS,
                                          IDS_MENU_SYNCHRONIZE,
                                          IDS_MENU_SEARCH_TEXT,
                                          IDS_MENU_SEARCH_CATEGORY,
                                          IDS_MENU_UNDO,
                                          IDS_MENU_CUSTOMIZE,
                                          IDS_MENU_STYLE_SHADED,
                                          IDS_MENU_STYLE_PLAIN,
                                          IDS_NEW_CATEGORY_PROMPT,
                                          IDS_NEW_CATEGORY_CAPTION,
                                          IDS_RENAME_CATEGORY_PROMPT,
                                          IDS_RENAME_CATEGORY_CAPTION,
                                          IDS_LINK_ENTRY_CAPTION,
                                          IDS_LINK_ENTRY_PROMPT,
                                          IDS_STRIPE_COLOUR_CAPTION,
                                          IDS_NO_STRIPES,
                                          IDS_PASSWORD_LIST_CHOOSE,
                                          IDS_PASSWORD_LIST_FROM_SETTINGS,
                                          IDS_PASSWORD_LIST_CAPTION,
                                          IDS_PASSWORDS_PAGE_CAPTION,
                                          IDS_PASSWORDS_TYPE_TEMPLATE,
                                          IDS_PASSWORDS_TYPE_PRONOUNCEABLE,
                                          IDS_PASSWORDS_TYPE_RANDOM,
                                          IDS_PASSWORDS_TEMPLATE_LABEL,
                                          IDS_PASSWORDS_SAVE_OLD,
                                          IDS_PASSWORDS_COLOUR_DIGITS,
                                          IDS_PASSWORDS_SHOW_SAMPLES,
                                          IDS_PASSWORDS_SNIPPETS,
                                          IDS_PASSWORDS_SAMPLES,
                                          IDS_PASSWORDS_TYPE_LABEL,
                                          32848,
                                          32849,
                                          32850,
                                          32851,
                                          32852,
                                          32853,
                                          32854,
                                          32855,
                                          32856,
                                          32857,
                                          32858,
                                          32859,
                                          32860,
                                          32941,
                                          32942,
                                          32771,
                                          32772,
                                          32780,
                                          32785,
                                          32786,
                                          32912,
                                          57344,
                                          57648,
                                          61697,
                                          61698,
                                          61699,
                                          61700};

// Device sync.
constexpr uint32_t IDS_PAIRING_CAPTION = 6200;
// The device sync strings 6200-6205 are defined after kLVShellStringIds, and none of them is in
// it.
constexpr uint32_t IDS_PAIRING_PROMPT = 6201;
constexpr uint32_t IDS_PAIRING_ASKED_AT = 6202;
constexpr uint32_t IDS_DISCOVERY_REGISTER_FAILED = 6203;
constexpr uint32_t IDS_PAIRING_PAUSED = 6204;
constexpr uint32_t IDS_PAIRING_WRONG_NUMBERS = 6205;
