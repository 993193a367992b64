// A window for tests that records every alert it is asked to show and
// answers with scripted buttons.  Windows are made and dropped by the data
// source, so what they record and answer lives in one script shared by all
// of them.
#pragma once

#include "Alerts.h"
#include "NullDSWindow.h"
#include "foundation/RunLoop.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace qxds::test {

// A continue-alert answer that waits in the modal-panel mode until the
// scanner-button timer ends the alert.
inline constexpr int32_t kWaitForScannerButton = -1;

struct SContinueAlertCall {
    int32_t buttonMayAnswer;
    std::string message;
};

struct SWindowScript {
    // Answers in order; when they run out, the first button and "stop".
    std::deque<int32_t> alertButtons;
    std::deque<int32_t> continueTags;
    // Runs once the continue alert is up (the scanner-button timer is running).
    std::function<void()> whileContinueAlert;
    double scannerButtonWaitSeconds = 5.0;

    std::vector<SAlertText> alerts;
    std::vector<bool> alertWasNotification;
    std::vector<SContinueAlertCall> continueAlerts;
    std::vector<bool> rollerAlerts; // isPad of each reminder
    std::vector<bool> scanPanelWorksWhenModal;
    int windowsMade = 0;
};

inline SWindowScript& WindowScript() {
    static SWindowScript script;
    return script;
}

class CScriptedDSWindow : public CNullDSWindow {
public:
    static std::unique_ptr<IDSWindow> Create() {
        ++WindowScript().windowsMade;
        return std::make_unique<CScriptedDSWindow>();
    }
    // A fresh script, and this class registered as the data source's window.
    static void Install() {
        WindowScript() = SWindowScript{};
        RegisterDSWindowClass(kDSWindowClassName, &CScriptedDSWindow::Create);
    }
    static void Uninstall() {
        RegisterDSWindowClass(kDSWindowClassName, nullptr);
        WindowScript() = SWindowScript{};
    }

    int32_t runCriticalAlert(const SAlertText& alert) override { return Record(alert, false); }
    int32_t runUserNotification(const SAlertText& alert) override { return Record(alert, true); }
    void setScanPanelWorksWhenModal(bool works) override {
        WindowScript().scanPanelWorksWhenModal.push_back(works);
    }
    void runModalRollerExchangeAlert(bool isPad, bool) override {
        WindowScript().rollerAlerts.push_back(isPad);
    }

    int32_t runModalContinueModeAlert(int32_t buttonMayAnswer, const std::string& message) override {
        SWindowScript& script = WindowScript();
        script.continueAlerts.push_back({buttonMayAnswer, message});
        int32_t tag = kContinueTagStop;
        if (!script.continueTags.empty()) {
            tag = script.continueTags.front();
            script.continueTags.pop_front();
        }
        if (tag != kWaitForScannerButton)
            return tag;
        mModalUp = true;
        mAborted = false;
        if (script.whileContinueAlert)
            script.whileContinueAlert();
        qx::foundation::RunLoop::current().runFor(script.scannerButtonWaitSeconds,
                                                  qx::foundation::RunLoopMode::ModalPanel);
        mModalUp = false;
        return mAborted ? kModalAbortedByButton : kContinueTagStop;
    }
    bool isModalAlertVisible() const override { return mModalUp; }
    void abortModalAlert() override {
        mModalUp = false;
        mAborted = true;
        qx::foundation::RunLoop::current().stop();
    }

private:
    static int32_t Record(const SAlertText& alert, bool notification) {
        SWindowScript& script = WindowScript();
        script.alerts.push_back(alert);
        script.alertWasNotification.push_back(notification);
        if (script.alertButtons.empty())
            return 1;
        const int32_t button = script.alertButtons.front();
        script.alertButtons.pop_front();
        return button;
    }

    bool mModalUp = false;
    bool mAborted = false;
};

} // namespace qxds::test
