/*
 * Builds the factory as a lambda that owns both makers and, on each call, lets the kind of the
 * driver's current source choose between them.
 */
#include "sync/CLV_SyncDelegateFactory.h"

#include <utility>

#include "sync/CLV_SyncDriver.h"

CLV_System::NetworkDelegateFactory LVNetworkDelegateFactory(CLV_NetworkDelegateMaker http,
                                                            CLV_NetworkDelegateMaker dropbox) {
  return [http = std::move(http), dropbox = std::move(dropbox)](
             CLV_SyncDriver& driver) -> std::shared_ptr<CLV_SyncClientNetworkDelegate> {
    // CurSource throws kLVSyncNoSource when no source is chosen, and that error leaves the factory
    // unchanged.
    switch (driver.CurSource().serverInfo.serverKind) {
      case kLVServerDevice:
      case kLVServerMobileMe:
      case kLVServerWebDAV:
        return http ? http() : nullptr;
      case kLVServerDropbox:
        return dropbox ? dropbox() : nullptr;
      default:
        return nullptr;
    }
  };
}
