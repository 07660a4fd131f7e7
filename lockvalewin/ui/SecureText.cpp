#include "ui/SecureText.h"

#include <QLineEdit>

namespace {

// Overwrites the whole buffer of the string, for every holder of it: the characters and the room
// around them, where longer earlier contents may linger. Text in read-only memory (literals) is
// nothing typed and is left alone.
void OverwriteBuffer(QString& text) {
  QString::DataPointer& d = text.data_ptr();
  if (!d.isMutable()) return;
  char16_t* start = d.data() - d.freeSpaceAtBegin();
  LVSecureZero(start, static_cast<size_t>(d.constAllocatedCapacity()) * sizeof(char16_t));
}

}  // namespace

void LVWipe(QString& text) {
  if (text.isDetached()) OverwriteBuffer(text);
  text.clear();
}

void LVWipeField(QLineEdit& field) {
  {
    // The field hands out its text by sharing its own buffer: overwriting it here overwrites what
    // the field holds before the field lets it go.
    QString held = field.text();
    OverwriteBuffer(held);
  }
  field.clear();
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
