// Every alert of a data source's scan is also posted in-process, so that a
// host without a display (a command-line scanner) can report it: the device
// code under "Code" and the alert's text under "Text" of the user
// information.
#pragma once

#include <cstdint>
#include <string_view>

namespace qx::twain {

inline constexpr std::string_view kScanAlertNotification = "ScanAlertNotification";

// Device codes of the scanner's connection that can come with an alert; their
// alert text is the generic one, so a host names the cause itself.
inline constexpr uint32_t kDeviceBusy = 0x200;
inline constexpr uint32_t kDeviceIOError = 0x300;
inline constexpr uint32_t kDevicePipeStalled = 0x1000;

} // namespace qx::twain
