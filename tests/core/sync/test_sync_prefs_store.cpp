// "SyncPrefs" through a real preference file: round trips, damaged values, the process-wide
// sources and the device pairing records of the sync server.

#include <gtest/gtest.h>

#include <string>

#include "SyncTestBytes.h"
#include "SyncTestFolder.h"
#include "runtime/CLV_Stream.h"
#include "runtime/CLV_System.h"
#include "sync/CLV_SyncPreferences.h"

namespace {

class SyncPrefsStore : public ::testing::Test {
 protected:
  void SetUp() override {
    CLV_System::SetPreferenceFile(folder_ / "pdata");
    CLV_System::SetLogFile(folder_ / "lvlog.txt");
    CLV_System::SetLogFlags(true, false);
  }
  void TearDown() override { CLV_System::SetLogFlags(false, false); }

  // The log as ASCII (it is UTF-16 little-endian; these messages are plain ASCII).
  std::string LogText() const {
    const std::string raw = SyncTestFolder::ReadText(folder_ / "lvlog.txt");
    std::string text;
    for (size_t i = 2; i < raw.size(); i += 2) text += raw[i];
    return text;
  }
  bool LoggedBadPreferences() const {
    return LogText().find("Bad preferences, resetting.") != std::string::npos;
  }

  static std::vector<uint8_t> StoredValue() {
    CLV_MemoryBlock value;
    if (!CLV_System::GetPreferenceData(u"SyncPrefs", value)) return {};
    return LVBlockBytes(value);
  }
  static void StoreValue(const SyncTestBytes& bytes) {
    CLV_System::SetPreferenceData(u"SyncPrefs", bytes.Block());
  }

  static std::unique_ptr<CLV_SyncOneSourceInfo> MakeSource(int32_t kind, const char* address,
                                                           const char* pid) {
    auto source = std::make_unique<CLV_SyncOneSourceInfo>();
    source->serverInfo.serverKind = kind;
    source->serverInfo.address.SetUtf8(address);
    source->serverInfo.pairingID.SetUtf8(pid);
    source->UpdateDisplayName();
    return source;
  }

