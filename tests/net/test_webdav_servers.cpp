// The WebDAV transport against real servers started by the test: Apache httpd with mod_dav
// (plain HTTP and HTTPS), nginx with its DAV modules and rclone's WebDAV server.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "NetTestSupport.h"
#include "net/CWebDavNetworkDelegate.h"
#include "support/DavServers.h"
#include "support/TempDir.h"

namespace nettest {
namespace {

using namespace std::chrono_literals;

// Which of the three servers a parameterised test runs against.
enum class DavKind { kApache, kNginx, kRclone };

// A server of any kind behind one face.
class AnyDav {
 public:
  // The constructor builds only the server the kind names; the other two pointers stay null, which
  // the accessors below rely on.
  explicit AnyDav(DavKind kind) : kind_(kind) {
    if (kind == DavKind::kApache) {
      apache_ = std::make_unique<ApacheDav>();
    } else if (kind == DavKind::kNginx) {
      nginx_ = std::make_unique<NginxDav>();
    } else {
      rclone_ = std::make_unique<RcloneDav>();
    }
  }
  // The kind is kept apart from the pointers for tests whose expectation differs per server.
  DavKind Kind() const { return kind_; }
  // Each accessor tests apache_, then nginx_, and otherwise uses rclone_, the one left set for
  // kRclone.
  bool Start() { return apache_ ? apache_->Start() : nginx_ ? nginx_->Start() : rclone_->Start(); }
  std::string BaseUrl() const {
    return apache_ ? apache_->BaseUrl() : nginx_ ? nginx_->BaseUrl() : rclone_->BaseUrl();
  }
  std::filesystem::path Folder() const {
    return apache_ ? apache_->Folder() : nginx_ ? nginx_->Folder() : rclone_->Folder();
  }
  std::string Log() const { return apache_ ? apache_->Log() : nginx_ ? nginx_->Log() : rclone_->Log(); }

 private:
  DavKind kind_;
  std::unique_ptr<ApacheDav> apache_;
  std::unique_ptr<NginxDav> nginx_;
  std::unique_ptr<RcloneDav> rclone_;
};

// Runs once per DavKind: server_ is built from the parameter and started in SetUp, which stops the
// test with the server's log when the start fails.
class DavServerTest : public ::testing::TestWithParam<DavKind> {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.Start()) << server_.Log(); }

  // Each call makes a fresh source for the server's base URL with the given password and keeps it
  // in source_, because the transport holds only a raw pointer to it.
  std::unique_ptr<CWebDavNetworkDelegate> Transport(const std::string& password = kDavPassword) {
    source_ = WebDavSource(server_.BaseUrl(), kDavUser, password);
    auto transport = std::make_unique<CWebDavNetworkDelegate>(CLV_String("install-1"), world_.Services());
    transport->source = source_.get();
    return transport;
  }

  // server_ comes first so it is built from GetParam() before the rest, and world_ follows
  // folder_, whose path it needs.
  AnyDav server_{GetParam()};
  TempDir folder_;
  ClientWorld world_{folder_.Path()};
  std::unique_ptr<CLV_SyncOneSourceInfo> source_;
};

