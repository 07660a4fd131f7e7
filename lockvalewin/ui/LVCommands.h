#pragma once
// Command ids of the wallet window and the tray window; menus, toolbars and handlers use these
// numbers.

#include <cstdint>

constexpr uint32_t ID_COPY_USER_NAME = 32771;
constexpr uint32_t ID_COPY_PASSWORD = 32772;
constexpr uint32_t ID_COPY_WEB_ADDRESS = 32776;
constexpr uint32_t ID_LAUNCH_WEB_ADDRESS = 32785;
constexpr uint32_t ID_AUTO_TYPE = 32786;
constexpr uint32_t ID_FULL_SCREEN = 32789;
constexpr uint32_t ID_CHANGE_MASTER_PASSWORD = 32791;
constexpr uint32_t ID_SAVE_AFTER_EACH_CHANGE = 32792;
constexpr uint32_t ID_TRAY_SHOW_WALLETS = 32999;

// Window messages of the tray window, kept as names of the calls that replace them.
constexpr uint32_t WM_LV_TRAY_ICON = 1025;
constexpr uint32_t WM_LV_APP_EXIT = 1035;
// Timers by id.
constexpr int kLVTimerIdle = 34;
constexpr int kLVTimerClearClipboard = 45;
constexpr int kLVTimerCloseFullScreen = 46;
constexpr int kLVClipboardRetryMs = 500;
