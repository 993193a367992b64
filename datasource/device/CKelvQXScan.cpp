// The scan protocol on the data source's thread: session, scan start with its
// windows and parameters, the page hand-over, row delivery, abort and finish.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "CKelvQX.h"
#include "DeviceError.h"
#include "PageRecords.h"
#include "foundation/ByteOrder.h"
#include "foundation/RunLoop.h"
#include "frame/PixelBlock.h"

using namespace qx::bytes;

namespace {

// Runs a scan from the data source's thread: it opens the session, checks and sets up the scanner,
// then hands pages and their rows to the caller while a reader thread and an image thread work
// behind it. The calls go StartScan, then for each page ScanPage, ReadLines until no rows are left
// and ScanComplete, with FinishScan at the end. StartScan keeps the settings it worked out in
// scanParam, which MakeWindow and ScanPage read. Threads and caller share the image list, a few
// flags and one signal; AppendImage, ScanComplete and AbortScan call Notify so that waiters look
// again.
constexpr double kForever = std::numeric_limits<double>::infinity();
// How long a wait of the data source's thread lets pass before it serves the host's run loop.
constexpr double kRunLoopTurn = 0.1;
constexpr uint32_t kTestUnitReadyTries = 3;
constexpr uint8_t kDeviceTypeScanner = 6;
constexpr size_t kVendorFieldSize = 8;
constexpr uint32_t kServicePageSize = 128;
constexpr size_t kAdjustModeByte = 60;
// The extended read area starts this far (1/1200 inch) above the page.
constexpr int32_t kExtendedMargin = 472;
// Largest top or length of a read area, in 1/1200 inch: far beyond any
// sheet, and small enough for the 32-bit scan window.
constexpr float kMaxAreaSide = 1 << 24;
constexpr uint8_t kToneFurtherByte = 9;
// Seconds between 1970-01-01 and 2001-01-01, the epoch of stored calibration times.
constexpr double kEpochOffset = 978307200.0;

// Scan errors that leave the paper path as it is.
bool LeavesPaperPath(uint32_t error) {
    return error == 0 || error == DeviceError::kCancelled || error == DeviceError::kFeederEmptyEnd ||
           error == DeviceError::kMediumNotPresent || error == DeviceError::kNoPage;
}

// Any one of the four settings is enough; StartScan then reads a margin above and below the page
// as well.
bool ExtendedReadArea(const tagScanParam& p) {
    return p.detectPageSize != 0 || p.deskew != 0 || p.removeShadow != 0 || p.rotateFeedingDirection != 0;
}

// Output resolution to the optical one; other resolutions scan as the record gives them.
int32_t OpticalResolution(int32_t resolution) {
    // 100 scans at 150 and 240 at 300; the other listed values map to themselves. A 0 is no
    // resolution: it tells StartScan to leave scanXResolution and scanYResolution alone.
    switch (resolution) {
    case 100:
    case 150:
        return 150;
    case 240:
        return 300;
    case 200:
    case 300:
    case 400:
    case 600:
        return resolution;
    default:
        return 0;
    }
}

// The vendor field of a SCSI INQUIRY is eight bytes filled up with blanks, and StartScan compares
// whole strings, so the constant is brought to that width first.
std::string ExpectedVendor() {
    std::string v = QXT72_INQUIRY_VENDOR;
    v.resize(kVendorFieldSize, ' ');
    return v;
}

} // namespace

CKelvQX::CKelvQX(const SScannerDesc& desc) : CDocUSBScanner(desc) {}

CKelvQX::~CKelvQX() {
    // The threads run member functions of this object, so they must end before its buffers go.
    // Destroying a std::thread that is still joinable would also terminate the program.
    JoinThreads();
    DeleteShading();
    CleanupImageBuffer();
    CleanupPageBuffer();
}

void CKelvQX::SetTuning(const SEngineTuning& t) {
    tuning = t;
    // WaitUntil uses the clock without a null check, so a tuning record without one gets the
    // steady clock.
    if (tuning.clock == nullptr) {
        tuning.clock = &qx::foundation::Clock::steady();
    }
}

