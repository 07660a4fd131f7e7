#pragma once
// The sync file list: the local wallet files that take part in synchronization. Devices see
// exactly these files and the sync driver pairs them with remote ones. The list is stored in the
// settings record "KLFL" as the bytes of a framework archive.
//
// One process-wide lock guards every list: the user interface, the sync thread and the server
// threads all take CFileSyncList::CriticalSection() around each read or change. A thread that
// needs both this lock and the settings record's lock takes this one first.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <mutex>
#include <vector>

class CArchiveReader;
class CArchiveWriter;

class CFileSyncPrefs {
 public:
  static constexpr char kClassName[] = "CFileSyncPrefs";
  static constexpr uint16_t kSchema = 1;

  CFileSyncPrefs() = default;
  explicit CFileSyncPrefs(QString fullPath) : path(std::move(fullPath)) {}

  void Serialize(CArchiveWriter& archive) const;
  void Deserialize(CArchiveReader& archive);

  QString path;  // the full path of one wallet file

  friend bool operator==(const CFileSyncPrefs&, const CFileSyncPrefs&) = default;
};

class CFileSyncList {
 public:
  using Lock = std::lock_guard<std::recursive_mutex>;
  static std::recursive_mutex& CriticalSection();

  size_t Count() const { return items_.size(); }
  bool IsEmpty() const { return items_.empty(); }
  const CFileSyncPrefs& At(size_t index) const { return items_.at(index); }
  const std::vector<CFileSyncPrefs>& Items() const { return items_; }

  void Append(const QString& path) { items_.emplace_back(path); }
  void RemoveAt(size_t index);
  void Clear() { items_.clear(); }
  // Exact comparison: file names on this platform distinguish letter case. -1 when absent.
  int IndexOfPath(const QString& path) const;
  // Paths in list order; with onlyExisting, paths whose files are gone are left out (they stay in
  // the list, since the file may come back).
  QStringList Paths(bool onlyExisting) const;

  // The "KLFL" bytes: the element count, then each element with its class information.
  QByteArray Serialize() const;
  // Replaces the list with the elements of the bytes. An element that cannot be read is logged and
  // kept as an empty entry, so the entries after it keep their places.
  void Deserialize(QByteArrayView bytes);

  friend bool operator==(const CFileSyncList&, const CFileSyncList&) = default;

 private:
  std::vector<CFileSyncPrefs> items_;
};
