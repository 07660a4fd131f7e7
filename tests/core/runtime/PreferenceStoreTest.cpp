/*
 * Checks the preference functions of CLV_System against a reader and writer of the file format
 * that share no code with them, so layout, checksums and entry order are verified from outside.
 * The fixture points the store at a file in a temporary directory before each test and clears the
 * path afterward. Tests cover defaults for missing names and files, in-place updates, files from
 * the independent writer, version and truncation errors, whole files after a writer is killed
 * mid-write, and batches that defer writing until they end.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "runtime/CLV_System.h"
#include "support/ExceptionMatchers.h"
#include "support/TempDir.h"

namespace {

// An independent reader of the preference file: sized blocks with big-endian lengths; a version
// block holding little-endian 1; then name blocks (UTF-16LE with a zero unit) and value records
// (little-endian checksum, length, data). It checks every checksum the store writes.
struct PrefEntry {
  // Name without its terminating zero unit.
  std::u16string name;
  // Value bytes after the 8-byte checksum and length header.
  std::vector<uint8_t> data;
};

uint32_t BE32(const std::vector<uint8_t>& b, size_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}
uint32_t LE32(const uint8_t* b) {
  return b[0] | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
}

// Takes the record by value so zeroing the checksum field leaves the caller's bytes intact, then
// sums big-endian 16-bit words and folds carries back in. Example: data {5,0,0,0} gives words
// 0x0400 from the length and 0x0500 from the data, so the sum is 0x0900, which the writer stores
// as bytes 0x00 0x09.
uint16_t IndependentChecksum(std::vector<uint8_t> record) {
  record[0] = record[1] = record[2] = record[3] = 0;
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < record.size(); i += 2) sum += (uint32_t{record[i]} << 8) | record[i + 1];
  while (sum > 0xFFFF) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(sum);
}

std::vector<PrefEntry> ReadIndependently(const std::vector<uint8_t>& file) {
  std::vector<PrefEntry> entries;
  size_t at = 0;
  // Takes one length-prefixed block and advances at, throwing when the length or body runs past
  // the end.
  auto block = [&]() {
    if (at + 4 > file.size()) throw std::runtime_error("truncated length");
    const uint32_t n = BE32(file, at);
    at += 4;
    if (at + n > file.size()) throw std::runtime_error("truncated block");
    std::vector<uint8_t> bytes(file.begin() + static_cast<long>(at),
                               file.begin() + static_cast<long>(at + n));
    at += n;
    return bytes;
  };
  const auto version = block();
  if (version != std::vector<uint8_t>{1, 0, 0, 0}) throw std::runtime_error("bad version");
  // After the version, blocks come in name and record pairs until the file ends.
  while (at < file.size()) {
    const auto name = block();
    const auto record = block();
    // A name must be whole UTF-16LE units ending in a zero unit.
    if (name.size() < 2 || name.size() % 2 || name[name.size() - 1] || name[name.size() - 2])
      throw std::runtime_error("bad name");
    if (record.size() < 8 || LE32(record.data() + 4) != record.size() - 8)
      throw std::runtime_error("bad record");
    // The checksum sits in the low 16 bits of bytes 0 to 3, so bytes 2 and 3 must be zero.
    if ((LE32(record.data()) & 0xFFFF) != IndependentChecksum(record) || LE32(record.data()) > 0xFFFF)
      throw std::runtime_error("bad checksum");
    PrefEntry entry;
    // Stops before the terminator, decoding each unit low byte first.
    for (size_t i = 0; i + 2 < name.size(); i += 2)
      entry.name.push_back(static_cast<char16_t>(name[i] | (name[i + 1] << 8)));
    entry.data.assign(record.begin() + 8, record.end());
    entries.push_back(entry);
  }
  return entries;
}

// The independent writer: the same layout built by hand.
std::vector<uint8_t> WriteIndependently(const std::vector<PrefEntry>& entries) {
  std::vector<uint8_t> out;
  auto block = [&](const std::vector<uint8_t>& bytes) {
    const uint32_t n = static_cast<uint32_t>(bytes.size());
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(n >> s));
    out.insert(out.end(), bytes.begin(), bytes.end());
  };
  block({1, 0, 0, 0});
  for (const auto& e : entries) {
    std::vector<uint8_t> name;
    for (char16_t c : e.name) {
      name.push_back(static_cast<uint8_t>(c & 0xFF));
      name.push_back(static_cast<uint8_t>(c >> 8));
    }
    name.push_back(0);
    name.push_back(0);
    // Checksum in bytes 0 to 3, filled in last; data length little-endian in bytes 4 to 7.
    std::vector<uint8_t> record(8, 0);
    const uint32_t n = static_cast<uint32_t>(e.data.size());
    for (int i = 0; i < 4; ++i) record[4 + i] = static_cast<uint8_t>(n >> (8 * i));
    record.insert(record.end(), e.data.begin(), e.data.end());
    // Computed while bytes 0 to 3 are still zero, then stored low byte first; bytes 2 and 3 stay
    // zero.
    const uint16_t sum = IndependentChecksum(record);
    record[0] = static_cast<uint8_t>(sum & 0xFF);
    record[1] = static_cast<uint8_t>(sum >> 8);
    block(name);
    block(record);
  }
  return out;
}

class PreferenceStore : public ::testing::Test {
 protected:
  void SetUp() override { CLV_System::SetPreferenceFile(dir_ / "pdata"); }
  // Resets the store to an empty path so the next test does not start with this test's file.
  void TearDown() override { CLV_System::SetPreferenceFile({}); }
  std::filesystem::path File() const { return dir_ / "pdata"; }
  TempDir dir_;
};

TEST_F(PreferenceStore, MissingFileGivesDefaultsAndTheFirstSetCreatesIt) {
  EXPECT_EQ(CLV_System::GetPreferenceInt(u"ABCD", 7), 7);
  EXPECT_EQ(CLV_System::GetPreferenceString(u"TEXT", u"fallback", 64), u"fallback");
  CLV_MemoryBlock data;
  EXPECT_FALSE(CLV_System::GetPreferenceData(u"DATA", data));

  CLV_System::SetPreferenceInt(u"ABCD", 5);
  const auto bytes = ReadFileBytes(File());
  // Version block, name block "ABCD"+0, value record with the integer 5.
  EXPECT_EQ(bytes.size(), 8u + 4 + 10 + 4 + 12);
  const auto entries = ReadIndependently(bytes);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, u"ABCD");
  EXPECT_EQ(entries[0].data, (std::vector<uint8_t>{5, 0, 0, 0}));
  EXPECT_EQ(CLV_System::GetPreferenceInt(u"ABCD", 0), 5);
  EXPECT_EQ(CLV_System::GetPreferenceInt(u"WXYZ", 7), 7);

  CLV_System::SetPreferenceInt(u"ABCD", 6);
  // Overwriting with a value of the same size leaves the file length unchanged.
  EXPECT_EQ(ReadFileBytes(File()).size(), bytes.size());
  EXPECT_EQ(CLV_System::GetPreferenceInt(u"ABCD", 0), 6);
}

TEST_F(PreferenceStore, ChangedEntriesKeepTheirPlace) {
  CLV_System::SetPreferenceInt(u"A", -1);
  CLV_System::SetPreferenceString(u"B", u"grüß");
  CLV_MemoryBlock blob("\x00\x01\x02", 3);
  CLV_System::SetPreferenceData(u"C", blob);
  // The longer string replaces B in its second slot rather than moving to the end.
  CLV_System::SetPreferenceString(u"B", u"a much longer text than before");
  CLV_System::SetPreferenceInt(u"D", 4);
  const auto entries = ReadIndependently(ReadFileBytes(File()));
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].name, u"A");
  EXPECT_EQ(entries[1].name, u"B");
  EXPECT_EQ(std::string(entries[1].data.begin(), entries[1].data.end()), "a much longer text than before");
  EXPECT_EQ(entries[2].name, u"C");
  EXPECT_EQ(entries[3].name, u"D");
  EXPECT_EQ(CLV_System::GetPreferenceInt(u"A", 0), -1);
  CLV_MemoryBlock read;
  ASSERT_TRUE(CLV_System::GetPreferenceData(u"C", read));
  EXPECT_EQ(read.Compare(blob), 0);
  // Names match exactly, code unit by code unit.
  EXPECT_EQ(CLV_System::GetPreferenceInt(u"a", 99), 99);
  // Strings are cut to the caller's buffer, terminator included.
  EXPECT_EQ(CLV_System::GetPreferenceString(u"B", u"", 7), u"a much");
}

TEST_F(PreferenceStore, ReadsFilesWrittenByAnotherImplementation) {
  const std::vector<PrefEntry> written = {
      {u"PWGT", {2, 0, 0, 0}},
      {u"Name", {'h', 0xC3, 0xA9}},
      {u"Empty", {}},
  };
  WriteFileBytes(File(), WriteIndependently(written));
  EXPECT_EQ(CLV_System::GetPreferenceInt(u"PWGT", 0), 2);
  // The bytes 'h', 0xC3, 0xA9 come back as "hé", so string values are read as UTF-8.
  EXPECT_EQ(CLV_System::GetPreferenceString(u"Name", u"", 100), u"hé");
  CLV_MemoryBlock empty("x", 1);
  // A present but empty value returns true and empties the block it is given.
  EXPECT_TRUE(CLV_System::GetPreferenceData(u"Empty", empty));
  EXPECT_TRUE(empty.IsEmpty());
  // Setting an existing name replaces it in place: Name stays second, now holding 3, and Empty
  // still follows.
  CLV_System::SetPreferenceInt(u"Name", 3);
  const auto after = ReadIndependently(ReadFileBytes(File()));
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[1].name, u"Name");
  EXPECT_EQ(after[1].data, (std::vector<uint8_t>{3, 0, 0, 0}));
  EXPECT_EQ(after[2].name, u"Empty");
}

TEST_F(PreferenceStore, ShortAndEmptyIntegerValuesReadAsZeroPadded) {
  WriteFileBytes(File(), WriteIndependently({{u"Empty", {}}, {u"One", {5}}, {u"Three", {1, 2, 3}}}));
  // Missing high bytes read as zero: no bytes give 0, not the default 7, and {1, 2, 3} give
  // 0x030201.
  EXPECT_EQ(CLV_System::GetPreferenceInt(u"Empty", 7), 0);
  EXPECT_EQ(CLV_System::GetPreferenceInt(u"One", 7), 5);
  EXPECT_EQ(CLV_System::GetPreferenceInt(u"Three", 7), 0x030201);
}

TEST_F(PreferenceStore, WrongVersionAndDamageAreReported) {
  // A version block of length 4 holding 2 instead of 1.
  WriteFileBytes(File(), {0, 0, 0, 4, 2, 0, 0, 0});
  EXPECT_LV_THROW(CLV_System::GetPreferenceInt(u"X", 0), "Invalid pref file version", "ScanStreamToName");
  // Setting also throws before writing, so the file keeps its 8 bytes.
  EXPECT_LV_THROW(CLV_System::SetPreferenceInt(u"X", 1), "Invalid pref file version", "ScanStreamToName");
  EXPECT_EQ(ReadFileBytes(File()).size(), 8u);  // untouched

  auto good = WriteIndependently({{u"A", {1, 0, 0, 0}}});
  // Cutting 3 bytes off the last record leaves a length that runs past the end.
  good.resize(good.size() - 3);
  WriteFileBytes(File(), good);
  EXPECT_LV_THROW(CLV_System::GetPreferenceInt(u"B", 0), "ReadData out of range.", "CLV_Stream::ReadData");
  // An empty file holds nothing.
  WriteFileBytes(File(), {});
  EXPECT_EQ(CLV_System::GetPreferenceInt(u"A", 3), 3);
}

TEST_F(PreferenceStore, KillingAWriterNeverLeavesADamagedFile) {
  CLV_System::SetPreferenceInt(u"First", 1);
  for (int round = 0; round < 6; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Rewrite a large value over and over until killed.
      for (uint32_t i = 0;; ++i) {
        CLV_MemoryBlock big(200000 + (i % 7) * 1000);
        // Every byte of one write carries the same value, so a Big value mixing two writes would
        // show.
        std::memset(big.Bytes(), static_cast<int>(i), big.Length());
        CLV_System::SetPreferenceData(u"Big", big);
        CLV_System::SetPreferenceInt(u"Counter", static_cast<int32_t>(i));
      }
    }
    // Waits 30, 47, 64, 81, 98 then 115 ms, spreading the kills over different points of a write.
    std::this_thread::sleep_for(std::chrono::milliseconds(30 + 17 * round));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The file must still parse with every checksum matching, keep First in front, and hold Big
    // from a single write.
    const auto entries = ReadIndependently(ReadFileBytes(File()));
    ASSERT_GE(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, u"First");
    for (const auto& e : entries) {
      if (e.name == u"Big") {
        EXPECT_TRUE(std::all_of(e.data.begin(), e.data.end(), [&](uint8_t b) { return b == e.data[0]; }));
      }
    }
  }
  // No temporary files are left behind by completed writes of this process.
  CLV_System::SetPreferenceInt(u"Last", 1);
  size_t others = 0;
  // Counts every directory entry other than the preference file; six rounds allow at most one
  // leftover per killed child.
  for (const auto& item : std::filesystem::directory_iterator(dir_.Path())) others += item.path() != File();
  // A killed writer may leave its unfinished temporary file; the wallet file itself is whole.
  EXPECT_LE(others, 6u);
}

}  // namespace

namespace {

TEST_F(PreferenceStore, ABatchWritesTheSameBytesAsSingleUpdates) {
  // A is set twice, so the batch must end up with only the last value, as single updates do.
  auto apply = [] {
    CLV_System::SetPreferenceInt(u"A", 1);
    CLV_System::SetPreferenceString(u"B", u"two");
    CLV_System::SetPreferenceInt(u"A", 3);
    EXPECT_EQ(CLV_System::GetPreferenceInt(u"A", 0), 3);
  };
  CLV_System::SetPreferenceInt(u"Existing", 9);
  const auto start = ReadFileBytes(File());
  apply();
  const auto single = ReadFileBytes(File());
  // Restores the starting bytes so the batched run begins from the same file.
  WriteFileBytes(File(), start);
  {
    CLV_PreferenceBatch batch;
    apply();
    EXPECT_EQ(ReadFileBytes(File()), start);  // nothing written until the batch ends
  }
  EXPECT_EQ(ReadFileBytes(File()), single);
}

// Another thread's update while a batch is open waits for the batch to end: done at once, the
// batch would write its older copy of the file over it.
TEST_F(PreferenceStore, AnUpdateOfAnotherThreadDuringABatchIsKept) {
  CLV_System::SetPreferenceInt(u"Sources", 1);
  std::future<void> other;
  {
    CLV_PreferenceBatch batch;
    CLV_System::SetPreferenceInt(u"Settings", 2);
    // Runs while this thread's batch is still open; wait_for only gives it time, and its result is
    // ignored.
    other = std::async(std::launch::async, [] { CLV_System::SetPreferenceInt(u"Sources", 3); });
    // Give the other thread the time it would need to write the file were it not held back.
    other.wait_for(std::chrono::milliseconds(300));
  }
  // Waits, after the batch has ended, for the other update to finish, rethrowing anything it
  // raised.
  other.get();
  EXPECT_EQ(CLV_System::GetPreferenceInt(u"Settings", 0), 2);
  EXPECT_EQ(CLV_System::GetPreferenceInt(u"Sources", 0), 3);
}

// A batch that changes nothing leaves the file alone, and a failing update in it writes nothing.
TEST_F(PreferenceStore, ABatchWithoutChangesWritesNothing) {
  CLV_System::SetPreferenceInt(u"A", 1);
  const auto before = std::filesystem::last_write_time(File());
  // A file written anew under the same name gets a different inode, and last_write_time catches a
  // write in place.
  const auto inode = [&] {
    struct stat info {};
    ::stat(File().c_str(), &info);
    return info.st_ino;
  };
  const ino_t original = inode();
  { CLV_PreferenceBatch batch; }
  EXPECT_EQ(inode(), original);
  EXPECT_EQ(std::filesystem::last_write_time(File()), before);

  WriteFileBytes(File(), {0, 0, 0, 4, 2, 0, 0, 0});
  const ino_t damaged = inode();
  {
    CLV_PreferenceBatch batch;
    EXPECT_LV_THROW(CLV_System::SetPreferenceInt(u"X", 1), "Invalid pref file version", "ScanStreamToName");
  }
  // Ending the batch after the failed update wrote nothing: same inode, still the 8 damaged bytes.
  EXPECT_EQ(inode(), damaged);
  EXPECT_EQ(ReadFileBytes(File()).size(), 8u);
}

}  // namespace