double CKelvQX::AbsoluteNow() const {
    if (tuning.absoluteTime) {
        return tuning.absoluteTime();
    }
    // The system clock counts from 1970, so the offset is taken off: 978307260 seconds become 60.
    // A replacement in tuning.absoluteTime has to count from 2001 itself, as its value is returned
    // unchanged.
    const auto since1970 = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(since1970).count() - kEpochOffset;
}

uint32_t CKelvQX::OpenSession() {
    uint32_t code = CDocUSBScanner::OpenSession();
    // Only a session that really opened resets the state left by the one before.
    if (code == 0) {
        inPipeRef = 1;
        outPipeRef = 2;
        scannerError = 0;
        clearPaperPath = false;
        scanParam = {};
        std::memset(scannerInfo, 0, sizeof scannerInfo);
        ezKeyAbortMask = 0;
        pendingBytes = 0;
    }
    return code;
}

uint32_t CKelvQX::CloseSession() {
    // No thread may outlive the pipes it reads.
    JoinThreads();
    uint32_t code = CDocUSBScanner::CloseSession();
    // The buffers are freed whatever the close returned; the caller still gets its code.
    DeleteShading();
    CleanupPageBuffer();
    CleanupImageBuffer();
    return code;
}

// --- waiting -----------------------------------------------------------------------

void CKelvQX::Notify() {
    {
        // The count rises under the mutex WaitUntil holds while it compares, so a change cannot
        // slip in between its last look and its sleep.
        std::lock_guard lock(signalMutex);
        ++generation;
    }
    signal.notify_all();
}

// Calls ready with signalMutex released, so the predicate may take the list mutexes. It runs
// before the deadline is checked, so even a deadline already past gets one look. False means the
// time ran out, which cannot happen with kForever.
bool CKelvQX::WaitUntil(double deadline, const std::function<bool()>& ready) {
    std::unique_lock lock(signalMutex);
    for (;;) {
        // Taken before ready runs. If Notify raises the count from 7 to 8 meanwhile, the
        // comparison below finds them different and looks again instead of sleeping through the
        // change.
        const uint64_t seen = generation;
        lock.unlock();
        if (ready()) {
            return true;
        }
        lock.lock();
        if (generation != seen) {
            continue; // something changed while we looked
        }
        if (deadline == kForever) {
            signal.wait(lock);
        } else if (Now() >= deadline) {
            return false;
        } else {
            tuning.clock->waitUntil(deadline, signal, lock);
        }
    }
}

// Waits in turns of a tenth of a second and gives the run loop one pass between them. The wait as
// a whole has no limit, so ready has to come true in the end.
void CKelvQX::WaitServingRunLoop(const std::function<bool()>& ready) {
    while (!WaitUntil(Now() + kRunLoopTurn, ready)) {
        qx::foundation::RunLoop::current().runOnce(0.0);
    }
}

void CKelvQX::JoinThreads() {
    if (readerThread.joinable() || imageThreadHandle.joinable()) {
        // The flag, the abort and the wake-up come before the join, or a thread asleep in a wait
        // might not notice that it should end. The exchange changes abortState only from 0, so a 2
        // already there is kept.
        stopReader = true;
        uint32_t none = 0;
        abortState.compare_exchange_strong(none, 1);
        Notify();
    }
    JoinEndedThreads();
}

// Asks nothing of the threads, so it blocks until they end by themselves. The joinable checks make
// a second call harmless.
void CKelvQX::JoinEndedThreads() {
    if (readerThread.joinable()) {
        readerThread.join();
    }
    if (imageThreadHandle.joinable()) {
        imageThreadHandle.join();
    }
}

// --- scan start ----------------------------------------------------------------------

