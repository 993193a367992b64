// Device error codes: every operation of the scanner driver answers 0 or one of these.
#pragma once

#include "twain/ScanAlertNotification.h"

#include <cstdint>

namespace DeviceError {

constexpr uint32_t kNone = 0;
constexpr uint32_t kNotFound = 0x100; // also: the device that answered is not this scanner
constexpr uint32_t kBusy = qx::twain::kDeviceBusy;
constexpr uint32_t kIOError = qx::twain::kDeviceIOError; // also: an answer too short to be read
constexpr uint32_t kPipeStalled = qx::twain::kDevicePipeStalled;
constexpr uint32_t kNotReady = 0x10000;
constexpr uint32_t kMediumNotPresent = 0x20000;
constexpr uint32_t kPaperJam = 0x30000;
constexpr uint32_t kCoverOpen = 0x40000;
constexpr uint32_t kDoubleFeed = 0x50000;
constexpr uint32_t kLampError = 0x60000;
constexpr uint32_t kHardwareError = 0x70000;
constexpr uint32_t kIllegalRequest = 0x80000;
// An operation this device class does not offer.
constexpr uint32_t kNotSupported = kIllegalRequest;
constexpr uint32_t kTimeout = 0xA0000;
constexpr uint32_t kCommandSequence = 0xB0000;
constexpr uint32_t kSystemResource = 0xC0000;
constexpr uint32_t kSkew = 0xD0000;
constexpr uint32_t kUnknown = 0xF0000;
constexpr uint32_t kCheckCondition = 0x100000; // a phase answered with a non-zero status
constexpr uint32_t kCancelled = 0x400000;
constexpr uint32_t kNoPage = 0x800000;
constexpr uint32_t kCalibrationFailed = 0x8000001;
constexpr uint32_t kFeederEmptyEnd = 0x40000000;
constexpr uint32_t kEndOfBatch = 0x90000000;

// Codes after which the scanner's sense data say what went wrong.
constexpr bool NeedsSense(uint32_t code) {
    return code == kPipeStalled || code == kCheckCondition;
}

} // namespace DeviceError
