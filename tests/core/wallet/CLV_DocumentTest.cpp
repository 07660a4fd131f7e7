// The wallet document: the exact bytes it writes (compared with files built by hand from the
// layout), round trips, the password prompt, header-only reading, the tolerant entry loop on
// damaged files, and the document that keeps its entries encrypted.

#include <filesystem>
#include <string>
#include <vector>

#include "WalletTestSupport.h"
#include "runtime/CLV_Stream.h"
#include "runtime/CLV_System.h"
#include "support/IndependentWallet.h"
#include "support/TempDir.h"
#include "wallet/CLV_Document.h"

namespace {

using lvtest::Bytes;
using lvtest::ByteWriter;
using lvtest::RecordFields;
using lvtest::ToBlock;
using lvtest::WalletFields;

// The function named in the errors raised while reading the wallet's header sections.
constexpr const char* kReadFunction = "CLV_Document::ReadVersion4FileContents";

// The diagnostic log of one test, written to a private file.
class LogCapture {
 public:
  // Each test logs to a file in its own temporary directory, so the counts below see only that
  // test's messages.
  LogCapture() {
    CLV_System::SetLogFile(dir_ / "lvlog.txt");
    CLV_System::SetLogFlags(true, false);
  }
  // Logging is switched off in the destructor body, which runs before dir_ is destroyed, so
  // nothing is written into a directory that has already been removed.
  ~LogCapture() { CLV_System::SetLogFlags(false, false); }

  // The log's text (UTF-16LE after its byte-order mark), as UTF-8.
  std::string Text() const {
    const std::vector<uint8_t> bytes = ReadFileBytes(dir_ / "lvlog.txt");
    std::u16string units;
    // Skips the 2-byte mark and joins little-endian pairs; an odd trailing byte is left out by the
    // i + 1 check.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      units.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    return CLV_String::FromUtf16(units).ToStdString();
  }
  size_t Count(const std::string& text) const {
    const std::string log = Text();
    size_t count = 0;
    // Each search starts one past the last hit, so overlapping occurrences are also counted.
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }

 private:
  TempDir dir_;
};

// Builds expected wallet files from fields by hand and moves documents to and from byte vectors.
class Document : public lvtest::WalletTest {
 protected:
  // A wallet under the password with the given records; everything else as built by hand.
  static WalletFields Wallet(const std::string& password, std::vector<std::vector<uint8_t>> records = {}) {
    WalletFields w;
    w.reference = lvtest::ReferenceFor(password);
    w.records = std::move(records);
    return w;
  }

  // The stored times are given as values in the file: SetModified(1000) is written as 978307200 +
  // 1000, as OneEntryDocumentBytes shows.
  static RecordFields Entry(const std::string& title, const std::string& uuid) {
    RecordFields f;
    f.title = title;
    f.uuid = uuid;
    f.storedModified = 978307200 + 1000;
    f.storedAccessed = 978307200 + 2000;
    return f;
  }

  // Reads the bytes into the document with the stored password.
  static int32_t ReadBytes(CLV_Document& document, const std::vector<uint8_t>& bytes,
                           const std::string& password) {
    // The password is set before reading because ReadFromBlock uses the stored password, without
    // any prompt; a wrong one ends with code 6 (see StoredPasswordMode).
    document.SetPassword(CLV_String(password));
    return document.ReadFromBlock(ToBlock(bytes));
  }

  static std::vector<uint8_t> WriteBytes(CLV_Document& document) {
    CLV_MemoryBlock block;
    document.WriteToBlock(block);
    return Bytes(block);
  }