uint32_t CKelvQX::StartScan(tagScanParam* param) {
    const tagScanParam callerCopy = param != nullptr ? *param : tagScanParam{};
    // Tested before JoinThreads, which may set abortState to 1 itself; tested after it, a mere
    // clean-up would look like a cancel.
    if (abortState == 1) {
        return DeviceError::kCancelled;
    }
    JoinThreads();
    // The resets wait for the join, since threads of the last scan could still use these members
    // and JoinThreads may just have raised stopReader and abortState.
    scanParam = {};
    abortState = 0;
    readerRunning = false;
    batchEndSeen = false;
    stopReader = false;
    pendingBytes = 0;
    chunksAllocated = 0;
    CleanupPageBuffer();
    CleanupImageBuffer();
    state = kScannerScanStarted;
    ClearIO();

    auto fail = [&](uint32_t code) {
        // A sense code is turned into a real error by ApplyRecovery. A recovery that reports 0
        // must not leave here as success, because the step that failed was not done.
        if (DeviceError::NeedsSense(code)) {
            code = ApplyRecovery(code);
            if (code == 0) {
                code = DeviceError::kIOError; // the command failed whatever the sense said
            }
        }
        ProtectImageBuffer(false);
        if (param != nullptr) {
            *param = callerCopy;
        }
        return code;
    };

    char vendor[kInquiryVendorSize], product[kInquiryProductSize], revision[kInquiryRevisionSize];
    uint8_t deviceType = 0;
    uint32_t code = ExecInquiry(vendor, product, revision, &deviceType);
    if (code != 0) {
        return fail(code);
    }
    // Vendor and device type both have to match before any setting is sent to the device.
    if (ExpectedVendor() != vendor || deviceType != kDeviceTypeScanner) {
        return fail(DeviceError::kNotFound);
    }
    std::memset(scannerInfo, 0, sizeof scannerInfo);
    // The record has three 32-byte text fields: product at 0, vendor at 32 and revision at 64.
    // Byte 96 holds the ultrasonic flag. Zeroing it first ends shorter texts.
    std::memcpy(scannerInfo, product, std::strlen(product));
    std::memcpy(scannerInfo + 32, vendor, std::strlen(vendor));
    std::memcpy(scannerInfo + 64, revision, std::strlen(revision));

    // Up to three tries, as a condition the recovery clears may hide another. A try whose recovery
    // gives 0 counts as ready; a hardware error ends the tries at once.
    for (uint32_t attempt = 0; attempt < kTestUnitReadyTries; ++attempt) {
        code = ExecTestUnitReady();
        if (DeviceError::NeedsSense(code)) {
            code = ApplyRecovery(code);
        }
        if (code == 0 || code == DeviceError::kHardwareError) {
            break;
        }
    }
    if (code != 0) {
        return fail(code);
    }

    // A null param only asks for the device's identity and limits, so no paper moves and the
    // stored error stays for the next real start. That start clears the path if the error may have
    // left a sheet in it or Refresh asked for it.
    if (param != nullptr) {
        if (!LeavesPaperPath(scannerError) || clearPaperPath) {
            code = ExecObjectPosition(kPositionClearPaperPath);
            if (code != 0) {
                return fail(code);
            }
        }
        scannerError = 0;
        clearPaperPath = false;
    }

    SDeviceCapabilty capability{};
    code = ExecInquiryEx(&capability);
    if (code != 0) {
        return fail(code);
    }
    const bool ultrasonic = (capability.optionFlags & kOptionUltrasonicSensor) != 0;
    scannerInfo[96] = ultrasonic ? 1 : 0;
    // Both resolutions are divisors below.
    if (capability.baseXResolution == 0 || capability.baseYResolution == 0) {
        return fail(DeviceError::kIOError);
    }
    // Device units become 1/1200 inch: 5100 at a base of 600 gives 10200. The product is formed in
    // 64 bits because a large width times 1200 can exceed 32.
    maxWidth =
        static_cast<int32_t>(static_cast<uint64_t>(capability.maxWidth) * 1200 / capability.baseXResolution);
    maxLength =
        static_cast<int32_t>(static_cast<uint64_t>(capability.maxLength) * 1200 / capability.baseYResolution);
    if (param == nullptr) {
        state = kScannerOpen;
        return 0;
    }

    tagScanParam p = *param;
    p.reserved = 0;
    if (p.continuousFeed != 0) {
        code = ExecObjectPosition(kPositionLoad);
        if (code != 0) {
            return fail(code);
        }
    }
    uint8_t service[kServicePageSize] = {};
    uint32_t serviceLength = sizeof service;
    code = ExecRead(serviceLength, service, kReadServicePage);
    if (code != 0) {
        return fail(code);
    }
    sensorOffset = static_cast<int32_t>(getBe32(service));
    adjustMode = service[kAdjustModeByte];

    // Optical resolution.
    if (p.autoResolution != 0) {
        p.resolution = 300;
    }
    if (const int32_t optical = OpticalResolution(p.resolution); optical != 0) {
        p.scanXResolution = p.scanYResolution = optical;
    }
    // The low half switches moire reduction on, the high half picks its scan resolution: 200 with
    // a high half of 2 scans at 600. Above 300 the setting is dropped, and the caller sees that in
    // the returned record.
    if (Low16(p.reduceMoire) != 0) {
        if (p.resolution <= 300) {
            if (High16(p.reduceMoire) == 1) {
                p.scanXResolution = p.scanYResolution = 300;
            } else if (High16(p.reduceMoire) == 2) {
                p.scanXResolution = p.scanYResolution = 600;
            }
        } else {
            p.reduceMoire = 0;
        }
    }
    // Comes last because automatic resolution overrides both choices above. As it set resolution
    // to 300, the moire setting was not dropped and can still raise the scan to 600.
    if (p.autoResolution != 0) {
        p.scanXResolution = p.scanYResolution = Low16(p.reduceMoire) != 0 ? 600 : 300;
    }
    // Resolutions outside the table come straight from the record and may be zero or negative.
    if (p.scanXResolution <= 0 || p.scanYResolution <= 0) {
        return fail(DeviceError::kIllegalRequest);
    }
    // The area comes from settings a broken preferences file may hold; one
    // the scan window cannot carry is refused before it is converted.
    if (!(std::fabs(p.top) <= kMaxAreaSide && std::fabs(p.length) <= kMaxAreaSide)) {
        return fail(DeviceError::kIllegalRequest);
    }

    // Composition: bleed-through removal needs colour whatever the output.
    const bool colour = Low16(p.bleedThrough) != 0 || p.colorMode == 2 || p.colorMode == 0x80;
    p.scanColorMode = colour ? 2 : 1;
    const bool hardwareTone = UsesHardwareTone(p);

    SScanWindow windows[2];
    int32_t windowTop = static_cast<int32_t>(p.top);
    int32_t windowLength = static_cast<int32_t>(p.length);
    // The margin above the page is repeated below it. With top 0 and length 13200, the window
    // starts at -472 and is 13200 + 944 = 14144 long, so it ends 472 past the page.
    if (ExtendedReadArea(p)) {
        windowLength += (windowTop + kExtendedMargin) * 2;
        windowTop = -kExtendedMargin;
    }
    p.pageWidth = 0;
    // Page height uses the output resolution and the page alone, scan lines the optical resolution
    // and the whole window: 13200 at 300 gives 3300 rows, an extended window of 14144 gives 3536
    // lines.
    p.pageHeight = static_cast<int32_t>(std::max(p.length, 0.0f) * p.resolution / 1200);
    p.scanLines = static_cast<int32_t>(static_cast<int64_t>(p.scanYResolution) * windowLength / 1200);
    // Without the sensor the request is cleared before it reaches the scan parameters and the
    // record returned to the caller.
    if (!ultrasonic) {
        p.doubleFeedByUltrasonic = 0;
    }

    // Has to precede MakeWindow, which takes its resolutions and tone values from the member and
    // not from p.
    scanParam = p;
    for (uint8_t id = 0; id < 2; ++id) {
        windows[id] = MakeWindow(id, windowTop, windowLength, hardwareTone, colour);
    }
    code = AdjustLight();
    if (code != 0) {
        return fail(code);
    }
    // Both windows are set even for a one-sided scan; ScanPage names the sides to scan in its SCAN
    // command.
    for (const SScanWindow& w : windows) {
        code = ExecSetWindow(w);
        if (code != 0) {
            return fail(code);
        }
    }

    SScanParameter parameters[5];
    parameters[0].kind = 0;
    parameters[0].flags[0] = p.doubleFeedByLength;
    parameters[0].flags[1] = p.doubleFeedByUltrasonic;
    parameters[0].flags[2] = p.separationRetry;
    parameters[0].flags[3] = p.skewDetect;
    parameters[1].kind = 1;
    parameters[1].values[0] = static_cast<uint16_t>(p.doubleFeedIgnoreStart);
    parameters[1].values[1] = static_cast<uint16_t>(p.doubleFeedIgnoreEnd);
    parameters[2].kind = 2;
    parameters[2].flags[0] = p.thinPaper;
    parameters[2].flags[1] = p.continuousFeed;
    parameters[2].flags[2] = p.nonSeparationFeed;
    parameters[2].values[0] = p.prescanScan != 0 ? 1 : 0;
    parameters[3].kind = 3;
    parameters[3].flags[0] = p.detectPageSize != 0 || p.removeShadow != 0 || p.rotateFeedingDirection != 0;
    // Kinds 0 to 3 hold for the whole scan and go out once; kind 6 follows once for each side.
    for (int i = 0; i < 4; ++i) {
        code = ExecSetScanParameter(parameters[i], 0);
        if (code != 0) {
            return fail(code);
        }
    }
    for (uint16_t side = 0; side < 2; ++side) {
        SScanParameter& s = parameters[4];
        // The same entry serves both sides, so it is cleared to keep front values out of the back.
        // In colour, dropout and emphasis stay at their cleared values.
        s = {};
        s.kind = 6;
        if (!colour) {
            s.flags[0] = static_cast<uint8_t>(side == 0 ? p.dropoutFront : p.dropoutBack);
            s.flags[1] = static_cast<uint8_t>(side == 0 ? p.emphasisFront : p.emphasisBack);
        }
        s.flags[2] = s.flags[3] = hardwareTone ? 0 : kToneFurtherByte;
        code = ExecSetScanParameter(s, side);
        if (code != 0) {
            return fail(code);
        }
    }
    *param = p;
    return 0;
}

