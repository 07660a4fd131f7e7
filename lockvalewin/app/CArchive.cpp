/*
 * Reads and writes the framework archive's byte layout. The writer appends little-endian bytes to
 * a growing buffer, builds each wider integer from narrower ones, and marks longer counts and
 * string lengths with all-ones escape values. The reader moves a cursor over a byte view, and
 * every read goes through Take, which throws end-of-file on short input. Both sides number an
 * object map from 1, with 0 as the null object, and each new class and each new object takes the
 * next index. Writer and reader assign indices in the same order, so a caller reads an object's
 * tag and then calls MapNewObject before the object reads its own fields.
 */
#include "app/CArchive.h"

#include "runtime/CLV_String.h"

namespace {

// Any cause without its own case, kGeneric included, gets the generic text.
QString CauseMessage(CArchiveException::Cause cause) {
  switch (cause) {
    case CArchiveException::kEndOfFile:
      return QStringLiteral("Unexpected end of archive");
    case CArchiveException::kBadIndex:
      return QStringLiteral("Bad object index in archive");
    case CArchiveException::kBadClass:
      return QStringLiteral("Unexpected object class in archive");
    case CArchiveException::kBadSchema:
      return QStringLiteral("Unexpected object version in archive");
    case CArchiveException::kGeneric:
      break;
  }
  return QStringLiteral("Unexpected archive format");
}

}  // namespace

CArchiveException::CArchiveException(Cause cause)
    : cause_(cause), message_(CauseMessage(cause)), what_(message_.toStdString()) {}

void CArchiveWriter::WriteByte(uint8_t value) {
  bytes_.append(static_cast<char>(value));
}

// Low byte first: 0x1234 is written as 34 12.
void CArchiveWriter::WriteWord(uint16_t value) {
  WriteByte(static_cast<uint8_t>(value & 0xFF));
  WriteByte(static_cast<uint8_t>(value >> 8));
}

void CArchiveWriter::WriteDword(uint32_t value) {
  WriteWord(static_cast<uint16_t>(value & 0xFFFF));
  WriteWord(static_cast<uint16_t>(value >> 16));
}

void CArchiveWriter::WriteQword(uint64_t value) {
  WriteDword(static_cast<uint32_t>(value & 0xFFFFFFFFu));
  WriteDword(static_cast<uint32_t>(value >> 32));
}

// 5 gives 05 00. 0xFFFF is not below 0xFFFF, so it gives FF FF and then the dword 0000FFFF, which
// ReadCount turns back into 65535.
void CArchiveWriter::WriteCount(uint64_t count) {
  if (count < 0xFFFF) {
    WriteWord(static_cast<uint16_t>(count));
    return;
  }
  WriteWord(0xFFFF);
  if (count < 0xFFFFFFFFu) {
    WriteDword(static_cast<uint32_t>(count));
    return;
  }
  WriteDword(0xFFFFFFFFu);
  WriteQword(count);
}

// "ab" gives FF, FE FF, 02, 61 00, 62 00. A length of 255 gives the byte FF and then the word FF
// 00.
void CArchiveWriter::WriteString(const QString& text) {
  WriteByte(0xFF);
  WriteWord(0xFFFE);
  const uint64_t length = static_cast<uint64_t>(text.size());
  if (length < 0xFF) {
    WriteByte(static_cast<uint8_t>(length));
  } else {
    WriteByte(0xFF);
    if (length < 0xFFFE) {
      WriteWord(static_cast<uint16_t>(length));
    } else {
      WriteWord(0xFFFF);
      if (length < 0xFFFFFFFFu) {
        WriteDword(static_cast<uint32_t>(length));
      } else {
        WriteDword(0xFFFFFFFFu);
        WriteQword(length);
      }
    }
  }
  for (const QChar c : text) WriteWord(c.unicode());
}

void CArchiveWriter::WriteMapTag(uint32_t index, bool isClass) {
  // Indices below 0x7FFF fit in one word with 0x8000 as the class bit, so class index 1 becomes
  // 0x8001. Larger indices get the 0x7FFF escape and a dword that uses bit 31 as the class bit.
  if (index < CArchiveTags::kBigObjectTag) {
    WriteWord(static_cast<uint16_t>(isClass ? (CArchiveTags::kClassTag | index) : index));
  } else {
    WriteWord(CArchiveTags::kBigObjectTag);
    WriteDword(isClass ? (CArchiveTags::kBigClassTag | index) : index);
  }
}

// mapCount_ starts at 1, so the first new class takes index 1 and its object takes 2. The next
// object of that class writes 0x8001 and takes 3, in the same order as the reader's map.
void CArchiveWriter::WriteNewObjectHeader(const char* className, uint16_t schema) {
  const std::string name(className);
  const auto known = classIndices_.find(name);
  if (known != classIndices_.end()) {
    WriteMapTag(known->second, true);
  } else {
    WriteWord(CArchiveTags::kNewClassTag);
    WriteWord(schema);
    WriteWord(static_cast<uint16_t>(name.size()));
    bytes_.append(name.data(), static_cast<qsizetype>(name.size()));
    classIndices_.emplace(name, mapCount_++);
  }
  ++mapCount_;  // the object itself
}

