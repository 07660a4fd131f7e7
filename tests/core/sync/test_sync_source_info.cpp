// What a source tells about itself (names, store keys, base addresses, last-sync text) and what
// one run does with a file pair.

#include <gtest/gtest.h>

#include <string>

#include "runtime/CLV_System.h"
#include "sync/CLV_SyncPreferences.h"

namespace {

// Builds a source of the given kind with user name "bob" and the stored display name "Stored
// name", so each case below can tell a name taken from the kind from the stored one; the port
// defaults to 1025.
std::unique_ptr<CLV_SyncOneSourceInfo> Source(int32_t kind, std::string_view address, int32_t port = 1025) {
  auto source = std::make_unique<CLV_SyncOneSourceInfo>();
  source->serverInfo.serverKind = kind;
  source->serverInfo.address.SetUtf8(address);
  source->serverInfo.port = port;
  source->serverInfo.userName.SetUtf8("bob");
  source->displayName.SetUtf8("Stored name");
  return source;
}

TEST(SyncSourceInfo, DisplayNameByKind) {
  struct Case {
    int32_t kind;
    const char* address;
    const char* name;
    const char* storeKey;
  };
  const Case cases[] = {
      {1, "Bobs-Phone", "Bobs-Phone", "KeychainStore:Bobs-Phone"},
      {2, "", "MobileMe-bob", "KeychainStore:MobileMe-bob"},
      {3, "https://dav.example.org:8443/my files/", "https://dav.example.org:8443/my files/",
       "KeychainStore:https___dav.example.org_8443_my_files_"},
      {4, "ignored", "Dropbox", "KeychainStore:Dropbox"},
      {5, "ignored", "iTunes", "KeychainStore:iTunes"},
      {0, "ignored", "Stored name", "KeychainStore:Stored_name"},
      {9, "ignored", "Stored name", "KeychainStore:Stored_name"},
  };
  for (const Case& c : cases) {
    auto source = Source(c.kind, c.address);
    EXPECT_EQ(source->DisplayName(false).ToStdString(), c.name) << "kind " << c.kind;
    EXPECT_EQ(source->DisplayName(true).ToStdString(), c.storeKey) << "kind " << c.kind;
  }
}

TEST(SyncSourceInfo, StoreKeyHoldsNoSlashSpaceOrColonAfterItsPrefix) {
  auto a = Source(3, "http://h: /a b:c//d ");
  const std::string keyA = a->DisplayName(true).ToStdString();
  EXPECT_EQ(keyA, "KeychainStore:http___h___a_b_c__d_");
  // The prefix "KeychainStore:" is 14 characters long, so substr(14) is only the part made from
  // the address.
  EXPECT_EQ(keyA.substr(14).find_first_of("/ :"), std::string::npos) << keyA;
  // Addresses that differ only in those characters share one stored password.
  auto b = Source(3, "http: :h/ :a/b c: d/");
  EXPECT_EQ(b->DisplayName(true).ToStdString(), keyA);
  // Changing a character other than those three gives a different key.
  b->serverInfo.address.SetUtf8("http: :h/ :a/b c: e/");
  EXPECT_NE(b->DisplayName(true).ToStdString(), keyA);
  // Only ASCII bytes are touched: other text stays intact.
  auto c = Source(1, "Téléphone de Zoë");
  EXPECT_EQ(c->DisplayName(true).ToStdString(), "KeychainStore:Téléphone_de_Zoë");
}

TEST(SyncSourceInfo, UpdateDisplayNameTakesTheNameByKind) {
  auto source = Source(4, "");
  source->UpdateDisplayName();
  EXPECT_EQ(source->displayName.ToStdString(), "Dropbox");
  source = Source(3, "https://dav.example.org/");
  source->UpdateDisplayName();
  EXPECT_EQ(source->displayName.ToStdString(), "https://dav.example.org/");
}

TEST(SyncSourceInfo, BaseURLByKind) {
  struct Case {
    int32_t kind;
    const char* address;
    int32_t port;
    const char* folder;
    const char* url;
  };
  const Case cases[] = {
      {1, "192.168.7.20", 80, "", "http://192.168.7.20/"},
      {1, "192.168.7.20", 1025, "", "http://192.168.7.20:1025/"},
      {1, "Bobs-Phone.local", 5756, "", "http://Bobs-Phone.local:5756/"},
      {2, "", 1025, "", "https://idisk.me.com/bob/Documents/"},
      {3, "dav.example.org\n", 1025, "", "http://dav.example.org/"},
      {3, " https://dav.example.org/remote.php/\r\n", 1025, "", "https://dav.example.org/remote.php/"},
      {3, "https://dav.example.org/my wallets", 1025, "", "https://dav.example.org/mywallets/"},
      {3, "http://dav.example.org:8080/dav/", 1025, "", "http://dav.example.org:8080/dav/"},
      {3, "HTTPS://DAV.EXAMPLE.ORG", 1025, "", "HTTPS://DAV.EXAMPLE.ORG/"},
      {4, "", 1025, "", "/"},
      {4, "", 1025, "Wallets", "/Wallets/"},
      {4, "", 1025, "A/B", "/A/B/"},
      {5, "x", 1025, "", ""},
      {9, "x", 1025, "", ""},
  };
  for (const Case& c : cases) {
    auto source = Source(c.kind, c.address, c.port);
    source->serverInfo.dropboxFolder.SetUtf8(c.folder);
    EXPECT_EQ(source->BaseURL().ToStdString(), c.url) << "kind " << c.kind << " address " << c.address;
  }
}

// With no sync time the text is the name, a comma and two spaces before "n/a". 86400 seconds is
// one day past the start of 2001, and 15 * 3600 + 4 * 60 is 15:04, shown as "01/02/01 3:04 PM".
TEST(SyncSourceInfo, LastSyncText) {
  auto source = Source(3, "x");
  source->displayName.SetUtf8("Office");
  EXPECT_EQ(source->LastSyncText().ToStdString(), "Office,  n/a");
  // 2001-01-02 15:04:00 UTC (the tests run with TZ=UTC).
  source->lastSyncTime = 86400 + 15 * 3600 + 4 * 60;
  EXPECT_EQ(source->LastSyncText().ToStdString(), "Office, 01/02/01 3:04 PM");
}

// Every row gives 3 when neither file exists. Otherwise direction 0 gives 0 and direction 3 gives
// 3; direction 1 keeps 1 while the local file exists and gives 0 for a remote-only file, and
// direction 2 is the mirror of that. Any other direction (4, -1, 1000) gives 3 when both files
// exist and 0 when only one does.
TEST(SyncFilePair, EffectiveActionTable) {
  // Columns: both sides, only local, only remote, neither.
  struct Row {
    int32_t direction;
    int32_t actions[4];
  };
  const Row table[] = {
      {0, {0, 0, 0, 3}}, {1, {1, 1, 0, 3}},  {2, {2, 0, 2, 3}},    {3, {3, 3, 3, 3}},
      {4, {3, 0, 0, 3}}, {-1, {3, 0, 0, 3}}, {1000, {3, 0, 0, 3}},
  };
  const bool local[4] = {true, true, false, false};
  const bool remote[4] = {true, false, true, false};
  for (const Row& row : table) {
    for (int column = 0; column < 4; ++column) {
      CLV_SyncFilePair pair;
      pair.direction = row.direction;
      pair.localPresent = local[column];
      pair.remotePresent = remote[column];
      // Seeded with -99, so the check below proves that EffectiveAction writes the pair's own
      // direction into it, even for out-of-range directions.
      int32_t configured = -99;
      EXPECT_EQ(pair.EffectiveAction(configured), row.actions[column])
          << "direction " << row.direction << " column " << column;
      EXPECT_EQ(configured, row.direction);
    }
  }
}

}  // namespace
