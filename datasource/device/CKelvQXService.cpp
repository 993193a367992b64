// Status queries by name and the service writes of the scanner: most of them
// read one of its two 128-byte service pages, change a few bytes and send the
// page back.
#include <cstring>
#include <thread>

#include "CKelvQX.h"
#include "DeviceError.h"
#include "foundation/ByteOrder.h"
#include "pipeline/RastoQXT72.h"

using namespace qx::bytes;

namespace {

// Answers named status queries and changes counters, limits and the serial number stored in the
// scanner. GetStatus picks the query by its key and, except for the page count, lets the reader
// thread end first, so that its commands do not mix with a running transfer. The setters hand
// ChangeServicePage a callback that alters the bytes of a page just read, so fields they leave
// alone go back as they came. Identity data is kept in scannerInfo, which StartScan also fills.
constexpr uint32_t kServicePageBytes = 128;
constexpr size_t kTotalCountOffset = 4;
constexpr size_t kRollerBaseOffset = 68;
constexpr size_t kPadBaseOffset = 76;
constexpr size_t kSerialOffset = 108;
constexpr size_t kSerialBytes = 16;
constexpr size_t kMaxLengthOffset = 16;
constexpr size_t kVerticalScalingOffset = 44;
// The 16-bit field is a fraction of this unit: 32768 means 1.0, and the largest value, 65535, just
// under 2.
constexpr double kVerticalScalingUnit = 32768.0;
constexpr int kServiceTries = 3;
constexpr uint32_t kKeyStatusBytes = 8;
// Three text fields of 32 bytes and one byte for the ultrasonic sensor.
constexpr size_t kScannerInfoBytes = 97;
constexpr size_t kScannerInfoField = 32;

// A part count must not exceed the total it is taken from.
constexpr uint32_t kBadCounterValue = 3;

uint32_t DecodeKeyStatus(const uint8_t* data) {
    uint32_t keys = 0;
    // A key number from 1 to 32 becomes one bit, so 3 gives 0x4. The range test keeps the shift
    // between 0 and 31.
    if ((data[0] & 0x80) != 0 && data[3] >= 1 && data[3] <= 32) {
        keys |= 1u << (data[3] - 1);
    }
    if ((data[0] & 0x40) != 0) {
        keys |= 0x8000;
    }
    if ((data[1] & 0x10) != 0) {
        keys |= 0x4000;
    }
    return keys;
}

} // namespace

void CKelvQX::WaitForReaderToEnd() {
    // The reader itself may get here, and waiting for its own end would never finish.
    if (!readerThread.joinable() || std::this_thread::get_id() == readerThread.get_id()) {
        return;
    }
    // No stop or abort is set, so this lasts as long as the reader goes on. The run loop is served
    // meanwhile, which a bare join would not do.
    WaitServingRunLoop([&] { return !readerRunning.load(); });
    readerThread.join();
}

// Returns 0 only for a full page of 128 bytes; otherwise the code of the last try comes back and
// the page's content must not be used.
uint32_t CKelvQX::ReadServicePage(uint32_t kind, uint8_t* page, int tries) {
    uint32_t code = 0;
    for (int attempt = 0; attempt < tries; ++attempt) {
        // Set again for each try, because ExecRead may have lowered it to the bytes received.
        uint32_t length = kServicePageBytes;
        code = ExecRead(length, page, kind);
        if (code == 0 && length < kServicePageBytes) {
            // The fields of a short page would pass for zeros, and sent back it
            // would cut the scanner's page.
            code = DeviceError::kIOError;
        }
        if (DeviceError::NeedsSense(code)) {
            const uint32_t sensed = ApplyRecovery(code);
            // A recovery that ends in 0 cleared the condition but brought no page, so the try
            // still counts as failed.
            code = sensed != 0 ? sensed : DeviceError::kIOError;
        }
        if (code == 0) {
            break;
        }
    }
    return code;
}

// The callback runs only on a page that was read in full, and nothing is sent if the read fails.
// It has run by the time this returns, so callers may capture their arguments by reference.
uint32_t CKelvQX::ChangeServicePage(uint32_t kind, const std::function<void(uint8_t*)>& change) {
    WaitForReaderToEnd();
    uint8_t page[kServicePageBytes] = {};
    uint32_t code = ReadServicePage(kind, page, 1);
    if (code == 0) {
        change(page);
        code = ExecSend(kServicePageBytes, page, kind);
        if (DeviceError::NeedsSense(code)) {
            const uint32_t sensed = ApplyRecovery(code);
            code = sensed != 0 ? sensed : DeviceError::kIOError;
        }
    }
    return code;
}

uint32_t CKelvQX::QueryKeyStatus(uint32_t* keys) {
    uint8_t data[kKeyStatusBytes] = {};
    uint32_t length = sizeof data;
    uint32_t code = ExecRead(length, data, kReadKeyStatus);
    // DecodeKeyStatus looks at the first four bytes; with fewer it would take zeros for an answer.
    if (code == 0 && length < 4) {
        code = DeviceError::kIOError;
    }
    if (code == 0) {
        *keys |= DecodeKeyStatus(data);
    }
    return code;
}

