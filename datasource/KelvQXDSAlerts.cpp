// The session's alerts until the alert table of the data source is in place:
// the silent codes keep their answers and every other error ends the batch.
#include "KelvQXDS.h"
#include "ScanAlert.h"
#include "device/CKelvQX.h"
#include "device/DeviceError.h"
#include "foundation/NotificationCenter.h"

#include <cstdio>

namespace qxds {

// The condition code is cleared before the code is looked at, so each path leaves it at success.
// An error is posted as a notification, not shown in a window: 0x30000 gives the text "device
// error 0x30000" and ends with TWRC_CANCEL.
TW_UINT16 CKelvQXDS::ShowAlert(uint32_t code) {
    SetConditionCode(TWCC_SUCCESS, TWRC_SUCCESS);
    if (code == 0 || code == DeviceError::kFeederEmptyEnd)
        return TWRC_SUCCESS;
    if (code == DeviceError::kCancelled)
        return TWRC_CANCEL;
    char text[64];
    std::snprintf(text, sizeof text, "device error 0x%X", code);
    qx::foundation::NotificationCenter::defaultCenter().post(
        kScanAlertNotification, {},
        qx::foundation::makeDictionary({{"Code", qx::foundation::Value(code)}, {"Text", qx::foundation::Value(std::string(text))}}));
    return TWRC_CANCEL;
}

int32_t CKelvQXDS::ShowContinueModeAlert(uint32_t code) {
    // Cancel is the answer unless a button says otherwise, so a source without a window stops. Tag
    // 1 becomes 2 (start again), tag 3 becomes 0 (keep), and any other tag stays 3.
    int32_t answer = 3;
    if (IDSWindow* window = UIController()) {
        const int32_t tag = window->runModalContinueModeAlert(code == DeviceError::kEndOfBatch, std::string());
        if (tag == 1) {
            answer = 2;
            mPendingImages = 0;
        } else if (tag == 3) {
            mScanMode = 6;
            mPendingImages = mRemainingImages = static_cast<uint32_t>(ImagesPerSheet());
            answer = 0;
        } else {
            mPendingImages = 0;
        }
    } else {
        mPendingImages = 0;
    }
    if (mDevice)
        mDevice->SetScannerError(0);
    SetConditionCode(TWCC_SUCCESS, TWRC_SUCCESS);
    return answer;
}

} // namespace qxds