  // The opening time as the document writes it, for comparing whole files.
  static std::vector<uint8_t> WithOpeningTime(const CLV_Document& document, lvtest::PreferenceFields p) {
    // Each write records a new opening time, so an expected file can only match once it holds the
    // document's own value.
    p.openingTime = document.Preferences().openingTime;
    return lvtest::PreferencesBlock(p);
  }
};

TEST_F(Document, EmptyNewDocumentBytes) {
  CLV_Document document;
  const std::vector<uint8_t> written = WriteBytes(document);

  // The layout, section by section: a new wallet without a password is written under the empty
  // one.
  ByteWriter expected;
  // A wallet with no password is written under the empty password, so its 256-byte reference is
  // the one made for "".
  expected.Tag("LV_4").Tag("Fish").U32(256).Raw(lvtest::ReferenceFor(""));
  // 0x22 is 34 bytes: version 4, two 32-bit values, a byte, a 32-bit value, four 16-bit values, a
  // byte, three colour words and two bytes.
  expected.Tag("Pref").U32(0x22);
  expected.U32(4).U32(document.Preferences().openingTime).U32(1337014875).U8(0).U32(1);
  expected.U16(0).U16(0).U16(0).U16(0).U8(0).Colour(0xEF60, 0xF3DB, 0xFE47).U8(1).U8(0);
  expected.Tag("Dele").U32(0);
  // The 36 bytes before the final U32 are the freshly made document UUID; they are copied from the
  // output because no other part of the test can predict them.
  expected.Tag("SyIn").U32(0x24).Raw(std::vector<uint8_t>(written.end() - 40, written.end() - 4)).U32(0);
  // The sizes are compared first, so a misplaced section gives a clear failure before the byte
  // comparison.
  ASSERT_EQ(written.size(), expected.bytes.size());
  EXPECT_EQ(written, expected.bytes);
  const CLV_String uuid = document.DocumentUUID();
  EXPECT_EQ(uuid.Length(), 36u);
  EXPECT_EQ(std::string(written.end() - 40, written.end() - 4), uuid.ToStdString());

  CLV_Document reread;
  EXPECT_EQ(ReadBytes(reread, written, ""), 0);
  EXPECT_EQ(reread.AllEntries().Count(), 0u);
  EXPECT_EQ(reread.DocumentUUID(), uuid);
  // The reference read back was made under the empty password, so verifying it marks the document
  // as unprotected.
  EXPECT_TRUE(reread.Cipher().IsUnprotected());
  EXPECT_EQ(reread.VersionRead(), 4u);
  // A second write gives the same document identity.
  EXPECT_EQ(WriteBytes(document), written);
}

TEST_F(Document, OneEntryDocumentBytes) {
  CLV_Document document;
  document.SetPassword(CLV_String("Zürich 2024"));
  document.SetDocumentUUID(CLV_String("D0C0D0C0-1111-4222-8333-444444444444"));
  document.SetPartnerUUID(CLV_String("PA27AE20-5555-4666-8777-888888888888"));
  // A deletion is written as the UUID together with its 16-bit value.
  document.AddDeletion(CLV_String("DE1E7ED0-9999-4AAA-8BBB-CCCCCCCCCCCC"), 0xBEEF);
  document.SetSortSetting(kLVSortModified, true);
  document.SetListColour({1, 2, 3});
  document.SetMaskPasswords(false);
  document.SetSaveAfterEveryChange(true);

  auto entry = std::make_unique<CLV_PasswordData>();
  entry->SetField(kLVFieldTitle, CLV_String("Bank"));
  entry->SetField(kLVFieldCategory, CLV_String("Finance"));
  entry->SetField(kLVFieldBrowser, CLV_String("Firefox"));
  entry->SetField(kLVFieldURL, CLV_String("https://bank.example"));
  entry->SetField(kLVFieldUserName, CLV_String("me"));
  entry->SetField(kLVFieldUserNameLabel, CLV_String("Card"));
  entry->SetField(kLVFieldPassword, CLV_String("s3cr3t"));
  entry->SetField(kLVFieldPasswordLabel, CLV_String("PIN"));
  entry->SetField(kLVFieldNotes, CLV_String("first\nsecond"));
  // SetModified(1000) is stored as 978307200 + 1000, while SetAccessed(0) stays 0, as the expected
  // record's fields show.
  entry->SetModified(1000);
  entry->SetAccessed(0);
  entry->SetColour({0xAAAA, 0xBBBB, 0xCCCC});
  CLV_PasswordData* added = entry.get();
  document.AddEntry(std::move(entry));
  // The UUID is fixed after AddEntry, so the expected record can carry a known value.
  added->SetUUID(CLV_String("E0E0E0E0-1234-4567-89AB-CDEFCDEFCDEF"));

  RecordFields f;
  f.uuid = "E0E0E0E0-1234-4567-89AB-CDEFCDEFCDEF";
  // An entry added to the document is written with its changed-since-sync mark set to 1.
  f.changedSinceSync = 1;
  f.category = "Finance";
  f.title = "Bank";
  f.url = "https://bank.example";
  f.userName = "me";
  f.password = "s3cr3t";
  f.userNameLabel = "Card";
  f.passwordLabel = "PIN";
  f.notes = "first\nsecond";
  f.storedModified = 978307200 + 1000;
  f.storedAccessed = 0;
  f.colour[0] = 0xAAAA;
  f.colour[1] = 0xBBBB;
  f.colour[2] = 0xCCCC;
  // The browser is not one of the record's own fields: it is written as an extension item.
  f.extensionItems = {lvtest::BrowserItem("Firefox")};

  lvtest::PreferenceFields p;
  // 0x80000006 is what SetSortSetting(kLVSortModified, true) gives in the file.
  p.sortSetting = 0x80000006;
  p.colour[0] = 1;
  p.colour[1] = 2;
  p.colour[2] = 3;
  p.maskPasswords = 0;
  p.saveAfterEveryChange = 1;
  WalletFields w = Wallet("Zürich 2024", {lvtest::Record(f, "Zürich 2024")});
  w.preferences = WithOpeningTime(document, p);
  w.partnerUUID = "PA27AE20-5555-4666-8777-888888888888";
  w.deletions = {{"DE1E7ED0-9999-4AAA-8BBB-CCCCCCCCCCCC", 0xBEEF}};
  EXPECT_EQ(WriteBytes(document), lvtest::WalletFile(w));
}

TEST_F(Document, RoundTripsEntriesAndPasswords) {
  const std::string longPassword(80, 'k');
  // The three passwords cover the empty one, multi-byte UTF-8, and one longer than the 72 bytes
  // the cipher uses.
  for (const std::string& password : {std::string(""), std::string("pässwörd ✓"), longPassword}) {
    SCOPED_TRACE(password);
    CLV_Document document;
    document.SetPassword(CLV_String(password));
    for (int i = 0; i < 3; ++i) {
      auto entry = std::make_unique<CLV_PasswordData>();
      entry->SetField(kLVFieldTitle, CLV_String("Entrée " + std::to_string(i)));
      entry->SetField(kLVFieldNotes, CLV_String("line 1\nline 2\r\n\nemoji 🔑"));
      // A 1000-byte password field makes the encrypted part span many blocks.
      entry->SetField(kLVFieldPassword, CLV_String(std::string(1000, 'p')));
      document.AddEntry(std::move(entry));
    }
    const std::vector<uint8_t> written = WriteBytes(document);

    CLV_Document reread;
    ASSERT_EQ(ReadBytes(reread, written, password), 0);
    ASSERT_EQ(reread.AllEntries().Count(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
      const CLV_PasswordData* a = document.AllEntries()[i];
      const CLV_PasswordData* b = reread.AllEntries()[i];
      EXPECT_EQ(a->UUID(), b->UUID());
      EXPECT_EQ(a->Title(), b->Title());
      EXPECT_EQ(a->Notes(), b->Notes());
      EXPECT_EQ(a->Password(), b->Password());
      EXPECT_EQ(a->Modified(), b->Modified());
      // Each entry read points back to the document that read it.
      EXPECT_EQ(b->Document(), &reread);
    }
    // No entries are shown after a read until a list or a search fills the shown entries.
    EXPECT_TRUE(reread.ShownEntries().Count() == 0);
    EXPECT_TRUE(reread.ReferenceBuffer().IsEmpty());  // a fresh one is made by the next write
    EXPECT_TRUE(reread.IsPassword(CLV_String(password)));
    // Written again under the same password, the file is the same but for the opening time.
    std::vector<uint8_t> again = WriteBytes(reread);
    ASSERT_EQ(again.size(), written.size());
    // The opening time begins at byte 280: tag, Fish tag, length, the 256-byte reference, Pref
    // tag, block length and preferences version are 4+4+4+256+4+4+4.
    const size_t opening = 4 + 4 + 4 + 256 + 4 + 4 + 4;
    // Only these 4 bytes are taken from the first file; every other byte must already be equal.
    for (size_t i = opening; i < opening + 4; ++i) again[i] = written[i];
    EXPECT_EQ(again, written);

    // The 80-byte password and its first 72 bytes open the same wallet.
    if (password == longPassword) {
      CLV_Document cut;
      EXPECT_EQ(ReadBytes(cut, written, password.substr(0, 72)), 0);
      EXPECT_EQ(cut.AllEntries().Count(), 3u);
    }
  }
}

TEST_F(Document, CarriedValuesSurviveReadingAndWriting) {
  RecordFields f = Entry("Carried", "C0C0C0C0-0000-4000-8000-000000000001");
  // Values the document keeps without interpreting them (flag byte, carried block and integers,
  // further extension items) must be written back unchanged.
  f.flagByte = 0x81;
  f.carriedBlock = {9, 8, 7, 6, 5};
  f.carriedInteger = 0xFFFFFFFE;
  f.carriedSecretInteger = 0x7FFFFFFF;
  f.extensionItems = {lvtest::BrowserItem(""), {1}, {2, 2}};
  WalletFields w = Wallet("pw", {lvtest::Record(f, "pw")});
  lvtest::PreferenceFields p;
  p.carriedValue = 42;
  p.carriedFlag1 = 0x11;
  p.carriedFlag2 = 0x22;
  p.rectangle[0] = 1;
  p.rectangle[1] = 0xFFFF;
  p.rectangle[2] = 3;
  p.rectangle[3] = 0x8000;
  w.preferences = lvtest::PreferencesBlock(p);
  w.deletions = {{"aaaa", 1}, {"bbbb", 0xFFFF}};
  w.partnerUUID = "PARTNER";

  CLV_Document document;
  ASSERT_EQ(ReadBytes(document, lvtest::WalletFile(w), "pw"), 0);
  EXPECT_EQ(document.Preferences().carriedValue, 42u);
  // Reading leaves previousOpeningTime at 0 here.
  EXPECT_EQ(document.Preferences().previousOpeningTime, 0u);
  EXPECT_EQ(document.Deletions().Count(), 2u);
  EXPECT_EQ(document.PartnerUUID().ToStdString(), "PARTNER");
  w.preferences = WithOpeningTime(document, p);
  EXPECT_EQ(WriteBytes(document), lvtest::WalletFile(w));

  // A copy of the document writes the same bytes, so the carried values are copied too.
  CLV_Document copy(document);
  EXPECT_EQ(WriteBytes(copy), lvtest::WalletFile(w));
}

TEST_F(Document, KeptEncryptedDocumentsChangeNoByte) {
  // A wallet with everything a reader could touch: a file without its leading tag is the only
  // change the writer makes (it always writes the tag).
  RecordFields a = Entry("A", "00000000-0000-4000-8000-00000000000A");
  // A browser stored in UTF-16 form; the test checks that a kept-encrypted reader does not convert
  // it.
  a.extensionItems = {{0x00, 'I', 0x00, 'E'}, {5, 5, 5}};  // a browser in the old UTF-16 form
  RecordFields b = Entry("B", "00000000-0000-4000-8000-00000000000B");
  b.storedAccessed = 500;  // an unshifted date a normal document would repair
  b.changedSinceSync = 1;
  b.flagByte = 3;
  WalletFields w = Wallet("unknown to the reader", {lvtest::Record(a, "unknown to the reader"),
                                                    lvtest::Record(b, "unknown to the reader")});
  lvtest::PreferenceFields p;
  p.version = 2;
  p.openingTime = 123456;
  p.sortSetting = 0;  // a normal reader takes this for 1
  p.maskPasswords = 0;
  w.preferences = lvtest::PreferencesBlock(p);
  w.deletions = {{"x", 1}};
  w.partnerUUID = "P";
  const std::vector<uint8_t> file = lvtest::WalletFile(w);

  // The browser-type query answers 1, and every other query, including the mask query, answers 0,
  // which leaves MaskPasswords true.
  CLV_System::SetQueryCallback(
      [](int32_t kind, int32_t) { return kind == kLVQueryDefaultBrowserType ? 1 : 0; });
  int asked = 0;
  // The document keeps its entries encrypted, so reading must never ask for the password; the
  // callback only counts calls.
  CLV_System::SetAskPasswordCallback([&](CLV_String&, CLV_Document*) {
    ++asked;
    return false;
  });
  CLV_Document sealed(true);
  EXPECT_EQ(sealed.ReadFromBlock(ToBlock(file)), 0);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(sealed.AllEntries().Count(), 2u);
  // The stored 0 is shown as sort setting 1, yet the identical output below shows that the 0
  // itself goes back into the file.
  EXPECT_EQ(sealed.SortSetting(), 1u);
  EXPECT_TRUE(sealed.MaskPasswords());  // the application's setting, for display
  // The read file had no leading tag, and the writer always adds one; otherwise every byte,
  // including the old dates and flags, comes back as it was.
  EXPECT_EQ(WriteBytes(sealed), file);
  CLV_Document copy(sealed);
  EXPECT_EQ(WriteBytes(copy), file);
  // A copy compares equal to its source.
  EXPECT_EQ(copy.Compare(sealed), 0);

  // A preference the user changes is written.
  sealed.SetSortSetting(kLVSortTitle, true);
  // A changed preference is written out, and a new kept-encrypted read shows the descending order.
  const std::vector<uint8_t> changed = WriteBytes(sealed);
  EXPECT_NE(changed, file);
  CLV_Document reread(true);
  reread.ReadFromBlock(ToBlock(changed));
  EXPECT_TRUE(reread.SortDescending());

  // Without a reference buffer there is nothing to write.
  CLV_Document fresh(true);
  lvtest::ExpectMessageError([&] { WriteBytes(fresh); }, "no original reference buffer to write",
                             "CLV_Document::WriteVersion4Contents");
}

TEST_F(Document, KeptEncryptedDocumentsWriteOldRecordVersionsBackByteForByte) {
  // Records of versions 1 and 2 have no UUID of their own (it is made from the record's
  // checksum) and another layout of their encrypted part: framed as version 4, a later reader
  // with the password could decode neither. So they go back exactly as they came, also from a
  // document that took them over from the one that read them (as the merge does).
  const std::vector<uint8_t> v1 =
      ByteWriter().U32(1).U8(2).U32(41).U8(0).U8(1).Data(lvtest::OpenSslEncrypt("pw", {1, 'x', 0, 0})).bytes;
  // Hand-built records of versions 1 and 2; their encrypted parts come from OpenSSL under the same
  // password.
  const std::vector<uint8_t> v2 =
      ByteWriter().U32(2).U8(1).U32(77).U8(5).U8(0).Data(lvtest::OpenSslEncrypt("pw", {0, 0, 0, 0})).bytes;
  const std::vector<uint8_t> v4 = lvtest::Record(Entry("New", "U-1"), "pw");
  const std::vector<uint8_t> file = lvtest::WalletFile(Wallet("pw", {v1, v2, v4}));

  CLV_Document sealed(true);
  ASSERT_EQ(sealed.ReadFromBlock(ToBlock(file)), 0);
  ASSERT_EQ(sealed.AllEntries().Count(), 3u);
  // A version-2 record gets its UUID from 77, the 1 and the 16-bit checksum of the record's own
  // bytes.
  EXPECT_EQ(sealed.AllEntries()[1]->UUID(), CLV_System::LegacyUUIDString(77, 1, ToBlock(v2).Checksum16()));
  EXPECT_EQ(WriteBytes(sealed), file);

  CLV_Document target(true);
  ASSERT_EQ(target.ReadFromBlock(ToBlock(lvtest::WalletFile(Wallet("pw")))), 0);
  {
    CLV_Document source(true);
    ASSERT_EQ(source.ReadFromBlock(ToBlock(file)), 0);
    // Target takes over source's entries; source is destroyed when the block ends, and the later
    // writes show that the entries still hold their bytes.
    target.AllEntries().AddObjectsFromArray(source.AllEntries());
  }
  EXPECT_EQ(WriteBytes(target), file);
  // Read again, the records keep their identities.
  CLV_Document reread(true);
  ASSERT_EQ(reread.ReadFromBlock(ToBlock(WriteBytes(target))), 0);
  // The UUIDs made from checksums come back the same, which confirms that the old records were
  // written back byte for byte.
  for (uint32_t i = 0; i < 3; ++i)
    EXPECT_EQ(reread.AllEntries()[i]->UUID(), sealed.AllEntries()[i]->UUID()) << i;
}

TEST_F(Document, SharedEntriesOutliveTheDocumentThatReadThem) {
  // The merge moves entries between two kept-encrypted documents with the same password.
  const std::vector<uint8_t> record = lvtest::Record(Entry("Moved", "U-M"), "pw");
  CLV_Document target(true);
  ASSERT_EQ(target.ReadFromBlock(ToBlock(lvtest::WalletFile(Wallet("pw")))), 0);
  {
    CLV_Document source(true);
    ASSERT_EQ(source.ReadFromBlock(ToBlock(lvtest::WalletFile(Wallet("pw", {record})))), 0);
    // The raw entry is added to the target while the source still owns it as well; after the
    // source is destroyed, the entry points to no document.
    target.AllEntries().AddObject(source.AllEntries()[0]);
  }
  ASSERT_EQ(target.AllEntries().Count(), 1u);
  EXPECT_EQ(target.AllEntries()[0]->Document(), nullptr);
  // The detached entry still writes its original record bytes unchanged.
  EXPECT_EQ(WriteBytes(target), lvtest::WalletFile(Wallet("pw", {record})));
}

TEST_F(Document, StreamMayStartAtTheCipherSection) {
  WalletFields w = Wallet("pw", {lvtest::Record(Entry("Only", "U1"), "pw")});
  // Without the leading tag the stream begins at the Fish section, which the reader also accepts.
  w.fileTag = false;
  CLV_Document document;
  EXPECT_EQ(ReadBytes(document, lvtest::WalletFile(w), "pw"), 0);
  ASSERT_EQ(document.AllEntries().Count(), 1u);
  EXPECT_EQ(document.AllEntries()[0]->Title().ToStdString(), "Only");
  // IsWalletData recognises only data that starts with the leading tag; the untagged file and a
  // 2-byte block are both rejected.
  EXPECT_TRUE(CLV_Document::IsWalletData(ToBlock(lvtest::WalletFile(Wallet("pw")))));
  EXPECT_FALSE(CLV_Document::IsWalletData(ToBlock(lvtest::WalletFile(w))));
  EXPECT_FALSE(CLV_Document::IsWalletData(ToBlock({'L', 'V'})));
}

TEST_F(Document, HeaderErrorsEndTheRead) {
  const WalletFields good = Wallet("pw");
  struct Case {
    std::vector<uint8_t> bytes;
    const char* message;
    const char* function;
  };
  // Overwrites the first occurrence of a 4-byte section tag with another, so only that section
  // becomes unrecognisable.
  auto replaceTag = [&](const char* from, const char* to) {
    std::vector<uint8_t> bytes = lvtest::WalletFile(good);
    const std::string text(bytes.begin(), bytes.end());
    const size_t at = text.find(from);
    std::copy(to, to + 4, bytes.begin() + static_cast<long>(at));
    return bytes;
  };
  lvtest::PreferenceFields v5;
  v5.version = 5;
  WalletFields badVersion = good;
  badVersion.preferences = lvtest::PreferencesBlock(v5);
  lvtest::PreferenceFields short32;
  short32.withItems9And10 = false;  // declares 32 bytes, followed by "Dele"
  WalletFields shortBlock = good;
  shortBlock.preferences = lvtest::PreferencesBlock(short32);

  // Each case ends the read at a different header section. Empty data already fails at the first
  // section expected, the reference buffer.
  const Case cases[] = {
      {{}, "expected blowfish reference buffer", kReadFunction},
      {replaceTag("Fish", "Fisk"), "expected blowfish reference buffer", kReadFunction},
      {replaceTag("Pref", "Prex"), "expected document preferences", kReadFunction},
      {replaceTag("Dele", "Del_"), "expected deletion list", kReadFunction},
      {replaceTag("SyIn", "Syln"), "expected global sync information", kReadFunction},
      {lvtest::WalletFile(badVersion), "unknown document preferences version",
       "CLV_Document::ReadDocumentPreferences"},
      {lvtest::WalletFile(shortBlock), "corrupted data block", "CLV_MemoryBlockStreamCheck::Check"},
  };
  // Each case gets a fresh document with the stored password, so no state carries over from one
  // failure to the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    CLV_Document document;
    document.SetPassword(CLV_String("pw"));
    lvtest::ExpectMessageError([&] { document.ReadFromBlock(ToBlock(c.bytes)); }, c.message, c.function);
  }

  // Reading or writing without a stream raises "nil stream" from the function in question.
  CLV_Document noStream;
  lvtest::ExpectMessageError([&] { noStream.ReadVersion4FileContents(kLVAskStoredPassword); }, "nil stream",
                             kReadFunction);
  lvtest::ExpectMessageError([&] { noStream.WriteVersion4Contents(); }, "nil stream",
                             "CLV_Document::WriteVersion4Contents");
  // A stream over a block that already holds a byte is refused for writing.
  CLV_MemoryBlock used(1);
  CLV_MemoryStream usedStream(used);
  noStream.SetStream(&usedStream);
  lvtest::ExpectMessageError([&] { noStream.WriteVersion4Contents(); },
                             "stream not reset for writing document.", "CLV_Document::WriteVersion4Contents");
  // The code error 7 comes from ReadToCompletion on this document, which still has the used stream
  // set.
  lvtest::ExpectCodeError([&] { noStream.ReadToCompletion(); }, 7, "CLV_Document::ReadToCompletion");
}

TEST_F(Document, PreferenceVersionsAndSortSettings) {
  for (uint32_t version : {2u, 3u, 4u}) {
    lvtest::PreferenceFields p;
    p.version = version;
    // Version 2 carries sort setting 0, which reads as 1; versions 3 and 4 carry modified order,
    // descending.
    p.sortSetting = version == 2 ? 0 : 0x80000006;
    p.colour[0] = 10;
    p.carriedFlag2 = 9;
    WalletFields w = Wallet("pw");
    w.preferences = lvtest::PreferencesBlock(p);
    CLV_Document document;
    ASSERT_EQ(ReadBytes(document, lvtest::WalletFile(w), "pw"), 0) << version;
    // The list colour and carriedFlag2 are read in every version from 2 to 4.
    EXPECT_EQ(document.ListColour().red, 10);
    EXPECT_EQ(document.Preferences().carriedFlag2, 9);
    if (version == 2) {
      EXPECT_EQ(document.SortField(), kLVSortTitle);  // 0 reads as 1
      EXPECT_FALSE(document.SortDescending());
    } else {
      EXPECT_EQ(document.SortField(), kLVSortModified);
      EXPECT_TRUE(document.SortDescending());
    }
  }
  // The mask setting follows the application's query 1 when it answers 1 or 2.
  for (int answer : {0, 1, 2}) {
    // Answer 1 forces masking even though the stored value is 0; answer 2 turns masking off even
    // though the stored value is 1; answer 0 leaves the stored 1 in force.
    CLV_System::SetQueryCallback([answer](int32_t kind, int32_t) { return kind == 1 ? answer : 0; });
    lvtest::PreferenceFields p;
    p.maskPasswords = answer == 1 ? 0 : 1;
    WalletFields w = Wallet("pw");
    w.preferences = lvtest::PreferencesBlock(p);
    CLV_Document document;
    ReadBytes(document, lvtest::WalletFile(w), "pw");
    EXPECT_EQ(document.MaskPasswords(), answer != 2) << answer;
    // A new document follows the same query, without any file.
    EXPECT_EQ(CLV_Document().MaskPasswords(), answer != 2);
  }
}

TEST_F(Document, ListColourDarkness) {
  CLV_Document document;
  EXPECT_FALSE(document.IsListColourDark());
  // Grey under 0.3 of full scale is dark: 19660/65535 lies just below, 19661/65535 just above.
  // Full red is not dark, while 58981, about nine tenths of full red, is.
  const struct {
    CLV_Color colour;
    bool dark;
  } cases[] = {{{0, 0, 0}, true},
               {{0xFFFF, 0xFFFF, 0xFFFF}, false},
               {{19660, 19660, 19660}, true},   // 0.29999...
               {{19661, 19661, 19661}, false},  // 0.30000...
               {{0xFFFF, 0, 0}, false},
               {{58981, 0, 0}, true}};
  for (const auto& c : cases) {
    document.SetListColour(c.colour);
    EXPECT_EQ(document.IsListColourDark(), c.dark) << c.colour.red << " " << c.colour.green;
  }
}

// --- The password prompt ------------------------------------------------------------------------

class PasswordPrompt : public Document {
 protected:
  void SetUp() override {
    file = lvtest::WalletFile(Wallet("right", {lvtest::Record(Entry("E", "U"), "right")}));
    // Beeps are counted, and each prompt records the document asked for and its
    // PasswordTriesFailed count at that moment.
    CLV_System::SetBeepCallback([this] { ++beeps; });
    CLV_System::SetAskPasswordCallback([this](CLV_String& password, CLV_Document* document) {
      askedFor = document;
      failedBefore.push_back(document->PasswordTriesFailed());
      // Running out of answers, or the "<cancel>" answer, returns false, which the document treats
      // as a cancel.
      if (answers.empty()) return false;
      const std::string answer = answers.front();
      answers.erase(answers.begin());
      ++asked;
      if (answer == "<cancel>") return false;
      password = CLV_String(answer);
      return true;
    });
  }

