// The browsers' hooks bound to the application controller: a click on a job
// panel starts that job through the job flow, as the scan button (tag 1032)
// of the main screen would with the job's index.  Header only: a program
// that has the controller includes it.
#pragma once

#include "BrowserDataSource.h"
#include "app/controller/job/AppMainCntlr.h"

#include <memory>

namespace pgw {

inline std::function<void(uint32_t)> jobFlowStart(const std::shared_ptr<AppMainCntlr>& controller) {
    return [weak = std::weak_ptr<AppMainCntlr>(controller)](uint32_t jobIndex) {
        if (auto c = weak.lock()) {
            c->executeScan(ScanStart{true, kTagScanButton, jobIndex});
        }
    };
}

} // namespace pgw
