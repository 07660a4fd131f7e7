// A wallet whose file holds bytes between or after its entry records: the reader passes over
// them, so the tool warns that an entry may be missing and ends as for a damaged wallet; the same
// wallet with its records one after another is listed without a word.

#include <algorithm>
#include <string>
#include <vector>

#include "CliTestSupport.h"

namespace e2e {
namespace {

constexpr int kEntries = 50;  // records over some kilobytes, more than the tool reads ahead

// Where the record with the given number starts: its tag is "Pdat".
size_t RecordStart(const Bytes& bytes, int record) {
  const Bytes tag = {'P', 'd', 'a', 't'};
  auto at = bytes.begin();
  for (int i = 0; i <= record; ++i) {
    at = std::search(i == 0 ? at : at + 1, bytes.end(), tag.begin(), tag.end());
    if (at == bytes.end()) return bytes.size();
  }
  return static_cast<size_t>(at - bytes.begin());
}

class CliRecordLayout : public CliTest {};

TEST_F(CliRecordLayout, BytesBetweenOrAfterTheRecordsAreWarnedOf) {
  std::vector<std::vector<std::string>> entries;
  for (int i = 0; i < kEntries; ++i) entries.push_back({"Entry " + std::to_string(i), "user", "secret", ""});
  MakeWallet("wallet.lockvale4", "pw", entries);
  const Bytes whole = FileBytes("wallet.lockvale4");
  ASSERT_EQ(RecordStart(whole, kEntries), whole.size());
  const std::string warning = "bytes between entry records were skipped while reading";
  const Bytes junk = {'j', 'u', 'n', 'k', '!'};
  struct Case {
    const char* name;
    size_t junkAt;  // none: whole.size() + 1
  };
  const Case cases[] = {
      {"records one after another", whole.size() + 1},
      {"bytes after the first record", RecordStart(whole, 1)},
      {"bytes in the middle", RecordStart(whole, kEntries / 2)},
      {"bytes before the last record", RecordStart(whole, kEntries - 1)},
      {"bytes after the last record", whole.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = whole;
    const bool damaged = c.junkAt <= whole.size();
    if (damaged) bytes.insert(bytes.begin() + static_cast<ptrdiff_t>(c.junkAt), junk.begin(), junk.end());
    WriteFile("wallet.lockvale4", bytes);
    const RunResult listed = RunWith({"ls", PathOf("wallet.lockvale4")}, "pw\n");
    EXPECT_EQ(listed.exitCode, damaged ? kDamaged : kSuccess) << listed.err;
    EXPECT_EQ(listed.err.find(warning) != std::string::npos, damaged) << listed.err;
    EXPECT_NE(listed.out.find("Entry 0\t"), std::string::npos) << listed.out;
    EXPECT_EQ(FileBytes("wallet.lockvale4"), bytes);
  }
}

}  // namespace
}  // namespace e2e
