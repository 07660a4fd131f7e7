/*
 * Reads or creates the installation's identifier in the preferences, and while a
 * CliTransportFactory lives, installs a CLV_System network delegate factory whose WebDAV and
 * Dropbox makers carry that identifier. libcurl's global state is set up before the factory is
 * installed and cleaned up only after the factory is removed.
 */
#include "CliSyncTransport.h"

#include <curl/curl.h>

#include <memory>
#include <string>

#include "net/CDropBoxNetworkDelgate.h"
#include "platform/CProtectedData.h"
#include "runtime/CLV_System.h"
#include "sync/CLV_SyncDelegateFactory.h"

namespace {

constexpr char16_t kIdentityKey[] = u"UUID";
constexpr char16_t kPlaceholderIdentity[] = u"11111111-2222-3333-4444-555555555555";

}  // namespace

CLV_String CliInstallationIdentity() {
  std::u16string identity = CLV_System::GetPreferenceString(kIdentityKey, kPlaceholderIdentity, 64);
  // A missing setting comes back as the default passed above, so a missing, empty or placeholder
  // value gets a new identifier, which is stored for later runs.
  if (identity.empty() || identity == kPlaceholderIdentity) {
    const CLV_String made = CLV_System::NewUUIDString();
    CLV_System::SetPreferenceString(kIdentityKey, made.ToU16String());
    return made;
  }
  return CLV_String::FromUtf16(identity);
}

CliTransportFactory::CliTransportFactory(const CLV_String& identity, const CProcUrlServices& services) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  CLV_System::SetNetworkDelegateFactory(LVNetworkDelegateFactory(
      [identity, services]() -> std::shared_ptr<CLV_SyncClientNetworkDelegate> {
        // identity and services are captured by value, so this maker does not depend on the
        // constructor's arguments outliving it.
        return CliWebDavTransport(identity, services);
      },
      // Dropbox accounts keep their token pair in the desktop program's protected storage, and
      // the service's hosts are the registry stand-in's.
      LVDropboxDelegateMaker([identity] { return identity; },
                             std::make_shared<CProtectedData>(CLV_System::PreferenceFile().parent_path()),
                             LVReadDropboxHosts(), services)));
}

CliTransportFactory::~CliTransportFactory() {
  CLV_System::SetNetworkDelegateFactory(nullptr);
  curl_global_cleanup();
}
