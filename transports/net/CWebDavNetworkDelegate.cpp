#include "CWebDavNetworkDelegate.h"

#include <utility>
#include <vector>

#include "CLVWebDavListing.h"
#include "runtime/CLV_Exception.h"
#include "runtime/CLV_System.h"

namespace {

// The folder URL followed by the percent-encoded name. The name is encoded whole, so that a
// name holding "?" or "#" still names a file; a folder's name keeps its trailing "/" (servers
// make or remove a collection only at an address that ends in "/").
CLV_String FileUrl(const CLV_String& url, const CLV_String& name) {
  CLV_String target = url;
  std::string_view text = name.AsStringView();
  const bool folder = text.ends_with('/');
  if (folder) text.remove_suffix(1);
  if (text.empty()) return target;
  char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
  if (escaped == nullptr) LV_THROW("Can't allocate", "CWebDavNetworkDelegate::FileUrl");
  target.AppendUtf8(escaped);
  curl_free(escaped);
  if (folder) target.AppendUtf8("/");
  return target;
}

CLV_String FolderUrl(const CLV_String& url, const CLV_String& name) {
  CLV_String folder = name;
  if (!folder.HasSuffix(CLV_String("/"))) folder.AppendUtf8("/");
  return FileUrl(url, folder);
}

bool IsSuccess(int32_t status) {
  return status >= 200 && status <= 299;
}

}  // namespace

CWebDavNetworkDelegate::CWebDavNetworkDelegate(CLV_String ownIdentity, CProcUrlServices services)
    : CProcUrl(std::move(services)), ownIdentity_(std::move(ownIdentity)) {}

void CWebDavNetworkDelegate::TrustAnyCertificate(const CLV_String&) {
  SetSkipCertificateCheck(true);
}

CLV_String CWebDavNetworkDelegate::OwnName() {
  return CLV_String(Discovery().OwnName());
}

void CWebDavNetworkDelegate::TakeSourceSettings() {
  // A device knows a paired computer by its "Pid" on every request, not only on the start
  // requests that first sent it.
  for (const CLV_KeyValue* pair : requestHeaders.pairs) {
    std::string line = pair->key.ToStdString();
    line.append(": ").append(pair->value.AsStringView());
    AddRequestHeader(line);
  }
  if (source == nullptr || source->serverInfo.serverKind == kLVServerDevice) {
    SetCredentials(CLV_String(), CLV_String());
    return;
  }
  SetCredentials(source->serverInfo.userName, source->serverInfo.password);
}

int32_t CWebDavNetworkDelegate::ResultOf(int transferCode) const {
  if (transferCode == kCancelled) return kLVSyncNotAuthorized;
  if (transferCode != 0) return LVSyncTransferFailure(transferCode);
  if (IsSuccess(LastStatus())) return kLVSyncOK;
  if (LastStatus() == 401) return kLVSyncNotAuthorized;
  return LVSyncRefusal(LastStatus());
}

int32_t CWebDavNetworkDelegate::Get(const CLV_String& url, int32_t& status,
                                    CLV_KeyValueArray& responseHeaders, CLV_MemoryBlock& body) {
  TakeSourceSettings();
  std::vector<std::pair<std::string, std::string>> headers;
  CLVUT_AppendBufferDataSource sink;
  SetResponseHeaders(&headers);
  const int code = CProcUrl::Get(sink, url, false);
  SetResponseHeaders(nullptr);
  if (code != 0) return code;
  status = LastStatus();
  responseHeaders.RemoveAll();
  for (const auto& [name, value] : headers) responseHeaders.Set(CLV_String(name), CLV_String(value));
  body = IsSuccess(status) ? sink.TakeContents() : CLV_MemoryBlock();
  return kLVSyncOK;
}

int32_t CWebDavNetworkDelegate::ListFolder(const CLV_String& url, CLV_Array<CLV_String>& names) {
  TakeSourceSettings();
  CLV_String answer;
  const int code = PropFind(url, answer);
  if (code != 0 && ListingTooLarge()) return kLVSyncListingTooLarge;
  // A missing folder is answered like a listing (normally an empty one).
  if (code == 0 && LastStatus() == 404) return kLVSyncOK;
  // A server that does not know the method is a web server, not a WebDAV folder.
  if (code == 0 && (LastStatus() == 405 || LastStatus() == 501)) return kLVSyncNotWebDav;
  if (const int32_t result = ResultOf(code); result != kLVSyncOK) return result;
  std::vector<std::string> listed;
  if (!LVReadWebDavListing(answer.AsStringView(), listed)) return kLVSyncNotWebDav;
  for (std::string& name : listed) names.AddObject(std::make_unique<CLV_String>(name));
  return kLVSyncOK;
}

