// An open USB device: its first interface claimed, the interface's endpoints in
// descriptor order, and bulk transfers and stall clearing on them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "UsbContext.h"

struct libusb_device_handle;

namespace qxusb {

class UsbHandle {
public:
    UsbHandle(std::shared_ptr<UsbContext> context, libusb_device_handle* handle);
    // Releases a claimed interface and closes the device.
    ~UsbHandle();
    UsbHandle(const UsbHandle&) = delete;
    UsbHandle& operator=(const UsbHandle&) = delete;

    // Claims the first interface of the active configuration in its alternate setting 0,
    // detaching a kernel driver that holds it.  `found` is false (result 0) when the
    // configuration has no interface.
    int32_t claimFirstInterface(bool& found);
    void releaseInterface();

    // Endpoint addresses of the claimed interface, in descriptor order; empty while none
    // is claimed.
    const std::vector<uint8_t>& endpoints() const { return endpoints_; }

    // One bulk transfer; the direction follows bit 7 of the endpoint address.
    // `transferred` holds the bytes moved, also when the transfer failed part way.
    // A time-out of 0 ms waits as short as libusb can, never without limit.
    int32_t bulkTransfer(uint8_t endpoint, uint8_t* data, uint32_t length, uint32_t& transferred,
                         uint32_t timeoutMs);

    // CLEAR_FEATURE(ENDPOINT_HALT) to the device, and the host side's toggle reset.
    int32_t clearHalt(uint8_t endpoint);

private:
    std::shared_ptr<UsbContext> context_;
    libusb_device_handle* handle_;
    int claimed_ = -1;
    std::vector<uint8_t> endpoints_;
};

} // namespace qxusb
