#pragma once
// A remote folder in memory, shared by the network delegates of several "computers", with the
// behaviour of a WebDAV server that the driver relies on: listings that name folders with "/",
// 404 as an empty file, a folder made only once (405 after that), ETags that change with every write,
// If-None-Match: * and If-Match answered 412 (both can be switched off, as on a server without conditional
// requests), and failures a test can inject. Every request is recorded, and a test may act just before one
// (another computer writing in between).

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sync/CLV_SyncClientNetworkDelegate.h"

class MemoryRemote {
 public:
  struct Request {
    std::string who;
    std::string method;
    std::string path;
    std::string condition;  // "", "if-absent" or "if-match <etag>"
  };

  bool sendETags = true;
  bool honourConditions = true;
  // A broken or hostile server names each file this many times in a listing.
  int listEachFileTimes = 1;
  // When set, every request whose source password differs is refused (401 -> 42).
  std::string requiredPassword;
  // path -> result code of a PUT or DELETE that the server refuses.
  std::map<std::string, int32_t> failPut;
  std::map<std::string, int32_t> failDelete;
  // Device dialect: answers GET requests (status, headers, body); 0 or a transfer code.
  std::function<int32_t(const std::string& url, int32_t& status, CLV_KeyValueArray& headers,
                        CLV_MemoryBlock& body)>
      onGet;
  // Called before a request is carried out, without the folder's lock held.
  std::function<void(const Request&)> beforeRequest;

  // --- The folder as a test sees it --------------------------------------------------------
  void Store(const std::string& path, const std::string& bytes) {
    std::lock_guard lock(mutex_);
    files_[path] = bytes;
    etags_[path] = "\"" + std::to_string(++version_) + "\"";
  }
  void MakeFolder(const std::string& path) {
    std::lock_guard lock(mutex_);
    folders_.insert({path, true});
  }
  bool Has(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return files_.count(path) > 0;
  }
  bool HasFolder(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return folders_.count(path) > 0;
  }
  std::string Read(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto found = files_.find(path);
    return found == files_.end() ? std::string() : found->second;
  }
  std::map<std::string, std::string> Files() const {
    std::lock_guard lock(mutex_);
    return files_;
  }
  std::vector<Request> Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // "METHOD path" of every request of one computer (or all), in order.
  std::vector<std::string> Log(const std::string& who = "") const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> lines;
    for (const Request& request : requests_) {
      if (!who.empty() && request.who != who) continue;
      lines.push_back(request.method + " " + request.path +
                      (request.condition.empty() ? "" : " [" + request.condition + "]"));
    }
    return lines;
  }

  // --- The server side of the delegates ----------------------------------------------------
  void Note(const Request& request) { Begin(request); }
  int32_t List(const Request& request, CLV_Array<CLV_String>& names) {
    Begin(request);
    std::lock_guard lock(mutex_);
    if (folders_.count(request.path) == 0) return 0;  // 404: parsed as an empty listing
    const std::string& folder = request.path;
    const size_t slash = folder.find_last_of('/', folder.size() - 2);
    names.AddObject(std::make_unique<CLV_String>(folder.substr(slash + 1)));
    for (const auto& [path, unused] : folders_) {
      if (path != folder && IsChild(folder, path, true))
        names.AddObject(std::make_unique<CLV_String>(path.substr(folder.size())));
    }
    for (const auto& [path, unused] : files_) {
      const std::string name = path.substr(folder.size());
      if (!IsChild(folder, path, false) || name[0] == '.') continue;
      for (int i = 0; i < listEachFileTimes; ++i) names.AddObject(std::make_unique<CLV_String>(name));
    }
    return 0;
  }
  int32_t MakeCollection(const Request& request) {
    Begin(request);
    std::lock_guard lock(mutex_);
    if (folders_.count(request.path) > 0) return kLVSyncRefusedNotAllowed;
    folders_.insert({request.path, true});
    return 0;
  }
  int32_t Put(const Request& request, const CLV_MemoryBlock& contents,
              const CLV_SyncPutCondition& condition) {
    Begin(request);
    std::lock_guard lock(mutex_);
    if (const auto fail = failPut.find(request.path); fail != failPut.end()) return fail->second;
    if (folders_.count(Parent(request.path)) == 0) return kLVSyncRefusedConflict;
    if (honourConditions) {
      const bool exists = files_.count(request.path) > 0;
      if (condition.GetKind() == CLV_SyncPutCondition::Kind::IfAbsent && exists)
        return kLVSyncPreconditionFailed;
      if (condition.GetKind() == CLV_SyncPutCondition::Kind::IfETagMatch &&
          (!exists || etags_[request.path] != condition.ETag()))
        return kLVSyncPreconditionFailed;
    }
    files_[request.path] = std::string(contents.AsStringView());
    etags_[request.path] = "\"" + std::to_string(++version_) + "\"";
    return 0;
  }
  int32_t Fetch(const Request& request, CLV_MemoryBlock& contents, std::string& etag) {
    Begin(request);
    std::lock_guard lock(mutex_);
    contents.SetLength(0);
    etag.clear();
    const auto found = files_.find(request.path);
    if (found == files_.end()) return 0;  // 404: empty contents
    contents.AppendBytes(found->second.data(), static_cast<uint32_t>(found->second.size()));
    if (sendETags) etag = etags_[request.path];
    return 0;
  }
  int32_t Remove(const Request& request) {
    Begin(request);
    std::lock_guard lock(mutex_);
    if (const auto fail = failDelete.find(request.path); fail != failDelete.end()) return fail->second;
    if (request.path.ends_with('/')) return folders_.erase(request.path) > 0 ? 0 : kLVSyncRefusedMissing;
    return files_.erase(request.path) > 0 ? 0 : kLVSyncRefusedMissing;
  }
  int32_t DeviceGet(const Request& request, int32_t& status, CLV_KeyValueArray& headers,
                    CLV_MemoryBlock& body) {
    Begin(request);
    if (!onGet) {
      status = 200;
      return 0;
    }
    return onGet(request.path, status, headers, body);
  }

 private:
  void Begin(const Request& request) {
    if (beforeRequest) beforeRequest(request);
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
  }
  static std::string Parent(const std::string& path) { return path.substr(0, path.find_last_of('/') + 1); }
  static bool IsChild(const std::string& folder, const std::string& path, bool isFolder) {
    if (path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
    const std::string rest = path.substr(folder.size());
    const size_t slash = rest.find('/');
    return isFolder ? slash == rest.size() - 1 : slash == std::string::npos;
  }

  mutable std::mutex mutex_;
  std::map<std::string, std::string> files_;
  std::map<std::string, std::string> etags_;
  std::map<std::string, bool> folders_;
  std::vector<Request> requests_;
  uint64_t version_ = 0;
};

