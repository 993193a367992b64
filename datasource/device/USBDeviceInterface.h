// The USB device as the transport sees it: open and close it, and open its first
// interface to reach the bulk pipes.  One form runs on libusb, one on the simulated
// scanner; both answer libusb's result codes (0 or negative).
#pragma once

#include <cstdint>
#include <memory>

// An opened interface.  Pipe references are 1-based indexes of its endpoints.
// Destroying it closes and releases the interface.
class USBInterfaceInterface {
public:
    virtual ~USBInterfaceInterface() = default;
    virtual uint32_t GetLocationID() = 0;
    // `size` in: bytes wanted; out: bytes received, also after a failure.
    virtual int32_t ReadPipe(uint8_t pipeRef, uint8_t* buffer, uint32_t& size, uint32_t noDataTimeoutMs,
                             uint32_t completionTimeoutMs) = 0;
    virtual int32_t WritePipe(uint8_t pipeRef, const uint8_t* buffer, uint32_t size, uint32_t& written,
                              uint32_t noDataTimeoutMs, uint32_t completionTimeoutMs) = 0;
    // Clears a halt on the device's endpoint and resets the host's side of the pipe.
    virtual int32_t ClearPipeStallBothEnds(uint8_t pipeRef) = 0;
};

class USBDeviceInterface {
public:
    virtual ~USBDeviceInterface() = default;
    virtual int32_t USBDeviceOpen() = 0;
    virtual void USBDeviceClose() = 0;
    // The first interface in alternate setting 0, any class, opened.  Answers 0 with
    // `interface` left empty when the device has none.
    virtual int32_t OpenFirstInterface(std::unique_ptr<USBInterfaceInterface>& interface) = 0;
};
