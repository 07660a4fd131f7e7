#pragma once
// Command ids of the entry editor's own commands; the copy and launch commands are the wallet
// window's (LVCommands.h).

#include <cstdint>

constexpr uint32_t ID_EDITOR_SELECT_ALL = 32774;
constexpr uint32_t ID_EDITOR_CLEAR = 32927;
constexpr uint32_t ID_EDITOR_HIDE_PASSWORD = 32784;
constexpr uint32_t ID_EDITOR_KEEP_ON_TOP = 1142;
// The menu of the button beside the user name: link, then the characters ¶ § ∞ « •.
constexpr uint32_t ID_USER_NAME_LINK = 32831;
constexpr uint32_t ID_USER_NAME_PILCROW = 32837;
constexpr uint32_t ID_USER_NAME_SECTION = 32838;
constexpr uint32_t ID_USER_NAME_INFINITY = 32839;
constexpr uint32_t ID_USER_NAME_GUILLEMET = 32840;
constexpr uint32_t ID_USER_NAME_BULLET = 32841;
// The menu of the button beside the password, in the same order.
constexpr uint32_t ID_PASSWORD_LINK = 32847;
constexpr uint32_t ID_PASSWORD_PILCROW = 32843;
constexpr uint32_t ID_PASSWORD_SECTION = 32844;
constexpr uint32_t ID_PASSWORD_INFINITY = 32845;
constexpr uint32_t ID_PASSWORD_GUILLEMET = 32846;
constexpr uint32_t ID_PASSWORD_BULLET = 32842;
