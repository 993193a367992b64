// The scanner descriptor: which bus and ids to match, and after matching the device
// found.  It stays inside the process, so it holds the device as a counted reference.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "USBDeviceInterface.h"

// The four characters "iUSB" read as a big-endian number.
constexpr uint32_t kBusTypeUSB = 0x69555342;

struct SScannerDesc {
    uint32_t busType = 0;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    // Empty in a matching request; one reference per descriptor of a found scanner.
    std::shared_ptr<USBDeviceInterface> deviceInterface;
};

using ScannerList = std::vector<SScannerDesc>;

// The matching request for this build's scanner (its USB ids are build settings).
SScannerDesc MakeScannerRequest();
