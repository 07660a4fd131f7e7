#include "export/CLV_TextExport.h"

#include <string_view>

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
  const CLV_WideBlock units = text.Utf16();
  const uint32_t count = units.ItemCount();
  const uint16_t* u = units.Items();
  uint32_t breaks = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (u[i] == u'\n' && (i == 0 || u[i - 1] != u'\r')) ++breaks;
  }
  bytes.SetLength(2 + 2 * (count + breaks));
  uint8_t* out = bytes.Bytes();
  *out++ = 0xFF;
  *out++ = 0xFE;
  const auto put = [&out](uint16_t unit) {
    *out++ = static_cast<uint8_t>(unit & 0xFF);
    *out++ = static_cast<uint8_t>(unit >> 8);
  };
  for (uint32_t i = 0; i < count; ++i) {
    if (u[i] == u'\n' && (i == 0 || u[i - 1] != u'\r')) put(u'\r');
    put(u[i]);
  }
}