  SyncTestFolder folder_;
};

TEST_F(SyncPrefsStore, TreeRoundTripsThroughThePreferenceFile) {
  CLV_System::SetPreferenceInt(u"ABCD", 5);
  CLV_SyncAllSourcesInfo saved;
  auto webdav = MakeSource(3, "https://dav.example.org/", "");
  webdav->serverInfo.userName.SetUtf8("erin");
  webdav->serverInfo.savePassword = true;
  webdav->serverInfo.password.SetUtf8("not stored");
  webdav->lastSyncTime = 123456789;
  webdav->mergeAlways = false;
  auto pair = std::make_unique<CLV_SyncFilePair>();
  pair->name.SetUtf8("Main.lockvale4");
  pair->direction = 2;
  pair->enabled = false;
  webdav->pairs.AddObject(std::move(pair));
  saved.sources.AddObject(std::move(webdav));
  auto dropbox = MakeSource(4, "", "erin@example.org");
  dropbox->serverInfo.dropboxFolder.SetUtf8("Lockvale");
  saved.sources.AddObject(std::move(dropbox));
  saved.Save();
  CLV_System::SetPreferenceInt(u"WXYZ", 7);

  // The stored value is exactly the writer's bytes, beside the other records.
  CLV_MemoryBlock expected;
  CLV_MemoryStream stream(expected);
  saved.WriteToStream(stream);
  EXPECT_EQ(StoredValue(), LVBlockBytes(expected));
  EXPECT_EQ(CLV_System::GetPreferenceInt(u"ABCD", 0), 5);
  EXPECT_EQ(CLV_System::GetPreferenceInt(u"WXYZ", 0), 7);

  CLV_SyncAllSourcesInfo loaded;
  loaded.Load();
  ASSERT_EQ(loaded.sources.Count(), 2u);
  const CLV_SyncOneSourceInfo& a = *loaded.sources[0];
  EXPECT_EQ(a.displayName.ToStdString(), "https://dav.example.org/");
  EXPECT_EQ(a.serverInfo.userName.ToStdString(), "erin");
  EXPECT_TRUE(a.serverInfo.savePassword);
  EXPECT_TRUE(a.serverInfo.password.IsEmpty());
  EXPECT_EQ(a.lastSyncTime, 123456789u);
  EXPECT_FALSE(a.mergeAlways);
  ASSERT_EQ(a.pairs.Count(), 1u);
  EXPECT_EQ(a.pairs[0]->direction, 2);
  EXPECT_FALSE(a.pairs[0]->enabled);
  EXPECT_EQ(loaded.sources[1]->serverInfo.pairingID.ToStdString(), "erin@example.org");
  EXPECT_EQ(loaded.sources[1]->BaseURL().ToStdString(), "/Lockvale/");
  EXPECT_FALSE(LoggedBadPreferences());

  // Saving again keeps the file's length: the record keeps its place and size.
  const auto size = std::filesystem::file_size(folder_ / "pdata");
  loaded.Save();
  EXPECT_EQ(std::filesystem::file_size(folder_ / "pdata"), size);
}

TEST_F(SyncPrefsStore, MissingOrEmptyValueLoadsNoSourcesSilently) {
  CLV_SyncAllSourcesInfo all;
  all.sources.AddObject(MakeSource(1, "stale", "p"));
  all.Load();  // no preference file at all
  EXPECT_EQ(all.sources.Count(), 0u);
  CLV_System::SetPreferenceInt(u"ABCD", 1);
  all.Load();  // a file without the record
  EXPECT_EQ(all.sources.Count(), 0u);
  StoreValue(SyncTestBytes());
  all.Load();  // an empty record
  EXPECT_EQ(all.sources.Count(), 0u);
  EXPECT_FALSE(LoggedBadPreferences());
}

TEST_F(SyncPrefsStore, DamagedValueKeepsTheSourcesBeforeTheDamageAndIsNotRewritten) {
  CLV_SyncAllSourcesInfo good;
  good.sources.AddObject(MakeSource(1, "First", "p1"));
  good.sources.AddObject(MakeSource(3, "https://second.example.org/", ""));
  CLV_MemoryBlock full;
  CLV_MemoryStream stream(full);
  good.WriteToStream(stream);
  // Cut the value inside the second source.
  SyncTestBytes cut;
  for (uint32_t i = 0; i < full.Length() - 20; ++i) cut.Byte(full.ByteAtIndex(i));
  StoreValue(cut);

  CLV_SyncAllSourcesInfo loaded;
  loaded.Load();
  ASSERT_EQ(loaded.sources.Count(), 1u);
  EXPECT_EQ(loaded.sources[0]->serverInfo.address.ToStdString(), "First");
  EXPECT_TRUE(LoggedBadPreferences());
  EXPECT_EQ(StoredValue(), cut.Vector());
  // The next save replaces the damaged value with what was kept.
  loaded.Save();
  CLV_SyncAllSourcesInfo again;
  again.Load();
  EXPECT_EQ(again.sources.Count(), 1u);
}

TEST_F(SyncPrefsStore, WrongRootMagicLoadsNothingAndLogs) {
  StoreValue(SyncTestBytes().Tag("ALLX").Int32(1).Tag("ALLS"));
  CLV_SyncAllSourcesInfo loaded;
  loaded.Load();
  EXPECT_EQ(loaded.sources.Count(), 0u);
  EXPECT_TRUE(LoggedBadPreferences());
}

TEST_F(SyncPrefsStore, PreferenceFileOfAnotherVersionLoadsNothing) {
  // A file whose version block is not 1 makes the store raise; loading must survive it.
  SyncTestBytes file;
  file.Int32(4).Int32(2);
  ASSERT_EQ(SaveBytesToFile(folder_ / "pdata", file.Vector().data(), file.Size()), 0);
  CLV_SyncAllSourcesInfo loaded;
  loaded.Load();
  EXPECT_EQ(loaded.sources.Count(), 0u);
  EXPECT_TRUE(LoggedBadPreferences());
}

TEST_F(SyncPrefsStore, MobileMeSourceIsGoneAfterLoadAndForGoodAfterSave) {
  CLV_SyncAllSourcesInfo saved;
  saved.sources.AddObject(MakeSource(2, "", ""));
  saved.sources[0]->serverInfo.userName.SetUtf8("oldmember");
  saved.sources.AddObject(MakeSource(1, "Phone", "p"));
  saved.Save();
  const std::vector<uint8_t> before = StoredValue();
  EXPECT_NE(std::string(before.begin(), before.end()).find("oldmember"), std::string::npos);

  CLV_SyncAllSourcesInfo loaded;
  loaded.Load();
  ASSERT_EQ(loaded.sources.Count(), 1u);
  EXPECT_EQ(loaded.sources[0]->serverInfo.serverKind, 1);
  loaded.Save();
  const std::vector<uint8_t> after = StoredValue();
  EXPECT_EQ(std::string(after.begin(), after.end()).find("oldmember"), std::string::npos);
}

TEST_F(SyncPrefsStore, RememberDeviceUpdatesOrAddsADeviceSourceAndSaves) {
  CLV_SyncAllSourcesInfo all;
  all.sources.AddObject(MakeSource(1, "Erins-Phone", "old-pid"));
  all.sources.AddObject(MakeSource(4, "", "erin@example.org"));
  all.sources.AddObject(MakeSource(1, "Erins-Phone", "other-old"));

  all.RememberDevice(CLV_String("Erins-Phone"), CLV_String("new-pid"));
  ASSERT_EQ(all.sources.Count(), 3u);
  EXPECT_EQ(all.sources[0]->serverInfo.pairingID.ToStdString(), "new-pid");
  EXPECT_EQ(all.sources[2]->serverInfo.pairingID.ToStdString(), "new-pid");

  all.RememberDevice(CLV_String("Tablet"), CLV_String("tab-pid"));
  ASSERT_EQ(all.sources.Count(), 4u);
  const CLV_SyncOneSourceInfo& added = *all.sources[3];
  EXPECT_EQ(added.serverInfo.serverKind, 1);
  EXPECT_EQ(added.serverInfo.address.ToStdString(), "Tablet");
  EXPECT_EQ(added.displayName.ToStdString(), "Tablet");
  EXPECT_EQ(added.serverInfo.pairingID.ToStdString(), "tab-pid");

  // A device named like the empty address of the Dropbox source never takes over its token key.
  all.RememberDevice(CLV_String(""), CLV_String("evil"));
  EXPECT_EQ(all.sources[1]->serverInfo.pairingID.ToStdString(), "erin@example.org");

  CLV_SyncAllSourcesInfo reloaded;
  reloaded.Load();
  ASSERT_EQ(reloaded.sources.Count(), 5u);
  EXPECT_EQ(reloaded.sources[3]->serverInfo.pairingID.ToStdString(), "tab-pid");
  EXPECT_TRUE(reloaded.ContainsPairingID(CLV_String("new-pid")));
  EXPECT_TRUE(reloaded.ContainsPairingID(CLV_String("tab-pid")));
  EXPECT_FALSE(reloaded.ContainsPairingID(CLV_String("old-pid")));
  EXPECT_FALSE(reloaded.ContainsPairingID(CLV_String("NEW-PID")));
  // What the server admits is exactly what paired with it, and survives a reload.
  EXPECT_TRUE(reloaded.IsPairedDevice(CLV_String("new-pid")));
  EXPECT_TRUE(reloaded.IsPairedDevice(CLV_String("tab-pid")));
  EXPECT_FALSE(reloaded.IsPairedDevice(CLV_String("old-pid")));
}

TEST_F(SyncPrefsStore, OnlyPairedDevicesAreAdmitted) {
  CLV_SyncAllSourcesInfo all;
  all.sources.AddObject(MakeSource(3, "https://dav.example.org/", ""));  // never paired
  all.sources.AddObject(MakeSource(4, "", "erin@example.org"));          // a token key, not a pairing
  all.sources.AddObject(MakeSource(1, "Phone", "pid-1"));
  EXPECT_TRUE(all.ContainsPairingID(CLV_String("pid-1")));
  EXPECT_FALSE(all.ContainsPairingID(CLV_String("")));
  EXPECT_FALSE(all.ContainsPairingID(CLV_String("erin@example.org")));
  // The server admits none of them: "pid-1" is what a device's server announced to this computer
  // when it synced as a client (anybody on the network can read it), not a number pairing.
  for (const char* credential : {"pid-1", "", "erin@example.org"})
    EXPECT_FALSE(all.IsPairedDevice(CLV_String(credential))) << credential;
  // Pairing with the number admits the device's credential, and only that.
  all.RememberDevice(CLV_String("Phone"), CLV_String("phone-credential"));
  EXPECT_TRUE(all.IsPairedDevice(CLV_String("phone-credential")));
  // The computer then syncs with the phone as a client: the phone's server announces its own
  // identity, which the driver stores as the source's identifier. That admits nobody.
  all.sources[2]->serverInfo.pairingID = CLV_String("phone-server-identity");
  EXPECT_FALSE(all.IsPairedDevice(CLV_String("phone-server-identity")));
  EXPECT_TRUE(all.IsPairedDevice(CLV_String("phone-credential")));
}

TEST_F(SyncPrefsStore, SyncSourcesIsLoadedOnFirstUseAndStaysTheSameObject) {
  CLV_SyncAllSourcesInfo saved;
  saved.sources.AddObject(MakeSource(1, "Phone", "pid-1"));
  saved.Save();
  CLV_SyncAllSourcesInfo& first = SyncSources();
  ASSERT_EQ(first.sources.Count(), 1u);
  EXPECT_EQ(first.sources[0]->serverInfo.address.ToStdString(), "Phone");
  EXPECT_EQ(first.Version(), 1u);
  EXPECT_EQ(first.Magic(), 0x414C4C53u);
  EXPECT_EQ(&SyncSources(), &first);
}

}  // namespace
