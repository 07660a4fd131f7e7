#pragma once
// The command line as the framework's shell commands see it. On this platform an argument that
// starts with "-" is a flag ("p" print, "pt" print to, "dde", "register", "unregister"); anything
// else — a path starting with "/" included — is a parameter: the first one is the file to open.

#include <QString>
#include <QStringList>

class CLVCommandLineInfo {
 public:
  enum ShellCommand {
    kFileNew = 0,
    kFileOpen = 1,
    kFilePrint = 2,
    kFilePrintTo = 3,
    kFileDDE = 4,
    kAppRegister = 5,
    kAppUnregister = 6,
    kFileNothing = 8,
  };

  // The arguments after the program's name.
  void Parse(const QStringList& arguments);

  ShellCommand shellCommand = kFileNew;
  QString fileName;
  QString printerName;
  QStringList flags;
  QStringList parameters;
};
