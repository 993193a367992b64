// The scanner's service protocol over TWAIN: the pass-through codes that read
// and write the scanner's service data, and the custom device events.
#include "ClientApp.h"
#include "KelvQXDS.h"
#include "device/CKelvQX.h"
#include "device/DeviceError.h"
#include "foundation/NotificationCenter.h"
#include "twain/TwainHandle.h"

#include <cstring>

namespace qxds {

namespace {

// The payload a code needs, in bytes; 0 for the codes without one.
struct SPassThruRow {
    TW_UINT32 code;
    TW_UINT32 minimumBytes;
};
// PassThru refuses a code without a row before it reaches its switch, so a new case there needs a
// row here. The minimum may exceed what is copied: the device info and scan counter codes ask for
// 16 bytes, but three 32-bit counts use only 12.
constexpr SPassThruRow kPassThruRows[] = {
    {kPassThruResetRollerCount, 0}, {kPassThruResetPadCount, 0},
    {kPassThruGetDeviceInfo, 16},   {kPassThruGetShadingData, sizeof(TW_HANDLE)},
    {kPassThruSetShadingData, 4},   {kPassThruGetMaxScanLength, 4},
    {kPassThruSetMaxScanLength, 4}, {kPassThruGetButtonStatus, 4},
    {kPassThruAbortRequest, 0},     {kPassThruSetSerialNumber, 16},
    {kPassThruSetScanCounter, 16},
};

const SPassThruRow* FindPassThruRow(TW_UINT32 code) {
    for (const SPassThruRow& row : kPassThruRows)
        if (row.code == code)
            return &row;
    return nullptr;
}

// Copies byte by byte, since the application's buffer need not be aligned for a 32-bit access.
uint32_t ReadWord(const void* data) {
    uint32_t value = 0;
    std::memcpy(&value, data, sizeof value);
    return value;
}

void WriteWord(void* data, uint32_t value) {
    std::memcpy(data, &value, sizeof value);
}

} // namespace

// Checks the state and the record, then the code, then the payload size, so the switch can use the
// payload without testing it again. Most cases leave their outcome in error, which the end of the
// method turns into a TWAIN result.
TW_UINT16 CKelvQXDS::PassThru(TW_IDENTITY*, TW_MEMREF data) {
    TW_PASSTHRU* record = static_cast<TW_PASSTHRU*>(data);
    if (mState < 1 || mState > 5 || record == nullptr || record->pCommand == nullptr ||
        record->CommandBytes != 4)
        return SetConditionCode(TWCC_BADPROTOCOL, TWRC_FAILURE);
    const TW_UINT32 code = ReadWord(record->pCommand);
    const SPassThruRow* row = FindPassThruRow(code);
    if (row == nullptr)
        return SetConditionCode(TWCC_BADPROTOCOL, TWRC_FAILURE);
    void* payload = record->pData;
    // A missing or short payload would leave the caller reading an unfilled
    // buffer as the answer.
    if (row->minimumBytes > 0 && (payload == nullptr || record->DataBytes < row->minimumBytes))
        return SetConditionCode(TWCC_BADVALUE, TWRC_FAILURE);

    CKelvQX* device = mDevice.get();
    // Preset for a source without a scanner: a case that skips its device call leaves this value,
    // and the check after the switch reports it. The two shading codes return success before that
    // check, with or without a scanner.
    uint32_t error = device == nullptr ? DeviceError::kNotFound : 0;
    switch (code) {
    case kPassThruResetRollerCount:
    case kPassThruResetPadCount:
        if (device != nullptr)
            error = device->ClearRollerCounter(code == kPassThruResetPadCount);
        break;
    case kPassThruGetDeviceInfo:
        if (device != nullptr) {
            // Read into a local array first, so a failed read leaves the caller's buffer as it
            // was.
            uint32_t counts[3] = {};
            error = device->GetStatus("ServiceData", counts);
            if (error == 0)
                std::memcpy(payload, counts, sizeof counts);
        }
        break;
    case kPassThruGetShadingData: {
        // The receiver owns the new handle; no calibration kept hands none.
        TW_HANDLE handle = nullptr;
        if (device != nullptr) {
            SShadingBlob blob;
            device->GetShadingData(&blob);
            if (!blob.bytes.empty() && (handle = twHandleNew(blob.bytes.size())) != nullptr) {
                const TwHandleLock locked(handle);
                std::memcpy(locked.bytes(), blob.bytes.data(), blob.bytes.size());
            }
        }
        // Written even when the handle is null, because the result is success either way and the
        // null is how the caller learns that there is no data.
        std::memcpy(payload, &handle, sizeof handle);
        return TWRC_SUCCESS;
    }
    case kPassThruSetShadingData:
        // For this code pData is itself the handle, whereas kPassThruGetShadingData stores a
        // handle into the buffer that pData points to.
        if (device != nullptr) {
            // A pointer that is not a live handle reads as empty and is ignored.
            const TwHandleLock locked(static_cast<TW_HANDLE>(payload));
            if (locked.bytes() != nullptr) {
                SShadingBlob blob;
                blob.bytes.assign(locked.bytes(), locked.bytes() + locked.size());
                device->SetShadingData(&blob);
            }
        }
        return TWRC_SUCCESS;
    case kPassThruGetMaxScanLength:
        if (device != nullptr) {
            uint32_t length = 0;
            error = device->GetStatus("MaxScanLength", &length);
            if (error == 0)
                WriteWord(payload, length);
        }
        break;
    case kPassThruSetMaxScanLength:
        if (device != nullptr)
            error = device->SetMaxScanLength(ReadWord(payload));
        break;
    case kPassThruGetButtonStatus:
        if (device != nullptr) {
            uint32_t keys = 0;
            error = device->GetStatus("OperationpanelEZKeyStatus", &keys);
            if (error == 0) {
                // Stored before the feeder is asked, so the caller has the keys even when the
                // second read fails and the call reports an error. With a document in the feeder
                // the word is written again: keys 0x1 end as 0x10001.
                WriteWord(payload, keys);
                uint32_t ready = 0;
                error = device->GetStatus("DocumentReadyStatus", &ready);
                if (error == 0 && DocumentInFeeder(ready))
                    WriteWord(payload, keys | kButtonStatusDocumentReady);
            }
        }
        break;
    case kPassThruAbortRequest:
        // Only from inside the application's handling of the idle event.
        if (mDeviceEvent != DeviceEventIdle)
            return SetConditionCode(TWCC_SEQERROR, TWRC_CHECKSTATUS);
        if (device != nullptr)
            error = device->AbortScan();
        break;
    case kPassThruSetSerialNumber:
        if (device != nullptr)
            error = device->SetSerialNumber(static_cast<const uint8_t*>(payload));
        break;
    case kPassThruSetScanCounter:
        if (device != nullptr) {
            // The device gets an aligned copy of the first 12 payload bytes.
            uint32_t counts[3];
            std::memcpy(counts, payload, sizeof counts);
            error = device->SetScanCounter(counts);
        }
        break;
    }
    // Device codes are not passed on: whichever one occurred, the application sees the same
    // condition code.
    if (error != 0)
        return SetConditionCode(TWCC_CHECKDEVICEONLINE, TWRC_CHECKSTATUS);
    return TWRC_SUCCESS;
}

// Reports the current event without clearing it, so asking twice gives the same answer until the
// event changes. A null record succeeds and receives nothing.
TW_UINT16 CKelvQXDS::GetDeviceEvent(TW_IDENTITY*, TW_MEMREF data) {
    if (mState < 1 || mState > 5)
        return SetConditionCode(TWCC_SEQERROR, TWRC_FAILURE);
    if (data != nullptr) {
        TW_DEVICEEVENT* event = static_cast<TW_DEVICEEVENT*>(data);
        std::memset(event, 0, sizeof *event);
        event->Event = mDeviceEvent;
    }
    return TWRC_SUCCESS;
}

// The event must be set before the post: an observer that calls back into GetDeviceEvent or
// PassThru from inside the notification reads mDeviceEvent there.
void CKelvQXDS::AnnounceDeviceEvent(uint32_t event) {
    mDeviceEvent = event;
    qx::foundation::NotificationCenter::defaultCenter().post(kDeviceEventNotification);
}

void CKelvQXDS::AnnounceIdleEvent() {
    if (ClientID() != kClientMaker)
        return;
    // The application's answer arrives inside the post, while the event is set.
    const uint32_t saved = mDeviceEvent;
    AnnounceDeviceEvent(DeviceEventIdle);
    // Restores the earlier event instead of clearing it, so GetDeviceEvent still reports what was
    // announced before the idle tick. It also ends the time in which PassThru accepts
    // kPassThruAbortRequest, unless the earlier event was the idle one as well.
    mDeviceEvent = saved;
}

} // namespace qxds
