#pragma once
// A WebDAV folder played by a scripted HTTP server: it holds the folders it lists, has no write
// locks, and keeps what is put (the lock file, folders made, wallets), so that a test can see
// what a program sent and script the one answer it is about.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ScriptedHttpServer.h"

namespace synctest {

// A multistatus naming each folder as a collection.
inline std::string DavCollections(const std::vector<std::string>& folders) {
  std::string body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:multistatus xmlns:D=\"DAV:\">\n";
  for (const std::string& folder : folders) {
    body += "<D:response><D:href>" + folder +
            "</D:href><D:propstat><D:prop><D:resourcetype><D:collection/></D:resourcetype></D:prop>"
            "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>\n";
  }
  return body + "</D:multistatus>\n";
}

class ScriptedDavFolder {
 public:
  // The answer to PUT, MKCOL, GET, HEAD and DELETE from what was put; 405 to anything else.
  nettest::ScriptedAnswer Keep(const nettest::RecordedRequest& request) {
    const std::string& target = request.target;
    const std::string& method = request.method;
    std::lock_guard lock(mutex_);
    if (method == "PUT") {
      stored_[target] = request.body;
      return {201, {}, "", {}};
    }
    if (method == "MKCOL")
      return stored_.emplace(target, "").second ? nettest::ScriptedAnswer{201, {}, "", {}}
                                                : nettest::ScriptedAnswer{405, {}, "", {}};
    if (method == "GET" || method == "HEAD") {
      const auto found = stored_.find(target);
      if (found == stored_.end()) return {404, {}, "", {}};
      return {200, {}, method == "GET" ? found->second : "", {}};
    }
    if (method == "DELETE")
      return stored_.erase(target) > 0 ? nettest::ScriptedAnswer{204, {}, "", {}}
                                       : nettest::ScriptedAnswer{404, {}, "", {}};
    return {405, {}, "", {}};  // no write locks, nothing else
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> stored_;
};

}  // namespace synctest
