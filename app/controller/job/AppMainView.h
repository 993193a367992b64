// What the application controller does to the windows: the progress window,
// the scan screen, the preview, the two screen transitions and the complete
// window.  The window classes implement it; a headless run or a test puts
// its own in place.  Every operation does nothing by default.  Main thread only.
#pragma once

#include "app/foundation/ImageInfoModel.h"
#include "app/foundation/JobModel.h"

#include <cstdint>
#include <memory>
#include <string>

namespace pgw {

class AppMainView {
public:
    virtual ~AppMainView() = default;

    // Told after every accepted change of the job state, before its next step runs.
    virtual void appStateDidChange(int32_t /*state*/) {}

    // Progress window: its two lines (tags 6000, 6001) and its cancel button (6002).
    virtual void startProcWindow() {}
    virtual void endProcWindow() {}
    virtual void setStateInfoStrForProcWin(const std::string& /*state*/, const std::string& /*info*/) {}
    virtual std::string procWinInfoStr() const { return {}; }
    virtual void setProcWinCancelButton(const std::string& /*title*/, bool /*enabled*/) {}
    // The window a plug-in's own windows attach to (a QWidget*); none headless.
    virtual void* processWindow() { return nullptr; }

    // Scan screen: continue-scan (4040), output setting (4039), output pagination (4037).
    virtual void setContinueScanEnabled(bool /*enabled*/) {}
    virtual void setOutputSettingShown(bool /*shown*/) {}
    virtual void setCurrentOutput(int32_t /*oneBasedIndex*/) {}
    virtual void setIsValidMouseDragged(bool /*valid*/) {}
    virtual void transitionViewToScanning() {}
    virtual void transitionViewToMain() {}
    // 1.0 for a shown main window; 0 for a hidden scanner-button start.
    virtual double mainWindowAlpha() const { return 1.0; }
    virtual void cancelEditingImage() {}

    // Preview of the scanned pages.
    virtual void setupPreviewByStartScan() {}
    virtual void restorePreviewByEndScan() {}
    virtual void displayOfPreview(int32_t /*index*/, const std::shared_ptr<ImageInfoModel>& /*page*/) {}
    virtual void renewTempArrayOfPre() {}
    virtual void clearPreview() {}

    // Complete window, with the finished job's outputs and their files.
    virtual void startCompleteWindow(const std::shared_ptr<JobModel>& /*finished*/) {}
    virtual void endCompleteWindow() {}
};

} // namespace pgw
