#include "export/CLV_TextExport.h"

#include <unicode/ustring.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "export/CLV_ExportEntries.h"
#include "export/CLV_ExportRows.h"
#include "export/CLV_TextBuilder.h"
#include "runtime/CLV_Exception.h"
#include "wallet/CLV_Document.h"
#include "wallet/CLV_EntryTitles.h"

namespace {

constexpr std::string_view kTabMark = "\xC2\xBB";    // »
constexpr std::string_view kBreakMark = "\xC2\xAC";  // ¬

// Appends one field and its closing tab; characters that would break the line are marked.
void AppendField(CLV_TextBuilder& text, const CLV_String& field) {
  const std::string_view bytes = field.AsStringView();
  size_t start = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c != '\t' && c != '\r' && c != '\n') continue;
    text.Append(bytes.substr(start, i - start));
    text.Append(c == '\t' ? kTabMark : kBreakMark);
    start = i + 1;
  }
  text.Append(bytes.substr(start));
  text.Append('\t');
}

constexpr size_t kConvertedPieceBytes = 64 * 1024;
constexpr UChar kReplacement = 0xFFFD;  // what the core's conversion puts for bytes that are no UTF-8

// Where the piece of the text that starts at start ends: before a byte that begins a character
// (or is no part of one), so that the piece's last character, or damaged sequence, is converted
// exactly as in the whole text.
size_t PieceEnd(std::string_view text, size_t start) {
  if (text.size() - start <= kConvertedPieceBytes) return text.size();
  const auto continues = [&text](size_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
  size_t end = start + kConvertedPieceBytes;
  while (end > start && continues(end)) --end;
  if (end > start) return end;
  // A long run of stray continuation bytes: the piece takes all of it.
  end = start + kConvertedPieceBytes;
  while (end < text.size() && continues(end)) ++end;
  return end;
}

static_assert(std::endian::native == std::endian::little, "the words below are read little-endian");

// Eight bytes (read as one little-endian word) that are ASCII and hold no line feed.
bool PlainAscii(uint64_t eight) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHighs = 0x8080808080808080u;
  const uint64_t lineFeeds = eight ^ (kOnes * '\n');
  return ((eight | ((lineFeeds - kOnes) & ~lineFeeds)) & kHighs) == 0;
}

// The eight bytes as eight UTF-16 little-endian units: each byte, then a zero byte.
void WidenEight(uint64_t eight, uint8_t* out) {
  const auto spread = [](uint64_t four) {
    four = (four | (four << 16)) & 0x0000FFFF0000FFFFu;
    return (four | (four << 8)) & 0x00FF00FF00FF00FFu;
  };
  const uint64_t low = spread(eight & 0xFFFFFFFFu);
  const uint64_t high = spread(eight >> 32);
  std::memcpy(out, &low, 8);
  std::memcpy(out + 8, &high, 8);
}

bool IsAscii(char c) {
  return static_cast<unsigned char>(c) < 0x80;
}

// A run of ASCII without line feeds from start on: each byte is its unit, widened in a tight
// loop. Returns where the run ends.
size_t WidenAsciiRun(std::string_view utf8, size_t start, uint8_t*& out) {
  size_t k = start;
  while (k + 8 <= utf8.size()) {
    uint64_t eight = 0;
    std::memcpy(&eight, utf8.data() + k, 8);
    if (!PlainAscii(eight)) break;
    WidenEight(eight, out);
    out += 16;
    k += 8;
  }
  while (k < utf8.size() && IsAscii(utf8[k]) && utf8[k] != '\n') {
    out[0] = static_cast<uint8_t>(utf8[k++]);
    out[1] = 0;
    out += 2;
  }
  return k;
}

// A run without ASCII through ICU, in pieces; each unit goes to put. units is the scratch space
// of the whole text, which the caller wipes.
template <typename Put>
void ConvertRun(std::string_view run, std::vector<UChar>& units, Put& put) {
  if (units.empty()) units.resize(kConvertedPieceBytes + 1);
  for (size_t start = 0; start < run.size();) {
    const size_t end = PieceEnd(run, start);
    UErrorCode status = U_ZERO_ERROR;
    int32_t count = 0;
    u_strFromUTF8WithSub(units.data(), static_cast<int32_t>(units.size()), &count, run.data() + start,
                         static_cast<int32_t>(end - start), kReplacement, nullptr, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      units.resize(static_cast<size_t>(count) + 1);
      status = U_ZERO_ERROR;
      u_strFromUTF8WithSub(units.data(), static_cast<int32_t>(units.size()), &count, run.data() + start,
                           static_cast<int32_t>(end - start), kReplacement, nullptr, &status);
    }
    if (U_FAILURE(status))
      LV_THROW("MultiByteToWideChar failed during conversion", "CLV_String::MultiByteToWide");
    for (int32_t k = 0; k < count; ++k) put(units[static_cast<size_t>(k)]);
    start = end;
  }
}