TEST_P(DavServerTest, AFolderOfWalletsIsCreatedListedReadAndDeleted) {
  auto transport = Transport();
  const CLV_String base(server_.BaseUrl());
  CLV_String folder = base;
  folder.AppendUtf8("Lockvale/");
  // The bytes include 0x01, 0x02 and 0xff so upload and download must pass binary contents through
  // unchanged.
  const std::string wallet = "LV_4 encrypted wallet bytes \x01\x02\xff";

  // The folder is created as a child name of the base, and the parent's listing must then show it
  // with a trailing slash.
  ASSERT_EQ(transport->CreateFolder(base, CLV_String("Lockvale")), kLVSyncOK);
  CLV_Array<CLV_String> top;
  ASSERT_EQ(transport->ListFolder(base, top), kLVSyncOK);
  const std::vector<std::string> topNames = Names(top);
  EXPECT_NE(std::find(topNames.begin(), topNames.end(), "Lockvale/"), topNames.end());

  ASSERT_EQ(transport->PutFile(folder, CLV_String("my wallet.lockvale4"), Block(wallet),
                               CLV_SyncPutCondition::Always()),
            kLVSyncOK);
  // A dotfile is uploaded too; the listing below leaves it out, so only the folder itself and the
  // wallet appear.
  ASSERT_EQ(transport->PutFile(folder, CLV_String(".hidden"), Block("x"), CLV_SyncPutCondition::Always()),
            kLVSyncOK);
  EXPECT_EQ(ReadText(server_.Folder() / "Lockvale" / "my wallet.lockvale4"), wallet);

  CLV_Array<CLV_String> inside;
  ASSERT_EQ(transport->ListFolder(folder, inside), kLVSyncOK);
  // The listed folder's own entry comes first, as in the listing tests.
  EXPECT_EQ(Names(inside), (std::vector<std::string>{"Lockvale/", "my wallet.lockvale4"}));

  CLV_MemoryBlock contents;
  std::string etag;
  ASSERT_EQ(transport->GetFile(folder, CLV_String("my wallet.lockvale4"), contents, etag), kLVSyncOK);
  EXPECT_EQ(Text(contents), wallet);
  // The download must report a non-empty ETag, the value conditional uploads build on.
  EXPECT_FALSE(etag.empty());

  ASSERT_EQ(transport->DeleteFile(folder, CLV_String("my wallet.lockvale4")), kLVSyncOK);
  EXPECT_FALSE(std::filesystem::exists(server_.Folder() / "Lockvale" / "my wallet.lockvale4"));
  // The world's clock records any pause the transport takes; none was taken for any step here.
  EXPECT_TRUE(world_.clock.Sleeps().empty());
}

TEST_P(DavServerTest, AMissingFileReadsAsEmptyContents) {
  auto transport = Transport();
  // contents and etag start stale so the test sees GetFile clear both.
  CLV_MemoryBlock contents = Block("stale");
  std::string etag = "stale";
  ASSERT_EQ(
      transport->GetFile(CLV_String(server_.BaseUrl()), CLV_String("not there.lockvale4"), contents, etag),
      kLVSyncOK);
  // A missing file reads as OK with empty contents and no tag, while deleting the same name is
  // refused as missing.
  EXPECT_TRUE(contents.IsEmpty());
  EXPECT_TRUE(etag.empty());
  EXPECT_EQ(transport->DeleteFile(CLV_String(server_.BaseUrl()), CLV_String("not there.lockvale4")),
            kLVSyncRefusedMissing);
}

// A folder never created lists as OK with no names, not as an error.
TEST_P(DavServerTest, AMissingFolderListsAsEmpty) {
  auto transport = Transport();
  CLV_String missing(server_.BaseUrl());
  missing.AppendUtf8("Lockvale/");
  CLV_Array<CLV_String> names;
  EXPECT_EQ(transport->ListFolder(missing, names), kLVSyncOK);
  EXPECT_EQ(names.Count(), 0u);
}

// The wrong password comes back as kLVSyncNotAuthorized, and the clock shows no pause before that.
TEST_P(DavServerTest, AWrongPasswordIsRefusedWith42AtOnce) {
  auto transport = Transport("not the password");
  CLV_Array<CLV_String> names;
  EXPECT_EQ(transport->ListFolder(CLV_String(server_.BaseUrl()), names), kLVSyncNotAuthorized);
  EXPECT_TRUE(world_.clock.Sleeps().empty());
}

TEST_P(DavServerTest, AFolderThatExistsIsNotMadeAgainAndOneWithoutParentIsAConflict) {
  auto transport = Transport();
  const CLV_String base(server_.BaseUrl());
  ASSERT_EQ(transport->CreateFolder(base, CLV_String("Lockvale")), kLVSyncOK);
  EXPECT_TRUE(std::filesystem::is_directory(server_.Folder() / "Lockvale"));
  // rclone makes an existing folder again without a word; the others refuse.
  EXPECT_EQ(transport->CreateFolder(base, CLV_String("Lockvale")),
            server_.Kind() == DavKind::kRclone ? kLVSyncOK : kLVSyncRefusedNotAllowed);
  // A folder under a parent that does not exist is refused as a conflict.
  CLV_String missing = base;
  missing.AppendUtf8("missing/");
  EXPECT_EQ(transport->CreateFolder(missing, CLV_String("Lockvale")), kLVSyncRefusedConflict);
  // Deleting the name with a trailing slash removes the folder, checked on disk.
  EXPECT_EQ(transport->DeleteFile(base, CLV_String("Lockvale/")), kLVSyncOK);
  EXPECT_FALSE(std::filesystem::exists(server_.Folder() / "Lockvale"));
}