int32_t CWebDavNetworkDelegate::CreateFolder(const CLV_String& url, const CLV_String& name) {
  TakeSourceSettings();
  return ResultOf(MakeCollection(FolderUrl(url, name), false));
}

int32_t CWebDavNetworkDelegate::PutFile(const CLV_String& url, const CLV_String& name,
                                        const CLV_MemoryBlock& contents,
                                        const CLV_SyncPutCondition& condition) {
  TakeSourceSettings();
  const CLV_String target = FileUrl(url, name);
  switch (condition.GetKind()) {
    case CLV_SyncPutCondition::Kind::Always:
      break;
    case CLV_SyncPutCondition::Kind::IfAbsent:
      return PutIfAbsent(url, name, contents);
    case CLV_SyncPutCondition::Kind::IfETagMatch: {
      std::string etag = condition.ETag();
      if (etag.starts_with("W/")) {
        if (const int32_t settled = SettleWeakETag(target, etag); settled != kLVSyncOK) return settled;
        TakeSourceSettings();
      }
      if (!etag.empty()) AddRequestHeader("If-Match: " + etag);
      break;
    }
  }
  return PutWithPrecondition(target, contents);
}

int32_t CWebDavNetworkDelegate::CurrentETag(const CLV_String& fileUrl, std::string& etag) {
  std::vector<std::pair<std::string, std::string>> headers;
  SetResponseHeaders(&headers);
  const int code = Head(fileUrl);
  SetResponseHeaders(nullptr);
  etag.clear();
  if (code == 0 && LastStatus() == 404) return kLVSyncOK;
  if (const int32_t result = ResultOf(code); result != kLVSyncOK) return result;
  for (const auto& [header, value] : headers) {
    if (CLV_String(header).IsEqualCaseInsensitive(CLV_String("ETag"))) etag = value;
  }
  return kLVSyncOK;
}

int32_t CWebDavNetworkDelegate::SettleWeakETag(const CLV_String& fileUrl, std::string& etag) {
  // A server that marks an ETag weak because the file changed within its clock's resolution
  // (Apache: the last second) gives the same tag strong once that time has passed. If-Match
  // compares strongly, so the upload waits for the strong tag rather than go without condition.
  const std::string weak = etag;
  const std::string strong = weak.substr(2);
  for (int look = 0; look < 2; ++look) {
    std::string current;
    const int32_t result = CurrentETag(fileUrl, current);
    if (LVIsSyncTransferFailure(result) || result == kLVSyncNotAuthorized) return result;
    // A server that answers no HEAD, or one without a tag, cannot be compared with.
    if (result != kLVSyncOK || (current.empty() && LastStatus() != 404)) break;
    if (current == strong) {
      etag = strong;
      return kLVSyncOK;
    }
    // Gone, or another tag: the file changed since it was downloaded.
    if (current != weak) return kLVSyncPreconditionFailed;
    if (look == 0) {
      RetryPause(kWeakETagSettle);
      TakeSourceSettings();
    }
  }
  // A server whose tags stay weak cannot be asked for a strong comparison. The run's lock keeps
  // other computers out meanwhile, and the upload is read back before the lock is given back.
  CLV_System::LogWriteNarrow("WebDAV: no strong ETag to compare with; the upload goes without If-Match");
  etag.clear();
  return kLVSyncOK;
}

bool CWebDavNetworkDelegate::ReleaseOwnStaleLocks(const CLV_String& fileUrl) {
  CLV_String answer;
  if (PropFind(fileUrl, answer) != 0 || !IsSuccess(LastStatus())) return false;
  bool released = false;
  for (const std::string& token :
       LVWebDavLockTokensOwnedBy(answer.AsStringView(), ownIdentity_.AsStringView())) {
    if (Unlock(fileUrl, "<" + token + ">") == 0 && IsSuccess(LastStatus())) released = true;
  }
  return released;
}

int32_t CWebDavNetworkDelegate::BreakLocks(const CLV_String& url, const CLV_String& name) {
  TakeSourceSettings();
  const CLV_String target = FileUrl(url, name);
  CLV_String answer;
  const int code = PropFind(target, answer);
  if (code != 0 || !IsSuccess(LastStatus())) return ResultOf(code);
  for (const std::string& token : LVWebDavLockTokens(answer.AsStringView())) {
    TakeSourceSettings();
    Unlock(target, "<" + token + ">");
  }
  return kLVSyncOK;
}

