#pragma once
// The command line as the framework's shell commands see it. On this platform an argument that
// starts with "-" is a flag ("p" print, "pt" print to, "dde", "register", "unregister"); anything
// else — a path starting with "/" included — is a parameter: the first one is the file to open
// (a "file:" URL, as desktops hand files to a launcher that also takes URLs, is its path).
// "--" ends the flags: what follows is a parameter even when it starts with "-".
//
// Before any of that, and before the program needs a display or a running instance, a start
// answers the options every Linux program answers (CheckStartOptions): "--help" (or "-h") and
// "--version" print to standard output and end the start; a "--" option nobody knows is an
// error. Qt's own options (-platform, -display, -style ...) stay Qt's, in either spelling.

#include <QString>
#include <QStringList>

// What a start is asked to do before it starts anything.
struct CLVStartOptions {
  // kAutoType: the running instance types into the window in front ("--auto-type").
  enum Action { kRun, kPrintHelp, kPrintVersion, kUnknownOption, kAutoType };
  Action action = kRun;
  // The unknown option, as given.
  QString option;
};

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

  // The program ends with this status after an unknown option, as Linux programs do.
  static constexpr int kExitUsage = 2;

  // The arguments after the program's name, as the process got them (Qt's options included).
  // The first of help, version or an unknown "--" option decides; none of them: kRun.
  static CLVStartOptions CheckStartOptions(const QStringList& arguments);
  // What "--help" prints.
  static QString HelpText();

  // The arguments after the program's name.
  void Parse(const QStringList& arguments);

  ShellCommand shellCommand = kFileNew;
  QString fileName;
  QString printerName;
  QStringList flags;
  QStringList parameters;
};