TEST_P(DavServerTest, OfTwoComputersTakingTheLockAtOnceExactlyOneGetsIt) {
  // A server that checks "If-None-Match: *" and then writes lets both of two simultaneous
  // creations through; the write lock around the creation lets one. nginx has neither: there the
  // driver's lock folder keeps the runs apart (the sync tests show it).
  if (server_.Kind() == DavKind::kNginx) GTEST_SKIP() << "no write locks, conditions ignored";
  // Two transports with different installation identities, each with its own source, stand for the
  // two computers.
  auto mine = Transport();
  auto otherSource = WebDavSource(server_.BaseUrl(), kDavUser, kDavPassword);
  CWebDavNetworkDelegate other(CLV_String("install-2"), world_.Services());
  other.source = otherSource.get();
  const CLV_String base(server_.BaseUrl());
  const CLV_String lock("SyncLockFile.txt");
  // Twenty rounds give the race many chances to let both creations through.
  for (int round = 0; round < 20; ++round) {
    // ready counts the threads that have arrived; each spins until both have, so the two PutFile
    // calls start as close together as the scheduler allows.
    std::atomic<int> ready{0};
    // Both results start at -1, which is not OK, so a thread that wrote nothing fails the count
    // below.
    int32_t first = -1;
    int32_t second = -1;
    auto take = [&](CWebDavNetworkDelegate& transport, const char* identity, int32_t& result) {
      ++ready;
      while (ready < 2) std::this_thread::yield();
      result = transport.PutFile(base, lock, Block(identity), CLV_SyncPutCondition::OnlyIfAbsent());
    };
    std::thread one([&] { take(*mine, "install-1", first); });
    std::thread two([&] { take(other, "install-2", second); });
    one.join();
    two.join();
    // The two comparisons must add up to exactly 1, and the other result must be a failed
    // precondition.
    ASSERT_EQ((first == kLVSyncOK) + (second == kLVSyncOK), 1)
        << "round " << round << ": " << first << ", " << second;
    EXPECT_EQ(first == kLVSyncOK ? second : first, kLVSyncPreconditionFailed);
    // The lock file holds the winner's identity, so the loser's bytes never replaced it.
    EXPECT_EQ(ReadText(server_.Folder() / "SyncLockFile.txt"),
              first == kLVSyncOK ? "install-1" : "install-2");
    // The lock is deleted every round so the next round's OnlyIfAbsent creations start from an
    // absent file.
    ASSERT_EQ(mine->DeleteFile(base, lock), kLVSyncOK) << "round " << round;
  }
}

// The name generator turns each kind into the suffix Apache, Nginx or Rclone in the test names.
INSTANTIATE_TEST_SUITE_P(Servers, DavServerTest,
                         ::testing::Values(DavKind::kApache, DavKind::kNginx, DavKind::kRclone),
                         [](const auto& param) {
                           return std::string(param.param == DavKind::kApache  ? "Apache"
                                              : param.param == DavKind::kNginx ? "Nginx"
                                                                               : "Rclone");
                         });

// Conditional writes need a server that honours preconditions: Apache does.
class ApacheConditionTest : public ::testing::Test {
 protected:
  // Starts Apache, then makes one source and one transport with identity install-1 for the helpers
  // below.
  void SetUp() override {
    ASSERT_TRUE(server_.Start()) << server_.Log();
    source_ = WebDavSource(server_.BaseUrl(), kDavUser, kDavPassword);
    transport_ = std::make_unique<CWebDavNetworkDelegate>(CLV_String("install-1"), world_.Services());
    transport_->source = source_.get();
  }

  // Apache gives a weak ETag for a file changed within the last second; a file of another
  // computer's earlier upload is older than that.
  void AgeFile(const std::string& name) {
    const auto path = server_.Folder() / name;
    // Moving the time back an hour rather than one second keeps the file well outside the
    // one-second window whatever the test's own timing.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) - 1h);
  }

  // Uploads to the base URL through the fixture's transport and returns its result code.
  int32_t Put(const std::string& name, const std::string& bytes, const CLV_SyncPutCondition& condition) {
    return transport_->PutFile(CLV_String(server_.BaseUrl()), CLV_String(name), Block(bytes), condition);
  }

  // Downloads into contents and returns the ETag. A failed download is reported with EXPECT, so
  // the test goes on to its later checks.
  std::string Download(const std::string& name, std::string& contents) {
    CLV_MemoryBlock block;
    std::string etag;
    EXPECT_EQ(transport_->GetFile(CLV_String(server_.BaseUrl()), CLV_String(name), block, etag), kLVSyncOK);
    contents = Text(block);
    return etag;
  }

