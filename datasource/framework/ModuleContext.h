// The module's process-wide objects in one place: made on the first call that
// needs them and destroyed by ReleaseModuleContext, in an order of our own,
// before the module is unloaded or the process ends; never by static
// destructors, whose order across files nobody controls.
#pragma once

#include "twain/Twain.h"

#include <memory>

namespace qxds {

class CClientApp;
class CDataSource;

struct SModuleContext {
    std::unique_ptr<CDataSource> dataSource;
    std::unique_ptr<CClientApp> clientApp;
    // Reported by DAT_STATUS while no data-source object could be made.
    TW_UINT16 noObjectConditionCode = TWCC_SUCCESS;
    // Calls of Entry in progress; a close requested from inside a callback
    // deletes the object only when the outermost call returns.
    int entryDepth = 0;
    bool deletePending = false;

    SModuleContext() noexcept;
    ~SModuleContext();
    SModuleContext(const SModuleContext&) = delete;
    SModuleContext& operator=(const SModuleContext&) = delete;
};

// The context, made on first use.
SModuleContext& ModuleContext();
// Destroys the context, the data source before its client; the next use
// makes a fresh one. Runs when the module is unloaded and when the process ends.
void ReleaseModuleContext();

} // namespace qxds
