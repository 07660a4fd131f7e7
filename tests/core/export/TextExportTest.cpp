// The text export: its lines and fields, the marks that keep a field on one line, the order of
// the shown entries, resolved references and the bytes of the file.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExportEntries.h"
#include "export/CLV_TextExport.h"
#include "runtime/CLV_Exception.h"
#include "wallet/CLV_Document.h"

namespace {

using Fields = ExportFields;

CLV_PasswordData* Add(CLV_Document& document, const Fields& f) {
  return AddExportEntry(document, f);
}

std::string Export(const CLV_Document& document) {
  CLV_String text("left over from before");
  ExportAsText(document, text);
  return text.ToStdString();
}

TEST(TextExport, NineTabTerminatedFieldsPerLineInTheExportOrder) {
  CLV_Document document;
  Add(document, {"Bank", "https://bank.example", "me", "pw1", "note", "Money", "Firefox", "Card", "PIN"});
  Add(document, {"Mail", "", "", "", "", "", "", "", ""});
  EXPECT_EQ(Export(document),
            "Bank\thttps://bank.example\tme\tpw1\tnote\tMoney\tFirefox\tCard\tPIN\t\n"
            "Mail\t\t\t\t\t\t\t\t\t");
}

TEST(TextExport, TabsAndLineBreaksInsideAFieldAreMarkedOneForOne) {
  CLV_Document document;
  Add(document, {"a\tb", "", "", "", "line one\r\nline two\nthree\rfour", "", "", "", ""});
  EXPECT_EQ(Export(document),
            "a\xC2\xBB"
            "b\t\t\t\tline one\xC2\xAC\xC2\xACline two\xC2\xACthree\xC2\xAC"
            "four\t\t\t\t\t");
}

TEST(TextExport, OnlyTheShownEntriesInTheirShownOrder) {
  CLV_Document document;
  Add(document, {"Zeta", "", "", "", "", "Work", "", "", ""});
  Add(document, {"Alpha", "", "", "", "", "Home", "", "", ""});
  Add(document, {"Beta", "", "", "", "", "Work", "", "", ""});
  document.SortEntries();
  document.ShowCategory(CLV_String("Work"), false);
  EXPECT_EQ(Export(document), "Beta\t\t\t\t\tWork\t\t\t\t\nZeta\t\t\t\t\tWork\t\t\t\t");
  document.ShowCategory(CLV_String("none"), false);
  EXPECT_EQ(Export(document), "");
}

TEST(TextExport, UserNamesAndPasswordsAreWrittenWithTheirReferencesResolved) {
  CLV_Document document;
  Add(document, {"A", "", "x[:B:]y", "[:B:]!", "", "", "", "", ""});
  Add(document, {"B", "", "bee", "secret", "", "", "", "", ""});
  Add(document, {"Loop1", "", "[:Loop2:]", "", "", "", "", "", ""});
  Add(document, {"Loop2", "", "[:Loop1:]", "", "", "", "", "", ""});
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

}  // namespace
