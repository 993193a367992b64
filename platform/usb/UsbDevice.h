// A USB device found on the bus, holding one libusb reference to it, and the search
// for devices by vendor and product id.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "UsbContext.h"

struct libusb_device;

namespace qxusb {

class UsbHandle;

class UsbDevice {
public:
    UsbDevice(std::shared_ptr<UsbContext> context, libusb_device* device);
    ~UsbDevice();
    UsbDevice(UsbDevice&& other) noexcept;
    UsbDevice& operator=(UsbDevice&& other) noexcept;
    UsbDevice(const UsbDevice&) = delete;
    UsbDevice& operator=(const UsbDevice&) = delete;

    uint8_t busNumber() const;
    uint32_t locationId() const;

    // Opens the device; on failure `handle` stays null and the libusb result is returned.
    int32_t open(std::unique_ptr<UsbHandle>& handle) const;

private:
    std::shared_ptr<UsbContext> context_;
    libusb_device* device_;
};

// Appends every device with the given ids to `found`.  Returns 0, or the libusb result
// when the session or the device list cannot be had (nothing is appended then).
int32_t findDevices(uint16_t vendorId, uint16_t productId, std::vector<UsbDevice>& found);

} // namespace qxusb
