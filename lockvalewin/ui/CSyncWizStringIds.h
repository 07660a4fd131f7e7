#pragma once
// The numbers of the resource bundle's strings that the sync wizard, its progress window, its
// file list and the sync delegate's log lines and error messages use.

#include <cstdint>

constexpr uint32_t IDS_SYNCWIZ_TITLE = 7500;
constexpr uint32_t IDS_SYNCWIZ_BACK = 7501;
constexpr uint32_t IDS_SYNCWIZ_LOGS = 7502;
constexpr uint32_t IDS_SYNCWIZ_NEXT = 7503;
constexpr uint32_t IDS_SYNCWIZ_FINISH = 7504;
constexpr uint32_t IDS_SYNCWIZ_CANCEL = 7505;
constexpr uint32_t IDS_SYNCWIZ_BAD_PAGE = 7506;
constexpr uint32_t IDS_SYNCWIZ_RECENT_HINT = 7510;
constexpr uint32_t IDS_SYNCWIZ_RECENT_NEW = 7511;
constexpr uint32_t IDS_SYNCWIZ_RECENT_QUICK = 7512;
constexpr uint32_t IDS_SYNCWIZ_RECENT_ALL_PAGES = 7513;
constexpr uint32_t IDS_SYNCWIZ_LOCAL_HINT = 7515;
constexpr uint32_t IDS_SYNCWIZ_LOCAL_ADD = 7516;
constexpr uint32_t IDS_SYNCWIZ_LOCAL_REMOVE = 7517;
constexpr uint32_t IDS_SYNCWIZ_SOURCE_HINT = 7520;
constexpr uint32_t IDS_SYNCWIZ_SOURCE_DEVICE = 7521;
constexpr uint32_t IDS_SYNCWIZ_SOURCE_MOBILEME = 7522;
constexpr uint32_t IDS_SYNCWIZ_SOURCE_WEBDAV = 7523;
constexpr uint32_t IDS_SYNCWIZ_SOURCE_DROPBOX = 7524;
constexpr uint32_t IDS_SYNCWIZ_MOBILEME_HINT = 7526;
constexpr uint32_t IDS_SYNCWIZ_MEMBER_NAME = 7527;
constexpr uint32_t IDS_SYNCWIZ_WEBDAV_HINT = 7530;
constexpr uint32_t IDS_SYNCWIZ_ADDRESS = 7531;
constexpr uint32_t IDS_SYNCWIZ_USER_NAME = 7532;
constexpr uint32_t IDS_SYNCWIZ_PASSWORD = 7533;
constexpr uint32_t IDS_SYNCWIZ_SAVE_PASSWORD = 7534;
constexpr uint32_t IDS_SYNCWIZ_TRUST_ANY = 7535;
constexpr uint32_t IDS_SYNCWIZ_DROPBOX_HINT = 7537;
constexpr uint32_t IDS_SYNCWIZ_DROPBOX_FOLDER = 7538;
constexpr uint32_t IDS_SYNCWIZ_FIND_HINT = 7541;
constexpr uint32_t IDS_SYNCWIZ_FIND_MANUAL = 7542;
constexpr uint32_t IDS_SYNCWIZ_FIND_ADDRESS = 7543;
constexpr uint32_t IDS_SYNCWIZ_PAIRING_HINT = 7547;
constexpr uint32_t IDS_SYNCWIZ_PAIRING_NUMBER = 7548;
constexpr uint32_t IDS_SYNCWIZ_ACCEPT_HINT = 7552;
constexpr uint32_t IDS_SYNCWIZ_MATCH_HINT = 7555;
constexpr uint32_t IDS_SYNCWIZ_MERGE_ALWAYS = 7556;
constexpr uint32_t IDS_SYNCWIZ_COLUMN_FILE = 7557;
constexpr uint32_t IDS_SYNCWIZ_COLUMN_COMPUTER = 7558;
constexpr uint32_t IDS_SYNCWIZ_COLUMN_ACTION = 7559;
constexpr uint32_t IDS_SYNCWIZ_COLUMN_OTHER = 7560;
constexpr uint32_t IDS_SYNCWIZ_RESULTS_HINT = 7562;
constexpr uint32_t IDS_SYNCWIZ_NO_LOGS = 7563;
constexpr uint32_t IDS_SYNCWIZ_BACKGROUND = 7565;
constexpr uint32_t IDS_SYNCWIZ_BREAK_LOCK = 7570;
constexpr uint32_t IDS_SYNCWIZ_ADD_WALLET = 7571;
constexpr uint32_t IDS_MENU_SYNC_NOW = 7572;
// The results page's way out for a copy on the source that could not be merged.
constexpr uint32_t IDS_SYNCWIZ_REPLACE_REMOTE = 7573;
constexpr uint32_t IDS_SYNCWIZ_REPLACE_REMOTE_CONFIRM = 7574;

