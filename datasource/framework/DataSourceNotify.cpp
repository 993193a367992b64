// From in-process notifications to TWAIN callbacks: saving the settings
// when due, entering the transfer-ready state, and sending the callback
// through the data source manager.
#include "BundleResources.h"
#include "DataSource.h"
#include "foundation/NotificationCenter.h"

#include <dlfcn.h>

namespace qxds {

namespace {

DSMENTRYPROC& CallbackEntryOverride() {
    static DSMENTRYPROC entry = nullptr;
    return entry;
}

// The manager's entry as the process has it: the host links or loaded the
// manager library before it loaded us.
DSMENTRYPROC ManagerEntry() {
    if (DSMENTRYPROC entry = CallbackEntryOverride())
        return entry;
    if (void* symbol = dlsym(RTLD_DEFAULT, "DSM_Entry"))
        return reinterpret_cast<DSMENTRYPROC>(symbol);
    if (void* manager = dlopen("libtwaindsm.so", RTLD_NOW | RTLD_NOLOAD)) {
        void* symbol = dlsym(manager, "DSM_Entry");
        dlclose(manager);
        return reinterpret_cast<DSMENTRYPROC>(symbol);
    }
    return nullptr;
}

} // namespace

void CDataSource::SetCallbackEntry(DSMENTRYPROC entry) {
    CallbackEntryOverride() = entry;
}

TW_UINT16 CDataSource::HandleXferReadyNotification(const qx::foundation::Value& object) {
    return HandleNotification(MSG_XFERREADY, object);
}
TW_UINT16 CDataSource::HandleCloseRequestNotification(const qx::foundation::Value& object) {
    return HandleNotification(MSG_CLOSEDSREQ, object);
}
TW_UINT16 CDataSource::HandleCloseDsOkayNotification(const qx::foundation::Value& object) {
    return HandleNotification(MSG_CLOSEDSOK, object);
}
TW_UINT16 CDataSource::HandleDeviceEventNotification(const qx::foundation::Value& object) {
    return HandleNotification(MSG_DEVICEEVENT, object);
}

TW_UINT16 CDataSource::HandleNotification(TW_UINT16 message, const qx::foundation::Value& object) {
    if (mCapPool) {
        const bool save = message == MSG_CLOSEDSOK || (mShowUI && message == MSG_XFERREADY) ||
                          (mShowUI && message == MSG_CLOSEDSREQ && object.boolValue());
        if (save)
            SaveCustomCapabilities();
    }
    if (message == MSG_XFERREADY) {
        mXferReady = 1;
        mState = 4;
        mImageInfoState = 0;
    }
    TW_CALLBACK callback{nullptr, 0, static_cast<TW_INT16>(message)};
    return InvokeCallback(&callback, object);
}

TW_UINT16 CDataSource::InvokeCallback(TW_CALLBACK* callback, const qx::foundation::Value&) {
    // An application that keeps the source among its own modules talks to it
    // without a manager: the callback goes to it in-process.
    if (ModuleInHostPrivateFolder()) {
        using qx::foundation::Value;
        qx::foundation::NotificationCenter::defaultCenter().post(
            kDSMNotification, Value(),
            qx::foundation::makeDictionary({{"ORIGIN", Value::pointer(&mIdentity)},
                                            {"DG", Value(static_cast<int32_t>(DG_CONTROL))},
                                            {"DAT", Value(static_cast<uint16_t>(DAT_CALLBACK))},
                                            {"MSG", Value(static_cast<uint16_t>(MSG_INVOKE_CALLBACK))},
                                            {"DATA", Value::pointer(callback)}}));
        return TWRC_SUCCESS;
    }
    DSMENTRYPROC entry = ManagerEntry();
    if (entry == nullptr)
        return SetConditionCode(TWCC_OPERATIONERROR, TWRC_FAILURE);
    return entry(&mIdentity, nullptr, DG_CONTROL, DAT_CALLBACK, MSG_INVOKE_CALLBACK, callback);
}

} // namespace qxds
