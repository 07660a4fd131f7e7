// The sync settings records read from bytes laid out by hand, in every stored version, and
// written back.

#include <gtest/gtest.h>

#include "SyncTestBytes.h"
#include "runtime/CLV_Exception.h"
#include "runtime/CLV_Stream.h"
#include "sync/CLV_SyncPreferences.h"

namespace {

// Field values for `ServerBytes`. The defaults describe a kind 3 server whose later-version fields
// are all non-empty, so a reader that skips or invents a version's fields shows it in what it
// reads.
struct ServerFields {
  uint32_t kind = 3;
  std::string_view address = "https://dav.example.org/wallets";
  std::string_view pairingID = "";
  std::string_view userName = "erin";
  uint8_t savePassword = 1;
  uint8_t trust = 0;
  uint32_t port = 1025;
  std::string_view reserved1 = "r1";
  std::string_view reserved2 = "r2";
  std::string_view dropboxFolder = "Box";
  uint8_t manualAddress = 1;
};

// Builds a server record: leading tag, version, kind, the three strings, the two flag bytes and
// the port. The strings added in version 2 and the byte added in version 3 are written only when
// `version` is high enough, which is the layout the reader expects for that version. A test can
// pass a different `trailer` to end the record in a wrong tag.
SyncTestBytes ServerBytes(uint32_t version, const ServerFields& f, std::string_view trailer = "1SRV") {
  SyncTestBytes b;
  b.Tag("1SRV").Int32(version).Int32(f.kind).Str(f.address).Str(f.pairingID).Str(f.userName);
  b.Byte(f.savePassword).Byte(f.trust).Int32(f.port);
  if (version >= 2) b.Str(f.reserved1).Str(f.reserved2).Str(f.dropboxFolder);
  if (version >= 3) b.Byte(f.manualAddress);
  return b.Tag(trailer);
}

// A pair record is always written as version 1, so there is no version branch here. Only the
// trailing tag can be changed.
SyncTestBytes PairBytes(std::string_view name, uint32_t direction, uint8_t enabled,
                        std::string_view trailer = "1FIL") {
  return SyncTestBytes().Tag("1FIL").Int32(1).Str(name).Int32(direction).Byte(enabled).Tag(trailer);
}

// A source's head: magic, version and its own fields (server and pairs follow).
SyncTestBytes SourceHead(uint32_t version, std::string_view displayName, uint8_t mergeAlways,
                         uint8_t acceptNew, uint32_t lastSync = 0, uint8_t reservedFlag = 0) {
  SyncTestBytes b;
  b.Tag("1SRC").Int32(version).Str(displayName).Byte(mergeAlways).Byte(acceptNew);
  // The sync time exists from version 2 and the flag byte from version 3. The caller appends the
  // server, any pairs and the source's closing tag itself.
  if (version >= 2) b.Int32(lastSync);
  if (version >= 3) b.Byte(reservedFlag);
  return b;
}

// Serializes any record through its own writer into a fresh block, so the bytes can be compared
// with the ones laid out by hand.
std::vector<uint8_t> Written(const CLV_PreferencesBase& record) {
  CLV_MemoryBlock block;
  CLV_MemoryStream stream(block);
  record.WriteToStream(stream);
  return LVBlockBytes(block);
}

// Reads from a copy of the bytes. `consumed` is the stream position afterwards, so a test can show
// that a reader took the whole record, its trailing tag included, and nothing beyond it.
template <class Record>
void ReadInto(Record& record, const SyncTestBytes& bytes, uint32_t* consumed = nullptr) {
  CLV_MemoryBlock block = bytes.Block();
  CLV_MemoryStream stream(block);
  record.ReadFromStream(stream);
  if (consumed) *consumed = stream.Position();
}

// A whole current tree: one WebDAV source with two pairs, one device source without pairs.
SyncTestBytes CurrentTree() {
  SyncTestBytes b;
  // The root carries no count of sources: the sources follow, and the list ends at the root's
  // closing tag.
  b.Tag("ALLS").Int32(1);
  // The sync time uses four different byte values, so reading it back checks the whole 32-bit
  // value.
  b.Append(SourceHead(3, "Office", 0, 1, 0x2A3B4C5D, 1));
  b.Append(ServerBytes(3, ServerFields{}));
  b.Append(PairBytes("Main.lockvale4", 0, 1));
  b.Append(PairBytes("Old.lockvale4", 2, 0));
  // Closes the first source right after its second pair, again with no count.
  b.Tag("1SRC");
  ServerFields device;
  device.kind = 1;
  device.address = "Erins-Phone";
  device.pairingID = "P-77";
  device.userName = "";
  device.savePassword = 0;
  device.port = 5756;
  device.reserved1 = device.reserved2 = device.dropboxFolder = "";
  device.manualAddress = 0;
  // The second source has no pairs, so its closing tag comes straight after its server.
  b.Append(SourceHead(3, "Erins-Phone", 1, 0, 0, 0));
  b.Append(ServerBytes(3, device));
  b.Tag("1SRC");
  return b.Tag("ALLS");
}

// Reading must consume every byte, and writing the tree again must give the same bytes. Both hold
// only because every record here is already at the version the writer emits.
TEST(SyncRecords, CurrentTreeReadsEveryFieldAndWritesTheSameBytes) {
  const SyncTestBytes bytes = CurrentTree();
  CLV_SyncAllSourcesInfo all;
  uint32_t consumed = 0;
  ReadInto(all, bytes, &consumed);
  EXPECT_EQ(consumed, bytes.Size());
  EXPECT_EQ(all.ReadVersion(), 1u);
  ASSERT_EQ(all.sources.Count(), 2u);

  const CLV_SyncOneSourceInfo& office = *all.sources[0];
  EXPECT_EQ(office.ReadVersion(), 3u);
  EXPECT_EQ(office.displayName.ToStdString(), "Office");
  EXPECT_FALSE(office.mergeAlways);
  EXPECT_TRUE(office.acceptNewFiles);
  EXPECT_EQ(office.lastSyncTime, 0x2A3B4C5Du);
  EXPECT_TRUE(office.reservedFlag);
  const CLV_SyncServerInfo& server = office.serverInfo;
  EXPECT_EQ(server.serverKind, 3);
  EXPECT_EQ(server.address.ToStdString(), "https://dav.example.org/wallets");
  EXPECT_EQ(server.pairingID.ToStdString(), "");
  EXPECT_EQ(server.userName.ToStdString(), "erin");
  EXPECT_TRUE(server.savePassword);
  EXPECT_FALSE(server.trustAnyCertificate);
  EXPECT_EQ(server.port, 1025);
  EXPECT_EQ(server.reserved1.ToStdString(), "r1");
  EXPECT_EQ(server.reserved2.ToStdString(), "r2");
  EXPECT_EQ(server.dropboxFolder.ToStdString(), "Box");
  EXPECT_TRUE(server.manualAddress);
  // The laid-out server bytes contain no password, so after a read the password is always empty.
  EXPECT_TRUE(server.password.IsEmpty());
  ASSERT_EQ(office.pairs.Count(), 2u);
  EXPECT_EQ(office.pairs[0]->name.ToStdString(), "Main.lockvale4");
  EXPECT_EQ(office.pairs[0]->direction, 0);
  EXPECT_TRUE(office.pairs[0]->enabled);
  EXPECT_EQ(office.pairs[1]->name.ToStdString(), "Old.lockvale4");
  EXPECT_EQ(office.pairs[1]->direction, 2);
  EXPECT_FALSE(office.pairs[1]->enabled);

  const CLV_SyncOneSourceInfo& phone = *all.sources[1];
  EXPECT_EQ(phone.serverInfo.serverKind, 1);
  EXPECT_EQ(phone.serverInfo.pairingID.ToStdString(), "P-77");
  EXPECT_EQ(phone.serverInfo.port, 5756);
  EXPECT_EQ(phone.pairs.Count(), 0u);

  EXPECT_EQ(Written(all), bytes.Vector());
}

// Any non-zero byte reads as true, for example 0x80 or 0xFF. The writer emits 1, so the comparison
// at the end holds only once the three flags in `f` are set back to 1.
TEST(SyncRecords, NonZeroBooleanBytesReadAsTrue) {
  ServerFields f;
  f.savePassword = 0x80;
  f.trust = 0x02;
  f.manualAddress = 0xFF;
  CLV_SyncServerInfo server;
  ReadInto(server, ServerBytes(3, f));
  EXPECT_TRUE(server.savePassword);
  EXPECT_TRUE(server.trustAnyCertificate);
  EXPECT_TRUE(server.manualAddress);
  // Written back as canonical booleans.
  f.savePassword = f.trust = f.manualAddress = 1;
  EXPECT_EQ(Written(server), ServerBytes(3, f).Vector());
}

// Fields absent from version 1 take their defaults: a sync time of 0, a false flag, empty strings
// and no manual address. Writing always uses the current versions, so the expected bytes are built
// at version 3, with those defaults in the added fields.
TEST(SyncRecords, VersionOneRecordsLoadWithDefaultsAndAreWrittenAsCurrentVersions) {
  ServerFields f;
  f.kind = 1;
  f.address = "10.1.2.3";
  f.pairingID = "PID";
  f.userName = "";
  f.savePassword = 0;
  f.port = 80;
  SyncTestBytes bytes = SourceHead(1, "Old phone", 1, 1);
  bytes.Append(ServerBytes(1, f)).Append(PairBytes("W.lockvale4", 1, 1)).Tag("1SRC");

  CLV_SyncOneSourceInfo source;
  uint32_t consumed = 0;
  ReadInto(source, bytes, &consumed);
  EXPECT_EQ(consumed, bytes.Size());
  EXPECT_EQ(source.ReadVersion(), 1u);
  EXPECT_EQ(source.serverInfo.ReadVersion(), 1u);
  EXPECT_EQ(source.lastSyncTime, 0u);
  EXPECT_FALSE(source.reservedFlag);
  EXPECT_TRUE(source.serverInfo.reserved1.IsEmpty());
  EXPECT_TRUE(source.serverInfo.dropboxFolder.IsEmpty());
  EXPECT_FALSE(source.serverInfo.manualAddress);
  ASSERT_EQ(source.pairs.Count(), 1u);
  EXPECT_EQ(source.pairs[0]->direction, 1);

  f.reserved1 = f.reserved2 = f.dropboxFolder = "";
  f.manualAddress = 0;
  SyncTestBytes expected = SourceHead(3, "Old phone", 1, 1, 0, 0);
  expected.Append(ServerBytes(3, f)).Append(PairBytes("W.lockvale4", 1, 1)).Tag("1SRC");
  EXPECT_EQ(Written(source), expected.Vector());
}

// Version 2 has the three added strings but no manual-address byte. `consumed` equal to the size
// shows that the reader did not take a byte this version lacks.
TEST(SyncRecords, VersionTwoServerHasTheReservedFieldsButNoManualAddress) {
  ServerFields f;
  CLV_SyncServerInfo server;
  uint32_t consumed = 0;
  ReadInto(server, ServerBytes(2, f), &consumed);
  EXPECT_EQ(consumed, ServerBytes(2, f).Size());
  EXPECT_EQ(server.ReadVersion(), 2u);
  EXPECT_EQ(server.reserved2.ToStdString(), "r2");
  EXPECT_EQ(server.dropboxFolder.ToStdString(), "Box");
  EXPECT_FALSE(server.manualAddress);
}

// Both kinds carry 1 for both flag bytes in the file. Reading clears both flags for kind 4 only.
TEST(SyncRecords, DropboxServerClearsSavedPasswordAndCertificateChoice) {
  for (uint32_t kind : {3u, 4u}) {
    ServerFields f;
    f.kind = kind;
    f.savePassword = 1;
    f.trust = 1;
    CLV_SyncServerInfo server;
    ReadInto(server, ServerBytes(3, f));
    EXPECT_EQ(server.savePassword, kind != 4) << "kind " << kind;
    EXPECT_EQ(server.trustAnyCertificate, kind != 4) << "kind " << kind;
  }
}

// Kind 9 is not one the code knows. It is neither rejected nor changed, and it is written back
// byte for byte.
TEST(SyncRecords, UnknownServerKindIsKeptUnchanged) {
  ServerFields f;
  f.kind = 9;
  CLV_SyncServerInfo server;
  ReadInto(server, ServerBytes(3, f));
  EXPECT_EQ(server.serverKind, 9);
  EXPECT_EQ(Written(server), ServerBytes(3, f).Vector());
}

TEST(SyncRecords, DamagedTrailingTagsNeverRejectARecord) {
  // Every record of the tree ends in a wrong tag; each is still taken whole, and the records
  // after it are read from the right place.
  SyncTestBytes bytes;
  bytes.Tag("ALLS").Int32(1);
  bytes.Append(SourceHead(3, "First", 1, 1));
  bytes.Append(ServerBytes(3, ServerFields{}, "XSRV"));
  // The second pair also carries its own direction 3, so the read can show that this pair was
  // taken whole despite its wrong tag.
  bytes.Append(PairBytes("a", 0, 1, "1FIX")).Append(PairBytes("b", 3, 1, std::string_view("\0\0\0\0", 4)));
  // The source's closing tag is wrong too; the second source must still be read from the next
  // byte.
  bytes.Tag("SRC1");
  bytes.Append(SourceHead(3, "Second", 1, 1)).Append(ServerBytes(3, ServerFields{})).Tag("1SRC");
  bytes.Tag("SLLA");

  CLV_SyncAllSourcesInfo all;
  uint32_t consumed = 0;
  ReadInto(all, bytes, &consumed);
  EXPECT_EQ(consumed, bytes.Size());
  ASSERT_EQ(all.sources.Count(), 2u);
  ASSERT_EQ(all.sources[0]->pairs.Count(), 2u);
  EXPECT_EQ(all.sources[0]->pairs[1]->name.ToStdString(), "b");
  EXPECT_EQ(all.sources[0]->pairs[1]->direction, 3);
  EXPECT_EQ(all.sources[1]->displayName.ToStdString(), "Second");
}

// Drops the final four bytes, which are the trailing tag, so the stream ends where that tag would
// be.
TEST(SyncRecords, MissingTrailingTagAtTheEndIsAccepted) {
  SyncTestBytes bytes = PairBytes("x", 0, 1).Truncate(PairBytes("x", 0, 1).Size() - 4);
  CLV_SyncFilePair pair;
  ReadInto(pair, bytes);
  EXPECT_EQ(pair.name.ToStdString(), "x");
}

// Only a wrong leading magic is fatal. The block reader's constructor raises code 7, whether the
// record is the root or a server nested in a source.
TEST(SyncRecords, WrongLeadingMagicRaisesCodeSeven) {
  struct Case {
    const char* what;
    SyncTestBytes bytes;
  };
  SyncTestBytes badServer = SourceHead(3, "S", 1, 1);
  // A pair record stands where the source's server should start.
  badServer.Append(PairBytes("p", 0, 1)).Tag("1SRC");  // a pair where the server belongs
  SyncTestBytes badRoot;
  // The root tag differs from the right one only in the case of one letter.
  badRoot.Tag("ALLs").Int32(1).Tag("ALLS");
  const Case cases[] = {{"embedded server", badServer}, {"root", badRoot}};
  for (const Case& c : cases) {
    try {
      if (std::string_view(c.what) == "root") {
        CLV_SyncAllSourcesInfo all;
        ReadInto(all, c.bytes);
      } else {
        CLV_SyncOneSourceInfo source;
        ReadInto(source, c.bytes);
      }
      // Reached only when the read raised nothing.
      ADD_FAILURE() << c.what << ": no exception";
    } catch (const CLV_Exception& e) {
      EXPECT_EQ(e.Code(), 7) << c.what;
      EXPECT_EQ(e.Function().ToStdString(), "CLV_StStreamReadBlock::CLV_StStreamReadBlock") << c.what;
    }
  }
}

TEST(SyncRecords, ListsEndWhereTheNextValueIsNotTheElementMagic) {
  // No counts: the pairs of a source end at its trailing magic, the sources at the root's.
  SyncTestBytes bytes;
  bytes.Tag("ALLS").Int32(1);
  for (const char* name : {"One", "Two", "Three"}) {
    bytes.Append(SourceHead(3, name, 1, 1)).Append(ServerBytes(3, ServerFields{}));
    bytes.Append(PairBytes(std::string(name) + ".a", 0, 1)).Append(PairBytes(std::string(name) + ".b", 0, 1));
    bytes.Tag("1SRC");
  }
  bytes.Tag("ALLS");
  CLV_SyncAllSourcesInfo all;
  ReadInto(all, bytes);
  ASSERT_EQ(all.sources.Count(), 3u);
  // Each source's second pair is named after the source plus ".b", so a pair read into the wrong
  // source would fail this check.
  for (CLV_SyncOneSourceInfo* source : all.sources) {
    ASSERT_EQ(source->pairs.Count(), 2u);
    EXPECT_EQ(source->pairs[1]->name.ToStdString(), source->displayName.ToStdString() + ".b");
  }
}

// Kinds 1, 2, 3 and 2 are written and only 1 and 3 remain. Because the bytes are still fully
// consumed, the dropped sources are skipped whole, which keeps the sources after them aligned.
TEST(SyncRecords, MobileMeSourcesAreDroppedWhileReading) {
  SyncTestBytes bytes;
  bytes.Tag("ALLS").Int32(1);
  for (uint32_t kind : {1u, 2u, 3u, 2u}) {
    ServerFields f;
    f.kind = kind;
    bytes.Append(SourceHead(3, "K" + std::to_string(kind), 1, 1)).Append(ServerBytes(3, f));
    bytes.Append(PairBytes("w", 0, 1)).Tag("1SRC");
  }
  bytes.Tag("ALLS");
  CLV_SyncAllSourcesInfo all;
  uint32_t consumed = 0;
  ReadInto(all, bytes, &consumed);
  EXPECT_EQ(consumed, bytes.Size());
  ASSERT_EQ(all.sources.Count(), 2u);
  EXPECT_EQ(all.sources[0]->serverInfo.serverKind, 1);
  EXPECT_EQ(all.sources[1]->serverInfo.serverKind, 3);
}

// A record that was never read has a read version of 0. A new server defaults to kind 4 and port
// 1025.
TEST(SyncRecords, NewRecordsHaveTheDocumentedDefaults) {
  CLV_SyncOneSourceInfo source;
  EXPECT_EQ(source.Magic(), 0x31535243u);
  EXPECT_EQ(source.Version(), 3u);
  EXPECT_EQ(source.ReadVersion(), 0u);
  EXPECT_TRUE(source.mergeAlways);
  EXPECT_TRUE(source.acceptNewFiles);
  EXPECT_EQ(source.serverInfo.Magic(), 0x31535256u);
  EXPECT_EQ(source.serverInfo.serverKind, 4);
  EXPECT_EQ(source.serverInfo.port, 1025);
  EXPECT_FALSE(source.serverInfo.savePassword);
  CLV_SyncFilePair pair;
  EXPECT_EQ(pair.Magic(), 0x3146494Cu);
  EXPECT_EQ(pair.Version(), 1u);
  EXPECT_TRUE(pair.enabled);
  CLV_SyncAllSourcesInfo all;
  EXPECT_EQ(all.Magic(), 0x414C4C53u);
  EXPECT_EQ(all.Version(), 1u);
  // An empty tree is magic, version, magic.
  EXPECT_EQ(Written(all), SyncTestBytes().Tag("ALLS").Int32(1).Tag("ALLS").Vector());
}

}  // namespace
