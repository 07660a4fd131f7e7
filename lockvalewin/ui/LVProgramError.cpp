/*
 * Formats an unhandled core error as a single line and shows it in an error box. Whether the error
 * has a line number decides which form is used.
 */
#include "ui/LVProgramError.h"

#include "framework/CLVMessageBox.h"
#include "runtime/CLV_Exception.h"
#include "ui/SecureText.h"

QString LVProgramErrorText(const CLV_Exception& error) {
  // A line of 0 means the error has no source place, so a message with code 5 gives "Program
  // Error: <message>, 5".
  if (error.Line() != 0) {
    return QStringLiteral("Program Error: %1, %2, %3, %4")
        .arg(LVQString(error.File()), LVQString(error.Function()), QString::number(error.Line()),
             LVQString(error.Message()));
  }
  return QStringLiteral("Program Error: %1, %2")
      .arg(LVQString(error.Message()), QString::number(error.Code()));
}

void LVShowProgramError(const CLV_Exception& error) {
  LVMessageBox(LVProgramErrorText(error), QStringLiteral("Lockvale Exception"), MB_OK | MB_ICONERROR);
}