// Identifier 0 is the front and 1 the back. The window spans the full sensor width whatever the
// page, and brightness and contrast keep their defaults unless the scanner does the tone itself.
SScanWindow CKelvQX::MakeWindow(uint8_t id, int32_t top, int32_t length, bool hardwareTone,
                                bool colour) const {
    const tagScanParam& p = scanParam;
    SScanWindow w;
    w.identifier = id;
    w.xResolution = static_cast<uint16_t>(p.scanXResolution);
    w.yResolution = static_cast<uint16_t>(p.scanYResolution);
    w.top = top;
    w.width = maxWidth;
    w.length = length;
    if (hardwareTone) {
        w.brightness = static_cast<uint8_t>(id == 0 ? p.brightnessFront : p.brightnessBack);
        w.contrast = ContrastValue(id == 0 ? p.contrastFront : p.contrastBack);
    }
    w.composition = colour ? kCompositionColor : kCompositionGray;
    w.bitsPerPixel = 8;
    w.further1 = 0x80;
    w.further2 = 0x5A;
    return w;
}

// --- pages -----------------------------------------------------------------------------

size_t CKelvQX::ImageCount() {
    std::lock_guard lock(imageListMutex);
    return imageList.size();
}

// The shared pointer keeps the page alive for the caller even if the list drops it meanwhile.
std::shared_ptr<SImageData> CKelvQX::FirstImage() {
    std::lock_guard lock(imageListMutex);
    return imageList.empty() ? nullptr : imageList.front();
}

