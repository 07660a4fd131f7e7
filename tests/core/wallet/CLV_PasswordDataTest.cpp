// The wallet entry: its stored record (checked against records built by hand and encrypted with
// OpenSSL), identity changes, ordering, the plain transfer form and entry references.

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "WalletTestSupport.h"
#include "runtime/CLV_Stream.h"
#include "runtime/CLV_System.h"
#include "support/IndependentWallet.h"
#include "wallet/CLV_Document.h"
#include "wallet/CLV_EntryTitles.h"
#include "wallet/CLV_PasswordData.h"
#include "wallet/CLV_PasswordDataComparator.h"

namespace {

using lvtest::Bytes;
using lvtest::ByteWriter;
using lvtest::RecordFields;
using lvtest::ToBlock;

// Tests the wallet entry, CLV_PasswordData, against records that lvtest builds from the layout on
// its own and encrypts under kMaster. The tests cover reading every field, writing the same bytes
// back, the browser as extension item zero, the date shift, older record versions and damaged
// secret blocks. They also cover identity: the first change to an entry that has a UUID gives it a
// new one and adds a deletion to its document, while a duplicate takes the data but no identity.
// The rest covers ordering, entries kept encrypted, the plain transfer form from Serialize and
// Deserialize, and resolving "[:Title:]" references, with and without the CLV_EntryTitles index.
constexpr const char* kMaster = "master pw";
// Stored dates above this value are this many seconds larger than in memory. For example, a stored
// 1700000000 reads as 1700000000 - 978307200 = 721692800.
constexpr uint32_t kShift = 978307200;

// Each test gets a fresh document of its own, so deletions and entries from one test never reach
// another.
class PasswordData : public lvtest::WalletTest {
 protected:
  // The password must be set before any read or write, because both Read and Write take the
  // document's cipher.
  PasswordData() { document.SetPassword(CLV_String(kMaster)); }

  // A new entry of the document, holding the given fields.
  CLV_PasswordData* NewEntry(const std::string& title, const std::string& userName = "",
                             const std::string& password = "") {
    // The entry knows its document from the start; AddEntry then takes ownership of it.
    auto entry = std::make_unique<CLV_PasswordData>(&document);
    entry->SetField(kLVFieldTitle, CLV_String(title));
    entry->SetField(kLVFieldUserName, CLV_String(userName));
    entry->SetField(kLVFieldPassword, CLV_String(password));
    // The pointer is taken before the move, because the unique_ptr is empty once AddEntry has it;
    // it stays valid while the document holds the entry.
    CLV_PasswordData* raw = entry.get();
    document.AddEntry(std::move(entry));
    return raw;
  }

  // Reads a record into a new entry of the document (not added to its lists).
  CLV_Ref<CLV_PasswordData> Read(const std::vector<uint8_t>& record, CLV_Document* owner = nullptr) {
    // A sealed owner (a document built with true) reads the record without decrypting its secret
    // part, as the tests of kept-encrypted entries show.
    auto entry = LVMakeRef<CLV_PasswordData>(owner != nullptr ? owner : &document);
    // The cipher comes from the same document as the owner, so a record made under kMaster is
    // decrypted with kMaster's key.
    entry->ReadDataWithFish(ToBlock(record), (owner != nullptr ? owner : &document)->Cipher());
    return entry;
  }

  std::vector<uint8_t> Write(CLV_PasswordData& entry) {
    // If the writer appended instead of emptying the block, these three bytes would stand before
    // every record and no comparison with lvtest::Record could match.
    CLV_MemoryBlock block(3);  // the writer empties it first
    // The entry's own document supplies the cipher, so a copy of a sealed entry is written through
    // its sealed document.
    entry.WriteDataWithFish(block, entry.Document()->Cipher());
    return Bytes(block);
  }

