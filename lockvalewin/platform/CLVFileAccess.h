#pragma once
// Whether the user let a file be replaced. A file whose owner has no write bit is one its user
// marked read-only; the superuser passes access() for every file, so the mode bits are looked at
// as well, not only what access() answers.

#include <QString>

class CLVFileAccess {
 public:
  // An existing file without its owner's write bit, one this user may not write, or one on a
  // read-only file system. A missing file is not protected.
  static bool IsWriteProtected(const QString& path);
};
