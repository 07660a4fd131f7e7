#include "ui/CLVCommandLineInfo.h"

void CLVCommandLineInfo::Parse(const QStringList& arguments) {
  for (const QString& argument : arguments) {
    if (argument.startsWith(u'-') && argument.size() > 1) {
      const QString flag = argument.mid(1);
      flags.append(flag);
      if (flag.compare(QLatin1String("pt"), Qt::CaseInsensitive) == 0) {
        shellCommand = kFilePrintTo;
      } else if (flag.compare(QLatin1String("p"), Qt::CaseInsensitive) == 0) {
        shellCommand = kFilePrint;
      } else if (flag.compare(QLatin1String("dde"), Qt::CaseInsensitive) == 0) {
        shellCommand = kFileDDE;
      } else if (flag.compare(QLatin1String("register"), Qt::CaseInsensitive) == 0 ||
                 flag.compare(QLatin1String("regserver"), Qt::CaseInsensitive) == 0) {
        shellCommand = kAppRegister;
      } else if (flag.compare(QLatin1String("unregister"), Qt::CaseInsensitive) == 0 ||
                 flag.compare(QLatin1String("unregserver"), Qt::CaseInsensitive) == 0) {
        shellCommand = kAppUnregister;
      }
      continue;
    }
    parameters.append(argument);
    if (fileName.isEmpty()) {
      fileName = argument;
    } else if (shellCommand == kFilePrintTo && printerName.isEmpty()) {
      printerName = argument;
    }
  }
  if (shellCommand == kFileNew && !fileName.isEmpty()) shellCommand = kFileOpen;
}
