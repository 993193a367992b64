// The scanner's device class: its SCSI-style command set in USB bulk containers.
// Each command is one transaction of command, response, optional data and closing
// response; a failed phase ends it with that phase's code, and the caller applies
// ApplyRecovery().
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "CDocUSBScanner.h"
#include "DeviceRecords.h"
#include "ScanParam.h"
#include "foundation/Clock.h"
#include "foundation/Value.h"
#include "pipeline/AdjustInfo.h"

// One container, built in a zeroed 256-byte buffer.
struct SCommand {
    uint8_t bytes[256];
};

// Every read and write of the command set waits this long, both while no data flow
// and for the whole transfer.
constexpr uint32_t kCommandTimeoutMs = 90000;

constexpr uint32_t kCommandContainerSize = 24;
constexpr uint32_t kContainerHeaderSize = 12;
constexpr uint32_t kMaxDataPayload = sizeof(SCommand) - kContainerHeaderSize; // 244
constexpr uint32_t kResponseSize = 8;

// Caller buffers of ExecInquiry, each with room for the terminating zero.
constexpr size_t kInquiryVendorSize = 9;
constexpr size_t kInquiryProductSize = 17;
constexpr size_t kInquiryRevisionSize = 5;

// READ data kinds.
enum ReadKind : uint32_t {
    kReadImage = 0,
    kReadPageInfo1 = 1,
    kReadPageInfo2 = 2,
    kReadPageMargins = 3,
    kReadKeyStatus = 4,
    kReadDocumentReady = 5,
    kReadServicePage = 6,
    kReadScanLimits = 7,
    kReadPageFinished = 8,
};

// The document-ready byte: bit 3 set and bit 0 clear means a document lies in
// the feeder.
constexpr bool DocumentInFeeder(uint32_t ready) {
    return (ready & 0x08) != 0 && (ready & 0x01) == 0;
}

// OBJECT POSITION targets.
enum ObjectPosition : uint32_t {
    kPositionUnload = 0,
    kPositionLoad = 1,
    kPositionClearPaperPath = 2,
};

// Time and limits of a scan; tests put in a clock they drive and small limits.
struct SEngineTuning {
    qx::foundation::Clock* clock = &qx::foundation::Clock::steady();
    // Absolute time in seconds since 2001-01-01 UTC: calibration and page times,
    // comparable with what a stored shading blob carries.
    std::function<double()> absoluteTime;
    uint64_t pauseAbove = 0x25800000;  // the reader stops reading above 600 MiB unconsumed
    uint64_t resumeBelow = 0x12C00000; // and goes on below 300 MiB
    // The reader also waits while this many whole raw pages wait for the image
    // thread: a reader far ahead of the pipeline only grows memory with the batch.
    uint32_t pagesAhead = 2;        // 0: no such limit
    uint32_t chunkBytes = 2u << 20; // one READ of image data
    uint32_t bandBytesPerSide = 2u << 20;
    // Tests only: the reader's n-th chunk buffer (counted from 1) cannot be had.
    uint32_t failChunkAllocationAt = 0;
    // Benchmarks: told when the reader (0) starts and ends a page and when the
    // image thread (1) enters and leaves the pipeline.
    std::function<void(int worker, bool busy)> activity;
};

// The shading-data blob as the application keeps it.
struct SShadingBlob {
    std::vector<uint8_t> bytes;
};

// The light source a side calibrates with: all LEDs for colour, else the colour
// that the side's emphasis (4 to 6) or dropout (1 to 3) leaves out.
int32_t CalibrationLightSource(const tagScanParam& p, bool back);

class CKelvQX : public CDocUSBScanner {
public:
    explicit CKelvQX(const SScannerDesc& desc);
    ~CKelvQX() override;

    // Opens the USB session and selects the scanner's bulk pipes, in 1 and out 2.
    uint32_t OpenSession() override;
    uint32_t CloseSession() override;
    uint32_t GetResponse(uint32_t* value) override;

    // --- scanning --------------------------------------------------------------
    // A null record only checks the device and learns its sizes.
    uint32_t StartScan(tagScanParam* param) override;
    uint32_t ScanPage(tagScanParam* param) override;
    uint32_t ReadLines(uint8_t* buffer, uint32_t bytesPerRow, uint32_t& lines) override;
    uint32_t ScanComplete() override;
    uint32_t AbortScan() override;
    uint32_t AbortState() override;
    uint32_t FinishScan() override;
    void ProtectImageBuffer(bool protect);
    void CleanupImageBuffer();
    void CleanupPageBuffer();
    // Operation-panel keys that abort a scan while it reads.
    void SetEzKeyAbort(uint32_t mask);