// The line of one entry, after a line feed unless it is the first.
class LineWriter {
 public:
  explicit LineWriter(const CLV_Document& document) : titles_(document) {}

  void Append(CLV_TextBuilder& text, const CLV_PasswordData& entry, bool first) {
    if (!first) text.Append('\n');
    AppendFields(text, entry);
  }

  // The line's fields without the line feed before it.
  void AppendFields(CLV_TextBuilder& text, const CLV_PasswordData& entry) {
    AppendField(text, entry.Title());
    AppendField(text, entry.URL());
    AppendField(text, LVResolvedForExport(entry, true, titles_, resolvedUserName_));
    AppendField(text, LVResolvedForExport(entry, false, titles_, resolvedPassword_));
    AppendField(text, entry.Notes());
    AppendField(text, entry.Category());
    AppendField(text, entry.Browser());
    AppendField(text, entry.UserNameLabel());
    AppendField(text, entry.PasswordLabel());
  }

 private:
  const CLV_EntryTitles titles_;
  CLV_String resolvedUserName_;
  CLV_String resolvedPassword_;
};

// The file's units of a text given in pieces, each of which ends in an ASCII byte (or the text):
// no character is cut, and the pieces give the units of their whole text. Runs of ASCII are their
// own units; only the runs between them go through ICU, in pieces, never through a UTF-16 copy of
// the whole text. An ASCII byte ends every UTF-8 sequence, so converting the runs one by one
// gives exactly the units of the whole text.
class FileUnits {
 public:
  FileUnits() = default;
  FileUnits(const FileUnits&) = delete;
  FileUnits& operator=(const FileUnits&) = delete;
  ~FileUnits() { LVSecureZero(units_.data(), units_.size() * sizeof(UChar)); }

  // Writes the units of the piece from out on; returns where they end: at most a unit for each
  // byte (a character of n bytes is at most n units, a replaced byte one) and a CR for each LF.
  uint8_t* Convert(std::string_view utf8, uint8_t* out) {
    const auto put = [&out, this](UChar unit) {
      // Every lone LF gets a CR before it.
      if (unit == u'\n' && previous_ != u'\r') {
        *out++ = '\r';
        *out++ = 0;
      }
      previous_ = unit;
      *out++ = static_cast<uint8_t>(unit & 0xFF);
      *out++ = static_cast<uint8_t>(unit >> 8);
    };
    for (size_t i = 0; i < utf8.size();) {
      if (utf8[i] == '\n') {
        put(u'\n');
        ++i;
        continue;
      }
      if (IsAscii(utf8[i])) {
        const size_t runEnd = WidenAsciiRun(utf8, i, out);
        previous_ = static_cast<UChar>(utf8[runEnd - 1]);
        i = runEnd;
        continue;
      }
      const size_t runEnd = static_cast<size_t>(
          std::find_if(utf8.begin() + static_cast<ptrdiff_t>(i), utf8.end(), IsAscii) - utf8.begin());
      ConvertRun(utf8.substr(i, runEnd - i), units_, put);
      i = runEnd;
    }
    return out;
  }

 private:
  UChar previous_ = 0;
  std::vector<UChar> units_;  // ICU's scratch space
};

constexpr uint8_t kByteOrderMark[] = {0xFF, 0xFE};

// The file's bytes of a text given in pieces, as FileUnits takes them, in one block sized once.
void TextFileBytesOfPieces(std::span<const std::string_view> pieces, CLV_MemoryBlock& bytes) {
  size_t size = 0;
  size_t lineFeeds = 0;
  for (const std::string_view piece : pieces) {
    size += piece.size();
    lineFeeds += static_cast<size_t>(std::count(piece.begin(), piece.end(), '\n'));
  }
  const size_t bound = sizeof kByteOrderMark + 2 * (size + lineFeeds);
  if (bound > 0xFFFFFF00u) LV_THROW("Can't allocate", "CLV_System::Allocate");
  bytes.SetLength(0);
  bytes.SetLength(static_cast<uint32_t>(bound));
  uint8_t* const begin = bytes.Bytes();
  std::memcpy(begin, kByteOrderMark, sizeof kByteOrderMark);
  uint8_t* out = begin + sizeof kByteOrderMark;
  FileUnits units;
  for (const std::string_view utf8 : pieces) out = units.Convert(utf8, out);
  bytes.SetLength(static_cast<uint32_t>(out - begin));
}

