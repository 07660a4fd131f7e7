#pragma once
// The network delegate factory the platform layer installs in the system services at start-up
// (CLV_System::SetNetworkDelegateFactory): the kind of the driver's current source picks the
// transport. Devices, MobileMe and WebDAV servers speak HTTP/WebDAV; Dropbox has its own
// transport; other kinds get none.

#include <functional>
#include <memory>

#include "runtime/CLV_System.h"
#include "sync/CLV_SyncClientNetworkDelegate.h"

using CLV_NetworkDelegateMaker = std::function<std::shared_ptr<CLV_SyncClientNetworkDelegate>()>;

// Either maker may be empty: that kind then gets no transport.
CLV_System::NetworkDelegateFactory LVNetworkDelegateFactory(CLV_NetworkDelegateMaker http,
                                                            CLV_NetworkDelegateMaker dropbox);
