#pragma once
// The sync server as the tests start it: on 127.0.0.1 at a free port (read back with Port()),
// presenting the identity the program derives from an installation identifier, with a fixed
// network name and the given stored sources.

#include <string>

#include "net/LVServer.h"
#include "net/LVServerIdentity.h"

namespace nettest {

inline LVServerOptions LoopbackServerOptions(const std::string& installationId, const std::string& ownName,
                                             CLV_SyncAllSourcesInfo* sources) {
  LVServerOptions options;
  options.port = 0;
  options.bindAddress = "127.0.0.1";
  options.serverIdentity = LVServerIdentity(installationId);
  options.ownName = [ownName] { return ownName; };
  options.sources = sources;
  return options;
}

}  // namespace nettest