uint32_t CKelvQX::QueryDocumentReady(uint32_t* ready) {
    uint8_t data[1] = {};
    uint32_t length = sizeof data;
    uint32_t code = ExecRead(length, data, kReadDocumentReady);
    if (DeviceError::NeedsSense(code)) {
        code = ApplyRecovery(code);
    }
    if (code == 0) {
        *ready = data[0];
    }
    return code;
}

// Asks by really trying to load a sheet, so the query can move paper. If that fails in a started
// scan, pages still waiting in the list count as a batch; the load's code is returned either way.
uint32_t CKelvQX::QueryDocumentBatch(uint32_t* loadable) {
    uint32_t code = ExecObjectPosition(kPositionLoad);
    if (DeviceError::NeedsSense(code)) {
        code = ApplyRecovery(code);
    }
    uint32_t result = code == 0 ? 1 : 0;
    if (result == 0 && state == kScannerScanStarted) {
        std::lock_guard lock(pageListMutex);
        result = pageList.empty() ? 0 : 1;
    }
    *loadable = result;
    return code;
}

uint32_t CKelvQX::QueryScannerInfo(char* info) {
    // An empty product name means nothing is stored yet; later calls answer without a command.
    if (scannerInfo[0] == '\0') {
        uint32_t code = 0;
        for (int attempt = 0; attempt < kServiceTries; ++attempt) {
            char vendor[kInquiryVendorSize], product[kInquiryProductSize], revision[kInquiryRevisionSize];
            code = ExecInquiry(vendor, product, revision, nullptr);
            if (DeviceError::NeedsSense(code)) {
                const uint32_t sensed = ApplyRecovery(code);
                code = sensed != 0 ? sensed : DeviceError::kIOError;
            }
            if (code != 0) {
                continue;
            }
            // Built aside and copied once complete, so a failed try leaves scannerInfo empty for
            // the next call. A failed capability query is no reason to retry: the sensor byte just
            // stays 0.
            char record[kScannerInfoBytes] = {};
            std::memcpy(record, product, std::strlen(product));
            std::memcpy(record + kScannerInfoField, vendor, std::strlen(vendor));
            std::memcpy(record + 2 * kScannerInfoField, revision, std::strlen(revision));
            SDeviceCapabilty capability{};
            if (ExecInquiryEx(&capability) == 0) {
                record[96] = (capability.optionFlags & kOptionUltrasonicSensor) != 0 ? 1 : 0;
            }
            std::memcpy(scannerInfo, record, sizeof record);
            break;
        }
        if (code != 0) {
            return code;
        }
    }
    std::memcpy(info, scannerInfo, kScannerInfoBytes);
    return 0;
}

// Counts the pages ahead of the first one with an error and returns that error: with the error in
// the third page, the count is 2. The page in progress is added. The list mutexes are taken one
// after another, not nested.
uint32_t CKelvQX::BatchTransferCount(uint32_t* count) {
    uint32_t pages = 0;
    uint32_t error = 0;
    {
        std::lock_guard lock(pageListMutex);
        for (const std::shared_ptr<SPageData>& page : pageList) {
            std::lock_guard pageLock(page->mutex);
            for (const SScanData& data : page->scanData) {
                if (data.kind == kScanDataError && data.status != 0) {
                    error = data.status;
                    break;
                }
            }
            if (error != 0) {
                break;
            }
            ++pages;
        }
    }
    {
        std::lock_guard lock(counterMutex);
        if (currentPage != nullptr) {
            ++pages;
        }
    }
    // With no page counted but an error found, the finished images that can still be handed over
    // are counted instead.
    if (pages == 0 && error != 0) {
        std::lock_guard lock(imageListMutex);
        for (const std::shared_ptr<SImageData>& image : imageList) {
            if (image->status == 0) {
                ++pages;
            }
        }
    }
    *count = pages;
    return error;
}

