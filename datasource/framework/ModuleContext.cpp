#include "ModuleContext.h"

#include "ClientApp.h"
#include "DataSource.h"
#include "foundation/NotificationCenter.h"

#include <cstdlib>
#include <new>

namespace qxds {

namespace {

// Made in place, so that making it cannot fail for want of memory, and
// reached through a plain pointer, so that no static destructor of ours
// frees what the release below frees again.
alignas(SModuleContext) unsigned char sStorage[sizeof(SModuleContext)];
SModuleContext* sContext = nullptr;
bool sExitHandlerSet = false;

void ReleaseAtExit() {
    ReleaseModuleContext();
}

} // namespace

SModuleContext::SModuleContext() noexcept = default;
SModuleContext::~SModuleContext() = default;

SModuleContext& ModuleContext() {
    if (sContext == nullptr) {
        if (!sExitHandlerSet) {
            // The data source's teardown posts and unregisters notifications:
            // the centre is made first, so that the process's end destroys it
            // only after the handler below has run.
            (void)qx::foundation::NotificationCenter::defaultCenter();
            sExitHandlerSet = std::atexit(&ReleaseAtExit) == 0;
        }
        sContext = new (sStorage) SModuleContext;
    }
    return *sContext;
}

void ReleaseModuleContext() {
    if (sContext == nullptr)
        return;
    // The data source first: its destructor still asks for its client.
    sContext->dataSource.reset();
    sContext->clientApp.reset();
    sContext->~SModuleContext();
    sContext = nullptr;
}

} // namespace qxds

// Unloading runs this before any static destructor of the module.
__attribute__((destructor)) static void ReleaseModuleContextAtUnload() {
    qxds::ReleaseModuleContext();
}