    // --- status queries and service writes ---------------------------------------
    // The status named by key into result (see CKelvQXService.cpp for the keys and
    // what each writes); an unknown key writes nothing and answers 0.
    uint32_t GetStatus(const char* key, void* result) override;
    // The feed-roller (pad false) or separation-pad counter starts again from the
    // total count.
    uint32_t ClearRollerCounter(bool pad);
    // counts: total, pages on the roller, pages on the pad; 3 when a part count
    // exceeds the total, nothing sent.
    uint32_t SetScanCounter(const uint32_t counts[3]);
    uint32_t SetSerialNumber(const uint8_t serial[16]);
    uint32_t SetMaxScanLength(uint32_t length);
    uint32_t SetVerticalScalingControlValue(double value);
    // ERROR CLEAR; the next scan start clears the paper path first.
    uint32_t Refresh();

    // --- calibration -----------------------------------------------------------
    uint32_t AdjustLight();
    // Empty when no calibration is kept.
    void GetShadingData(SShadingBlob* blob) const;
    // A blob that does not hold a whole, consistent calibration is ignored.
    void SetShadingData(const SShadingBlob* blob);

    // --- finished pages ----------------------------------------------------------
    // The error of the page being processed, 0 between pages.
    uint32_t GetPageError();
    uint32_t GetThumbnailImageInfo(uint32_t* width, uint32_t* height, uint32_t* bytesPerRow,
                                   uint32_t* bitsPerSample, uint32_t* samplesPerPixel);
    // A non-zero answer of `cancel` stops the copy and is returned.
    int32_t CopyThumbnailImage(uint8_t* destination, int32_t (*cancel)(void*), void* context);
    void SetOcrPath(const char* path);
    // Filters a caller's 8-bit buffer (preview, thumbnail); a changed size gives
    // a new buffer from `new[]` that the caller frees, the old one left to it too.
    virtual uint32_t ApplyImageFilter(uint8_t** image, uint32_t* width, uint32_t* height,
                                      uint32_t* bytesPerRow, uint32_t bitsPerSample, uint32_t samplesPerPixel,
                                      uint32_t resolution, const qx::foundation::Dictionary& parameters);
    // Filters the first finished page in place.
    uint32_t ApplyImageFilter(const qx::foundation::Dictionary& parameters);

    void SetTuning(const SEngineTuning& tuning);
    const tagScanParam& ScanParam() const { return scanParam; }
    uint32_t MaxWidth() const { return static_cast<uint32_t>(maxWidth); }
    uint32_t MaxLength() const { return static_cast<uint32_t>(maxLength); }
    uint64_t PendingBytes() const { return pendingBytes.load(); }
    bool ReaderRunning() const { return readerRunning.load(); }
    bool ImageThreadRunning() const { return imageThread.load(); }
    bool BatchEndSeen() const { return batchEndSeen.load(); }
    size_t ImageCount();
    // The first finished page (null when none), for whoever delivers it.
    std::shared_ptr<SImageData> FirstImage();

    static void SetupCommandContainer(uint8_t operationCode, SCommand& container);
    static void SetupDataContainer(uint32_t payloadLength, SCommand& container);

    // A stall is cleared first; a stall or a check condition then asks for the sense
    // data, whose decoded code becomes the result.  Other codes pass unchanged.
    uint32_t ApplyRecovery(uint32_t code);

