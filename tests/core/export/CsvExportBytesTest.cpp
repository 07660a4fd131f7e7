// The CSV file's bytes, made in pieces, against the export's whole text: a wallet of megabytes
// in both layouts, with references resolved and kept, for every entry, one category and none.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "ExportEntries.h"
#include "export/CLV_CsvExport.h"
#include "wallet/CLV_Document.h"

namespace {

// Appends parts picked by a 32-bit linear congruential step until the text is at least length
// bytes long, so it can run a few bytes over, because a part is never cut. The state is passed by
// reference, so each call continues one sequence and the wallet built from seed 5 is the same on
// every run.
std::string RandomText(uint32_t& state, size_t length) {
  static const std::vector<std::string> parts = {
      "a", "\"", ",", "\r\n", "\n", "\xC3\xA4", "\xF0\x9F\x94\x91", "\xFF", "[:", ":]", "Zz", " ", "\t"};
  std::string made;
  while (made.size() < length) {
    state = state * 1103515245u + 12345u;
    made += parts[(state >> 16) % parts.size()];
  }
  return made;
}

TEST(CsvExportBytes, TheFileOfALargeWalletIsTheWholeText) {
  CLV_Document document;
  uint32_t state = 5;
  constexpr int kEntries = 6000;  // some 3 MB of CSV: more than two pieces
  for (int i = 0; i < kEntries; ++i) {
    const std::string userName =
        i % 5 == 0 ? "[:Entry " + std::to_string(i / 2) + ":]" : RandomText(state, 10);
    AddExportEntry(document,
                   {"Entry " + std::to_string(i), RandomText(state, 30), userName, RandomText(state, 16),
                    RandomText(state, 400), i % 3 == 0 ? "Work" : RandomText(state, 3),
                    i % 4 == 0 ? RandomText(state, 4) : "", "", i % 7 == 0 ? "PIN" : ""});
  }
  document.SortEntries();
  // The empty name leaves the shown categories as they are. Only that pass exports every entry,
  // and only it is held to the size floor below.
  for (const char* shown : {"", "Work", "none"}) {
    if (*shown != '\0') document.ShowCategory(CLV_String(shown), false);
    for (const CLV_CsvExportLayout layout :
         {CLV_CsvExportLayout::kKeePassXC, CLV_CsvExportLayout::kBitwarden}) {
      for (const bool keepReferences : {false, true}) {
        SCOPED_TRACE(std::string(shown) +
                     (layout == CLV_CsvExportLayout::kBitwarden ? " bitwarden" : " keepassxc") +
                     (keepReferences ? " keeping references" : ""));
        CLV_String text;
        LVExportCsv(document, {layout, keepReferences}, text);
        if (*shown == '\0') {
          ASSERT_GT(text.Length(), 2u << 20);
        }
        CLV_MemoryBlock bytes;
        LVExportCsvBytes(document, {layout, keepReferences}, bytes);
        EXPECT_EQ(bytes.Length(), text.Length());
        // EXPECT_TRUE is used here so that a mismatch does not print megabytes of text.
        EXPECT_TRUE(std::string_view(reinterpret_cast<const char*>(bytes.Bytes()), bytes.Length()) ==
                    text.AsStringView());
      }
    }
  }
}

}  // namespace
