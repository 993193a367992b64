// The progress window with its cancel button, the scan panel of manual
// feeding, the shields over the settings during a scan, and the alerts the
// data source asks for while it scans.
#include "FKeyPanel.h"
#include "FWindow.h"
#include "LocalizedStrings.h"
#include "Palettes.h"
#include "QXUIController.h"
#include "TagAccess.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoopMode.h"
#include "ui/RunLoopBridge.h"
#include "ui/ViewTag.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

using namespace qxds::ui;

namespace {

// Bits of the scan panel's flag word.
constexpr uint32_t kStartButtonBit = 1u << 0;
constexpr uint32_t kStopButtonBit = 1u << 1;
constexpr uint32_t kScanningTextBit = 1u << 16;
// What a modal alert answers when the scanner's button ends it.
constexpr int32_t kAbortedByScannerButton = -1001;

// Holds the message box that RunAlert is showing, so that isModalAlertVisible and abortModalAlert
// can reach it from outside the modal call. The QPointer turns null by itself if the box is
// destroyed.
QPointer<QMessageBox>& RunningAlert() {
    static QPointer<QMessageBox> alert;
    return alert;
}

// Handles what arrives within `ms` (at least one pass).
void PumpEvents(int ms) {
    // WaitForMoreEvents sleeps until something arrives, so the timer is what bounds the wait: with
    // 100 and an idle queue it wakes the pass after about 100 ms. An earlier event ends the wait
    // sooner. The timer is tied to the loop object and dies with it.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Runs an alert modally; 1 for its first button, 2 and 3 for the others,
// -1001 when the scanner's button ended it.
int32_t RunAlert(QMessageBox::Icon icon, const qxds::SAlertText& text, QWidget* parent) {
    QMessageBox box(icon, QString(), QString::fromStdString(text.message), QMessageBox::NoButton, parent);
    box.setInformativeText(QString::fromStdString(text.info));
    std::vector<std::string> titles = text.buttons;
    // An alert without titles still needs a way out, so it gets one OK button and answers 1.
    if (titles.empty())
        titles.push_back(qxds::LocalizedString("OK"));
    std::vector<QPushButton*> buttons;
    for (const std::string& title : titles)
        buttons.push_back(box.addButton(QString::fromStdString(title), QMessageBox::AcceptRole));
    box.setDefaultButton(buttons.front());
    // Escape counts as the second button. With titles {"Continue", "Stop"}, Return gives 1 and
    // Escape gives 2.
    if (buttons.size() > 1)
        box.setEscapeButton(buttons[1]);
    RunningAlert() = &box;
    int32_t aborted = 0;
    // With custom buttons the result of exec is not a usable answer, so the scanner's abort is
    // caught from the finished signal, whose code is -1001 when abortModalAlert closed the box.
    QObject::connect(&box, &QMessageBox::finished, [&aborted](int code) {
        if (code == kAbortedByScannerButton)
            aborted = kAbortedByScannerButton;
    });
    {
        // The inner scope ends the modal-panel mode as soon as the box closes, before the answer
        // is worked out.
        qx::ui::ScopedRunLoopMode modal(qx::foundation::RunLoopMode::ModalPanel);
        box.exec();
    }
    RunningAlert() = nullptr;
    if (aborted != 0)
        return aborted;
    for (size_t i = 0; i < buttons.size(); ++i) {
        if (box.clickedButton() == buttons[i])
            return static_cast<int32_t>(i + 1);
    }
    // The box closed without a click on one of its buttons: that counts as the second button where
    // there is one, otherwise as the sole button.
    return buttons.size() > 1 ? 2 : 1;
}

} // namespace

// --- shields ----------------------------------------------------------------------------

void ComKelvarDevicesQxT72QXUIController::setShield(bool on) {
    // The progress window and the scan panel are left out of this list, so Cancel, Start and Stop
    // are not covered here while the settings are.
    QWidget* windows[] = {mWindow.data(), mGammaPalette.data(), mImagePalette.data(),
                          mPreferencePalette.data()};
    for (QWidget* window : windows) {
        if (window == nullptr || !window->isVisible())
            continue;
        if (on)
            SetShieldWindow(window);
        else
            RemoveShieldWindow(window);
    }
    // Lifting the shields ends the scan for the user, so a cancel asked for during it must not be
    // reported by the next idleProgress.
    if (!on)
        mCancelRequested = false;
}

// --- progress window -----------------------------------------------------------------------

void ComKelvarDevicesQxT72QXUIController::showProgressWindow() {
    if (!mProgressWindow)
        return;
    // Done before the visibility check, so a call on a window already showing also undoes the
    // greyed button and the request that abortScan left behind.
    SetItemEnabled(mProgressWindow, kTagProgressCancel, true);
    mCancelRequested = false;
    if (mProgressWindow->isVisible())
        return;
    // A new session centres the window over the main window, if that is visible. The size is
    // settled first because the centre depends on it: a main frame at (100,100) of 800x600 has its
    // centre at (499,399), which puts a 400x120 progress frame at (300,340).
    if (!mProgressSession) {
        mProgressSession = true;
        mProgressWindow->adjustSize();
        if (mWindow && mWindow->isVisible()) {
            QRect frame = mProgressWindow->frameGeometry();
            frame.moveCenter(mWindow->frameGeometry().center());
            mProgressWindow->move(frame.topLeft());
        }
    }
    mProgressWindow->show();
    mProgressWindow->raise();
    mProgressWindow->activateWindow();
    // One pass of events lets the window appear before the caller goes on. The answer is dropped
    // here, but a cancel arriving in this pass stays in mCancelRequested for the next call.
    idleProgress();
}

// Ends the session, so the next show centres the window afresh. A pending cancel is kept, and
// idleProgress still reports it after the window is gone.
void ComKelvarDevicesQxT72QXUIController::hideProgressWindow() {
    mProgressSession = false;
    if (mProgressWindow)
        mProgressWindow->hide();
}

// Leaves the window on screen but ends its session, so idleProgress returns at once without
// handling events until resumeProgressWindow restores the session.
void ComKelvarDevicesQxT72QXUIController::suspendProgressWindow() {
    if (mProgressSession && mProgressWindow && mProgressWindow->isVisible())
        mProgressSession = false;
}

void ComKelvarDevicesQxT72QXUIController::resumeProgressWindow() {
    if (!mProgressWindow || !mProgressWindow->isVisible() || mProgressSession)
        return;
    mProgressSession = true;
}

// Polled during a scan: gives the window a short turn of the event loop and answers whether a
// cancel was requested. The request is not consumed by reading it; showProgressWindow and
// setShield(false) clear it.
bool ComKelvarDevicesQxT72QXUIController::idleProgress() {
    // The main window closed mid-scan asks for the cancel as the button does.
    const bool running = mProgressSession && mProgressWindow && mProgressWindow->isVisible();
    if (!running)
        return mCancelRequested;
    // An alert or a modal run of the scan panel is in front: it has the events.
    if (QApplication::activeModalWidget() != nullptr || mScanPanelSessions > 0)
        return mCancelRequested;
    // A click on Cancel handled in this pass runs abortScan, so the same call already returns
    // true.
    PumpEvents(kIdleWaitMs);
    return mCancelRequested;
}

// Records the wish to stop and nothing more; whoever polls idleProgress has to end the scan. The
// disabled button shows that the press was taken.
void ComKelvarDevicesQxT72QXUIController::abortScan() {
    SetItemEnabled(mProgressWindow, kTagProgressCancel, false);
    mCancelRequested = true;
}

// --- scan panel ------------------------------------------------------------------------------

void ComKelvarDevicesQxT72QXUIController::showScanPanel() {
    if (!mScanPanel || mScanPanel->isVisible())
        return;
    setScanPanelOrigin();
    // The stored point is applied on the first show alone; after that the panel reappears where it
    // was left.
    if (!mScanPanelOriginKnown) {
        mScanPanel->move(mScanPanelPoint);
        mScanPanelOriginKnown = true;
    }
    mScanPanel->show();
    qx::foundation::NotificationCenter::defaultCenter().post(
        kShowQXWindowNotification, qx::foundation::Value::pointer(mScanPanel.data()));
}

void ComKelvarDevicesQxT72QXUIController::hideScanPanel() {
    if (!mScanPanel || !mScanPanel->isVisible())
        return;
    // Saved while the panel is still up, because setScanPanelOrigin and beginScanPanelModalSession
    // move a visible panel back to this point.
    mScanPanelPoint = mScanPanel->pos();
    qx::foundation::NotificationCenter::defaultCenter().post(
        kHideQXWindowNotification, qx::foundation::Value::pointer(mScanPanel.data()));
    mScanPanel->hide();
}

void ComKelvarDevicesQxT72QXUIController::updateScanPanel(uint32_t flags) {
    // Kept so that setScanPanelEnabled can later restore the same buttons. For example, flags
    // 0x10002 disable Start, enable Stop and show the scanning text, while 0x1 enables Start alone
    // and shows the waiting text.
    mScanPanelFlags = flags;
    SetItemEnabled(mScanPanel, kTagScanPanelStart, (flags & kStartButtonBit) != 0);
    SetItemEnabled(mScanPanel, kTagScanPanelStop, (flags & kStopButtonBit) != 0);
    SetItemString(mScanPanel, kTagScanPanelStatus,
                  QString::fromStdString(
                      qxds::LocalizedString((flags & kScanningTextBit) != 0 ? "Scanning" : "Wainting")));
}

// Answers 0 for no press, 1 for Start and 2 for Stop. Reading does not clear the press; it lasts
// until another press, clearScanPanelButtonStatus, or the start or end of a modal session.
int32_t ComKelvarDevicesQxT72QXUIController::scanPanelStatus() const {
    if (mScanPanelPressed[1])
        return 2;
    return mScanPanelPressed[0] ? 1 : 0;
}

void ComKelvarDevicesQxT72QXUIController::pressScanPanelButton(int tag) {
    // Clearing first keeps at most one press recorded, so the latest button wins.
    clearScanPanelButtonStatus();
    if (tag == kTagScanPanelStart)
        mScanPanelPressed[0] = true;
    else if (tag == kTagScanPanelStop)
        mScanPanelPressed[1] = true;
}

void ComKelvarDevicesQxT72QXUIController::clearScanPanelButtonStatus() {
    mScanPanelPressed[0] = mScanPanelPressed[1] = false;
}

void ComKelvarDevicesQxT72QXUIController::setScanPanelEnabled(bool enabled) {
    // Enabling gives back just what the last updateScanPanel allowed: with flags 0x2, true enables
    // Stop and leaves Start disabled. The stored flags are not changed.
    SetItemEnabled(mScanPanel, kTagScanPanelStart, enabled && (mScanPanelFlags & kStartButtonBit) != 0);
    SetItemEnabled(mScanPanel, kTagScanPanelStop, enabled && (mScanPanelFlags & kStopButtonBit) != 0);
}

bool ComKelvarDevicesQxT72QXUIController::isScanPanelVisible() const {
    return mScanPanel && mScanPanel->isVisible();
}

void ComKelvarDevicesQxT72QXUIController::idleScanPanel() {
    if (QApplication::activeModalWidget() != nullptr)
        return;
    PumpEvents(kIdleWaitMs);
}

qxds::IDSWindow::ModalSession ComKelvarDevicesQxT72QXUIController::beginScanPanelModalSession() {
    if (mProgressWindow && mProgressWindow->isVisible()) {
        // The progress window stays visible behind the scan panel, but is shielded and asked not
        // to take the keyboard unless needed.
        SetShieldWindow(mProgressWindow);
        if (auto* panel = dynamic_cast<ComKelvarDevicesQxT72FKeyPanel*>(mProgressWindow.data()))
            panel->setBecomesKeyOnlyIfNeeded(true);
    }
    // A press made before the session must not be read as an answer to it.
    clearScanPanelButtonStatus();
    if (mScanPanel && mScanPanel->isVisible())
        mScanPanel->move(mScanPanelPoint);
    // The count doubles as the session handle, 1 for the first. While it is above zero,
    // idleProgress leaves the events to the scan panel.
    return ++mScanPanelSessions;
}

void ComKelvarDevicesQxT72QXUIController::endScanPanelModalSession(ModalSession) {
    // The handle passed in is not looked at. The test stops an unmatched call from taking the
    // count below zero.
    if (mScanPanelSessions > 0)
        --mScanPanelSessions;
    clearScanPanelButtonStatus();
    if (mProgressWindow) {
        RemoveShieldWindow(mProgressWindow);
        if (auto* panel = dynamic_cast<ComKelvarDevicesQxT72FKeyPanel*>(mProgressWindow.data()))
            panel->setBecomesKeyOnlyIfNeeded(false);
    }
}

void ComKelvarDevicesQxT72QXUIController::setScanPanelOrigin() {
    // The panel stays opaque: a person feeding sheets by hand must see its buttons.
    if (mScanPanel && mScanPanel->isVisible() && mScanPanel->pos() != mScanPanelPoint)
        mScanPanel->move(mScanPanelPoint);
}

float ComKelvarDevicesQxT72QXUIController::isScanPanelAlphaValue() const {
    return mScanPanel ? static_cast<float>(mScanPanel->windowOpacity()) : 0.0f;
}

void ComKelvarDevicesQxT72QXUIController::setScanPanelWorksWhenModal(bool works) {
    mScanPanelWorksWhenModal = works;
}

// --- alerts -----------------------------------------------------------------------------------

int32_t ComKelvarDevicesQxT72QXUIController::runModalContinueModeAlert(int32_t buttonMayAnswer,
                                                                       const std::string& message) {
    // The first alert may be what builds the windows. Where none can be shown, mNoWindow supplies
    // the answer, so the caller still gets one.
    if (!ensureWindows())
        return mNoWindow.runModalContinueModeAlert(buttonMayAnswer, message);
    return mPaletteSet->runModalContinueModeAlert(buttonMayAnswer != 0, message);
}

void ComKelvarDevicesQxT72QXUIController::runModalRollerExchangeAlert(bool isPad, bool isBackgroundOnly) {
    // This alert returns nothing, so without a display it is simply skipped.
    if (!ensureWindows())
        return;
    mPaletteSet->runModalRollerExchangeAlert(isPad, isBackgroundOnly);
}

int32_t ComKelvarDevicesQxT72QXUIController::runCriticalAlert(const qxds::SAlertText& alert) {
    if (!ensureWindows())
        return mNoWindow.runCriticalAlert(alert);
    // A hidden main window is not used as parent; the alert then stands on its own.
    return RunAlert(QMessageBox::Critical, alert, mWindow && mWindow->isVisible() ? mWindow : nullptr);
}

int32_t ComKelvarDevicesQxT72QXUIController::runUserNotification(const qxds::SAlertText& alert) {
    if (!ensureWindows())
        return mNoWindow.runUserNotification(alert);
    return RunAlert(QMessageBox::Warning, alert, nullptr);
}

bool ComKelvarDevicesQxT72QXUIController::isModalAlertVisible() const {
    return (RunningAlert() && RunningAlert()->isVisible()) || (mPaletteSet && mPaletteSet->isAlertRunning());
}

void ComKelvarDevicesQxT72QXUIController::abortModalAlert() {
    // A box run by RunAlert is served first, and the palettes' own alert is tried when there is
    // none. The code given to done reaches RunAlert through the finished signal and becomes its
    // return value.
    if (QMessageBox* alert = RunningAlert()) {
        alert->hide();
        alert->done(kAbortedByScannerButton);
    } else if (mPaletteSet) {
        mPaletteSet->abortRunningAlert();
    }
}
