// The scanner's data source: the framework source with this scanner's
// capabilities, their side effects, the side selector that reaches the
// back-side copies, the paper table and the stored record of the values.
#pragma once

#include "DSExport.h"
#include "DataSource.h"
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

    // The scanner itself joins with the scan session; until then a page
    // cannot be read.
    bool SetupScanner() override { return true; }
    void TerminateScanner() override {}
    TW_UINT16 PrepareScan() override { return SetConditionCode(TWCC_OPERATIONERROR, TWRC_FAILURE); }
    TW_UINT16 ReadImage(uint8_t*, uint32_t, uint32_t*) override {
        return SetConditionCode(TWCC_OPERATIONERROR, TWRC_FAILURE);
    }
    TW_UINT16 FinishScan() override { return TWRC_SUCCESS; }

    // The size of the image to expect; with measured, the size that the last
    // scanned page measured when the page decides it.
    void GetScanSize(tagKSize* size, bool measured) override;
    // The chosen paper in 1/1200 inch; the physical size when the paper is
    // the maximum or not known.
    void GetCurrentPaperSize(tagKSize* size);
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

    std::unique_ptr<CKelvQX> mDevice;
    uint32_t mDeviceEvent = DeviceEventNone;
    // A new object per open: the reminder is due at every open.
    bool mRollerAlertDue = true;
};

} // namespace qxds

extern "C" {
QXDS_EXPORT extern const int32_t QXDSCAPDESC_COUNT;
QXDS_EXPORT extern const int32_t QXDSCAPHANDLERS_COUNT;
QXDS_EXPORT extern const int32_t sUIRelatedCapsCount;
}
