#pragma once
// Command ids of the wallet window and the tray window; menus, toolbars and handlers use these
// numbers.

#include <cstdint>

constexpr uint32_t ID_COPY_USER_NAME = 32771;
constexpr uint32_t ID_COPY_PASSWORD = 32772;
constexpr uint32_t ID_COPY_WEB_ADDRESS = 32776;
constexpr uint32_t ID_LAUNCH_WEB_ADDRESS = 32785;
constexpr uint32_t ID_AUTO_TYPE = 32786;
// Whether the program offers auto-type: its toolbar button, menu items and the rows' shortcut
// button. Keys are typed through X11 (XWayland included); where that is missing the command
// says so when used.
constexpr bool kLVAutoTypeAvailable = true;
constexpr uint32_t ID_NEW_ENTRY = 32780;
constexpr uint32_t ID_OPEN_ENTRY = 32781;
constexpr uint32_t ID_DELETE_ENTRY = 32782;
constexpr uint32_t ID_DUPLICATE_ENTRY = 32783;
constexpr uint32_t ID_HIDE_SECRETS = 32784;
constexpr uint32_t ID_COLLAPSE_ALL = 32787;
constexpr uint32_t ID_EXPAND_ALL = 32788;
constexpr uint32_t ID_FULL_SCREEN = 32789;
constexpr uint32_t ID_STRIPE_COLOUR = 32790;
constexpr uint32_t ID_CHANGE_MASTER_PASSWORD = 32791;
constexpr uint32_t ID_SAVE_AFTER_EACH_CHANGE = 32792;
// Sort By: the wallet's sort fields 1 (title) to 7 (accessed) in order.
constexpr uint32_t ID_SORT_FIRST = 32794;
constexpr uint32_t ID_SORT_LAST = 32800;
constexpr uint32_t ID_SORT_DESCENDING = 32801;
constexpr uint32_t ID_NEW_CATEGORY = 32814;
constexpr uint32_t ID_SHOW_UNCATEGORISED = 32818;
constexpr uint32_t ID_SHOW_ALL = 32819;
// The search menu's helpers (search mode 0) and its two radio marks (display only).
constexpr uint32_t ID_SEARCH_MODE_TEXT = 32820;
constexpr uint32_t ID_SEARCH_MODE_TEXT_2 = 32821;
constexpr uint32_t ID_SEARCH_RADIO_TEXT = 32828;
constexpr uint32_t ID_SEARCH_RADIO_CATEGORY = 32829;
constexpr uint32_t ID_NO_CATEGORY = 32823;
constexpr uint32_t ID_VISUAL_STYLE_1 = 32878;
constexpr uint32_t ID_VISUAL_STYLE_0 = 32879;
// Opens the settings window (the application's command; the wallet window's 32918 opens it at
// the synchronization page).
constexpr uint32_t ID_APP_SETTINGS = 32811;
constexpr uint32_t ID_SYNCHRONIZE = 32912;
constexpr uint32_t ID_SYNC_WITH_FILE = 32916;
constexpr uint32_t ID_SYNC_SETTINGS = 32918;
constexpr uint32_t ID_OPEN_CONTAINING_FOLDER = 32919;
constexpr uint32_t ID_CUSTOMIZE_TOOLBAR = 126;
// Category i of the wallet's category list: assign, rename, show.
constexpr uint32_t ID_ASSIGN_CATEGORY_FIRST = 2000;
constexpr uint32_t ID_ASSIGN_CATEGORY_LAST = 9999;
constexpr uint32_t ID_RENAME_CATEGORY_FIRST = 10000;
constexpr uint32_t ID_RENAME_CATEGORY_LAST = 17999;
constexpr uint32_t ID_SHOW_CATEGORY_FIRST = 18000;
constexpr uint32_t ID_SHOW_CATEGORY_LAST = 23999;
// Wallet windows take the identifiers 24000-24099 (also their search boxes' command ids).
constexpr uint32_t ID_FRAME_FIRST = 24000;
constexpr int kLVMaxFrames = 100;
constexpr uint32_t ID_SEARCH_BOX_LAST = 24100;
constexpr uint32_t ID_TRAY_SHOW_WALLETS = 32999;
constexpr uint32_t ID_CHECK_FOR_UPDATES = 32960;

// Window messages of the tray window, kept as names of the calls that replace them.
constexpr uint32_t WM_LV_TRAY_ICON = 1025;
constexpr uint32_t WM_LV_APP_EXIT = 1035;
// Messages of the wallet window, kept as names of the calls that replace them.
constexpr uint32_t WM_LV_OPEN_ROW = 1034;
constexpr uint32_t WM_LV_SEARCH_TEXT = 1035;
// Timers by id.
constexpr int kLVTimerRevertToBullets = 35;
constexpr int kLVTimerSearch = 36;
constexpr int kLVSearchDelayMs = 250;
constexpr int kLVTimerIdle = 34;
constexpr int kLVTimerClearClipboard = 45;
constexpr int kLVTimerCloseFullScreen = 46;
constexpr int kLVClipboardRetryMs = 500;

// Synchronization: synchronize now, and the match-files list's directions (merge, this
// computer's wallet replaces the other, the other replaces this computer's, skip).
constexpr uint32_t ID_SYNC_NOW = 32881;
constexpr uint32_t ID_SYNC_DIRECTION_MERGE = 32901;
constexpr uint32_t ID_SYNC_DIRECTION_LOCAL_TO_REMOTE = 32903;
constexpr uint32_t ID_SYNC_DIRECTION_REMOTE_TO_LOCAL = 32905;
constexpr uint32_t ID_SYNC_DIRECTION_SKIP = 32906;
