/*
 * Treats a file as protected when its owner write bit is clear, or when access() refuses writing
 * for permission or read-only reasons.
 */
#include "platform/CLVFileAccess.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>

bool CLVFileAccess::IsWriteProtected(const QString& path) {
  if (path.isEmpty()) return false;
  const QByteArray native = QFile::encodeName(path);
  struct stat status {};
  if (::stat(native.constData(), &status) != 0) return false;
  if ((status.st_mode & S_IWUSR) == 0) return true;
  if (::access(native.constData(), W_OK) == 0) return false;
  // Any other access() failure counts as not protected.
  return errno == EACCES || errno == EROFS || errno == EPERM;
}