  // Reads the file in interactive mode through a stream that is local to this method.
  int32_t ReadInteractive(CLV_Document& document) {
    CLV_MemoryBlock block = ToBlock(file);
    CLV_MemoryStream stream(block);
    document.SetStream(&stream);
    const int32_t errors = document.ReadVersion4FileContents(kLVAskInteractive);
    // The stream is cleared before it goes out of scope, so the document holds no pointer to a
    // destroyed stream.
    document.SetStream(nullptr);
    return errors;
  }

  std::vector<uint8_t> file;
  std::vector<std::string> answers;
  int asked = 0;
  int beeps = 0;
  CLV_Document* askedFor = nullptr;
  std::vector<int32_t> failedBefore;  // what the document said at each prompt
};

TEST_F(PasswordPrompt, EachPromptKnowsHowManyTypedPasswordsWereWrong) {
  // A stale remembered password is not the user's mistake: the first prompt counts nothing.
  CLV_System::SetRememberedPassword(CLV_String("stale"));
  answers = {"wrong", "also wrong", "right"};
  CLV_Document document;
  EXPECT_EQ(ReadInteractive(document), 0);
  // The stale remembered password is tried first without counting as a failure, so the three
  // prompts see 0, 1 and 2.
  EXPECT_EQ(failedBefore, (std::vector<int32_t>{0, 1, 2}));
  // A successful read resets the count to 0.
  EXPECT_EQ(document.PasswordTriesFailed(), 0);
  // The next request starts afresh.
  failedBefore.clear();
  answers = {"right"};
  CLV_Document again;
  EXPECT_EQ(ReadInteractive(again), 0);
  EXPECT_EQ(failedBefore, (std::vector<int32_t>{0}));
}

TEST_F(PasswordPrompt, RightPasswordAtTheSecondTry) {
  answers = {"wrong", "right"};
  CLV_Document document;
  document.SetPath(CLV_String("/some/wallet.lockvale4"));
  EXPECT_EQ(ReadInteractive(document), 0);
  EXPECT_EQ(asked, 2);
  // Each wrong typed password gives one beep.
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(askedFor, &document);
  EXPECT_TRUE(document.IsPassword(CLV_String("right")));
  EXPECT_EQ(document.AllEntries().Count(), 1u);
}

TEST_F(PasswordPrompt, ThreeWrongPasswordsGiveThreeBeepsAndCode6) {
  answers = {"a", "b", "c", "right"};
  CLV_Document document;
  // The third wrong answer ends the read with code 6; the fourth answer, "right", is never asked
  // for.
  lvtest::ExpectCodeError([&] { ReadInteractive(document); }, 6, "CLV_Document::AskUserPassword");
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(beeps, 3);
  EXPECT_EQ(document.AllEntries().Count(), 0u);
}

TEST_F(PasswordPrompt, CancellingGivesCode8AtOnce) {
  answers = {"wrong", "<cancel>", "right"};
  CLV_Document document;
  lvtest::ExpectCodeError([&] { ReadInteractive(document); }, 8, "CLV_Document::AskUserPassword");
  EXPECT_EQ(beeps, 1);
  // The cancel stops the read at once, and the "right" answer stays unused; the one beep comes
  // from the earlier wrong answer.
  EXPECT_EQ(answers.size(), 1u);
}

TEST_F(PasswordPrompt, RememberedPasswordIsTriedFirstAndOnce) {
  CLV_System::SetRememberedPassword(CLV_String("right"));
  CLV_Document document;
  EXPECT_EQ(ReadInteractive(document), 0);
  EXPECT_EQ(asked, 0);
  // The remembered password is used only once: it is cleared after the try, whether it was right
  // or wrong.
  EXPECT_FALSE(CLV_System::HasRememberedPassword());

  // A wrong remembered password is dropped too, and the prompt follows.
  CLV_System::SetRememberedPassword(CLV_String("stale"));
  answers = {"right"};
  CLV_Document second;
  EXPECT_EQ(ReadInteractive(second), 0);
  EXPECT_EQ(asked, 1);
  // A wrong remembered password gives no beep, since the user did not type it.
  EXPECT_EQ(beeps, 0);
  EXPECT_FALSE(CLV_System::HasRememberedPassword());
}

TEST_F(PasswordPrompt, StoredPasswordMode) {
  CLV_Document wrong;
  wrong.SetPassword(CLV_String("nope"));
  // In stored-password mode a wrong password fails at once with code 6, with no prompt and no
  // beep.
  lvtest::ExpectCodeError([&] { wrong.ReadFromBlock(ToBlock(file)); }, 6, "CLV_Document::AskUserPassword");
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(beeps, 0);
}

TEST_F(PasswordPrompt, HeaderOnlyReadsNoEntriesAndAsksNothing) {
  WalletFields w = Wallet("right", {lvtest::Record(Entry("E", "U"), "right")});
  w.deletions = {{"gone", 7}};
  w.partnerUUID = "partner";
  file = lvtest::WalletFile(w);
  CLV_Document document;
  document.SetHeaderOnly(true);
  CLV_MemoryBlock block = ToBlock(file);
  CLV_MemoryStream stream(block);
  document.SetStream(&stream);
  // A header-only read stops before the entries, so no password is needed for it, while deletions,
  // partner and document UUID are already read.
  EXPECT_EQ(document.ReadVersion4FileContents(kLVAskInteractive), 0);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(document.AllEntries().Count(), 0u);
  EXPECT_EQ(document.Deletions().Count(), 1u);
  EXPECT_EQ(document.PartnerUUID().ToStdString(), "partner");
  EXPECT_EQ(document.DocumentUUID().ToStdString(), w.documentUUID);
  EXPECT_EQ(document.VersionRead(), 4u);

  // The rest of the file later: now the password is asked for.
  document.SetHeaderOnly(false);
  answers = {"right"};
  // ReadToCompletion continues on the stream set above, which is still alive here, and now asks
  // for the password.
  EXPECT_EQ(document.ReadToCompletion(), 0);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(document.AllEntries().Count(), 1u);
}

// --- Damaged files --------------------------------------------------------------------------------

class DamagedFile : public Document {
 protected:
  // Reads with the password "pw"; returns the error count.
  int32_t Read(const std::vector<uint8_t>& bytes) { return ReadBytes(document, bytes, "pw"); }
  std::vector<std::string> Titles() const {
    std::vector<std::string> titles;
    for (const CLV_PasswordData* entry : document.AllEntries())
      titles.push_back(entry->Title().ToStdString());
    return titles;
  }

