// The model-independent TWAIN data source: the entry that every operation
// comes through, the operation table, the condition code, the states
// (0 closed, 1 open, 2 enabled, 4 transfer ready, 5 transferring) and the
// life of the one data-source object of the process.  The scanner's data
// source derives from it and calls the base operation first.
#pragma once

#include "CapPool.h"
#include "DSExport.h"
#include "DSWindow.h"
#include "KSize.h"
#include "NotificationHandler.h"
#include "QuitFilter.h"
#include "foundation/Value.h"
#include "twain/Twain.h"

#include <cstdint>
#include <memory>

struct ExclusiveLockObject;

namespace qxds {

class CDataSource;
struct SPageBitmap;

using TripletHandler = TW_UINT16 (CDataSource::*)(TW_IDENTITY* origin, TW_MEMREF data);
using CapHandler = TW_UINT16 (CDataSource::*)(TW_UINT16 msg, TW_CAPABILITY* request, CCapability* capability,
                                              TW_UINT16* handled);

// One row of a capability handler table.
struct SCapHandler {
    TW_UINT16 id;
    CapHandler handler;
};

struct STripletHandler {
    TW_UINT32 dg;
    TW_UINT16 dat;
    TW_UINT16 msg;
    TripletHandler handler;
};

// The cross-process lock while the data source holds it: given back and
// destroyed with the holder.
class CHeldLock {
public:
    explicit CHeldLock(ExclusiveLockObject* lock) : mLock(lock) {}
    ~CHeldLock();
    CHeldLock(const CHeldLock&) = delete;
    CHeldLock& operator=(const CHeldLock&) = delete;
    ExclusiveLockObject* get() const { return mLock; }
    void MarkHeld() { mHeld = true; }

private:
    ExclusiveLockObject* mLock;
    bool mHeld = false;
};

class CDataSource {
public:
    using Factory = std::unique_ptr<CDataSource> (*)();

    CDataSource();
    virtual ~CDataSource();
    CDataSource(const CDataSource&) = delete;
    CDataSource& operator=(const CDataSource&) = delete;