uint32_t CKelvQX::GetStatus(const char* key, void* result) {
    // What result points to depends on the key: 97 bytes for ScannerInfo, three 32-bit words for
    // ServiceData, a double for the scaling value, otherwise one 32-bit word. An unknown key
    // writes nothing and returns 0.
    if (key == nullptr || result == nullptr) {
        return 0;
    }
    const std::string_view name(key);
    // Reads the lists only, under their mutexes: callable during a scan.
    if (name == "BatchTransferCount") {
        return BatchTransferCount(static_cast<uint32_t*>(result));
    }
    WaitForReaderToEnd();

    uint32_t code = 0;
    if (name == "OperationpanelEZKeyStatus") {
        code = QueryKeyStatus(static_cast<uint32_t*>(result));
    } else if (name == "DocumentReadyStatus") {
        code = QueryDocumentReady(static_cast<uint32_t*>(result));
    } else if (name == "DocumentBatchStatus") {
        code = QueryDocumentBatch(static_cast<uint32_t*>(result));
    } else if (name == "ScannerInfo") {
        code = QueryScannerInfo(static_cast<char*>(result));
    } else if (name == "ServiceData") {
        uint8_t page[kServicePageBytes] = {};
        code = ReadServicePage(kReadServicePage, page, kServiceTries);
        if (code == 0) {
            // Counts since an exchange: the total then less the total stored at
            // the exchange.  The pad's count lets its reminder show.
            const uint32_t total = getBe32(page + kTotalCountOffset);
            uint32_t* words = static_cast<uint32_t*>(result);
            words[0] = total;
            // A total of 12000 with 9000 stored at the exchange gives 3000 since then.
            words[1] = total - getBe32(page + kRollerBaseOffset);
            words[2] = total - getBe32(page + kPadBaseOffset);
        }
    } else if (name == "MaxScanLength") {
        uint8_t page[kServicePageBytes] = {};
        code = ReadServicePage(kReadScanLimits, page, kServiceTries);
        if (code == 0) {
            *static_cast<uint32_t*>(result) = getBe32(page + kMaxLengthOffset);
        }
    } else if (name == "MaxScanWidth") {
        *static_cast<uint32_t*>(result) =
            static_cast<uint32_t>(maxWidth - Kdi::Rasto::QXT72::getDummyPixelCount(600));
    } else if (name == "VerticalScalingControlValue") {
        uint8_t page[kServicePageBytes] = {};
        code = ReadServicePage(kReadScanLimits, page, kServiceTries);
        if (code == 0) {
            *static_cast<double*>(result) = getBe16(page + kVerticalScalingOffset) / kVerticalScalingUnit;
        }
    } else if (name == "ScannerErrorStatus") {
        // The answer is the return value itself; result is not written.
        code = scannerError != 0 ? scannerError : GetPageError();
    } else if (name == "AbortState") {
        *static_cast<uint32_t*>(result) = abortState.load();
    }
    // Handed on for each query that gets here, with 0 on success. BatchTransferCount returned
    // earlier and leaves the scanner error as it is.
    SetScannerError(code);
    return code;
}

// Makes the stored base equal to the total, so the count since the exchange reads 0 while the
// total stays. Both fields have the same byte order, so the four bytes are copied as they are.
uint32_t CKelvQX::ClearRollerCounter(bool pad) {
    return ChangeServicePage(kReadServicePage, [pad](uint8_t* page) {
        std::memcpy(page + (pad ? kPadBaseOffset : kRollerBaseOffset), page + kTotalCountOffset, 4);
    });
}

uint32_t CKelvQX::SetScanCounter(const uint32_t counts[3]) {
    const uint32_t total = counts[0], roller = counts[1], pad = counts[2];
    // Refused before the scanner is touched; the subtractions below would wrap round otherwise.
    if (roller > total || pad > total) {
        return kBadCounterValue;
    }
    return ChangeServicePage(kReadServicePage, [&](uint8_t* page) {
        putBe32(page + kTotalCountOffset, total);
        // Stored as the total at the exchange: with a total of 10000 and a roller count of 2500
        // the field gets 7500, from which GetStatus works out 2500 again.
        putBe32(page + kRollerBaseOffset, total - roller);
        putBe32(page + kPadBaseOffset, total - pad);
    });
}

uint32_t CKelvQX::SetSerialNumber(const uint8_t serial[16]) {
    return ChangeServicePage(kReadServicePage, [serial](uint8_t* page) {
        // Sixteen raw bytes without a terminator; the caller must supply all of them.
        std::memcpy(page + kSerialOffset, serial, kSerialBytes);
    });
}

uint32_t CKelvQX::SetMaxScanLength(uint32_t length) {
    return ChangeServicePage(kReadScanLimits,
                             [length](uint8_t* page) { putBe32(page + kMaxLengthOffset, length); });
}

uint32_t CKelvQX::SetVerticalScalingControlValue(double value) {
    // Truncated to a whole number; a value outside the 16-bit field is cut to it.
    double scaled = value * kVerticalScalingUnit;
    // Cut before the conversion, since casting a double outside the 16-bit range is undefined. 1.0
    // gives 32768, and 2.5 would give 81920 and becomes 65535.
    scaled = scaled < 0 ? 0 : scaled > 0xFFFF ? 0xFFFF : scaled;
    const uint16_t field = static_cast<uint16_t>(scaled);
    return ChangeServicePage(kReadScanLimits,
                             [field](uint8_t* page) { putBe16(page + kVerticalScalingOffset, field); });
}

uint32_t CKelvQX::Refresh() {
    // Makes the next StartScan with a record clear the paper path. Set before the command, so it
    // holds even if that fails.
    clearPaperPath = true;
    uint32_t code = ExecErrorClear();
    if (DeviceError::NeedsSense(code)) {
        code = ApplyRecovery(code);
    }
    return code;
}