// On short input the cursor is moved to the end before throwing, so every later read fails too and
// AtEnd is true. The returned pointer points into the viewed bytes.
const uint8_t* CArchiveReader::Take(size_t n) {
  if (n > Remaining()) {
    position_ = static_cast<size_t>(bytes_.size());
    throw CArchiveException(CArchiveException::kEndOfFile);
  }
  const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes_.data()) + position_;
  position_ += n;
  return p;
}

uint8_t CArchiveReader::ReadByte() {
  return *Take(1);
}

uint16_t CArchiveReader::ReadWord() {
  const uint8_t* p = Take(2);
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t CArchiveReader::ReadDword() {
  const uint8_t* p = Take(4);
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint64_t CArchiveReader::ReadQword() {
  const uint64_t low = ReadDword();
  const uint64_t high = ReadDword();
  return low | (high << 32);
}

uint64_t CArchiveReader::ReadCount() {
  const uint16_t word = ReadWord();
  if (word != 0xFFFF) return word;
  const uint32_t dword = ReadDword();
  if (dword != 0xFFFFFFFFu) return dword;
  return ReadQword();
}

// The first byte is the narrow length. FF FE FF is the Unicode marker, after which the length
// starts over; otherwise 0xFF leads to a word, then to a dword, then to a qword.
QString CArchiveReader::ReadString() {
  bool wide = false;
  uint64_t length = ReadByte();
  if (length == 0xFF) {
    uint16_t word = ReadWord();
    bool haveLength = false;
    if (word == 0xFFFE) {
      // The Unicode marker; the length starts over at one byte.
      wide = true;
      length = ReadByte();
      haveLength = length < 0xFF;
      if (!haveLength) word = ReadWord();
    }
    if (!haveLength) {
      if (word < 0xFFFF) {
        length = word;
      } else {
        const uint32_t dword = ReadDword();
        length = dword < 0xFFFFFFFFu ? dword : ReadQword();
      }
    }
  }
  // The length is checked against what is left before anything is allocated for it.
  const uint64_t charSize = wide ? 2 : 1;
  // Dividing what is left avoids overflow in length * charSize. For example, a wide length of 5
  // with 9 bytes left gives 9 / 2 = 4, which is less than 5, so Take(Remaining() + 1) throws
  // end-of-file.
  if (length > Remaining() / charSize) Take(Remaining() + 1);
  const uint8_t* p = Take(static_cast<size_t>(length * charSize));
  if (wide) {
    QString text(static_cast<qsizetype>(length), Qt::Uninitialized);
    for (uint64_t i = 0; i < length; ++i) {
      text[static_cast<qsizetype>(i)] = QChar(static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8)));
    }
    return text;
  }
  // Narrow text is converted from the code page to UTF-8 before it becomes a QString.
  CLV_MemoryBlock utf8;
  CLV_String::ConvertString(p, static_cast<uint32_t>(length), kLVEncodingANSI, utf8, kLVEncodingUTF8);
  return QString::fromUtf8(reinterpret_cast<const char*>(utf8.Bytes()), utf8.Length());
}

CArchiveReader::ObjectTag CArchiveReader::ReadObjectTag() {
  const uint16_t word = ReadWord();
  uint32_t tag = 0;
  if (word == CArchiveTags::kBigObjectTag) {
    tag = ReadDword();
  } else {
    // The word's class bit is moved to bit 31, so small and big tags share one test: 0x8001
    // becomes 0x80000001, and 0x0002 is a reference to index 2.
    tag = (static_cast<uint32_t>(word & CArchiveTags::kClassTag) << 16) |
          static_cast<uint32_t>(word & ~CArchiveTags::kClassTag);
  }

  ObjectTag result;
  if ((tag & CArchiveTags::kBigClassTag) == 0) {
    // A reference to an object read before (or, with index 0, the null object).
    if (tag == 0) return result;
    // A reference must name an earlier object, not a class entry.
    if (tag >= map_.size() || map_[tag].isClass) throw CArchiveException(CArchiveException::kBadIndex);
    result.kind = ObjectTag::kReference;
    result.index = tag;
    return result;
  }

  result.kind = ObjectTag::kNewObject;
  if (word == CArchiveTags::kNewClassTag) {
    const uint16_t schema = ReadWord();
    const uint16_t nameLength = ReadWord();
    // A name longer than 63 bytes, or longer than what is left, is reported as a bad class rather
    // than as end-of-file.
    if (nameLength > CArchiveTags::kMaxClassNameLength || nameLength > Remaining()) {
      throw CArchiveException(CArchiveException::kBadClass);
    }
    const uint8_t* name = Take(nameLength);
    MapEntry entry;
    entry.isClass = true;
    entry.className.assign(reinterpret_cast<const char*>(name), nameLength);
    entry.schema = schema;
    // The class is registered at once, so later tags of the form 0x8000 | index find it.
    map_.push_back(entry);
    result.className = entry.className;
    result.schema = schema;
    return result;
  }

  const uint32_t classIndex = tag & ~CArchiveTags::kBigClassTag;
  // Index 0 is the null slot and never a class.
  if (classIndex == 0 || classIndex >= map_.size() || !map_[classIndex].isClass) {
    throw CArchiveException(CArchiveException::kBadIndex);
  }
  result.className = map_[classIndex].className;
  result.schema = map_[classIndex].schema;
  return result;
}

uint32_t CArchiveReader::MapNewObject() {
  // The entry is not a class, so later references to this index pass the check in the reference
  // branch.
  map_.push_back(MapEntry{});
  return static_cast<uint32_t>(map_.size() - 1);
}
