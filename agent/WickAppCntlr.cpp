/*
 * Decides whether a scanner button press starts the application or is passed on to one already
 * running. Each poll tick reads the button through checkConnectStatus and hands the result to
 * checkScannerAction, which acts only when the pair differs from the stored connectErr_ and
 * buttonStatus_. openAppStatus_ selects the mode: the application's status check turns it on, its
 * termination turns it off. Settings are reread at start, before the menu shows and after
 * termination, and values missing from them leave the fields unchanged. start has to come first,
 * because it drains old presses before polling begins.
 */
#include "WickAppCntlr.h"

namespace wick {
namespace {

// Job states in which quitting the agent (and with it the application) is
// harmless: the main screen and finished output.
constexpr int64_t kStateMain = 0;
constexpr int64_t kStateOutputDone = 203;
// The operation panel's keys; 0x10000 above them only says that a document
// lies in the feeder, which is no press.
constexpr uint32_t kKeyBits = 0xFFF;

// 0x10004 masks to 4 and counts as a press, while 0x10000 masks to 0 and does not.
bool isPress(uint32_t buttonStatus) {
    return (buttonStatus & kKeyBits) != 0;
}

} // namespace

void WickAppCntlr::setPolling(bool running) {
    if (running == polling_)
        return;
    polling_ = running;
    fx_.setPolling(running);
}

void WickAppCntlr::start() {
    validWatchingDeviceBtn_ = true;
    clearDeviceBtnStatus();
    openAppStatus_ = fx_.appRunning();
    fx_.setStatusImage(connectErr_ != -1);
    // Each call removes at most one entry, so the loop runs until none is left.
    while (fx_.removeStaleLoginItem()) {
    }
    checkAppDataPlist();
    setPolling(true);
}

void WickAppCntlr::clearDeviceBtnStatus() {
    const double first = fx_.nowSeconds();
    uint32_t button = 0;
    int32_t connect = fx_.readButton(button);
    // The first read is followed by up to 20 more, ending early on a read without a press. The
    // last connect status is kept, but the press itself is forgotten.
    for (int reads = 0; isPress(button) && reads < kDrainReads && fx_.nowSeconds() - first <= kDrainSeconds;
         ++reads)
        connect = fx_.readButton(button);
    connectErr_ = connect;
    buttonStatus_ = 0;
}

void WickAppCntlr::checkConnectStatus() {
    if (!isValidWatchingDeviceBtn())
        return;
    uint32_t button = 0;
    const int32_t connect = fx_.readButton(button);
    checkScannerAction(connect, button);
}

void WickAppCntlr::checkScannerAction(int32_t connectStatus, uint32_t buttonStatus) {
    // A key held over several ticks gives the same pair and so acts once. Its release is a change
    // too, which a running application receives but which starts nothing.
    if (connectStatus == connectErr_ && buttonStatus == buttonStatus_)
        return;
    if (openAppStatus_) {
        fx_.sendConnect(static_cast<int16_t>(connectStatus), buttonStatus, true);
    } else if (isPress(buttonStatus) || (startingAppPlugInScn_ && connectErr_ == -1 && connectStatus == 0)) {
        launchMainApp();
    }
    connectErr_ = connectStatus;
    buttonStatus_ = buttonStatus;
    fx_.setStatusImage(connectStatus != -1);
}

bool WickAppCntlr::launchMainApp() {
    if (openAppStatus_)
        return true;
    if (fx_.appPathKnown()) {
        // Quiet until the new copy checks in, so one press starts it once.
        setPolling(false);
        if (fx_.launchApp())
            return true;
        // A failed launch brings no check-in to resume polling, so it is resumed here.
        setPolling(true);
    }
    fx_.showErrorAlert();
    return false;
}

bool WickAppCntlr::checkAppDataPlist() {
    const std::optional<AppSettingRecord> settings = fx_.readAppSetting();
    createCustomMenuItem(settings);
    return settings.has_value();
}

void WickAppCntlr::createCustomMenuItem(const std::optional<AppSettingRecord>& settings) {
    if (!settings) {
        fx_.setLoginItem(true);
        return;
    }
    isInitializedInPGW_ = settings->isInitialized.value_or(isInitializedInPGW_);
    modalFlag_ = settings->isModal.value_or(modalFlag_);
    appState_ = settings->appState.value_or(appState_);
    startingAppPlugInScn_ = settings->startAppPlugInScn.value_or(startingAppPlugInScn_);
    // The login item is touched only when the setting differs from the known value, so rereading
    // unchanged settings does not rewrite it.
    if (settings->isResiding && *settings->isResiding != isResiding_) {
        fx_.setLoginItem(*settings->isResiding);
        isResiding_ = *settings->isResiding;
    }
}

MenuState WickAppCntlr::menuNeedsUpdate() {
    // This waits for the reply, so it must come before the settings are read below.
    if (openAppStatus_)
        fx_.sendDataCheck();
    const bool found = checkAppDataPlist();
    bool quitAllowed;
    if (appState_ == kStateMain || appState_ == kStateOutputDone)
        quitAllowed = !modalFlag_;
    else
        quitAllowed = !openAppStatus_ && !modalFlag_;
    // Until the application has finished its first start-up checks (the
    // legacy import offer among them), the agent offers nothing.
    if (found && !isInitializedInPGW_)
        return MenuState{};
    return MenuState{true, true, quitAllowed};
}

void WickAppCntlr::selectedAction(int tag) {
    // Quitting needs no application, so it works even when its path is unknown.
    if (!fx_.appPathKnown() && tag != kCloseAppItem) {
        fx_.showErrorAlert();
        return;
    }
    switch (tag) {
    case kLaunchAppItem:
        if (openAppStatus_)
            fx_.sendActivate();
        else
            launchMainApp();
        break;
    case kVersionInfoItem:
        if (openAppStatus_)
            fx_.sendVersion();
        else
            fx_.showAboutPanel();
        break;
    case kCloseAppItem:
        fx_.quitAgent();
        break;
    default:
        break;
    }
}

CheckStatusReply WickAppCntlr::handleCheckStatus() {
    CheckStatusReply reply;
    // The press that caused the launch is still stored, since polling paused. Press 3 with connect
    // status 0 replies type 2, data 3; with status -1 the data is 0. Without a press, type 0
    // carries the connect status itself.
    if (isPress(buttonStatus_)) {
        reply.launchType = 2;
        reply.dataForScan = connectErr_ != 0 ? 0 : static_cast<int64_t>(buttonStatus_);
    } else {
        reply.dataForScan = connectErr_;
    }
    openAppStatus_ = true;
    fx_.hideAboutPanel();
    setPolling(true);
    return reply;
}

void WickAppCntlr::handleChangeValidWatchingDeviceBtn(int32_t parm) {
    validWatchingDeviceBtn_ = parm == 1;
}

void WickAppCntlr::handleButtonAction(int32_t buttonStatus, int32_t appOpenFlag) {
    if (openAppStatus_) {
        buttonStatus_ = static_cast<uint32_t>(buttonStatus);
        fx_.sendConnect(0, buttonStatus_, true);
    } else if (appOpenFlag != 0 || startingAppPlugInScn_) {
        launchMainApp();
    }
}

void WickAppCntlr::didTerminateApp() {
    openAppStatus_ = false;
    buttonStatus_ = 0;
    // Reread before isResiding_ is used, so the application's last written choice decides whether
    // the agent stays.
    checkAppDataPlist();
    fx_.setLoginItem(isResiding_);
    // A copy that was waiting for the application's check-in polls again.
    setPolling(true);
    if (!isResiding_)
        fx_.quitAgent();
}

void WickAppCntlr::applicationWillTerminate() {
    // Polling stops before the data source is released, so no later tick reads the button.
    setPolling(false);
    fx_.releaseDataSource();
    if (openAppStatus_)
        fx_.sendQuit();
    fx_.setLoginItem(isResiding_);
}

} // namespace wick
