#pragma once
// The numbered strings of the auto-type window and its messages (texts in resources/strings.txt).

#include <cstdint>

constexpr uint32_t IDS_AUTO_TYPE_CAPTION = 351;  // the window's caption
constexpr uint32_t IDS_AUTO_TYPE_MESSAGE_CAPTION = 359;
constexpr uint32_t IDS_AUTO_TYPE_KEY_FAILED = 360;
constexpr uint32_t IDS_AUTO_TYPE_INSTRUCTIONS = 361;
constexpr uint32_t IDS_AUTO_TYPE_NEEDS_X11 = 362;
constexpr uint32_t IDS_AUTO_TYPE_NO_DISPLAY = 363;
// Wayland: no program sees other programs' keys, so a key binding of the desktop's takes the place
// of the Ctrl gesture.
constexpr uint32_t IDS_AUTO_TYPE_INSTRUCTIONS_WAYLAND = 364;
// The desktop portal types into whatever window is in front and tells nothing about windows.
constexpr uint32_t IDS_AUTO_TYPE_INSTRUCTIONS_PORTAL = 1450;
constexpr uint32_t IDS_AUTO_TYPE_PORTAL_REFUSED = 1451;
// The desktop's global-shortcuts portal: the button, its two outcomes, and the shortcut's
// description as the desktop lists it.
constexpr uint32_t IDS_AUTO_TYPE_SHORTCUT_BUTTON = 1452;
constexpr uint32_t IDS_AUTO_TYPE_SHORTCUT_REGISTERED = 1453;
constexpr uint32_t IDS_AUTO_TYPE_SHORTCUT_FAILED = 1454;
constexpr uint32_t IDS_AUTO_TYPE_SHORTCUT_DESCRIPTION = 1455;

constexpr uint32_t kLVAutoTypeStringIds[] = {IDS_AUTO_TYPE_CAPTION,
                                             IDS_AUTO_TYPE_MESSAGE_CAPTION,
                                             IDS_AUTO_TYPE_KEY_FAILED,
                                             IDS_AUTO_TYPE_INSTRUCTIONS,
                                             IDS_AUTO_TYPE_NEEDS_X11,
                                             IDS_AUTO_TYPE_NO_DISPLAY,
                                             IDS_AUTO_TYPE_INSTRUCTIONS_WAYLAND,
                                             IDS_AUTO_TYPE_INSTRUCTIONS_PORTAL,
                                             IDS_AUTO_TYPE_PORTAL_REFUSED,
                                             IDS_AUTO_TYPE_SHORTCUT_BUTTON,
                                             IDS_AUTO_TYPE_SHORTCUT_REGISTERED,
                                             IDS_AUTO_TYPE_SHORTCUT_FAILED,
                                             IDS_AUTO_TYPE_SHORTCUT_DESCRIPTION};
