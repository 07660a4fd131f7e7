#pragma once
// The wallets opened or saved most recently, newest first, kept across runs beside the other
// registry stand-ins: section "Recent File List", values "File1" ... "File4".

#include <QString>
#include <QStringList>

class CRecentFileList {
 public:
  static constexpr int kSize = 4;

  // The list as stored; missing or empty values are skipped.
  static CRecentFileList Read();
  void Write() const;

  // The path goes to the top (absolute); an older mention of it goes, and the oldest falls off.
  void Add(const QString& path);
  void Remove(int index);
  const QStringList& Files() const { return files_; }
  int Size() const { return static_cast<int>(files_.size()); }
  // The menu text of entry i: "&1 name", the folder left out.
  QString MenuText(int index) const;

 private:
  QStringList files_;
};
