#pragma once
// A wallet written as CSV for other password managers, in the column layout of KeePassXC's
// export (which Bitwarden imports as well) or of Bitwarden's own:
//   keepassxc  "Group","Title","Username","Password","URL","Notes","TOTP","Icon","Last Modified",
//              "Created"; the group is "Root" or "Root/" + the category, the date ISO 8601 UTC
//   bitwarden  folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,
//              login_password,login_totp; the folder is the category, every row a login
// The browser and the two labels, which neither program has, travel as "label: value" lines:
// in the keepassxc layout as the last paragraph of the notes, in the bitwarden layout as custom
// fields; this program's import reads them back into their fields.
//
// RFC 4180: UTF-8 without a byte-order mark, every field quoted (a double quote doubled), rows
// ending in CR LF; line breaks inside fields are kept. The entries are those the wallet window
// shows, in its order. User names and passwords are written with their references to other
// entries resolved, unless the references are to be kept as they are.

#include "export/CLV_ExportPieces.h"
#include "runtime/CLV_MemoryBlock.h"
#include "runtime/CLV_String.h"

class CLV_Document;

enum class CLV_CsvExportLayout { kKeePassXC, kBitwarden };

struct CLV_CsvExportOptions {
  CLV_CsvExportLayout layout = CLV_CsvExportLayout::kKeePassXC;
  bool keepReferences = false;
};

inline constexpr const char* kLVCsvBrowserLabel = "Browser";
inline constexpr const char* kLVCsvUserNameLabelLabel = "User-name label";
inline constexpr const char* kLVCsvPasswordLabelLabel = "Password label";

// Replaces text with the CSV of the document's shown entries. A document that keeps its entries
// encrypted has no texts to export: code 21.
void LVExportCsv(const CLV_Document& document, const CLV_CsvExportOptions& options, CLV_String& text);
// The same text as bytes for its file, made without one text of the whole export that grows.
void LVExportCsvBytes(const CLV_Document& document, const CLV_CsvExportOptions& options,
                      CLV_MemoryBlock& bytes);
// The same bytes handed to write a few hundred rows at a time, never gathered whole.
void LVExportCsvPieces(const CLV_Document& document, const CLV_CsvExportOptions& options,
                       const LVExportPiecesWriter& write);
