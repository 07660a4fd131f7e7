#include "framework/LVLiteralText.h"

QString LVLiteralRichText(const QString& text) {
  if (text.isEmpty()) return {};
  // The paragraph tag makes Qt's guess come out as rich text, so that the escapes are read as
  // characters and never shown as "&lt;".
  return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

QString LVLiteralWindowTitle(const QString& text) {
  // Qt reads a doubled placeholder as one literal "[*]".
  QString title = text;
  title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
  return title;
}