  // Each damaged-file test captures its own log, which the checks below count messages in.
  LogCapture log;
  CLV_Document document;
};

TEST_F(DamagedFile, EncryptedPartDamagedAfterTheTitle) {
  RecordFields damaged = Entry("Recovered title", "U-D");
  std::vector<uint8_t> secret = lvtest::SecretBlock(damaged);
  // The byte right after the title is the first byte of the URL length; the title before it can
  // still be decoded.
  secret[4 + damaged.title.size()] = 0x40;  // the URL's length now runs past the block
  const std::vector<uint8_t> record = lvtest::PlainPart(damaged, lvtest::OpenSslEncrypt("pw", secret));
  WalletFields w = Wallet("pw", {lvtest::Record(Entry("Before", "U-1"), "pw"), record,
                                 lvtest::Record(Entry("After", "U-2"), "pw")});
  // One error is counted, the damaged entry is kept with the title it recovered, and the entries
  // before and after it are read normally.
  EXPECT_EQ(Read(lvtest::WalletFile(w)), 1);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"Before", "Recovered title", "After"}));
  EXPECT_EQ(document.AllEntries()[1]->UUID().ToStdString(), "U-D");
  EXPECT_EQ(log.Count("Error thrown"), 1u);
  EXPECT_EQ(log.Count("Error reading entry.  Title and some data recovered in file. Recovered title"), 1u);
  EXPECT_EQ(log.Count("unable to recover"), 0u);
}

