// The Dropbox transport against the fake service of the tests (fake-dropbox/): authorization
// from a first run without tokens to a stored access token, revocation, listings, files with
// spaces, the result codes of each operation, the token pair in real protected storage, and the
// debug trace.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "FakeDropbox.h"
#include "NetTestSupport.h"
#include "net/CDropBoxNetworkDelgate.h"
#include "net/CLVTokenPair.h"
#include "platform/CProtectedData.h"
#include "runtime/CLV_System.h"
#include "support/TempDir.h"

namespace nettest {
namespace {

using NameList = std::vector<std::string>;

// The account name doubles as the source's pairing ID, and the protected preference records of its
// token pair are named after it.
const std::string kAccount = "erin@example.org";
// The token's record is the account name followed by the suffix the first test hands
// LVStoreTokenPair, and the secret's record name has one more character. Tests read these records
// directly, so they must match the names the transport stores under.
const std::u16string kTokenRecord = u"erin@example.orgtrxdeee";
const std::u16string kSecretRecord = u"erin@example.orgtrxdeeex";

// Reads every byte in binary mode, so the embedded NUL and 0xff of the upload test come back
// unchanged. It serves the fake service's stored files as well as the preference and log files.
std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The listing holds pointers to strings. Copying them in listing order into standard strings lets
// a whole listing be compared in one EXPECT_EQ against a NameList.
NameList Listed(const CLV_Array<CLV_String>& names) {
  NameList result;
  for (const CLV_String* name : names) result.push_back(name->ToStdString());
  return result;
}

// Members are built in declaration order, so folder_ must stay first: the protected storage, the
// fake service and the client world all take their paths from it. The constructor body, which
// already makes a transport, runs only after all of them exist.
class DropboxTest : public ::testing::Test {
 protected:
  DropboxTest() {
    // Each test gets its own preference file inside its temporary folder, so a token pair stored
    // by one test is never seen by another.
    CLV_System::SetPreferenceFile(folder_ / "pdata");
    // The authorization URL is process-wide, reached through static calls. It is cleared here and
    // again in the destructor so that no test starts with a URL an earlier one published.
    CDropBoxNetworkDelgate::SetAuthorizationURL(std::string());
    source_.serverInfo.serverKind = kLVServerDropbox;
    source_.serverInfo.pairingID = CLV_String(kAccount);
    transport_ = MakeTransport();
  }
  ~DropboxTest() override { CDropBoxNetworkDelgate::SetAuthorizationURL(std::string()); }

  // Each call gives a new transport with fresh in-memory state over the same protected storage and
  // fake service, which is how a test stands for a later run of the program. debugTrace switches
  // on the trace that the log test reads.
  std::unique_ptr<CDropBoxNetworkDelgate> MakeTransport(bool debugTrace = false) {
    auto transport = std::make_unique<CDropBoxNetworkDelgate>(
        CLV_String("install-A"), protected_, fake_.Hosts(), world_.Services(nullptr, debugTrace));
    // The transport keeps only a pointer to the fixture's source. source_ is declared before
    // transport_, so it outlives the fixture's own transport.
    transport->source = &source_;
    return transport;
  }

  // The stored halves of the pair, unprotected; "<absent>" for a record that is not there.
  std::string Stored(const std::u16string& record) {
    // Reading the raw record first tells a missing record ("<absent>") apart from one holding
    // empty protected text, which is what a wiped pair leaves.
    CLV_MemoryBlock bytes;
    if (!CLV_System::GetPreferenceData(record, bytes)) return "<absent>";
    return protected_.UnprotectText(bytes).ToStdString();
  }

  // The user's part: the browser opens the authorization page and the user approves.
  void ApproveInBrowser() {
    // The URL is whatever a transport published last. A failed ASSERT here returns only from this
    // helper; the calling test goes on.
    const std::string url = CDropBoxNetworkDelgate::AuthorizationURL();
    ASSERT_FALSE(url.empty());
    std::string location;
    // The fake answers the approval with a 302 whose Location must begin with the application's
    // callback scheme; rfind at position 0 is a prefix test.
    ASSERT_EQ(fake_.Approve(url, location), 302) << fake_.Log();
    EXPECT_EQ(location.rfind("db-w3k8pz2mq7hv5xd://", 0), 0u) << location;
  }

