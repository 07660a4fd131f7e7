/*
 * Turns the rows of a parsed CSV table into planned entries, then adds them to a wallet.
 * LVPlanCsvImport first refuses rows whose field count differs from the header and skips empty
 * rows. It then maps each remaining row through MapRow by its columns' targets and refuses notes
 * over the limit. Last, it skips rows equal to a wallet entry or an earlier row, found by hash
 * multimaps and confirmed field by field. NotesBuilder gathers the notes columns and the labelled
 * values of one row. LVApplyCsvImport only reads a finished plan, so planning changes nothing in
 * the document.
 */
#include "export/CLV_CsvImport.h"

#include <charconv>
#include <functional>
#include <unordered_map>

#include "export/CLV_CsvExport.h"
#include "export/CLV_TextBuilder.h"
#include "wallet/CLV_Document.h"

namespace {

using T = CLV_CsvTarget;

bool AllEmpty(const CLV_ImportRow& fields) {
  for (const CLV_String& field : fields) {
    if (!field.IsEmpty()) return false;
  }
  return true;
}

// Only ASCII letters are lowered; other bytes, UTF-8 included, stay as they are.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// "Root/Mail/Work" -> "Mail/Work"; the root group alone -> "".
std::string_view WithoutRootGroup(std::string_view path) {
  // Whatever the first part is called, it is dropped, not only a group named "Root".
  const size_t slash = path.find('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
}

// Notes assembled as the mapping goes: the notes columns joined by a blank line, then one
// "label: value" line for each value without a place.
class NotesBuilder {
 public:
  // Empty columns add nothing, so no blank line is left where a notes column was empty.
  void AddNotes(std::string_view text) {
    if (text.empty()) return;
    if (!notes_.IsEmpty()) notes_.Append("\n\n");
    notes_.Append(text);
  }
  void AddLabelled(std::string_view label, std::string_view value) {
    if (value.empty()) return;
    if (!labelled_.IsEmpty()) labelled_.Append('\n');
    labelled_.Append(label);
    labelled_.Append(": ");
    labelled_.Append(value);
  }
  // Shares labelled_ with AddLabelled, so custom-field lines and labelled values stay in column
  // order.
  void AddLine(std::string_view line) {
    if (line.empty()) return;
    if (!labelled_.IsEmpty()) labelled_.Append('\n');
    labelled_.Append(line);
  }
  // The extra 2 is for the blank-line separator: notes "a" and labelled "URL: x" give "a\n\nURL:
  // x"; with no notes, only the labelled lines.
  CLV_String Build() const {
    if (labelled_.IsEmpty()) return notes_.ToString();
    CLV_TextBuilder all(notes_.Length() + labelled_.Length() + 2);
    all.Append(notes_.View());
    if (!notes_.IsEmpty()) all.Append("\n\n");
    all.Append(labelled_.View());
    return all.ToString();
  }

 private:
  CLV_TextBuilder notes_;
  CLV_TextBuilder labelled_;
};

// The value after "label: " when the line starts with it.
bool TakeLabelled(std::string_view line, std::string_view label, std::string_view& value) {
  // The size is checked first so both substr calls stay inside the line; "Browser: " matches with
  // an empty value, while "Browser:" does not.
  if (line.size() < label.size() + 2 || line.substr(0, label.size()) != label ||
      line.substr(label.size(), 2) != ": ") {
    return false;
  }
  value = line.substr(label.size() + 2);
  return true;
}

// Our own labels for the fields other programs lack, read back into the entry. Returns false
// (and sets nothing) when the line is not one of them.
bool TakeOwnLabel(std::string_view line, CLV_CsvImportItem& item) {
  std::string_view value;
  if (TakeLabelled(line, kLVCsvBrowserLabel, value)) {
    item.browser = CLV_String(value);
  } else if (TakeLabelled(line, kLVCsvUserNameLabelLabel, value)) {
    item.userNameLabel = CLV_String(value);
  } else if (TakeLabelled(line, kLVCsvPasswordLabelLabel, value)) {
    item.passwordLabel = CLV_String(value);
  } else {
    return false;
  }
  return true;
}

// The last paragraph of the notes, when every line of it is one of our labels, goes back into
// the fields.
void TakeOwnLabelsFromNotes(CLV_CsvImportItem& item) {
  const std::string_view notes = item.notes.AsStringView();
  // For "hi\n\nBrowser: Safari" the gap is at 2 and the last paragraph is "Browser: Safari"; with
  // no gap, the whole notes form the paragraph.
  const size_t gap = notes.rfind("\n\n");
  const size_t start = gap == std::string_view::npos ? 0 : gap + 2;
  const std::string_view last = notes.substr(start);
  if (last.empty()) return;
  // Lines are read into probe so that a failing line returns before item is touched.
  CLV_CsvImportItem probe;
  size_t from = 0;
  // The <= lets the loop run once more after a trailing newline, and that empty line fails
  // TakeOwnLabel, so such a paragraph stays in the notes.
  while (from <= last.size()) {
    size_t end = last.find('\n', from);
    if (end == std::string_view::npos) end = last.size();
    if (!TakeOwnLabel(last.substr(from, end - from), probe)) return;
    from = end + 1;
  }
  // All three fields are replaced, so a label missing from the paragraph leaves its field empty
  // even if a custom-fields column set it.
  item.browser = probe.browser;
  item.userNameLabel = probe.userNameLabel;
  item.passwordLabel = probe.passwordLabel;
  item.notes = CLV_String(notes.substr(0, gap == std::string_view::npos ? 0 : gap));
}

// Days from 1970-01-01 to a Gregorian date, with years counted from March so that the leap day
// comes last: for 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097
// + 135080 - 719468 = 0.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The parse must use up exactly the first digits characters; text advances only when it succeeds.
bool ReadNumber(std::string_view& text, size_t digits, int& value) {
  if (text.size() < digits) return false;
  const auto result = std::from_chars(text.data(), text.data() + digits, value);
  if (result.ec != std::errc() || result.ptr != text.data() + digits) return false;
  text.remove_prefix(digits);
  return true;
}

// Takes one character from choices, so "T " accepts either a T or a space between date and time.
bool Expect(std::string_view& text, std::string_view choices) {
  if (text.empty() || choices.find(text.front()) == std::string_view::npos) return false;
  text.remove_prefix(1);
  return true;
}

// Multiply-and-xor over the fields in order: equal lists always hash alike, while different ones
// may collide, so every match is confirmed with Equal.
size_t HashOf(std::initializer_list<std::string_view> fields) {
  size_t hash = 0;
  for (std::string_view field : fields) hash = hash * 1000003u ^ std::hash<std::string_view>()(field);
  return hash;
}

size_t HashOf(const CLV_CsvImportItem& item) {
  return HashOf({item.title.AsStringView(), item.category.AsStringView(), item.url.AsStringView(),
                 item.userName.AsStringView(), item.password.AsStringView(), item.notes.AsStringView(),
                 item.browser.AsStringView(), item.userNameLabel.AsStringView(),
                 item.passwordLabel.AsStringView()});
}

// The same fields in the same order as the item's hash, with the stored user name and password, so
// an item equal to an entry lands in its bucket.
size_t HashOf(const CLV_PasswordData& entry) {
  return HashOf({entry.Title().AsStringView(), entry.Category().AsStringView(), entry.URL().AsStringView(),
                 entry.UserName().AsStringView(), entry.Password().AsStringView(),
                 entry.Notes().AsStringView(), entry.Browser().AsStringView(),
                 entry.UserNameLabel().AsStringView(), entry.PasswordLabel().AsStringView()});
}

// line and modified take no part, so rows that differ only in date count as equal.
bool Equal(const CLV_CsvImportItem& a, const CLV_CsvImportItem& b) {
  return a.title == b.title && a.category == b.category && a.url == b.url && a.userName == b.userName &&
         a.password == b.password && a.notes == b.notes && a.browser == b.browser &&
         a.userNameLabel == b.userNameLabel && a.passwordLabel == b.passwordLabel;
}

bool Equal(const CLV_CsvImportItem& a, const CLV_PasswordData& b) {
  return a.title == b.Title() && a.category == b.Category() && a.url == b.URL() &&
         a.userName == b.UserName() && a.password == b.Password() && a.notes == b.Notes() &&
         a.browser == b.Browser() && a.userNameLabel == b.UserNameLabel() &&
         a.passwordLabel == b.PasswordLabel();
}

// The comma before a second address ("https://a,https://b"): one followed by a scheme and "://",
// so that a comma inside one address ("?x=1,2") does not split it.
size_t NextAddress(std::string_view value) {
  for (size_t comma = value.find(','); comma != std::string_view::npos; comma = value.find(',', comma + 1)) {
    const std::string_view rest = value.substr(comma + 1);
    const size_t scheme = rest.find("://");
    // A "://" right after the comma has no scheme name, so that comma is passed over.
    if (scheme == 0 || scheme == std::string_view::npos) continue;
    const std::string_view name = rest.substr(0, scheme);
    if (name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+.-") ==
        std::string_view::npos) {
      return comma;
    }
  }
  return std::string_view::npos;
}

enum class RowKind { kLogin, kNote, kSkip };

// Bitwarden's item types; an empty type is a login.
RowKind KindOf(std::string_view type, std::string& reason) {
  // The type is compared without ASCII case, but the reason quotes it as written; reason is set
  // only for skipped rows.
  const std::string lower = Lower(type);
  if (lower.empty() || lower == "login") return RowKind::kLogin;
  if (lower == "note") return RowKind::kNote;
  if (lower == "card") {
    reason = "a payment card: cards are not imported";
  } else if (lower == "identity") {
    reason = "an identity: identities are not imported";
  } else {
    reason = "of the type \"" + std::string(type) + "\", which is not a login or a note";
  }
  return RowKind::kSkip;
}

// The row's entry type, empty where no column holds it (the last such column counts).
std::string_view EntryTypeOf(const CLV_CsvRecord& record, const CLV_CsvMapping& mapping) {
  // Fields past the mapping's columns are never read as a type.
  std::string_view type;
  for (size_t i = 0; i < record.fields.size(); ++i) {
    const std::string_view value = record.fields[i].AsStringView();
    if (i < mapping.columns.size() && mapping.columns[i].target == T::kEntryType) type = value;
  }
  return type;
}

// A column of custom fields, a field a line: our own labels go back into the entry's fields, the
// other lines to the notes.
void AddCustomFields(std::string_view value, CLV_CsvImportItem& item, NotesBuilder& notes) {
  // A custom field that is one of our labels sets the entry's field; every other line goes to the
  // notes.
  size_t from = 0;
  while (from <= value.size()) {
    size_t end = value.find('\n', from);
    if (end == std::string_view::npos) end = value.size();
    std::string_view line = value.substr(from, end - from);
    // A CR left by CR LF line ends is dropped before the label is matched.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!TakeOwnLabel(line, item)) notes.AddLine(line);
    from = end + 1;
  }
}

// Maps one row; returns false with the reason when it is skipped.
bool MapRow(const CLV_CsvRecord& record, const CLV_CsvTable& table, const CLV_CsvMapping& mapping,
            CLV_CsvImportItem& item, std::string& reason) {
  item.line = record.line;
  NotesBuilder notes;
  std::string_view modified;
  std::string kindReason;
  // The kind is found before the columns are read, so a card or identity row is skipped whole.
  const RowKind kind = KindOf(EntryTypeOf(record, mapping), kindReason);
  if (kind == RowKind::kSkip) {
    reason = kindReason;
    return false;
  }
  // Stops at the shorter of the row and the mapping, so extra fields are ignored.
  for (size_t i = 0; i < record.fields.size() && i < mapping.columns.size(); ++i) {
    const CLV_CsvColumn& column = mapping.columns[i];
    const CLV_String& field = record.fields[i];
    const std::string_view value = field.AsStringView();
    // A note row keeps no user name, password or address.
    const bool login = kind == RowKind::kLogin;
    switch (column.target) {
      case T::kIgnore:
      case T::kEntryType:
        break;
      case T::kTitle:
        item.title = field;
        break;
      case T::kUserName:
        if (login) item.userName = field;
        break;
      case T::kPassword:
        if (login) item.password = field;
        break;
      case T::kURL: {
        if (!login) break;
        // Bitwarden joins several addresses of a login with commas.
        const size_t comma =
            mapping.format == CLV_CsvFormat::kBitwarden ? NextAddress(value) : std::string_view::npos;
        // With no second address, comma is npos and the whole value is kept.
        item.url = CLV_String(value.substr(0, comma));
        if (comma != std::string_view::npos)
          notes.AddLabelled("Other web addresses", value.substr(comma + 1));
        break;
      }
      case T::kNotes:
        notes.AddNotes(value);
        break;
      case T::kCategory:
        // A later category column replaces an earlier one.
        item.category =
            CLV_String(mapping.format == CLV_CsvFormat::kKeePassXC ? WithoutRootGroup(value) : value);
        break;
      case T::kModified:
        modified = value;
        break;
      case T::kLabelled:
        // A TOTP column is dropped for note rows; an empty label falls back to the column's header
        // text.
        if (login || column.label != "TOTP") {
          notes.AddLabelled(column.label.empty() ? table.header.fields[i].AsStringView() : column.label,
                            value);
        }
        break;
      case T::kCustomFields:
        AddCustomFields(value, item, notes);
        break;
    }
  }
  item.notes = notes.Build();
  // Runs on the built notes, so when labelled values were appended they form the last paragraph,
  // and the own labels before them stay in the notes.
  if (mapping.format == CLV_CsvFormat::kKeePassXC) TakeOwnLabelsFromNotes(item);
  // The title stays empty when the address is empty too.
  if (item.title.IsEmpty()) item.title = CLV_String(LVCsvHostOf(item.url.AsStringView()));
  // A date that is missing, unreadable, not after the shift, or above UINT32_MAX leaves modified
  // at 0.
  if (const std::optional<int64_t> seconds = LVCsvParseDate(modified);
      seconds && *seconds > CLV_PasswordData::kUnixEpochShift && *seconds <= UINT32_MAX) {
    item.modified = static_cast<uint32_t>(*seconds - CLV_PasswordData::kUnixEpochShift);
  }
  return true;
}

}  // namespace

std::string LVCsvHostOf(std::string_view url) {
  const size_t scheme = url.find("://");
  if (scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  url = url.substr(0, url.find_first_of("/?#"));
  // rfind takes the last '@', so user info containing '@' is removed whole.
  if (const size_t at = url.rfind('@'); at != std::string_view::npos) url.remove_prefix(at + 1);
  if (!url.empty() && url.front() == '[') {
    const size_t close = url.find(']');
    return std::string(url.substr(0, close == std::string_view::npos ? url.size() : close + 1));
  }
  return std::string(url.substr(0, url.find(':')));
}

std::optional<int64_t> LVCsvParseDate(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // Digits only: 1714564800000 is at least 10^11 and so is read as milliseconds, giving
  // 1714564800; a number too large for int64_t gives nullopt.
  if (text.find_first_not_of("0123456789") == std::string_view::npos) {
    int64_t number = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
    if (result.ec != std::errc()) return std::nullopt;
    return number >= 100000000000 ? number / 1000 : number;
  }
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  std::string_view rest = text;
  // A fixed layout, YYYY-MM-DD, then T or a space, then hh:mm:ss; the seconds cannot be left out.
  if (!ReadNumber(rest, 4, year) || !Expect(rest, "-") || !ReadNumber(rest, 2, month) || !Expect(rest, "-") ||
      !ReadNumber(rest, 2, day) || !Expect(rest, "T ") || !ReadNumber(rest, 2, hour) || !Expect(rest, ":") ||
      !ReadNumber(rest, 2, minute) || !Expect(rest, ":") || !ReadNumber(rest, 2, second)) {
    return std::nullopt;
  }
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
    return std::nullopt;
  // Fraction digits are skipped, not rounded.
  if (!rest.empty() && rest.front() == '.') {
    rest.remove_prefix(1);
    while (!rest.empty() && rest.front() >= '0' && rest.front() <= '9') rest.remove_prefix(1);
  }
  int64_t offset = 0;
  // No zone at all is read as UTC, the same as Z.
  if (rest == "Z" || rest.empty()) {
    rest = {};
  } else if (rest.front() == '+' || rest.front() == '-') {
    const int sign = rest.front() == '-' ? -1 : 1;
    rest.remove_prefix(1);
    int hours = 0, minutes = 0;
    if (!ReadNumber(rest, 2, hours)) return std::nullopt;
    if (!rest.empty() && rest.front() == ':') rest.remove_prefix(1);
    if (!ReadNumber(rest, 2, minutes) || !rest.empty()) return std::nullopt;
    offset = sign * (hours * 3600 + minutes * 60);
  } else {
    return std::nullopt;
  }
  const int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  // "1970-01-02T00:00:00Z" gives 1 day, or 86400 seconds.
  return days * 86400 + hour * 3600 + minute * 60 + second - offset;
}

CLV_CsvImportPlan LVPlanCsvImport(const CLV_CsvTable& table, const CLV_CsvMapping& mapping,
                                  const CLV_Document& document) {
  CLV_CsvImportPlan plan;
  std::unordered_multimap<size_t, const CLV_PasswordData*> existing;
  // Indexed over all the document's entries, not only the shown ones.
  for (const CLV_PasswordData* entry : document.AllEntries()) existing.emplace(HashOf(*entry), entry);
  std::unordered_multimap<size_t, size_t> planned;  // hash -> index into plan.items
  const size_t columns = table.header.fields.size();
  for (const CLV_CsvRecord& record : table.rows) {
    // Checked before anything else, so a short or long row is refused, not skipped.
    if (record.fields.size() != columns) {
      plan.refused.push_back({record.line, std::to_string(record.fields.size()) +
                                               " fields where the header line has " +
                                               std::to_string(columns)});
      continue;
    }
    if (AllEmpty(record.fields)) {
      plan.skipped.push_back({record.line, "an empty row"});
      continue;
    }
    CLV_CsvImportItem item;
    std::string reason;
    if (!MapRow(record, table, mapping, item, reason)) {
      plan.skipped.push_back({record.line, reason});
      continue;
    }
    // Measured on the finished notes, after labelled values are appended and own labels taken out.
    if (item.notes.Length() > kLVImportNotesLimit) {
      plan.refused.push_back(
          {record.line, "the notes are longer than " + std::to_string(kLVImportNotesLimit) + " bytes"});
      continue;
    }
    const size_t hash = HashOf(item);
    bool duplicate = false;
    // The wallet is checked before earlier rows; the first match found ends both loops, so each
    // duplicate is reported once.
    for (auto [it, end] = existing.equal_range(hash); it != end && !duplicate; ++it) {
      if (Equal(item, *it->second)) {
        plan.skipped.push_back({record.line, "equal to an entry already in the wallet"});
        duplicate = true;
      }
    }
    for (auto [it, end] = planned.equal_range(hash); it != end && !duplicate; ++it) {
      if (Equal(item, plan.items[it->second])) {
        plan.skipped.push_back(
            {record.line, "equal to the row of line " + std::to_string(plan.items[it->second].line)});
        duplicate = true;
      }
    }
    if (duplicate) continue;
    // An index is stored, not a pointer, because push_back may move the items.
    planned.emplace(hash, plan.items.size());
    plan.items.push_back(std::move(item));
  }
  return plan;
}

uint32_t LVApplyCsvImport(CLV_Document& document, const CLV_CsvImportPlan& plan) {
  // Every entry is built before any is added, so the document gains the entries only once all are
  // made.
  std::vector<CLV_Ref<CLV_PasswordData>> made;
  made.reserve(plan.items.size());
  for (const CLV_CsvImportItem& item : plan.items) {
    CLV_Ref<CLV_PasswordData> entry = LVMakeRef<CLV_PasswordData>(&document);
    entry->SetField(kLVFieldTitle, item.title);
    entry->SetField(kLVFieldCategory, item.category);
    entry->SetField(kLVFieldBrowser, item.browser);
    entry->SetField(kLVFieldURL, item.url);
    entry->SetField(kLVFieldUserName, item.userName);
    entry->SetField(kLVFieldUserNameLabel, item.userNameLabel);
    entry->SetField(kLVFieldPassword, item.password);
    entry->SetField(kLVFieldPasswordLabel, item.passwordLabel);
    entry->SetField(kLVFieldNotes, item.notes);
    // With 0 the entry keeps the date it was made with.
    if (item.modified != 0) entry->SetModified(item.modified);
    made.push_back(std::move(entry));
  }
  for (const CLV_Ref<CLV_PasswordData>& entry : made) document.AddEntry(entry.Get());
  return static_cast<uint32_t>(made.size());
}
