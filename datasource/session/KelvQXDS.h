// The scanner's data source: the framework source with this scanner's
// capabilities, their side effects, the side selector that reaches the
// back-side copies, the paper table and the stored record of the values.
#pragma once

#include "DSExport.h"
#include "DataSource.h"
#include "NullDSWindow.h"
#include "device/ScanParam.h"
#include "foundation/Timer.h"
#include "foundation/Value.h"
#include "twain/ServiceCodes.h"
#include "twain/TwainHandle.h"

#include <cstdint>
#include <memory>
#include <optional>

class CKelvQX;

namespace qxds {

// The size of the stored capability record and its one version.
inline constexpr size_t kCapDataSize = 2568;
inline constexpr int32_t kCapDataVersion = 1;
// The resolution of a scan with automatic resolution.
inline constexpr float kDefaultResolution = 300.0f;

// A capability that the data source's window resets: all of them for its
// reset-all and full-auto commands, those with flag 1 before a simple scan.
struct SUIRelatedCap {
    uint16_t id;
    uint16_t flag;
};

extern const SMakeCapDesc sQXDSCapDesc[];
extern const SCapHandler sQXDSCapHandlers[];
extern const SUIRelatedCap sUIRelatedCaps[];

class CKelvQXDS : public CDataSource {
public:
    CKelvQXDS();
    ~CKelvQXDS() override;

    CapHandler GetCapHandler(TW_UINT16 id) const override;
    // Maps the back-side ids while the side selector is -1, and hides text
    // orientation from the one client that cannot take it.
    TW_UINT16 CapID(TW_UINT16 id) const override;
    bool SetupCapabilities() override;
    bool SetupUserInterfaceParameters(const qx::foundation::DictionaryRef& params) override;

    TW_UINT16 OpenDS(TW_IDENTITY* origin, TW_MEMREF data) override;
    TW_UINT16 CloseDS(TW_IDENTITY* origin, TW_MEMREF data) override;
    TW_UINT16 EnableDS(TW_IDENTITY* origin, TW_MEMREF data) override;
    TW_UINT16 EnableDSUIOnly(TW_IDENTITY* origin, TW_MEMREF data) override;
    TW_UINT16 DisableDS(TW_IDENTITY* origin, TW_MEMREF data) override;

    TW_UINT16 PendingEndXfers(TW_IDENTITY* origin, TW_MEMREF data) override;
    TW_UINT16 ResetPendingXfers(TW_IDENTITY* origin, TW_MEMREF data) override;
    TW_UINT16 GetImageInfo(TW_IDENTITY* origin, TW_MEMREF data) override;
    int32_t GetPendingDocumentCount() override;
    TW_UINT16 InvokeCallback(TW_CALLBACK* callback, const qx::foundation::Value& request) override;

    // --- the scan session --------------------------------------------------
    // Finds the scanner, opens its session and learns its sizes.
    bool SetupScanner() override;
    void TerminateScanner() override;
    // Starts the device for the next sheet, or takes the page already read.
    // TWRC_CHECKSTATUS, and TWRC_SUCCESS with the stop flag clear, ask the
    // caller to call again.
    TW_UINT16 PrepareScan() override;
    TW_UINT16 ReadImage(uint8_t* buffer, uint32_t bytesPerRow, uint32_t* rows) override;
    TW_UINT16 FinishScan() override;
    void RecoverScan() override;
    // The scan parameter block as the capabilities ask for it (PrepareScan's
    // filling, without starting anything).
    void FillScanParam(tagScanParam* p);
    // Waits for the next processed image while the window and the scanner
    // button stay alive; a device error code.
    uint32_t ScanPage(tagScanParam* param);
    // One tick of the waits: the scan panel's and the progress window's
    // cancel buttons.
    void Idle();
    TW_UINT16 Prescan();
    // 1 start, 2 stop, 3 cancel.
    int32_t WaitForUserAction(bool autoStart);
    bool IsDocumentReady(uint32_t* result = nullptr);
    TW_UINT16 CreateUserInterface();

    // --- blank pages and the final filter ------------------------------------
    uint32_t IsBlankPage(uint8_t* mark, tagScanParam* copy);
    uint32_t PerformSkipBlankPages(uint8_t* mark);
    uint32_t ApplyFinalImageFilter();