  CLV_Document document;
};

// Every field holds a value other than its default: non-ASCII text, both LF and CR LF in the
// notes, and values the reader only carries. A field read from or written to the wrong offset
// therefore shows up as a mismatch.
RecordFields FullRecord() {
  RecordFields f;
  f.uuid = "9F2C4E1A-7B3D-4C5E-8F60-1A2B3C4D5E6F";
  f.flagByte = 0xA5;
  f.changedSinceSync = 1;
  f.category = "Bänk";
  f.carriedBlock = {0xDE, 0xAD, 0x00, 0xBE, 0xEF};
  f.carriedInteger = 0xCAFEF00D;
  f.title = "Crédit Agricole 中文";
  f.url = "https://example.com/login?x=1&y=2";
  f.userName = "jörg@example.com";
  f.password = "p@ss wörd€";
  f.userNameLabel = "Kundennummer";
  f.passwordLabel = "PIN";
  f.notes = "line one\nline two\r\nline three\n";
  f.storedModified = 1700000000;
  f.storedAccessed = 1700000500;
  f.carriedSecretInteger = 0x01020304;
  f.colour[0] = 0x1111;
  f.colour[1] = 0x2222;
  f.colour[2] = 0xFFFF;
  // Item 0 is the browser; item 2 is empty and item 3 is arbitrary bytes. All four must keep their
  // order through a read and a write.
  f.extensionItems = {lvtest::BrowserItem("Firefox"), {1, 2, 3}, {}, {0xFF, 0xFE, 0xFD, 0xFC, 0xFB}};
  return f;
}

TEST_F(PasswordData, ReadsEveryFieldOfAStoredRecord) {
  const RecordFields f = FullRecord();
  const std::vector<uint8_t> record = lvtest::Record(f, kMaster);
  auto entry = Read(record);
  EXPECT_EQ(entry->UUID().ToStdString(), f.uuid);
  EXPECT_EQ(entry->FlagByte(), 0xA5);
  EXPECT_TRUE(entry->ChangedSinceSync());
  EXPECT_EQ(entry->Category().ToStdString(), f.category);
  EXPECT_EQ(Bytes(entry->CarriedBlock()), f.carriedBlock);
  EXPECT_EQ(entry->CarriedInteger(), 0xCAFEF00Du);
  EXPECT_EQ(entry->Title().ToStdString(), f.title);
  EXPECT_EQ(entry->URL().ToStdString(), f.url);
  EXPECT_EQ(entry->UserName().ToStdString(), f.userName);
  EXPECT_EQ(entry->Password().ToStdString(), f.password);
  EXPECT_EQ(entry->UserNameLabel().ToStdString(), f.userNameLabel);
  EXPECT_EQ(entry->PasswordLabel().ToStdString(), f.passwordLabel);
  EXPECT_EQ(entry->Notes().ToStdString(), f.notes);
  EXPECT_EQ(entry->Browser().ToStdString(), "Firefox");
  // Modified is the stored value less kShift: 1700000000 - 978307200 = 721692800.
  EXPECT_EQ(entry->Modified(), 1700000000u - kShift);
  EXPECT_EQ(entry->Accessed(), 1700000500u - kShift);
  EXPECT_EQ(entry->CarriedSecretInteger(), 0x01020304u);
  EXPECT_EQ(entry->Colour(), (CLV_Color{0x1111, 0x2222, 0xFFFF}));
  ASSERT_EQ(entry->ExtensionItems().Count(), 4u);
  EXPECT_EQ(Bytes(*entry->ExtensionItems()[1]), (std::vector<uint8_t>{1, 2, 3}));
  // Both checksums are the 16-bit checksum of the whole record as read. ChecksumAtReKey is what a
  // later first change records in the document's deletion.
  EXPECT_EQ(entry->RecordChecksum(), ToBlock(record).Checksum16());
  EXPECT_EQ(entry->ChecksumAtReKey(), ToBlock(record).Checksum16());
  // A freshly read entry is neither dirty nor re-keyed.
  EXPECT_FALSE(entry->IsDirty());
  EXPECT_TRUE(entry->PreviousUUID().IsEmpty());
}

TEST_F(PasswordData, WritingWhatWasReadGivesTheSameBytes) {
  // Every carried value (flag byte, carried integer and block, carried secret integer, the
  // extension items after the browser) goes back exactly where it was.
  const std::vector<uint8_t> record = lvtest::Record(FullRecord(), kMaster);
  auto entry = Read(record);
  // The round trip must reproduce the record byte for byte, including the values that are only
  // carried.
  EXPECT_EQ(Write(*entry), record);
  EXPECT_EQ(entry->RecordChecksum(), ToBlock(record).Checksum16());

  // And so does a copy of the entry.
  CLV_PasswordData copy(*entry);
  // The copy constructor keeps the carried values too.
  EXPECT_EQ(Write(copy), record);
}

// The entry is built from setters alone, with no read, so every byte comes from the writer's
// layout.
TEST_F(PasswordData, WritesTheLayoutItemByItem) {
  auto entry = LVMakeRef<CLV_PasswordData>(&document);
  entry->SetField(kLVFieldTitle, CLV_String("T"));
  entry->SetField(kLVFieldCategory, CLV_String("C"));
  entry->SetField(kLVFieldNotes, CLV_String("a\nb"));
  // The UUID is set after the fields on purpose. The SetField calls above run while the entry has
  // no UUID, so they give it no new identity and add no deletion.
  entry->SetUUID(CLV_String("11111111-2222-4333-8444-555555555555"));
  // The two dates show both rules: 0 is stored as 0, and 1 is stored as kShift + 1.
  entry->SetModified(0);
  entry->SetAccessed(1);
  entry->SetColour({1, 2, 3});
  // The flag is cleared so that the written byte matches the record lvtest::Record builds from f,
  // which does not set changedSinceSync.
  entry->SetChangedSinceSync(false);
  const std::vector<uint8_t> written = Write(*entry);

  RecordFields f;
  f.uuid = "11111111-2222-4333-8444-555555555555";
  f.category = "C";
  f.title = "T";
  f.notes = "a\nb";
  f.storedModified = 0;           // 0 stays 0
  f.storedAccessed = kShift + 1;  // 1 is stored as 978307201
  f.colour[0] = 1;
  f.colour[1] = 2;
  f.colour[2] = 3;
  // No browser and no carried items: the extension list is empty (length 0).
  EXPECT_EQ(written, lvtest::Record(f, kMaster));
  // Writing sets RecordChecksum to the checksum of the bytes just written.
  EXPECT_EQ(entry->RecordChecksum(), ToBlock(written).Checksum16());
}

// The browser is not a secret field. It travels as extension item 0, a length word followed by the
// text.
TEST_F(PasswordData, BrowserIsExtensionItemZero) {
  auto entry = LVMakeRef<CLV_PasswordData>(&document);
  entry->SetUUID(CLV_String("U"));
  entry->SetField(kLVFieldBrowser, CLV_String("Safari"));
  // Only the browser was set, so exactly one extension item is written.
  const std::vector<uint8_t> written = Write(*entry);
  auto back = Read(written);
  EXPECT_EQ(back->Browser().ToStdString(), "Safari");
  ASSERT_EQ(back->ExtensionItems().Count(), 1u);
  EXPECT_EQ(Bytes(*back->ExtensionItems()[0]), lvtest::BrowserItem("Safari"));

  // Older writers stored the browser as UTF-16 big-endian text.
  RecordFields f;
  // The first four bytes of this item, taken as a length word, are far larger than the item. The
  // reader therefore takes it as UTF-16 big-endian text, six code units ending in 0x00E9.
  f.extensionItems = {{0x00, 'O', 0x00, 'p', 0x00, 'e', 0x00, 'r', 0x00, 'a', 0x00, 0xE9}};
  auto old = Read(lvtest::Record(f, kMaster));
  EXPECT_EQ(old->Browser().ToStdString(), "Operaé");
  // An item exactly as long as its own length word says is a string, even an empty one.
  f.extensionItems = {lvtest::BrowserItem("")};
  // BrowserItem("") is a length word of 0 and nothing more; it reads as an empty browser rather
  // than as UTF-16 text.
  EXPECT_TRUE(Read(lvtest::Record(f, kMaster))->Browser().IsEmpty());
}

TEST_F(PasswordData, CarriedExtensionItemsKeepTheirPlacesWithAnEmptyBrowser) {
  // Item 0 is only written for a browser; with carried items behind it an empty item 0 is
  // written, so that item 1 does not become the browser on the next read.
  RecordFields f;
  // Item 1 is itself shaped like a string item (length word 2, then "hi"). If the empty item 0
  // were dropped, it would read back as the browser "hi".
  f.extensionItems = {lvtest::BrowserItem(""), {0x00, 0x00, 0x00, 0x02, 'h', 'i'}, {7, 7}};
  const std::vector<uint8_t> record = lvtest::Record(f, kMaster);
  auto entry = Read(record);
  EXPECT_TRUE(entry->Browser().IsEmpty());
  const std::vector<uint8_t> written = Write(*entry);
  // The empty item 0 is written again, so the bytes do not change.
  EXPECT_EQ(written, record);
  auto again = Read(written);
  EXPECT_TRUE(again->Browser().IsEmpty());
  ASSERT_EQ(again->ExtensionItems().Count(), 3u);
  EXPECT_EQ(Bytes(*again->ExtensionItems()[1]), (std::vector<uint8_t>{0, 0, 0, 2, 'h', 'i'}));
  EXPECT_EQ(Bytes(*again->ExtensionItems()[2]), (std::vector<uint8_t>{7, 7}));

  // Emptying the browser of an entry without carried items drops item 0 altogether.
  RecordFields plainBrowser;
  plainBrowser.extensionItems = {lvtest::BrowserItem("Chrome")};
  auto chrome = Read(lvtest::Record(plainBrowser, kMaster));
  // This SetField changes an entry that has a UUID, so it re-keys the entry and sets its changed
  // flag; the expected record takes both.
  chrome->SetField(kLVFieldBrowser, CLV_String());
  RecordFields expected = plainBrowser;
  expected.uuid = chrome->UUID().ToStdString();  // the change gave it a new identity
  expected.changedSinceSync = 1;
  // With no browser and no carried items, the list is written with length 0.
  expected.extensionItems.clear();
  EXPECT_EQ(Write(*chrome), lvtest::Record(expected, kMaster));
}

// Each case maps stored dates to the expected dates in memory.
TEST_F(PasswordData, DatesOnReading) {
  // Now is read once, and the cases are built from it. The 300 and 400 days lie far enough from
  // the one-year limit that the test's own run time cannot move a case across it.
  const uint32_t now = CLV_System::Now();
  struct Case {
    uint32_t storedModified, storedAccessed;
    uint32_t modified, accessed;
  };
  const Case cases[] = {
      {0, 0, 0, 0},
      {kShift + 1, kShift + 2, 1, 2},
      // Never shifted: stays as read.
      {kShift + 10, 500, 10, 500},
      // Not above the shift: left as read, which lies more than a year ahead, so it is dropped.
      {kShift + 10, kShift, 10, 0},
      // More than a year ahead of now: the clock that wrote it was wrong.
      {kShift + 10, kShift + now + 400 * 86400, 10, 0},
      {kShift + 10, kShift + now + 300 * 86400, 10, now + 300 * 86400},
  };
  // Only the two dates vary; every other field keeps the RecordFields default.
  for (const Case& c : cases) {
    RecordFields f;
    f.storedModified = c.storedModified;
    f.storedAccessed = c.storedAccessed;
    auto entry = Read(lvtest::Record(f, kMaster));
    EXPECT_EQ(entry->Modified(), c.modified) << c.storedModified;
    EXPECT_EQ(entry->Accessed(), c.accessed) << c.storedAccessed;
  }
  // A stored modified date before 2001 wraps in memory and is written back unchanged.
  RecordFields early;
  early.storedModified = 1000;
  const auto record = lvtest::Record(early, kMaster);
  // Stored 1000 becomes 1000 - 978307200, wrapped modulo 2^32, in memory. Adding kShift on write
  // wraps back to exactly 1000.
  EXPECT_EQ(Write(*Read(record)), record);
}

// The version word picks the layout. Only the plain part can be checked here, because the secret
// part holds Pascal strings.
TEST_F(PasswordData, OlderRecordVersionsKeepWhatTheirPlainPartGives) {
  // Version 2: no UUID (a legacy one is made from a number, a byte and the checksum), no
  // category; texts are Pascal strings, which this platform cannot read.
  const std::vector<uint8_t> v2 = ByteWriter()
                                      .U32(2)
                                      .U8(0x9A)
                                      .U32(0x1234)
                                      .U8(0x42)
                                      .U8(1)
                                      .Data(lvtest::OpenSslEncrypt(kMaster, {3, 'a', 'b', 'c'}))
                                      .bytes;
  // In the version 2 bytes, the number 0x1234 and the byte 0x9A form the legacy UUID, 0x42 is the
  // flag byte and 1 is the changed flag.
  auto entry = LVMakeRef<CLV_PasswordData>(&document);
  // The read throws at the first Pascal string, yet the plain fields read before it stay set, as
  // the checks below show.
  lvtest::ExpectMessageError([&] { entry->ReadDataWithFish(ToBlock(v2), document.Cipher()); },
                             "MAC OS Roman not supported", "_ConvertString");
  // The legacy UUID's third input is the checksum of the whole record, as read.
  const uint16_t checksum = ToBlock(v2).Checksum16();
  EXPECT_EQ(entry->UUID(), CLV_System::LegacyUUIDString(0x1234, 0x9A, checksum));
  EXPECT_EQ(entry->FlagByte(), 0x42);
  EXPECT_TRUE(entry->ChangedSinceSync());
  EXPECT_TRUE(entry->Title().IsEmpty());

  // Version 3: two bytes skipped before the legacy number; the category is a Pascal string.
  const std::vector<uint8_t> v3 = ByteWriter().U32(3).U8(0).U8(0).U8(7).U32(99).U8(0).U8(0).U8(0).bytes;
  // In version 3, the byte 7 and the number 99 that follow the two skipped bytes make up the
  // legacy UUID.
  auto three = LVMakeRef<CLV_PasswordData>(&document);
  lvtest::ExpectMessageError([&] { three->ReadDataWithFish(ToBlock(v3), document.Cipher()); },
                             "MAC OS Roman not supported", "_ConvertString");
  EXPECT_EQ(three->UUID(), CLV_System::LegacyUUIDString(99, 7, ToBlock(v3).Checksum16()));
}

// A failure partway through the secret block must not discard the fields already read.
TEST_F(PasswordData, DamagedSecretBlockKeepsTheFieldsReadSoFar) {
  RecordFields f;
  f.title = "Kept title";
  // These are the plain secret bytes, before encryption: the title's four-byte length word and its
  // text come first.
  std::vector<uint8_t> secret = lvtest::SecretBlock(f);
  // The URL's length word now claims more bytes than there are.
  const size_t urlLength = 4 + f.title.size();
  // The index 4 + title size is the first byte of the URL's length word, so the URL's length now
  // runs past the end of the block.
  secret[urlLength] = 0x7F;
  auto entry = LVMakeRef<CLV_PasswordData>(&document);
  // PlainPart puts the record's plain fields in front of the encrypted, damaged secret block, so
  // the UUID is still read normally.
  const auto record = lvtest::PlainPart(f, lvtest::OpenSslEncrypt(kMaster, secret));
  lvtest::ExpectMessageError([&] { entry->ReadDataWithFish(ToBlock(record), document.Cipher()); },
                             "ReadData out of range.", "CLV_Stream::ReadData");
  // The title was read before the URL failed, and it is kept.
  EXPECT_EQ(entry->Title().ToStdString(), "Kept title");
  EXPECT_EQ(entry->UUID().ToStdString(), f.uuid);
}

TEST_F(PasswordData, FirstChangeGivesANewIdentity) {
  auto entry = Read(lvtest::Record(FullRecord(), kMaster));
  const CLV_String originalUUID = entry->UUID();
  const uint32_t checksum = entry->RecordChecksum();
  // The flag is cleared so that the test can see a real change set it again.
  entry->SetChangedSinceSync(false);

  entry->SetField(kLVFieldTitle, entry->Title());  // the same text changes nothing
  EXPECT_FALSE(entry->IsDirty());
  EXPECT_FALSE(entry->ChangedSinceSync());
  EXPECT_EQ(entry->UUID(), originalUUID);
  EXPECT_EQ(document.Deletions().Count(), 0u);

  // The first real change re-keys the entry: the old UUID moves to PreviousUUID, a fresh
  // 36-character UUID replaces it, and the document gets a deletion carrying the old UUID and the
  // checksum from the read.
  entry->SetField(kLVFieldTitle, CLV_String("New title"));
  EXPECT_TRUE(entry->IsDirty());
  EXPECT_TRUE(entry->ChangedSinceSync());
  EXPECT_EQ(entry->PreviousUUID(), originalUUID);
  EXPECT_EQ(entry->ChecksumAtReKey(), checksum);
  EXPECT_NE(entry->UUID(), originalUUID);
  EXPECT_EQ(entry->UUID().Length(), 36u);
  ASSERT_EQ(document.Deletions().Count(), 1u);
  EXPECT_EQ(document.Deletions()[0]->UUID(), originalUUID);
  EXPECT_EQ(document.Deletions()[0]->Checksum(), checksum);

  const CLV_String secondUUID = entry->UUID();
  // The entry has already been re-keyed, so a later change keeps the UUID and adds no further
  // deletion.
  entry->SetField(kLVFieldNotes, CLV_String("more"));
  EXPECT_EQ(entry->UUID(), secondUUID);
  EXPECT_EQ(document.Deletions().Count(), 1u);
}

// The source is re-keyed first, so the test can show that the copy takes neither its UUID nor its
// PreviousUUID.
TEST_F(PasswordData, ADuplicateTakesTheDataButNotTheIdentity) {
  RecordFields f = FullRecord();
  f.extensionItems = {lvtest::BrowserItem("Chrome"), {7, 7}};
  auto source = Read(lvtest::Record(f, kMaster));
  source->SetField(kLVFieldTitle, CLV_String("Re-keyed"));  // gives it a previous identity
  ASSERT_FALSE(source->PreviousUUID().IsEmpty());

  CLV_PasswordData copy(&document);
  // CopyDataFrom copies the fields, the dates, the colour and the extension items; the copy is
  // dirty and changed but has no identity yet.
  copy.CopyDataFrom(*source);
  // This covers every field identifier from title to notes, which are 1 to 9 as the setter test
  // shows.
  for (int32_t field = kLVFieldTitle; field <= kLVFieldNotes; ++field) {
    EXPECT_EQ(copy.Field(field), source->Field(field)) << "field " << field;
  }
  EXPECT_EQ(copy.Modified(), source->Modified());
  EXPECT_EQ(copy.Accessed(), source->Accessed());
  EXPECT_EQ(copy.Colour(), source->Colour());
  ASSERT_EQ(copy.ExtensionItems().Count(), 2u);
  EXPECT_EQ(Bytes(*copy.ExtensionItems()[1]), (std::vector<uint8_t>{7, 7}));
  // This compares pointers: the copy holds its own blocks, so a change to one entry's items cannot
  // reach the other.
  EXPECT_NE(copy.ExtensionItems()[1], source->ExtensionItems()[1]);  // its own blocks
  EXPECT_TRUE(copy.UUID().IsEmpty());
  EXPECT_TRUE(copy.PreviousUUID().IsEmpty());
  EXPECT_TRUE(copy.IsDirty());
  EXPECT_TRUE(copy.ChangedSinceSync());

  // Joining the wallet gives it an identity of its own; the source's deletion record stays the
  // only one.
  const uint32_t deletions = document.Deletions().Count();
  // AddEntry gives the UUID-less copy an identity of its own. The copy had no UUID to retire, so
  // the document gets no deletion.
  document.AddEntry(std::make_unique<CLV_PasswordData>(copy));
  // AddEntry puts the new entry last in AllEntries.
  CLV_PasswordData* added = document.AllEntries()[document.AllEntries().Count() - 1];
  EXPECT_NE(added->UUID(), source->UUID());
  EXPECT_EQ(document.Deletions().Count(), deletions);
  // A round trip through the record bytes shows that the copied title and browser are stored, not
  // merely held in memory.
  const std::vector<uint8_t> written = Write(*added);
  auto again = Read(written);
  EXPECT_EQ(again->Title(), source->Title());
  EXPECT_EQ(again->Browser(), source->Browser());
}

// The loop sets every field by its identifier; the checks below pin each identifier to its field.
TEST_F(PasswordData, EveryFieldIdentifierSetsItsField) {
  auto entry = LVMakeRef<CLV_PasswordData>(&document);
  for (int32_t field = kLVFieldTitle; field <= kLVFieldNotes; ++field) {
    entry->SetField(field, CLV_String("value " + std::to_string(field)));
  }
  EXPECT_EQ(entry->Title().ToStdString(), "value 1");
  EXPECT_EQ(entry->Category().ToStdString(), "value 2");
  EXPECT_EQ(entry->Browser().ToStdString(), "value 3");
  EXPECT_EQ(entry->URL().ToStdString(), "value 4");
  EXPECT_EQ(entry->UserName().ToStdString(), "value 5");
  EXPECT_EQ(entry->UserNameLabel().ToStdString(), "value 6");
  EXPECT_EQ(entry->Password().ToStdString(), "value 7");
  EXPECT_EQ(entry->PasswordLabel().ToStdString(), "value 8");
  EXPECT_EQ(entry->Notes().ToStdString(), "value 9");
  // An entry without a UUID yet takes no new identity and records no deletion.
  EXPECT_TRUE(entry->UUID().IsEmpty());
  // SetField on an entry without a UUID records no deletion.
  EXPECT_EQ(document.Deletions().Count(), 0u);
}

// Whether TouchAccessed updates the date depends on the query callback; TouchModified always
// updates its date.
TEST_F(PasswordData, TouchingDates) {
  auto entry = LVMakeRef<CLV_PasswordData>(&document);
  entry->SetModified(5);
  entry->SetAccessed(5);
  entry->TouchAccessed();  // access dates are not recorded: query 3 answers 0
  EXPECT_EQ(entry->Accessed(), 5u);
  // With this callback, the record-access-dates query answers 1, so the next TouchAccessed takes
  // the current time.
  CLV_System::SetQueryCallback(
      [](int32_t kind, int32_t) { return kind == kLVQueryRecordAccessDates ? 1 : 0; });
  entry->TouchAccessed();
  // Allowing one second less covers a change of second between the touch and Now().
  EXPECT_GE(entry->Accessed(), CLV_System::Now() - 1);
  entry->TouchModified();
  EXPECT_GE(entry->Modified(), CLV_System::Now() - 1);
  // TouchModified also sets the changed flag.
  EXPECT_TRUE(entry->ChangedSinceSync());
}

// For text fields, Compare gives only a sign; for date fields, it gives the difference of the
// dates.
TEST_F(PasswordData, ComparesBySortField) {
  auto a = LVMakeRef<CLV_PasswordData>(&document);
  auto b = LVMakeRef<CLV_PasswordData>(&document);
  a->SetField(kLVFieldTitle, CLV_String("apple"));
  b->SetField(kLVFieldTitle, CLV_String("Banana"));
  a->SetField(kLVFieldUserName, CLV_String());
  b->SetField(kLVFieldUserName, CLV_String("zed"));
  a->SetField(kLVFieldURL, CLV_String("B.example"));
  b->SetField(kLVFieldURL, CLV_String("a.example"));
  a->SetField(kLVFieldCategory, CLV_String("Same"));
  b->SetField(kLVFieldCategory, CLV_String("same"));
  a->SetField(kLVFieldPassword, CLV_String("1"));
  b->SetField(kLVFieldPassword, CLV_String("2"));
  a->SetModified(100);
  b->SetModified(40);
  a->SetAccessed(7);
  b->SetAccessed(9);

  EXPECT_LT(a->Compare(*b, kLVSortTitle, false), 0);  // case-insensitive: apple < Banana
  // The third argument reverses the order.
  EXPECT_GT(a->Compare(*b, kLVSortTitle, true), 0);
  EXPECT_GT(a->Compare(*b, kLVSortURL, false), 0);
  EXPECT_GT(a->Compare(*b, kLVSortUserName, false), 0);  // the empty user name sorts last
  EXPECT_EQ(a->Compare(*b, kLVSortCategory, false), 0);
  EXPECT_LT(a->Compare(*b, kLVSortPassword, false), 0);
  // The results are the date differences: 100 - 40 = 60 for modified, and 7 - 9 = -2 for accessed,
  // which becomes 2 when reversed.
  EXPECT_EQ(a->Compare(*b, kLVSortModified, false), 60);
  EXPECT_EQ(a->Compare(*b, kLVSortAccessed, false), -2);
  EXPECT_EQ(a->Compare(*b, kLVSortAccessed, true), 2);
  // Dates far apart still order correctly.
  a->SetModified(0);
  // A plain 32-bit subtraction 0 - 0xF0000000 would give +0x10000000. The test requires a negative
  // result, so the comparison cannot be a bare difference here.
  b->SetModified(0xF0000000u);
  EXPECT_LT(a->Compare(*b, kLVSortModified, false), 0);
  // Sort ids 0, 8 and -1 are rejected with an error, not treated as some default field.
  for (int32_t bad : {0, 8, -1}) {
    lvtest::ExpectMessageError([&] { a->Compare(*b, bad, false); }, "unknown sort field id",
                               "CLV_PasswordData::Compare");
  }

  // The object comparison takes the document's sort setting.
  document.SetSortSetting(kLVSortUserName, false);
  // Under the user-name setting, a's empty user name sorts after "zed", so a is greater.
  EXPECT_GT(a->Compare(static_cast<const CLV_Object&>(*b)), 0);
  // CLV_PasswordDataComparator follows the document's setting: b before a, and after the reversal,
  // a before b.
  EXPECT_TRUE(CLV_PasswordDataComparator().IsLess(*b, *a));
  document.SetSortSetting(kLVSortUserName, true);
  EXPECT_TRUE(CLV_PasswordDataComparator().IsLess(*a, *b));
  // The field comparators ignore it.
  EXPECT_TRUE(CLV_PasswordDataComparitorField(kLVSortTitle).IsLess(*a, *b));
  // Category "Same" and "same" are equal for the field comparator, because text comparison here
  // ignores case.
  EXPECT_TRUE(CLV_PasswordDataComparitorField(kLVSortCategory).IsEqual(*a, *b));
  EXPECT_TRUE(CLV_PasswordDataTitleComparator().IsLess(*b, *a));  // case-sensitive: B < a
  a->SetUUID(CLV_String("abc"));
  b->SetUUID(CLV_String("ABC"));
  // The UUID comparator tells case apart, unlike CLV_DeletionComparator below.
  EXPECT_FALSE(CLV_PasswordDataUUIDComparator().IsEqual(*a, *b));
  b->SetUUID(CLV_String("abc"));
  EXPECT_TRUE(CLV_PasswordDataUUIDComparator().IsEqual(*a, *b));
}

TEST_F(PasswordData, EntriesKeptEncryptedCompareByIdentity) {
  // Two separate sealed documents show that sealed entries compare across documents.
  CLV_Document sealed(true);
  CLV_Document sealed2(true);
  RecordFields f;
  f.uuid = "B-UUID";
  f.category = "Work";
  f.title = "zzz";
  auto first = Read(lvtest::Record(f, kMaster), &sealed);
  f.uuid = "A-UUID";
  f.title = "aaa";
  auto second = Read(lvtest::Record(f, kMaster), &sealed2);
  EXPECT_TRUE(first->Title().IsEmpty());  // never decrypted
  // The titles were never decrypted, so the order comes from the UUIDs: "B-UUID" is after
  // "A-UUID", and the reversal flips the sign.
  EXPECT_GT(first->Compare(*second, kLVSortTitle, false), 0);
  EXPECT_LT(first->Compare(*second, kLVSortTitle, true), 0);
  second->SetUUID(CLV_String("B-UUID"));
  // With equal UUIDs and equal categories the result is 0, even for sort id 99, which an open
  // entry rejects.
  EXPECT_EQ(first->Compare(*second, 99, false), 0);  // the sort field plays no part
  second->SetCategoryText(CLV_String("Xork"));
  // The category still orders sealed entries: "Work" comes before "Xork" even with equal UUIDs.
  EXPECT_LT(first->Compare(*second, kLVSortTitle, false), 0);

  // Mixing a sealed entry with an open one is an error, in either order.
  auto open = LVMakeRef<CLV_PasswordData>(&document);
  lvtest::ExpectMessageError([&] { first->Compare(*open, kLVSortTitle, false); },
                             "can't compare encrypted with unencrypted data.", "CLV_PasswordData::Compare");
  lvtest::ExpectMessageError([&] { open->Compare(*first, kLVSortTitle, false); },
                             "can't compare encrypted with unencrypted data.", "CLV_PasswordData::Compare");
}

TEST_F(PasswordData, KeptEncryptedRecordsAreWrittenBackUnchanged) {
  CLV_Document sealed(true);
  // The sealed document never has this password, yet the plain part (UUID and category) is read.
  const std::vector<uint8_t> record = lvtest::Record(FullRecord(), "a password we do not know");
  auto entry = Read(record, &sealed);
  EXPECT_EQ(entry->UUID().ToStdString(), FullRecord().uuid);
  EXPECT_EQ(entry->Category().ToStdString(), "Bänk");
  // The encrypted part is kept as read and written back unchanged, by the entry and by its copy.
  EXPECT_FALSE(entry->StoredEncryptedData().IsEmpty());
  EXPECT_EQ(Write(*entry), record);
  CLV_PasswordData copy(*entry);
  EXPECT_EQ(Write(copy), record);

  auto empty = LVMakeRef<CLV_PasswordData>(&sealed);
  // A sealed entry that was never read holds no encrypted part, so writing it fails.
  lvtest::ExpectMessageError([&] { Write(*empty); }, "no original encrypted data to write",
                             "CLV_PasswordData::WriteDataWithFish");
  // A sealed entry has no plain form to transfer; Serialize throws code 21.
  lvtest::ExpectCodeError([&] { entry->Serialize(); }, 21, "CLV_PasswordData::Serialize");
}

TEST_F(PasswordData, PlainTransferForm) {
  auto entry = Read(lvtest::Record(FullRecord(), kMaster));
  // The dates are set so that the form's date values are known: they appear as set, without
  // kShift.
  entry->SetModified(123);
  entry->SetAccessed(456);
  const auto form = entry->Serialize();
  const RecordFields f = FullRecord();
  // The form is a version byte of 1, the seven secret texts from title to notes, the two dates,
  // the colour, then the browser and the category.
  const std::vector<uint8_t> expected = ByteWriter()
                                            .U8(1)
                                            .Str(f.title)
                                            .Str(f.url)
                                            .Str(f.userName)
                                            .Str(f.password)
                                            .Str(f.userNameLabel)
                                            .Str(f.passwordLabel)
                                            .Str(f.notes)
                                            .U32(123)
                                            .U32(456)
                                            .Colour(0x1111, 0x2222, 0xFFFF)
                                            .Str("Firefox")
                                            .Str(f.category)
                                            .bytes;
  EXPECT_EQ(Bytes(*form), expected);

  auto pasted = LVMakeRef<CLV_PasswordData>(&document);
  // Deserialize fills the fields but leaves the UUID empty.
  EXPECT_TRUE(pasted->Deserialize(*form));
  EXPECT_EQ(pasted->Title(), entry->Title());
  EXPECT_EQ(pasted->Notes(), entry->Notes());
  EXPECT_EQ(pasted->Browser(), entry->Browser());
  EXPECT_EQ(pasted->Category(), entry->Category());
  EXPECT_EQ(pasted->Modified(), 123u);
  EXPECT_EQ(pasted->Colour(), entry->Colour());
  EXPECT_TRUE(pasted->UUID().IsEmpty());  // the document gives it one

  // Another form version, or a form cut short, leaves the entry as it was.
  auto other = LVMakeRef<CLV_PasswordData>(&document);
  other->SetField(kLVFieldTitle, CLV_String("keep"));
  CLV_MemoryBlock version2(*form);
  // Changing only the version byte to 2 makes the form unreadable.
  version2.Bytes()[0] = 2;
  EXPECT_FALSE(other->Deserialize(version2));
  CLV_MemoryBlock cut(form->Bytes(), form->Length() - 3);
  // The cut form would already give a title if fields were set while parsing. Title "keep" and
  // empty notes show that a failed Deserialize changes nothing.
  EXPECT_FALSE(other->Deserialize(cut));
  EXPECT_FALSE(other->Deserialize(CLV_MemoryBlock()));
  EXPECT_EQ(other->Title().ToStdString(), "keep");
  EXPECT_TRUE(other->Notes().IsEmpty());
}

TEST_F(PasswordData, ResolvesReferencesToOtherEntries) {
  // A's user name resolves through B's "[:C:]" to C's "z", giving "xzy"; the password follows the
  // same chain to "pZq". ResolveField(true) resolves the user name and false the password.
  CLV_PasswordData* a = NewEntry("A", "x[:B:]y", "p[:B:]q");
  NewEntry("B", "[:C:]", "[:C:]");
  CLV_PasswordData* c = NewEntry("C", "z", "Z");
  EXPECT_EQ(a->ResolveField(true).ToStdString(), "xzy");
  EXPECT_EQ(a->ResolveField(false).ToStdString(), "pZq");

  c->SetField(kLVFieldUserName, CLV_String("[:A:]"));
  // C now points back to A, which closes the loop A, B, C, A; resolving throws code 8. The
  // password loop is closed separately, so each field is checked on its own.
  lvtest::ExpectCodeError([&] { a->ResolveField(true); }, 8, "CLV_PasswordData::ResolveField");
  c->SetField(kLVFieldPassword, CLV_String("[:A:]"));
  lvtest::ExpectCodeError([&] { a->ResolveField(false); }, 8, "CLV_PasswordData::ResolveField");
}

TEST_F(PasswordData, ReferenceEdgeCases) {
  NewEntry("Mail", "me@example.com");
  // Alias resolves only through Mail, so it tests references that need a second step.
  NewEntry("Alias", "[:Mail:]");
  struct Case {
    const char* userName;
    const char* resolved;
  } cases[] = {
      {"plain", "plain"},
      {"[:Nobody:]", "[:Nobody:]"},  // no such entry: left in place
      {"[:Nobody:] and [:Mail:]", "[:Nobody:] and me@example.com"},
      {"[:MAIL:]", "[:MAIL:]"},                                 // titles are found exactly
      {"[:Mail:]/[:mail:]", "me@example.com/me@example.com"},   // replaced without regard to case
      {"[:Mail:]+[:Alias:]", "me@example.com+me@example.com"},  // two ways to one entry: no loop
      {"a:]b[:Mail:]", "a:]bme@example.com"},                   // a stray end tag before a reference
      {"[::]", "[::]"},
      {"[:Mail", "[:Mail"},
  };
  for (const Case& c : cases) {
    // The title "T " plus the user name keeps every case's title apart from Mail, Alias and the
    // other cases.
    CLV_PasswordData* entry = NewEntry(std::string("T ") + c.userName, c.userName);
    EXPECT_EQ(entry->ResolveField(true).ToStdString(), c.resolved) << c.userName;
  }
}

// What resolving gives, or "loop" for the reference loop's error.
std::string ResolvedOrLoop(const std::function<CLV_String()>& resolve) {
  // Both resolvers are run through this helper, so that a loop on one side matches a loop on the
  // other.
  try {
    return resolve().ToStdString();
  } catch (const CLV_Exception& error) {
    // Other error codes are returned with their number, so that a mismatch shows which error
    // occurred.
    return error.Code() == 8 ? "loop" : "error " + std::to_string(error.Code());
  }
}

TEST_F(PasswordData, TheTitleIndexFindsWhatTheListFinds) {
  // Later entries, the first of two with one title, a title that is the same text in other bytes
  // (two damaged bytes both read as U+FFFD), a reference to itself and a loop through two.
  NewEntry("First", "[:Later:]", "[:Twice:]");
  NewEntry("Twice", "first twice", "first twice");
  // "[:\xFE:]" finds the title "\xFF", because both damaged bytes read as U+FFFD; the expected
  // result is "later damaged".
  NewEntry("Later", "later [:\xFE:]");
  // The second "Twice" is never used: First's password gives "first twice".
  NewEntry("Twice", "second twice", "second twice");
  NewEntry("\xFF", "damaged");
  NewEntry("Self", "[:Self:]");
  NewEntry("Ping", "[:Pong:]");
  NewEntry("Pong", "[:Ping:]");
  // The password resolves "[:Twice:]", leaves "[:Nobody:]" in place, and then refers to its own
  // title, so the whole field reports the loop.
  NewEntry("Bank \xE2\x82\xAC", "", "[:Twice:][:Nobody:][:Bank \xE2\x82\xAC:]");
  const struct {
    const char* title;
    bool userName;
    const char* resolved;
  } cases[] = {
      {"First", true, "later damaged"}, {"First", false, "first twice"},
      {"Self", true, "loop"},           {"Ping", true, "loop"},
      {"Later", true, "later damaged"}, {"Bank \xE2\x82\xAC", false, "loop"},
  };
  // The index is built after every entry has been added. For each case it must give what the plain
  // list search gives.
  const CLV_EntryTitles titles(document);
  for (const auto& c : cases) {
    const CLV_PasswordData* entry = document.FindEntryByTitle(CLV_String(c.title));
    ASSERT_NE(entry, nullptr) << c.title;
    EXPECT_EQ(ResolvedOrLoop([&] { return entry->ResolveField(c.userName, titles); }), c.resolved) << c.title;
    EXPECT_EQ(ResolvedOrLoop([&] { return entry->ResolveField(c.userName); }), c.resolved) << c.title;
  }

  // Random wallets of references to titles before and after, missing, repeated and damaged.
  const std::vector<std::string> names = {"A", "B", "a", "C D", "\xC3\xA4", "\xFF", "\xFE", "Nobody", ""};
  // The fixed seed makes all 40 rounds the same on every run.
  std::mt19937 random(20261214);
  for (int round = 0; round < 40; ++round) {
    CLV_Document wallet;
    wallet.SetPassword(CLV_String(kMaster));
    const auto someText = [&] {
      std::string text;
      // Each text has 0 to 3 parts: "x" one time in three, otherwise a reference to a name from
      // the list.
      for (int part = static_cast<int>(random() % 4); part > 0; --part) {
        text += random() % 3 == 0 ? std::string("x") : "[:" + names[random() % names.size()] + ":]";
      }
      return text;
    };
    // Each wallet holds 2 to 13 entries.
    const int count = 2 + static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) {
      auto entry = std::make_unique<CLV_PasswordData>(&wallet);
      // The last name, the empty one, is never used as a title. "Nobody" can be, so "[:Nobody:]"
      // sometimes resolves.
      entry->SetField(kLVFieldTitle, CLV_String(names[random() % (names.size() - 1)]));
      entry->SetField(kLVFieldUserName, CLV_String(someText()));
      entry->SetField(kLVFieldPassword, CLV_String(someText()));
      wallet.AddEntry(std::move(entry));
    }
    const CLV_EntryTitles index(wallet);
    for (const CLV_PasswordData* entry : wallet.AllEntries()) {
      for (const bool userName : {true, false}) {
        // For every entry and both fields, the indexed result must equal the list result, loops
        // included.
        EXPECT_EQ(ResolvedOrLoop([&] { return entry->ResolveField(userName, index); }),
                  ResolvedOrLoop([&] { return entry->ResolveField(userName); }))
            << "round " << round << ", " << entry->Title().ToStdString();
      }
    }
  }
}