// One computer's transport to the remote folder.
class MemoryRemoteDelegate : public CLV_SyncClientNetworkDelegate {
 public:
  MemoryRemoteDelegate(MemoryRemote& remote, std::string identity)
      : remote_(remote), identity_(std::move(identity)) {}

  void TrustAnyCertificate(const CLV_String& url) override { remote_.Note(Make("TRUST", url)); }
  int32_t Get(const CLV_String& url, int32_t& status, CLV_KeyValueArray& headers,
              CLV_MemoryBlock& body) override {
    if (const int32_t refused = Refusal()) return refused;
    return remote_.DeviceGet(Make("GET", url), status, headers, body);
  }
  CLV_String OwnIdentity() override { return CLV_String(identity_); }
  CLV_String OwnName() override { return CLV_String("computer " + identity_); }
  int32_t ListFolder(const CLV_String& url, CLV_Array<CLV_String>& names) override {
    if (const int32_t refused = Refusal()) return refused;
    return remote_.List(Make("PROPFIND", url), names);
  }
  int32_t CreateFolder(const CLV_String& url, const CLV_String& name) override {
    if (const int32_t refused = Refusal()) return refused;
    std::string folder = name.ToStdString();
    if (!folder.ends_with('/')) folder += "/";
    return remote_.MakeCollection(Make("MKCOL", url, folder));
  }
  int32_t PutFile(const CLV_String& url, const CLV_String& name, const CLV_MemoryBlock& contents,
                  const CLV_SyncPutCondition& condition) override {
    if (const int32_t refused = Refusal()) return refused;
    MemoryRemote::Request request = Make("PUT", url, name.ToStdString());
    if (condition.GetKind() == CLV_SyncPutCondition::Kind::IfAbsent) request.condition = "if-absent";
    if (condition.GetKind() == CLV_SyncPutCondition::Kind::IfETagMatch)
      request.condition = "if-match " + condition.ETag();
    return remote_.Put(request, contents, condition);
  }
  int32_t GetFile(const CLV_String& url, const CLV_String& name, CLV_MemoryBlock& contents,
                  std::string& etag) override {
    if (const int32_t refused = Refusal()) return refused;
    return remote_.Fetch(Make("GET", url, name.ToStdString()), contents, etag);
  }
  int32_t DeleteFile(const CLV_String& url, const CLV_String& name) override {
    if (const int32_t refused = Refusal()) return refused;
    return remote_.Remove(Make("DELETE", url, name.ToStdString()));
  }
  int32_t NotifyFindDevice(int32_t) override { return 3; }
  void Cancel() override {
    ++cancels;
    cancelled_ = true;
  }

  std::atomic<int> cancels = 0;

 private:
  MemoryRemote::Request Make(const char* method, const CLV_String& url, const std::string& name = "") const {
    return {identity_, method, url.ToStdString() + name, ""};
  }
  // 42 for a request the server would not carry out: a cancelled transfer, a wrong password.
  int32_t Refusal() {
    if (cancelled_.exchange(false)) return kLVSyncNotAuthorized;
    if (!remote_.requiredPassword.empty() &&
        (source == nullptr || source->serverInfo.password.ToStdString() != remote_.requiredPassword))
      return kLVSyncNotAuthorized;
    return 0;
  }
  std::atomic<bool> cancelled_ = false;

  MemoryRemote& remote_;
  std::string identity_;
};
