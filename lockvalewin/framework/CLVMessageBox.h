#pragma once
// Message boxes in the manner the program's windows expect: a text, a caption (the application
// title when empty), a button set and an icon chosen by flags, and the answer as a number. The
// text is shown as plain text, exactly as given (line breaks included), never as markup.

#include <QString>
#include <cstdint>

class QWidget;

constexpr uint32_t MB_OK = 0x0;
constexpr uint32_t MB_OKCANCEL = 0x1;
constexpr uint32_t MB_YESNOCANCEL = 0x3;
constexpr uint32_t MB_YESNO = 0x4;
constexpr uint32_t MB_ICONERROR = 0x10;
constexpr uint32_t MB_ICONQUESTION = 0x20;
constexpr uint32_t MB_ICONWARNING = 0x30;
constexpr uint32_t MB_ICONINFORMATION = 0x40;

// Runs the box modally over the parent (or the active window) and returns IDOK, IDCANCEL, IDYES
// or IDNO. A box ended by the application's exit answers as Cancel would (No without Cancel).
int LVMessageBox(const QString& text, const QString& caption, uint32_t flags, QWidget* parent = nullptr);
// The same with numbered strings; a caption id of 0 means the application title.
int LVMessageBoxIds(uint32_t textId, uint32_t captionId, uint32_t flags, QWidget* parent = nullptr);
