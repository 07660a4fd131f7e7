// Wallet files made to cost memory with damaged records by the hundred thousand. The reader
// counts every damaged record but keeps entries only in proportion to what the file really
// holds. The memory checks run in a child process whose address space may grow by no more than
// twice the file's size. (Files that are no wallet at all: CLV_WalletFileTest.)

#include <cstdint>
#include <string>
#include <vector>

#include "WalletTestSupport.h"
#include "support/AddressSpace.h"
#include "support/IndependentWallet.h"
#include "wallet/CLV_Document.h"

namespace {

using lvtest::ByteWriter;
using lvtest::RecordFields;

constexpr const char* kPassword = "pw";

// How a damaged record is made.
enum class Damage {
  kEmptyRecord,  // a tag and a length of 0: the least a record can be (8 bytes)
  kCutAfterUUID  // version 4 and a one-letter UUID, then nothing (17 bytes); the UUID is read
};

std::vector<uint8_t> DamagedRecord(Damage damage) {
  ByteWriter body;
  if (damage == Damage::kCutAfterUUID) body.U32(4).Str("A");
  return ByteWriter().Tag("Pdat").Data(body.bytes).bytes;
}

std::vector<uint8_t> IntactRecord(int i) {
  RecordFields f;
  f.title = "Intact " + std::to_string(i);
  f.uuid = "0A1B2C3D-0000-4000-8000-0000000000" + std::to_string(10 + i);
  return ByteWriter().Tag("Pdat").Data(lvtest::Record(f, kPassword)).bytes;
}

// A wallet under kPassword: `before` intact entries, `damaged` damaged records, `after` intact
// entries.
std::vector<uint8_t> WalletWith(int before, uint32_t damaged, Damage damage, int after) {
  lvtest::WalletFields fields;
  fields.reference = lvtest::ReferenceFor(kPassword);
  ByteWriter file;
  file.Raw(lvtest::WalletHeader(fields));
  for (int i = 0; i < before; ++i) file.Raw(IntactRecord(i));
  const std::vector<uint8_t> record = DamagedRecord(damage);
  file.bytes.reserve(file.bytes.size() + damaged * record.size());
  for (uint32_t i = 0; i < damaged; ++i) file.Raw(record);
  for (int i = 0; i < after; ++i) file.Raw(IntactRecord(before + i));
  return file.bytes;
}

int32_t Read(CLV_Document& document, const CLV_MemoryBlock& file) {
  if (!document.KeepsEncrypted()) document.SetPassword(CLV_String(kPassword));
  return document.ReadFromBlock(file);
}

// --- Damaged records ------------------------------------------------------------------------------

struct DamagedCase {
  const char* name;
  Damage damage;
  bool keepEncrypted;
  uint32_t damaged;
  uint32_t damagedEntriesKept;
};

class DamagedRecords : public lvtest::WalletTest, public ::testing::WithParamInterface<DamagedCase> {};

// A real wallet's damage keeps every damaged entry with what could be read, as always. A file of
// thousands of damaged records keeps 1000 more of them than it has intact entries; every one is
// counted all the same, and the intact entries after them are read.
TEST_P(DamagedRecords, AreAllCountedAndKeptOnlyInProportionToTheIntactEntries) {
  const DamagedCase& c = GetParam();
  constexpr int kBefore = 5;
  constexpr int kAfter = 3;
  CLV_Document document(c.keepEncrypted);
  EXPECT_EQ(Read(document, lvtest::ToBlock(WalletWith(kBefore, c.damaged, c.damage, kAfter))),
            static_cast<int32_t>(c.damaged));
  const CLV_Array<CLV_PasswordData>& entries = document.AllEntries();
  ASSERT_EQ(entries.Count(), kBefore + c.damagedEntriesKept + kAfter);
  for (int i = 0; i < kBefore; ++i)
    EXPECT_EQ(entries[i]->UUID().ToStdString(),
              "0A1B2C3D-0000-4000-8000-0000000000" + std::to_string(10 + i));
  for (int i = 0; i < kAfter; ++i) {
    EXPECT_EQ(entries[kBefore + c.damagedEntriesKept + i]->UUID().ToStdString(),
              "0A1B2C3D-0000-4000-8000-0000000000" + std::to_string(10 + kBefore + i));
  }
  const std::string recovered = c.damage == Damage::kCutAfterUUID ? "A" : "";
  EXPECT_EQ(entries[kBefore]->UUID().ToStdString(), recovered);
  EXPECT_EQ(entries[kBefore + c.damagedEntriesKept - 1]->UUID().ToStdString(), recovered);
}

INSTANTIATE_TEST_SUITE_P(
    Reader, DamagedRecords,
    ::testing::Values(
        DamagedCase{"FewEmptyRecords", Damage::kEmptyRecord, false, 40, 40},
        DamagedCase{"FewCutRecordsKeptEncrypted", Damage::kCutAfterUUID, true, 40, 40},
        DamagedCase{"ThousandsOfEmptyRecords", Damage::kEmptyRecord, false, 3000, 1005},
        DamagedCase{"ThousandsOfEmptyRecordsKeptEncrypted", Damage::kEmptyRecord, true, 3000, 1005},
        DamagedCase{"ThousandsOfCutRecords", Damage::kCutAfterUUID, false, 3000, 1005},
        DamagedCase{"ThousandsOfCutRecordsKeptEncrypted", Damage::kCutAfterUUID, true, 3000, 1005}),
    [](const ::testing::TestParamInfo<DamagedCase>& damage) { return std::string(damage.param.name); });

struct MemoryCase {
  const char* name;
  Damage damage;
  bool keepEncrypted;
};

class DamagedRecordsMemory : public lvtest::WalletTest, public ::testing::WithParamInterface<MemoryCase> {};

// A quarter of a million damaged records are read, and every one counted, while the reader may use no
// more than twice the file's size. Kept as entries, they would take some 90 times the file.
TEST_P(DamagedRecordsMemory, StaysWithinTwiceTheFileSize) {
  if (!lvtest::kAddressSpaceLimitWorks) GTEST_SKIP() << "AddressSanitizer reserves the address space";
  const MemoryCase& c = GetParam();
  constexpr uint32_t kDamaged = 250000;
  const CLV_MemoryBlock file = lvtest::ToBlock(WalletWith(1, kDamaged, c.damage, 1));
  const int result = lvtest::ExitCodeWithAddressSpaceGrowth(2 * uint64_t{file.Length()}, [&] {
    CLV_Document document(c.keepEncrypted);
    return Read(document, file) == static_cast<int32_t>(kDamaged) ? 0 : 1;
  });
  EXPECT_EQ(result, 0) << "1: the count was wrong; " << lvtest::kChildThrew
                       << ": an allocation failed (or another error left the read)";
}

INSTANTIATE_TEST_SUITE_P(
    Reader, DamagedRecordsMemory,
    ::testing::Values(MemoryCase{"EmptyRecords", Damage::kEmptyRecord, false},
                      MemoryCase{"EmptyRecordsKeptEncrypted", Damage::kEmptyRecord, true},
                      MemoryCase{"CutRecords", Damage::kCutAfterUUID, false},
                      MemoryCase{"CutRecordsKeptEncrypted", Damage::kCutAfterUUID, true}),
    [](const ::testing::TestParamInfo<MemoryCase>& memory) { return std::string(memory.param.name); });

}  // namespace
