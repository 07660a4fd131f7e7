#pragma once
// What a sync run of the command-line tool needs around the driver: this installation's
// identity (the desktop program's "UUID" setting, shared with it) and the transports.

#include "runtime/CLV_String.h"

// The installation's identifier from the preference file; a new one is made and stored when the
// file has none yet (or holds the placeholder of old installers).
CLV_String CliInstallationIdentity();

// Installs the network delegate factory of the system services: WebDAV sources (and devices)
// get the WebDAV transport with this identity, Dropbox accounts the Dropbox transport. Made once
// the preference file is known; removed again when the object goes.
class CliTransportFactory {
 public:
  explicit CliTransportFactory(const CLV_String& identity);
  ~CliTransportFactory();
  CliTransportFactory(const CliTransportFactory&) = delete;
  CliTransportFactory& operator=(const CliTransportFactory&) = delete;

  // Set in the environment of a test only: uploads go out without their preconditions, as they
  // would to a server without conditional requests, so that a test can show what the
  // preconditions prevent.
  static constexpr char kTestOnlyUnconditionalWrites[] = "LOCKVALE_TEST_ONLY_UNCONDITIONAL_WRITES";
};
