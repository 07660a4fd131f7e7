// The text and CSV files, whose rows are made in the order of the entries' memory and gathered
// in the shown order, against the whole texts made row by row in the shown order: random wallets
// whose entries were added in a random order, sorted by every field either way, with references
// that resolve, miss or loop, for every entry, a category and none.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ExportEntries.h"
#include "export/CLV_CsvExport.h"
#include "export/CLV_TextExport.h"
#include "wallet/CLV_Document.h"

namespace {

std::string RowOrderText(std::mt19937& random, size_t pieces) {
  static const std::vector<std::string> parts = {
      "a", "B", "\"", ",", "\t", "\r\n", "\n", "\xC3\xA4", "\xC3\x84", "\xF0\x9F\x94\x91", "\xFF", " ", "7"};
  std::string made;
  for (size_t i = 0; i < pieces; ++i) made += parts[random() % parts.size()];
  return made;
}

std::string_view RowOrderView(const CLV_MemoryBlock& bytes) {
  return {reinterpret_cast<const char*>(bytes.Bytes()), bytes.Length()};
}

// The bytes an export hands to its file piece by piece, put together.
template <typename Export>
std::string RowOrderPieces(Export exportTo) {
  std::string file;
  exportTo([&file](std::span<const std::string_view> pieces) {
    for (const std::string_view piece : pieces) file += piece;
  });
  return file;
}

// A wallet of count entries added in a random order; some titles are shared, some user names and
// passwords refer to other titles, to none, or to each other.
void FillRowOrderWallet(CLV_Document& document, std::mt19937& random, uint32_t count) {
  std::vector<uint32_t> added(count);
  for (uint32_t i = 0; i < count; ++i) added[i] = i;
  std::shuffle(added.begin(), added.end(), random);
  const auto title = [](uint32_t i) { return "T" + std::to_string(i % 97) + (i % 5 == 0 ? "\xC3\xA9" : ""); };
  for (const uint32_t i : added) {
    const auto secret = [&](void) -> std::string {
      switch (random() % 6) {
        case 0:
          return "[:" + title(static_cast<uint32_t>(random() % (count + 3))) + ":]";
        case 1:
          return "[:missing " + std::to_string(i) + ":]";
        case 2:
          return "[:" + title(i) + ":]";  // itself, or a title it shares
        case 3:
          return "x [:" + title(i + 1) + ":] y";
        default:
          return RowOrderText(random, random() % 12);
      }
    };
    static const char* const kCategories[] = {"", "Work", "\xC3\x84rger", "work"};
    const std::string userName = secret();
    const std::string password = secret();
    AddExportEntry(document, {title(i), RowOrderText(random, random() % 8), userName, password,
                              RowOrderText(random, random() % 40), kCategories[random() % 4],
                              random() % 3 == 0 ? RowOrderText(random, 3) : "",
                              random() % 4 == 0 ? "Card" : "", random() % 5 == 0 ? "PIN" : ""});
  }
}

TEST(ExportRowOrder, FilesHoldTheWholeTextsForRandomWalletsInEveryOrder) {
  std::mt19937 random(20261214);
  for (const uint32_t count : {0u, 1u, 2u, 37u, 500u, 9000u}) {
    CLV_Document document;
    FillRowOrderWallet(document, random, count);
    // The large wallet (several pieces of rows) in two orders only, to keep the test short.
    const int32_t lastField = count > 1000 ? kLVSortURL : kLVSortAccessed;
    for (int32_t field = kLVSortTitle; field <= lastField; ++field) {
      const bool descending = random() % 2 == 1;
      document.SetSortSetting(field, descending);
      document.SortEntries();
      for (const char* shown : {"", "Work", "\xC3\x84rger", "none"}) {
        SCOPED_TRACE(std::to_string(count) + " entries, field " + std::to_string(field) +
                     (descending ? " descending" : "") + ", category \"" + shown + "\"");
        if (*shown == '\0') {
          document.ShowAll();
        } else {
          document.ShowCategory(CLV_String(shown), false);
        }
        CLV_String whole;
        ExportAsText(document, whole);
        CLV_MemoryBlock expected;
        LVTextFileBytes(whole, expected);
        CLV_MemoryBlock bytes;
        LVExportTextFileBytes(document, bytes);
        EXPECT_TRUE(RowOrderView(bytes) == RowOrderView(expected));
        EXPECT_TRUE(RowOrderPieces([&document](const LVExportPiecesWriter& write) {
                      LVExportTextFilePieces(document, write);
                    }) == RowOrderView(expected))
            << "text handed on in pieces";
        for (const CLV_CsvExportLayout layout :
             {CLV_CsvExportLayout::kKeePassXC, CLV_CsvExportLayout::kBitwarden}) {
          for (const bool keepReferences : {false, true}) {
            CLV_String csv;
            LVExportCsv(document, {layout, keepReferences}, csv);
            CLV_MemoryBlock csvBytes;
            LVExportCsvBytes(document, {layout, keepReferences}, csvBytes);
            EXPECT_TRUE(RowOrderView(csvBytes) == csv.AsStringView())
                << (layout == CLV_CsvExportLayout::kBitwarden ? "bitwarden" : "keepassxc")
                << (keepReferences ? ", references kept" : "");
            EXPECT_TRUE(RowOrderPieces([&](const LVExportPiecesWriter& write) {
                          LVExportCsvPieces(document, {layout, keepReferences}, write);
                        }) == csv.AsStringView())
                << "CSV handed on in pieces, "
                << (layout == CLV_CsvExportLayout::kBitwarden ? "bitwarden" : "keepassxc")
                << (keepReferences ? ", references kept" : "");
          }
        }
      }
    }
  }
}

TEST(ExportRowOrder, RowsLongerThanTheFilesBlocksAreHandedOnWhole) {
  // Notes of hundreds of kilobytes, in ASCII, with line breaks, and in characters of two to four
  // bytes, between short rows: a row that fills the block written so far, or needs more room
  // than any block holds, around rows that fit.
  std::mt19937 random(7);
  CLV_Document document;
  const std::vector<std::string> notes = {std::string(300 * 1024, 'n'), std::string(70 * 1024, '\n'),
                                          [] {
                                            std::string mixed;
                                            while (mixed.size() < 200 * 1024)
                                              mixed += "\xC3\xA4\t\xE2\x82\xAC\r\n\xF0\x9F\x94\x91\"q";
                                            return mixed;
                                          }(),
                                          std::string(64 * 1024 - 7, 'x')};
  for (uint32_t i = 0; i < 40; ++i) {
    AddExportEntry(document, {"T" + std::to_string(i), "u", "name", "secret",
                              i % 5 == 2 ? notes[(i / 5) % notes.size()] : RowOrderText(random, 10), "Work",
                              "", "", ""});
  }
  document.SortEntries();
  CLV_String whole;
  ExportAsText(document, whole);
  CLV_MemoryBlock expected;
  LVTextFileBytes(whole, expected);
  EXPECT_TRUE(RowOrderPieces([&document](const LVExportPiecesWriter& write) {
                LVExportTextFilePieces(document, write);
              }) == RowOrderView(expected));
  for (const CLV_CsvExportLayout layout :
       {CLV_CsvExportLayout::kKeePassXC, CLV_CsvExportLayout::kBitwarden}) {
    CLV_String csv;
    LVExportCsv(document, {layout, false}, csv);
    EXPECT_TRUE(RowOrderPieces([&](const LVExportPiecesWriter& write) {
                  LVExportCsvPieces(document, {layout, false}, write);
                }) == csv.AsStringView());
  }
}

}  // namespace