TEST_F(DamagedFile, FileCutInsideTheLastRecord) {
  std::vector<uint8_t> bytes = lvtest::WalletFile(
      Wallet("pw", {lvtest::Record(Entry("Whole", "U-1"), "pw"), lvtest::Record(Entry("Cut", "U-2"), "pw")}));
  // Removing 20 bytes cuts the last record short, so reading runs past the end of the data.
  bytes.erase(bytes.end() - 20, bytes.end());
  EXPECT_EQ(Read(bytes), 2);  // the cut record, then the failed search for a further one
  // The cut record still yields an entry, but one with an empty title, since nothing of it could
  // be recovered.
  EXPECT_EQ(Titles(), (std::vector<std::string>{"Whole", ""}));
  EXPECT_EQ(log.Count("Error thrown"), 2u);
  EXPECT_EQ(log.Count("Error reading an entry, unable to recover any data."), 1u);
  EXPECT_EQ(log.Count("Looked for password record data, no more data found, skipping to end of file."), 1u);
  EXPECT_EQ(log.Count("stream not at end"), 0u);
}

TEST_F(DamagedFile, GarbageBetweenEntriesIsSkipped) {
  WalletFields w = Wallet("pw");
  std::vector<uint8_t> bytes = lvtest::WalletFile(w);
  ByteWriter rest;
  rest.Tag("Pdat").Data(lvtest::Record(Entry("One", "U-1"), "pw"));
  // These 11 skipped bytes include "Pda", a partial tag, which the scan must not take for a
  // record.
  rest.Raw({'j', 'u', 'n', 'k', 'P', 'd', 'a', 0, 1, 2, 3});
  rest.Tag("Pdat").Data(lvtest::Record(Entry("Two", "U-2"), "pw"));
  bytes.insert(bytes.end(), rest.bytes.begin(), rest.bytes.end());
  // Bytes between entries are skipped while searching for the next Pdat tag, and this counts as no
  // error.
  EXPECT_EQ(Read(bytes), 0);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"One", "Two"}));
  EXPECT_EQ(log.Count("Error"), 0u);
  // Not an error, but reported: a damaged record tag hides a whole entry in exactly this way.
  EXPECT_EQ(document.SkippedBytes(), 11u);
}

