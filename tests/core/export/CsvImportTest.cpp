// The CSV import: presets found by their header lines, each preset's mapping onto entries, the
// user's --map, refused and skipped rows, duplicates, and the export read back.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ExportEntries.h"
#include "export/CLV_CsvExport.h"
#include "export/CLV_CsvImport.h"
#include "wallet/CLV_Document.h"

// Compares all nine fields, so that EXPECT_EQ can check a whole entry at once; the operator<<
// below lets a failure print both sides.
inline bool operator==(const ExportFields& a, const ExportFields& b) {
  return a.title == b.title && a.url == b.url && a.userName == b.userName && a.password == b.password &&
         a.notes == b.notes && a.category == b.category && a.browser == b.browser &&
         a.userNameLabel == b.userNameLabel && a.passwordLabel == b.passwordLabel;
}

inline std::ostream& operator<<(std::ostream& out, const ExportFields& f) {
  return out << "{title=" << f.title << " url=" << f.url << " user=" << f.userName
             << " password=" << f.password << " notes=[" << f.notes << "] category=" << f.category
             << " browser=" << f.browser << " labels=" << f.userNameLabel << "/" << f.passwordLabel << "}";
}

namespace {

// Reads bytes into a table through a descriptor, as the tool reads a file. The write end is closed
// before reading so that the reader meets the end of input after the last byte, and any read error
// is thrown with its text.
CLV_CsvTable Table(const std::string& bytes) {
  int ends[2];
  if (::pipe(ends) != 0) throw std::runtime_error("pipe");
  // Small inputs fit the pipe's buffer, so no second thread is needed.
  if (::write(ends[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    throw std::runtime_error("write");
  ::close(ends[1]);
  CLV_CsvTable table;
  const CLV_CsvError error = LVReadCsv(ends[0], table);
  ::close(ends[0]);
  if (error.problem != CLV_CsvProblem::kNone) throw std::runtime_error(LVCsvErrorText(error));
  return table;
}

// Both overloads copy the nine fields into ExportFields in one order, so a planned item and a
// stored entry compare against the same expected literals.
ExportFields FieldsOf(const CLV_CsvImportItem& item) {
  return {item.title.ToStdString(),    item.url.ToStdString(),           item.userName.ToStdString(),
          item.password.ToStdString(), item.notes.ToStdString(),         item.category.ToStdString(),
          item.browser.ToStdString(),  item.userNameLabel.ToStdString(), item.passwordLabel.ToStdString()};
}

ExportFields FieldsOf(const CLV_PasswordData& entry) {
  return {entry.Title().ToStdString(),        entry.URL().ToStdString(),
          entry.UserName().ToStdString(),     entry.Password().ToStdString(),
          entry.Notes().ToStdString(),        entry.Category().ToStdString(),
          entry.Browser().ToStdString(),      entry.UserNameLabel().ToStdString(),
          entry.PasswordLabel().ToStdString()};
}

// Runs the chain used without --map: it detects the format from the header line, lets that preset
// map the columns, and plans the rows against the document, which is how duplicates of its entries
// are found. The optional pointer receives the detected format.
CLV_CsvImportPlan Plan(const std::string& bytes, const CLV_Document& document,
                       CLV_CsvFormat* detected = nullptr) {
  const CLV_CsvTable table = Table(bytes);
  const CLV_CsvFormat format = LVDetectCsvFormat(table.header.fields);
  if (detected != nullptr) *detected = format;
  const std::optional<CLV_CsvMapping> mapping = LVPresetMapping(format, table.header.fields);
  if (!mapping) throw std::runtime_error("no preset fits");
  return LVPlanCsvImport(table, *mapping, document);
}

// Matching ignores case, quoting, order and spaces around a name. A header that fits no preset
// exactly falls to kGeneric: "user" is not "username", and url, username and password with no name
// column is not kChromium.
TEST(CsvPresets, FoundByTheHeaderLineInAnyCaseAndOrder) {
  struct Case {
    std::string header;
    CLV_CsvFormat format;
  };
  const std::vector<Case> cases = {
      {"name,url,username,password,note", CLV_CsvFormat::kChromium},
      {"name,url,username,password", CLV_CsvFormat::kChromium},
      {"url,username,password,httpRealm,formActionOrigin,guid,timeCreated,timeLastUsed,timePasswordChanged",
       CLV_CsvFormat::kFirefox},
      {"\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\",\"Icon\",\"Last "
       "Modified\",\"Created\"",
       CLV_CsvFormat::kKeePassXC},
      {"group,title,username,password,url,notes", CLV_CsvFormat::kKeePassXC},
      {"folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,login_password,login_totp",
       CLV_CsvFormat::kBitwarden},
      {"PASSWORD, Username ,URL,Name", CLV_CsvFormat::kChromium},
      {"name,url,user,password", CLV_CsvFormat::kGeneric},
      {"Title,Login,Secret", CLV_CsvFormat::kGeneric},
      {"url,username,password", CLV_CsvFormat::kGeneric},
  };
  for (const Case& c : cases) {
    // The appended line break makes the header a complete line; detection needs no data rows.
    EXPECT_EQ(LVDetectCsvFormat(Table(c.header + "\n").header.fields), c.format) << c.header;
  }
}

TEST(CsvPresets, EachPresetMapsItsColumnsOntoAnEntry) {
  struct Case {
    const char* name;
    std::string csv;
    CLV_CsvFormat format;
    ExportFields entry;
    uint32_t modifiedUnix;  // 0: none given
  };
  // Quoted commas and doubled quotes are undone. Without a name, the title is the host, with user,
  // port, path and query dropped. Firefox's realm and form origin go to the notes, and its
  // millisecond 1700000000123 becomes 1700000000 seconds. KeePassXC's "Root/Mail/Work" becomes
  // category "Mail/Work", and its TOTP joins the notes after a blank line.
  const std::vector<Case> cases = {
      {"chromium",
       "name,url,username,password,note\n\"Mail, "
       "work\",https://mail.example.org/,ann,\"p,\"\"w\",\"two\nlines\"\n",
       CLV_CsvFormat::kChromium,
       {"Mail, work", "https://mail.example.org/", "ann", "p,\"w", "two\nlines", "", "", "", ""},
       0},
      {"chromium without a name: the host",
       "name,url,username,password,note\n,https://bob@shop.example.com:8443/cart?x=1,bob,pw,\n",
       CLV_CsvFormat::kChromium,
       {"shop.example.com", "https://bob@shop.example.com:8443/cart?x=1", "bob", "pw", "", "", "", "", ""},
       0},
      {"firefox",
       "url,username,password,httpRealm,formActionOrigin,guid,timeCreated,timeLastUsed,timePasswordChanged\n"
       "https://intranet.example.net,carol,s3cret,Staff "
       "only,https://intranet.example.net,{1-2},1600000000000,"
       "1600000001000,1700000000123\n",
       CLV_CsvFormat::kFirefox,
       {"intranet.example.net", "https://intranet.example.net", "carol", "s3cret",
        "HTTP realm: Staff only\nForm action: https://intranet.example.net", "", "", "", ""},
       1700000000},
      {"keepassxc",
       "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\",\"Icon\",\"Last "
       "Modified\",\"Created\"\n"
       "\"Root/Mail/Work\",\"Post\",\"dave\",\"pw\",\"https://post.example\",\"keep\r\nthis\",\"otpauth://"
       "totp/x?secret=AB\","
       "\"0\",\"2021-03-04T05:06:07Z\",\"2020-01-01T00:00:00Z\"\n",
       CLV_CsvFormat::kKeePassXC,
       {"Post", "https://post.example", "dave", "pw", "keep\r\nthis\n\nTOTP: otpauth://totp/x?secret=AB",
        "Mail/Work", "", "", ""},
       1614834367},
      {"keepassxc root group, our own labels read back",
       "Group,Title,Username,Password,URL,Notes,TOTP,Icon,Last Modified,Created\n"
       "Root,Bank,erin,pw,,\"note\n\nBrowser: Firefox\nUser-name label: Card\nPassword label: PIN\",,0,,\n",
       CLV_CsvFormat::kKeePassXC,
       {"Bank", "", "erin", "pw", "note", "", "Firefox", "Card", "PIN"},
       0},
      {"bitwarden login",
       "folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,login_password,login_totp\n"
       "Shops,1,login,Shop,n,\"Browser: Chrome\nPIN: "
       "1234\",0,\"https://a.example,https://b.example\",fay,pw,JBSWY3DP\n",
       CLV_CsvFormat::kBitwarden,
       {"Shop", "https://a.example", "fay", "pw",
        "n\n\nPIN: 1234\nOther web addresses: https://b.example\nTOTP: JBSWY3DP", "Shops", "Chrome", "", ""},
       0},
      {"bitwarden secure note",
       "folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,login_password,login_totp\n"
       ",,note,Alarm code,\"4711\nback door\",,0,,,,\n",
       CLV_CsvFormat::kBitwarden,
       {"Alarm code", "", "", "", "4711\nback door", "", "", "", ""},
       0},
      {"unknown columns of a preset go to the notes",
       "name,url,username,password,note,Extra\nA,,u,p,n,more\n",
       CLV_CsvFormat::kChromium,
       {"A", "", "u", "p", "n\n\nExtra: more", "", "", "", ""},
       0},
  };
  // The Browser and label lines at the end of KeePassXC notes become fields again. In Bitwarden,
  // the first web address is the URL and the rest go to the notes, "Browser" becomes the browser
  // while "PIN" stays in the notes, and a secure note keeps only title and notes.
  for (const Case& c : cases) {
    CLV_Document document;
    CLV_CsvFormat format = CLV_CsvFormat::kAuto;
    const CLV_CsvImportPlan plan = Plan(c.csv, document, &format);
    EXPECT_EQ(format, c.format) << c.name;
    ASSERT_EQ(plan.items.size(), 1u) << c.name;
    EXPECT_EQ(FieldsOf(plan.items[0]), c.entry) << c.name;
    // A modified time is held as Unix seconds minus kUnixEpochShift; 0 means the row gave none and
    // is expected unshifted.
    EXPECT_EQ(plan.items[0].modified,
              c.modifiedUnix == 0 ? 0 : c.modifiedUnix - CLV_PasswordData::kUnixEpochShift)
        << c.name;
    EXPECT_EQ(plan.items[0].line, 2u) << c.name;
  }
}

TEST(CsvImport, RowsRefusedAndSkippedWithTheirLinesAndNothingChangedUntilApplied) {
  CLV_Document document;
  AddExportEntry(document, {"Old", "https://old.example", "u", "p", "", "", "", "", ""});
  const std::string csv =
      "folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,login_password,login_totp\n"
      ",,login,Old,,,0,https://old.example,u,p,\n"          // 2: already in the wallet
      ",,login,New,\"a\nb\",,0,https://new.example,v,q,\n"  // 3-4: added
      ",,card,Visa,,,0,,,,\n"                               // 5: card
      ",,login,Short,row\n"                                 // 6: too few fields
      ",,identity,Me,,,0,,,,\n"                             // 7: identity
      ",,login,New,\"a\nb\",,0,https://new.example,v,q,\n"  // 8-9: repeats line 3
      ",,,,,,,,,,\n"                                        // 10: empty
      ",,login,Long,\"" +
      std::string(kLVImportNotesLimit + 1, 'n') +
      "\",,0,,,,\n"                    // 11: notes too long
      ",,login,Wide,,,0,,,,,extra\n";  // 12: too many fields
  const CLV_CsvImportPlan plan = Plan(csv, document);
  ASSERT_EQ(plan.items.size(), 1u);
  EXPECT_EQ(plan.items[0].title.ToStdString(), "New");
  EXPECT_EQ(plan.items[0].line, 3u);
  std::vector<std::pair<uint32_t, std::string>> skipped, refused;
  for (const auto& s : plan.skipped) skipped.emplace_back(s.line, s.reason);
  for (const auto& r : plan.refused) refused.emplace_back(r.line, r.reason);
  const std::vector<std::pair<uint32_t, std::string>> expectedSkipped = {
      {2, "equal to an entry already in the wallet"},
      {5, "a payment card: cards are not imported"},
      {7, "an identity: identities are not imported"},
      {8, "equal to the row of line 3"},
      {10, "an empty row"}};
  const std::vector<std::pair<uint32_t, std::string>> expectedRefused = {
      {6, "5 fields where the header line has 11"},
      {11, "the notes are longer than 32767 bytes"},
      {12, "12 fields where the header line has 11"}};
  EXPECT_EQ(skipped, expectedSkipped);
  EXPECT_EQ(refused, expectedRefused);
  // Planning alone leaves the document unchanged; only LVApplyCsvImport adds entries.
  EXPECT_EQ(document.AllEntries().Count(), 1u);

  // Apply returns the number of entries added, here the one New row.
  EXPECT_EQ(LVApplyCsvImport(document, plan), 1u);
  ASSERT_EQ(document.AllEntries().Count(), 2u);
  // The added entry gets a UUID, as these rows carry none.
  EXPECT_FALSE(document.AllEntries()[1]->UUID().IsEmpty());
  const ExportFields added{"New", "https://new.example", "v", "q", "a\nb", "", "", "", ""};
  EXPECT_EQ(FieldsOf(*document.AllEntries()[1]), added);
  // The same file again adds nothing.
  EXPECT_TRUE(Plan(csv, document).items.empty());
}

// A map names columns by 1-based number or by header name in any case ("where" finds "Where").
// Notes may be given twice and are joined with a blank line. Modified reads a date with an offset:
// 14:00 at +02:00 is 12:00 UTC, 1714564800.
TEST(CsvImport, TheUsersMapByNumberOrHeaderName) {
  const CLV_CsvTable table = Table(
      "Site,Login,Secret,Where,Info,More,Changed\nS,l,s,https://w.example,i,m,2024-05-01T14:00:00+02:00\n");
  std::string error;
  const auto mapping = LVParseCsvMap("title=1,user=Login,password=3,url=where,notes=5,notes=More,modified=7",
                                     table.header.fields, error);
  ASSERT_TRUE(mapping) << error;
  CLV_Document document;
  const CLV_CsvImportPlan plan = LVPlanCsvImport(table, *mapping, document);
  ASSERT_EQ(plan.items.size(), 1u);
  const ExportFields expected{"S", "https://w.example", "l", "s", "i\n\nm", "", "", "", ""};
  EXPECT_EQ(FieldsOf(plan.items[0]), expected);
  EXPECT_EQ(plan.items[0].modified + CLV_PasswordData::kUnixEpochShift, 1714564800u);

  struct Bad {
    const char* map;
    const char* error;
  };
  // The refusals cover columns outside 1 to 7, a name in no header, an unknown key (answered with
  // the known ones), a key or a column used twice, and a part without '='. Only notes may repeat,
  // as the map above shows.
  const std::vector<Bad> bad = {
      {"title=8", "title=8: the file has columns 1 to 7"},
      {"title=0", "title=0: the file has columns 1 to 7"},
      {"title=Nowhere", "title=Nowhere: no column of the header line has that name"},
      {"name=1", "unknown key \"name\" (title, user, password, url, notes, category, modified)"},
      {"title=1,title=2", "title is given twice"},
      {"title=1,user=1", "column 1 is given twice"},
      {"title", "\"title\" is not KEY=COLUMN"},
  };
  for (const Bad& b : bad) {
    // Cleared so that each comparison sees only the message of its own call.
    error.clear();
    EXPECT_FALSE(LVParseCsvMap(b.map, table.header.fields, error)) << b.map;
    EXPECT_EQ(error, b.error) << b.map;
  }
}

TEST(CsvImport, DatesOfTheExports) {
  // Each accepted form is 2021-03-04 05:06:07 UTC. A space with no zone counts as UTC, fractions
  // are dropped, and offsets with or without a colon are moved back (07:06:07+02:00 is 05:06:07Z).
  // Thirteen digits are milliseconds. Words, month 13 and an unknown zone letter give no date.
  const std::vector<std::pair<std::string, std::optional<int64_t>>> cases = {
      {"2021-03-04T05:06:07Z", 1614834367},
      {"2021-03-04 05:06:07", 1614834367},
      {"2021-03-04T05:06:07.123Z", 1614834367},
      {"2021-03-04T07:06:07+02:00", 1614834367},
      {"2021-03-04T04:06:07-0100", 1614834367},
      {"1614834367", 1614834367},
      {"1614834367123", 1614834367},
      {"", std::nullopt},
      {"yesterday", std::nullopt},
      {"2021-13-04T05:06:07Z", std::nullopt},
      {"2021-03-04T05:06:07Q", std::nullopt},
  };
  for (const auto& [text, seconds] : cases) EXPECT_EQ(LVCsvParseDate(text), seconds) << text;
}

// The export, read back by the import in both layouts: every field of every entry comes back,
// quotes, commas and line breaks included, and the categories travel as groups or folders.
TEST(CsvExport, ReadsBackWithEveryFieldInBothLayouts) {
  CLV_Document document;
  // The entries carry what CSV must escape: quotes, commas, CR LF, notes ending in blank lines, a
  // category with a slash, a browser and both labels. One entry has only a title, and one has no
  // title.
  const std::vector<ExportFields> entries = {
      {"Quote \"q\", comma", "https://a.example/?x=1,2", "ann", "p\"w,\r\nx", "line 1\r\nline 2\n\n",
       "Mail/Work", "Firefox", "Customer no.", "PIN"},
      {"Plain", "", "", "", "", "", "", "", ""},
      {"", "https://host-only.example/path", "u", "p", "n", "Bank", "", "", ""},
  };
  // Every entry gets stored time 600000000, which the check below expects back only from
  // KeePassXC, the layout with a Last Modified column.
  for (const ExportFields& e : entries) AddExportEntry(document, e)->SetModified(600000000);
  for (const CLV_CsvExportLayout layout :
       {CLV_CsvExportLayout::kKeePassXC, CLV_CsvExportLayout::kBitwarden}) {
    CLV_String text;
    LVExportCsv(document, {layout, false}, text);
    CLV_Document fresh;
    CLV_CsvFormat format = CLV_CsvFormat::kAuto;
    // A fresh document, so no row can be skipped as equal to an entry already in the wallet.
    const CLV_CsvImportPlan plan = Plan(text.ToStdString(), fresh, &format);
    EXPECT_EQ(format, layout == CLV_CsvExportLayout::kKeePassXC ? CLV_CsvFormat::kKeePassXC
                                                                : CLV_CsvFormat::kBitwarden);
    EXPECT_TRUE(plan.refused.empty() && plan.skipped.empty());
    ASSERT_EQ(plan.items.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      ExportFields expected = entries[i];
      // An entry without a title comes back titled with its URL's host, as in the Chromium case
      // without a name.
      if (expected.title.empty()) expected.title = "host-only.example";
      EXPECT_EQ(FieldsOf(plan.items[i]), expected) << "entry " << i;
      if (layout == CLV_CsvExportLayout::kKeePassXC) {
        EXPECT_EQ(plan.items[i].modified, 600000000u);
      }
    }
  }
}

// Ref's user name is a whole reference, and its password has one inside other text. Resolved, they
// take Target's user name and password, "real" and "xsecrety"; kept, the text is written as it
// stands.
TEST(CsvExport, TheBytesOfAKeePassXCRowAndReferencesResolvedOrKept) {
  CLV_Document document;
  AddExportEntry(document, {"Target", "", "real", "secret", "", "", "", "", ""});
  // Stored time 1 is written as 2001-01-01T00:00:01Z, so stored times count seconds from the start
  // of 2001 UTC. Category Shop becomes group "Root/Shop", the reverse of the import dropping Root.
  AddExportEntry(document, {"Ref", "", "[:Target:]", "x[:Target:]y", "", "Shop", "", "", ""})->SetModified(1);
  CLV_String text;
  LVExportCsv(document, {CLV_CsvExportLayout::kKeePassXC, false}, text);
  // Every field of this layout is quoted, the header included, and every row ends in CR LF.
  const std::string header =
      "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\",\"Icon\",\"Last "
      "Modified\",\"Created\"\r\n";
  const std::string resolved =
      "\"Root/Shop\",\"Ref\",\"real\",\"xsecrety\",\"\",\"\",\"\",\"0\",\"2001-01-01T00:00:01Z\",\"\"\r\n";
  const std::string kept =
      "\"Root/"
      "Shop\",\"Ref\",\"[:Target:]\",\"x[:Target:]y\",\"\",\"\",\"\",\"0\",\"2001-01-01T00:00:01Z\",\"\"\r\n";
  ASSERT_EQ(text.ToStdString().substr(0, header.size()), header);
  EXPECT_NE(text.ToStdString().find(resolved), std::string::npos) << text.ToStdString();
  LVExportCsv(document, {CLV_CsvExportLayout::kKeePassXC, true}, text);
  EXPECT_NE(text.ToStdString().find(kept), std::string::npos) << text.ToStdString();
}

}  // namespace