// The texts the file list shows for a direction: 0 merge, 1 and 2 replace, 3 skip.
constexpr uint32_t IDS_SYNC_DIRECTION_REPLACE = 214;
constexpr uint32_t IDS_SYNC_DIRECTION_MERGE = 216;
constexpr uint32_t IDS_SYNC_DIRECTION_SKIP = 217;
// The direction menu's two replace items, which say which copy is replaced.
constexpr uint32_t IDS_SYNC_DIRECTION_MENU_LOCAL_TO_REMOTE = 218;
constexpr uint32_t IDS_SYNC_DIRECTION_MENU_REMOTE_TO_LOCAL = 219;
// The Dropbox page's authorize button: "authorize" (no token, or one is being fetched) and
// "authorize again" (a token is held).
constexpr uint32_t IDS_SYNC_DROPBOX_AUTHORIZE = 289;
constexpr uint32_t IDS_SYNC_DROPBOX_AUTHORIZED = 290;
// Progress stages 1 to 6 are texts 500 to 505.
constexpr uint32_t IDS_SYNC_PROGRESS_FIRST = 500;
constexpr uint32_t IDS_SYNC_RESET_START = 508;
constexpr uint32_t IDS_SYNC_NO_DISCOVERY = 727;

// Log line of type t: 7600 + t (types 0 to 26); 7627 any other type.
constexpr uint32_t IDS_SYNC_LOG_FIRST = 7600;
constexpr uint32_t IDS_SYNC_LOG_OTHER = 7627;
// Error titles: 7700 + code for the sync codes; the HTTP client's transfer codes and the failed
// precondition have their own; 7765 any other code; 7799 the message with the details, 7798 the
// same for an error that names no place.
constexpr uint32_t IDS_SYNC_ERROR_FIRST = 7700;
constexpr uint32_t IDS_SYNC_ERROR_TIMED_OUT = 7762;
constexpr uint32_t IDS_SYNC_ERROR_CERTIFICATE = 7763;
constexpr uint32_t IDS_SYNC_ERROR_PRECONDITION = 7764;
constexpr uint32_t IDS_SYNC_ERROR_OTHER = 7765;
// A transfer that failed on the way to an address (%1): host not known, connection refused, no
// answer in time, anything else (%2 the transfer code).
constexpr uint32_t IDS_SYNC_ERROR_HOST_NOT_FOUND = 7766;
constexpr uint32_t IDS_SYNC_ERROR_CANNOT_CONNECT = 7767;
constexpr uint32_t IDS_SYNC_ERROR_NO_ANSWER = 7768;
constexpr uint32_t IDS_SYNC_ERROR_NETWORK = 7769;
// A title with the item it is about (a wallet's name).
constexpr uint32_t IDS_SYNC_ERROR_ABOUT = 7770;
// The codes of the source's answers: no WebDAV folder, a listing far too large, the lock broken
// during the run, an upload no longer on the source; a request refused with an HTTP status (%1
// the source's address or the wallet, %2 the status); a TLS failure.
constexpr uint32_t IDS_SYNC_ERROR_NOT_WEBDAV = 7771;
constexpr uint32_t IDS_SYNC_ERROR_LISTING_TOO_LARGE = 7772;
constexpr uint32_t IDS_SYNC_ERROR_LOCK_TAKEN_OVER = 7773;
constexpr uint32_t IDS_SYNC_ERROR_UPLOAD_NOT_KEPT = 7774;
constexpr uint32_t IDS_SYNC_ERROR_REFUSED_FORBIDDEN = 7775;
constexpr uint32_t IDS_SYNC_ERROR_REFUSED_MISSING = 7776;
constexpr uint32_t IDS_SYNC_ERROR_REFUSED_NOT_ALLOWED = 7777;
constexpr uint32_t IDS_SYNC_ERROR_REFUSED_CONFLICT = 7778;
constexpr uint32_t IDS_SYNC_ERROR_REFUSED_LOCKED = 7779;
constexpr uint32_t IDS_SYNC_ERROR_REFUSED_FULL = 7780;
constexpr uint32_t IDS_SYNC_ERROR_REFUSED_SERVER_FAILED = 7781;
constexpr uint32_t IDS_SYNC_ERROR_REFUSED_OTHER = 7782;
constexpr uint32_t IDS_SYNC_ERROR_TLS = 7783;
// The merge line by its mode: both ways, this computer's wallet replaces the source's copy, the
// reverse.
constexpr uint32_t IDS_SYNC_LOG_MERGED_BOTH_WAYS = 7784;
constexpr uint32_t IDS_SYNC_LOG_MERGED_LOCAL_REPLACES = 7785;
constexpr uint32_t IDS_SYNC_LOG_MERGED_REMOTE_REPLACES = 7786;
constexpr uint32_t IDS_SYNC_ERROR_MESSAGE_NO_PLACE = 7798;
constexpr uint32_t IDS_SYNC_ERROR_MESSAGE = 7799;
