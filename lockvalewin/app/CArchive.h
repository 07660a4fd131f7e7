#pragma once
// The serialized-object archive of the Windows program's framework, as far as the sync file list
// needs it: little-endian integers, element counts, strings with their Unicode marker, and the
// class information that precedes each stored object. Another copy of the program reads these
// bytes, so the layout is kept exactly.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <exception>
#include <map>
#include <string>
#include <vector>

class CArchiveException : public std::exception {
 public:
  enum Cause : int32_t {
    kGeneric = 1,
    kBadIndex = 5,
    kBadClass = 6,
    kBadSchema = 7,
    kEndOfFile = 8,
  };

  explicit CArchiveException(Cause cause);
  Cause GetCause() const { return cause_; }
  // The text the diagnostic log shows for this failure.
  const QString& Message() const { return message_; }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  Cause cause_;
  QString message_;
  std::string what_;
};

// Tags that precede an object.
struct CArchiveTags {
  static constexpr uint16_t kNullTag = 0;
  static constexpr uint16_t kNewClassTag = 0xFFFF;
  static constexpr uint16_t kClassTag = 0x8000;
  static constexpr uint16_t kBigObjectTag = 0x7FFF;
  static constexpr uint32_t kBigClassTag = 0x80000000u;
  static constexpr size_t kMaxClassNameLength = 63;
};

class CArchiveWriter {
 public:
  void WriteByte(uint8_t value);
  void WriteWord(uint16_t value);
  void WriteDword(uint32_t value);
  void WriteQword(uint64_t value);
  // A word below 0xFFFF; otherwise 0xFFFF and a double word (and beyond that a quad word).
  void WriteCount(uint64_t count);
  // The Unicode marker (0xFF, then the word 0xFFFE), the length in characters and the UTF-16 units.
  void WriteString(const QString& text);
  // The class information of a new object about to serialize itself: the new-class tag with schema
  // and name for a class seen for the first time, afterwards the class's index with the class tag.
  // The object takes the next index of the archive's map.
  void WriteNewObjectHeader(const char* className, uint16_t schema);

  const QByteArray& Bytes() const { return bytes_; }

 private:
  void WriteMapTag(uint32_t index, bool isClass);

  QByteArray bytes_;
  uint32_t mapCount_ = 1;  // index 0 stands for the null object
  std::map<std::string, uint32_t> classIndices_;
};

class CArchiveReader {
 public:
  struct ObjectTag {
    enum Kind { kNull, kReference, kNewObject } kind = kNull;
    uint32_t index = 0;     // kReference: the index of an object read before
    std::string className;  // kNewObject
    uint16_t schema = 0;    // kNewObject
  };

  explicit CArchiveReader(QByteArrayView bytes) : bytes_(bytes) {}

  uint8_t ReadByte();
  uint16_t ReadWord();
  uint32_t ReadDword();
  uint64_t ReadQword();
  uint64_t ReadCount();
  // A string in either form: narrow strings are in the Windows code page.
  QString ReadString();
  // What precedes the next object. A new class is registered in the map as it is read.
  ObjectTag ReadObjectTag();
  // Enters the new object that the caller is about to read into the map; returns its index.
  uint32_t MapNewObject();

  size_t Remaining() const { return static_cast<size_t>(bytes_.size()) - position_; }
  bool AtEnd() const { return Remaining() == 0; }

 private:
  struct MapEntry {
    bool isClass = false;
    std::string className;
    uint16_t schema = 0;
  };

  const uint8_t* Take(size_t n);

  QByteArrayView bytes_;
  size_t position_ = 0;
  std::vector<MapEntry> map_ = {MapEntry{}};  // index 0: the null object
};
