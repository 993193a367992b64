// A window that shows nothing: scans without a user interface and tests run
// against it.  Nothing is visible, no button is ever pressed, and the
// continue-mode alert answers "stop".
#pragma once

#include "DSWindow.h"

namespace qxds {

// The class holds no state, so one instance can serve many callers. The queries return constants
// whatever was called before: after showMainWindow, isMainWindowVisible is still false, and a
// caller must not wait for it to change.
class CNullDSWindow : public IDSWindow {
public:
    static std::unique_ptr<IDSWindow> Create() { return std::make_unique<CNullDSWindow>(); }

    void cancelDelayedRequests() override {}
    void setupMainUIWithParam(const qx::foundation::DictionaryRef&, bool) override {}
    void showMainWindow() override {}
    void hideMainWindow() override {}
    bool isMainWindowVisible() const override { return false; }
    void setShield(bool) override {}
    void showProgressWindow() override {}
    void hideProgressWindow() override {}
    void suspendProgressWindow() override {}
    void resumeProgressWindow() override {}
    bool idleProgress() override { return false; }
    void showScanPanel() override {}
    void hideScanPanel() override {}
    void updateScanPanel(uint32_t) override {}
    int32_t scanPanelStatus() const override { return 0; }
    bool isScanPanelVisible() const override { return false; }
    void idleScanPanel() override {}
    // The session value 0 stands for no session; the matching end call ignores its argument, so
    // the pair needs no bookkeeping.
    ModalSession beginScanPanelModalSession() override { return 0; }
    void endScanPanelModalSession(ModalSession) override {}
    void setScanPanelOrigin() override {}
    float isScanPanelAlphaValue() const override { return 0.0f; }
    void setScanPanelWorksWhenModal(bool) override {}
    void setScanImage(const Kdi::Rasto::CImg&, int32_t, bool) override {}
    void updateColorModeControls() override {}
    void closeRequest(bool) override {}
    // Returns at once instead of waiting for a user. RunContinueAlert passes the 2 on, and
    // ShowContinueModeAlert, finding neither start (1) nor keep (3), turns it into 3, cancel.
    int32_t runModalContinueModeAlert(int32_t, const std::string&) override { return kStopButton; }
    void runModalRollerExchangeAlert(bool, bool) override {}

private:
    static constexpr int32_t kStopButton = 2;
};

} // namespace qxds
