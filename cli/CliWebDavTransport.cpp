/*
 * Supplies the sync commands' WebDAV transport: a shared CWebDavNetworkDelegate built from the
 * identity and URL services.
 */
#include "CliSyncTransport.h"
#include "net/CWebDavNetworkDelegate.h"

std::shared_ptr<CLV_SyncClientNetworkDelegate> CliWebDavTransport(const CLV_String& identity,
                                                                  const CProcUrlServices& services) {
  return std::make_shared<CWebDavNetworkDelegate>(identity, services);
}
