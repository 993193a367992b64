/*
 * Answers one button poll from start to end. The exported function takes the cross-process lock
 * and stops exceptions, while the helper does the device work and relies on the lock being held.
 * The helper opens a session on the first scanner listed, starts it without a parameter block,
 * reads the panel keys and the feeder state, then finishes and closes. No state is kept between
 * calls.
 */
#include "ButtonStatus.h"

#include "ExclusiveLockObject.h"
#include "device/CKelvQX.h"
#include "twain/ServiceCodes.h"

namespace {

// With the lock held: finds, opens, checks and reads the scanner.
int32_t ReadButtonStatus(uint32_t* status, uint32_t* location) {
    std::unique_ptr<ScannerList> list = CDocUSBScanner::CreateScannerList(MakeScannerRequest());
    if (!list || list->empty()) {
        CDocUSBScanner::ReleaseScannerList(std::move(list));
        return kButtonStatusNoScanner;
    }
    std::unique_ptr<CKelvQX> device = std::make_unique<CKelvQX>(list->front());
    CDocUSBScanner::ReleaseScannerList(std::move(list));

    // Stays the answer unless both status reads succeed, so the failing steps below need no branch
    // of their own.
    int32_t result = kButtonStatusDeviceFailed;
    if (device->OpenSession() == 0) {
        if (location != nullptr)
            *location = device->GetLocationID();
        if (device->StartScan(nullptr) == 0) {
            uint32_t keys = 0;
            uint32_t ready = 0;
            if (device->GetStatus("OperationpanelEZKeyStatus", &keys) == 0 &&
                device->GetStatus("DocumentReadyStatus", &ready) == 0) {
                if (DocumentInFeeder(ready))
                    keys |= kButtonStatusDocumentReady;
                result = kButtonStatusOk;
            }
            *status = keys;
            device->FinishScan();
        }
    }
    // Also after a failed open: whatever part of the session was made goes.
    device->CloseSession();
    return result;
}

} // namespace

extern "C" int32_t GetQXButtonStatus(uint32_t* status, uint32_t* location) {
    if (location != nullptr)
        *location = 0;
    uint32_t ignored = 0;
    if (status == nullptr)
        status = &ignored;
    ExclusiveLockObject* lock = CreateExclusiveLockObject(qxds::kExclusiveLockName);
    if (lock == nullptr)
        return kButtonStatusLocked;
    int32_t result = kButtonStatusLocked;
    if (LockObject(lock, true, 0)) {
        try {
            result = ReadButtonStatus(status, location);
        } catch (...) {
            // Nothing leaves a C entry point, and the lock is given back below.
            result = kButtonStatusDeviceFailed;
        }
        // Reached after an exception too, and must come before the destroy, which would free the
        // object with the lock still taken.
        UnlockObject(lock);
    }
    DestroyExclusiveLockObject(lock);
    return result;
}
