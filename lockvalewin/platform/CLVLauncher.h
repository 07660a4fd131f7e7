#pragma once
// Handing things to the desktop: an address to the desktop's handler for it (web pages, files,
// folders), a program started on its own with arguments, and the short warning sound.

#include <QString>
#include <QStringList>

class CLVLauncher {
 public:
  // The desktop's handler for the address; false when none took it.
  static bool OpenAddress(const QString& address);
  // Starts the program detached from this process; false when it could not be started.
  static bool StartProgram(const QString& program, const QStringList& arguments);
  // True when the text names an executable regular file (an absolute path, or "~/" + path).
  static bool IsExecutableFile(const QString& path);
  // "~/" expanded to the home folder; other texts unchanged.
  static QString ExpandHome(const QString& path);
  static void Beep();
};
