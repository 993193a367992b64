/*
 * Runs the scanner's data source through one session at a time, from the search for it to its
 * closing. openDS finds and opens the source, pushes the current model's settings, then enables
 * either the source's own dialog or a scan. Control then comes back through TWAIN_ScanCallback:
 * transfers and closings are queued for the main thread by way of onInstance, while idle events
 * are dealt with inside the callback. Closing goes in the order disable, read back, close, since
 * settings and shading data can be asked of an open source alone. Threads that wait for the end of
 * a session share a flag and a condition variable with this code, and openDS clears that flag
 * before it enables a scan or dialog.
 */
#include "app/controller/twain/PgwDeviceCntlr.h"

#include "app/controller/twain/KD_TWAINCommon.h"
#include "app/foundation/KD_Message.h"
#include "app/foundation/MainThread.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "twain/ServiceCodes.h"
#include "twain/TwainDSM.h"
#include "twain/TwainHandle.h"

#include <chrono>
#include <cstring>

namespace pgw {

namespace {

constexpr const char* kTerminateUINotification = kDriverTerminateUINotification;
constexpr const char* kCloseDSOkNotification = kDriverCloseDSOkNotification;

// Failure codes of an opening beside the TWAIN results.
constexpr int32_t kOpenNoModelOrSetFailed = -1;
// Negative, like the one above, so that they cannot collide with a TWRC code, which travels in the
// same int32_t and is zero or more.
constexpr int32_t kOpenSourceNotLoaded = -2;
constexpr int32_t kOpenSourceNotUsable = -3;

// Does not own the controller. It is atomic because the source's callback may read it from another
// thread than the one that makes and releases the controller through sOwned.
std::atomic<PgwDeviceCntlr*> sInstance{nullptr};
std::unique_ptr<PgwDeviceCntlr> sOwned;

} // namespace

// Work queued for later finds the instance when it runs, so a controller
// released meanwhile is never reached.
std::function<void()> onInstance(void (PgwDeviceCntlr::*method)()) {
    // Captures the method but no instance. The look-up and the call are two steps, which hold
    // together because dispatchCallback queues this work for the main thread, the one
    // terminateDeviceCntlr runs its loop on.
    return [method] {
        if (PgwDeviceCntlr* controller = PgwDeviceCntlr::existingDeviceCntlr())
            (controller->*method)();
    };
}

// Set by the first abort request of a session and cleared by openDS before the next one is
// enabled.
std::atomic<bool> PgwDeviceCntlr::sCancelRequestSent{false};

ShadingDataRef adoptShadingData(TW_HANDLE handle) {
    // A shared_ptr built with a deleter would call it for a null pointer too, so null becomes an
    // empty reference here.
    if (handle == nullptr)
        return nullptr;
    return ShadingDataRef(handle, [](TwHandleBlock* h) { twHandleDispose(h); });
}

// The smaller ratio decides, so both sides fit: 2000 x 1000 into 500 x 500 gives 0.25 and 0.5,
// hence 500 x 250.
PixelSize sizeForPreImg(int32_t width, int32_t height, PixelSize maxSize) {
    PixelSize size{width, height};
    // Sizes of zero or less come back as given, which also keeps the divisions below from dividing
    // by zero.
    if (width <= 0 || height <= 0 || maxSize.width <= 0 || maxSize.height <= 0)
        return size;
    const float factor = std::min(static_cast<float>(maxSize.width) / static_cast<float>(width),
                                  static_cast<float>(maxSize.height) / static_cast<float>(height));
    if (factor < 1.0f) {
        size.width = static_cast<int32_t>(static_cast<float>(width) * factor);
        size.height = static_cast<int32_t>(static_cast<float>(height) * factor);
    }
    // The casts above cut fractions off, so a thin page could vanish: 1024 x 1 into 256 x 256
    // scales to 256 x 0 and is raised to 256 x 1.
    size.width = std::max(size.width, 1);
    size.height = std::max(size.height, 1);
    return size;
}

// ---------------------------------------------------------------------------
// Life

PgwDeviceCntlr::PgwDeviceCntlr()
    : mTWAINHandler(std::make_unique<KD_TWAINHandler>(kAppManufacturer, kAppProductFamily, kAppProductName,
                                                      kAppVersionInfo, &DSM_Entry)) {
    // Set before the callback is registered, so that a message arriving at once already finds the
    // controller.
    sInstance = this;
    // Opens the manager: link state 30.
    mTWAINHandler->registerCallback(&TWAIN_ScanCallback, reinterpret_cast<uintptr_t>(this));
}

PgwDeviceCntlr::~PgwDeviceCntlr() {
    // Cleared first: from here on callbacks and queued work find no controller and do nothing.
    sInstance = nullptr;
    // A worker that has just cleared its flag may still hold the lock.
    { std::lock_guard wait(mRunningMemXferLck); }
    qx::foundation::RunLoop::main().cancelPerforms(this);
    // Released by hand because it is the first member declared and would otherwise be destroyed
    // last, after the records and locks that its calls may still involve.
    mTWAINHandler.reset();
}

PgwDeviceCntlr& PgwDeviceCntlr::sharedDeviceCntlr() {
    // Made without a lock, so the first call and terminateDeviceCntlr belong on the same thread.
    if (!sOwned)
        sOwned.reset(new PgwDeviceCntlr());
    return *sOwned;
}

PgwDeviceCntlr* PgwDeviceCntlr::existingDeviceCntlr() {
    return sInstance;
}

void PgwDeviceCntlr::terminateDeviceCntlr() {
    if (!sOwned)
        return;
    // The worker's last steps run on this thread; let them through.
    while (sOwned->isRunningMemXfer())
        qx::foundation::RunLoop::main().runOnce(0.01);
    sOwned.reset();
}

void PgwDeviceCntlr::setHost(std::shared_ptr<DeviceCntlrHost> host) {
    mHost = std::move(host);
}

void PgwDeviceCntlr::setAgentLink(std::shared_ptr<AgentLink> link) {
    mAgentLink = std::move(link);
}

std::shared_ptr<InputModel> PgwDeviceCntlr::curInputModel() const {
    std::lock_guard lock(mModelLock);
    // Hands out a shared reference, so a caller can go on using the model after another one has
    // been set.
    return mCurInputModel;
}

void PgwDeviceCntlr::setCurInputModel(std::shared_ptr<InputModel> model) {
    std::lock_guard lock(mModelLock);
    mCurInputModel = std::move(model);
}

ShadingDataRef PgwDeviceCntlr::shadingData() const {
    std::lock_guard lock(mModelLock);
    return mShadingData;
}

void PgwDeviceCntlr::setShadingData(ShadingDataRef data) {
    ShadingDataRef old;
    {
        std::lock_guard lock(mModelLock);
        // The old reference is moved out and dropped after the lock is gone, so the handle's
        // release does not run under mModelLock.
        old = std::exchange(mShadingData, std::move(data));
    }
}

uint16_t PgwDeviceCntlr::getStatusCC() {
    mDSStatus = TW_STATUS{};
    // 0xFFFF stands for a status that could not be read at all, as opposed to a condition code
    // from the source.
    if (mTWAINHandler->getDSStatus(&mDSStatus) != TWRC_SUCCESS)
        return 0xFFFF;
    return mDSStatus.ConditionCode;
}

int32_t PgwDeviceCntlr::closeDSForAppQuit() {
    // Closes and nothing more: no shading data is fetched and waiting writers are not told.
    return mTWAINHandler->closeDS();
}

void PgwDeviceCntlr::setIsRunningMemXfer(bool value) {
    // Readers use the atomic without this lock. It is there for the destructor, which takes it to
    // wait until a worker has left this method.
    std::lock_guard lock(mRunningMemXferLck);
    mIsRunningMemXfer = value;
}

void PgwDeviceCntlr::setIsScanCancel(bool value) {
    std::lock_guard lock(mScanCancelLck);
    mIsScanCancel = value;
    // Withdrawing a cancel also rearms waitForSessionEnd, because a new scan begins here.
    if (!value)
        mIsFinishMSGReset = false;
}

void PgwDeviceCntlr::setIsFinishMSGReset(bool value) {
    {
        // The flag changes under the waiters' lock; otherwise a waiter that has just tested it and
        // is about to sleep could miss the notification.
        std::lock_guard lock(mSessionLock);
        mIsFinishMSGReset = value;
    }
    if (value)
        mSessionEnded.notify_all();
}

void PgwDeviceCntlr::markSessionEnded() {
    setIsFinishMSGReset(true);
}

bool PgwDeviceCntlr::waitForSessionEnd(double seconds) {
    std::unique_lock lock(mSessionLock);
    // The predicate covers a session that ended before the wait began as well as spurious
    // wake-ups. After a timeout its last value is returned.
    return mSessionEnded.wait_for(lock, std::chrono::duration<double>(seconds),
                                  [this] { return mIsFinishMSGReset.load(); });
}

// ---------------------------------------------------------------------------
// Opening and closing

int32_t PgwDeviceCntlr::findDSAndOpenDS() {
    // The agent's button is off during the search and comes back on below for success and failure
    // alike.
    if (mAgentLink)
        mAgentLink->sendChangeValidWatchingDeviceBtn(false);
    int32_t rc = mTWAINHandler->getFirst();
    if (rc != TWRC_SUCCESS) {
        // Whatever getFirst failed with is reported as an empty list. A failure of getNext or
        // openDS further down is passed on as it is.
        rc = TWRC_ENDOFLIST;
    } else {
        for (;;) {
            if (KD_TWAINCommon::isKDDS_Identity(mTWAINHandler->sourceIdentity())) {
                rc = mTWAINHandler->openDS();
                break;
            }
            rc = mTWAINHandler->getNext();
            // Anything but a next identity ends the search, so the same
            // identity is never tested twice.
            if (rc != TWRC_SUCCESS)
                break;
        }
    }
    if (mAgentLink)
        mAgentLink->sendChangeValidWatchingDeviceBtn(true);
    return rc;
}

const char* PgwDeviceCntlr::messageKeyForOpenFailure(int32_t failureCode) {
    switch (failureCode) {
    case kOpenSourceNotUsable:
        return "Err_NotUseScannerDriver";
    case kOpenNoModelOrSetFailed:
        return "Err_DriverSetFault";
    case TWRC_ENDOFLIST:
        return "Err_NotFoundScannerDriver";
    // Takes in kOpenSourceNotLoaded and the return codes of a failed dialog other than
    // TWRC_ENDOFLIST.
    default:
        return "Err_NotLoadScannerDriver";
    }
}

PanelArgs errorPanelArgs(const char* messageKey, bool isUseKdAlert) {
    PanelArgs args;
    args.title = "Error";
    args.message = messageKey;
    args.button1 = "OK";
    args.style = KD_Message::kStyleCritical;
    args.defaultButton = 0;
    args.useKdAlert = isUseKdAlert;
    return args;
}

void PgwDeviceCntlr::showOpenFailure(int32_t failureCode, bool isUseKdAlert) {
    KD_Message::performShowPanelOnMainThread(
        errorPanelArgs(messageKeyForOpenFailure(failureCode), isUseKdAlert), true);
}

bool PgwDeviceCntlr::openDS(std::shared_ptr<InputModel> model, bool isOpenScnPanel, bool isUseKdAlert) {
    setIsOpenScnPanel(isOpenScnPanel);
    int32_t failure = 0;
    const int32_t found = findDSAndOpenDS();
    if (found != TWRC_SUCCESS) {
        // Read before closeDS, because a condition code describes the latest failed operation.
        // TWCC_NODS gives -2 and the text "Err_NotLoadScannerDriver"; another code normally gives
        // -3 and "Err_NotUseScannerDriver".
        const uint16_t cc = getStatusCC();
        failure =
            (cc == TWCC_NODS || found == kOpenSourceNotLoaded) ? kOpenSourceNotLoaded : kOpenSourceNotUsable;
        mTWAINHandler->closeDS();
    } else if (!model) {
        mTWAINHandler->closeDS();
        failure = kOpenNoModelOrSetFailed;
    } else {
        // Must come before setCCAPsValues, which takes its values from the current model and not
        // from a parameter.
        setCurInputModel(model);
        uint16_t firstFailure = 0;
        if (!setCCAPsValues(&firstFailure)) {
            mTWAINHandler->closeDS();
            failure = kOpenNoModelOrSetFailed;
        }
    }
    if (failure == 0) {
        if (mHost)
            mHost->setIsInvalidScanCancelOnMain(false);
        // Session flags are reset before enabling, since the source may call back as soon as it is
        // enabled. A leftover end flag would let waitForSessionEnd return true for the previous
        // scan.
        sCancelRequestSent = false;
        setIsScanCancel(false);
        setIsFinishMSGReset(false);
        setIsRunningMemXfer(false);

        if (isOpenScnPanel) {
            // On success the source stays open behind its dialog, and closeRequest or closeOK ends
            // the session later. On failure it is closed at once and an error panel follows.
            const int32_t rc = mTWAINHandler->enableDSUIOnly(&mUserInterface);
            if (rc == TWRC_SUCCESS)
                return true;
            mTWAINHandler->disableDS(nullptr);
            mTWAINHandler->closeDS();
            failure = rc;
        } else {
            // Gives the source the data kept from an earlier session. It has to be open by now and
            // should have the data before scanning starts.
            setShadingDataOnPassThru();
            const int32_t rc = mTWAINHandler->enableDS(&mUserInterface);
            // A cancel that came in while the source was being enabled ends the job whatever the
            // result was; without one, only a failed enable does.
            if (mHost && mHost->isScnCancelOnMain()) {
                mHost->scanCancelOnMainFromDeviveCntlr();
                MainThread::performAndWait([this] { mHost->setAppState(kAppStateScanEnded); });
            } else if (rc != TWRC_SUCCESS && mHost) {
                mHost->setAppState(kAppStateScanEnded);
            }
            if (rc != TWRC_SUCCESS) {
                // The job state tells of the failure; no panel.
                mTWAINHandler->disableDS(nullptr);
                // Fetched between disabling and closing, as a pass-through request needs an open
                // source.
                getShadingDataOnPassThru();
                mTWAINHandler->closeDS();
                markSessionEnded();
            }
            return true;
        }
    }
    showOpenFailure(failure, isUseKdAlert);
    return false;
}

void PgwDeviceCntlr::closeRequest() {
    // Read once, so the whole method treats the session as the same kind even if the flag changes
    // meanwhile.
    const bool dialog = isOpenScnPanel();
    // With a worker running, the job state is left to it; a dialog has no job state to end.
    if (!isRunningMemXfer() && mHost && !dialog && mHost->isExeScningState())
        mHost->setAppState(kAppStateScanEnded);
    mTWAINHandler->disableDS(nullptr);
    if (dialog)
        qx::foundation::NotificationCenter::defaultCenter().post(kTerminateUINotification);
    else
        getShadingDataOnPassThru();
    mTWAINHandler->closeDS();
    // A running worker ends the session itself when its next request fails;
    // without one nobody else would, and writers waiting for it would hang.
    if (!isRunningMemXfer())
        markSessionEnded();
}

void PgwDeviceCntlr::closeOK() {
    mTWAINHandler->disableDS(nullptr);
    if (isOpenScnPanel()) {
        uint16_t firstFailure = 0;
        auto& center = qx::foundation::NotificationCenter::defaultCenter();
        // The settings are read after the dialog is disabled but before the source is closed. If
        // that fails, an error panel takes the place of the OK notification, while the terminate
        // notification goes out either way.
        if (getCCAPsValues(&firstFailure)) {
            center.post(kCloseDSOkNotification);
        } else {
            KD_Message::performShowPanelOnMainThread(errorPanelArgs("Err_NotGetSetting", true), false);
        }
        center.post(kTerminateUINotification);
    } else {
        getShadingDataOnPassThru();
    }
    mTWAINHandler->closeDS();
    if (!isRunningMemXfer())
        markSessionEnded();
}

// ---------------------------------------------------------------------------
// Pass-through requests

// A pass-through request of `code` with its data, zero-filled otherwise.
int32_t PgwDeviceCntlr::passThruCommand(TW_UINT32 code, void* data, TW_UINT32 dataBytes) {
    TW_PASSTHRU record{};
    // Points at this call's own copy of the code, so the record must not be used after the method
    // returns.
    record.pCommand = &code;
    record.CommandBytes = sizeof code;
    record.Direction = 0;
    record.pData = data;
    record.DataBytes = dataBytes;
    return mTWAINHandler->passThru(&record);
}

void PgwDeviceCntlr::sendCancelToDS() {
    // The atomic exchange lets one caller through per session, even if two threads ask at the same
    // moment.
    if (sCancelRequestSent.exchange(true))
        return;
    passThruCommand(kPassThruAbortRequest, nullptr, 0);
}

uint32_t PgwDeviceCntlr::getDeviceBtnStatus() {
    uint32_t status = 0;
    // A failed request and a status of 0 look the same to the caller. getShadingDataOnPassThru
    // therefore sends the request itself and checks the return code.
    return passThruCommand(kPassThruGetButtonStatus, &status, sizeof status) == TWRC_SUCCESS ? status : 0;
}

tagDeviceInfo PgwDeviceCntlr::getDeviceInfo() {
    tagDeviceInfo info{};
    if (passThruCommand(kPassThruGetDeviceInfo, &info, sizeof info) != TWRC_SUCCESS)
        info = tagDeviceInfo{};
    return info;
}

void PgwDeviceCntlr::resetRollerCount(uint32_t code) {
    passThruCommand(code, nullptr, 0);
}

// 'GtBS' first: a source that no longer answers keeps no shading data.
void PgwDeviceCntlr::getShadingDataOnPassThru() {
    uint32_t status = 0;
    if (passThruCommand(kPassThruGetButtonStatus, &status, sizeof status) != TWRC_SUCCESS) {
        setShadingData(nullptr);
        return;
    }
    // Stays null if the source supplies nothing, and the kept data is then replaced by none. A
    // handle that does arrive is owned from here on and disposed of with its last reference.
    TW_HANDLE slot = nullptr;
    passThruCommand(kPassThruGetShadingData, &slot, sizeof slot);
    setShadingData(adoptShadingData(slot));
}

int32_t PgwDeviceCntlr::setShadingDataOnPassThru() {
    // This local reference keeps the handle alive during the request, even if setShadingData
    // replaces the member meanwhile.
    const ShadingDataRef kept = shadingData();
    return passThruCommand(kPassThruSetShadingData, kept.get(), sizeof(TW_HANDLE));
}

// ---------------------------------------------------------------------------
// Callbacks

void PgwDeviceCntlr::deviceEvent() {
    // Job states belong to scans, so events during the source's dialog are ignored, as are those
    // after a cancel.
    if (!mHost || isOpenScnPanel() || mHost->isScnCancelOnMain())
        return;
    TW_DEVICEEVENT event{};
    if (mTWAINHandler->getDeviceEvent(&event) != TWRC_SUCCESS)
        return;
    if (event.Event == DeviceEventScanStart)
        mHost->setAppState(kAppStateScanning);
    else if (event.Event == DeviceEventScanReady)
        mHost->scanReadyByTwainCB();
}

// The source sets the idle event only while this callback runs and takes the
// abort request only then, so both happen here, on the callback's thread.
void PgwDeviceCntlr::handleDeviceEventInCallback() {
    TW_DEVICEEVENT event{};
    const int32_t rc = mTWAINHandler->getDeviceEvent(&event);
    if (rc == TWRC_SUCCESS && event.Event == DeviceEventIdle) {
        // Own reference: pumping a user event below can run other code, and the host must outlive
        // that.
        std::shared_ptr<DeviceCntlrHost> host = mHost;
        bool cancel = isScanCancel();
        if (host) {
            // Gives a waiting click on Cancel the chance to be handled before the host is asked
            // about it on the next line.
            host->pumpOneUserEvent(0.1);
            cancel = cancel || host->isScnCancelOnMain();
        }
        if (cancel)
            sendCancelToDS();
        return;
    }
    // Waits, so the source's callback is still running while the main thread asks for the event.
    MainThread::performAndWait([this] { deviceEvent(); });
}

void PgwDeviceCntlr::dispatchCallback(TW_UINT16 msg) {
    switch (msg) {
    case MSG_XFERREADY:
        // The host hears of the page before the callback returns, but the transfer is queued, so
        // that xferReady does not run inside the source's own callback.
        MainThread::performAndWait([this] {
            if (mHost)
                mHost->scanReadyByTwainCB();
        });
        MainThread::performLater(onInstance(&PgwDeviceCntlr::xferReady));
        break;
    case MSG_CLOSEDSREQ:
        // Queued for the same reason: disabling and closing the source from within its callback
        // would pull it away beneath its own call.
        MainThread::performLater(onInstance(&PgwDeviceCntlr::closeRequest));
        break;
    case MSG_CLOSEDSOK:
        MainThread::performLater(onInstance(&PgwDeviceCntlr::closeOK));
        break;
    case MSG_DEVICEEVENT:
        handleDeviceEventInCallback();
        break;
    default:
        break;
    }
}

TW_UINT16 TWAIN_ScanCallback(TW_IDENTITY*, TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16 msg, TW_MEMREF) {
    // Looks the controller up instead of using the pointer given at registration, so a message
    // after its release is merely answered with success.
    if (PgwDeviceCntlr* controller = PgwDeviceCntlr::existingDeviceCntlr()) {
        try {
            controller->dispatchCallback(msg);
        } catch (...) {
            // Nothing crosses back into the source.
        }
    }
    return TWRC_SUCCESS;
}

} // namespace pgw
