// The scan session of the scanner's data source: the device from open to
// close, the enable and disable steps, starting the device for each sheet,
// waiting for pages while the window and the scanner button stay alive,
// reading rows, and finishing and recovering a scan.
#include "AccessFunctions.h"
#include "Alerts.h"
#include "BundleResources.h"
#include "ClientApp.h"
#include "GeneralCapabilities.h"
#include "KdiCapabilities.h"
#include "KelvQXDS.h"
#include "PageBitmap.h"
#include "ScanAlert.h"
#include "device/CKelvQX.h"
#include "device/DeviceError.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "frame/Img.h"

#include <algorithm>
#include <cstring>

namespace qxds {

using qx::foundation::RunLoop;
using qx::foundation::RunLoopMode;
using qx::foundation::Value;

namespace {

// The waits keep the window alive this often.
constexpr double kPageTimerInterval = 0.3;
constexpr double kReadTimerInterval = 1.0;

// Scan panel states: bit 0 start, bit 1 stop, 0x10000 the scanning text.
constexpr uint32_t kPanelScanningBothButtons = 0x10003;
constexpr uint32_t kPanelScanning = 0x10002;
constexpr uint32_t kPanelWaiting = 3;
constexpr uint32_t kPanelIdle = 0;
// A status read back from the panel, not one of the states above that are set on it.
constexpr int32_t kPanelStopPressed = 2;
// The stop key of the operation panel ends a scan while the scan panel is up.
constexpr uint32_t kStopKeyMask = 0x8000;
// Apart from the stop bit, so start and stop can be told from one status word.
constexpr uint32_t kStartKeyBits = 0x0fff;

// The scanner's limits page gives the length in 1/10 mm.
constexpr uint32_t kLengthNumerator = 6;
constexpr uint32_t kLengthDenominator = 127;

// White in a memory-transfer row of every pixel type: the pixel flavour is
// always "chocolate", so set bits of black-and-white rows and full levels of
// gray and colour rows are white.
constexpr uint8_t kWhiteRowByte = 0xff;
// No scan that waits for the scanner's button to be let go should hang the
// host when the button never reads 0.
constexpr int kMaxButtonPolls = 1000;

constexpr std::string_view kApplicationWillTerminateNotification = "ApplicationWillTerminateNotification";
constexpr std::string_view kDestroyImageRequestNotification = "DestroyImageRequestNotification";

// A repeating timer in the common modes for the length of one wait.
class IdleTimer {
public:
    // The callback keeps a plain pointer, so the source must outlive the timer. The first call
    // comes after one interval, not at once.
    IdleTimer(double interval, CKelvQXDS* source)
        : mTimer(RunLoop::current().addTimer(interval, interval, RunLoopMode::Common,
                                             [source](qx::foundation::Timer&) { source->Idle(); })) {}
    // Ends the calls with the scope; otherwise the run loop could go on calling Idle after the
    // wait.
    ~IdleTimer() {
        if (mTimer)
            mTimer->invalidate();
    }
    // A copy would share the timer, and the first of the two to go would stop it for both.
    IdleTimer(const IdleTimer&) = delete;
    IdleTimer& operator=(const IdleTimer&) = delete;
    // False when the run loop gave no timer; ScanPage and ReadImage then fail with code 2 before
    // touching the device.
    bool Ok() const { return mTimer != nullptr; }

private:
    qx::foundation::TimerRef mTimer;
};

// The driver could not make its device object for the listed scanner.
constexpr uint32_t kDeviceNotMade = 2;

// The value is cleared first, so a read that fails without writing leaves 0 and not an old value.
uint32_t ReadWord(CKelvQX* device, const char* key, uint32_t* value) {
    *value = 0;
    return device->GetStatus(key, value);
}

} // namespace

// --- device from open to close ---------------------------------------------

bool CKelvQXDS::SetupScanner() {
    mPendingImages = 0;
    mRemainingImages = 0;
    // The reason is stored before each step that can fail, so a plain false still leaves the cause
    // in mOpenError, where OpenDS picks it up for its alert.
    mOpenError = DeviceError::kNotFound;
    std::unique_ptr<ScannerList> list = CDocUSBScanner::CreateScannerList(MakeScannerRequest());
    if (!list || list->empty())
        return false;
    mOpenError = kDeviceNotMade;
    // The constructor may throw; this turns that into kDeviceNotMade instead of letting it reach
    // the host.
    try {
        mDevice = std::make_unique<CKelvQX>(list->front());
    } catch (...) {
        mDevice.reset();
    }
    // Released after the device is made, because the device is built from the list's first entry.
    CDocUSBScanner::ReleaseScannerList(std::move(list));
    if (!mDevice)
        return false;

    // The orientation data ship with the module.
    std::string folder = BundleResourcePath("QXPaperSize", "plist");
    // The path of a known resource gives the folder: "/a/b/QXPaperSize.plist" becomes "/a/b/",
    // with the slash kept.
    if (const size_t slash = folder.rfind('/'); slash != std::string::npos)
        folder.resize(slash + 1);
    mDevice->SetOcrPath(folder.c_str());

    mOpenError = mDevice->OpenSession();
    if (mOpenError != 0) {
        mDevice.reset();
        return false;
    }
    uint32_t maxLength = 0;
    uint32_t maxWidth = 0;
    // The limits are read between StartScan and FinishScan. The null block means that no scan
    // settings are passed.
    mOpenError = mDevice->StartScan(nullptr);
    if (mOpenError == 0)
        mOpenError = ReadWord(mDevice.get(), "MaxScanLength", &maxLength);
    if (mOpenError == 0)
        mOpenError = ReadWord(mDevice.get(), "MaxScanWidth", &maxWidth);
    // FinishScan runs even if a step before it failed, to close what StartScan began. Its own code
    // counts when there was no earlier error, so the first cause is the one reported.
    if (const uint32_t finished = mDevice->FinishScan(); mOpenError == 0)
        mOpenError = finished;
    // The session is open by now, so it has to be closed before the device object goes. After a
    // failed OpenSession the object is just dropped.
    if (mOpenError != 0) {
        mDevice->CloseSession();
        mDevice.reset();
        return false;
    }
    // Integer arithmetic, multiplied first to lose less: 1000 gives 6000 / 127 = 47, while
    // dividing first would give 42.
    const float height = static_cast<float>(maxLength * kLengthNumerator / kLengthDenominator);
    if (CCapability* physical = mCapPool->GetCapability(ICAP_PHYSICALHEIGHT)) {
        // The default is written as well as the current value, so a later reset of the capability
        // returns to this scanner's length.
        physical->WriteValue(height, kCapDefault);
        physical->WriteValue(height, kCapCurrent);
    }
    SetCapFloatValue(mCapPool.get(), ICAP_PHYSICALWIDTH, static_cast<float>(maxWidth));
    return true;
}

// Can be called without a device or a second time: the window parts are put away and the rest is
// skipped.
void CKelvQXDS::TerminateScanner() {
    WithWindow([](IDSWindow& w) {
        w.setShield(false);
        w.hideProgressWindow();
        w.hideScanPanel();
    });
    if (!mDevice)
        return;
    // FinishScan is paired with a StartScan that succeeded. The button wait ends at a reading of
    // 0, at a failed read or after kMaxButtonPolls reads.
    if (mDevice->StartScan(nullptr) == 0) {
        // A held button is let go before the session ends.
        for (int i = 0; i < kMaxButtonPolls; ++i) {
            uint32_t keys = 0;
            if (ReadWord(mDevice.get(), "OperationpanelEZKeyStatus", &keys) != 0 || keys == 0)
                break;
        }
        mDevice->FinishScan();
    }
    mDevice->CloseSession();
    mDevice.reset();
}

TW_UINT16 CKelvQXDS::OpenDS(TW_IDENTITY* origin, TW_MEMREF data) {
    // Cleared before the base open, so a value other than 0 afterwards comes from this attempt and
    // not an earlier one.
    mOpenError = 0;
    const TW_UINT16 rc = CDataSource::OpenDS(origin, data);
    mNextXferTimer.reset();
    mRollerAlertDue = 1;
    mScanMode = 0;
    mDeviceEvent = DeviceEventNone;
    if (rc != TWRC_SUCCESS && mOpenError != 0) {
        // The scanner's own alert says why it cannot be opened; the failure
        // stays the open's.
        const TW_UINT16 condition = mConditionCode;
        SessionAlert(mOpenError);
        mConditionCode = condition;
    }
    if (rc == TWRC_SUCCESS) {
        int32_t version = 0;
        TwHandleOwner snapshot(mCapPool->Flatten(&version));
        // Declared after the owner, so it is destroyed first and the handle is unlocked before its
        // owner goes.
        const TwHandleLock locked(snapshot.get());
        mOpenSnapshot = locked.bytes() != nullptr
                            ? qx::foundation::Bytes(locked.bytes(), locked.bytes() + locked.size())
                            : qx::foundation::Bytes();
    }
    return rc;
}

TW_UINT16 CKelvQXDS::CloseDS(TW_IDENTITY* origin, TW_MEMREF data) {
    // Timer and delayed requests are stopped before the base closes, so that neither reaches a
    // source already closed.
    InvalidateNextTransferTimer();
    mNullWindow.cancelDelayedRequests();
    mRollerAlertDue = 0;
    mOpenSnapshot.clear();
    return CDataSource::CloseDS(origin, data);
}

// Called from both enable paths. Without a handler it does nothing, and the source then does not
// hear these two notifications.
void CKelvQXDS::RegisterSessionNotifications() {
    if (!mNotificationHandler)
        return;
    using Member = ComKelvarDevicesQxT72DataSourceNotificationHandler::Member;
    mNotificationHandler->addNotificationHandler(
        static_cast<Member>(&CKelvQXDS::HandleApplicationWillTerminate),
        kApplicationWillTerminateNotification);
    mNotificationHandler->addNotificationHandler(static_cast<Member>(&CKelvQXDS::HandleDestroyImageRequest),
                                                 kDestroyImageRequestNotification);
}

TW_UINT16 CKelvQXDS::HandleApplicationWillTerminate(const Value&) {
    // Walks the session down one step at a time: from 4 or 5, ResetPendingXfers leads to 2,
    // DisableDS is then tried, and CloseDS follows if that reached 1. Other states are left alone.
    if (mState == 2 || mState == 4 || mState == 5) {
        if (mState != 2) {
            // A record of its own is needed, because ResetPendingXfers writes the count through
            // the pointer.
            TW_PENDINGXFERS pending{};
            ResetPendingXfers(nullptr, &pending);
        }
        DisableDS(nullptr, nullptr);
        if (mState == 1)
            CloseDS(nullptr, nullptr);
    }
    return TWRC_SUCCESS;
}

TW_UINT16 CKelvQXDS::HandleDestroyImageRequest(const Value&) {
    RecoverScan();
    return TWRC_SUCCESS;
}

TW_UINT16 CKelvQXDS::EnableDS(TW_IDENTITY* origin, TW_MEMREF data) {
    // A client must exist, as it is used below without another test.
    if (CClientApp::Current() == nullptr)
        return SetConditionCode(TWCC_SEQERROR, TWRC_FAILURE);
    const auto* ui = static_cast<const TW_USERINTERFACE*>(data);
    const bool showUI = ui != nullptr && ui->ShowUI != 0;
    // For this client a second enable with the window counts as done; going on would clear the
    // page counts of the running session.
    if (ClientID() == kClientImageCaptureTwain && showUI && mState >= 2 && mState <= 5)
        return TWRC_SUCCESS;
    CCapPool* pool = mCapPool.get();
    // With the settings window, blank skipping turns duplex on if it was off.
    if (pool != nullptr && showUI && GetCapSIntValue(pool, CCAP_KDI_BLANKSKIP) != 0 &&
        GetCapSIntValue(pool, CAP_DUPLEXENABLED) == 0)
        SetCapSIntValue(pool, CAP_DUPLEXENABLED, 1);
    if (pool != nullptr && !showUI && CClientApp::Current()->IsDisableDetectPageType())
        SetCapSIntValue(pool, CCAP_KDI_DETECTPAGETYPE, 0);
    // The roller alert and the capability check belong to the step out of state 1; an enable from
    // another state does not repeat them.
    if (mState == 1) {
        ShowRollerExchangeAlert();
        if (ui != nullptr)
            CheckCapabilities(showUI);
    }
    // Counts and events of an earlier session are cleared before the base enable goes on.
    mScanMode = 0;
    mPendingImages = 0;
    mRemainingImages = 0;
    mDeviceEvent = DeviceEventNone;
    RegisterSessionNotifications();
    return CDataSource::EnableDS(origin, data);
}

TW_UINT16 CKelvQXDS::EnableDSUIOnly(TW_IDENTITY* origin, TW_MEMREF data) {
    // Without a record the request still opens the settings window.
    if (mState == 1)
        ShowRollerExchangeAlert();
    // A missing record counts as a request with the window, for the reason given above.
    if (mState == 1)
        CheckCapabilities(data == nullptr || static_cast<const TW_USERINTERFACE*>(data)->ShowUI != 0);
    RegisterSessionNotifications();
    return CDataSource::EnableDSUIOnly(origin, data);
}

TW_UINT16 CKelvQXDS::DisableDS(TW_IDENTITY* origin, TW_MEMREF data) {
    const TW_UINT16 rc = CDataSource::DisableDS(origin, data);
    if (rc == TWRC_SUCCESS)
        mNullWindow.cancelDelayedRequests();
    // The snapshot taken at the open is replaced by the values at the disable. If the new one
    // cannot be locked, the old snapshot is kept; OpenDS would store an empty one instead.
    if (rc == TWRC_SUCCESS && mCapPool) {
        int32_t version = 0;
        TwHandleOwner snapshot(mCapPool->Flatten(&version));
        const TwHandleLock locked(snapshot.get());
        if (locked.bytes() != nullptr)
            mOpenSnapshot.assign(locked.bytes(), locked.bytes() + locked.size());
    }
    return rc;
}

// On success the record behind data is written, so data must be valid even though origin may be
// null.
TW_UINT16 CKelvQXDS::ResetPendingXfers(TW_IDENTITY* origin, TW_MEMREF data) {
    const bool timerScheduled =
        mNextXferTimer && RunLoop::current().containsTimer(mNextXferTimer, RunLoopMode::Common);
    // A next transfer that is scheduled but has not begun puts the state back to 4. This must
    // happen before the timer is removed and the base looks at the state.
    if (mState == 5 && timerScheduled)
        mState = 4;
    if (mState != 5 || mNextXferTimer)
        InvalidateNextTransferTimer();
    const TW_UINT16 rc = CDataSource::ResetPendingXfers(origin, data);
    // A device still at work is aborted first; RecoverScan then completes and finishes the scan
    // and puts the window parts away.
    if (rc == TWRC_SUCCESS && mDevice && mDevice->GetState() > 1) {
        mDevice->AbortScan();
        RecoverScan();
    }
    if (rc == TWRC_SUCCESS) {
        mXferReady = 0;
        mState = 2;
        static_cast<TW_PENDINGXFERS*>(data)->Count = 0;
        mDeviceEvent = DeviceEventNone;
    }
    return rc;
}

// A source without a window sends the request through mNullWindow. DisableDS and CloseDS cancel
// such requests if they are still delayed.
void CKelvQXDS::RequestClose() {
    if (IDSWindow* window = UIController())
        window->closeRequest(false);
    else
        mNullWindow.closeRequest(false);
}

// Dropping the reference alone could leave the timer in the run loop, so it is invalidated first.
// A repeated call does nothing.
void CKelvQXDS::InvalidateNextTransferTimer() {
    if (mNextXferTimer) {
        mNextXferTimer->invalidate();
        mNextXferTimer.reset();
    }
}

TW_UINT16 CKelvQXDS::CreateUserInterface() {
    const DSWindowFactory factory = LookupDSWindowClass(kDSWindowClassName);
    // Without a window of its own the source scans all the same: a host
    // without a display still gets its pages.
    if (factory == nullptr)
        return TWRC_SUCCESS;
    // An unavailable window is turned into success and the old condition code is put back. Success
    // therefore does not promise a window, and callers must still allow for UIController() being
    // null.
    const TW_UINT16 condition = mConditionCode;
    bool unavailable = false;
    const TW_UINT16 rc = MakeWindow(factory, false, &unavailable);
    if (rc != TWRC_SUCCESS && unavailable) {
        mConditionCode = condition;
        return TWRC_SUCCESS;
    }
    return rc;
}

// --- session helpers -----------------------------------------------------------

bool CKelvQXDS::BackgroundOnly() const {
    // With no current client the answer is false.
    const CClientApp* client = CClientApp::Current();
    return client != nullptr && client->IsBackgroundOnly();
}

// Off for background-only clients, as this mode puts a question to the user after a feed error.
bool CKelvQXDS::ContinueMode() const {
    return GetCapSIntValue(mCapPool.get(), CCAP_KDI_FEEDER_JAMLESS) != 0 && !BackgroundOnly();
}

bool CKelvQXDS::ManualFeedOn() const {
    return !BackgroundOnly() && GetCapSIntValue(mCapPool.get(), CCAP_KDI_MANUALFEED) != 0;
}

// A count of -1 asks for as many pages as there are. The cast makes a stored 65535 read the same.
bool CKelvQXDS::AutomaticBatch() const {
    CCapPool* pool = mCapPool.get();
    return (GetCapSIntValue(pool, CAP_AUTOFEED) != 0 || GetCapSIntValue(pool, CAP_AUTOSCAN) != 0) &&
           static_cast<int16_t>(GetCapSIntValue(pool, CAP_XFERCOUNT)) == -1;
}

int32_t CKelvQXDS::WantedCount() const {
    const int32_t count = static_cast<int16_t>(GetCapSIntValue(mCapPool.get(), CAP_XFERCOUNT));
    // With a count of 5 and 2 pages transferred, 3 are left, and it does not fall below 0. A count
    // of -1 or 0 is passed through as it is.
    return count > 0 ? std::max(0, count - mPagesTransferred) : count;
}

int32_t CKelvQXDS::ImagesPerSheet() const {
    return GetCapSIntValue(mCapPool.get(), CAP_DUPLEXENABLED) != 0 ? 2 : 1;
}

// Looks at the device's own block rather than mScanParam, and is false once the end of the batch
// has been seen.
bool CKelvQXDS::DeviceBatchRunning() const {
    return mDevice && mDevice->ScanParam().continuousFeed != 0 && !mDevice->BatchEndSeen();
}

// Faults are posted as a notification before the alert is shown. Success, an empty feeder at the
// end and a cancel are not posted but still go to ShowAlert, whose answer is returned.
TW_UINT16 CKelvQXDS::SessionAlert(uint32_t code) {
    if (code != 0 && code != DeviceError::kFeederEmptyEnd && code != DeviceError::kCancelled) {
        const SAlertText alert = MakeErrorAlert(code);
        std::string text = alert.message;
        // Message and info are joined with one space, or the info stands alone if there is no
        // message.
        if (!alert.info.empty())
            text += text.empty() ? alert.info : " " + alert.info;
        qx::foundation::NotificationCenter::defaultCenter().post(
            kScanAlertNotification, {},
            qx::foundation::makeDictionary({{"Code", Value(code)}, {"Text", Value(std::move(text))}}));
    }
    return ShowAlert(code);
}

int32_t CKelvQXDS::ContinueAlert(uint32_t code) {
    const int32_t answer = ShowContinueModeAlert(code);
    // Answer 0 keeps the pages the device holds. With images pending, the next PrepareScan returns
    // at once without feeding, and mode 6 makes it skip the final filter.
    if (answer == 0) {
        // The held pages come first: one sheet's sides.
        mScanMode = 6;
        mPendingImages = ImagesPerSheet();
        mRemainingImages = static_cast<uint32_t>(ImagesPerSheet());
    } else {
        mPendingImages = 0;
    }
    return answer;
}

uint32_t CKelvQXDS::RestartDevice() {
    // StartScan gets a copy because it may change the block. The stored block is replaced after a
    // successful start, so a failure leaves the last good one for another try.
    tagScanParam p = mScanParam;
    const uint32_t code = mDevice ? mDevice->StartScan(&p) : DeviceError::kNotFound;
    if (code == 0)
        mScanParam = p;
    return code;
}

// --- one sheet --------------------------------------------------------------------

TW_UINT16 CKelvQXDS::PrepareScan() {
    // The stop flag is cleared here and set again by the paths that end the scan, such as a failed
    // sheet whose alert is not answered with success.
    mStopFlag = 0;
    CCapPool* pool = mCapPool.get();
    if (pool == nullptr || !mDevice)
        return SetConditionCode(TWCC_OPERATIONERROR, TWRC_FAILURE);
    const bool manualFeed = ManualFeedOn();
    const bool continueMode = ContinueMode();
    const bool indicators = GetCapSIntValue(pool, CAP_INDICATORS) != 0;
    uint32_t error = 0;

    // The other side of a duplex sheet comes this way: one feed gave two images, so nothing is
    // started for the second.
    if (mPendingImages > 0) {
        // The page is already read.
        if (mRemainingImages > 0 && mScanMode != 1 && mScanMode != 6)
            ApplyFinalImageFilter();
        if (indicators)
            WithWindow([](IDSWindow& w) { w.resumeProgressWindow(); });
        return TWRC_SUCCESS;
    }

    const int32_t count = WantedCount();
    // ScanPage leaves the kind found on the last page in this capability. It goes back to colour
    // before the block is filled.
    if (GetCapSIntValue(pool, CCAP_KDI_DETECTPAGETYPE) != 0)
        SetCapUIntValue(pool, ICAP_PIXELTYPE, TWPT_RGB);
    // Cleared so that the size of the previous page is not taken for this one if the new page
    // gives no measurement.
    mMeasuredWidth = mMeasuredHeight = 0.0f;
    tagScanParam p{};
    FillScanParam(&p);

    mDevice->SetEzKeyAbort(0);
    // No panel in mode 1, nor in modes 2 and 5 while the settings window is shown. The key mask
    // set to 0 above stays then, so the stop key is armed just along with the panel.
    const bool withPanel = !(mScanMode == 1 || ((mScanMode == 2 || mScanMode == 5) && mShowUI));
    if (withPanel) {
        // A return of success may still leave no window; the scan then goes on without a panel.
        if (!UIController() && CreateUserInterface() != TWRC_SUCCESS)
            return TWRC_FAILURE;
        WithWindow([](IDSWindow& w) { w.updateScanPanel(kPanelScanningBothButtons); });
        mDevice->SetEzKeyAbort(kStopKeyMask);
        WithWindow([manualFeed](IDSWindow& w) { manualFeed ? w.showScanPanel() : w.hideScanPanel(); });
    }
    if (mScanMode != 1)
        AnnounceDeviceEvent(DeviceEventScanReady);
    WithWindow([indicators](IDSWindow& w) {
        w.setShield(true);
        if (indicators) {
            w.showProgressWindow();
            w.resumeProgressWindow();
        }
    });

    // The device's present error is kept and put back before the start, so what the status reads
    // below leave there does not count.
    const uint32_t savedError = mDevice->GetScannerError();
    // Waits for the scanner button to be let go. A failed read ends the wait and is treated as the
    // error of this sheet.
    for (int i = 0; i < kMaxButtonPolls; ++i) {
        uint32_t keys = 0;
        error = ReadWord(mDevice.get(), "OperationpanelEZKeyStatus", &keys);
        if (error != 0 || keys == 0)
            break;
    }
    uint32_t readyResult = 0;
    // Two cases look alike here: a failed read has its own code, while a good read without paper
    // gives 0 and becomes kNoPage.
    if (error == 0 && !IsDocumentReady(&readyResult))
        error = readyResult != 0 ? readyResult : DeviceError::kNoPage;
    if (error == 0) {
        mDevice->SetScannerError(savedError);
        error = mDevice->StartScan(&p);
        if (error == 0) {
            // Stored after the start and before the page is read: what ScanPage finds out about
            // the page is written to the local block.
            mScanParam = p;
            if (mScanMode != 1)
                AnnounceDeviceEvent(DeviceEventScanStart);
            const uint32_t page = ScanPage(&p);
            // The end of the batch is not an error at this point; the page counts as read.
            if (page != 0 && page != DeviceError::kEndOfBatch)
                error = page;
        }
    }
    if (error == 0) {
        // A duplex sheet gives two images, any other sheet one, whatever the count.
        mPendingImages = mScanParam.sides == 2 ? 2 : count > 1 || count == -1 ? 1 : 1;
        if (indicators)
            WithWindow([](IDSWindow& w) { w.resumeProgressWindow(); });
        return TWRC_SUCCESS;
    }

    // Errors.
    const bool feedError = error == DeviceError::kPaperJam || error == DeviceError::kCoverOpen ||
                           error == DeviceError::kDoubleFeed || error == DeviceError::kMediumNotPresent ||
                           error == DeviceError::kSkew || error == DeviceError::kEndOfBatch;
    // An answer other than 3 is final and is returned as the result. With 3 the error goes on to
    // the ordinary handling, where an end of batch is shown as a double feed.
    if (continueMode && feedError) {
        const int32_t answer = ContinueAlert(error);
        if (answer != 3)
            return static_cast<TW_UINT16>(answer);
        if (error == DeviceError::kEndOfBatch)
            error = DeviceError::kDoubleFeed;
    }
    // Missing paper is no fault with manual feeding: the panel waits for the user. The setting 3
    // also lets the scan start by itself once paper lies ready.
    if (manualFeed && (error == DeviceError::kMediumNotPresent || error == DeviceError::kNoPage)) {
        WithWindow([](IDSWindow& w) { w.updateScanPanel(kPanelWaiting); });
        const int32_t answer = WaitForUserAction(GetCapSIntValue(pool, CCAP_KDI_MANUALFEED) == 3);
        if (answer == 1) {
            SetConditionCode(TWCC_SUCCESS, TWRC_SUCCESS);
            WithWindow([](IDSWindow& w) { w.updateScanPanel(kPanelScanning); });
            // No page has been read yet on this return, and mPendingImages is still 0.
            return TWRC_CHECKSTATUS;
        }
        error = mPagesTransferred > 0 || answer == 3 ? 0 : DeviceError::kNoPage;
        mStopFlag = 1;
        WithWindow([](IDSWindow& w) { w.updateScanPanel(kPanelIdle); });
        return TWRC_CANCEL;
    }
    // Any answer but success ends the scan through the stop flag.
    const TW_UINT16 answer = SessionAlert(error);
    if (answer != TWRC_SUCCESS)
        mStopFlag = 1;
    return answer;
}

uint32_t CKelvQXDS::ScanPage(tagScanParam* param) {
    if (!mDevice)
        return DeviceError::kNotFound;
    uint32_t code;
    {
        // The device call holds this thread, and the timer runs Idle meanwhile, so a press of stop
        // can still abort. The inner scope ends the timer before the results are used.
        IdleTimer timer(kPageTimerInterval, this);
        if (!timer.Ok())
            return 2;
        code = mDevice->ScanPage(param);
    }
    // The end of a batch goes on like success so that the page's findings are stored, and the code
    // is still returned.
    if (code != 0 && code != DeviceError::kEndOfBatch)
        return code;
    CCapPool* pool = mCapPool.get();
    const bool autoResolution = GetCapSIntValue(pool, CCAP_KDI_AUTORESOLUTION) != 0;
    if (param != nullptr) {
        if (autoResolution || GetCapSIntValue(pool, CCAP_KDI_DETECTPAGESIZE) != 0 ||
            GetCapSIntValue(pool, CCAP_KDI_RECOGNIZE_DIRECTION) != 0) {
            // Pixels become 1/1200 inch: 2550 pixels at 300 dpi give 2550 * 1200 / 300 = 10200.
            // With automatic resolution the detected value has to be used. A divisor of 0 or less
            // leaves the size at 0.
            const int32_t divisor = autoResolution ? param->detectedResolution : param->resolution;
            if (divisor > 0) {
                mMeasuredWidth = static_cast<float>(param->pageWidth) * 1200.0f / static_cast<float>(divisor);
                mMeasuredHeight =
                    static_cast<float>(param->pageHeight) * 1200.0f / static_cast<float>(divisor);
            }
            // The capabilities take over the detected resolution of this page; RecoverScan sets
            // them back to the default.
            if (autoResolution && param->detectedResolution > 0) {
                SetCapFloatValue(pool, ICAP_XRESOLUTION, static_cast<float>(param->detectedResolution));
                SetCapFloatValue(pool, ICAP_YRESOLUTION, static_cast<float>(param->detectedResolution));
            }
        }
        if (GetCapSIntValue(pool, CCAP_KDI_DETECTPAGETYPE) != 0) {
            const int32_t kind = param->pageColorKind;
            SetCapUIntValue(pool, ICAP_PIXELTYPE, kind == 0 ? TWPT_BW : kind == 1 ? TWPT_GRAY : TWPT_RGB);
        }
    }
    return code;
}

// Runs from the timers and wait loops. A stop on the scan panel or a cancel in the progress window
// aborts the device; the idle event is announced even without a window.
void CKelvQXDS::Idle() {
    if (IDSWindow* w = UIController()) {
        if (w->isScanPanelVisible()) {
            w->idleScanPanel();
            if (w->scanPanelStatus() == kPanelStopPressed && mDevice)
                mDevice->AbortScan();
        }
        if (w->idleProgress() && mDevice)
            mDevice->AbortScan();
    }
    AnnounceIdleEvent();
}

// The row count is read as the number wanted and written as the number delivered, on success
// alone. The buffer must hold all the rows asked for, since the white fill may write every one.
TW_UINT16 CKelvQXDS::ReadImage(uint8_t* buffer, uint32_t bytesPerRow, uint32_t* rows) {
    Idle();
    uint32_t code;
    uint32_t lines = rows != nullptr ? *rows : 0;
    {
        IdleTimer timer(kReadTimerInterval, this);
        code = !timer.Ok() ? 2
               : mDevice   ? mDevice->ReadLines(buffer, bytesPerRow, lines)
                           : DeviceError::kNotFound;
    }
    if (code == 0 && lines == 0 && rows != nullptr && *rows > 0) {
        // The page holds fewer rows than announced: the rest is white, so
        // that the transfer ends instead of asking for rows for ever.
        std::memset(buffer, kWhiteRowByte, size_t{bytesPerRow} * *rows);
        lines = *rows;
    }
    if (code == 0) {
        if (rows != nullptr)
            *rows = lines;
        return TWRC_SUCCESS;
    }
    const TW_UINT16 answer = SessionAlert(code);
    // A failed read is not reported as success: if the alert is answered with success, the result
    // is an operation error without the stop flag.
    if (answer != TWRC_SUCCESS) {
        mStopFlag = 1;
        return answer;
    }
    return SetConditionCode(TWCC_OPERATIONERROR, TWRC_FAILURE);
}

// Needs a device. It looks for an error, in a batch waits for word of the next page, and then
// completes the present page. In continue mode both checks are skipped.
TW_UINT16 CKelvQXDS::FinishScan() {
    uint32_t error = 0;
    if (!(ContinueMode())) {
        const bool automatic = mScanMode == 0 && AutomaticBatch();
        if (!automatic && !DeviceBatchRunning()) {
            uint32_t ready = 0;
            error = mDevice->GetScannerError();
            if (error == 0)
                error = mDevice->GetStatus("ScannerErrorStatus", nullptr);
            // What matters is whether the read works; the value itself is not used.
            if (error == 0)
                error = ReadWord(mDevice.get(), "DocumentReadyStatus", &ready);
        } else {
            // Ends when another page is counted, when an error shows, or when both device threads
            // have stopped without either.
            for (;;) {
                error = mDevice->GetScannerError();
                uint32_t count = 0;
                if (error == 0) {
                    // A fault of a later sheet is not this page's: the page is
                    // whole, and the fault comes with the next image.
                    if (ReadWord(mDevice.get(), "BatchTransferCount", &count) != 0)
                        break;
                }
                if (error == 0 && count != 0)
                    break;
                // These codes say that the paper has run out or the batch is over, so the present
                // page is finished normally.
                if (error == DeviceError::kMediumNotPresent || error == DeviceError::kFeederEmptyEnd ||
                    error == DeviceError::kCancelled || error == DeviceError::kEndOfBatch) {
                    error = 0;
                    break;
                }
                if (error != 0)
                    break;
                // The next page is on its way or the batch has ended: the
                // device's page list tells which once its threads move on.
                if (!mDevice->ReaderRunning() && !mDevice->ImageThreadRunning())
                    break;
                Idle();
                // Lets the run loop work for a moment between looks, so the window stays alive and
                // the loop does not spin.
                RunLoop::current().runOnce(0.05);
            }
        }
    }
    if (error == 0) {
        // Reached without an error; a failure of the completion itself goes to the alert below.
        error = mDevice->ScanComplete();
        if (error == 0)
            return TWRC_SUCCESS;
    }
    const TW_UINT16 answer = SessionAlert(error);
    if (answer != TWRC_SUCCESS)
        mStopFlag = 1;
    return answer;
}

// Works from any point, with or without a pool or device. The results of the device calls are
// ignored, because the scan is given up in any case.
void CKelvQXDS::RecoverScan() {
    CCapPool* pool = mCapPool.get();
    // With automatic resolution, ScanPage may have stored the value of a single page; it is
    // replaced by the default.
    if (pool != nullptr && GetCapSIntValue(pool, CCAP_KDI_AUTORESOLUTION) != 0) {
        SetCapFloatValue(pool, ICAP_XRESOLUTION, kDefaultResolution);
        SetCapFloatValue(pool, ICAP_YRESOLUTION, kDefaultResolution);
    }
    mPendingImages = 0;
    mRemainingImages = 0;
    if (mDevice) {
        mDevice->ScanComplete();
        mDevice->FinishScan();
    }
    WithWindow([](IDSWindow& w) {
        w.setShield(false);
        w.hideProgressWindow();
        w.hideScanPanel();
    });
}

// False has two meanings, told apart by the result: 0 means no paper, another code means that the
// status could not be read.
bool CKelvQXDS::IsDocumentReady(uint32_t* result) {
    uint32_t ready = 0;
    const uint32_t code =
        mDevice ? ReadWord(mDevice.get(), "DocumentReadyStatus", &ready) : DeviceError::kNotFound;
    if (result != nullptr)
        *result = code;
    return code == 0 && ready != 0;
}

// Returns 1 for start, 2 for stop and 3 for a cancelled wait. The scanner's keys are asked before
// the panel's buttons, and cancelling comes last.
int32_t CKelvQXDS::WaitForUserAction(bool autoStart) {
    CCapPool* pool = mCapPool.get();
    const double delay = static_cast<double>(GetCapSIntValue(pool, CCAP_KDI_AUTOSTARTDELAY));
    qx::foundation::Clock& clock = RunLoop::current().clock();
    IDSWindow::ModalSession session = 0;
    bool modal = false;
    WithWindow([&](IDSWindow& w) {
        w.setScanPanelOrigin();
        // A modal session is begun for a panel that can be seen, and the flag makes sure that just
        // a begun session is ended.
        if (w.isScanPanelAlphaValue() != 0.0f) {
            session = w.beginScanPanelModalSession();
            modal = true;
        }
    });
    int32_t answer = 0;
    // Below 0 means that no paper lies ready at the moment.
    double readySince = -1.0;
    while (answer == 0) {
        WithWindow([](IDSWindow& w) { w.idleScanPanel(); });
        if (autoStart) {
            if (IsDocumentReady()) {
                // The paper must lie ready without a break: with a delay of 2 and paper since 10,
                // the start comes at the first look after 12. Paper taken away starts the count
                // anew.
                if (readySince < 0.0)
                    readySince = clock.now();
                else if (clock.now() - readySince > delay)
                    answer = 1;
            } else {
                readySince = -1.0;
            }
        }
        if (answer == 0 && mDevice) {
            uint32_t keys = 0;
            if (ReadWord(mDevice.get(), "OperationpanelEZKeyStatus", &keys) == 0) {
                // Start is tested first, so it wins if both keys are down.
                if ((keys & kStartKeyBits) != 0)
                    answer = 1;
                else if ((keys & kStopKeyMask) != 0)
                    answer = 2;
            }
        }
        if (answer == 0) {
            const IDSWindow* w = UIController();
            const int32_t status = w != nullptr ? w->scanPanelStatus() : 0;
            if (status == 1 || status == 2)
                answer = status;
        }
        if (answer == 0) {
            const bool cancelled = (mDevice && mDevice->AbortState() == 1) ||
                                   (UIController() != nullptr && UIController()->idleProgress());
            // With no window and no automatic start, nobody can answer: the
            // wait ends as cancelled instead of holding the host.
            if (cancelled || (!UIController() && !autoStart))
                answer = 3;
        }
        // Announced in every round, also in the one that found the answer.
        AnnounceIdleEvent();
        if (answer == 0)
            RunLoop::current().runOnce(0.1);
    }
    if (modal)
        WithWindow([session](IDSWindow& w) { w.endScanPanelModalSession(session); });
    return answer;
}

// Changes three capabilities for the prescan and puts them back on both ways out, so the user's
// settings survive a failed transfer.
TW_UINT16 CKelvQXDS::Prescan() {
    CCapPool* pool = mCapPool.get();
    const uint32_t pixelType = GetCapUIntValue(pool, ICAP_PIXELTYPE);
    const int32_t edge = GetCapSIntValue(pool, CCAP_KDI_EDGEEMPHASIS);
    const int32_t bleed = GetCapSIntValue(pool, CCAP_KDI_BLEEDTHROUGH);
    auto restore = [&] {
        SetCapUIntValue(pool, ICAP_PIXELTYPE, pixelType);
        SetCapSIntValue(pool, CCAP_KDI_EDGEEMPHASIS, edge);
        SetCapSIntValue(pool, CCAP_KDI_BLEEDTHROUGH, bleed);
    };
    // Mode 2 reads a black-and-white page in gray. If text enhancement is on, edge emphasis is 3
    // and bleed-through is off for this pass. Mode 1 changes nothing.
    if (mScanMode == 2) {
        if (mDevice)
            mDevice->ProtectImageBuffer(true);
        if (pixelType == TWPT_BW) {
            SetCapUIntValue(pool, ICAP_PIXELTYPE, TWPT_GRAY);
            if (GetCapSIntValue(pool, CCAP_KDI_TEXTENHANCE) != 0) {
                SetCapSIntValue(pool, CCAP_KDI_EDGEEMPHASIS, 3);
                SetCapSIntValue(pool, CCAP_KDI_BLEEDTHROUGH, 0);
            }
        }
    }
    if (mScanMode != 1 && mScanMode != 2) {
        restore();
        return SetConditionCode(TWCC_SEQERROR, TWRC_FAILURE);
    }
    TW_IMAGEINFO info{};
    SPageBitmap bitmap;
    // The page is transferred after its image information was obtained; if that fails, the bitmap
    // is not used.
    TW_UINT16 rc = GetImageInfo(nullptr, &info);
    if (rc == TWRC_SUCCESS)
        rc = TransferTiffImage(nullptr, &bitmap, 0);
    // Restored before the window is updated, so its controls show the user's values and not those
    // of the prescan.
    restore();
    if (rc == TWRC_SUCCESS) {
        if (!UIController())
            CreateUserInterface();
        if (mShowUI)
            WithWindow([](IDSWindow& w) { w.updateColorModeControls(); });
        Kdi::Rasto::CImg image;
        const int32_t bits = bitmap.pixelType == TWPT_BW ? 1 : 8;
        const int32_t samples = bitmap.pixelType == TWPT_RGB ? 3 : 1;
        if (image.createImg(static_cast<int32_t>(bitmap.width), static_cast<int32_t>(bitmap.rows), bits,
                            samples, 0, static_cast<int32_t>(bitmap.xResolution),
                            static_cast<int32_t>(bitmap.yResolution))) {
            Kdi::tagIMAGEINFO* rec = image;
            // Copied row by row, since the two images may pad their rows differently. The shorter
            // row length is used, so neither buffer is overrun.
            for (uint32_t y = 0; y < bitmap.rows; ++y)
                std::memcpy(rec->pImg + size_t{y} * rec->lSync,
                            bitmap.pixels.data() + size_t{y} * bitmap.bytesPerRow,
                            std::min<size_t>(rec->lSync, bitmap.bytesPerRow));
            const bool pure = mScanMode == 1;
            WithWindow([&](IDSWindow& w) {
                w.setScanImage(image, static_cast<int32_t>(bitmap.xResolution), pure);
                w.showMainWindow();
            });
        }
    }
    // Undoes the protection set above for mode 2, also after a failed transfer.
    if (mScanMode != 1 && mDevice)
        mDevice->ProtectImageBuffer(false);
    return rc;
}

} // namespace qxds
