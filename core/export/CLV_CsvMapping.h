#pragma once
// Which column of a CSV export goes where in a Lockvale entry.
//
// The exports of browsers and password managers are recognised by their header line (names
// compared without regard to ASCII case or surrounding spaces, in any order; a preset's columns
// must all be there):
//   chromium   name,url,username,password[,note]              (Chrome, Chromium, Edge)
//   firefox    url,username,password,httpRealm,formActionOrigin,guid,timeCreated,timeLastUsed,
//              timePasswordChanged
//   keepassxc  Group,Title,Username,Password,URL,Notes,TOTP,Icon,Last Modified,Created
//   bitwarden  folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,
//              login_password,login_totp
// Columns that have no place in an entry (a TOTP secret, custom fields, the HTTP realm, a column a
// preset does not know) are appended to the notes under a label; bookkeeping columns (guid,
// icon, favourite, creation and use times) are left out. The generic format maps columns by a
// list the user gives (LVParseCsvMap).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "export/CLV_CsvReader.h"

enum class CLV_CsvFormat { kAuto, kChromium, kFirefox, kKeePassXC, kBitwarden, kGeneric };

enum class CLV_CsvTarget {
  kIgnore,
  kTitle,
  kUserName,
  kPassword,
  kURL,           // bitwarden: the first of several addresses; the others go to the notes
  kNotes,         // several columns are gathered, joined by a blank line
  kCategory,      // keepassxc: the group path without the root group's name
  kModified,      // ISO 8601 ("2024-05-01T12:00:00Z"), or seconds or milliseconds since 1970
  kLabelled,      // appended to the notes as "label: value"
  kEntryType,     // bitwarden: login, note, card, identity
  kCustomFields,  // bitwarden: "name: value" lines
};

struct CLV_CsvColumn {
  CLV_CsvTarget target = CLV_CsvTarget::kIgnore;
  std::string label;  // kLabelled: the label in the notes
};

struct CLV_CsvMapping {
  CLV_CsvFormat format = CLV_CsvFormat::kGeneric;
  std::vector<CLV_CsvColumn> columns;  // one per header column
};

// The preset named ("auto", "chromium", ...), or nothing.
std::optional<CLV_CsvFormat> LVCsvFormatNamed(std::string_view name);
const char* LVCsvFormatName(CLV_CsvFormat format);
const char* LVCsvTargetName(CLV_CsvTarget target);

// The preset whose columns the header holds, or kGeneric when none fits.
CLV_CsvFormat LVDetectCsvFormat(const CLV_ImportRow& header);
// The mapping of a preset for this header; nothing when the header lacks a column of the
// preset (or for kAuto and kGeneric).
std::optional<CLV_CsvMapping> LVPresetMapping(CLV_CsvFormat format, const CLV_ImportRow& header);

// A generic mapping from the user's list: "title=2,user=Login,password=4,url=5,notes=6,
// category=1,modified=7" (a column by its number, 1 for the first, or by its header name).
// The keys are title, user, password, url, notes, category and modified; notes may be given
// more than once. Columns not named are ignored. On a mistake, the text of the error is set and
// nothing is returned.
std::optional<CLV_CsvMapping> LVParseCsvMap(std::string_view text, const CLV_ImportRow& header,
                                            std::string& error);