TEST_F(DamagedFile, ADamagedRecordTagHidesTheEntryAndIsReportedAsSkippedBytes) {
  std::vector<uint8_t> bytes = lvtest::WalletFile(
      Wallet("pw", {lvtest::Record(Entry("One", "U-1"), "pw"), lvtest::Record(Entry("Two", "U-2"), "pw"),
                    lvtest::Record(Entry("Three", "U-3"), "pw")}));
  const std::vector<uint8_t> secondTag = {'P', 'd', 'a', 't'};
  auto second = std::search(bytes.begin(), bytes.end(), secondTag.begin(), secondTag.end());
  // The first search finds the first record's tag; searching again from 4 bytes past it finds the
  // second record's tag.
  second = std::search(second + 4, bytes.end(), secondTag.begin(), secondTag.end());
  ASSERT_NE(second, bytes.end());
  second[3] = 'X';  // "PdaX"
  EXPECT_EQ(Read(bytes), 0);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"One", "Three"}));
  // The damaged tag and the record behind it are all skipped as one run, so the count is more than
  // the 4 tag bytes.
  EXPECT_GT(document.SkippedBytes(), 4u);

  // A sound file reports 0 skipped bytes.
  CLV_Document sound;
  EXPECT_EQ(
      ReadBytes(sound, lvtest::WalletFile(Wallet("pw", {lvtest::Record(Entry("One", "U-1"), "pw")})), "pw"),
      0);
  EXPECT_EQ(sound.SkippedBytes(), 0u);
}