// The file's bytes of a text given in pieces, as FileUnits takes them, handed to write whenever
// a block of a few hundred kilobytes is about full: the block stays in the cache as the file is
// written from it.
void TextFilePiecesOfPieces(std::span<const std::string_view> pieces, const LVExportPiecesWriter& write) {
  constexpr size_t kBlockBytes = 256 * 1024;
  constexpr size_t kPrefetchPieces = 16;  // eight lines and the line feeds between them
  CLV_MemoryBlock block(static_cast<uint32_t>(kBlockBytes));
  std::memcpy(block.Bytes(), kByteOrderMark, sizeof kByteOrderMark);
  size_t used = sizeof kByteOrderMark;
  const auto writeBlock = [&block, &used, &write] {
    const std::string_view written(reinterpret_cast<const char*>(block.Bytes()), used);
    write({&written, 1});
    used = 0;
  };
  FileUnits units;
  for (size_t k = 0; k < pieces.size(); ++k) {
    if (k + kPrefetchPieces < pieces.size()) LVPrefetchRow(pieces[k + kPrefetchPieces]);
    const std::string_view utf8 = pieces[k];
    // Four bytes for a byte at most: its unit, and a CR before it when it is a lone LF.
    const size_t bound = 4 * utf8.size();
    if (bound > block.Length() - used) {
      if (used > 0) writeBlock();
      if (bound > block.Length()) {
        if (bound > 0xFFFFFF00u) LV_THROW("Can't allocate", "CLV_System::Allocate");
        block = CLV_MemoryBlock(static_cast<uint32_t>(bound));  // the smaller block is wiped as it goes
      }
    }
    used = static_cast<size_t>(units.Convert(utf8, block.Bytes() + used) - block.Bytes());
  }
  if (used > 0) writeBlock();
}

// Every shown entry's line, each into the builder lineText gives for it (the whole text, or the
// piece the line goes into). A template, so that the call for each line is made inline.
template <typename LineText>
void WriteLines(const CLV_Document& document, LineText lineText) {
  if (document.KeepsEncrypted()) LV_THROW_CODE(kLVErrorStillEncrypted, "ExportAsText");
  LineWriter lines(document);
  const CLV_Array<CLV_PasswordData>& entries = document.ShownEntries();
  for (uint32_t i = 0; i < entries.Count(); ++i) {
    LVPrefetchExportRows(entries, i);
    lines.Append(lineText(), *entries.ObjectAtIndex(i), i == 0);
  }
}

// The lines of the text ExportAsText makes, handed to use as views in their order: lines and
// the line feeds between them. The lines are made in pieces (one text of the whole export is
// copied each time its room doubles, and once more into a string of its own), in the order of the
// entries' memory, and read in the shown order straight from there. Every line ends in a tab:
// each view ends in an ASCII byte, as the conversion of pieces asks.
template <typename Use>
void WithRowViews(const CLV_Document& document, Use use) {
  if (document.KeepsEncrypted()) LV_THROW_CODE(kLVErrorStillEncrypted, "ExportAsText");
  LineWriter lines(document);
  const CLV_ExportRows rows(
      document.ShownEntries(),
      [&lines](CLV_TextBuilder& text, const CLV_PasswordData& entry) { lines.AppendFields(text, entry); });
  std::vector<std::string_view> views;
  views.reserve(2 * size_t{rows.Count()});
  for (uint32_t i = 0; i < rows.Count(); ++i) {
    if (i > 0) views.emplace_back("\n");
    views.push_back(rows.Row(i));
  }
  use(std::span<const std::string_view>(views));
}

}  // namespace

void ExportAsText(const CLV_Document& document, CLV_String& text) {
  CLV_TextBuilder built;
  WriteLines(document, [&built]() -> CLV_TextBuilder& { return built; });
  text = built.ToString();
}

void LVExportTextFileBytes(const CLV_Document& document, CLV_MemoryBlock& bytes) {
  WithRowViews(document,
               [&bytes](std::span<const std::string_view> views) { TextFileBytesOfPieces(views, bytes); });
}

void LVExportTextFilePieces(const CLV_Document& document, const LVExportPiecesWriter& write) {
  WithRowViews(document,
               [&write](std::span<const std::string_view> views) { TextFilePiecesOfPieces(views, write); });
}

void LVTextFileBytes(const CLV_String& text, CLV_MemoryBlock& bytes) {
  const std::string_view whole = text.AsStringView();
  TextFileBytesOfPieces({&whole, 1}, bytes);
}