    int32_t PendingImages() const { return mPendingImages; }
    uint32_t RemainingImages() const { return mRemainingImages; }
    int32_t ScanMode() const { return mScanMode; }
    bool StopFlag() const { return mStopFlag != 0; }
    const tagScanParam& LastScanParam() const { return mScanParam; }

    // The size of the image to expect; with measured, the size that the last
    // scanned page measured when the page decides it.
    void GetScanSize(tagKSize* size, bool measured) override;
    // The chosen paper in 1/1200 inch; the physical size when the paper is
    // the maximum or not known.
    void GetCurrentPaperSize(tagKSize* size);
    // A code of the paper table, or the largest or the custom paper.
    bool IsKnownPaper(int32_t id) const;
    // At enabling: clears the favourite name when the values no longer match
    // the favourite it names.
    void CheckCapabilities(bool enabling);

    TW_UINT16 HandleCapFrames(TW_UINT16 msg, TW_CAPABILITY* request, CCapability* capability,
                              TW_UINT16* handled) override;
    TW_UINT16 HandlePixelType(TW_UINT16 msg, TW_CAPABILITY* request, CCapability* capability,
                              TW_UINT16* handled) override;
    TW_UINT16 HandleBitDepth(TW_UINT16 msg, TW_CAPABILITY* request, CCapability* capability,
                             TW_UINT16* handled) override;
    TW_UINT16 HandleFeederEnabled(TW_UINT16 msg, TW_CAPABILITY* request, CCapability* capability,
                                  TW_UINT16* handled);
    TW_UINT16 HandleResolution(TW_UINT16 msg, TW_CAPABILITY* request, CCapability* capability,
                               TW_UINT16* handled);
    TW_UINT16 HandleThreshold(TW_UINT16 msg, TW_CAPABILITY* request, CCapability* capability,
                              TW_UINT16* handled);
    TW_UINT16 HandleDocumentSize(TW_UINT16 msg, TW_CAPABILITY* request, CCapability* capability,
                                 TW_UINT16* handled);
    TW_UINT16 HandleToneSettings(TW_UINT16 msg, TW_CAPABILITY* request, CCapability* capability,
                                 TW_UINT16* handled);
    TW_UINT16 HandleSupportedSize(TW_UINT16 msg, TW_CAPABILITY* request, CCapability* capability,
                                  TW_UINT16* handled);
    TW_UINT16 HandleScanArea(TW_UINT16 msg, TW_CAPABILITY* request, CCapability* capability,
                             TW_UINT16* handled);
    TW_UINT16 HandleXferCount(TW_UINT16 msg, TW_CAPABILITY* request, CCapability* capability,
                              TW_UINT16* handled);
    TW_UINT16 HandleDuplexEnabled(TW_UINT16 msg, TW_CAPABILITY* request, CCapability* capability,
                                  TW_UINT16* handled);
    TW_UINT16 HandleAutoFeed(TW_UINT16 msg, TW_CAPABILITY* request, CCapability* capability,
                             TW_UINT16* handled);
    TW_UINT16 HandleAutomaticDeskew(TW_UINT16 msg, TW_CAPABILITY* request, CCapability* capability,
                                    TW_UINT16* handled);

    // The record hooks of the pool: the 2568-byte record (a handle the caller
    // disposes) with version 1, and its application to any pool.
    static TW_HANDLE FlattenCapabilities(CCapPool* pool, int32_t* version);
    static void UnflattenCapabilities(CCapPool* pool, TW_HANDLE data, int32_t version);

    // --- the service protocol, device events and alerts -----------------------
    TW_UINT16 PassThru(TW_IDENTITY* origin, TW_MEMREF data) override;
    TW_UINT16 GetDeviceEvent(TW_IDENTITY* origin, TW_MEMREF data) override;
    // Makes event the current device event and announces it to the application.
    void AnnounceDeviceEvent(uint32_t event);
    // The idle event, for the maker's own client only: announced, and the
    // event before it put back afterwards.  An abort request of the
    // application is accepted only meanwhile.
    void AnnounceIdleEvent();
    uint32_t CurrentDeviceEvent() const { return mDeviceEvent; }

