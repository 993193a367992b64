/*
 * Turns device error codes into alert texts and return codes, and runs the continue alert with the
 * scanner's buttons as a second way to answer. Both kinds of alert look their code up in a table
 * and fall back to the unknown-error text. For the continue alert, a timer polls the keys while
 * the modal call blocks; a press is stored in one process-wide result and the alert is aborted,
 * after which RunContinueAlert collects the result and clears it.
 */
#include "Alerts.h"

#include "LocalizedStrings.h"
#include "foundation/RunLoop.h"
#include "foundation/TextFormat.h"

#include <atomic>

namespace qxds {

namespace {

constexpr uint32_t kUnknownNumberBit = 0x8000000;
constexpr uint32_t kKeyKeep = 0x4000;
constexpr uint32_t kKeyStop = 0x8000;

std::atomic<int32_t> sScannerButtonResult{-1};

const SErrorAlertRow* FindErrorRow(uint32_t code) {
    for (const SErrorAlertRow& row : kErrorAlertRows)
        if (row.code == code)
            return &row;
    return nullptr;
}

std::string UnknownErrorMessage(uint32_t code) {
    return qx::foundation::FormatText(LocalizedString(std::string(kUnknownErrorName) + " Message"),
                                      int64_t{UnknownErrorNumber(code)});
}

} // namespace

uint32_t UnknownErrorNumber(uint32_t code) {
    // Clears one bit and keeps the rest: 0x8000001 is shown as 1, while 0x90000000 stays
    // unchanged.
    return code & ~kUnknownNumberBit;
}

SAlertText MakeErrorAlert(uint32_t code) {
    SAlertText alert;
    const SErrorAlertRow* row = FindErrorRow(code);
    const std::string name = row != nullptr ? row->name : kUnknownErrorName;
    alert.message = row != nullptr ? LocalizedString(name + " Message") : UnknownErrorMessage(code);
    alert.info = LocalizedString(name + " Info");
    // "OK" must stay first, because RunErrorAlert takes button 1 as the user's OK.
    alert.buttons.push_back(LocalizedString("OK"));
    if (row != nullptr && row->withCancel)
        alert.buttons.push_back(LocalizedString("Cancel"));
    return alert;
}

std::string ContinueAlertMessage(uint32_t code) {
    for (const SContinueAlertRow& row : kContinueAlertRows)
        if (row.code == code)
            return LocalizedString(row.key);
    return UnknownErrorMessage(code);
}

bool ContinueAlertButtonMayAnswer(uint32_t code) {
    for (const SContinueAlertRow& row : kContinueAlertRows)
        if (row.code == code)
            return row.buttonMayAnswer;
    return false;
}

TW_UINT16 RunErrorAlert(const SAlertPresentation& presentation, uint32_t code) {
    // The silent codes are settled before the window is checked, so a cancel is still reported as
    // a cancel when nothing can be shown.
    if (code == kSilentSuccessCode || code == kFeederEmptyEndCode)
        return TWRC_SUCCESS;
    if (code == kUserCancelCode)
        return TWRC_CANCEL;
    if (presentation.window == nullptr)
        return TWRC_SUCCESS;
    IDSWindow& window = *presentation.window;
    SAlertText alert = MakeErrorAlert(code);
    alert.makersStyle = presentation.makersStyle;

    int32_t button = 1;
    if (presentation.backgroundOnly) {
        button = window.runUserNotification(alert);
    } else {
        // The scan panel must not take the events of the alert's modal run.
        window.setScanPanelWorksWhenModal(false);
        button = window.runCriticalAlert(alert);
        window.setScanPanelWorksWhenModal(true);
    }
    return code == kNoPageCode && button == 1 ? TWRC_CHECKSTATUS : TWRC_CANCEL;
}

int32_t ScannerButtonResult() {
    return sScannerButtonResult.load();
}

void SetScannerButtonResult(int32_t result) {
    sScannerButtonResult.store(result);
}

qx::foundation::TimerRef installScannerButtonModalTimer(IDSWindow& window, KeyStatusReader readKeys) {
    // A button still down from before would answer the alert at once.
    for (int poll = 0; poll < kMaxKeyReleasePolls; ++poll) {
        uint32_t keys = 0;
        if (readKeys(&keys) != 0 || keys == 0)
            break;
    }
    // The timer keeps a bare pointer, so the window must outlive it; RunContinueAlert removes the
    // timer before it returns.
    IDSWindow* target = &window;
    return qx::foundation::RunLoop::current().addTimer(
        kButtonTimerFirstFire, kButtonTimerInterval, qx::foundation::RunLoopMode::ModalPanel,
        [target, readKeys = std::move(readKeys)](qx::foundation::Timer&) {
            uint32_t keys = 0;
            if (readKeys(&keys) != 0 || keys == 0)
                return;
            if (!target->isModalAlertVisible())
                return;
            // Keep is tested first, so keys 0xC000, with both bits down, answers 3. The result is
            // stored before the abort because the waiting caller reads it as soon as the modal run
            // ends.
            SetScannerButtonResult((keys & kKeyKeep) != 0   ? kContinueTagKeep
                                   : (keys & kKeyStop) != 0 ? kContinueTagStop
                                                            : kContinueTagStart);
            target->abortModalAlert();
        });
}

void removeScannerButtonModalTimer(qx::foundation::TimerRef timer) {
    if (timer)
        timer->invalidate();
}

int32_t RunContinueAlert(IDSWindow& window, uint32_t code, const KeyStatusReader& readKeys) {
    const std::string message = ContinueAlertMessage(code);
    if (!ContinueAlertButtonMayAnswer(code))
        return window.runModalContinueModeAlert(0, message);
    if (!readKeys)
        return window.runModalContinueModeAlert(1, message);
    // The timer has to be in place before the modal call, which does not return until the alert is
    // answered.
    qx::foundation::TimerRef timer = installScannerButtonModalTimer(window, readKeys);
    int32_t tag = window.runModalContinueModeAlert(1, message);
    if (tag == kModalAbortedByButton) {
        tag = ScannerButtonResult();
        // Back to -1, so that this press is not taken for the answer to a later alert.
        SetScannerButtonResult(-1);
    }
    removeScannerButtonModalTimer(std::move(timer));
    return tag;
}

} // namespace qxds
