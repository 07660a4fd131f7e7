/*
 * Checks the log that CLV_System writes: a UTF-16 little-endian file begun by a byte order mark,
 * where each entry is a timestamp-and-thread prefix followed by up to four texts joined by spaces,
 * with lone line feeds turned into return and line feed pairs. The fixture points the log at a
 * file in a fresh folder and turns file output on before each test, then turns both outputs off
 * after it. Tests read the file back by skipping the two mark bytes and decoding the rest to
 * narrow text, and they match the prefix by its shape, not its value.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "runtime/CLV_Exception.h"
#include "runtime/CLV_System.h"
#include "support/TempDir.h"

namespace {

// Reads the bytes from the offset as little-endian UTF-16 units; a trailing odd byte is dropped.
std::u16string Utf16LE(const std::vector<uint8_t>& bytes, size_t from) {
  std::u16string text;
  for (size_t i = from; i + 1 < bytes.size(); i += 2)
    text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
  return text;
}

std::string Narrow(const std::u16string& text) {
  return CLV_String::FromUtf16(text).ToStdString();
}

class Log : public ::testing::Test {
 protected:
  void SetUp() override {
    // The first flag turns file output on; the second, debugger output, stays off, as the stderr
    // test below shows by setting it alone.
    CLV_System::SetLogFile(dir_ / "lvlog.txt");
    CLV_System::SetLogFlags(true, false);
  }
  // Switching both outputs off keeps entries from later tests out of this file.
  void TearDown() override { CLV_System::SetLogFlags(false, false); }
  std::vector<uint8_t> Bytes() const { return ReadFileBytes(dir_ / "lvlog.txt"); }
  std::string Text() const {
    const auto bytes = Bytes();
    // Offset 2 skips the byte order mark.
    return Narrow(Utf16LE(bytes, 2));
  }
  TempDir dir_;
};

// The length of the "%04d/%02d/%02d %02d:%02d:%02d t(%d)  " prefix at the start of text, or 0.
size_t PrefixLength(const std::string& text) {
  // Each d must be a digit, and after "t(" the thread number may have any count of digits: with a
  // three-digit thread number the prefix is 22 + 3 + 3 = 28 characters.
  const std::string shape = "dddd/dd/dd dd:dd:dd t(";
  if (text.size() < shape.size()) return 0;
  for (size_t i = 0; i < shape.size(); ++i) {
    if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != shape[i]) return 0;
  }
  size_t at = shape.size();
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
  return text.compare(at, 3, ")  ") == 0 ? at + 3 : 0;
}

TEST_F(Log, NewFileGetsAByteOrderMarkAndLoneLineFeedsGetReturns) {
  CLV_System::LogWrite(u"a\nb");
  const auto bytes = Bytes();
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xFE);
  const std::string text = Text();
  const size_t prefix = PrefixLength(text);
  ASSERT_GT(prefix, 0u) << text;
  // The four texts joined by spaces and ended by a line feed, which also gains its return.
  EXPECT_EQ(text.substr(prefix), "a\r\nb   \r\n");

  // This entry already has its return, so none is added; with two line feeds per entry the file
  // holds four in all.
  CLV_System::LogWrite(u"already\r\nfine", u"x", u"y", u"z");
  const std::string both = Text();
  EXPECT_NE(both.find("already\r\nfine x y z\r\n"), std::string::npos);
  EXPECT_EQ(Bytes()[0], 0xFF);
  EXPECT_EQ(std::count(both.begin(), both.end(), '\n'), 4);
  // An even size shows the second write appended whole UTF-16 units.
  EXPECT_EQ(Bytes().size() % 2, 0u);
}

TEST_F(Log, NarrowLineAndStringForms) {
  // The null text is logged as empty, so "c" sits between two separating spaces: "grüße" + " " +
  // "" + " " + "c" + " " + "".
  CLV_System::LogWriteNarrow("grüße", nullptr, "c");
  CLV_System::LogWriteWithLine("Out of range", "CLV_Array", "CLV_ObjectArray::ObjectAtIndex", 37);
  // The string form is followed by a line of three spaces with no prefix, as the check below
  // expects.
  CLV_System::LogWriteWithString(u"Label:", CLV_String("value"));
  // An empty label still leaves its separating space before the value.
  CLV_System::LogWriteWithString(u"", CLV_String("alone"));
  const std::string text = Text();
  EXPECT_NE(text.find("grüße  c \r\n"), std::string::npos);
  EXPECT_NE(text.find("Out of range CLV_Array CLV_ObjectArray::ObjectAtIndex 37\r\n"), std::string::npos);
  EXPECT_NE(text.find("Label: value\r\n   \r\n"), std::string::npos);
  EXPECT_NE(text.find("  alone\r\n   \r\n"), std::string::npos);
}

TEST_F(Log, MessageErrorsAreLoggedWhereTheyAriseAndCodeErrorsAreNot) {
  try {
    // LV_THROW logs its message, "LogTest" and the method as it is raised; LV_THROW_CODE logs
    // nothing, so the file holds a single line feed.
    LV_THROW("Something broke", "CLV_Test::Run");
  } catch (const CLV_Exception&) {
  }
  try {
    LV_THROW_CODE(7, "CLV_Test::Run");
  } catch (const CLV_Exception&) {
  }
  const std::string text = Text();
  EXPECT_NE(text.find("Something broke LogTest CLV_Test::Run "), std::string::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
}

TEST_F(Log, LongTextsAreWrittenWholeWithOnePrefix) {
  const std::u16string longText(20000, u'q');
  CLV_System::LogWrite(longText);
  const std::string text = Text();
  EXPECT_EQ(std::count(text.begin(), text.end(), 'q'), 20000);
  // A single '(' shows the whole text went out under one prefix.
  EXPECT_EQ(std::count(text.begin(), text.end(), '('), 1);
}

TEST_F(Log, NothingIsWrittenWhenOffAndAnUnopenableFileIsSkipped) {
  CLV_System::SetLogFlags(false, false);
  CLV_System::LogWrite(u"silent");
  // With file output off the file is not even created.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "lvlog.txt"));
  CLV_System::SetLogFlags(true, false);
  CLV_System::SetLogFile(dir_ / "missing-folder" / "lvlog.txt");
  // A log file that cannot be opened is skipped without throwing.
  EXPECT_NO_THROW(CLV_System::LogWrite(u"nowhere"));
}

TEST_F(Log, DebuggerOutputIsTheTextWithoutPrefix) {
  CLV_System::SetLogFlags(false, true);
  ::testing::internal::CaptureStderr();
  CLV_System::LogWrite(u"to the debugger");
  const std::string err = ::testing::internal::GetCapturedStderr();
  // Debugger output has no prefix and ends in a bare line feed; the three spaces separate the
  // three empty texts.
  EXPECT_EQ(err, "to the debugger   \n");
}

}  // namespace