TEST_F(PasswordData, ReferencesThatRebuildThemselvesEnd) {
  // Resolving "[:B:]" to "[:B" rebuilds a reference from the text around it.
  NewEntry("B", "[:B");
  // Each step turns "[:B:]" into "[:B", which with the next ":]" forms "[:B:]" again:
  // "[:B:]:]:]:]", then "[:B:]:]:]", then "[:B:]:]", then "[:B:]", and finally "[:B".
  CLV_PasswordData* a = NewEntry("A", "[:B:]:]:]:]");
  EXPECT_EQ(a->ResolveField(true).ToStdString(), "[:B");
  // A chain that doubles at every step stays bounded.
  NewEntry("D0", "xxxxxxxxxxxxxxxx");
  // Each D i is D i-1 twice, so its full text would be 16 * 2^i characters. For D39 that is 16 *
  // 2^39, so the result must be capped.
  for (int i = 1; i < 40; ++i) {
    const std::string previous = "[:D" + std::to_string(i - 1) + ":]";
    NewEntry("D" + std::to_string(i), previous + previous);
  }
  const CLV_String resolved = document.FindEntryByTitle(CLV_String("D39"))->ResolveField(true);
  EXPECT_LE(resolved.Length(), 64u * 1024);
  // Shallow references of the same chain still resolve in full.
  EXPECT_EQ(document.FindEntryByTitle(CLV_String("D3"))->ResolveField(true).ToStdString(),
            std::string(128, 'x'));
}

