// A window that shows nothing: scans without a user interface and tests run
// against it.  Nothing is visible and no button of its own is ever pressed;
// alerts are answered with a configurable default (the second button where
// there is one, continue alert "stop") and reported on standard error, so
// that a host without a user interface still tells the user what went wrong.
#pragma once

#include "DSWindow.h"

namespace qxds {

// How the null window answers alerts.  The defaults come from the
// environment: QXT72_ALERT_BUTTON (1 to 3, the button of an error alert) and
// QXT72_CONTINUE_BUTTON (1 start, 2 stop, 3 keep, the continue alert).
struct SNullWindowAnswers {
    // A number beyond the alert's buttons picks the first.  Nobody can load
    // paper for a window that shows nothing: "No Page" answered with "OK"
    // would look for paper again for ever, so its Cancel is the default.
    int32_t alertButton = 2;
    int32_t continueTag = 2;
    bool report = true;
};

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
    ModalSession beginScanPanelModalSession() override { return 0; }
    void endScanPanelModalSession(ModalSession) override {}
    void setScanPanelOrigin() override {}
    float isScanPanelAlphaValue() const override { return 0.0f; }
    void setScanPanelWorksWhenModal(bool) override {}
    void setScanImage(const Kdi::Rasto::CImg&, int32_t, bool) override {}
    void updateColorModeControls() override {}
    void closeRequest(bool) override {}
    int32_t runModalContinueModeAlert(int32_t buttonMayAnswer, const std::string& message) override;
    void runModalRollerExchangeAlert(bool, bool) override {}
    int32_t runCriticalAlert(const SAlertText& alert) override;
    int32_t runUserNotification(const SAlertText& alert) override { return runCriticalAlert(alert); }
    bool isModalAlertVisible() const override { return false; }
    void abortModalAlert() override {}

    static SNullWindowAnswers Answers();
    // Replaces the answers of every null window of the process.
    static void SetAnswers(const SNullWindowAnswers& answers);
};

} // namespace qxds
