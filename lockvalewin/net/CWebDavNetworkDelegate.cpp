#include "CWebDavNetworkDelegate.h"

#include <utility>
#include <vector>

#include "CLVWebDavListing.h"
#include "runtime/CLV_Exception.h"

namespace {

// The folder URL followed by the percent-encoded name. The name is encoded whole, so that a
// name holding "?" or "#" still names a file.
CLV_String FileUrl(const CLV_String& url, const CLV_String& name) {
  CLV_String target = url;
  const std::string_view text = name.AsStringView();
  if (text.empty()) return target;
  char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
  if (escaped == nullptr) LV_THROW("Can't allocate", "CWebDavNetworkDelegate::FileUrl");
  target.AppendUtf8(escaped);
  curl_free(escaped);
  return target;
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

int32_t CWebDavNetworkDelegate::ResultOf(int transferCode, int32_t failedCode) const {
  if (transferCode == kCancelled) return kLVSyncNotAuthorized;
  if (transferCode != 0) return failedCode;
  if (IsSuccess(LastStatus())) return kLVSyncOK;
  if (LastStatus() == 401) return kLVSyncNotAuthorized;
  return kLVSyncTransferFailed;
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
  const int32_t result = ResultOf(code, kLVSyncTransferFailed);
  // A missing folder is answered like a listing (normally an empty one).
  if (result != kLVSyncOK && !(code == 0 && LastStatus() == 404)) return result;
  for (std::string& name : LVParseWebDavListing(answer.AsStringView())) {
    names.AddObject(std::make_unique<CLV_String>(name));
  }
  return kLVSyncOK;
}

int32_t CWebDavNetworkDelegate::CreateFolder(const CLV_String& url, const CLV_String& name) {
  TakeSourceSettings();
  return ResultOf(MakeCollection(FileUrl(url, name), false), kLVSyncTransferFailed);
}

int32_t CWebDavNetworkDelegate::PutFile(const CLV_String& url, const CLV_String& name,
                                        const CLV_MemoryBlock& contents,
                                        const CLV_SyncPutCondition& condition) {
  TakeSourceSettings();
  switch (condition.GetKind()) {
    case CLV_SyncPutCondition::Kind::Always:
      break;
    case CLV_SyncPutCondition::Kind::IfAbsent:
      return PutIfAbsent(url, name, contents);
    case CLV_SyncPutCondition::Kind::IfETagMatch:
      AddRequestHeader("If-Match: " + condition.ETag());
      break;
  }
  return PutWithPrecondition(FileUrl(url, name), contents);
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

int32_t CWebDavNetworkDelegate::PutWithPrecondition(const CLV_String& fileUrl,
                                                    const CLV_MemoryBlock& contents) {
  CUT_BufferDataSource body(contents);
  const int code = Put(body, fileUrl, false);
  if (code == 0 && LastStatus() == 412) return kLVSyncPreconditionFailed;
  return ResultOf(code, kLVSyncUploadFailed);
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
  if (lockCode == kCancelled) return kLVSyncNotAuthorized;
  if (lockCode != 0) return kLVSyncUploadFailed;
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
      result = IsSuccess(LastStatus()) ? kLVSyncPreconditionFailed : ResultOf(code, kLVSyncUploadFailed);
    } else if (code != 0) {
      result = code == kCancelled ? kLVSyncNotAuthorized : kLVSyncUploadFailed;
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
  SetResponseHeaders(&headers);
  const int code = CProcUrl::Get(sink, FileUrl(url, name), false);
  SetResponseHeaders(nullptr);
  contents = CLV_MemoryBlock();
  etag.clear();
  if (code == 0 && LastStatus() == 404) return kLVSyncOK;  // no such file: empty contents
  const int32_t result = ResultOf(code, kLVSyncTransferFailed);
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
    if (!ReleaseOwnStaleLocks(target)) RetryPause().Pause(kLockedDeletePause);
    code = Delete(target, false);
  }
  return ResultOf(code, kLVSyncTransferFailed);
}
