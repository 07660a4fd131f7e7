/*
 * Turns a CSV header row into one target per column, either from the built-in preset table or from
 * a user's KEY=COLUMN list. The preset table is a function-local static, and name lookup, format
 * naming, detection and preset mapping all walk it in the same order. Detection tries a full
 * preset mapping for each preset in turn and keeps the first one that succeeds, falling back to
 * kGeneric. Header names are compared after trimming spaces and tabs, with only ASCII letters
 * folded. Both mapping builders size the columns vector to the header, so each header column has
 * exactly one CLV_CsvColumn.
 */
#include "export/CLV_CsvMapping.h"

#include <algorithm>
#include <charconv>

namespace {

// One column a preset expects: its header name, where its value goes, the label used for
// kLabelled, and whether its absence rules the whole preset out.
struct PresetColumn {
  const char* name;
  CLV_CsvTarget target;
  const char* label;  // kLabelled only
  bool required;
};

struct Preset {
  CLV_CsvFormat format;
  const char* name;
  std::vector<PresetColumn> columns;
};

using T = CLV_CsvTarget;

// In the order of detection: a header that fits several presets takes the first.
const std::vector<Preset>& Presets() {
  // Built on the first call and never changed, so the pointers PresetOf hands out stay valid. A
  // header that lacks any required column fails that preset, and detection moves on to the next
  // one.
  static const std::vector<Preset> kPresets = {
      {CLV_CsvFormat::kKeePassXC,
       "keepassxc",
       {{"Group", T::kCategory, "", true},
        {"Title", T::kTitle, "", true},
        {"Username", T::kUserName, "", true},
        {"Password", T::kPassword, "", true},
        {"URL", T::kURL, "", true},
        {"Notes", T::kNotes, "", true},
        {"TOTP", T::kLabelled, "TOTP", false},
        {"Icon", T::kIgnore, "", false},
        {"Last Modified", T::kModified, "", false},
        {"Created", T::kIgnore, "", false}}},
      {CLV_CsvFormat::kBitwarden,
       "bitwarden",
       {{"folder", T::kCategory, "", true},
        {"favorite", T::kIgnore, "", false},
        {"type", T::kEntryType, "", true},
        {"name", T::kTitle, "", true},
        {"notes", T::kNotes, "", true},
        {"fields", T::kCustomFields, "", false},
        {"reprompt", T::kIgnore, "", false},
        {"login_uri", T::kURL, "", true},
        {"login_username", T::kUserName, "", true},
        {"login_password", T::kPassword, "", true},
        {"login_totp", T::kLabelled, "TOTP", false}}},
      {CLV_CsvFormat::kFirefox,
       "firefox",
       {{"url", T::kURL, "", true},
        {"username", T::kUserName, "", true},
        {"password", T::kPassword, "", true},
        {"httpRealm", T::kLabelled, "HTTP realm", true},
        {"formActionOrigin", T::kLabelled, "Form action", true},
        {"guid", T::kIgnore, "", false},
        {"timeCreated", T::kIgnore, "", false},
        {"timeLastUsed", T::kIgnore, "", false},
        {"timePasswordChanged", T::kModified, "", false}}},
      {CLV_CsvFormat::kChromium,
       "chromium",
       {{"name", T::kTitle, "", true},
        {"url", T::kURL, "", true},
        {"username", T::kUserName, "", true},
        {"password", T::kPassword, "", true},
        {"note", T::kNotes, "", false}}},
  };
  return kPresets;
}

// Only spaces and tabs are stripped; a CR or other whitespace stays part of the name, so "
// Title\t" becomes "Title" but "Title\r" does not.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The four-iterator std::equal also requires equal lengths after trimming. Only A to Z are folded,
// so non-ASCII bytes must match exactly; " URL" equals "url".
bool SameName(std::string_view a, std::string_view b) {
  a = Trimmed(a);
  b = Trimmed(b);
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

// The first match wins, so when a header repeats a name, only its first occurrence can be mapped
// by that name.
std::optional<size_t> ColumnNamed(const CLV_ImportRow& header, std::string_view name) {
  for (size_t i = 0; i < header.size(); ++i) {
    if (SameName(header[i].AsStringView(), name)) return i;
  }
  return std::nullopt;
}

// Gives nullptr for kAuto and kGeneric, which have no entry in the table.
const Preset* PresetOf(CLV_CsvFormat format) {
  for (const Preset& preset : Presets()) {
    if (preset.format == format) return &preset;
  }
  return nullptr;
}

}  // namespace

// The comparison is exact and case-sensitive, so "Firefox" gives nothing. "auto" and "generic" are
// checked here because neither is in the table.
std::optional<CLV_CsvFormat> LVCsvFormatNamed(std::string_view name) {
  if (name == "auto") return CLV_CsvFormat::kAuto;
  if (name == "generic") return CLV_CsvFormat::kGeneric;
  for (const Preset& preset : Presets()) {
    if (name == preset.name) return preset.format;
  }
  return std::nullopt;
}

// Every format without a preset other than kAuto falls through to "generic".
const char* LVCsvFormatName(CLV_CsvFormat format) {
  if (format == CLV_CsvFormat::kAuto) return "auto";
  if (const Preset* preset = PresetOf(format)) return preset->name;
  return "generic";
}

const char* LVCsvTargetName(CLV_CsvTarget target) {
  switch (target) {
    case T::kIgnore:
      return "-";
    case T::kTitle:
      return "title";
    case T::kUserName:
      return "user";
    case T::kPassword:
      return "password";
    case T::kURL:
      return "url";
    case T::kNotes:
      return "notes";
    case T::kCategory:
      return "category";
    case T::kModified:
      return "modified";
    case T::kLabelled:
      return "notes (labelled)";
    case T::kEntryType:
      return "type";
    case T::kCustomFields:
      return "notes (custom fields)";
  }
  return "-";
}

// Example: for "name,url,username,password", keepassxc fails on Group, bitwarden on folder and
// firefox on httpRealm, so chromium is chosen with its optional note column absent.
CLV_CsvFormat LVDetectCsvFormat(const CLV_ImportRow& header) {
  for (const Preset& preset : Presets()) {
    if (LVPresetMapping(preset.format, header)) return preset.format;
  }
  return CLV_CsvFormat::kGeneric;
}

std::optional<CLV_CsvMapping> LVPresetMapping(CLV_CsvFormat format, const CLV_ImportRow& header) {
  const Preset* preset = PresetOf(format);
  if (preset == nullptr) return std::nullopt;
  CLV_CsvMapping mapping;
  mapping.format = format;
  mapping.columns.resize(header.size());
  // Records the header columns a preset column claimed, including kIgnore ones, so that the second
  // pass labels only the rest.
  std::vector<bool> known(header.size(), false);
  for (const PresetColumn& column : preset->columns) {
    const std::optional<size_t> index = ColumnNamed(header, column.name);
    if (!index) {
      if (column.required) return std::nullopt;
      continue;
    }
    mapping.columns[*index] = {column.target, column.label};
    known[*index] = true;
  }
  // Nothing of the file is dropped silently: a column the preset does not know goes to the notes.
  for (size_t i = 0; i < header.size(); ++i) {
    if (known[i]) continue;
    const std::string_view name = Trimmed(header[i].AsStringView());
    mapping.columns[i] = {T::kLabelled, name.empty() ? "Column " + std::to_string(i + 1) : std::string(name)};
  }
  return mapping;
}

std::optional<CLV_CsvMapping> LVParseCsvMap(std::string_view text, const CLV_ImportRow& header,
                                            std::string& error) {
  // Keys are compared exactly, with no trimming or case folding, so "Title=1" is an unknown key.
  static const std::vector<std::pair<std::string_view, CLV_CsvTarget>> kKeys = {
      {"title", T::kTitle}, {"user", T::kUserName},     {"password", T::kPassword}, {"url", T::kURL},
      {"notes", T::kNotes}, {"category", T::kCategory}, {"modified", T::kModified}};
  CLV_CsvMapping mapping;
  mapping.format = CLV_CsvFormat::kGeneric;
  mapping.columns.resize(header.size());
  // Indexed like kKeys; it lets notes repeat while any other key given twice is an error.
  std::vector<bool> keyUsed(kKeys.size(), false);
  size_t start = 0;
  // The <= makes an empty text, or one ending in a comma, yield a final empty item. That item then
  // fails as not KEY=COLUMN, so "title=1," reports "" as the error.
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view item = text.substr(start, end - start);
    start = end + 1;
    // The text is split at the first '=', so a header name that contains '=' stays whole in
    // column.
    const size_t equals = item.find('=');
    if (equals == std::string_view::npos) {
      error = "\"" + std::string(item) + "\" is not KEY=COLUMN";
      return std::nullopt;
    }
    const std::string_view key = item.substr(0, equals);
    const std::string_view column = item.substr(equals + 1);
    const auto found =
        std::find_if(kKeys.begin(), kKeys.end(), [&key](const auto& k) { return k.first == key; });
    if (found == kKeys.end()) {
      error =
          "unknown key \"" + std::string(key) + "\" (title, user, password, url, notes, category, modified)";
      return std::nullopt;
    }
    const size_t keyIndex = static_cast<size_t>(found - kKeys.begin());
    if (keyUsed[keyIndex] && found->second != T::kNotes) {
      error = std::string(key) + " is given twice";
      return std::nullopt;
    }
    keyUsed[keyIndex] = true;
    size_t number = 0;
    std::optional<size_t> index;
    // Only a text made entirely of digits counts as a 1-based number; "2a", "-1" or a number too
    // large for size_t is looked up as a header name instead. With a 5-column header, "user=3"
    // selects index 2.
    const auto parsed = std::from_chars(column.data(), column.data() + column.size(), number);
    if (!column.empty() && parsed.ec == std::errc() && parsed.ptr == column.data() + column.size()) {
      // With an empty header, every number fails and the message reads "columns 1 to 0".
      if (number < 1 || number > header.size()) {
        error = std::string(key) + "=" + std::string(column) + ": the file has columns 1 to " +
                std::to_string(header.size());
        return std::nullopt;
      }
      index = number - 1;
    } else {
      index = ColumnNamed(header, column);
      if (!index) {
        error = std::string(key) + "=" + std::string(column) + ": no column of the header line has that name";
        return std::nullopt;
      }
    }
    // A column can take only one target, so two notes items must name different columns; a column
    // reached once by number and once by name also fails.
    if (mapping.columns[*index].target != T::kIgnore) {
      error = "column " + std::to_string(*index + 1) + " is given twice";
      return std::nullopt;
    }
    // The label stays empty, since the generic format has no kLabelled targets.
    mapping.columns[*index].target = found->second;
  }
  return mapping;
}
