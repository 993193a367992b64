// The scanner's device class: its SCSI-style command set in USB bulk containers.
// Each command is one transaction of command, response, optional data and closing
// response; a failed phase ends it with that phase's code, and the caller applies
// ApplyRecovery().
#pragma once

#include <cstdint>

#include "CDocUSBScanner.h"
#include "DeviceRecords.h"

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

// OBJECT POSITION targets.
enum ObjectPosition : uint32_t {
    kPositionUnload = 0,
    kPositionLoad = 1,
    kPositionClearPaperPath = 2,
};

class CKelvQX : public CDocUSBScanner {
public:
    explicit CKelvQX(const SScannerDesc& desc);
    ~CKelvQX() override;

    // Opens the USB session and selects the scanner's bulk pipes, in 1 and out 2.
    uint32_t OpenSession() override;
    uint32_t GetResponse(uint32_t* value) override;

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
