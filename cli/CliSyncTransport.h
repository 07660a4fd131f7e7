#pragma once
// What a sync run of the command-line tool needs around the driver: this installation's
// identity (the desktop program's "UUID" setting, shared with it) and the transports.

#include <memory>

#include "net/CProcUrl.h"
#include "runtime/CLV_String.h"

class CLV_SyncClientNetworkDelegate;

// The installation's identifier from the preference file; a new one is made and stored when the
// file has none yet (or holds the placeholder of old installers).
CLV_String CliInstallationIdentity();

// Installs the network delegate factory of the system services: WebDAV sources (and devices)
// get the WebDAV transport with this identity, Dropbox accounts the Dropbox transport. Made once
// the preference file is known; removed again when the object goes.
class CliTransportFactory {
 public:
  // services: the HTTP client's surroundings (its time-outs) for every transport.
  CliTransportFactory(const CLV_String& identity, const CProcUrlServices& services);
  ~CliTransportFactory();
  CliTransportFactory(const CliTransportFactory&) = delete;
  CliTransportFactory& operator=(const CliTransportFactory&) = delete;
};

// The transport for WebDAV sources (and devices) with this identity. Defined apart
// (CliWebDavTransport.cpp), so that a test can link the tool with a transport of its own.
std::shared_ptr<CLV_SyncClientNetworkDelegate> CliWebDavTransport(const CLV_String& identity,
                                                                  const CProcUrlServices& services);
