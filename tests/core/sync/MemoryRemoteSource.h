#pragma once
// The computers of the sync tests meet in an in-memory remote folder that answers like a WebDAV
// server: each computer's transport reaches it with the computer's identity.

#include <memory>
#include <string>

#include "MemoryRemote.h"
#include "support/SyncComputer.h"

namespace lvtest {

inline const std::string kRemoteBase = "http://dav.test/files/";
inline const std::string kRemoteFolder = kRemoteBase + "Lockvale/";
inline const std::string kLockPath = kRemoteFolder + "SyncLockFile.txt";
inline const std::string kMasterPath = kRemoteFolder + "MasterSyncFile.txt";

// Makes each driver's transport to the remote folder with its computer's identity.
class RemoteFactory : public ComputerTransports {
 public:
  explicit RemoteFactory(MemoryRemote& remote)
      : ComputerTransports([&remote](const std::string& identity) {
          return std::make_shared<MemoryRemoteDelegate>(remote, identity);
        }) {}
};

// A WebDAV source as the settings would store it.
inline std::unique_ptr<CLV_SyncOneSourceInfo> WebDAVSource(const std::string& address = kRemoteBase) {
  auto source = std::make_unique<CLV_SyncOneSourceInfo>();
  source->serverInfo.serverKind = kLVServerWebDAV;
  source->serverInfo.address = CLV_String(address);
  source->serverInfo.userName = CLV_String("user");
  source->serverInfo.password = CLV_String("dav password");
  source->UpdateDisplayName();
  return source;
}

}  // namespace lvtest
