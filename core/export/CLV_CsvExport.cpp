#include "export/CLV_CsvExport.h"

#include <cstring>
#include <ctime>
#include <string_view>

#include "export/CLV_ExportEntries.h"
#include "export/CLV_ExportRows.h"
#include "export/CLV_TextBuilder.h"
#include "runtime/CLV_Exception.h"
#include "wallet/CLV_Document.h"
#include "wallet/CLV_EntryTitles.h"

namespace {

void AppendField(CLV_TextBuilder& text, std::string_view field, bool last) {
  text.Append('"');
  size_t start = 0;
  for (size_t quote = field.find('"'); quote != std::string_view::npos; quote = field.find('"', start)) {
    text.Append(field.substr(start, quote + 1 - start));
    text.Append('"');
    start = quote + 1;
  }
  text.Append(field.substr(start));
  text.Append('"');
  text.Append(last ? "\r\n" : ",");
}

void AppendRow(CLV_TextBuilder& text, std::initializer_list<std::string_view> fields) {
  size_t left = fields.size();
  for (std::string_view field : fields) AppendField(text, field, --left == 0);
}

// The text as stored with keepReferences, otherwise resolved (held keeps a resolved text).
const CLV_String& UserNameOrPassword(const CLV_PasswordData& entry, bool userName, bool keepReferences,
                                     const CLV_EntryTitles& titles, CLV_String& held) {
  if (keepReferences) return userName ? entry.UserName() : entry.Password();
  return LVResolvedForExport(entry, userName, titles, held);
}

// "Browser: ...", "User-name label: ..." and "Password label: ..." lines for the fields set.
void OwnLabels(const CLV_PasswordData& entry, CLV_TextBuilder& lines) {
  lines.Clear();
  const auto add = [&lines](const char* label, const CLV_String& value) {
    if (value.IsEmpty()) return;
    if (!lines.IsEmpty()) lines.Append('\n');
    lines.Append(label);
    lines.Append(": ");
    lines.Append(value.AsStringView());
  };
  add(kLVCsvBrowserLabel, entry.Browser());
  add(kLVCsvUserNameLabelLabel, entry.UserNameLabel());
  add(kLVCsvPasswordLabelLabel, entry.PasswordLabel());
}

std::string IsoDate(uint32_t modified) {
  if (modified == 0) return "";
  const time_t seconds = static_cast<time_t>(modified) + CLV_PasswordData::kUnixEpochShift;
  struct tm parts {};
  gmtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

// The rows of the export: the header's, then one for each entry.
class RowWriter {
 public:
  RowWriter(const CLV_Document& document, const CLV_CsvExportOptions& options)
      : keepass_(options.layout == CLV_CsvExportLayout::kKeePassXC),
        keepReferences_(options.keepReferences),
        titles_(document) {}

  void AppendHeader(CLV_TextBuilder& text) const {
    if (keepass_) {
      AppendRow(text, {"Group", "Title", "Username", "Password", "URL", "Notes", "TOTP", "Icon",
                       "Last Modified", "Created"});
    } else {
      AppendRow(text, {"folder", "favorite", "type", "name", "notes", "fields", "reprompt", "login_uri",
                       "login_username", "login_password", "login_totp"});
    }
  }

  void Append(CLV_TextBuilder& text, const CLV_PasswordData& entry) {
    const CLV_String& userName = UserNameOrPassword(entry, true, keepReferences_, titles_, resolvedUserName_);
    const CLV_String& password =
        UserNameOrPassword(entry, false, keepReferences_, titles_, resolvedPassword_);
    OwnLabels(entry, labels_);
    if (!keepass_) {
      AppendRow(text, {entry.Category().AsStringView(), "", "login", entry.Title().AsStringView(),
                       entry.Notes().AsStringView(), labels_.View(), "0", entry.URL().AsStringView(),
                       userName.AsStringView(), password.AsStringView(), ""});
      return;
    }
    notes_.Clear();
    notes_.Append(entry.Notes().AsStringView());
    if (!labels_.IsEmpty()) {
      if (!notes_.IsEmpty()) notes_.Append("\n\n");
      notes_.Append(labels_.View());
    }
    group_.Clear();
    group_.Append("Root");
    if (!entry.Category().IsEmpty()) {
      group_.Append('/');
      group_.Append(entry.Category().AsStringView());
    }
    AppendRow(text,
              {group_.View(), entry.Title().AsStringView(), userName.AsStringView(), password.AsStringView(),
               entry.URL().AsStringView(), notes_.View(), "", "0", IsoDate(entry.Modified()), ""});
  }

 private:
  const bool keepass_;
  const bool keepReferences_;
  const CLV_EntryTitles titles_;
  CLV_String resolvedUserName_;
  CLV_String resolvedPassword_;
  CLV_TextBuilder labels_;
  CLV_TextBuilder notes_;
  CLV_TextBuilder group_;
};

// The header's row and every shown entry's, each into the builder rowText gives for it (the
// whole text, or the piece the row goes into). A template, so that the call for each row is made
// inline.
template <typename RowText>
void WriteRows(const CLV_Document& document, const CLV_CsvExportOptions& options, RowText rowText) {
  if (document.KeepsEncrypted()) LV_THROW_CODE(kLVErrorStillEncrypted, "LVExportCsv");
  RowWriter rows(document, options);
  rows.AppendHeader(rowText());
  const CLV_Array<CLV_PasswordData>& entries = document.ShownEntries();
  for (uint32_t i = 0; i < entries.Count(); ++i) {
    LVPrefetchExportRows(entries, i);
    rows.Append(rowText(), *entries.ObjectAtIndex(i));
  }
}

// The header's row and the shown entries' rows, made in the order of the entries' memory, handed
// to use, which reads the rows in the shown order.
template <typename Use>
void WithRows(const CLV_Document& document, const CLV_CsvExportOptions& options, Use use) {
  if (document.KeepsEncrypted()) LV_THROW_CODE(kLVErrorStillEncrypted, "LVExportCsv");
  RowWriter writer(document, options);
  CLV_TextBuilder header;
  writer.AppendHeader(header);
  const CLV_ExportRows rows(
      document.ShownEntries(),
      [&writer](CLV_TextBuilder& text, const CLV_PasswordData& entry) { writer.Append(text, entry); });
  use(header.View(), rows);
}

constexpr size_t kBlockBytes = 256 * 1024;
constexpr uint32_t kPrefetchRows = 8;

}  // namespace

void LVExportCsv(const CLV_Document& document, const CLV_CsvExportOptions& options, CLV_String& text) {
  CLV_TextBuilder built;
  WriteRows(document, options, [&built]() -> CLV_TextBuilder& { return built; });
  text = built.ToString();
}

void LVExportCsvBytes(const CLV_Document& document, const CLV_CsvExportOptions& options,
                      CLV_MemoryBlock& bytes) {
  WithRows(document, options, [&bytes](std::string_view header, const CLV_ExportRows& rows) {
    const size_t length = header.size() + rows.Length();
    if (length > 0xFFFFFF00u) LV_THROW("Can't allocate", "CLV_System::Allocate");
    bytes.SetLength(0);
    bytes.SetLength(static_cast<uint32_t>(length));
    uint8_t* out = bytes.Bytes();
    const auto put = [&out](std::string_view piece) {
      if (piece.empty()) return;
      std::memcpy(out, piece.data(), piece.size());
      out += piece.size();
    };
    put(header);
    for (uint32_t i = 0; i < rows.Count(); ++i) put(rows.Row(i));
  });
}

void LVExportCsvPieces(const CLV_Document& document, const CLV_CsvExportOptions& options,
                       const LVExportPiecesWriter& write) {
  WithRows(document, options, [&write](std::string_view header, const CLV_ExportRows& rows) {
    // The rows, in the shown order, are gathered in a block that stays in the cache, with the rows
    // some places ahead asked for: read in that order they lie at random in the memory they were
    // made in. A row longer than the block goes on its own.
    CLV_MemoryBlock block(static_cast<uint32_t>(kBlockBytes));
    size_t used = 0;
    const auto writeBlock = [&block, &used, &write] {
      const std::string_view gathered(reinterpret_cast<const char*>(block.Bytes()), used);
      if (used > 0) write({&gathered, 1});
      used = 0;
    };
    const auto put = [&](std::string_view row) {
      if (row.size() > block.Length() - used) writeBlock();
      if (row.size() > block.Length()) {
        write({&row, 1});
        return;
      }
      std::memcpy(block.Bytes() + used, row.data(), row.size());
      used += row.size();
    };
    put(header);
    for (uint32_t i = 0; i < rows.Count(); ++i) {
      if (i + kPrefetchRows < rows.Count()) LVPrefetchRow(rows.Row(i + kPrefetchRows));
      put(rows.Row(i));
    }
    writeBlock();
  });
}
