// Every alert of a scan is also posted in-process, so that a host without a
// display (a command-line scanner) can report it: the device code under
// "Code" and the alert's text under "Text" of the user information.
#pragma once

#include <string_view>

namespace qxds {

inline constexpr std::string_view kScanAlertNotification = "ScanAlertNotification";

} // namespace qxds