TEST_F(DamagedFile, GarbageAfterTheLastEntryStopsTheRead) {
  std::vector<uint8_t> bytes = lvtest::WalletFile(Wallet("pw", {lvtest::Record(Entry("One", "U-1"), "pw")}));
  for (uint8_t b : {'g', 'a', 'r', 'b', 'a', 'g', 'e'}) bytes.push_back(b);
  // Bytes after the last entry are not skipped as between entries: the search for a further record
  // fails and counts as 1 error.
  EXPECT_EQ(Read(bytes), 1);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"One"}));
  EXPECT_EQ(log.Count("Looked for password record data, no more data found, skipping to end of file."), 1u);
  EXPECT_EQ(log.Count("Error thrown"), 1u);
}

TEST_F(DamagedFile, RecordOfAnOldVersionIsCountedAndKept) {
  const std::vector<uint8_t> v2 =
      ByteWriter().U32(2).U8(1).U32(77).U8(0).U8(0).Data(lvtest::OpenSslEncrypt("pw", {0})).bytes;
  WalletFields w = Wallet("pw", {v2, lvtest::Record(Entry("New", "U-1"), "pw")});
  // The version-2 record counts as one error, yet is kept as an entry with its UUID made from the
  // checksum.
  EXPECT_EQ(Read(lvtest::WalletFile(w)), 1);
  ASSERT_EQ(document.AllEntries().Count(), 2u);
  EXPECT_EQ(document.AllEntries()[0]->UUID(), CLV_System::LegacyUUIDString(77, 1, ToBlock(v2).Checksum16()));
  EXPECT_EQ(log.Count("Error reading an entry, unable to recover any data."), 1u);
}