  ApacheDav server_;
  TempDir folder_;
  ClientWorld world_{folder_.Path()};
  std::unique_ptr<CLV_SyncOneSourceInfo> source_;
  std::unique_ptr<CWebDavNetworkDelegate> transport_;
};

TEST_F(ApacheConditionTest, TheLockFileIsCreatedOnlyWhenAbsent) {
  ASSERT_EQ(Put("SyncLockFile.txt", "install-1", CLV_SyncPutCondition::OnlyIfAbsent()), kLVSyncOK);
  EXPECT_EQ(Put("SyncLockFile.txt", "install-2", CLV_SyncPutCondition::OnlyIfAbsent()),
            kLVSyncPreconditionFailed);
  // The refused second creation left the first installation's bytes in place.
  EXPECT_EQ(ReadText(server_.Folder() / "SyncLockFile.txt"), "install-1");
}

TEST_F(ApacheConditionTest, AWriteLockThisInstallationNeverGaveBackIsGivenBackAnotherOwnersIsNot) {
  const CLV_String base(server_.BaseUrl());
  // What a run killed between writing the file under its write lock and giving the lock back
  // leaves: the file, still locked.
  const auto leaveLock = [&](const std::string& name, const std::string& owner) {
    // The file is written first; then a separate transport with the owner's identity takes the
    // write lock and is dropped without unlocking, so the lock outlives it.
    ASSERT_EQ(Put(name, owner, CLV_SyncPutCondition::Always()), kLVSyncOK);
    CWebDavNetworkDelegate killed(CLV_String(owner), world_.Services());
    killed.SetCredentials(CLV_String(kDavUser), CLV_String(kDavPassword));
    CLV_String url = base;
    url.AppendUtf8(name);
    std::string token;
    // Lock returns 0, the server answered 200, and a lock token came back.
    ASSERT_EQ(killed.Lock(url, owner, 60, token), 0);
    ASSERT_EQ(killed.LastStatus(), 200);
    ASSERT_FALSE(token.empty());
  };
  leaveLock("SyncLockFile.txt", "install-1");
  // install-1 deletes a file still locked under its own identity: that lock is given back and the
  // delete succeeds.
  EXPECT_EQ(transport_->DeleteFile(base, CLV_String("SyncLockFile.txt")), kLVSyncOK);
  EXPECT_FALSE(std::filesystem::exists(server_.Folder() / "SyncLockFile.txt"));
  // Killed between taking the write lock on the absent file and writing it: the next creation
  // of this installation goes through.
  {
    // This lock is taken on a name that does not exist, and the block ends without unlocking.
    CWebDavNetworkDelegate killed(CLV_String("install-1"), world_.Services());
    killed.SetCredentials(CLV_String(kDavUser), CLV_String(kDavPassword));
    CLV_String url = base;
    url.AppendUtf8("SyncLockFile.txt");
    std::string token;
    ASSERT_EQ(killed.Lock(url, "install-1", 60, token), 0);
  }
  // OnlyIfAbsent still succeeds for the same installation, and the file then holds its bytes.
  ASSERT_EQ(Put("SyncLockFile.txt", "install-1", CLV_SyncPutCondition::OnlyIfAbsent()), kLVSyncOK);
  EXPECT_EQ(ReadText(server_.Folder() / "SyncLockFile.txt"), "install-1");

  leaveLock("other.txt", "install-2");
  // A lock left by install-2 is not given back by install-1: the delete is refused as locked and
  // the file stays.
  EXPECT_EQ(transport_->DeleteFile(base, CLV_String("other.txt")), kLVSyncRefusedLocked);
  EXPECT_TRUE(std::filesystem::exists(server_.Folder() / "other.txt"));
}