    // The whole of DS_Entry: never throws, never dereferences a missing object.
    static TW_UINT16 Entry(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
    // The process's data source, created on first use; null when it cannot be made.
    static CDataSource* CurrentDataSource();
    // Replaces what CurrentDataSource creates (null: the scanner model's data source).
    static void SetFactory(Factory factory);
    // Deletes the current object (as CloseDS does); the next use makes a fresh one.
    static void DeleteCurrentDataSource();
    // Replaces the manager entry that callbacks are sent through (null: the
    // manager's DSM_Entry, found in the process).
    static void SetCallbackEntry(DSMENTRYPROC entry);

    virtual TripletHandler GetTripletHandler(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg) const;
    virtual CapHandler GetCapHandler(TW_UINT16 id) const;
    virtual TW_UINT16 GetConditionCode() const { return mConditionCode; }
    virtual TW_UINT16 SetConditionCode(TW_UINT16 cc, TW_UINT16 rc);

    // The operations of the table, in its order of slots.
    virtual TW_UINT16 GetIdentity(TW_IDENTITY* origin, TW_MEMREF data);
    virtual TW_UINT16 OpenDS(TW_IDENTITY* origin, TW_MEMREF data);
    virtual TW_UINT16 CloseDS(TW_IDENTITY* origin, TW_MEMREF data);
    virtual TW_UINT16 EnableDS(TW_IDENTITY* origin, TW_MEMREF data);
    virtual TW_UINT16 EnableDSUIOnly(TW_IDENTITY* origin, TW_MEMREF data);
    virtual TW_UINT16 DisableDS(TW_IDENTITY* origin, TW_MEMREF data);
    virtual TW_UINT16 PendingEndXfers(TW_IDENTITY* origin, TW_MEMREF data);
    virtual TW_UINT16 GetPendingXfers(TW_IDENTITY* origin, TW_MEMREF data);
    virtual TW_UINT16 ResetPendingXfers(TW_IDENTITY* origin, TW_MEMREF data);
    virtual TW_UINT16 SetupMemXfer(TW_IDENTITY* origin, TW_MEMREF data);
    virtual TW_UINT16 GetStatus(TW_IDENTITY* origin, TW_MEMREF data);
    virtual TW_UINT16 GetXferGroup(TW_IDENTITY* origin, TW_MEMREF data);
    virtual TW_UINT16 GetDeviceEvent(TW_IDENTITY* origin, TW_MEMREF data);
    virtual TW_UINT16 PassThru(TW_IDENTITY* origin, TW_MEMREF data);
    virtual TW_UINT16 GetCapability(TW_IDENTITY* origin, TW_MEMREF data);
    virtual TW_UINT16 GetCurrentCapability(TW_IDENTITY* origin, TW_MEMREF data);
    virtual TW_UINT16 GetDefaultCapability(TW_IDENTITY* origin, TW_MEMREF data);
    virtual TW_UINT16 ResetCapability(TW_IDENTITY* origin, TW_MEMREF data);
    virtual TW_UINT16 SetCapability(TW_IDENTITY* origin, TW_MEMREF data);
    virtual TW_UINT16 GetImageLayout(TW_IDENTITY* origin, TW_MEMREF data);
    virtual TW_UINT16 GetDefaultImageLayout(TW_IDENTITY* origin, TW_MEMREF data);
    virtual TW_UINT16 ResetImageLayout(TW_IDENTITY* origin, TW_MEMREF data);
    virtual TW_UINT16 SetImageLayout(TW_IDENTITY* origin, TW_MEMREF data);
    virtual TW_UINT16 GetImageInfo(TW_IDENTITY* origin, TW_MEMREF data);
    virtual TW_UINT16 ImageMemXfer(TW_IDENTITY* origin, TW_MEMREF data);
    virtual TW_UINT16 ImageNativeXfer(TW_IDENTITY* origin, TW_MEMREF data);
    virtual TW_UINT16 ImageFileXfer(TW_IDENTITY* origin, TW_MEMREF data);

    // The general capability handlers.  Each takes MSG_GET or MSG_SET, the
    // application's request, the addressed capability and the handled flag
    // (1: the answer or the new value is made, the generic step is skipped),
    // and returns a condition code.
    virtual TW_UINT16 HandlePhysicalSize(TW_UINT16 msg, TW_CAPABILITY* request, CCapability* capability,
                                         TW_UINT16* handled);
    virtual TW_UINT16 HandleCapFrames(TW_UINT16 msg, TW_CAPABILITY* request, CCapability* capability,
                                      TW_UINT16* handled);
    virtual TW_UINT16 HandlePixelType(TW_UINT16 msg, TW_CAPABILITY* request, CCapability* capability,
                                      TW_UINT16* handled);
    virtual TW_UINT16 HandleBitDepth(TW_UINT16 msg, TW_CAPABILITY* request, CCapability* capability,
                                     TW_UINT16* handled);

    virtual bool SetupCapabilities();
    virtual bool SetupUserInterfaceParameters(const qx::foundation::DictionaryRef& params);
    virtual int32_t GetPendingDocumentCount();
    virtual TW_UINT16 InvokeCallback(TW_CALLBACK* callback, const qx::foundation::Value& object);
    virtual TW_UINT16 HandleNotification(TW_UINT16 message, const qx::foundation::Value& object);
    virtual TW_UINT16 HandleXferReadyNotification(const qx::foundation::Value& object);
    virtual TW_UINT16 HandleCloseRequestNotification(const qx::foundation::Value& object);
    virtual TW_UINT16 HandleCloseDsOkayNotification(const qx::foundation::Value& object);
    virtual TW_UINT16 HandleDeviceEventNotification(const qx::foundation::Value& object);

    // The scanner's hooks.
    virtual bool SetupScanner() = 0;
    virtual void TerminateScanner() = 0;
    virtual TW_UINT16 PrepareScan() = 0;
    virtual TW_UINT16 ReadImage(uint8_t* buffer, uint32_t bytesPerRow, uint32_t* rows) = 0;
    virtual TW_UINT16 FinishScan() = 0;

    virtual void RecoverScan() {}
    // Apply the stored record of the preferences file to the pool, and store
    // the pool's record there; false when nothing was applied or written.
    virtual bool LoadCustomCapabilities();
    virtual bool SaveCustomCapabilities();
    virtual TW_UINT16 CapID(TW_UINT16 id) const { return id; }
    virtual void SyncCapability(TW_UINT16 id);
    virtual void GetScanSize(tagKSize* size, bool flag);
    // Reads the whole page through the memory transfer into bitmap, keeping
    // its first maxRows rows (0: all) and reading the rest to the end of the
    // page; TWRC_SUCCESS once the page is complete, else the failing result.
    virtual TW_UINT16 TransferTiffImage(TW_IDENTITY* origin, SPageBitmap* bitmap, uint32_t maxRows);
    // The start of a native or file transfer: state 4 or 5, the image
    // information asked for, a record given.
    TW_UINT16 CheckImageXfer(TW_MEMREF data);

    int32_t State() const { return mState; }
    const TW_IDENTITY& Identity() const { return mIdentity; }
    CCapPool* CapPool() const { return mCapPool.get(); }
    IDSWindow* UIController() const { return mUIController.get(); }
    bool HoldsLock() const { return mLockObject != nullptr; }
    size_t NotificationHandlerCount() const;
    // Id of the recognised client application; 0 when there is none.
    int32_t ClientID() const;

protected:
    // Runs the handler of the pool id for a get; a condition code.
    TW_UINT16 RunGetHandler(TW_UINT16 poolId, TW_CAPABILITY* request, CCapability* object,
                            TW_UINT16* handled);
    // Answers with answer's container unless a handler already did; no
    // answer is TWCC_LOWMEMORY.
    TW_UINT16 AnswerWith(TW_CAPABILITY* request, const CCapability* answer, bool handled);
    // Get current, get default (states 1 to highestState) and reset (state 1).
    TW_UINT16 AnswerCapProperty(TW_MEMREF data, int32_t highestState, ECapProperty property, bool reset);
    // State check, request record, the id the request addresses in the pool
    // and the pool's object for a capability request.
    TW_UINT16 BeginCapRequest(TW_MEMREF data, int32_t lowestState, int32_t highestState,
                              TW_CAPABILITY** request, TW_UINT16* poolId, CCapability** capability);
    TW_UINT16 CheckState(int32_t lowest, int32_t highest);
    // The state check, then a record must be given (else TWCC_BADVALUE).
    TW_UINT16 CheckRequest(int32_t lowest, int32_t highest, TW_MEMREF data);
    // The frames handler, through which the image layout goes; a condition
    // code, TWCC_LOWMEMORY when there is no handler or it did not answer.
    TW_UINT16 CallFramesHandler(TW_UINT16 msg, TW_CAPABILITY* request);
    void RegisterNotifications();
    void RemoveNotifications();
    TW_UINT16 OpenWindow(DSWindowFactory factory, bool fromScan);
    // The window of the factory, built from the pool and kept as the
    // controller, not shown yet.  unavailable is set when the process has no
    // display for any window.
    TW_UINT16 MakeWindow(DSWindowFactory factory, bool fromScan, bool* unavailable = nullptr);
    void ReleaseWindow();
    // Ends an open data source in whatever state it is, back to state 0.
    void TearDown();
    // The client quirks that live while the window opened by an enable is up.
    TW_UINT16 InstallWindowQuirks();
    void RemoveWindowQuirks();

    int32_t mState = 0;
    TW_UINT16 mConditionCode = TWCC_SUCCESS;
    TW_IDENTITY mIdentity{};
    uint8_t mXferReady = 0;
    std::unique_ptr<CCapPool> mCapPool;
    std::unique_ptr<CHeldLock> mLockObject;
    uint8_t mShowUI = 0;
    uint8_t mImageInfoState = 0;
    uint8_t mSaveOnClose = 0;
    TW_IMAGEINFO mImageInfo{};
    uint32_t mBytesPerRow = 0;
    uint32_t mRowsTransferred = 0;
    int32_t mPagesTransferred = 0;
    std::unique_ptr<IDSWindow> mUIController;
    std::unique_ptr<ComKelvarDevicesQxT72DataSourceNotificationHandler> mNotificationHandler;
    // mEventHandlerRef and mEventHandlerUPP of the quit filter.
    SQuitFilter mQuitFilter;
};

// The model-independent handler rows, searched before a model's own.
extern const SCapHandler sGeneralCapHandlers[];

// The scanner model's data source, which CurrentDataSource makes by default.
std::unique_ptr<CDataSource> CreateModelDataSource();

} // namespace qxds

extern "C" {
QXDS_EXPORT TW_UINT16 DS_Entry(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                               TW_MEMREF data);
QXDS_EXPORT extern const int32_t TRIPLETHANDLER_COUNT;
QXDS_EXPORT extern const int32_t CAPHANDLERS_COUNT;
}
