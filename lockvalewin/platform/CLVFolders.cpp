#include "platform/CLVFolders.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "platform/CLV_PosixSystem.h"

namespace {

// The folder made (with its parents) when missing; empty when that failed.
QString MadeFolder(const QString& path) {
  if (path.isEmpty()) return {};
  if (!QDir().mkpath(path) || !QFileInfo(path).isDir()) return {};
  return QDir::cleanPath(path);
}

QString HomeBased(QStandardPaths::StandardLocation location) {
  const QString path = QStandardPaths::writableLocation(location);
  // Without a home Qt answers with a relative or root path; such a folder is not the user's.
  if (path.isEmpty() || !QDir::isAbsolutePath(path) || path == QStringLiteral("/")) return {};
  return path;
}

}  // namespace

QString CLVFolders::DataFolder() {
  const QString base = HomeBased(QStandardPaths::GenericDataLocation);
  if (base.isEmpty()) return {};
  return MadeFolder(base + u'/' + QLatin1String(kApplicationFolder));
}

QString CLVFolders::DocumentsLockvaleFolder() {
  const QString base = HomeBased(QStandardPaths::DocumentsLocation);
  if (base.isEmpty()) return {};
  return MadeFolder(base + u'/' + QLatin1String(kApplicationFolder));
}

CLVFolders::ProgramPaths CLVFolders::Paths() {
  ProgramPaths paths;
  paths.dataFolder = DataFolder();
  const QString data = paths.dataFolder.isEmpty() ? QStringLiteral(".") : paths.dataFolder;
  paths.preferenceFile = data + QStringLiteral("/pdata");
  paths.caFile = data + QStringLiteral("/cafile");
  const QString documents = DocumentsLockvaleFolder();
  paths.defaultLogFile =
      (documents.isEmpty() ? QStringLiteral(".") : documents) + QStringLiteral("/lvlog.txt");
  return paths;
}

QString CLVFolders::ProgramFolder() {
  if (QCoreApplication::instance() != nullptr) return QCoreApplication::applicationDirPath();
  return QString::fromStdString(CLV_PosixSystem::ExecutableFolder().string());
}

QString CLVFolders::InstalledDataFolder() {
  return QDir::cleanPath(ProgramFolder() + QStringLiteral("/../share/lockvale"));
}

QString CLVFolders::FindProgramFile(const QString& fileName) {
  const QString beside = ProgramFolder() + u'/' + fileName;
  if (QFileInfo::exists(beside)) return beside;
  const QString installed = InstalledDataFolder() + u'/' + fileName;
  if (QFileInfo::exists(installed)) return installed;
  return beside;
}

QString CLVFolders::RuntimeFolder() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QDir::tempPath() + QStringLiteral("/lockvale-runtime-%1").arg(getuid());
  QDir().mkpath(folder);
  QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return folder;
}

QString CLVFolders::FileDialogFolder(const QString& currentFile) {
  if (!currentFile.isEmpty() && QDir::isAbsolutePath(currentFile)) {
    const QString folder = QFileInfo(currentFile).absolutePath();
    if (QFileInfo(folder).isDir()) return QDir::cleanPath(folder);
  }
  const QString documents = HomeBased(QStandardPaths::DocumentsLocation);
  if (!documents.isEmpty() && QFileInfo(documents).isDir()) return QDir::cleanPath(documents);
  const QString home = HomeBased(QStandardPaths::HomeLocation);
  if (!home.isEmpty() && QFileInfo(home).isDir()) return QDir::cleanPath(home);
  return QDir::rootPath();
}