TEST_F(ApacheConditionTest, BreakingALockGivesBackAnotherOwnersWriteLock) {
  // Another computer was killed while it held a write lock on the lock file: its delete is
  // refused until the lock times out, unless the user breaks the lock.
  const CLV_String base(server_.BaseUrl());
  ASSERT_EQ(Put("SyncLockFile.txt", "install-2", CLV_SyncPutCondition::Always()), kLVSyncOK);
  CWebDavNetworkDelegate killed(CLV_String("install-2"), world_.Services());
  killed.SetCredentials(CLV_String(kDavUser), CLV_String(kDavPassword));
  CLV_String url = base;
  url.AppendUtf8("SyncLockFile.txt");
  std::string token;
  ASSERT_EQ(killed.Lock(url, "install-2", 60, token), 0);
  ASSERT_FALSE(token.empty());
  // Before the break, the delete is refused because install-2 holds the write lock.
  ASSERT_EQ(transport_->DeleteFile(base, CLV_String("SyncLockFile.txt")), kLVSyncRefusedLocked);

  // BreakLocks removes the other owner's lock, after which the same delete succeeds.
  EXPECT_EQ(transport_->BreakLocks(base, CLV_String("SyncLockFile.txt")), kLVSyncOK);
  EXPECT_EQ(transport_->DeleteFile(base, CLV_String("SyncLockFile.txt")), kLVSyncOK);
  EXPECT_FALSE(std::filesystem::exists(server_.Folder() / "SyncLockFile.txt"));
}

TEST_F(ApacheConditionTest, AWalletChangedSinceItsDownloadIsNotOverwritten) {
  ASSERT_EQ(Put("w.lockvale4", "first", CLV_SyncPutCondition::Always()), kLVSyncOK);
  // Aging before the download makes the downloaded ETag strong, which the assertion below checks.
  AgeFile("w.lockvale4");
  std::string contents;
  const std::string downloaded = Download("w.lockvale4", contents);
  ASSERT_FALSE(downloaded.starts_with("W/")) << downloaded;

  // Another computer uploads its merge meanwhile.
  ASSERT_EQ(Put("w.lockvale4", "other computer's merge", CLV_SyncPutCondition::Always()), kLVSyncOK);
  // The other merge is aged too, so the file's current tag is also strong when the condition is
  // checked.
  AgeFile("w.lockvale4");

  // The upload conditioned on the old tag is refused, and the other computer's merge stays on
  // disk.
  EXPECT_EQ(Put("w.lockvale4", "my merge", CLV_SyncPutCondition::OnlyIfETag(downloaded)),
            kLVSyncPreconditionFailed);
  EXPECT_EQ(ReadText(server_.Folder() / "w.lockvale4"), "other computer's merge");

  // Downloaded again, merged again: now the upload goes through.
  const std::string again = Download("w.lockvale4", contents);
  EXPECT_EQ(contents, "other computer's merge");
  // With the tag from the second download the condition holds, and the upload replaces the file.
  EXPECT_EQ(Put("w.lockvale4", "my second merge", CLV_SyncPutCondition::OnlyIfETag(again)), kLVSyncOK);
  EXPECT_EQ(ReadText(server_.Folder() / "w.lockvale4"), "my second merge");
}

// Apache gives weak ETags for files changed within a second, and If-Match compares strongly: the
// upload waits for the strong tag (a real pause here) instead of going without its condition.
TEST_F(ApacheConditionTest, AWeakETagStillProtectsTheUpload) {
  CProcUrlServices services = world_.Services();
  // Only this transport uses the real clock, so its wait for a strong tag really passes; downloads
  // still go through the fixture's transport.
  services.clock = nullptr;  // the real clock
  CWebDavNetworkDelegate transport(CLV_String("install-1"), services);
  transport.source = source_.get();
  const CLV_String base(server_.BaseUrl());

  // Unchanged since the download: the upload goes through.
  ASSERT_EQ(Put("w.lockvale4", "first", CLV_SyncPutCondition::Always()), kLVSyncOK);
  std::string contents;
  const std::string fresh = Download("w.lockvale4", contents);
  // Read right after the write, the tag is weak, which is the case under test.
  ASSERT_TRUE(fresh.starts_with("W/")) << fresh;
  // Nothing changed since the download, so after the wait the upload goes through.
  EXPECT_EQ(transport.PutFile(base, CLV_String("w.lockvale4"), Block("my merge"),
                              CLV_SyncPutCondition::OnlyIfETag(fresh)),
            kLVSyncOK);
  EXPECT_EQ(ReadText(server_.Folder() / "w.lockvale4"), "my merge");

  // Another computer's upload in the same second is not overwritten.
  const std::string again = Download("w.lockvale4", contents);
  ASSERT_TRUE(again.starts_with("W/")) << again;
  // The other upload lands within the same second, while the downloaded tag is still weak.
  ASSERT_EQ(Put("w.lockvale4", "other computer's merge", CLV_SyncPutCondition::Always()), kLVSyncOK);
  // The condition still catches it: the upload is refused and the other merge stays.
  EXPECT_EQ(transport.PutFile(base, CLV_String("w.lockvale4"), Block("my second merge"),
                              CLV_SyncPutCondition::OnlyIfETag(again)),
            kLVSyncPreconditionFailed);
  EXPECT_EQ(ReadText(server_.Folder() / "w.lockvale4"), "other computer's merge");
}

