#include "ui/SecureText.h"

#include <QLineEdit>

void LVWipe(QString& text) {
  if (text.isEmpty()) return;
  QChar* data = text.data();  // detaches a shared copy first: only this copy is ours to clear
  LVSecureZero(data, static_cast<size_t>(text.size()) * sizeof(QChar));
  text.clear();
}

CStringSecure LVSecretFromQString(const QString& text) {
  return CStringSecure(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())));
}

CStringSecure LVSecretFromField(const QLineEdit& field) {
  QString text = field.text();
  CStringSecure secret = LVSecretFromQString(text);
  LVWipe(text);
  return secret;
}

CLV_String LVCoreString(const CStringSecure& text) {
  return CLV_String::FromUtf16(text.Text());
}

CLV_String LVCoreString(const QString& text) {
  return CLV_String::FromUtf16(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())));
}

QString LVQString(const CLV_String& text) {
  return QString::fromUtf8(text.AsStringView().data(), static_cast<qsizetype>(text.Length()));
}
