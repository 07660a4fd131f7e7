// The text export: its lines and fields, the marks that keep a field on one line, the order of
// the shown entries, resolved references and the bytes of the file.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ExportEntries.h"
#include "export/CLV_TextExport.h"
#include "runtime/CLV_Exception.h"
#include "wallet/CLV_Document.h"

namespace {

using Fields = ExportFields;

std::string Export(const CLV_Document& document) {
  CLV_String text("left over from before");
  ExportAsText(document, text);
  return text.ToStdString();
}

TEST(TextExport, NineTabTerminatedFieldsPerLineInTheExportOrder) {
  CLV_Document document;
  AddExportEntry(document,
                 {"Bank", "https://bank.example", "me", "pw1", "note", "Money", "Firefox", "Card", "PIN"});
  AddExportEntry(document, {"Mail", "", "", "", "", "", "", "", ""});
  EXPECT_EQ(Export(document),
            "Bank\thttps://bank.example\tme\tpw1\tnote\tMoney\tFirefox\tCard\tPIN\t\n"
            "Mail\t\t\t\t\t\t\t\t\t");
}

TEST(TextExport, TabsAndLineBreaksInsideAFieldAreMarkedOneForOne) {
  CLV_Document document;
  AddExportEntry(document, {"a\tb", "", "", "", "line one\r\nline two\nthree\rfour", "", "", "", ""});
  EXPECT_EQ(Export(document),
            "a\xC2\xBB"
            "b\t\t\t\tline one\xC2\xAC\xC2\xACline two\xC2\xACthree\xC2\xAC"
            "four\t\t\t\t\t");
}

TEST(TextExport, OnlyTheShownEntriesInTheirShownOrder) {
  CLV_Document document;
  AddExportEntry(document, {"Zeta", "", "", "", "", "Work", "", "", ""});
  AddExportEntry(document, {"Alpha", "", "", "", "", "Home", "", "", ""});
  AddExportEntry(document, {"Beta", "", "", "", "", "Work", "", "", ""});
  document.SortEntries();
  document.ShowCategory(CLV_String("Work"), false);
  EXPECT_EQ(Export(document), "Beta\t\t\t\t\tWork\t\t\t\t\nZeta\t\t\t\t\tWork\t\t\t\t");
  document.ShowCategory(CLV_String("none"), false);
  EXPECT_EQ(Export(document), "");
}

TEST(TextExport, UserNamesAndPasswordsAreWrittenWithTheirReferencesResolved) {
  CLV_Document document;
  AddExportEntry(document, {"A", "", "x[:B:]y", "[:B:]!", "", "", "", "", ""});
  AddExportEntry(document, {"B", "", "bee", "secret", "", "", "", "", ""});
  AddExportEntry(document, {"Loop1", "", "[:Loop2:]", "", "", "", "", "", ""});
  AddExportEntry(document, {"Loop2", "", "[:Loop1:]", "", "", "", "", "", ""});
  EXPECT_EQ(Export(document),
            "A\t\txbeey\tsecret!\t\t\t\t\t\t\n"
            "B\t\tbee\tsecret\t\t\t\t\t\t\n"
            // A reference loop is written as stored instead of failing the export.
            "Loop1\t\t[:Loop2:]\t\t\t\t\t\t\t\n"
            "Loop2\t\t[:Loop1:]\t\t\t\t\t\t\t");
}

TEST(TextExport, AWalletKeptEncryptedHasNothingToExport) {
  CLV_Document document(true);
  CLV_String text;
  try {
    ExportAsText(document, text);
    FAIL() << "exported an encrypted wallet";
  } catch (const CLV_Exception& error) {
    EXPECT_EQ(error.Code(), kLVErrorStillEncrypted);
  }
}

TEST(TextExport, FileBytesAreUtf16LittleEndianWithMarkAndCrLf) {
  CLV_MemoryBlock bytes;
  LVTextFileBytes(CLV_String("a\xC2\xBB\t\nb\r\n\xE2\x82\xAC"), bytes);
  const std::vector<uint8_t> expected = {0xFF, 0xFE, 'a', 0, 0xBB, 0, '\t', 0, '\r', 0,
                                         '\n', 0,    'b', 0, '\r', 0, '\n', 0, 0xAC, 0x20};
  EXPECT_EQ(std::vector<uint8_t>(bytes.Bytes(), bytes.Bytes() + bytes.Length()), expected);

  LVTextFileBytes(CLV_String(""), bytes);
  EXPECT_EQ(std::vector<uint8_t>(bytes.Bytes(), bytes.Bytes() + bytes.Length()),
            (std::vector<uint8_t>{0xFF, 0xFE}));
}

// A text far longer than the pieces it is converted in, with characters of every length, damaged
// sequences and line breaks at every offset, comes out as the whole text's conversion gives it.
TEST(TextExport, LargeFileBytesMatchTheWholeTextsConversion) {
  const std::vector<std::string> parts = {
      "a",        "\n",   "\r\n",     "\r",   "\xC3\xA4", "\xE2\x82\xAC", "\xF0\x9F\x94\x91",
      "\xE2\x82", "\xC3", "\x80\x80", "\xFF", "\xF0\x9F", "\t",           std::string(1, '\0')};
  std::string text;
  uint32_t state = 7;
  while (text.size() < 300000) {
    state = state * 1103515245u + 12345u;
    text += parts[(state >> 16) % parts.size()];
  }
  text += std::string(70000, '\x80');                      // stray continuation bytes longer than a piece
  for (int i = 0; i < 30000; ++i) text += "\xE2\x82\xAC";  // characters without ASCII between, past a piece
  text += "end\n";
  const CLV_String string(text);
  const CLV_WideBlock units = string.Utf16();
  std::vector<uint8_t> expected = {0xFF, 0xFE};
  for (uint32_t i = 0; i < units.ItemCount(); ++i) {
    const uint16_t unit = units.Items()[i];
    if (unit == u'\n' && (i == 0 || units.Items()[i - 1] != u'\r'))
      expected.insert(expected.end(), {'\r', 0});
    expected.push_back(static_cast<uint8_t>(unit & 0xFF));
    expected.push_back(static_cast<uint8_t>(unit >> 8));
  }
  CLV_MemoryBlock bytes;
  LVTextFileBytes(string, bytes);
  ASSERT_EQ(bytes.Length(), expected.size());
  EXPECT_TRUE(std::vector<uint8_t>(bytes.Bytes(), bytes.Bytes() + bytes.Length()) == expected);
}

// The file of a wallet whose text is megabytes long (made in pieces, each converted in turn) is
// the file of its whole text, for every entry, for one category and for none.
TEST(TextExport, TheFileOfALargeWalletIsTheFileOfItsWholeText) {
  const std::vector<std::string> parts = {
      "a",    "\t",   "\r\n", "\n", "\xC3\xA4", "\xE2\x82\xAC", "\xF0\x9F\x94\x91",
      "\xC3", "\xFF", "[:",   "Zz", " ",        "\x80"};
  CLV_Document document;
  uint32_t state = 11;
  const auto text = [&state, &parts](size_t length) {
    std::string made;
    while (made.size() < length) {
      state = state * 1103515245u + 12345u;
      made += parts[(state >> 16) % parts.size()];
    }
    return made;
  };
  constexpr int kEntries = 6000;  // some 3 MB of text: more than two pieces
  for (int i = 0; i < kEntries; ++i) {
    Add(document, {text(12), text(30), text(10), text(16), text(400), i % 3 == 0 ? "Work" : text(3), text(4),
                   text(5), text(6)});
  }
  document.SortEntries();
  for (const char* shown : {"", "Work", "none"}) {
    SCOPED_TRACE(shown);
    if (*shown != '\0') document.ShowCategory(CLV_String(shown), false);
    CLV_String whole;
    ExportAsText(document, whole);
    if (*shown == '\0') {
      ASSERT_GT(whole.Length(), 2u << 20);
    }
    CLV_MemoryBlock expected;
    LVTextFileBytes(whole, expected);
    CLV_MemoryBlock bytes;
    LVExportTextFileBytes(document, bytes);
    ASSERT_EQ(bytes.Length(), expected.Length());
    EXPECT_TRUE(std::equal(bytes.Bytes(), bytes.Bytes() + bytes.Length(), expected.Bytes()));
  }
}

}  // namespace