// Renaming with true also rewrites the references to the old title in other entries.
TEST_F(PasswordData, RenamingATitleFollowsReferences) {
  CLV_PasswordData* a = NewEntry("A", "x[:B:]y", "[:b:]");
  CLV_PasswordData* b = NewEntry("B", "[:C:]");
  CLV_PasswordData* c = NewEntry("C", "z");
  for (CLV_PasswordData* entry : {a, b, c}) {
    // The flags are cleared so that only the rename's effects show.
    entry->SetDirty(false);
    entry->SetChangedSinceSync(false);
  }
  const CLV_String aUUID = a->UUID();
  const uint32_t deletionsBefore = document.Deletions().Count();

  // Both "[:B:]" and "[:b:]" in A become "[:D:]", so references are matched without regard to
  // case. A and B take new identities, while C, which refers to no one, stays unchanged.
  b->RenameTitle(CLV_String("D"), true);
  EXPECT_EQ(a->UserName().ToStdString(), "x[:D:]y");
  EXPECT_EQ(a->Password().ToStdString(), "[:D:]");
  EXPECT_TRUE(a->IsDirty());
  EXPECT_TRUE(a->ChangedSinceSync());
  EXPECT_NE(a->UUID(), aUUID);
  EXPECT_EQ(b->Title().ToStdString(), "D");
  EXPECT_FALSE(c->IsDirty());
  EXPECT_FALSE(c->ChangedSinceSync());
  EXPECT_EQ(document.Deletions().Count(), deletionsBefore + 2);  // A and B took new identities
  // After the rename, A resolves through D to C's "z" again.
  EXPECT_EQ(a->ResolveField(true).ToStdString(), "xzy");

  // Renaming to the same title does nothing; without the flag the own title stays.
  a->SetDirty(false);
  // Renaming to the title the entry already has rewrites nothing, so A stays clean.
  b->RenameTitle(CLV_String("D"), true);
  EXPECT_FALSE(a->IsDirty());
  // Without the flag, C keeps the title "C" but B's reference is still rewritten to "[:E:]".
  c->RenameTitle(CLV_String("E"), false);
  EXPECT_EQ(c->Title().ToStdString(), "C");
  EXPECT_EQ(b->UserName().ToStdString(), "[:E:]");
}

// Deletions compare their UUIDs without regard to case; the checksum is kept as given.
TEST(Deletion, ComparesUUIDsWithoutCase) {
  CLV_Deletion lower(CLV_String("abc-1"), 1);
  CLV_Deletion upper(CLV_String("ABC-1"), 2);
  CLV_Deletion other(CLV_String("abd-1"), 1);
  EXPECT_TRUE(CLV_DeletionComparator().IsEqual(lower, upper));
  // Ignoring case, "ABC-1" comes before "abd-1".
  EXPECT_TRUE(CLV_DeletionComparator().IsLess(upper, other));
  EXPECT_EQ(upper.Checksum(), 2);
}

}  // namespace
