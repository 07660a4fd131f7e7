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

constexpr uint32_t kLVAutoTypeStringIds[] = {IDS_AUTO_TYPE_CAPTION,
                                             IDS_AUTO_TYPE_MESSAGE_CAPTION,
                                             IDS_AUTO_TYPE_KEY_FAILED,
                                             IDS_AUTO_TYPE_INSTRUCTIONS,
                                             IDS_AUTO_TYPE_NEEDS_X11,
                                             IDS_AUTO_TYPE_NO_DISPLAY,
                                             IDS_AUTO_TYPE_INSTRUCTIONS_WAYLAND};
