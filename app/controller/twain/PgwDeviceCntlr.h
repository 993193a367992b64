// The application's single link to the scanner: finds and opens its data
// source for each scan or for the source's own settings dialog, pushes the
// panel's settings as capabilities and reads them back, enables the source
// without its window, turns the source's callbacks into work on the main
// thread, fetches each page by buffered memory transfer on a worker thread,
// and keeps the source's shading data between openings.  Only the source
// manager stays open for the life of the application.
#pragma once

#include "app/controller/twain/CapabilityTable.h"
#include "app/controller/twain/DeviceCntlrHost.h"
#include "app/controller/twain/KD_TWAINHandler.h"
#include "app/foundation/InputModel.h"
#include "app/foundation/KD_Message.h"
#include "twain/TwainHandle.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace pgw {

// Length-prefixed texts of the application's identity.  The source knows the
// maker's own application by the manufacturer, which must be exactly this.
inline constexpr uint8_t kAppManufacturer[] = "\x0e"
                                              "Kelvar Devices";
inline constexpr uint8_t kAppProductFamily[] = "\x06"
                                               "Kelvar";
inline constexpr uint8_t kAppProductName[] = "\x08"
                                             "Pagewick";
inline constexpr uint8_t kAppVersionInfo[] = "\x03"
                                             "3.0";

// The end of the source's own settings dialog: its settings were read back
// into the input (after OK only), then the dialog went away (always).
inline constexpr const char* kDriverCloseDSOkNotification = "Driver_MSG_CLOSEDSOK_Notification";
inline constexpr const char* kDriverTerminateUINotification = "Driver_TerminateUI_Notification";

// The error panel of a failed step: "Error", the message, one "OK".
PanelArgs errorPanelArgs(const char* messageKey, bool isUseKdAlert);

// The source's service data page: four words ('GtDI').
struct tagDeviceInfo {
    uint32_t words[4];
};

// Shading data the source handed over: an opaque memory handle that only the
// source reads.  Released with the handle allocator when the last holder goes.
using ShadingDataRef = std::shared_ptr<TwHandleBlock>;
ShadingDataRef adoptShadingData(TW_HANDLE handle);

// Fitting of a page into a box: shrunk by the smaller ratio when it does not
// fit, never enlarged, at least 1 each way.
PixelSize sizeForPreImg(int32_t width, int32_t height, PixelSize maxSize);

class PgwDeviceCntlr;
// `method` of the instance there is when the returned work runs, if any.
std::function<void()> onInstance(void (PgwDeviceCntlr::*method)());

// The manager's callback; always answers TWRC_SUCCESS.
TW_UINT16 TWAIN_ScanCallback(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat,
                             TW_UINT16 msg, TW_MEMREF data);

class PgwDeviceCntlr {
public:
    // The single instance, made on first call: it opens the manager and
    // registers the callback.  Install the host and agent link before a scan.
    static PgwDeviceCntlr& sharedDeviceCntlr();
    // Lets a running transfer worker end, then releases the instance.
    static void terminateDeviceCntlr();
    // The instance, or null before the first call and after terminate.
    static PgwDeviceCntlr* existingDeviceCntlr();

    // Error-panel keys by failure of an opening.
    static const char* messageKeyForOpenFailure(int32_t failureCode);

    void setHost(std::shared_ptr<DeviceCntlrHost> host);
    void setAgentLink(std::shared_ptr<AgentLink> link);

    KD_TWAINHandler* twHandler() { return mTWAINHandler.get(); }
    uint32_t curDSState() const { return mTWAINHandler->getDSState(); }
    bool isOpenScnPanel() const { return mIsOpenScnPanel; }
    void setIsOpenScnPanel(bool value) { mIsOpenScnPanel = value; }
    std::shared_ptr<InputModel> curInputModel() const;
    void setCurInputModel(std::shared_ptr<InputModel> model);
    void resetTmpFileIndex() { mTmpFileIndex = 0; }
    ShadingDataRef shadingData() const;
    void setShadingData(ShadingDataRef data);
    static bool wasSentCancelToDS() { return sCancelRequestSent; }
    uint16_t getStatusCC();
    int32_t closeDSForAppQuit();

