// The job states of the application controller, from the main screen
// through the scan to the output; the device controller and the page
// writers read and set them through their hosts.
#pragma once

#include <cstdint>

namespace pgw {

enum AppStateValue : int32_t {
    kAppStateMainTop = 0,
    kAppStateScanReady = 100,
    kAppStateScanning = 101,
    kAppStateWritingAfterScan = 102,
    kAppStateScanFinished = 103,
    kAppStateScanEnded = 104,
    kAppStateOutputStart = 200,
    kAppStateOutputWriting = 201,
    kAppStateHandOff = 202,
    kAppStateJobDone = 203,
    kAppStateOutputWriteError = 204,
    kAppStateHandOffError = 205,
};

} // namespace pgw
