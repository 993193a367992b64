/*
 * Locks the controller's weak pointer anew in each call that needs it, so the link never keeps a
 * closing controller alive. Without a controller the state reads as kAppStateMainTop, initialized
 * is false, there are no job panels and the actions do nothing; the device type is still answered,
 * as it comes from curDeviceType().
 */
#include "app/controller/agentlink/AppMainAgentHost.h"

#include "app/controller/twain/CapabilityTable.h"
#include "app/controller/twain/PgwDeviceCntlr.h"

namespace pgw {

int32_t AppMainAgentHost::appState() const {
    const auto cntlr = cntlr_.lock();
    return cntlr ? cntlr->appState() : kAppStateMainTop;
}

int32_t AppMainAgentHost::deviceType() const {
    return curDeviceType();
}

bool AppMainAgentHost::isInitialized() const {
    const auto cntlr = cntlr_.lock();
    return cntlr && cntlr->isInitialized();
}

std::shared_ptr<AppModel> AppMainAgentHost::appModel() const {
    const auto cntlr = cntlr_.lock();
    return cntlr ? cntlr->appModel() : nullptr;
}

void AppMainAgentHost::continueScan() {
    if (const auto cntlr = cntlr_.lock())
        cntlr->againExeScan(!windows_.isContinueScanEnabled || windows_.isContinueScanEnabled());
}

void AppMainAgentHost::dropShadingData() {
    const auto cntlr = cntlr_.lock();
    if (cntlr && cntlr->deviceCntlr())
        cntlr->deviceCntlr()->setShadingData(nullptr);
}

} // namespace pgw