    // Opening and closing.
    int32_t findDSAndOpenDS();
    // True when the source is enabled, or its failure went out through the
    // job state; false after an error panel.
    bool openDS(std::shared_ptr<InputModel> model, bool isOpenScnPanel, bool isUseKdAlert);
    void closeRequest();
    void closeOK();
    void deviceEvent();

    // Pass-through requests.
    void sendCancelToDS();
    uint32_t getDeviceBtnStatus();
    tagDeviceInfo getDeviceInfo();
    void resetRollerCount(uint32_t code);
    void getShadingDataOnPassThru();
    int32_t passThruCommand(TW_UINT32 code, void* data, TW_UINT32 dataBytes);
    int32_t setShadingDataOnPassThru();

    // Capability push and pull of the current input model.
    bool setCCAPsValues(uint16_t* pResult);
    bool getCCAPsValues(uint16_t* pResult);

    // Memory transfer.
    void xferReady();
    bool isRunningMemXfer() const { return mIsRunningMemXfer; }
    void setIsRunningMemXfer(bool value);
    bool isScanCancel() const { return mIsScanCancel; }
    void setIsScanCancel(bool value);
    bool isFinishMSGReset() const { return mIsFinishMSGReset; }
    void setIsFinishMSGReset(bool value);
    int32_t scnErr() const { return mScnErr; }
    // For writers off the main thread: waits until the source session of the
    // scan has ended (the end of the transfer, a close request or close OK, a
    // failed enable) or `seconds` have passed; true when it has ended.
    bool waitForSessionEnd(double seconds);

    // The callback's handling of one message.
    void dispatchCallback(TW_UINT16 msg);

    ~PgwDeviceCntlr();

private:
    PgwDeviceCntlr();

    void pushRow(uint16_t id, uint16_t itemType, const void* value, uint16_t* pResult, bool* ok);
    void pushWord(uint16_t id, uint16_t itemType, uint32_t word, uint16_t* pResult, bool* ok);
    bool pushSideRow(const CapRow& row, uint16_t* pResult, bool* ok);
    void pushDerived(const InputModel& model, uint16_t* pResult, bool* ok);
    bool pullRow(InputModel& model, const CapRow& row, uint16_t* pResult, bool* ok);

    void handleDeviceEventInCallback();
    void showOpenFailure(int32_t failureCode, bool isUseKdAlert);
    void markSessionEnded();

    // Worker side of the transfer.
    void completeMemoryXfer(const std::shared_ptr<DeviceCntlrHost>& host);
    void terminateScan(bool success, const std::shared_ptr<DeviceCntlrHost>& host);
    void sendMSGReset(std::optional<bool> success);
    int32_t stepOnMain(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* record,
                       const std::shared_ptr<DeviceCntlrHost>* cancelCheck);
    void disableDSOnMain();
    void closeDSOnMain();

    std::unique_ptr<KD_TWAINHandler> mTWAINHandler;
    mutable std::mutex mModelLock; // the input model and the shading data
    std::shared_ptr<InputModel> mCurInputModel;
    std::atomic<bool> mIsOpenScnPanel{false};
    std::atomic<bool> mIsRunningMemXfer{false};
    std::atomic<bool> mIsScanCancel{false};
    std::mutex mRunningMemXferLck;
    std::mutex mScanCancelLck;
    std::atomic<bool> mIsFinishMSGReset{false};
    std::atomic<int32_t> mScnErr{0};
    TW_IMAGEINFO mImageInfo{};
    TW_SETUPMEMXFER mSetupMemXfer{};
    TW_IMAGEMEMXFER mImageMemXfer{};
    TW_PENDINGXFERS mPendingXfers{};
    TW_USERINTERFACE mUserInterface{};
    TW_STATUS mDSStatus{};
    std::atomic<int32_t> mTmpFileIndex{0};
    ShadingDataRef mShadingData;

    std::shared_ptr<DeviceCntlrHost> mHost;
    std::shared_ptr<AgentLink> mAgentLink;

    // The end of a source session, for writers that wait on it.
    std::mutex mSessionLock;
    std::condition_variable mSessionEnded;

    static std::atomic<bool> sCancelRequestSent;
};

} // namespace pgw
