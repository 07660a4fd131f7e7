/*
 * Turns an import file into UTF-8 text, splits that text into rows of fields, and makes entries
 * from those rows. LVReadImportFile reads at most the limit and passes the bytes to
 * LVDecodeImportText. That function picks the encoding from a byte-order mark or a zero second
 * byte, and leaves only LF breaks. LVReadImportRows then parses the text as tab- or
 * comma-separated. ImportRows maps columns to fields and adds entries only once every row has been
 * built. Its errors carry the one-based row number as the detail, which LVImportErrorRow reads
 * back.
 */
#include "export/CLV_TextImport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string>
#include <string_view>

#include "export/CLV_TextBuilder.h"
#include "platform/CLV_PosixSystem.h"
#include "wallet/CLV_Document.h"

namespace {

// These are the marks the text export writes for a tab and for a line break inside a field;
// Unmarked turns them back.
constexpr std::string_view kTabMark = "\xC2\xBB";    // »
constexpr std::string_view kBreakMark = "\xC2\xAC";  // ¬

// UTF-16 units of the given byte order to UTF-8; a trailing odd byte is not a character.
void DecodeUtf16(const uint8_t* bytes, size_t n, bool bigEndian, CLV_String& text) {
  // Halving drops an odd trailing byte, so 5 bytes give 2 units.
  const size_t count = n / 2;
  if (count == 0) return;
  CLV_MemoryBlock little(static_cast<uint32_t>(count * 2));
  // Copying into little-endian order lets one conversion serve both byte orders.
  for (size_t i = 0; i < count; ++i) {
    little.Bytes()[2 * i] = bytes[2 * i + (bigEndian ? 1 : 0)];
    little.Bytes()[2 * i + 1] = bytes[2 * i + (bigEndian ? 0 : 1)];
  }
  CLV_String::ConvertString(little.Bytes(), little.Length(), kLVEncodingUTF16LE, text, kLVEncodingUTF8);
}

// Lines end in a line feed alone from here on.
void NormaliseLineBreaks(CLV_String& text) {
  const std::string_view bytes = text.AsStringView();
  // Text without any CR LF is left as it is, with no copy.
  if (bytes.find("\r\n") == std::string_view::npos) return;
  CLV_TextBuilder normalised(bytes.size());
  size_t start = 0;
  for (size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (bytes[i] != '\r' || bytes[i + 1] != '\n') continue;
    normalised.Append(bytes.substr(start, i - start));
    // Only the CR is skipped, so "a\r\nb" becomes "a\nb"; a lone CR is kept.
    start = i + 1;  // the line feed is kept
  }
  normalised.Append(bytes.substr(start));
  text = normalised.ToString();
}

// "»" back to a tab and "¬" back to a line feed.
CLV_String Unmarked(std::string_view field) {
  // Both marks begin with byte C2, so a field without that byte comes back unchanged.
  if (field.find('\xC2') == std::string_view::npos) return CLV_String(field);
  CLV_TextBuilder result(field.size());
  size_t start = 0;
  for (size_t i = 0; i + 1 < field.size(); ++i) {
    if (field[i] != '\xC2') continue;
    const std::string_view pair = field.substr(i, 2);
    // Other characters whose first byte is C2 pass through as they are.
    if (pair != kTabMark && pair != kBreakMark) continue;
    result.Append(field.substr(start, i - start));
    result.Append(pair == kTabMark ? '\t' : '\n');
    start = i + 2;
    // Together with the loop's own increment, this steps past both bytes of the mark.
    ++i;
  }
  result.Append(field.substr(start));
  return result.ToString();
}

// Spaces and tabs removed at both ends of every line, empty lines dropped.
void TrimLines(std::string_view field, CLV_TextBuilder& result) {
  result.Clear();
  size_t start = 0;
  // The <= gives a field that ends in a line feed one more pass over its empty tail, which is then
  // dropped; an empty field makes one pass and appends nothing.
  while (start <= field.size()) {
    size_t end = field.find('\n', start);
    if (end == std::string_view::npos) end = field.size();
    std::string_view line = field.substr(start, end - start);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    // Lines that trim to nothing are dropped, so " a \n\n b " gives "a\nb".
    if (!line.empty()) {
      if (!result.IsEmpty()) result.Append('\n');
      result.Append(line);
    }
    start = end + 1;
  }
}

// Collects the fields of one row; the row joins the result when it ends, unless the reader
// counts it as empty.
class RowBuilder {
 public:
  explicit RowBuilder(CLV_ImportRows& rows) : rows_(rows) {}

