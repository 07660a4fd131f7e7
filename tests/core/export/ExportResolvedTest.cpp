// The user names and passwords the text and CSV exports write: resolved where they refer to
// other entries, and read where the entry keeps them where they refer to nothing.

#include <gtest/gtest.h>

#include <string>

#include "ExportEntries.h"
#include "export/CLV_ExportEntries.h"
#include "wallet/CLV_Document.h"
#include "wallet/CLV_EntryTitles.h"

namespace {

struct ResolvedCase {
  const char* stored;
  const char* written;
  bool readInPlace;  // the entry's own text, not a copy
};

TEST(ExportResolved, ReferencesResolvedAndPlainTextsReadWhereTheEntryKeepsThem) {
  const ResolvedCase cases[] = {
      {"plain", "plain", true},
      {"", "", true},
      {"colon: and ] alone", "colon: and ] alone", true},
      {"x[:Target:]y", "xTARGETy", false},
      {"[:Target:][:Target:]", "TARGETTARGET", false},
      {"[:Nobody:]", "[:Nobody:]", false},  // names no entry: left as it is
      {"[:Target", "[:Target", false},      // no end tag
      {"[:Loop:]", "[:Loop:]", true},       // through a loop: the text as stored
  };
  for (const bool userName : {true, false}) {
    for (const ResolvedCase& c : cases) {
      CLV_Document document;
      AddExportEntry(document, {"Target", "", "TARGET", "TARGET", "", "", "", "", ""});
      AddExportEntry(document, {"Loop", "", "[:Loop:]", "[:Loop:]", "", "", "", "", ""});
      const CLV_PasswordData* entry = AddExportEntry(
          document, {"Entry", "", userName ? c.stored : "", userName ? "" : c.stored, "", "", "", "", ""});
      const CLV_EntryTitles titles(document);
      CLV_String held("left over");
      const CLV_String& written = LVResolvedForExport(*entry, userName, titles, held);
      const CLV_String& own = userName ? entry->UserName() : entry->Password();
      SCOPED_TRACE(std::string(c.stored) + (userName ? " as user name" : " as password"));
      EXPECT_EQ(written.ToStdString(), c.written);
      EXPECT_EQ(&written == &own, c.readInPlace);
    }
  }
}

}  // namespace
