#include "platform/CLVFolders.h"

#include <stdlib.h>
#include <sys/stat.h>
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

// Whether nobody but root can take a folder away from under its user: each folder above the
// real path belongs to root or the user, and one that others may write to has the sticky bit
// (like /tmp), so its entries can be renamed or removed only by their owners.
bool AncestorsAreSafe(const QByteArray& path) {
  char* real = realpath(path.constData(), nullptr);
  if (real == nullptr) return false;
  QByteArray folder(real);
  free(real);
  const uid_t user = geteuid();
  for (qsizetype cut = folder.lastIndexOf('/'); cut >= 0; cut = folder.lastIndexOf('/')) {
    folder.truncate(cut == 0 ? 1 : cut);
    struct stat info {};
    if (stat(folder.constData(), &info) != 0) return false;
    if (info.st_uid != 0 && info.st_uid != user) return false;
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0) return false;
    if (cut == 0) break;
  }
  return true;
}

// A folder only this user can use: a real folder (not a symbolic link) that the user owns, with
// no access for anybody else, in safe folders.
bool IsPrivateFolder(const QByteArray& path) {
  struct stat info {};
  if (lstat(path.constData(), &info) != 0) return false;
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077) != 0) return false;
  return AncestorsAreSafe(path);
}

// The candidates for a private runtime folder in the temporary folder. Another user may have
// made any of them first, so the choice is the first candidate that is private: the first that
// exists so, else the first that can be made so. A second start of the same user follows the
// same steps and comes to the same folder.
constexpr int kRuntimeFolderCandidates = 16;

QByteArray RuntimeFolderCandidate(int index) {
  QByteArray name =
      QFile::encodeName(QDir::tempPath()) + "/lockvale-runtime-" + QByteArray::number(geteuid());
  if (index > 0) name += '.' + QByteArray::number(index);
  return name;
}

QString PrivateTemporaryFolder() {
  for (int i = 0; i < kRuntimeFolderCandidates; ++i) {
    const QByteArray candidate = RuntimeFolderCandidate(i);
    if (IsPrivateFolder(candidate)) return QFile::decodeName(candidate);
  }
  for (int i = 0; i < kRuntimeFolderCandidates; ++i) {
    const QByteArray candidate = RuntimeFolderCandidate(i);
    if (mkdir(candidate.constData(), 0700) == 0) {
      // Made by us just now: the umask may have taken more than group and others' rights.
      chmod(candidate.constData(), 0700);
    }
    // Checked even when it was there already: another start of ours may have made it meanwhile.
    if (IsPrivateFolder(candidate)) return QFile::decodeName(candidate);
  }
  return {};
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
  const QByteArray given = qgetenv("XDG_RUNTIME_DIR");
  if (given.startsWith('/') && IsPrivateFolder(given)) return QFile::decodeName(given);
  return PrivateTemporaryFolder();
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
