// The run operations that talk to the source before any wallet is merged: the device
// handshake and pairing, listing the source and pairing its files with the local wallets, and
// the lock and master files.

#include <set>
#include <string>
#include <string_view>

#include "runtime/CLV_System.h"
#include "sync/CLV_SyncDriver.h"
#include "wallet/CLV_Document.h"

namespace {

constexpr const char* kSendPairing = "CLV_SyncDriver::SendUserEnteredPairingNumber";
constexpr const char* kRetrieve = "CLV_SyncDriver::RetrieveInformation";

const CLV_String kSyncFolder("Lockvale");

bool ContainsCaseInsensitive(const CLV_Array<CLV_String>& names, const CLV_String& name) {
  for (const CLV_String* listed : names) {
    if (listed->IsEqualCaseInsensitive(name)) return true;
  }
  return false;
}

CLV_String Decimal(int32_t value) {
  return CLV_String(std::to_string(value));
}

}  // namespace

CLV_String CLV_SyncDriver::StartSyncURL(int32_t mode, int32_t welcome) {
  CLV_String url = BaseURL();
  url.AppendUtf8("StartSync.cgi?mode=");
  url.AppendString(Decimal(mode));
  if (welcome != 0) {
    url.AppendUtf8("&welcome=");
    url.AppendString(Decimal(welcome));
  }
  return url;
}

int32_t CLV_SyncDriver::SendUserEnteredPairingNumber(int32_t mode, int32_t number) {
  CLV_SyncOneSourceInfo& source = CurSource();
  CLV_SyncClientNetworkDelegate& network = Network();
  if (network.requestHeaders.IsEmpty()) {
    network.requestHeaders.Set(CLV_String("Pid"), network.OwnIdentity());
    network.requestHeaders.Set(CLV_String("From"), network.OwnName());
    network.requestHeaders.Set(CLV_String("Version"), CLV_String("1"));
  }
  ShowProgress(kLVProgressContactingDevice);
  int32_t status = 0;
  CLV_KeyValueArray headers;
  CLV_MemoryBlock body;
  if (const int32_t got = network.Get(StartSyncURL(mode, number), status, headers, body); got != 0)
    ThrowFailedTransfer(got, kSendPairing);
  if (status == 404) return kLVSyncPairingNumberWanted;
  if (status > 400) Throw(kLVSyncDeviceRefused, kSendPairing);
  if (const CLV_String* pid = headers.Find(CLV_String("Pid"))) {
    source.serverInfo.pairingID = *pid;
    sources_.UpdateStoredSource(source);
  }
  CLV_System::LogWriteWithString(u"auth count reported:", CLV_String(body.AsStringView()));

  remoteNames.RemoveAllObjects();
  ThrowIfFailed(network.ListFolder(BaseURL(), remoteNames), kSendPairing);
  ShowProgress(kLVProgressContactingDevice);
  CLV_KeyValueArray ignoredHeaders;
  CLV_MemoryBlock ignoredBody;
  if (const int32_t got = network.Get(StartSyncURL(0, 0), status, ignoredHeaders, ignoredBody); got != 0)
    ThrowFailedTransfer(got, kSendPairing);
  return 0;
}

void CLV_SyncDriver::RetrieveInformation() {
  CLV_SyncOneSourceInfo& source = CurSource();
  CLV_SyncClientNetworkDelegate& network = Network();
  runFailures_.clear();
  if (source.serverInfo.trustAnyCertificate) network.TrustAnyCertificate(BaseURL());
  for (CLV_SyncFilePair* pair : source.pairs) {
    pair->localPresent = false;
    pair->remotePresent = false;
    pair->remoteETag.clear();
  }
  subfolder = CLV_String();

  CLV_Array<CLV_String> names;
  ListSyncFolder(names);
  LockSource(names);
  FetchRemoteWallets(names);
  AddLocalWallets();
  for (uint32_t i = source.pairs.Count(); i-- > 0;) {
    if (!source.pairs[i]->localPresent && !source.pairs[i]->remotePresent)
      source.pairs.RemoveObjectAtIndex(i);
  }
  if (source.pairs.Count() == 0) Throw(kLVSyncNoFilePairs, kRetrieve);
}

void CLV_SyncDriver::ListSyncFolder(CLV_Array<CLV_String>& names) {
  CLV_SyncClientNetworkDelegate& network = Network();
  ShowProgress(kLVProgressListingSource);
  ThrowIfFailed(network.ListFolder(BaseURL(), names), kRetrieve);
  if (UsesLockFiles()) {
    CLV_String folderName = kSyncFolder;
    folderName.AppendUtf8("/");
    if (!ContainsCaseInsensitive(names, folderName)) {
      ShowProgress(kLVProgressCreatingSyncFolder);
      if (const int32_t created = network.CreateFolder(BaseURL(), kSyncFolder); created != 0) {
        // Two first runs at once: the other computer may have made the folder since the listing
        // (the server then refuses to make it again). Its folder serves this run as well.
        names.RemoveAllObjects();
        ThrowIfFailed(network.ListFolder(BaseURL(), names), kRetrieve);
        if (!ContainsCaseInsensitive(names, folderName)) Throw(created, kRetrieve);
      }
    }
    subfolder = kSyncFolder;
    ShowProgress(kLVProgressListingSyncFolder);
    names.RemoveAllObjects();
    ThrowIfFailed(network.ListFolder(BaseURL(), names), kRetrieve);
  }
}

