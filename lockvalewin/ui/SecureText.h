#pragma once
// Passwords between Qt's widgets and the core: read into wiping strings, copies overwritten
// before they are let go, and a password field's own buffer overwritten before the field lets it
// go.

#include <QString>

#include "runtime/CLV_String.h"

class QLineEdit;

// Overwrites this string's buffer when it is the only holder of it, and empties the string. A
// buffer shared with another holder is left to that holder: detaching would only make one more
// copy of the secret.
void LVWipe(QString& text);
// Overwrites the text a field holds in the field's own buffer, then empties the field.
void LVWipeField(QLineEdit& field);
// The field's text as a wiping string.
CStringSecure LVSecretFromField(const QLineEdit& field);
// UTF-16 to the core's UTF-8 text (a wiping block).
CLV_String LVCoreString(const CStringSecure& text);
// A QString as the core's text (plain texts such as a search or a category; CLV_String wipes
// its own block when it goes).
CLV_String LVCoreString(const QString& text);
// The core's text as a QString, for handing to Qt; callers wipe it when done.
QString LVQString(const CLV_String& text);
// A QString's characters as a wiping string.
CStringSecure LVSecretFromQString(const QString& text);
