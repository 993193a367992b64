// The in-process notification of a scan's alerts (one home: platform/twain).
#pragma once

#include "twain/ScanAlertNotification.h"

namespace qxds {

using qx::twain::kScanAlertNotification;

} // namespace qxds