void CLV_SyncDriver::LockSource(CLV_Array<CLV_String>& names) {
  CLV_SyncClientNetworkDelegate& network = Network();
  masterFileFound = false;
  if (UsesLockFiles() && ContainsCaseInsensitive(names, masterFile.name)) {
    if (!makeMaster) {
      // Another computer is resetting the source: its wallets are taken as they are, no lock.
      masterFileFound = true;
    } else {
      // Only a master file this installation left behind (a reset that failed half-way) may be
      // taken up again; anyone else's is a reset in progress.
      CLV_MemoryBlock text;
      std::string etag;
      if (network.GetFile(BaseURL(), masterFile.name, text, etag) != 0 ||
          !CLV_String(text.AsStringView()).IsEqualBytes(network.OwnIdentity()))
        Throw(kLVSyncMasterFileExists, kRetrieve);
      SetRemoteLock(lockFile, true, names);
      SetRemoteLock(masterFile, true, names);
    }
  } else {
    SetRemoteLock(lockFile, true, names);
    if (makeMaster) SetRemoteLock(masterFile, true, names);
  }
  if (UsesLockFiles() && !masterFileFound) {
    // The listing above was taken before the lock: another computer's whole run may have ended
    // meanwhile (while this one waited on its lock), and a wallet it put first would be taken
    // for absent and overwritten where the server ignores "If-None-Match" (nginx). What is
    // fetched comes from a listing under the lock.
    names.RemoveAllObjects();
    ThrowIfFailed(network.ListFolder(BaseURL(), names), kRetrieve);
  }
}

void CLV_SyncDriver::FetchRemoteWallets(const CLV_Array<CLV_String>& names) {
  CLV_SyncOneSourceInfo& source = CurSource();
  CLV_SyncClientNetworkDelegate& network = Network();
  // A listing may name a file more than once (a hostile or broken server): each is fetched once.
  std::set<std::string_view> fetched;
  for (const CLV_String* listed : names) {
    const CLV_String& name = *listed;
    if (name.HasSuffix(CLV_String("/")) || name.HasPrefix(CLV_String(".")) ||
        name.IsEqualCaseInsensitive(lockFile.name) || name.IsEqualCaseInsensitive(masterFile.name))
      continue;
    if (!fetched.insert(name.AsStringView()).second) continue;
    ShowProgress(kLVProgressDownloading);
    CLV_SyncFilePair* pair = nullptr;
    for (CLV_SyncFilePair* candidate : source.pairs) {
      if (candidate->name.Compare(name) == 0) {
        pair = candidate;
        break;
      }
    }
    if (pair == nullptr) {
      if (runMode == kLVRunQuick && !source.acceptNewFiles) continue;
      pair = source.pairs.AddObject(
          std::make_unique<CLV_SyncFilePair>(CLV_SyncFilePair::kVersion, CLV_SyncFilePair::kMagic));
      pair->name = name;
    }
    pair->remotePresent = true;
    ThrowIfFailed(network.GetFile(BaseURL(), name, pair->remoteFile.Data(), pair->remoteETag), kRetrieve);
    const CLV_MemoryBlock& contents = pair->remoteFile.Data();
    if (!contents.IsEmpty() && CLV_Document::IsWalletData(contents)) {
      if (!pair->remoteFile.Path().IsEmpty()) ThrowIfFailed(pair->remoteFile.WriteContents(), kRetrieve);
    } else {
      source.pairs.RemoveObject(pair);
    }
  }
}

void CLV_SyncDriver::AddLocalWallets() {
  CLV_SyncOneSourceInfo& source = CurSource();
  for (const CLV_String* path : ui_.GetLocalFiles()) {
    const std::string_view full = path->AsStringView();
    const size_t slash = full.find_last_of('/');
    const CLV_String name(slash == std::string_view::npos ? full : full.substr(slash + 1));
    CLV_SyncFilePair* pair = nullptr;
    for (CLV_SyncFilePair* candidate : source.pairs) {
      if (candidate->name.Compare(name) == 0) {
        pair = candidate;
        break;
      }
    }
    if (pair == nullptr) {
      pair = source.pairs.AddObject(
          std::make_unique<CLV_SyncFilePair>(CLV_SyncFilePair::kVersion, CLV_SyncFilePair::kMagic));
      pair->name = name;
    }
    pair->localPresent = true;
    pair->localFile.Path() = *path;
  }
}

void CLV_SyncDriver::EndSync() {
  CLV_String url = BaseURL();
  url.AppendUtf8("EndSync.cgi");
  int32_t status = 0;
  CLV_KeyValueArray headers;
  CLV_MemoryBlock body;
  Network().Get(url, status, headers, body);
}
