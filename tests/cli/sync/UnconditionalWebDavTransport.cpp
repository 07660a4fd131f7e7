// The WebDAV transport of a test-only copy of lockvale-cli: every upload goes out without its
// precondition, as it would to a server without conditional requests, so that a test can show
// what the preconditions prevent. The tool itself is never linked with it.

#include "CliSyncTransport.h"
#include "net/CWebDavNetworkDelegate.h"

namespace {

class UnconditionalWebDav : public CWebDavNetworkDelegate {
 public:
  using CWebDavNetworkDelegate::CWebDavNetworkDelegate;
  int32_t PutFile(const CLV_String& url, const CLV_String& name, const CLV_MemoryBlock& contents,
                  const CLV_SyncPutCondition&) override {
    return CWebDavNetworkDelegate::PutFile(url, name, contents, CLV_SyncPutCondition::Always());
  }
};

}  // namespace

std::shared_ptr<CLV_SyncClientNetworkDelegate> CliWebDavTransport(const CLV_String& identity,
                                                                  const CProcUrlServices& services) {
  return std::make_shared<UnconditionalWebDav>(identity, services);
}