    uint32_t ExecTestUnitReady();
    uint32_t ExecRequestSense(uint32_t* senseValue, bool* endOfMedium, uint32_t* information);
    uint32_t ExecInquiry(char* vendor, char* product, char* revision, uint8_t* deviceType);
    uint32_t ExecInquiryEx(SDeviceCapabilty* capability);
    uint32_t ExecReserveUnit();
    uint32_t ExecReleaseUnit();
    uint32_t ExecSetWindow(const SScanWindow& window);
    uint32_t ExecGetWindow(SScanWindow& window);
    // One window id is sent for a count below 2, else the first two.
    uint32_t ExecScan(uint32_t windowCount, const uint8_t* windowIds);
    // `length` in: bytes wanted (at most 24 bits); out: bytes received.
    uint32_t ExecRead(uint32_t& length, uint8_t* buffer, uint32_t kind);
    uint32_t ExecSend(uint32_t length, const uint8_t* data, uint32_t kind);
    uint32_t ExecDefineScanMode(const SScanModeParam& mode);
    uint32_t ExecSetScanParameter(const SScanParameter& parameter, uint16_t side);
    uint32_t ExecObjectPosition(uint32_t position);
    uint32_t ExecStopBatch();
    uint32_t ExecGetScannerStatus(bool* flag1, bool* flag2);
    uint32_t ExecSetAdjustData(const SAdjustInfo& front, const SAdjustInfo& back);
    uint32_t ExecGetMemory(uint32_t address, uint32_t length, uint8_t* buffer);
    uint32_t ExecErrorClear();

private:
    // --- threads -------------------------------------------------------------------
    void ReaderThread();
    bool RawPagesFull(); // as many whole raw pages wait as the reader may run ahead
    void ImageProcessingThread();
    // One page of the page list through the pipeline; its status.
    uint32_t ImageProcessing();
    // One raw page off the device into a page record; false ends the reader.
    // Stops the scan's threads and waits for them.
    void JoinThreads();
    // Waits for threads that end by themselves.
    void JoinEndedThreads();
    // Wakes every wait of the scan: something changed in the lists or flags.
    void Notify();
    // Waits until `ready` holds or the clock reaches `deadline`; true when it holds.
    bool WaitUntil(double deadline, const std::function<bool()>& ready);
    // A wait of the data source's thread: the host's run loop keeps being served.
    void WaitServingRunLoop(const std::function<bool()>& ready);
    double Now() const { return tuning.clock->now(); }
    double AbsoluteNow() const;
    uint32_t PollEzKeys();
    // Status queries of the data source's thread wait for a running reader, whose
    // pipes they would share.
    void WaitForReaderToEnd();
    // One 128-byte page of READ kind 6 or 7 into page, with up to `tries` tries.
    uint32_t ReadServicePage(uint32_t kind, uint8_t* page, int tries);
    // Reads the page, lets change edit it and sends it back.
    uint32_t ChangeServicePage(uint32_t kind, const std::function<void(uint8_t*)>& change);
    uint32_t QueryKeyStatus(uint32_t* keys);
    uint32_t QueryDocumentReady(uint32_t* ready);
    uint32_t QueryDocumentBatch(uint32_t* loadable);
    uint32_t QueryScannerInfo(char* info);
    uint32_t BatchTransferCount(uint32_t* count);
    void AppendImage(std::shared_ptr<SImageData> image);
    bool CalibrationReusable(uint32_t windows) const;
    void StoreCalibrationKey(uint32_t windows);
    uint32_t RunCalibrationScans(uint32_t windows, Kdi::Rasto::QXT72::tagADJUSTINFO& info);
    void DeleteShading();
    // A window over the whole sensor width at the scan's optical resolutions.
    SScanWindow MakeWindow(uint8_t id, int32_t top, int32_t length, bool hardwareTone, bool colour) const;

    tagScanParam scanParam{};
    std::thread readerThread;
    std::thread imageThreadHandle;
    std::atomic<bool> imageThread{false};
    std::mutex imageListMutex;
    std::deque<std::shared_ptr<SImageData>> imageList;
    std::atomic<uint32_t> abortState{0};
    std::atomic<bool> protectImages{false};
    std::atomic<bool> readerRunning{false};
    std::atomic<bool> batchEndSeen{false};
    // The image thread gave up on the scan: the reader reads no further page.
    std::atomic<bool> stopReader{false};
    uint32_t chunksAllocated = 0;
    bool clearPaperPath = false;
    std::unique_ptr<Kdi::Rasto::CImg> shading[4];
    uint8_t calibrationKey[64] = {};
    std::deque<std::shared_ptr<SPageData>> pageList;
    std::mutex pageListMutex;
    char scannerInfo[97] = {};
    std::atomic<uint32_t> ezKeyAbortMask{0};
    // Raw bytes read and not yet taken by the pipeline; the reader adds, the image
    // thread takes away.
    std::atomic<uint64_t> pendingBytes{0};
    std::mutex counterMutex;
    std::shared_ptr<SPageData> currentPage;
    int32_t maxWidth = 0;
    int32_t maxLength = 0;
    int32_t sensorOffset = 0; // micrometres
    uint32_t adjustMode = 0;

    SEngineTuning tuning;
    std::mutex signalMutex;
    std::condition_variable signal;
    uint64_t generation = 0;

    // Sends the command container and reads the response to it.
    uint32_t SendCommand(const SCommand& command, uint32_t* announced);
    // A command without data phase: command, response, closing response.
    uint32_t ExecCommand(const SCommand& command);
    uint32_t ExecDataOut(const SCommand& command, const uint8_t* payload, uint32_t length);
    // `length` in: bytes wanted; out: bytes received.  With `trimToAnnounced` a
    // request above what the command response announces is lowered to it.
    uint32_t ExecDataIn(const SCommand& command, uint8_t* buffer, uint32_t& length, bool trimToAnnounced);
    // A fixed-size page: fewer than `needed` bytes is an I/O error, as the fields read
    // from the missing bytes would pass for zeros.
    uint32_t ExecFixedIn(const SCommand& command, uint8_t* buffer, uint32_t length, uint32_t needed);
};
