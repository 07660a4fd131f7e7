#pragma once
// The numbers of the resource bundle's strings that the windows and dialogs of the shell use.
// The texts themselves live in resources/strings.txt.

#include <cstdint>

constexpr uint32_t IDS_OLE_INIT_FAILED = 100;
constexpr uint32_t IDS_TRAY_TIP = 101;
constexpr uint32_t IDS_SOCKETS_INIT_FAILED = 104;
constexpr uint32_t IDS_WALLET_FILTER = 107;
constexpr uint32_t IDR_LVTYPE = 128;      // wallet window document string
constexpr uint32_t IDR_TRAYTYPE = 101;    // tray window
constexpr uint32_t IDR_ENTRYTYPE = 5000;  // entry editor document string
constexpr uint32_t IDI_PROGRAM = 128;     // program icon
constexpr uint32_t IDI_TRAY = 101;        // notification-area icon
constexpr uint32_t IDS_PASSWORDS_DIFFER = 135;
constexpr uint32_t IDS_WRONG_CURRENT_PASSWORD = 149;
constexpr uint32_t IDS_WRONG_PASSWORD_CAPTION = 150;
constexpr uint32_t IDS_MASTER_PASSWORD_CAPTION = 151;
constexpr uint32_t IDS_PASSWORD_EMPTY = 160;
constexpr uint32_t IDS_FULL_SCREEN_CONFIRM = 166;
constexpr uint32_t IDS_READ_ONLY = 184;
constexpr uint32_t IDS_LABEL_WEB_ADDRESS = 200;
constexpr uint32_t IDS_LABEL_USER_NAME = 201;
constexpr uint32_t IDS_LABEL_PASSWORD = 202;

constexpr uint32_t IDS_ENTER_PASSWORD_LABEL = 900;
constexpr uint32_t IDS_ENTER_PASSWORD_HINT = 901;
constexpr uint32_t IDS_FIRST_PASSWORD_CAPTION = 902;
constexpr uint32_t IDS_FIRST_PASSWORD_HINT = 903;
constexpr uint32_t IDS_PASSWORD_LABEL = 904;
constexpr uint32_t IDS_CONFIRM_LABEL = 905;
constexpr uint32_t IDS_CURRENT_PASSWORD_LABEL = 906;
constexpr uint32_t IDS_CHANGE_PASSWORD_CAPTION = 907;
constexpr uint32_t IDS_NEW_PASSWORD_LABEL = 908;
constexpr uint32_t IDS_LOCK_OVERRIDE = 910;
constexpr uint32_t IDS_LOCK_OVERRIDE_CAPTION = 911;
constexpr uint32_t IDS_FULL_SCREEN_CONFIRM_UNTIMED = 912;
constexpr uint32_t IDS_WRONG_WALLET_PASSWORD = 913;
constexpr uint32_t IDS_WALLET_DAMAGED = 914;
constexpr uint32_t IDS_NO_MASTER_PASSWORD_YET = 915;
constexpr uint32_t IDS_TRAY_SHOW = 920;
constexpr uint32_t IDS_TRAY_NEW = 921;
constexpr uint32_t IDS_TRAY_OPEN = 922;
constexpr uint32_t IDS_TRAY_EXIT = 923;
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
constexpr uint32_t IDS_PROGRESS_WAIT = 960;
constexpr uint32_t IDS_PROGRESS_DONE = 961;

// Every string the shell looks up; the bundle must have them all.
constexpr uint32_t kLVShellStringIds[] = {IDS_OLE_INIT_FAILED,
                                          IDS_TRAY_TIP,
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
                                          IDS_PROGRESS_WAIT,
                                          IDS_PROGRESS_DONE,
                                          57344,
                                          57648,
                                          61697,
                                          61698,
                                          61699,
                                          61700};
