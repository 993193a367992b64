#include "foundation/HostApplication.h"

#include <atomic>

namespace qx::foundation {

namespace {

IHostApplication sDefaultHost;
std::atomic<IHostApplication*> sHost{nullptr};

} // namespace

IHostApplication& HostApplication() {
    IHostApplication* host = sHost.load();
    return host != nullptr ? *host : sDefaultHost;
}

void SetHostApplication(IHostApplication* host) {
    sHost.store(host);
}

} // namespace qx::foundation
