#pragma once
// An independent reader of the preference file, written from its layout: a version block, then
// per entry a name block and a value block. Every block is sized with a big-endian 32-bit length;
// names are UTF-16LE with a terminating zero unit; a value block holds a little-endian checksum
// (folded 16-bit sum of the big-endian words of the block, computed with the checksum zeroed),
// a little-endian data length and the data.

#include <gtest/gtest.h>

#include <QByteArray>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct PrefRecord {
  std::u16string name;
  QByteArray data;
};

class PrefFileReader {
 public:
  // Reports a malformed file as a test failure and returns what it could read.
  static std::vector<PrefRecord> Read(const QByteArray& file) {
    std::vector<PrefRecord> records;
    size_t position = 0;
    QByteArray block;
    if (!NextBlock(file, position, block)) {
      ADD_FAILURE() << "no version block";
      return records;
    }
    EXPECT_EQ(block, QByteArray("\x01\x00\x00\x00", 4)) << "version block";
    while (position < static_cast<size_t>(file.size())) {
      QByteArray name;
      QByteArray value;
      if (!NextBlock(file, position, name) || !NextBlock(file, position, value)) {
        ADD_FAILURE() << "truncated entry at " << position;
        break;
      }
      if (name.size() < 2 || name.size() % 2 != 0 || !name.endsWith(QByteArray(2, '\0'))) {
        ADD_FAILURE() << "bad name block";
        break;
      }
      PrefRecord record;
      for (qsizetype i = 0; i + 2 < name.size(); i += 2)
        record.name.push_back(static_cast<char16_t>(Le16(name, i)));
      if (value.size() < 8) {
        ADD_FAILURE() << "short value block";
        break;
      }
      const uint32_t length = Le32(value, 4);
      EXPECT_EQ(length, static_cast<uint32_t>(value.size() - 8)) << "data length of a record";
      QByteArray zeroed = value;
      for (int i = 0; i < 4; ++i) zeroed[i] = '\0';
      EXPECT_EQ(Le32(value, 0), Checksum16(zeroed)) << "checksum of a record";
      record.data = value.mid(8);
      records.push_back(record);
    }
    return records;
  }

  static std::vector<std::u16string> Names(const std::vector<PrefRecord>& records) {
    std::vector<std::u16string> names;
    for (const PrefRecord& record : records) names.push_back(record.name);
    return names;
  }

  static std::optional<QByteArray> Find(const std::vector<PrefRecord>& records, std::u16string_view name) {
    for (const PrefRecord& record : records) {
      if (record.name == name) return record.data;
    }
    return std::nullopt;
  }

  static QByteArray Int(int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    const char bytes[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                           static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
    return QByteArray(bytes, 4);
  }

 private:
  static bool NextBlock(const QByteArray& file, size_t& position, QByteArray& block) {
    if (position + 4 > static_cast<size_t>(file.size())) return false;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(file.constData()) + position;
    const size_t length = (static_cast<size_t>(p[0]) << 24) | (static_cast<size_t>(p[1]) << 16) |
                          (static_cast<size_t>(p[2]) << 8) | p[3];
    if (position + 4 + length > static_cast<size_t>(file.size())) return false;
    block = file.mid(static_cast<qsizetype>(position + 4), static_cast<qsizetype>(length));
    position += 4 + length;
    return true;
  }

  static uint32_t Le16(const QByteArray& bytes, qsizetype at) {
    return static_cast<uint8_t>(bytes[at]) |
           (static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8);
  }

  static uint32_t Le32(const QByteArray& bytes, qsizetype at) {
    return Le16(bytes, at) | (Le16(bytes, at + 2) << 16);
  }

  static uint32_t Checksum16(const QByteArray& bytes) {
    uint32_t sum = 0;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
      sum +=
          (static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << 8) | static_cast<uint8_t>(bytes[i + 1]);
    }
    while (sum > 0xFFFF) sum = (sum & 0xFFFF) + (sum >> 16);
    return sum;
  }
};
