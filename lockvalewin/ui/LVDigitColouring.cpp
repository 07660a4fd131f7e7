/*
 * Draws text with its ASCII digits in a colour of their own: red, or a dark red when
 * LVIsStrongBlue finds the background a strong blue by fixed limits on its three channels.
 * DrawTextColoringDigits saves the painter's pen and background mode, draws with a transparent
 * background, and puts both back afterwards.
 */
#include "ui/LVDigitColouring.h"

#include <QFontMetricsF>
#include <QPainter>

#include "ui/SecureText.h"

namespace {

bool IsAsciiDigit(QChar c) {
  return c.unicode() < 256 && c >= u'0' && c <= u'9';
}

}  // namespace

bool LVIsStrongBlue(const QColor& background) {
  // For example, (0, 0, 255) counts as strong blue, but (128, 0, 255) does not because its red is
  // above 127.
  return background.blue() >= 193 && background.green() <= 127 && background.red() <= 127;
}

QColor LVDigitColour(const QColor& background) {
  return LVIsStrongBlue(background) ? QColor(100, 0, 0) : QColor(255, 0, 0);
}

void DrawTextColoringDigits(QPainter& painter, const QPointF& origin, const QString& text, bool colourDigits,
                            const QColor& background) {
  const QPen previousPen = painter.pen();
  const Qt::BGMode previousMode = painter.backgroundMode();
  painter.setBackgroundMode(Qt::TransparentMode);
  if (!colourDigits) {
    painter.drawText(origin, text);
  } else {
    // Runs of digits and of other characters, each advanced by its measured width: the same
    // positions as character by character, without losing the font's kerning inside a run.
    const QColor textColour = previousPen.color();
    const QColor digitColour = LVDigitColour(background);
    const QFontMetricsF metrics(painter.font());
    qreal x = origin.x();
    qsizetype start = 0;
    while (start < text.size()) {
      const bool digits = IsAsciiDigit(text[start]);
      qsizetype end = start + 1;
      while (end < text.size() && IsAsciiDigit(text[end]) == digits) ++end;
      QString run = text.mid(start, end - start);
      QPen pen = previousPen;
      pen.setColor(digits ? digitColour : textColour);
      painter.setPen(pen);
      painter.drawText(QPointF(x, origin.y()), run);
      x += metrics.horizontalAdvance(run);
      // The run's copy goes to LVWipe only after it has been both drawn and measured.
      LVWipe(run);
      start = end;
    }
  }
  painter.setPen(previousPen);
  painter.setBackgroundMode(previousMode);
}
