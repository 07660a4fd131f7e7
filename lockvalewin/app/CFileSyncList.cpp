/*
 * Holds the sync file list and turns it into and back from the "KLFL" archive bytes. Deserialize
 * reads the count and then, for each element, a tag: either a reference to a path read before or a
 * new CFileSyncPrefs that reads its own path. An element that fails is logged and stored as an
 * empty entry. The methods here take no lock, so callers hold CriticalSection around them.
 */
#include "app/CFileSyncList.h"

#include <QFileInfo>
#include <map>
#include <new>

#include "app/CArchive.h"
#include "runtime/CLV_System.h"

namespace {

// Passes the UTF-16 units to the log without copying; the view is valid only during the call.
void LogElementFailure(const QString& text) {
  CLV_System::LogWrite(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())));
}

}  // namespace

void CFileSyncPrefs::Serialize(CArchiveWriter& archive) const {
  archive.WriteString(path);
}

void CFileSyncPrefs::Deserialize(CArchiveReader& archive) {
  path = archive.ReadString();
}

std::recursive_mutex& CFileSyncList::CriticalSection() {
  // A function-local static, created on the first call; since C++11 its creation is thread-safe,
  // and all lists share it.
  static std::recursive_mutex lock;
  return lock;
}

void CFileSyncList::RemoveAt(size_t index) {
  // An index out of range is ignored.
  if (index < items_.size()) items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}

int CFileSyncList::IndexOfPath(const QString& path) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].path == path) return static_cast<int>(i);
  }
  return -1;
}

QStringList CFileSyncList::Paths(bool onlyExisting) const {
  QStringList paths;
  for (const CFileSyncPrefs& item : items_) {
    // With onlyExisting, empty paths, such as those left by elements that could not be read, are
    // skipped as well.
    if (onlyExisting && (item.path.isEmpty() || !QFileInfo::exists(item.path))) continue;
    paths.append(item.path);
  }
  return paths;
}

// With two items, the bytes are 02 00, then FF FF, 01 00, 0E 00 and the 14-byte class name, then
// the first path, then 01 80 and the second path.
QByteArray CFileSyncList::Serialize() const {
  CArchiveWriter archive;
  archive.WriteCount(items_.size());
  for (const CFileSyncPrefs& item : items_) {
    archive.WriteNewObjectHeader(CFileSyncPrefs::kClassName, item.kSchema);
    item.Serialize(archive);
  }
  return archive.Bytes();
}

void CFileSyncList::Deserialize(QByteArrayView bytes) {
  items_.clear();
  CArchiveReader archive(bytes);
  uint64_t count = 0;
  try {
    count = archive.ReadCount();
    // Every element takes at least a two-byte tag: a larger count is damage, and honouring it would
    // only fill memory with empty entries.
    if (count > archive.Remaining() / 2) throw CArchiveException(CArchiveException::kGeneric);
  } catch (const CArchiveException& error) {
    // A bad count leaves the list empty.
    LogElementFailure(QStringLiteral("Error reading file prefs - ") + error.Message());
    return;
  }

  // Objects already read, by their archive index, for elements stored as references to them.
  std::map<uint32_t, QString> objects;
  // After an end-of-file failure the cursor sits at the end, so every remaining element also
  // becomes an empty entry.
  for (uint64_t i = 0; i < count; ++i) {
    CFileSyncPrefs element;
    try {
      const CArchiveReader::ObjectTag tag = archive.ReadObjectTag();
      switch (tag.kind) {
        case CArchiveReader::ObjectTag::kNull:
          throw CArchiveException(CArchiveException::kBadIndex);
        case CArchiveReader::ObjectTag::kReference: {
          const auto found = objects.find(tag.index);
          if (found == objects.end()) throw CArchiveException(CArchiveException::kBadClass);
          element.path = found->second;
          break;
        }
        case CArchiveReader::ObjectTag::kNewObject: {
          if (tag.className != CFileSyncPrefs::kClassName)
            throw CArchiveException(CArchiveException::kBadClass);
          const uint32_t index = archive.MapNewObject();
          objects[index];  // mapped before it reads itself, as a reference to it may follow
          element.Deserialize(archive);
          // Reached only when the path was read. On failure the mapped path stays empty, so later
          // references to this object also yield an empty path.
          objects[index] = element.path;
          break;
        }
      }
    } catch (const std::bad_alloc&) {
      CLV_System::LogWrite(u"Out of memory reading file prefs");
      element = CFileSyncPrefs();
    } catch (const CArchiveException& error) {
      LogElementFailure(QStringLiteral("Error reading file prefs - ") + error.Message());
      element = CFileSyncPrefs();
    }
    // Pushed in every case, so each entry keeps its position.
    items_.push_back(std::move(element));
  }
}
