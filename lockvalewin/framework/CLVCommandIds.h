#pragma once
// Numeric identifiers shared by the framework and the program: dialog results, message-box
// answers and the framework's own commands. The program's commands use the same numbers in
// menus, toolbars and handlers.

#include <cstdint>

// Dialog results and message-box answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
// The result with which the application's exit ends a modal loop it interrupts.
constexpr int kLVEndModalForExit = 1001;

// Framework commands.
constexpr uint32_t ID_FILE_NEW = 57600;
constexpr uint32_t ID_FILE_OPEN = 57601;
constexpr uint32_t ID_FILE_CLOSE = 57602;
constexpr uint32_t ID_FILE_SAVE = 57603;
constexpr uint32_t ID_FILE_SAVE_AS = 57604;
constexpr uint32_t ID_FILE_PRINT = 57607;
constexpr uint32_t ID_FILE_PRINT_DIRECT = 57608;
constexpr uint32_t ID_FILE_PRINT_PREVIEW = 57609;
constexpr uint32_t ID_FILE_NEW_FRAME = 57613;
// The recent-file list's entries 1 to 4.
constexpr uint32_t ID_FILE_MRU_FILE1 = 57616;
constexpr uint32_t ID_FILE_MRU_FILE4 = 57619;
constexpr uint32_t ID_EDIT_COPY = 57634;
constexpr uint32_t ID_EDIT_CUT = 57635;
constexpr uint32_t ID_EDIT_PASTE = 57637;
constexpr uint32_t ID_EDIT_SELECT_ALL = 57642;
constexpr uint32_t ID_EDIT_UNDO = 57643;
constexpr uint32_t ID_APP_ABOUT = 57664;
constexpr uint32_t ID_APP_EXIT = 57665;
constexpr uint32_t ID_HELP = 57670;

// Framework strings.
constexpr uint32_t AFX_IDS_APP_TITLE = 57344;
constexpr uint32_t AFX_IDS_UNTITLED = 57648;
constexpr uint32_t AFX_IDP_FAILED_TO_OPEN_DOC = 61697;
constexpr uint32_t AFX_IDP_FAILED_TO_SAVE_DOC = 61698;
constexpr uint32_t AFX_IDP_ASK_TO_SAVE = 61699;
constexpr uint32_t AFX_IDP_COMMAND_FAILURE = 61700;
