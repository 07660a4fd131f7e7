#pragma once
// Text from outside the program (file names, entry fields, server answers, other programs'
// window titles) shown exactly as it is. Labels and message boxes take such text with
// Qt::PlainText; these two are for the places where Qt reads meaning into whatever it is given.

#include <QString>

// Markup that a widget guessing the text format (a tooltip) shows as exactly this text: nothing
// in it is taken as a tag, an entity, an image or a link, and its spaces and line breaks stay.
// Empty text stays empty, so that no empty tooltip appears.
QString LVLiteralRichText(const QString& text);

// A window title that shows as exactly this text: Qt takes "[*]" in a title as the place of the
// modified mark and drops it.
QString LVLiteralWindowTitle(const QString& text);
