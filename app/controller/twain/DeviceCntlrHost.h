// What the device controller asks of the application controller: the job
// state, the page list, cancel requests, the processing window and the
// preview sizes.  Called on the main thread only; the transfer worker goes
// through the main thread to reach it.
#pragma once

#include "app/foundation/AppState.h"
#include "app/foundation/ImageInfoModel.h"
#include "app/foundation/JobModel.h"

#include <cstdint>
#include <memory>
#include <string>

namespace pgw {

struct PixelSize {
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const PixelSize&) const = default;
};

class DeviceCntlrHost {
public:
    virtual ~DeviceCntlrHost() = default;

    // Job state.
    virtual void setAppState(int32_t state) = 0;
    virtual bool isExeScningState() const = 0; // states 100 and 101
    virtual void scanReadyByTwainCB() = 0;

    // Cancel.
    virtual bool isScnCancelOnMain() const = 0;
    virtual void scanCancelOnMainFromDeviveCntlr() = 0;
    virtual void setIsInvalidScanCancelOnMain(bool invalid) = 0;

    // Pages and writers.
    virtual size_t countOfImgInfoDict() const = 0;
    virtual void addImgInfo(std::shared_ptr<ImageInfoModel> page) = 0;
    virtual std::shared_ptr<JobModel> tmpCopyJobModel_Scan() const = 0;
    virtual bool isErrInFinalOutput() const = 0;
    virtual bool isFinScanAndWritedFile(bool isFinishedScan, int32_t index) = 0;
    virtual void setIsWriteFileCancel(bool cancel) = 0;

    // The processing window's two lines.
    virtual void setStateInfoStrForProcWinForPfm(const std::string& state, const std::string& info) = 0;

    // Thumbnail sizes: in points for the main window, and the pixel limit of
    // the page browser (smaller for black-and-white pages).
    virtual PixelSize previewSizeByMainWindow(bool isFullSize) const = 0;
    virtual PixelSize previewSizeWithLimitationForIKImageBrowserMemLeak(bool isBW) const = 0;

    // Takes at most one waiting user event (input, not other queued work),
    // waiting up to `seconds`, and dispatches it: lets a click on the cancel
    // button through while the data source waits inside its callback.
    virtual void pumpOneUserEvent(double seconds) = 0;
};

// The resident agent's button polling, switched off while the application
// looks for and opens the data source.
class AgentLink {
public:
    virtual ~AgentLink() = default;
    virtual void sendChangeValidWatchingDeviceBtn(bool valid) = 0;
};

} // namespace pgw
