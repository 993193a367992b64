// Status questions by name: what the scan session asks of the scanner
// between and during pages.
#include <cstring>
#include <limits>
#include <string_view>

#include "CKelvQX.h"
#include "DeviceError.h"
#include "foundation/ByteOrder.h"
#include "pipeline/RastoQXT72.h"

using namespace qx::bytes;

namespace {

constexpr uint32_t kLimitsPageSize = 128;
constexpr size_t kMaxLengthByte = 16;
constexpr uint32_t kLimitsTries = 3;
// The dummy pixels at the sensor's edge are counted at this resolution.
constexpr int32_t kDummyPixelResolution = 600;

} // namespace

// Answers one named question. BatchTransferCount and AbortState return early, without waiting for
// the reader and without passing anything to SetScannerError; the names below that point do both.
// A null result still runs the query and gives its code. An unknown name does no query and ends
// with code 0.
uint32_t CKelvQX::GetStatus(const char* key, void* result) {
    if (key == nullptr) {
        return 0;
    }
    const std::string_view name(key);
    if (name == "BatchTransferCount") {
        uint32_t count = 0;
        uint32_t error = 0;
        {
            std::lock_guard lock(pageListMutex);
            // The list lock is taken before each page's lock; code that needs both must keep this
            // order or risk a deadlock. A page counts once it holds a last chunk or an entry that
            // is not image data. The walk stops at the first error entry, so pages behind it are
            // not counted.
            for (const auto& page : pageList) {
                std::lock_guard pageLock(page->mutex);
                bool ended = false;
                for (const SScanData& entry : page->scanData) {
                    if (entry.kind == kScanDataError && entry.status != 0) {
                        error = entry.status;
                        break;
                    }
                    ended = ended || (entry.status & kLastChunk) != 0 || entry.kind != kScanDataImage;
                }
                if (error != 0) {
                    break;
                }
                count += ended ? 1 : 0;
            }
        }
        {
            std::lock_guard lock(counterMutex);
            count += currentPage != nullptr ? 1 : 0;
        }
        // With nothing left in the page list, the images with status 0 are counted instead. If the
        // first page failed, no page is current and two such images exist, the caller gets 2 along
        // with the error.
        if (count == 0 && error != 0) {
            std::lock_guard lock(imageListMutex);
            for (const auto& image : imageList) {
                count += image->status == 0 ? 1 : 0;
            }
        }
        if (result != nullptr) {
            *static_cast<uint32_t*>(result) = count;
        }
        return error;
    }
    if (name == "AbortState") {
        if (result != nullptr) {
            *static_cast<uint32_t*>(result) = abortState.load();
        }
        return 0;
    }

    // The pipes belong to the reader while it runs.
    if (readerThread.joinable() && std::this_thread::get_id() != readerThread.get_id()) {
        WaitServingRunLoop([&] { return !readerRunning.load(); });
    }
    uint32_t code = 0;
    if (name == "OperationpanelEZKeyStatus") {
        uint8_t data[8] = {};
        uint32_t length = sizeof data;
        code = ExecRead(length, data, kReadKeyStatus);
        if (code == 0 && length >= 4 && result != nullptr) {
            uint32_t keys = 0;
            // The range check keeps the shift within 0 to 31: key number 3 sets bit 2, value 4,
            // while number 0 sets none. The bits are ORed into the result, so the caller must
            // initialise it.
            if ((data[0] & 0x80) != 0 && data[3] >= 1 && data[3] <= 32) {
                keys |= 1u << (data[3] - 1);
            }
            if ((data[0] & 0x40) != 0) {
                keys |= 0x8000;
            }
            if ((data[1] & 0x10) != 0) {
                keys |= 0x4000;
            }
            *static_cast<uint32_t*>(result) |= keys;
        }
    } else if (name == "DocumentReadyStatus") {
        uint8_t ready = 0;
        uint32_t length = 1;
        code = ExecRead(length, &ready, kReadDocumentReady);
        if (DeviceError::NeedsSense(code)) {
            code = ApplyRecovery(code);
        }
        if (result != nullptr) {
            *static_cast<uint32_t*>(result) = code == 0 && length >= 1 ? ready : 0;
        }
    } else if (name == "MaxScanLength") {
        uint8_t page[kLimitsPageSize] = {};
        // Any failure uses up a try, and length is set again because the read changes it. An
        // answer under 20 bytes cannot hold the value at offset 16; it becomes kIOError, which is
        // retried without recovery.
        for (uint32_t attempt = 0; attempt < kLimitsTries; ++attempt) {
            uint32_t length = sizeof page;
            code = ExecRead(length, page, kReadScanLimits);
            if (code == 0 && length < kMaxLengthByte + 4) {
                code = DeviceError::kIOError;
            }
            if (DeviceError::NeedsSense(code)) {
                code = ApplyRecovery(code);
            }
            if (code == 0) {
                break;
            }
        }
        if (code == 0 && result != nullptr) {
            *static_cast<uint32_t*>(result) = getBe32(page + kMaxLengthByte);
        }
    } else if (name == "MaxScanWidth") {
        if (result != nullptr) {
            *static_cast<uint32_t*>(result) = static_cast<uint32_t>(
                maxWidth - Kdi::Rasto::QXT72::getDummyPixelCount(kDummyPixelResolution));
        }
    } else if (name == "ScannerErrorStatus") {
        // A stored scanner error takes precedence over the page error.
        code = scannerError != 0 ? scannerError : GetPageError();
    }
    SetScannerError(code);
    return code;
}
