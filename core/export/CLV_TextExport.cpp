#include "export/CLV_TextExport.h"

#include <unicode/ustring.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "export/CLV_TextBuilder.h"
#include "runtime/CLV_Exception.h"
#include "wallet/CLV_Document.h"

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

// The user name or password as the user would copy it; a reference loop leaves the text as
// stored rather than failing the whole export.
CLV_String Resolved(const CLV_PasswordData& entry, bool userNameField) {
  try {
    return entry.ResolveField(userNameField);
  } catch (const CLV_Exception&) {
    return userNameField ? entry.UserName() : entry.Password();
  }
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

}  // namespace

void ExportAsText(const CLV_Document& document, CLV_String& text) {
  if (document.KeepsEncrypted()) LV_THROW_CODE(kLVErrorStillEncrypted, "ExportAsText");
  CLV_TextBuilder built;
  bool first = true;
  for (const CLV_PasswordData* entry : document.ShownEntries()) {
    if (!first) built.Append('\n');
    first = false;
    AppendField(built, entry->Title());
    AppendField(built, entry->URL());
    AppendField(built, Resolved(*entry, true));
    AppendField(built, Resolved(*entry, false));
    AppendField(built, entry->Notes());
    AppendField(built, entry->Category());
    AppendField(built, entry->Browser());
    AppendField(built, entry->UserNameLabel());
    AppendField(built, entry->PasswordLabel());
  }
  text = built.ToString();
}

void LVTextFileBytes(const CLV_String& text, CLV_MemoryBlock& bytes) {
  // Converted piece by piece into a block whose room doubles, never through a UTF-16 copy of the
  // whole text: an export of a large wallet is hundreds of megabytes of text.
  const std::string_view utf8 = text.AsStringView();
  size_t length = 0;
  const auto reserve = [&bytes, &length](size_t needed) {
    if (needed <= bytes.Capacity()) return;
    const size_t room = std::min<size_t>(std::max(needed, 2 * size_t{bytes.Capacity()}), 0xFFFFFF00u);
    if (needed > room) LV_THROW("Can't allocate", "CLV_System::Allocate");
    bytes.SetLength(static_cast<uint32_t>(room));
    bytes.SetLength(static_cast<uint32_t>(length));
  };
  bytes.SetLength(0);
  bytes.SetLength(2);
  bytes.Bytes()[0] = 0xFF;
  bytes.Bytes()[1] = 0xFE;
  length = 2;
  // Plain text of ASCII with few line breaks: its own length in units, two bytes each.
  reserve(2 + 2 * utf8.size() + utf8.size() / 16 + 64);
  std::vector<UChar> units(kConvertedPieceBytes + 1);
  UChar previous = 0;
  for (size_t start = 0; start < utf8.size();) {
    const size_t end = PieceEnd(utf8, start);
    UErrorCode status = U_ZERO_ERROR;
    int32_t count = 0;
    const int32_t capacity = static_cast<int32_t>(units.size());
    u_strFromUTF8WithSub(units.data(), capacity, &count, utf8.data() + start,
                         static_cast<int32_t>(end - start), kReplacement, nullptr, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      units.resize(static_cast<size_t>(count) + 1);
      status = U_ZERO_ERROR;
      u_strFromUTF8WithSub(units.data(), static_cast<int32_t>(units.size()), &count, utf8.data() + start,
                           static_cast<int32_t>(end - start), kReplacement, nullptr, &status);
    }
    if (U_FAILURE(status))
      LV_THROW("MultiByteToWideChar failed during conversion", "CLV_String::MultiByteToWide");
    // Every lone LF gets a CR before it: at most two units for each one converted.
    reserve(length + 4 * static_cast<size_t>(count));
    bytes.SetLength(static_cast<uint32_t>(length + 4 * static_cast<size_t>(count)));
    uint8_t* out = bytes.Bytes() + length;
    const auto put = [&out](UChar unit) {
      *out++ = static_cast<uint8_t>(unit & 0xFF);
      *out++ = static_cast<uint8_t>(unit >> 8);
    };
    for (int32_t i = 0; i < count; ++i) {
      if (units[static_cast<size_t>(i)] == u'\n' && previous != u'\r') put(u'\r');
      previous = units[static_cast<size_t>(i)];
      put(previous);
    }
    length = static_cast<size_t>(out - bytes.Bytes());
    bytes.SetLength(static_cast<uint32_t>(length));
    start = end;
  }
  LVSecureZero(units.data(), units.size() * sizeof(UChar));
}
