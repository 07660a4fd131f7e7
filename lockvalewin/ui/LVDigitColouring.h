#pragma once
// The digit colouring of passwords, shared by the entry list's rows and the password sample list:
// decimal digits stand out in red, so that 0 and O or 1 and l can be told apart.

#include <QColor>
#include <QPointF>
#include <QString>

class QPainter;

// A background on which full red would not show: blue at least 193, green and red at most 127.
bool LVIsStrongBlue(const QColor& background);
// Full red, or dark red on a strong blue background.
QColor LVDigitColour(const QColor& background);

// Draws the text from `origin` (the left end of its baseline) in the painter's pen colour with a
// transparent background; when colourDigits is set, the decimal digits below code 256 are drawn
// in LVDigitColour(background). The painter's pen and background mode are as before afterwards.
void DrawTextColoringDigits(QPainter& painter, const QPointF& origin, const QString& text, bool colourDigits,
                            const QColor& background);