void CKelvQX::AppendImage(std::shared_ptr<SImageData> image) {
    {
        std::lock_guard lock(imageListMutex);
        imageList.push_back(std::move(image));
    }
    Notify();
}

// Hands over the first page of the list, starting a scan and the threads when none is waiting. The
// page stays in the list for ReadLines until ScanComplete takes it off; an error entry is removed
// here.
uint32_t CKelvQX::ScanPage(tagScanParam* param) {
    scannerError = 0;
    if (param != nullptr) {
        *param = scanParam;
    }
    const bool continuous = scanParam.continuousFeed != 0;
    if (ImageCount() == 0) {
        batchEndSeen = false;
        // Continuous feed sends one SCAN for the batch, the other mode one for each page.
        if (!continuous || state == kScannerScanStarted) {
            // One SCAN per page: the reader of the last page has ended or ends now.
            if (!continuous && readerThread.joinable()) {
                WaitUntil(kForever, [&] { return !readerRunning.load(); });
            }
            // Two sides give both identifiers, sides 1 the back alone, and any other value without
            // folding the front alone.
            uint8_t ids[2] = {0, 1};
            uint32_t count = 1;
            if (scanParam.sides == 2 || scanParam.foldLargeSize != 0) {
                count = 2;
            } else if (scanParam.sides == 1) {
                ids[0] = 1;
            }
            uint32_t code = ExecScan(count, ids);
            if (code != 0) {
                if (DeviceError::NeedsSense(code)) {
                    code = ApplyRecovery(code);
                }
                // A recovery that returns 0 lets the page go on as if SCAN had succeeded.
                if (code != 0) {
                    scannerError = code;
                    return code;
                }
            }
        }
        if (state == kScannerScanStarted || (!continuous && !readerRunning)) {
            // Assigning to a std::thread that is still joinable terminates the program, so the old
            // ones are joined first. The running flags are set before the threads start, or the
            // wait below could take them for ended.
            JoinEndedThreads();
            stopReader = false;
            readerRunning = true;
            imageThread = true;
            readerThread = std::thread(&CKelvQX::ReaderThread, this);
            imageThreadHandle = std::thread(&CKelvQX::ImageProcessingThread, this);
        }
    }

    std::shared_ptr<SImageData> page;
    uint32_t status = 0;
    bool gone = false;
    WaitServingRunLoop([&] {
        std::lock_guard lock(imageListMutex);
        if (!imageList.empty()) {
            page = imageList.front();
            status = page->status;
            // The end-of-batch entry can carry rows, so it stays in the list. Its status is zeroed
            // so that the mark is reported once and not again if the page is asked for a second
            // time.
            if (status == DeviceError::kEndOfBatch) {
                if (scanParam.jamless != 0) {
                    batchEndSeen = true;
                }
                page->status = 0;
            } else if (status != 0) {
                imageList.pop_front();
            }
            return true;
        }
        // Every end of the threads leaves an entry; this only keeps a caller
        // that asks past the end from waiting for ever.
        gone = !imageThread.load() && !readerRunning.load();
        return gone;
    });
    if (page == nullptr) {
        std::lock_guard lock(imageListMutex);
        if (!imageList.empty()) {
            page = imageList.front();
        }
    }
    if (page == nullptr) {
        status = DeviceError::kNoPage;
        scannerError = status;
        return status;
    }
    scannerError = status;
    // End of batch is returned like an error code but still comes with a page, so its details are
    // filled in below.
    if (status != 0 && status != DeviceError::kEndOfBatch) {
        return status;
    }
    if (param != nullptr) {
        std::lock_guard lock(page->mutex);
        param->pageColorKind = static_cast<int32_t>(page->pageColorKind);
        param->pageWidth = static_cast<int32_t>(page->pageWidth);
        param->pageHeight = static_cast<int32_t>(page->pageHeight);
        param->pageFlag = page->pageFlag;
        param->detectedResolution = static_cast<int32_t>(page->detectedResolution);
    }
    return status;
}

