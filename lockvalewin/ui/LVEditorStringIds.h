#pragma once
// The numbers of the resource bundle's strings that the entry editor uses. The texts live in
// resources/strings.txt.

#include <cstdint>

constexpr uint32_t IDS_EDITOR_SAVE_CHANGES = 106;
constexpr uint32_t IDS_EDITOR_NO_CATEGORY = 157;
constexpr uint32_t IDS_EDITOR_REPLACE_PASSWORD = 159;
constexpr uint32_t IDS_EDITOR_DATES = 165;
constexpr uint32_t IDS_EDITOR_NEW_CATEGORY = 401;
// The label lists' items, in order.
constexpr uint32_t IDS_EDITOR_LABEL_FIRST = 2000;
constexpr uint32_t IDS_EDITOR_LABEL_LAST = 2010;
// Texts of the form.
constexpr uint32_t IDS_EDITOR_TITLE_LABEL = 5010;
constexpr uint32_t IDS_EDITOR_CONFIRM_LABEL = 5011;
constexpr uint32_t IDS_EDITOR_CATEGORY_LABEL = 5012;
constexpr uint32_t IDS_EDITOR_NOTES_LABEL = 5013;
constexpr uint32_t IDS_EDITOR_MASK = 5014;
constexpr uint32_t IDS_EDITOR_GENERATE = 5015;
constexpr uint32_t IDS_EDITOR_KEEP_ON_TOP = 5016;
constexpr uint32_t IDS_EDITOR_OK = 5017;
constexpr uint32_t IDS_EDITOR_CANCEL = 5018;

// Every string the editor looks up; the bundle must have them all.
constexpr uint32_t kLVEditorStringIds[] = {IDS_EDITOR_SAVE_CHANGES,
                                           IDS_EDITOR_NO_CATEGORY,
                                           IDS_EDITOR_REPLACE_PASSWORD,
                                           IDS_EDITOR_DATES,
                                           IDS_EDITOR_NEW_CATEGORY,
                                           2000,
                                           2001,
                                           2002,
                                           2003,
                                           2004,
                                           2005,
                                           2006,
                                           2007,
                                           2008,
                                           2009,
                                           2010,
                                           IDS_EDITOR_TITLE_LABEL,
                                           IDS_EDITOR_CONFIRM_LABEL,
                                           IDS_EDITOR_CATEGORY_LABEL,
                                           IDS_EDITOR_NOTES_LABEL,
                                           IDS_EDITOR_MASK,
                                           IDS_EDITOR_GENERATE,
                                           IDS_EDITOR_KEEP_ON_TOP,
                                           IDS_EDITOR_OK,
                                           IDS_EDITOR_CANCEL};

// Menus of the editor window and of its two field buttons.
constexpr uint32_t IDS_EDITOR_MENU_ENTRY = 5019;
constexpr uint32_t IDS_EDITOR_MENU_LINK = 5020;
constexpr uint32_t IDS_EDITOR_MENU_PILCROW = 5021;  // 5021-5025: ¶ § ∞ « • with what they do
constexpr uint32_t IDS_EDITOR_MENU_CLEAR = 5026;
constexpr uint32_t IDS_EDITOR_MENU_HIDE_PASSWORD = 5027;

constexpr uint32_t kLVEditorMenuStringIds[] = {
    IDS_EDITOR_MENU_ENTRY, IDS_EDITOR_MENU_LINK,         5021, 5022, 5023, 5024, 5025,
    IDS_EDITOR_MENU_CLEAR, IDS_EDITOR_MENU_HIDE_PASSWORD};