  void AddField(CLV_String field) {
    // One non-empty field is enough for the row to count as having text.
    if (!field.IsEmpty()) hasText_ = true;
    row_.push_back(std::move(field));
  }
  // keepAllEmpty: a row of empty fields still counts (the tab-separated reader).
  void EndRow(bool keepAllEmpty) {
    // A row with no fields at all is never added, whatever keepAllEmpty says.
    if (!row_.empty() && (keepAllEmpty || hasText_)) rows_.push_back(std::move(row_));
    row_ = CLV_ImportRow();
    hasText_ = false;
  }
  size_t FieldCount() const { return row_.size(); }

 private:
  CLV_ImportRows& rows_;
  CLV_ImportRow row_;
  bool hasText_ = false;
};

}  // namespace

int32_t LVReadImportFile(const std::filesystem::path& path, CLV_String& text) {
  text.SetLength(0);
  // Only a regular file: a pipe or device would block the read (or never end).
  int fd = -1;
  struct stat info {};
  // Any nonzero error from opening is returned as the result, and text stays empty.
  if (const int32_t error = CLV_PosixSystem::OpenRegularFile(path, fd, info); error != 0) return error;
  // The size is checked before reading, so a file over the limit is refused without allocating its
  // buffer.
  if (static_cast<uint64_t>(info.st_size) > kLVImportFileLimit) {
    ::close(fd);
    return kLVImportFileTooLarge;
  }
  // One byte more than the limit tells a file that grew meanwhile that it is too large.
  CLV_MemoryBlock bytes(kLVImportFileLimit + 1);
  uint32_t length = 0;
  int32_t error = 0;
  // read may return fewer bytes than asked, so the loop runs until the block is full or the file
  // ends; EINTR retries the read.
  while (length < bytes.Length()) {
    const ssize_t got = ::read(fd, bytes.Bytes() + length, bytes.Length() - length);
    if (got < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    if (got == 0) break;
    length += static_cast<uint32_t>(got);
  }
  ::close(fd);
  if (error != 0) return error;
  // A length over the limit means the file grew past it after the size check.
  if (length > kLVImportFileLimit) return kLVImportFileTooLarge;
  LVDecodeImportText(bytes.Bytes(), length, text);
  return 0;
}

void LVDecodeImportText(const uint8_t* bytes, size_t n, CLV_String& text) {
  text.SetLength(0);
  // FF FE marks UTF-16 little-endian and FE FF big-endian; the mark itself is not decoded.
  if (n >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    DecodeUtf16(bytes + 2, n - 2, false, text);
  } else if (n >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
    DecodeUtf16(bytes + 2, n - 2, true, text);
  } else if (n >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    // The mark is an encoding signature, not part of the first field. The text passes through
    // UTF-16 so that malformed sequences become replacement characters.
    CLV_MemoryBlock units;
    CLV_String::ConvertString(bytes + 3, static_cast<uint32_t>(n - 3), kLVEncodingUTF8, units,
                              kLVEncodingUTF16LE);
    CLV_String::ConvertString(units.Bytes(), units.Length(), kLVEncodingUTF16LE, text, kLVEncodingUTF8);
  } else if (n > 2 && bytes[1] == 0) {
    DecodeUtf16(bytes, n, false, text);
  } else {
    // Everything else, including UTF-8 without a mark, goes through the ANSI conversion.
    CLV_String::ConvertString(bytes, static_cast<uint32_t>(n), kLVEncodingANSI, text, kLVEncodingUTF8);
  }
  // Every branch ends here, so both readers see each CR LF pair as a single LF.
  NormaliseLineBreaks(text);
}

void LVReadTabSeparated(const CLV_String& text, CLV_ImportRows& rows) {
  const std::string_view bytes = text.AsStringView();
  RowBuilder row(rows);
  size_t start = 0;
  // The loop runs one past the end and takes that position as a line feed, so the last row ends
  // even without a final break.
  for (size_t i = 0; i <= bytes.size(); ++i) {
    const char c = i == bytes.size() ? '\n' : bytes[i];
    if (c == '\t') {
      // For "a\tb\t" the fields are "a" and "b"; the same text without its last tab gives the same
      // fields.
      row.AddField(Unmarked(bytes.substr(start, i - start)));
      start = i + 1;
    } else if (c == '\r' || c == '\n') {
      // An empty field just before the break is the closing tab of the previous one.
      if (i > start) row.AddField(Unmarked(bytes.substr(start, i - start)));
      // keepAllEmpty lets a line of only tabs give a row of empty fields, while an empty line has
      // no fields and so gives no row.
      row.EndRow(true);
      start = i + 1;
    }
  }
}

void LVReadCommaSeparated(const CLV_String& text, CLV_ImportRows& rows) {
  const std::string_view bytes = text.AsStringView();
  const size_t n = bytes.size();
  RowBuilder row(rows);
  CLV_TextBuilder field;
  CLV_TextBuilder trimmed;
  // atFieldStart skips leading spaces and tabs, and a quote right after them opens a quoted field.
  bool atFieldStart = true;
  bool inQuotes = false;
  const auto endField = [&] {
    TrimLines(field.View(), trimmed);
    row.AddField(Unmarked(trimmed.View()));
    field.Clear();
    atFieldStart = true;
    inQuotes = false;
  };
  for (size_t i = 0; i < n; ++i) {
    const char c = bytes[i];
    if (atFieldStart) {
      if (c == ' ' || c == '\t') continue;
      atFieldStart = false;
      if (c == '"') {
        inQuotes = true;
        continue;
      }
    }
    // A backslash escapes both inside and outside quotes: n, r or a real break after it become a
    // line feed, and any other byte stands for itself.
    if (c == '\\') {
      if (i + 1 >= n) break;  // a backslash at the very end escapes nothing
      const char next = bytes[++i];
      field.Append((next == 'n' || next == 'r' || next == '\n' || next == '\r') ? '\n' : next);
      continue;
    }
    // Inside quotes, commas and breaks are kept. A doubled quote gives one quote, and a single
    // quote closes the quotes. Text after the closing quote is still appended to the same field.
    if (inQuotes) {
      if (c != '"') {
        field.Append(c);
      } else if (i + 1 < n && bytes[i + 1] == '"') {
        field.Append('"');
        ++i;
      } else {
        inQuotes = false;
      }
      continue;
    }
    if (c == ',') {
      endField();
    } else if (c == '\r' || c == '\n') {
      // A break ends the field and the row, and EndRow(false) drops rows whose fields are all
      // empty, so blank lines give no row.
      endField();
      row.EndRow(false);
    } else {
      field.Append(c);
    }
  }
  // The last field is ended only if something began it, so text ending in a break adds no extra
  // field, while "a," still gives its empty second field.
  if (!atFieldStart || !field.IsEmpty() || row.FieldCount() > 0) endField();
  row.EndRow(false);
}

void LVReadImportRows(const CLV_String& text, int32_t format, CLV_ImportRows& rows) {
  if (format == kLVImportTabSeparated) {
    LVReadTabSeparated(text, rows);
  } else {
    LVReadCommaSeparated(text, rows);
  }
}

uint32_t LVWidestRow(const CLV_ImportRows& rows) {
  size_t widest = 0;
  // With no rows the result is 0.
  for (const CLV_ImportRow& row : rows) widest = std::max(widest, row.size());
  return static_cast<uint32_t>(widest);
}

uint32_t ImportRows(CLV_Document& document, const CLV_ImportRows& rows, std::span<const int32_t> mapping) {
  const auto fail = [](int32_t code, uint32_t row) {
    throw CLV_Exception(code, CLV_String(std::to_string(row)));
  };
  std::vector<CLV_Ref<CLV_PasswordData>> made;
  made.reserve(rows.size());
  uint32_t number = 0;
  CLV_TextBuilder notes;
  for (const CLV_ImportRow& row : rows) {
    ++number;
    // A row with more fields than the mapping has columns stops the whole import.
    if (row.size() > mapping.size()) fail(kLVErrorImportTooManyColumns, number);
    CLV_Ref<CLV_PasswordData> entry = LVMakeRef<CLV_PasswordData>(&document);
    notes.Clear();
    for (size_t column = 0; column < row.size(); ++column) {
      const int32_t field = mapping[column];
      const CLV_String& value = row[column];
      // Columns mapped to notes are joined with a blank line between them and empty ones skipped,
      // so "x", "" and "y" give "x\n\ny".
      if (field == kLVFieldNotes) {
        if (value.IsEmpty()) continue;
        if (!notes.IsEmpty()) notes.Append("\n\n");
        notes.Append(value.AsStringView());
      } else if (field >= kLVFieldTitle && field < kLVFieldNotes) {
        entry->SetField(field, value);
      }
    }
    // The limit applies to the joined notes, so several short columns together can still exceed
    // it.
    if (notes.Length() > kLVImportNotesLimit) fail(kLVErrorImportNotesTooLong, number);
    entry->SetField(kLVFieldNotes, notes.ToString());
    made.push_back(std::move(entry));
  }
  // Entries join the document only after every row has passed its checks, so a row that fails adds
  // no entries at all.
  for (const CLV_Ref<CLV_PasswordData>& entry : made) document.AddEntry(entry.Get());
  return static_cast<uint32_t>(made.size());
}

uint32_t LVImportErrorRow(const CLV_Exception& error) {
  const std::string_view detail = error.Detail().AsStringView();
  uint32_t row = 0;
  // This reads back the row number that fail put in the detail; a detail that does not start with
  // a number gives 0.
  const auto result = std::from_chars(detail.data(), detail.data() + detail.size(), row);
  return result.ec == std::errc() ? row : 0;
}