    // The alert of a device error code; clears the condition code.  0 and
    // 0x40000000: TWRC_SUCCESS, 0x400000: TWRC_CANCEL, both without an alert;
    // "No Page" answered with "OK": TWRC_CHECKSTATUS (look for paper again);
    // any other alert: TWRC_CANCEL.
    TW_UINT16 ShowAlert(uint32_t code);
    // The continue alert of continuous scanning: 0 keep the held pages and go
    // on, 2 start again, 3 cancel.  The caller sets its pending images from the
    // answer (0: scan mode 6 with one sheet's sides pending and remaining;
    // 2 and 3: none pending).  Clears the device's error, re-checks the device
    // and clears the condition code.
    int32_t ShowContinueModeAlert(uint32_t code);
    // The roller and pad reminder, once per open, before the window exists.
    void ShowRollerExchangeAlert();

    // The scanner while the source is open; null before it is set up.
    CKelvQX* Device() const { return mDevice.get(); }

    // "OriginalPapers" (the shipped table) and "CustomPapers" (the user's).
    const qx::foundation::DictionaryRef& PaperDictionary() const { return mPaperDictionary; }
    const qx::foundation::ArrayRef& UserGammaSets() const { return mUserGammaSets; }

protected:
    // The shipped paper table, its entries checked: {"ID", "Width", "Height"}.
    static qx::foundation::ArrayRef LoadPaperTable();
    void SetScanArea(float x, float y, float width, float height);
    // The stored record that a favourite name stands for, if any.
    std::optional<qx::foundation::Bytes> FavoriteRecord(const uint8_t* favoriteName) const;

    qx::foundation::DictionaryRef mPaperDictionary;
    qx::foundation::ArrayRef mUserGammaSets;
    // The page size the last scanned page measured, in 1/1200 inch.
    float mMeasuredWidth = 0.0f;
    float mMeasuredHeight = 0.0f;
    // The record of the values as they were at open or at the last disable.
    qx::foundation::Bytes mOpenSnapshot;

    // Session state.
    bool ContinueMode() const;
    bool ManualFeedOn() const;
    bool BackgroundOnly() const;
    // Automatic feed or scan with a transfer count of -1.
    bool AutomaticBatch() const;
    // The transfers still wanted; -1 for the whole stack.
    int32_t WantedCount() const;
    int32_t ImagesPerSheet() const;
    // The device runs a stack that has not ended.
    bool DeviceBatchRunning() const;
    // The session's alerts: also posted in-process for hosts without a
    // display; the continue alert's answer applied to the pending images.
    TW_UINT16 SessionAlert(uint32_t code);
    int32_t ContinueAlert(uint32_t code);
    // A device restart with the last block, for the continue alert's "start".
    uint32_t RestartDevice();
    void InvalidateNextTransferTimer();
    void RegisterSessionNotifications();
    TW_UINT16 HandleApplicationWillTerminate(const qx::foundation::Value& object);
    TW_UINT16 HandleDestroyImageRequest(const qx::foundation::Value& object);
    template <class F> void WithWindow(F&& f) const {
        if (IDSWindow* window = UIController())
            f(*window);
    }
    // The batch is over: the window asks to be closed, or without one the
    // null window, so that a host without the window hears it too.
    void RequestClose();

    int32_t mPendingImages = 0;
    uint32_t mRemainingImages = 0;
    // Why the last SetupScanner failed: a device code, 0 after a good open.
    uint32_t mOpenError = 0;
    uint8_t mStopFlag = 0;
    int32_t mScanMode = 0;
    qx::foundation::TimerRef mNextXferTimer;
    // The last block that started the device.
    tagScanParam mScanParam{};
    // GetImageInfo of clients 6, 7 and 9 fails after a failed one.
    uint8_t mImageInfoFailed = 0;

    std::unique_ptr<CKelvQX> mDevice;
    uint32_t mDeviceEvent = DeviceEventNone;
    // A new object per open: the reminder is due at every open.
    bool mRollerAlertDue = true;
    CNullDSWindow mNullWindow;
};

} // namespace qxds

extern "C" {
QXDS_EXPORT extern const int32_t QXDSCAPDESC_COUNT;
QXDS_EXPORT extern const int32_t QXDSCAPHANDLERS_COUNT;
QXDS_EXPORT extern const int32_t sUIRelatedCapsCount;
}