// HTTPS with a certificate made by the test.
class ApacheTlsTest : public ::testing::Test {
 protected:
  // Makes the test's own authority certificate, showing the openssl log if that fails, then starts
  // Apache with it and makes a source for its base URL.
  void SetUp() override {
    certificate_ = TestCertificate::Make(folder_.Path(), "server", TestCertificate::Kind::kAuthority);
    ASSERT_FALSE(certificate_.certificate.empty()) << ReadText(folder_.Path() / "openssl.log");
    server_ = std::make_unique<ApacheDav>(certificate_);
    ASSERT_TRUE(server_->Start()) << server_->Log();
    source_ = WebDavSource(server_->BaseUrl(), kDavUser, kDavPassword);
  }

  // A transport whose CA bundle is written from the given certificates.
  int32_t List(std::vector<std::filesystem::path> trusted, bool trustAny, int* transferCode = nullptr,
               const std::string& url = {}) {
    // An empty url means the server's own base URL.
    const std::string target = url.empty() ? server_->BaseUrl() : url;
    // Every call gets a fresh bundle folder numbered by bundles_, so each client world writes its
    // bundle apart from the earlier ones.
    const auto bundleFolder = folder_.Path() / ("bundle" + std::to_string(bundles_++));
    std::filesystem::create_directories(bundleFolder);
    ClientWorld world(bundleFolder, std::move(trusted));
    CWebDavNetworkDelegate transport(CLV_String("install-1"), world.Services());
    transport.source = source_.get();
    if (trustAny) transport.TrustAnyCertificate(CLV_String(target));
    // When a code is wanted, a PROPFIND is sent first with the credentials set and its raw
    // transfer code is stored; ListFolder's result is returned either way.
    if (transferCode != nullptr) {
      CLV_String answer;
      transport.SetCredentials(CLV_String(kDavUser), CLV_String(kDavPassword));
      *transferCode = transport.PropFind(CLV_String(target), answer);
    }
    CLV_Array<CLV_String> names;
    return transport.ListFolder(CLV_String(target), names);
  }

  TempDir folder_;
  TestCertificate certificate_;
  std::unique_ptr<ApacheDav> server_;
  std::unique_ptr<CLV_SyncOneSourceInfo> source_;
  int bundles_ = 0;
};

TEST_F(ApacheTlsTest, AServerWhoseAuthorityIsInTheBundleIsAccepted) {
  EXPECT_EQ(List({certificate_.certificate}, false), kLVSyncOK);
}

TEST_F(ApacheTlsTest, AServerWhoseAuthorityIsNotTrustedIsRefused) {
  int code = 0;
  // With only the system's authorities, ListFolder's result is LVSyncTransferFailure applied to
  // the peer-verification code, and the PROPFIND's raw transfer code is that same code.
  EXPECT_EQ(List(CLVCaBundle::SystemSources(), false, &code),
            LVSyncTransferFailure(CURLE_PEER_FAILED_VERIFICATION));
  EXPECT_EQ(code, CURLE_PEER_FAILED_VERIFICATION);
}

TEST_F(ApacheTlsTest, TheHostNameIsVerified) {
  // The certificate names 127.0.0.1 only.
  const std::string byName = "https://localhost:" + std::to_string(server_->Port()) + "/dav/";
  int code = 0;
  EXPECT_EQ(List({certificate_.certificate}, false, &code, byName),
            LVSyncTransferFailure(CURLE_PEER_FAILED_VERIFICATION));
  EXPECT_EQ(code, CURLE_PEER_FAILED_VERIFICATION);
}

TEST_F(ApacheTlsTest, TrustAnyCertificateIsTheOneWayToSkipVerification) {
  // An empty bundle with trust-any lists fine; without it, the same empty bundle gives a transfer
  // failure.
  EXPECT_EQ(List({}, true), kLVSyncOK);
  EXPECT_TRUE(LVIsSyncTransferFailure(List({}, false)));
}

}  // namespace
}  // namespace nettest
