// The scanner on USB: finds scanners by vendor and product id, opens one and moves
// bytes over its two bulk pipes.
#pragma once

#include <memory>

#include "CDocScanner.h"

class CDocUSBScanner : public CDocScanner {
public:
    // One descriptor per matching scanner, the simulated one first when QXT72_SIMULATOR
    // offers it; null when the request is not for USB or nothing matched.
    static std::unique_ptr<ScannerList> CreateScannerList(const SScannerDesc& request);
    // Drops the list and the device references it holds; a null list is ignored.
    static void ReleaseScannerList(std::unique_ptr<ScannerList> list);

    explicit CDocUSBScanner(const SScannerDesc& desc);
    ~CDocUSBScanner() override;

    uint32_t OpenSession() override;
    uint32_t CloseSession() override;
    uint32_t DecodeIOResult(int32_t result) override;
    uint32_t ReadData(uint8_t* buffer, uint32_t& size, uint32_t noDataTimeoutMs,
                      uint32_t completionTimeoutMs) override;
    uint32_t WriteData(const uint8_t* buffer, uint32_t size, uint32_t noDataTimeoutMs,
                       uint32_t completionTimeoutMs) override;
    uint32_t ClearIO() override;
    uint32_t GetLocationID() override;
    uint32_t GetResponse(uint32_t* value) override;

protected:
    std::shared_ptr<USBDeviceInterface> deviceInterface;
    std::unique_ptr<USBInterfaceInterface> interfaceInterface;
    uint8_t inPipeRef = 0;
    uint8_t outPipeRef = 0;
    uint32_t locationID = 0;

private:
    bool deviceOpen_ = false;
};