  // From no token to a stored access token, the way a first run and the user get there.
  void Authorize(CDropBoxNetworkDelgate& transport) {
    // Without a token the first listing is refused with kLVSyncAuthorizationNeeded and publishes
    // the authorization URL. Only after the approval does the second listing exchange the request
    // token for an access token and succeed.
    CLV_Array<CLV_String> names;
    ASSERT_EQ(transport.ListFolder(CLV_String("/"), names), kLVSyncAuthorizationNeeded);
    ApproveInBrowser();
    ASSERT_EQ(transport.ListFolder(CLV_String("/"), names), kLVSyncOK) << fake_.Log();
    ASSERT_TRUE(transport.HoldsToken());
  }

  TempDir folder_;
  CProtectedData protected_{folder_.Path(), CLVUserKey::Store::kKeyFileOnly};
  FakeDropbox fake_{folder_ / "service"};
  ClientWorld world_{folder_.Path()};
  CLV_SyncOneSourceInfo source_;
  std::unique_ptr<CDropBoxNetworkDelgate> transport_;
};

TEST_F(DropboxTest, AFirstRunWithoutTokenEndsWith39AndStoresAnEmptyPair) {
  // What an earlier authorization left is wiped as the new one starts.
  LVStoreTokenPair(protected_, CLV_String(kAccount + "trxdeee"), "old-token", "old-secret");
  // A pair left by an earlier authorization is seeded before the transport is made, so the new
  // transport reads it at construction and holds a token until StartAuthorization wipes it.
  transport_ = MakeTransport();
  EXPECT_TRUE(transport_->HoldsToken());
  ASSERT_EQ(transport_->StartAuthorization(), kLVSyncAuthorizationNeeded);

  // Wiped means stored as empty protected text, not removed, since Stored would give "<absent>"
  // for a missing record.
  EXPECT_EQ(Stored(kTokenRecord), "");
  EXPECT_EQ(Stored(kSecretRecord), "");
  EXPECT_TRUE(transport_->AuthorizationPending());
  const std::string url = CDropBoxNetworkDelgate::AuthorizationURL();
  // The page is the fake's web host plus the authorize path. What follows that prefix must be
  // exactly the current request token and the callback parameter.
  const std::string page = fake_.Host("web") + "/1/oauth/authorize?oauth_token=";
  ASSERT_EQ(url.rfind(page, 0), 0u) << url;
  EXPECT_EQ(url.substr(page.size()), transport_->OAuthToken() + "&osx_protocol=db-w3k8pz2mq7hv5xd");

  // A run that meets the account without a token: the listing starts authorization.
  auto fresh = MakeTransport();
  // The URL is cleared first, so a non-empty URL afterwards can only come from this fresh
  // transport's listing.
  CDropBoxNetworkDelgate::SetAuthorizationURL(std::string());
  CLV_Array<CLV_String> names;
  EXPECT_EQ(fresh->ListFolder(CLV_String("/"), names), kLVSyncAuthorizationNeeded);
  EXPECT_FALSE(CDropBoxNetworkDelgate::AuthorizationURL().empty());
  EXPECT_EQ(Stored(kTokenRecord), "");
  EXPECT_EQ(Stored(kSecretRecord), "");
}

TEST_F(DropboxTest, AfterTheBrowserApprovalTheAccessTokenIsFetchedAndStoredProtected) {
  Authorize(*transport_);
  const std::string token = transport_->OAuthToken();
  const std::string secret = transport_->OAuthTokenSecret();
  // The stored halves equal the pair the transport holds in memory, and the URL is cleared once
  // the exchange has succeeded.
  EXPECT_EQ(Stored(kTokenRecord), token);
  EXPECT_EQ(Stored(kSecretRecord), secret);
  EXPECT_TRUE(CDropBoxNetworkDelgate::AuthorizationURL().empty());
  // Only protected: neither half is anywhere in the preference file as text.
  const std::string preferences = FileText(folder_ / "pdata");
  // The raw bytes of the preference file are searched, so neither half may appear there as plain
  // text.
  EXPECT_EQ(preferences.find(token), std::string::npos);
  EXPECT_EQ(preferences.find(secret), std::string::npos);

  // The next transport of the account (the next run) signs in with the stored pair at once.
  auto next = MakeTransport();
  // A new transport of the same account lists at once with the stored pair; no authorization step
  // comes between.
  CLV_Array<CLV_String> names;
  EXPECT_EQ(next->ListFolder(CLV_String("/"), names), kLVSyncOK);
  EXPECT_EQ(next->OAuthToken(), token);
}

TEST_F(DropboxTest, ARevokedTokenStartsAuthorizationAgain) {
  Authorize(*transport_);
  const std::string revoked = transport_->OAuthToken();
  // After the fake's revoke control it refuses the token it issued.
  fake_.Control("revoke");

  CLV_Array<CLV_String> names;
  // The refused token restarts authorization, and both records are wiped to empty before the user
  // approves again.
  EXPECT_EQ(transport_->ListFolder(CLV_String("/"), names), kLVSyncAuthorizationNeeded);
  EXPECT_TRUE(transport_->AuthorizationPending());
  EXPECT_EQ(Stored(kTokenRecord), "");
  EXPECT_EQ(Stored(kSecretRecord), "");

  ApproveInBrowser();
  EXPECT_EQ(transport_->ListFolder(CLV_String("/"), names), kLVSyncOK);
  // The second approval stores a new token, different from the revoked one.
  EXPECT_NE(Stored(kTokenRecord), revoked);
  EXPECT_EQ(Stored(kTokenRecord), transport_->OAuthToken());
}

TEST_F(DropboxTest, AMissingFolderListsEmptyAndFoldersComeBackWithASlash) {
  Authorize(*transport_);
  source_.serverInfo.dropboxFolder = CLV_String("Team Wallets");
  // BaseURL puts a slash before and after the folder name and keeps its space.
  const CLV_String base = source_.BaseURL();
  ASSERT_EQ(base.ToStdString(), "/Team Wallets/");

  CLV_Array<CLV_String> names;
  // A folder that does not exist yet lists successfully with no names.
  EXPECT_EQ(transport_->ListFolder(base, names), kLVSyncOK);
  EXPECT_EQ(Listed(names), NameList{});
  EXPECT_EQ(transport_->CreateFolder(base, CLV_String("Lockvale")), kLVSyncOK);
  EXPECT_TRUE(std::filesystem::is_directory(fake_.Files() / "Team Wallets" / "Lockvale"));
  EXPECT_EQ(transport_->ListFolder(base, names), kLVSyncOK);
  // A folder comes back with a trailing slash, which is how a listing tells it apart from a file.
  EXPECT_EQ(Listed(names), NameList{"Lockvale/"});
  // A folder that is there already is refused as such (the service's 403), never taken for a
  // refused access that would start the authorization again: making it is how runs take the lock.
  EXPECT_EQ(transport_->CreateFolder(base, CLV_String("Lockvale/")), kLVSyncRefusedNotAllowed);
  // The refusal of an existing folder must not leave an authorization pending.
  EXPECT_FALSE(transport_->AuthorizationPending());
  // The folder is deleted by its name with the slash.
  EXPECT_EQ(transport_->DeleteFile(base, CLV_String("Lockvale/")), kLVSyncOK);
  EXPECT_FALSE(std::filesystem::exists(fake_.Files() / "Team Wallets" / "Lockvale"));
}

TEST_F(DropboxTest, AFileNamedWithSpacesGoesUpAndComesBackByItsName) {
  Authorize(*transport_);
  const CLV_String folder("/Lockvale/");
  const CLV_String name("My Wallet & Co.lockvale4");
  // The length argument keeps the embedded NUL: 6 + 1 + 6 + 1 = 14 bytes, ending in 0xff. Built
  // from the C string alone it would stop after "wallet".
  const std::string bytes("wallet\0bytes \xff", 14);
  ASSERT_EQ(transport_->PutFile(folder, name, Block(bytes), CLV_SyncPutCondition::Always()), kLVSyncOK)
      << fake_.Log();
  // The fake keeps the file under its plain name, with spaces and ampersand as given.
  EXPECT_EQ(FileText(fake_.Files() / "Lockvale" / "My Wallet & Co.lockvale4"), bytes);

  CLV_Array<CLV_String> names;
  EXPECT_EQ(transport_->ListFolder(folder, names), kLVSyncOK);
  EXPECT_EQ(Listed(names), NameList{"My Wallet & Co.lockvale4"});
  CLV_MemoryBlock contents;
  std::string etag;
  EXPECT_EQ(transport_->GetFile(folder, name, contents, etag), kLVSyncOK);
  EXPECT_EQ(std::string(contents.AsStringView()), bytes);

  EXPECT_EQ(transport_->DeleteFile(folder, name), kLVSyncOK);
  EXPECT_FALSE(std::filesystem::exists(fake_.Files() / "Lockvale" / "My Wallet & Co.lockvale4"));
  // Gone is gone: deleting it again is done as well; downloading it gives no contents, as a
  // missing file of a WebDAV folder does (a run reads the lock's owner so).
  EXPECT_EQ(transport_->DeleteFile(folder, name), kLVSyncOK);
  // Downloading the deleted file succeeds with empty contents.
  EXPECT_EQ(transport_->GetFile(folder, name, contents, etag), kLVSyncOK);
  EXPECT_TRUE(contents.IsEmpty());
}

TEST_F(DropboxTest, AFileLargerThanAnyWalletIsADamagedCopy) {
  Authorize(*transport_);
  const CLV_String folder("/Lockvale/");
  // 200 KiB, 204800 bytes, well above the limit set below.
  const std::string bytes(200 * 1024, 'w');
  ASSERT_EQ(
      transport_->PutFile(folder, CLV_String("big.lockvale4"), Block(bytes), CLV_SyncPutCondition::Always()),
      kLVSyncOK)
      << fake_.Log();
  // With a 64 KiB limit the download is reported as a damaged copy, and the contents that held
  // "stale" are emptied rather than left as they were.
  transport_->SetLargestDownload(64 * 1024);
  CLV_MemoryBlock contents = Block("stale");
  std::string etag;
  EXPECT_EQ(transport_->GetFile(folder, CLV_String("big.lockvale4"), contents, etag),
            kLVSyncSourceCopyDamaged);
  EXPECT_TRUE(contents.IsEmpty());
  // A limit equal to the file's 204800 bytes lets it through, so a file exactly at the limit
  // counts as within it.
  transport_->SetLargestDownload(bytes.size());
  ASSERT_EQ(transport_->GetFile(folder, CLV_String("big.lockvale4"), contents, etag), kLVSyncOK);
  EXPECT_EQ(std::string(contents.AsStringView()), bytes);
}

// One revoked-token case. operation is a plain function pointer, so the lambdas given at
// instantiation must capture nothing. restartsAuthorization says whether the failure should leave
// an authorization pending, a URL published and the stored token wiped.
struct RevokedCase {
  const char* name;
  int32_t (*operation)(CDropBoxNetworkDelgate&);
  int32_t expected;
  bool restartsAuthorization;
};

class DropboxRevokedTest : public DropboxTest, public ::testing::WithParamInterface<RevokedCase> {};

TEST_P(DropboxRevokedTest, ARevokedTokenGivesTheOperationsResult) {
  Authorize(*transport_);
  // The file is written straight into the fake's storage so that the delete and the download have
  // something to act on.
  std::filesystem::create_directories(fake_.Files() / "Lockvale");
  std::ofstream(fake_.Files() / "Lockvale" / "w.lockvale4") << "x";
  fake_.Control("revoke");
  // The URL is cleared after the revoke, so its state afterwards reflects only the operation under
  // test.
  CDropBoxNetworkDelgate::SetAuthorizationURL(std::string());

  EXPECT_EQ(GetParam().operation(*transport_), GetParam().expected);
  EXPECT_EQ(transport_->AuthorizationPending(), GetParam().restartsAuthorization);
  EXPECT_EQ(CDropBoxNetworkDelgate::AuthorizationURL().empty(), !GetParam().restartsAuthorization);
  // Without a restart the token stored by Authorize stays, so its record is non-empty.
  EXPECT_EQ(Stored(kTokenRecord).empty(), GetParam().restartsAuthorization);
}

// Uploads, folder creation and deletion restart authorization when the token is revoked. A
// download reports kLVSyncUploadFailed and leaves authorization alone. The last lambda names each
// instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Operations, DropboxRevokedTest,
    ::testing::Values(RevokedCase{"Upload",
                                  [](CDropBoxNetworkDelgate& transport) {
                                    return transport.PutFile(CLV_String("/Lockvale/"),
                                                             CLV_String("w.lockvale4"), Block("y"),
                                                             CLV_SyncPutCondition::Always());
                                  },
                                  kLVSyncAuthorizationNeeded, true},
                      RevokedCase{"CreateFolder",
                                  [](CDropBoxNetworkDelgate& transport) {
                                    return transport.CreateFolder(CLV_String("/"), CLV_String("Other"));
                                  },
                                  kLVSyncAuthorizationNeeded, true},
                      RevokedCase{"Delete",
                                  [](CDropBoxNetworkDelgate& transport) {
                                    return transport.DeleteFile(CLV_String("/Lockvale/"),
                                                                CLV_String("w.lockvale4"));
                                  },
                                  kLVSyncAuthorizationNeeded, true},
                      RevokedCase{"DownloadDoesNotRestart",
                                  [](CDropBoxNetworkDelgate& transport) {
                                    CLV_MemoryBlock contents;
                                    std::string etag;
                                    return transport.GetFile(CLV_String("/Lockvale/"),
                                                             CLV_String("w.lockvale4"), contents, etag);
                                  },
                                  kLVSyncUploadFailed, false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(DropboxTest, AFailedExchangeLeavesNoHalfPairInProtectedStorage) {
  CLV_Array<CLV_String> names;
  ASSERT_EQ(transport_->ListFolder(CLV_String("/"), names), kLVSyncAuthorizationNeeded);
  ApproveInBrowser();

  // A service that fails every attempt of the exchange: nothing is stored, the authorization
  // stays under way, and the next listing fetches the token after all.
  for (int i = 0; i < CProcUrl::kMaxAttempts; ++i) fake_.Control("fail-next-access-token");
  // One failure is queued for each attempt, so every retry of the single exchange fails; with
  // fewer queued, a later attempt would succeed. Neither record is written, and the authorization
  // stays pending, so the approval is not lost.
  EXPECT_EQ(transport_->EnsureAccessToken(false), kLVSyncAuthorizationNeeded);
  EXPECT_EQ(Stored(kTokenRecord), "");
  EXPECT_EQ(Stored(kSecretRecord), "");
  EXPECT_TRUE(transport_->AuthorizationPending());
  // The queued failures are used up, so the listing's own exchange succeeds with the approval
  // already given.
  EXPECT_EQ(transport_->ListFolder(CLV_String("/"), names), kLVSyncOK);
  EXPECT_EQ(Stored(kTokenRecord), transport_->OAuthToken());

  // An answer with a token but no secret is no access token: nothing of it is stored.
  ASSERT_EQ(transport_->StartAuthorization(), kLVSyncAuthorizationNeeded);
  // StartAuthorization wipes the pair just stored, and a new approval is given before the
  // secretless answer is set up.
  ApproveInBrowser();
  fake_.Control("access-token-without-secret");
  // An answer with a token but no secret counts as a failed exchange: both records stay empty and
  // the transport holds no token.
  EXPECT_EQ(transport_->EnsureAccessToken(false), kLVSyncAuthorizationNeeded);
  EXPECT_EQ(Stored(kTokenRecord), "");
  EXPECT_EQ(Stored(kSecretRecord), "");
  EXPECT_FALSE(transport_->HoldsToken());
}

TEST_F(DropboxTest, ATokenWithoutItsSecretIsNoToken) {
  // What a crash between the two writes of a pair would leave.
  protected_.StoreText(kTokenRecord, CLV_String("lonely-token"));
  protected_.StoreText(kSecretRecord, CLV_String());
  auto transport = MakeTransport();
  EXPECT_FALSE(transport->HoldsToken());
  EXPECT_EQ(transport->OAuthToken(), "");
}

// A store whose writes stop after a number of them, as a crash would stop them.
class CutStore : public CLVProtectedStore {
 public:
  // Lets through the first writes given to StoreText and drops every later one. Reads always go to
  // the real store, so a test sees exactly what reached it.
  CutStore(CLVProtectedStore& store, int writes) : store_(store), writesLeft_(writes) {}
  void StoreText(std::u16string_view name, const CLV_String& text) override {
    // Post-decrement: with writes = 2 the calls see 2 and 1 and are stored, the third sees 0 and
    // is dropped, and the counter keeps falling for later calls.
    if (writesLeft_-- > 0) store_.StoreText(name, text);
  }
  CLV_String LoadText(std::u16string_view name) override { return store_.LoadText(name); }

 private:
  CLVProtectedStore& store_;
  int writesLeft_;
};

TEST_F(DropboxTest, APairCutShortAnywhereReadsAsTheOldPairOrNone) {
  const CLV_String name(kAccount + "trxdeee");
  // Each round cuts the new pair's writes after 0 to 4 of them. It reseeds the old pair first, so
  // no round depends on what the previous one left.
  for (int writes = 0; writes <= 4; ++writes) {
    LVStoreTokenPair(protected_, name, "old-token", "old-secret");
    CutStore cut(protected_, writes);
    LVStoreTokenPair(cut, name, "new-token", "new-secret");
    std::string token;
    std::string secret;
    LVLoadTokenPair(protected_, name, token, secret);
    const std::string pair = token + "/" + secret;
    // Any cut must load as the whole old pair, an empty pair or the whole new pair. A mix such as
    // the new token with the old secret fails.
    EXPECT_TRUE(pair == "old-token/old-secret" || pair == "/" || pair == "new-token/new-secret")
        << "after " << writes << " writes: " << pair;
  }
}

TEST_F(DropboxTest, TheFakeRejectsAWrongConsumerSecret) {
  CProcUrl client(world_.Services());
  // With signing on, the fake checks the consumer key and secret on every request.
  client.SetOAuthSigning(true);
  CLVUT_AppendBufferDataSource answer;
  const CLV_String url(fake_.Host("api") + "/1/oauth/request_token");

  // The first two calls each change one half of the consumer pair, and both get a 401. Get still
  // returns 0 because the transfer worked; the HTTP status comes from LastStatus.
  client.SetOAuth(kLVDropboxAppKey, "r6t2nj9cf4ub8yb", "", "");
  ASSERT_EQ(client.Get(answer, url, false), 0);
  EXPECT_EQ(client.LastStatus(), 401);
  client.SetOAuth("w3k8pz2mq7hv5xe", kLVDropboxAppSecret, "", "");
  ASSERT_EQ(client.Get(answer, url, false), 0);
  EXPECT_EQ(client.LastStatus(), 401);
  client.SetOAuth(kLVDropboxAppKey, kLVDropboxAppSecret, "", "");
  ASSERT_EQ(client.Get(answer, url, false), 0);
  EXPECT_EQ(client.LastStatus(), 200);
  // Only the right pair gets a 200 whose body carries a request token secret.
  EXPECT_NE(std::string(answer.Contents().AsStringView()).find("oauth_token_secret="), std::string::npos);
}

TEST_F(DropboxTest, TheDebugTraceHoldsNoTokenSecretOrSignature) {
  const std::filesystem::path log = folder_ / "lvlog.txt";
  // The trace goes to a log file inside the test's folder.
  CLV_System::SetLogFile(log);
  CLV_System::SetLogFlags(true, false);
  auto traced = MakeTransport(true);
  CLV_Array<CLV_String> names;
  ASSERT_EQ(traced->ListFolder(CLV_String("/"), names), kLVSyncAuthorizationNeeded);
  // These are read before the approval, so they are the request token and secret. After the
  // exchange the same calls give the access pair, which the loop checks too.
  const std::string requestSecret = traced->OAuthTokenSecret();
  const std::string requestToken = traced->OAuthToken();
  ApproveInBrowser();
  ASSERT_EQ(traced->ListFolder(CLV_String("/"), names), kLVSyncOK);
  ASSERT_EQ(traced->DeleteFile(CLV_String("/"), CLV_String("none")), kLVSyncOK);
  CLV_System::SetLogFlags(false, false);

  // The log is UTF-16LE; the secrets are ASCII, so they are looked for as such.
  const std::string raw = FileText(log);
  std::string text;
  // Takes every even-indexed byte, the low byte of each UTF-16LE unit, which for ASCII is the
  // character itself; a trailing odd byte is dropped.
  for (size_t i = 0; i + 1 < raw.size(); i += 2) text.push_back(raw[i]);
  // The request line is traced with its consumer key parameter, while the signature shows only as
  // ***.
  EXPECT_NE(text.find("Hdr Out:\tGET /1/metadata/dropbox/?file_limit=20000&oauth_consumer_key="),
            std::string::npos);
  EXPECT_NE(text.find("oauth_signature=***"), std::string::npos);
  for (const std::string& secret : {std::string(kLVDropboxAppSecret), requestToken, requestSecret,
                                    traced->OAuthToken(), traced->OAuthTokenSecret()}) {
    // This makes sure each value was actually obtained before it is searched for; find of an empty
    // string would match at position 0.
    ASSERT_FALSE(secret.empty());
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
  }
}

}  // namespace
}  // namespace nettest
