/*
 * Thin wrappers that hand addresses and programs to the desktop through Qt, plus home expansion
 * and the executable check built on it.
 */
#include "platform/CLVLauncher.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

bool CLVLauncher::OpenAddress(const QString& address) {
  const QString trimmed = address.trimmed();
  if (trimmed.isEmpty()) return false;
  // A path of this computer goes as a file address; anything else as the user would type it.
  const QUrl url = trimmed.startsWith(u'/') ? QUrl::fromLocalFile(trimmed) : QUrl::fromUserInput(trimmed);
  if (!url.isValid()) return false;
  return QDesktopServices::openUrl(url);
}

bool CLVLauncher::StartProgram(const QString& program, const QStringList& arguments) {
  // The program's own folder becomes its working folder.
  return QProcess::startDetached(program, arguments, QFileInfo(program).absolutePath());
}

QString CLVLauncher::ExpandHome(const QString& path) {
  // mid(1) keeps the slash: "~/a" becomes the home path + "/a"; "~user/a" stays as it is.
  if (path.startsWith(QStringLiteral("~/"))) return QDir::homePath() + path.mid(1);
  return path;
}

bool CLVLauncher::IsExecutableFile(const QString& path) {
  const QString expanded = ExpandHome(path);
  // Relative names are refused rather than looked up on the search path.
  if (!QDir::isAbsolutePath(expanded)) return false;
  const QFileInfo info(expanded);
  return info.isFile() && info.isExecutable();
}

void CLVLauncher::Beep() {
  QApplication::beep();
}
