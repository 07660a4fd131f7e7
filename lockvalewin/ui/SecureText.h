#pragma once
// Passwords between Qt's widgets and the core: read into wiping strings, copies overwritten
// before they are let go. Qt's own buffers are out of reach; fields holding secrets are emptied
// when their dialog closes.

#include <QString>

#include "runtime/CLV_String.h"

class QLineEdit;

// Overwrites the characters of this string (its own copy, detached first) and empties it.
void LVWipe(QString& text);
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
