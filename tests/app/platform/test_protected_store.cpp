// Source passwords and Dropbox tokens kept as protected records of a real preference file.

#include <gtest/gtest.h>

#include "ProtectedTestWorld.h"
#include "sync/CLV_SyncPreferences.h"

namespace {

class ProtectedStore : public ::testing::Test {
 protected:
  // Each test gets its own preference file inside the temporary folder, so records written by one
  // test are never seen by another.
  void SetUp() override { CLV_System::SetPreferenceFile(folder_.Path() / "pdata"); }

  // Tests build a fresh source for each reload, so a loaded password can only come from the stored
  // record and never from the object that stored it.
  static std::unique_ptr<CLV_SyncOneSourceInfo> WebDAVSource(const char* address) {
    auto source = std::make_unique<CLV_SyncOneSourceInfo>();
    source->serverInfo.serverKind = kLVServerWebDAV;
    source->serverInfo.address.SetUtf8(address);
    source->serverInfo.savePassword = true;
    return source;
  }

  // The raw bytes of the preference file, used to show that no plain copy of a secret was written
  // to it.
  Bytes PrefFile() const { return ReadFileBytes(folder_.Path() / "pdata"); }

  TempFolder folder_;
  // Declared after folder_ because members are initialized in declaration order, so folder_.Path()
  // already exists when this key-file-only store is built.
  CProtectedData data_{folder_.Path(), CLVUserKey::Store::kKeyFileOnly};
};

TEST_F(ProtectedStore, SourcePasswordIsKeptUnderItsStoreKey) {
  auto source = WebDAVSource("https://dav.example.org:8443/my files/");
  source->serverInfo.password.SetUtf8("Tr0ub4dor&3");
  data_.StoreSourcePassword(*source);

  // The record is named by the store key and holds no readable form of the password.
  CLV_MemoryBlock record;
  ASSERT_TRUE(CLV_System::GetPreferenceData(u"KeychainStore:https___dav.example.org_8443_my_files_", record));
  EXPECT_EQ(data_.UnprotectText(record).ToStdString(), "Tr0ub4dor&3");
  EXPECT_FALSE(Contains(PrefFile(), Utf16Bytes("Tr0ub4dor&3")));
  const std::string utf8 = "Tr0ub4dor&3";
  // Both the UTF-16 and the UTF-8 form are checked, since either encoding could leak into the
  // file.
  EXPECT_FALSE(Contains(PrefFile(), Bytes(utf8.begin(), utf8.end())));

  auto reloaded = WebDAVSource("https://dav.example.org:8443/my files/");
  data_.LoadStoredPassword(*reloaded);
  EXPECT_EQ(reloaded->serverInfo.password.ToStdString(), "Tr0ub4dor&3");

  // Addresses that differ only in "/", " " and ":" share the record; others have none.
  auto twin = WebDAVSource("https:/:dav.example.org_8443 my:files:");
  // The same mapping applied to ":/:", the space and the colons here gives exactly the key above.
  data_.LoadStoredPassword(*twin);
  EXPECT_EQ(twin->serverInfo.password.ToStdString(), "Tr0ub4dor&3");
  auto other = WebDAVSource("https://other.example.org/");
  // A stale password shows that a missing record clears the field instead of leaving the old
  // value.
  other->serverInfo.password.SetUtf8("stale");
  data_.LoadStoredPassword(*other);
  EXPECT_TRUE(other->serverInfo.password.IsEmpty());
}

TEST_F(ProtectedStore, StoringAgainOverwritesTheRecordInPlace) {
  auto source = WebDAVSource("https://dav.example.org/");
  source->serverInfo.password.SetUtf8("first");
  data_.StoreSourcePassword(*source);
  // An unrelated preference written between the two stores must survive, showing that the second
  // store rewrites only its own record.
  CLV_System::SetPreferenceInt(u"ABCD", 5);
  source->serverInfo.password.SetUtf8("second");
  data_.StoreSourcePassword(*source);
  auto reloaded = WebDAVSource("https://dav.example.org/");
  data_.LoadStoredPassword(*reloaded);
  EXPECT_EQ(reloaded->serverInfo.password.ToStdString(), "second");
  EXPECT_EQ(CLV_System::GetPreferenceInt(u"ABCD", 0), 5);
}

TEST_F(ProtectedStore, RecordOfAnotherUserLoadsAsAnEmptyPassword) {
  auto source = WebDAVSource("https://dav.example.org/");
  source->serverInfo.password.SetUtf8("mine");
  data_.StoreSourcePassword(*source);

  TempFolder otherUser;
  // Another folder means another key file, so the record cannot be decoded and the password loads
  // empty.
  CProtectedData other(otherUser.Path(), CLVUserKey::Store::kKeyFileOnly);
  auto seenByOther = WebDAVSource("https://dav.example.org/");
  other.LoadStoredPassword(*seenByOther);
  EXPECT_TRUE(seenByOther->serverInfo.password.IsEmpty());
}

TEST_F(ProtectedStore, DropboxTokensAreKeptAsTwoRecords) {
  const CLV_String tokenName = CProtectedData::TokenName(CLV_String("erin@example.org"));
  // The token record is named by the account plus "trxdeee"; the secret record adds one more "x".
  EXPECT_EQ(tokenName.ToStdString(), "erin@example.orgtrxdeee");
  data_.StoreTokens(tokenName, CLV_String("tok-123"), CLV_String("sec-456"));

  CLV_MemoryBlock record;
  ASSERT_TRUE(CLV_System::GetPreferenceData(u"erin@example.orgtrxdeee", record));
  EXPECT_EQ(data_.UnprotectText(record).ToStdString(), "tok-123");
  ASSERT_TRUE(CLV_System::GetPreferenceData(u"erin@example.orgtrxdeeex", record));
  EXPECT_EQ(data_.UnprotectText(record).ToStdString(), "sec-456");

  // Starting from stale values shows that LoadTokens overwrites both outputs.
  CLV_String token("stale"), secret("stale");
  data_.LoadTokens(tokenName, token, secret);
  EXPECT_EQ(token.ToStdString(), "tok-123");
  EXPECT_EQ(secret.ToStdString(), "sec-456");

  // Another account has no tokens: both come back empty, which starts a new authorization.
  data_.LoadTokens(CProtectedData::TokenName(CLV_String("someone")), token, secret);
  EXPECT_TRUE(token.IsEmpty());
  EXPECT_TRUE(secret.IsEmpty());
}

TEST_F(ProtectedStore, UndecodableRecordLoadsEmpty) {
  // A Dropbox source has no address and reads the record named "KeychainStore:Dropbox"; three
  // arbitrary bytes stand for data that cannot be unprotected.
  CLV_System::SetPreferenceData(u"KeychainStore:Dropbox", ToBlock(Bytes{1, 2, 3}));
  auto source = std::make_unique<CLV_SyncOneSourceInfo>();
  source->serverInfo.serverKind = kLVServerDropbox;
  source->serverInfo.password.SetUtf8("stale");
  data_.LoadStoredPassword(*source);
  EXPECT_TRUE(source->serverInfo.password.IsEmpty());
}

TEST_F(ProtectedStore, PasswordThatCannotBeProtectedReplacesTheOldRecordWithNothing) {
  auto source = WebDAVSource("https://dav.example.org/");
  source->serverInfo.password.SetUtf8("old");
  data_.StoreSourcePassword(*source);

  // A user whose key cannot be made: the new password is not stored, and the old one is gone.
  TempFolder broken;
  WriteFileBytes(broken.Path() / "file", Bytes{1});
  // The key folder lies under a regular file, so it cannot be created and no key can be made.
  CProtectedData unusable(broken.Path() / "file" / "sub", CLVUserKey::Store::kKeyFileOnly);
  source->serverInfo.password.SetUtf8("new");
  unusable.StoreSourcePassword(*source);
  auto reloaded = WebDAVSource("https://dav.example.org/");
  // Reading with the working key still finds nothing, which shows that the failed store removed
  // the old record.
  data_.LoadStoredPassword(*reloaded);
  EXPECT_TRUE(reloaded->serverInfo.password.IsEmpty());
}

}  // namespace