TEST_F(DamagedFile, RecordWithBadCipherLength) {
  // An encrypted part whose length is not a multiple of 8 cannot be decrypted.
  RecordFields f = Entry("T", "U-odd");
  // The plain part is whole, but the 5-byte encrypted part cannot be decrypted.
  const std::vector<uint8_t> record = lvtest::PlainPart(f, {1, 2, 3, 4, 5});
  EXPECT_EQ(Read(lvtest::WalletFile(Wallet("pw", {record}))), 1);
  ASSERT_EQ(document.AllEntries().Count(), 1u);
  // The entry is still kept under the UUID from its plain part, and the block error is logged
  // once.
  EXPECT_EQ(document.AllEntries()[0]->UUID().ToStdString(), "U-odd");
  EXPECT_EQ(log.Count("handle length not rounded to 64-bits"), 1u);
}

// --- Identity, copies and comparison ------------------------------------------------------------

TEST_F(Document, ReadingTwiceGivesTheSameEntriesAndIdentity) {
  WalletFields w =
      Wallet("pw", {lvtest::Record(Entry("A", "U-A"), "pw"), lvtest::Record(Entry("B", "U-B"), "pw")});
  w.documentUUID = "";  // created when first read
  const CLV_MemoryBlock block = ToBlock(lvtest::WalletFile(w));
  CLV_Document document;
  document.SetPassword(CLV_String("pw"));
  // With an empty document UUID in the file, the read makes a new 36-character one, and the next
  // write stores it.
  EXPECT_EQ(document.ReadFromBlock(block), 0);
  const CLV_String created = document.DocumentUUID();
  EXPECT_EQ(created.Length(), 36u);
  const std::vector<uint8_t> written = WriteBytes(document);

  CLV_Document second;
  ReadBytes(second, written, "pw");
  EXPECT_EQ(second.DocumentUUID(), created);
  // Reading into the same document again replaces its entries rather than adding to them: there
  // are two, not four.
  EXPECT_EQ(document.ReadFromBlock(ToBlock(written)), 0);
  EXPECT_EQ(document.DocumentUUID(), created);
  ASSERT_EQ(document.AllEntries().Count(), 2u);
  EXPECT_EQ(document.AllEntries()[0]->UUID().ToStdString(), "U-A");
  EXPECT_EQ(document.AllEntries()[1]->UUID().ToStdString(), "U-B");
}

TEST_F(Document, CopiesAreDeepAndCompareEqual) {
  CLV_Document original;
  original.SetPassword(CLV_String("copy me"));
  for (const char* title : {"one", "two"}) {
    auto entry = std::make_unique<CLV_PasswordData>();
    entry->SetField(kLVFieldTitle, CLV_String(title));
    original.AddEntry(std::move(entry));
  }
  // The search for "two" leaves one shown entry, which the copy must also have.
  original.SearchText(CLV_String("two"), false);
  original.Categories().RebuildCategoryList();

  CLV_Document copy(original);
  EXPECT_EQ(copy.Compare(original), 0);
  EXPECT_TRUE(copy.Cipher().IsReady());
  ASSERT_EQ(copy.AllEntries().Count(), 2u);
  ASSERT_EQ(copy.ShownEntries().Count(), 1u);
  // The copy's shown list points at the copy's own entries, not at the original's.
  EXPECT_EQ(copy.ShownEntries()[0], copy.AllEntries()[1]);
  // The entries are deep copies, and each one points back to the copy.
  EXPECT_NE(copy.AllEntries()[0], original.AllEntries()[0]);
  EXPECT_EQ(copy.AllEntries()[0]->Document(), &copy);
  EXPECT_EQ(copy.Search().Kind(), kLVSearchText);

  // The copy's cipher writes what the original's password opens.
  CLV_Document reread;
  // The copy's cipher carries the original's schedule, so the bytes it writes open with the
  // original's password.
  EXPECT_EQ(ReadBytes(reread, WriteBytes(copy), "copy me"), 0);

  // Changing an entry in the copy leaves the original's entry unchanged, and the two documents
  // then compare unequal.
  copy.AllEntries()[0]->SetField(kLVFieldTitle, CLV_String("changed"));
  EXPECT_EQ(original.AllEntries()[0]->Title().ToStdString(), "one");
  EXPECT_NE(copy.Compare(original), 0);
}

}  // namespace