int32_t CWebDavNetworkDelegate::PutWithPrecondition(const CLV_String& fileUrl,
                                                    const CLV_MemoryBlock& contents) {
  CUT_BufferDataSource body(contents);
  const int code = Put(body, fileUrl, false);
  if (code == 0 && LastStatus() == 412) return kLVSyncPreconditionFailed;
  return ResultOf(code);
}

int32_t CWebDavNetworkDelegate::PutIfAbsent(const CLV_String& url, const CLV_String& name,
                                            const CLV_MemoryBlock& contents) {
  const CLV_String target = FileUrl(url, name);
  std::string token;
  int lockCode = Lock(target, ownIdentity_.AsStringView(), kLockSeconds, token);
  if (lockCode == 0 && LastStatus() == 423) {
    // Another computer is creating it right now, unless the lock is one this installation left.
    if (!ReleaseOwnStaleLocks(target)) return kLVSyncPreconditionFailed;
    lockCode = Lock(target, ownIdentity_.AsStringView(), kLockSeconds, token);
  }
  if (lockCode != 0) return ResultOf(lockCode);
  const int32_t lockStatus = LastStatus();
  if (lockStatus == 423) return kLVSyncPreconditionFailed;  // another computer is creating it right now
  if (lockStatus == 401) return kLVSyncNotAuthorized;
  if (!IsSuccess(lockStatus) || token.empty()) {
    // A server without locks: the precondition alone.
    AddRequestHeader("If-None-Match: *");
    return PutWithPrecondition(target, contents);
  }

  // Nobody else can write the file while the lock is held. A lock answered "201 Created" made
  // the (empty) file, so it was absent; otherwise look.
  int32_t result = kLVSyncOK;
  if (lockStatus != 201) {
    CLVUT_AppendBufferDataSource ignored;
    const int code = CProcUrl::Get(ignored, target, false);
    if (code == 0 && LastStatus() != 404) {
      result = IsSuccess(LastStatus()) ? kLVSyncPreconditionFailed : ResultOf(code);
    } else if (code != 0) {
      result = ResultOf(code);
    }
  }
  if (result == kLVSyncOK) {
    AddRequestHeader("If: (" + token + ")");
    if (lockStatus != 201) AddRequestHeader("If-None-Match: *");
    result = PutWithPrecondition(target, contents);
  }
  // The lock also ends by itself when its time is up, so a failed unlock changes nothing here.
  Unlock(target, token);
  return result;
}

int32_t CWebDavNetworkDelegate::GetFile(const CLV_String& url, const CLV_String& name,
                                        CLV_MemoryBlock& contents, std::string& etag) {
  TakeSourceSettings();
  std::vector<std::pair<std::string, std::string>> headers;
  CLVUT_AppendBufferDataSource sink;
  sink.SetLimit(LargestDownload());
  SetResponseHeaders(&headers);
  const int code = CProcUrl::Get(sink, FileUrl(url, name), false);
  SetResponseHeaders(nullptr);
  contents = CLV_MemoryBlock();
  etag.clear();
  if (code == 0 && LastStatus() == 404) return kLVSyncOK;  // no such file: empty contents
  // Larger than any wallet: a damaged copy, never merged (the transfer stopped at the limit).
  if (code != 0 && sink.LimitReached()) return kLVSyncSourceCopyDamaged;
  const int32_t result = ResultOf(code);
  if (result != kLVSyncOK) return result;
  contents = sink.TakeContents();
  for (const auto& [header, value] : headers) {
    if (CLV_String(header).IsEqualCaseInsensitive(CLV_String("ETag"))) {
      etag = value;
      break;
    }
  }
  return kLVSyncOK;
}

int32_t CWebDavNetworkDelegate::DeleteFile(const CLV_String& url, const CLV_String& name) {
  TakeSourceSettings();
  const CLV_String target = FileUrl(url, name);
  int code = Delete(target, false);
  for (int retry = 0; code == 0 && LastStatus() == 423 && retry < kLockedDeleteRetries; ++retry) {
    // A lock this installation left is given back at once; another computer's goes by itself.
    if (!ReleaseOwnStaleLocks(target)) RetryPause(kLockedDeletePause);
    code = Delete(target, false);
  }
  return ResultOf(code);
}
