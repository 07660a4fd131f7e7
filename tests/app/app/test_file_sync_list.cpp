// The sync file list and its "KLFL" bytes, built here byte by byte from the archive layout:
// little-endian numbers; an element count; before the first element the new-class tag 0xFFFF,
// the schema and the class name, before each later one the class's index with the class tag;
// each path as a string with the Unicode marker 0xFF 0xFFFE, its length and UTF-16LE characters.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <string>

#include "AppTestEnvironment.h"
#include "app/CArchive.h"
#include "app/CFileSyncList.h"

namespace {

QByteArray Le16(uint16_t value) {
  const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
  return QByteArray(bytes, 2);
}

QByteArray Le32(uint32_t value) {
  return Le16(static_cast<uint16_t>(value & 0xFFFF)) + Le16(static_cast<uint16_t>(value >> 16));
}

QByteArray Utf16Le(const QString& text) {
  QByteArray bytes;
  for (const QChar c : text) bytes += Le16(c.unicode());
  return bytes;
}

// A path as the archive stores a wide string.
QByteArray WideString(const QString& text) {
  QByteArray bytes("\xFF", 1);
  bytes += Le16(0xFFFE);
  if (text.size() < 255) {
    bytes += static_cast<char>(text.size());
  } else {
    bytes += '\xFF';
    bytes += Le16(static_cast<uint16_t>(text.size()));
  }
  return bytes + Utf16Le(text);
}

QByteArray NewClass() {
  return Le16(0xFFFF) + Le16(1) + Le16(14) + QByteArray("CFileSyncPrefs");
}

QByteArray ClassIndex(uint16_t index) {
  return Le16(static_cast<uint16_t>(0x8000 | index));
}

CFileSyncList ListOf(const QStringList& paths) {
  CFileSyncList list;
  for (const QString& path : paths) list.Append(path);
  return list;
}

QStringList AllPaths(const CFileSyncList& list) {
  return list.Paths(false);
}

using FileSyncListTest = AppTestEnvironment;

TEST_F(FileSyncListTest, TwoPathsSerializeToTheArchiveLayout) {
  const QString first = QStringLiteral("/home/ann/Main.lockvale4");
  const QString second = QString::fromUtf8("/home/ann/\xC3\x89t\xC3\xA9/\xF0\x9F\x94\x91.lockvale4");
  const QByteArray expected = Le16(2) + NewClass() + WideString(first) + ClassIndex(1) + WideString(second);

  const QByteArray bytes = ListOf({first, second}).Serialize();
  EXPECT_EQ(bytes.toHex(' '), expected.toHex(' '));
  // The same bytes spelled out for the first element, so that a mistake shared by the helpers
  // above and the writer still shows.
  EXPECT_TRUE(
      bytes.startsWith(QByteArray("\x02\x00\xFF\xFF\x01\x00\x0E\x00"
                                  "CFileSyncPrefs\xFF\xFE\xFF\x18/\x00h\x00",
                                  30)));

  CFileSyncList read;
  read.Deserialize(expected);
  EXPECT_EQ(AllPaths(read), QStringList({first, second}));
}

TEST_F(FileSyncListTest, LengthsAndCountsTakeTheirLongerForms) {
  // A path of 300 characters: the length byte 0xFF is followed by a word.
  const QString longPath = QStringLiteral("/") + QString(299, QLatin1Char('p'));
  const QByteArray one = ListOf({longPath}).Serialize();
  EXPECT_TRUE(one.startsWith(Le16(1) + NewClass() + QByteArray("\xFF\xFE\xFF\xFF\x2C\x01", 6)));
  CFileSyncList read;
  read.Deserialize(one);
  EXPECT_EQ(AllPaths(read), QStringList({longPath}));

  // An empty path and an empty list.
  EXPECT_EQ(ListOf({QString()}).Serialize(), Le16(1) + NewClass() + QByteArray("\xFF\xFE\xFF\x00", 4));
  EXPECT_EQ(CFileSyncList().Serialize(), QByteArray(2, '\0'));

  // 0xFFFF elements and more: the count word 0xFFFF is followed by a double word.
  CArchiveWriter writer;
  writer.WriteCount(0xFFFE);
  writer.WriteCount(0xFFFF);
  writer.WriteCount(70000);
  EXPECT_EQ(writer.Bytes(), Le16(0xFFFE) + Le16(0xFFFF) + Le32(0xFFFF) + Le16(0xFFFF) + Le32(70000));
  CArchiveReader reader(writer.Bytes());
  EXPECT_EQ(reader.ReadCount(), 0xFFFEu);
  EXPECT_EQ(reader.ReadCount(), 0xFFFFu);
  EXPECT_EQ(reader.ReadCount(), 70000u);
  EXPECT_TRUE(reader.AtEnd());
}

TEST_F(FileSyncListTest, ReadsNarrowStringsAndReferencesToEarlierObjects) {
  // A narrow string (no Unicode marker) is in the Windows code page; the third element refers back
  // to the object of the first one (the class has index 1, the first object 2, the second 3).
  const QByteArray bytes = Le16(3) + NewClass() +
                           QByteArray(
                               "\x0C"
                               "C:\\caf\xE9 \x80.lv",
                               13) +
                           ClassIndex(1) + WideString(QStringLiteral("/b")) + Le16(2);
  CFileSyncList list;
  list.Deserialize(bytes);
  EXPECT_EQ(AllPaths(list),
            QStringList({QString::fromUtf8("C:\\caf\xC3\xA9 \xE2\x82\xAC.lv"), QStringLiteral("/b"),
                         QString::fromUtf8("C:\\caf\xC3\xA9 \xE2\x82\xAC.lv")}));
  EXPECT_TRUE(LogTexts().isEmpty());
}

TEST_F(FileSyncListTest, DamagedElementsBecomeEmptyEntriesAndAreLogged) {
  const QByteArray good = NewClass() + WideString(QStringLiteral("/a"));
  const QByteArray later = ClassIndex(1) + WideString(QStringLiteral("/c"));
  struct Case {
    const char* what;
    QByteArray bytes;
    QStringList paths;
    QString message;
  };
  const Case cases[] = {
      {"unknown class index",
       Le16(3) + good + ClassIndex(5) + later,
       {"/a", "", "/c"},
       "Bad object index in archive"},
      {"another class",
       Le16(2) + Le16(0xFFFF) + Le16(1) + Le16(4) + QByteArray("CFoo") + WideString("/x") + good,
       {"", ""},
       "Unexpected object class in archive"},
      {"null object", Le16(2) + good + Le16(0), {"/a", ""}, "Bad object index in archive"},
      {"reference to a class", Le16(2) + good + Le16(1), {"/a", ""}, "Bad object index in archive"},
      {"truncated path",
       Le16(2) + good + ClassIndex(1) + QByteArray("\xFF\xFE\xFF\x09/\x00", 6),
       {"/a", ""},
       "Unexpected end of archive"},
      {"length beyond the end",
       Le16(2) + good + ClassIndex(1) + QByteArray("\xFF\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 10),
       {"/a", ""},
       "Unexpected end of archive"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    QFile::remove(LogPath());
    CFileSyncList list;
    list.Deserialize(test.bytes);
    EXPECT_EQ(AllPaths(list), test.paths);
    EXPECT_TRUE(LogTexts().contains(LoggedLine(QStringLiteral("Error reading file prefs - ") + test.message)))
        << LogTexts().join(QLatin1Char('\n')).toStdString();
  }
}

TEST_F(FileSyncListTest, ADamagedCountGivesAnEmptyList) {
  for (const QByteArray& bytes : {QByteArray("\x05", 1), Le16(0xFFFF) + Le32(0xFFFFFFF0u) + NewClass(),
                                  Le16(40) + NewClass() + WideString(QStringLiteral("/a"))}) {
    QFile::remove(LogPath());
    CFileSyncList list = ListOf({QStringLiteral("/old")});
    list.Deserialize(bytes);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(LogTexts().size(), 1);
    EXPECT_TRUE(LogTexts().value(0).startsWith(QStringLiteral("Error reading file prefs - ")));
  }
}

// Every cut and every flipped bit of a valid value is read without harm: a cut keeps the elements
// before it, and no damage yields more entries than the count announces.
TEST_F(FileSyncListTest, EveryCutAndFlippedBitIsReadSafely) {
  const QString first = QStringLiteral("/home/ann/One.lockvale4");
  const QString second = QStringLiteral("/home/ann/Two.lockvale4");
  const QByteArray valid = ListOf({first, second}).Serialize();
  const qsizetype firstEnd = 2 + NewClass().size() + WideString(first).size();

  CLV_System::SetLogFlags(false, false);
  for (qsizetype length = 0; length < valid.size(); ++length) {
    CFileSyncList list;
    list.Deserialize(valid.left(length));
    ASSERT_LE(list.Count(), 2u) << length;
    if (length >= firstEnd) {
      ASSERT_EQ(list.Count(), 2u) << length;
      EXPECT_EQ(list.At(0).path, first) << length;
      EXPECT_EQ(list.At(1).path, QString()) << length;
    }
  }
  for (qsizetype at = 0; at < valid.size(); ++at) {
    for (int bit = 0; bit < 8; ++bit) {
      QByteArray damaged = valid;
      damaged[at] = static_cast<char>(damaged[at] ^ (1 << bit));
      CFileSyncList list;
      list.Deserialize(damaged);
      const uint32_t count = static_cast<uint8_t>(damaged[0]) | (static_cast<uint8_t>(damaged[1]) << 8);
      ASSERT_LE(list.Count(), std::max<uint32_t>(count, 2)) << at << ":" << bit;
    }
  }
}

TEST_F(FileSyncListTest, OnlyExistingFilesAreOfferedButAllStay) {
  const QString present = QDir(FolderPath()).filePath(QStringLiteral("present.lockvale4"));
  const QString gone = QDir(FolderPath()).filePath(QStringLiteral("gone.lockvale4"));
  QFile file(present);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  const CFileSyncList list = ListOf({gone, present, QString()});
  EXPECT_EQ(list.Paths(true), QStringList({present}));
  EXPECT_EQ(list.Paths(false), QStringList({gone, present, QString()}));
  EXPECT_EQ(list.IndexOfPath(present), 1);
  EXPECT_EQ(list.IndexOfPath(present.toUpper()), -1);
}

}  // namespace
