// The abstract scanner device that every layer above the transport talks to.
// Every operation answers a device error code (DeviceError.h), 0 for success.
#pragma once

#include <cstdint>

#include "ScannerDesc.h"

struct tagScanParam;

// Device states.
constexpr uint32_t kScannerClosed = 0;
constexpr uint32_t kScannerOpen = 1;
constexpr uint32_t kScannerScanStarted = 2;
constexpr uint32_t kScannerPageComplete = 4;

class CDocScanner {
public:
    explicit CDocScanner(const SScannerDesc& desc);
    virtual ~CDocScanner();
    CDocScanner(const CDocScanner&) = delete;
    CDocScanner& operator=(const CDocScanner&) = delete;

    virtual uint32_t OpenSession();
    virtual uint32_t CloseSession();
    virtual uint32_t StartScan(tagScanParam* param);
    virtual uint32_t FinishScan();
    virtual uint32_t ScanPage(tagScanParam* param);
    virtual uint32_t ScanComplete();
    virtual uint32_t ReadLines(uint8_t* buffer, uint32_t bytesPerRow, uint32_t& lines);
    virtual uint32_t AbortScan();
    virtual uint32_t AbortState();
    virtual uint32_t GetStatus(const char* key, void* result);
    virtual uint32_t GetState();
    virtual uint32_t GetScannerError();
    virtual void SetScannerError(uint32_t code);
    // A platform result (libusb code) as a device error code.
    virtual uint32_t DecodeIOResult(int32_t result);
    // `size` in: bytes wanted; out: bytes received.
    virtual uint32_t ReadData(uint8_t* buffer, uint32_t& size, uint32_t noDataTimeoutMs,
                              uint32_t completionTimeoutMs) = 0;
    virtual uint32_t WriteData(const uint8_t* buffer, uint32_t size, uint32_t noDataTimeoutMs,
                               uint32_t completionTimeoutMs) = 0;
    virtual uint32_t ClearIO();
    virtual uint32_t GetLocationID() = 0;
    // Reads one 8-byte response; `value` (optional) receives its second word.
    virtual uint32_t GetResponse(uint32_t* value) = 0;

protected:
    uint32_t state = kScannerClosed;
    uint32_t scannerError = 0;
    uint32_t busType = 0;
    SScannerDesc descriptor;
};