// Pages join the image list whole, so the rows a page has are all it will have:
// nothing here waits.
uint32_t CKelvQX::ReadLines(uint8_t* buffer, uint32_t destinationBytesPerRow, uint32_t& lines) {
    // lines is the wish on entry, with 0 taken as 1, and the number delivered on return. The
    // buffer needs room for that many rows at the caller's row size.
    const uint32_t requested = lines != 0 ? lines : 1;
    std::shared_ptr<SImageData> page = FirstImage();
    if (page == nullptr) {
        return 1;
    }
    std::lock_guard lock(page->mutex);
    const uint32_t bpr = page->bytesPerRow;
    uint64_t available = 0;
    for (const SImageChunk& c : page->chunks) {
        const Kdi::tagIMAGEINFO* info = *c.image;
        // The minimum keeps a used-up block at 0 instead of wrapping round in unsigned arithmetic.
        available += info->tImageSize - std::min(c.offset, info->tImageSize);
    }
    // Less than one row left ends the page: lines becomes 0 and the code tells a normal end (0)
    // from a failed or cancelled scan.
    if (bpr == 0 || available < bpr) {
        lines = 0;
        const uint32_t code = scannerError != 0 && scannerError != DeviceError::kEndOfBatch ? scannerError
                              : abortState == 2 ? DeviceError::kCancelled
                                                : 0;
        if (code != 0) {
            protectImages = false; // the kept rows are not read again after a failure
        }
        return code;
    }
    // With 350 bytes left and rows of 100, a request for 8 gives 3.
    lines = static_cast<uint32_t>(std::min<uint64_t>(requested, available / bpr));
    // A narrower target row cuts the page's row; a wider one keeps its extra bytes unwritten.
    const uint32_t copy = std::min(destinationBytesPerRow, bpr);
    uint8_t* to = buffer;
    uint32_t left = lines;
    for (SImageChunk& c : page->chunks) {
        const Kdi::tagIMAGEINFO* info = *c.image;
        for (; left > 0 && c.offset + bpr <= info->tImageSize; --left) {
            std::memcpy(to, info->pImg + c.offset, copy);
            c.offset += bpr;
            to += destinationBytesPerRow;
        }
    }
    // Unprotected blocks are freed as soon as no whole row remains. Protected ones stay so that
    // the page can be rewound and read again.
    if (!protectImages) {
        while (!page->chunks.empty() &&
               page->chunks.front().offset + bpr >
                   static_cast<const Kdi::tagIMAGEINFO*>(*page->chunks.front().image)->tImageSize) {
            page->chunks.pop_front(); // used up
        }
    }
    return 0;
}

