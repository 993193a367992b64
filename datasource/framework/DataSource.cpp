/*
 * Runs the data source's side of the TWAIN protocol. Entry takes each triplet, obtains the
 * module's one CDataSource, calls the matching handler and settles the condition code that a later
 * status request reports. The handlers move mState from 0 (closed) through 1 (open) to 2 (window
 * enabled); 4 and 5 belong to a running scan. OpenDS acquires the lock, pool and scanner, EnableDS
 * starts a scan or opens the window, and DisableDS and CloseDS undo these steps. Window and scan
 * events come back as notifications, registered only while the source is enabled.
 */
#include "DataSource.h"

#include "AccessFunctions.h"
#include "CaptureThreadPatch.h"
#include "ClientApp.h"
#include "ExclusiveLockObject.h"
#include "GeneralCapabilities.h"
#include "ModuleContext.h"
#include "foundation/NotificationCenter.h"
#include "twain/PascalString.h"
#include "twain/StatusRecord.h"

#include <cstring>
#include <exception>
#include <new>

namespace qxds {

using qx::foundation::DictionaryRef;
using qx::foundation::NotificationCenter;
using qx::foundation::Value;

namespace {

// The product's strings are settings of the build; only their roles are fixed.
#ifndef QXT72_DS_MANUFACTURER
#define QXT72_DS_MANUFACTURER "Kelvar Devices Imaging Co., Ltd."
#endif
#ifndef QXT72_DS_PRODUCT_FAMILY
#define QXT72_DS_PRODUCT_FAMILY "Kelvar QX-T72 Driver"
#endif
#ifndef QXT72_DS_PRODUCT_NAME
#define QXT72_DS_PRODUCT_NAME "Kelvar QX-T72 TWAIN"
#endif

// The paper size of the scanner's data source, brought in line after loading
// the stored settings.
constexpr TW_UINT16 kPaperSizeCapability = 0x8400;

// While this is null, CurrentDataSource builds the source with CreateModelDataSource.
CDataSource::Factory sFactory = nullptr;

bool IsCloseDS(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg) {
    return dg == DG_CONTROL && dat == DAT_IDENTITY && msg == MSG_CLOSEDS;
}

} // namespace

// OpenDS calls MarkHeld only after the lock was acquired, so a source refused because another one
// holds the lock destroys its lock object without unlocking it.
CHeldLock::~CHeldLock() {
    if (mHeld)
        UnlockObject(mLock);
    DestroyExclusiveLockObject(mLock);
}

// These identity values stand until OpenDS copies the caller's record over them. The text fields
// are Pascal strings, hence SetPascalString and not a plain copy.
CDataSource::CDataSource() {
    mIdentity.Id = 1;
    mIdentity.Version.MajorNum = 1;
    mIdentity.Version.MinorNum = 0;
    mIdentity.Version.Language = TWLG_USA;
    mIdentity.Version.Country = TWCY_USA;
    qx::twain::SetPascalString(mIdentity.Version.Info, "1.0");
    mIdentity.ProtocolMajor = 1;
    mIdentity.ProtocolMinor = 9;
    mIdentity.SupportedGroups = DG_CONTROL | DG_IMAGE;
    qx::twain::SetPascalString(mIdentity.Manufacturer, QXT72_DS_MANUFACTURER);
    qx::twain::SetPascalString(mIdentity.ProductFamily, QXT72_DS_PRODUCT_FAMILY);
    qx::twain::SetPascalString(mIdentity.ProductName, QXT72_DS_PRODUCT_NAME);
}

CDataSource::~CDataSource() {
    // Members release the window, the router (and its registrations), the
    // pool and the lock; this only makes sure no registration outlives us.
    if (mNotificationHandler)
        mNotificationHandler->removeNotificationHandlers();
    // Nor may a quirk outlive the source that installed it.
    RemoveWindowQuirks();
    CClientApp::Destroy();
}

// Creates the source on demand. A factory that throws or returns null leaves the slot empty, so
// the caller gets null and the next call tries again.
CDataSource* CDataSource::CurrentDataSource() {
    std::unique_ptr<CDataSource>& current = ModuleContext().dataSource;
    if (!current) {
        try {
            current = sFactory != nullptr ? sFactory() : CreateModelDataSource();
        } catch (...) {
            current.reset();
        }
    }
    return current.get();
}

void CDataSource::SetFactory(Factory factory) {
    sFactory = factory;
}

void CDataSource::DeleteCurrentDataSource() {
    SModuleContext& context = ModuleContext();
    // A handler of this object is still on the stack, so deleting it now would pull it from under
    // the running call. The request is only noted, and Entry carries it out when the outermost
    // call has returned.
    if (context.entryDepth > 0) {
        context.deletePending = true;
        return;
    }
    context.deletePending = false;
    // Moved out first: a destructor that asks for the current source finds none.
    std::unique_ptr<CDataSource> gone = std::move(context.dataSource);
}

TW_UINT16 CDataSource::Entry(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                             TW_MEMREF data) {
    SModuleContext& context = ModuleContext();
    CDataSource* ds = CurrentDataSource();
    if (ds == nullptr) {
        // With no object to hold a condition code, the module context keeps it: the failing call
        // stores TWCC_LOWMEMORY there and the status request that follows picks it up.
        if (dg == DG_CONTROL && dat == DAT_STATUS && msg == MSG_GET && data != nullptr) {
            qx::twain::HandOverConditionCode(context.noObjectConditionCode, static_cast<TW_STATUS*>(data));
            return TWRC_SUCCESS;
        }
        context.noObjectConditionCode = TWCC_LOWMEMORY;
        return TWRC_FAILURE;
    }

    const TripletHandler handler = ds->GetTripletHandler(dg, dat, msg);
    if (handler == nullptr)
        return ds->SetConditionCode(TWCC_BADPROTOCOL, TWRC_FAILURE);

    // Counts nested calls, since a host may call in again while a handler runs. If a close arrives
    // inside an enable, the depth falls from 2 to 1 and the deletion is only marked pending; the
    // outer call then brings it to 0 and deletes the object.
    ++context.entryDepth;
    TW_UINT16 rc;
    try {
        rc = (ds->*handler)(origin, data);
    } catch (...) {
        // An exception must not reach the host, and the depth below must still be decremented, so
        // it becomes an ordinary failure.
        rc = ds->SetConditionCode(TWCC_LOWMEMORY, TWRC_FAILURE);
    }
    --context.entryDepth;

    // A close ends the object whatever its return code. After the deletion ds may dangle, so only
    // the local rc is used from here.
    if (IsCloseDS(dg, dat, msg) || (context.deletePending && context.entryDepth == 0)) {
        DeleteCurrentDataSource();
        return rc;
    }
    // A failure or check-status result keeps the handler's condition code for the status request
    // to come; other results clear what an earlier call left.
    if (rc != TWRC_FAILURE && rc != TWRC_CHECKSTATUS)
        ds->SetConditionCode(TWCC_SUCCESS, TWRC_SUCCESS);
    return rc;
}

// Returns rc unchanged so that a handler can record the reason and return in one statement.
TW_UINT16 CDataSource::SetConditionCode(TW_UINT16 cc, TW_UINT16 rc) {
    mConditionCode = cc;
    return rc;
}

// Both bounds are inclusive: a range of 1 to 4 refuses states 0 and 5. The numbers are this
// class's own; in the TWAIN specification an open source is in state 4, here in state 1.
TW_UINT16 CDataSource::CheckState(int32_t lowest, int32_t highest) {
    if (mState < lowest || mState > highest)
        return SetConditionCode(TWCC_SEQERROR, TWRC_FAILURE);
    return TWRC_SUCCESS;
}

// The state is tested before the pointer, so a null pointer in the wrong state reports
// TWCC_SEQERROR and not TWCC_BADVALUE.
TW_UINT16 CDataSource::CheckRequest(int32_t lowest, int32_t highest, TW_MEMREF data) {
    if (CheckState(lowest, highest) != TWRC_SUCCESS)
        return TWRC_FAILURE;
    if (data == nullptr)
        return SetConditionCode(TWCC_BADVALUE, TWRC_FAILURE);
    return TWRC_SUCCESS;
}

int32_t CDataSource::ClientID() const {
    const CClientApp* client = CClientApp::Current();
    return client != nullptr ? client->ClientID() : kClientOther;
}

size_t CDataSource::NotificationHandlerCount() const {
    return mNotificationHandler ? mNotificationHandler->handlerCount() : 0;
}

TW_UINT16 CDataSource::GetIdentity(TW_IDENTITY*, TW_MEMREF data) {
    if (data != nullptr) {
        auto* caller = static_cast<TW_IDENTITY*>(data);
        // The caller's Id is taken over first, otherwise the copy back would replace it with ours.
        mIdentity.Id = caller->Id;
        std::memcpy(caller, &mIdentity, sizeof(TW_IDENTITY));
    }
    return TWRC_SUCCESS;
}

// Each step relies on the ones before it, and mState becomes 1 only at the end. Any failure
// therefore leaves the source closed, so CloseDS has nothing to tear down.
TW_UINT16 CDataSource::OpenDS(TW_IDENTITY* origin, TW_MEMREF data) {
    if (mState != 0)
        return SetConditionCode(TWCC_SEQERROR, TWRC_FAILURE);
    if (data != nullptr)
        std::memcpy(&mIdentity, data, sizeof(TW_IDENTITY));
    CClientApp::Create(origin);

    // A failed open gives back everything it made, the scanner before the
    // lock; the object stays only to report why.
    auto fail = [this](TW_UINT16 cc) {
        // Also runs when the scanner was never set up, because early failures share this path.
        TerminateScanner();
        mNotificationHandler.reset();
        mCapPool.reset();
        mLockObject.reset();
        CClientApp::Destroy();
        return SetConditionCode(cc, TWRC_FAILURE);
    };

    try {
        ExclusiveLockObject* lock = CreateExclusiveLockObject(kExclusiveLockName);
        if (lock == nullptr)
            return fail(TWCC_LOWMEMORY);
        // Owned before anything else can fail.
        mLockObject.reset(new (std::nothrow) CHeldLock(lock));
        // Until the holder exists nobody owns the raw lock, so it is destroyed by hand here;
        // afterwards mLockObject does it.
        if (!mLockObject) {
            DestroyExclusiveLockObject(lock);
            return fail(TWCC_LOWMEMORY);
        }
        // Failure to get the lock is reported as too many connections, which tells the application
        // that the source is in use and not broken.
        if (!AcquireExclusiveLock(lock))
            return fail(TWCC_MAXCONNECTIONS);
        mLockObject->MarkHeld();

        mNotificationHandler = std::make_unique<ComKelvarDevicesQxT72DataSourceNotificationHandler>(this);
        if (!SetupCapabilities())
            return fail(TWCC_LOWMEMORY);
        // Needs the capabilities set up just before. The two SyncCapability calls wait until both
        // the stored settings and the scanner are in place.
        LoadCustomCapabilities();
        if (!SetupScanner())
            return fail(TWCC_NODS);
        SyncCapability(ICAP_PIXELTYPE);
        SyncCapability(kPaperSizeCapability);
    } catch (...) {
        return fail(TWCC_LOWMEMORY);
    }

    mShowUI = 0;
    mImageInfoState = 0;
    mPagesTransferred = 0;
    mState = 1;
    return TWRC_SUCCESS;
}

// Each quirk serves one kind of client; for others this does nothing and succeeds.
TW_UINT16 CDataSource::InstallWindowQuirks() {
    const int32_t client = ClientID();
    if (client == kClientScanModule)
        InstallQuitFilter(&mQuitFilter);
    if (client == kClientImageCaptureTwain && !InstallICFixPatch())
        return SetConditionCode(TWCC_LOWMEMORY, TWRC_FAILURE);
    return TWRC_SUCCESS;
}

// The client record must still exist here. Without it ClientID answers kClientOther and neither
// branch runs, which is why CClientApp::Destroy comes after this call in the destructor and in
// CloseDS.
void CDataSource::RemoveWindowQuirks() {
    const int32_t client = ClientID();
    if (client == kClientImageCaptureTwain)
        UninstallICFixPatch();
    if (client == kClientScanModule)
        RemoveQuitFilter(&mQuitFilter);
}

// The order matters: the scan is recovered while the window, pool and scanner exist, and the
// window goes before the pool whose raw pointer it was given.
void CDataSource::TearDown() {
    if (mState == 4 || mState == 5)
        RecoverScan();
    ReleaseWindow();
    RemoveWindowQuirks();
    // Has to happen before the pool is released, since the settings are saved from it.
    if (mSaveOnClose && mCapPool)
        SaveCustomCapabilities();
    mCapPool.reset();
    TerminateScanner();
    RemoveNotifications();
    mNotificationHandler.reset();
    mShowUI = 0;
    mImageInfoState = 0;
    mXferReady = 0;
    mState = 0;
    // Released last, so that another source cannot take the lock while this one is still letting
    // go of the scanner.
    mLockObject.reset();
}

TW_UINT16 CDataSource::CloseDS(TW_IDENTITY*, TW_MEMREF) {
    // After a failed open the state is 0 and everything is already released. The close still
    // succeeds, and Entry then deletes the object.
    if (mState != 0)
        TearDown();
    CClientApp::Destroy();
    return TWRC_SUCCESS;
}

void CDataSource::RegisterNotifications() {
    if (!mNotificationHandler)
        return;
    mNotificationHandler->addNotificationHandler(&CDataSource::HandleXferReadyNotification,
                                                 kXferReadyNotification);
    mNotificationHandler->addNotificationHandler(&CDataSource::HandleCloseRequestNotification,
                                                 kCloseRequestNotification);
    mNotificationHandler->addNotificationHandler(&CDataSource::HandleCloseDsOkayNotification,
                                                 kCloseDSOkayNotification);
    mNotificationHandler->addNotificationHandler(&CDataSource::HandleDeviceEventNotification,
                                                 kDeviceEventNotification);
}

void CDataSource::RemoveNotifications() {
    if (mNotificationHandler)
        mNotificationHandler->removeNotificationHandlers();
}

void CDataSource::ReleaseWindow() {
    if (mUIController) {
        // A close request may be waiting on its delay; it is cancelled before the window it
        // belongs to is destroyed.
        mUIController->cancelDelayedRequests();
        mUIController.reset();
    }
}

// Builds and sets up the window in a local pointer and keeps it only on success, so mUIController
// never holds a half-built window. The failures share TWCC_LOWMEMORY; the unavailable flag lets a
// caller tell a process without a display from the rest.
TW_UINT16 CDataSource::MakeWindow(DSWindowFactory factory, bool fromScan, bool* unavailable) {
    DictionaryRef params = qx::foundation::makeDictionary();
    if (!SetupUserInterfaceParameters(params))
        return SetConditionCode(TWCC_LOWMEMORY, TWRC_FAILURE);
    std::unique_ptr<IDSWindow> window;
    try {
        window = factory();
        if (!window)
            return SetConditionCode(TWCC_LOWMEMORY, TWRC_FAILURE);
        window->setupMainUIWithParam(params, fromScan);
    } catch (const DSWindowUnavailable&) {
        if (unavailable != nullptr)
            *unavailable = true;
        return SetConditionCode(TWCC_LOWMEMORY, TWRC_FAILURE);
    } catch (...) {
        // Whatever the window raised, it is not kept.
        return SetConditionCode(TWCC_LOWMEMORY, TWRC_FAILURE);
    }
    mUIController = std::move(window);
    return TWRC_SUCCESS;
}

TW_UINT16 CDataSource::OpenWindow(DSWindowFactory factory, bool fromScan) {
    // A window that does not come up leaves the state at 1.
    if (MakeWindow(factory, fromScan) != TWRC_SUCCESS)
        return TWRC_FAILURE;
    // Enabled before the window shows: a window that runs its own events
    // may start a scan before showing returns.
    mSaveOnClose = 0;
    mState = 2;
    mUIController->showMainWindow();
    return TWRC_SUCCESS;
}

TW_UINT16 CDataSource::EnableDS(TW_IDENTITY*, TW_MEMREF data) {
    if (mState != 1)
        return SetConditionCode(TWCC_SEQERROR, TWRC_FAILURE);
    if (data == nullptr)
        return SetConditionCode(TWCC_BADVALUE, TWRC_FAILURE);
    const TW_USERINTERFACE request = *static_cast<const TW_USERINTERFACE*>(data);
    const DSWindowFactory factory = LookupDSWindowClass(kDSWindowClassName);
    // A missing window class matters only when the window was asked for; a scan without ShowUI
    // goes on with a null factory.
    if (factory == nullptr && request.ShowUI)
        return SetConditionCode(TWCC_OPERATIONERROR, TWRC_FAILURE);

    // Comes before both branches: the scan without a window starts by posting a notification that
    // this object itself must receive.
    RegisterNotifications();
    mShowUI = static_cast<uint8_t>(request.ShowUI & 0xff);
    mPagesTransferred = 0;

    TW_UINT16 rc;
    if (!request.ShowUI) {
        mSaveOnClose = 1;
        // What the transfer-ready path leaves here is the reason of a failure.
        mConditionCode = TWCC_SUCCESS;
        // The dictionary carries the answer back. It travels in the notification under "Result",
        // the receiver stores its return code there as "Code", and the code is read once post has
        // returned.
        DictionaryRef result = qx::foundation::makeDictionary();
        NotificationCenter::defaultCenter().post(kXferReadyNotification, Value(),
                                                 qx::foundation::makeDictionary({{"Result", Value(result)}}));
        const Value code = qx::foundation::lookup(result, "Code");
        // No numeric code means that nobody answered the notification, which counts as a failed
        // enable.
        rc = code.isNumber() ? static_cast<TW_UINT16>(code.intValue())
                             : SetConditionCode(TWCC_OPERATIONERROR, TWRC_FAILURE);
        if (rc == TWRC_FAILURE) {
            // The page announcement never reached the application: the enable
            // failed, so the source goes back to open and says why.
            if (mState == 4) {
                mState = 1;
                mXferReady = 0;
            }
            // A reason recorded on the way is kept; the general code is used only if there is
            // none.
            if (mConditionCode == TWCC_SUCCESS)
                SetConditionCode(TWCC_OPERATIONERROR, TWRC_FAILURE);
        }
    } else {
        rc = InstallWindowQuirks();
        if (rc == TWRC_SUCCESS)
            rc = OpenWindow(factory, true);
        // A window that did not come up leaves no quirk behind.
        if (rc != TWRC_SUCCESS)
            RemoveWindowQuirks();
    }
    if (rc != TWRC_SUCCESS)
        RemoveNotifications();
    return rc;
}

TW_UINT16 CDataSource::EnableDSUIOnly(TW_IDENTITY*, TW_MEMREF) {
    if (mState != 1)
        return SetConditionCode(TWCC_SEQERROR, TWRC_FAILURE);
    const DSWindowFactory factory = LookupDSWindowClass(kDSWindowClassName);
    if (factory == nullptr)
        return SetConditionCode(TWCC_OPERATIONERROR, TWRC_FAILURE);
    RegisterNotifications();
    // Cleared so that DisableDS does not save the settings for a window opened without a scan
    // request.
    mShowUI = 0;
    mSaveOnClose = 0;
    const TW_UINT16 rc = OpenWindow(factory, false);
    if (rc != TWRC_SUCCESS)
        RemoveNotifications();
    return rc;
}

TW_UINT16 CDataSource::DisableDS(TW_IDENTITY*, TW_MEMREF) {
    if (mState != 2)
        return SetConditionCode(TWCC_SEQERROR, TWRC_FAILURE);
    if (mUIController) {
        mUIController->cancelDelayedRequests();
        // Tested while the window still exists. Settings are saved only if it was enabled with
        // ShowUI and is still visible; a window already hidden saves nothing here.
        if (mShowUI && mCapPool && mUIController->isMainWindowVisible())
            SaveCustomCapabilities();
        mUIController.reset();
    }
    RemoveNotifications();
    RemoveWindowQuirks();
    mState = 1;
    return TWRC_SUCCESS;
}

TW_UINT16 CDataSource::GetStatus(TW_IDENTITY*, TW_MEMREF data) {
    if (data == nullptr)
        return SetConditionCode(TWCC_BADVALUE, TWRC_FAILURE);
    qx::twain::HandOverConditionCode(mConditionCode, static_cast<TW_STATUS*>(data));
    return TWRC_SUCCESS;
}

TW_UINT16 CDataSource::GetXferGroup(TW_IDENTITY*, TW_MEMREF data) {
    if (CheckRequest(1, 4, data) != TWRC_SUCCESS)
        return TWRC_FAILURE;
    const TW_UINT32 group = DG_IMAGE;
    // Copied as bytes, so the caller's memory needs no particular alignment.
    std::memcpy(data, &group, sizeof group);
    return TWRC_SUCCESS;
}

TW_UINT16 CDataSource::GetDeviceEvent(TW_IDENTITY*, TW_MEMREF) {
    // Gives the same answer as Entry does for a triplet without a handler.
    return SetConditionCode(TWCC_BADPROTOCOL, TWRC_FAILURE);
}

TW_UINT16 CDataSource::PassThru(TW_IDENTITY*, TW_MEMREF) {
    return SetConditionCode(TWCC_BADPROTOCOL, TWRC_FAILURE);
}

// The window receives a raw pointer while the source keeps ownership of the pool, so the pool must
// outlive the window.
bool CDataSource::SetupUserInterfaceParameters(const DictionaryRef& params) {
    if (!params)
        return false;
    (*params)["CapabiltyObject"] = Value::pointer(mCapPool.get());
    return true;
}

void CDataSource::GetScanSize(tagKSize* size, bool) {
    if (size == nullptr)
        return;
    // A missing capability or pool reads as 0, so the size can come back as zero.
    size->width = GetCapFloatValue(mCapPool.get(), CCAP_KDIM_SCANAREA_WIDTH);
    size->height = GetCapFloatValue(mCapPool.get(), CCAP_KDIM_SCANAREA_HEIGHT);
}

} // namespace qxds
