/*
 * Keeps the process's host and run time in two atomic pointers, where null stands for a built-in
 * default object. A registered object must outlive its registration and the references already
 * handed out.
 */
#include "foundation/HostApplication.h"
#include "foundation/HostRuntime.h"

#include <atomic>

namespace qx::foundation {

namespace {

IHostApplication sDefaultHost;
std::atomic<IHostApplication*> sHost{nullptr};
IHostRuntime sDefaultRuntime;
std::atomic<IHostRuntime*> sRuntime{nullptr};

} // namespace

IHostApplication& HostApplication() {
    IHostApplication* host = sHost.load();
    return host != nullptr ? *host : sDefaultHost;
}

void SetHostApplication(IHostApplication* host) {
    sHost.store(host);
}

IHostRuntime& HostRuntime() {
    IHostRuntime* runtime = sRuntime.load();
    return runtime != nullptr ? *runtime : sDefaultRuntime;
}

void SetHostRuntime(IHostRuntime* runtime) {
    sRuntime.store(runtime);
}

} // namespace qx::foundation