uint32_t CKelvQX::ScanComplete() {
    CDocScanner::ScanComplete();
    // A protected page stays first in the list, so the next ScanPage and ReadLines meet it again.
    if (!protectImages) {
        std::lock_guard lock(imageListMutex);
        if (!imageList.empty()) {
            imageList.pop_front();
        }
    }
    Notify();
    return 0;
}

// Lifting the protection rewinds the rows of the listed pages, so they can be read a second time
// and are then freed as they go. The list mutex is taken before a page's own.
void CKelvQX::ProtectImageBuffer(bool protect) {
    if (!protect && protectImages) {
        std::lock_guard lock(imageListMutex);
        for (const auto& page : imageList) {
            std::lock_guard pageLock(page->mutex);
            for (SImageChunk& c : page->chunks) {
                c.offset = 0;
            }
        }
    }
    protectImages = protect;
}

void CKelvQX::CleanupImageBuffer() {
    std::lock_guard lock(imageListMutex);
    imageList.clear();
}

void CKelvQX::CleanupPageBuffer() {
    std::lock_guard lock(pageListMutex);
    pageList.clear();
}

void CKelvQX::SetEzKeyAbort(uint32_t mask) {
    ezKeyAbortMask = mask;
}

// Only asks for the abort and returns at once; FinishScan does the waiting. A state other than 0
// is left alone.
uint32_t CKelvQX::AbortScan() {
    uint32_t expected = 0;
    if (state > kScannerClosed) {
        abortState.compare_exchange_strong(expected, 1);
    }
    Notify();
    return 0;
}

uint32_t CKelvQX::AbortState() {
    return abortState;
}

uint32_t CKelvQX::FinishScan() {
    if (state == kScannerClosed || state == kScannerOpen) {
        state = kScannerOpen;
        return 0;
    }
    // Threads still at work are told to abort, then awaited with the run loop served, so the join
    // that follows has little left to wait for.
    if (readerRunning || imageThread) {
        AbortScan();
    }
    WaitServingRunLoop([&] { return !readerRunning.load() && !imageThread.load(); });
    JoinThreads();
    // Reset after JoinThreads, which may set it to 1; left so, the next StartScan would return
    // cancelled.
    abortState = 0;
    pendingBytes = 0;
    stopReader = false;
    state = kScannerOpen;
    // The pages' blocks kept for the next page are not needed until the next scan.
    Kdi::Rasto::releasePooledBlocks();
    return 0;
}
