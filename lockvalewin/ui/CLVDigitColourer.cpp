#include "ui/CLVDigitColourer.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTextCharFormat>

CLVDigitColourer::CLVDigitColourer(QLineEdit& field) : QObject(&field), field_(field) {
  connect(&field_, &QLineEdit::textChanged, this, [this] { Recolour(); });
}

void CLVDigitColourer::SetEnabled(bool enabled) {
  enabled_ = enabled;
  Recolour();
}

void CLVDigitColourer::Recolour() {
  // A line edit draws the formats of an input-method event over its own text; an event that
  // commits and composes nothing changes nothing else. Its ranges count from the caret.
  QList<QInputMethodEvent::Attribute> formats;
  if (enabled_ && field_.echoMode() == QLineEdit::Normal) {
    QTextCharFormat digit;
    digit.setForeground(QColor(kDigitRed, 0, 0));
    const QString text = field_.text();
    const int caret = field_.cursorPosition();
    for (qsizetype i = 0; i < text.size(); ++i) {
      const char16_t c = text[i].unicode();
      if (c <= 256 && c >= u'0' && c <= u'9')
        formats.append({QInputMethodEvent::TextFormat, static_cast<int>(i) - caret, 1, digit});
    }
  }
  QInputMethodEvent event(QString(), formats);
  QCoreApplication::sendEvent(&field_, &event);
}
