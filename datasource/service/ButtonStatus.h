// The button status of the scanner for programs that load the data-source
// module without opening it as a TWAIN source (the resident agent polls it).
// The scanner is opened, read and closed again under the cross-process lock;
// while a data source holds the lock the call gives up at once.
#pragma once

#include "DSExport.h"

#include <cstdint>

// Results of GetQXButtonStatus.
inline constexpr int32_t kButtonStatusOk = 0;
inline constexpr int32_t kButtonStatusNoScanner = -1;
inline constexpr int32_t kButtonStatusLocked = -2;
inline constexpr int32_t kButtonStatusDeviceFailed = -3;

extern "C" {
// status receives the operation panel's key bits, with 0x10000 added when a
// document lies in the feeder (a null status stores nothing); location, when
// given, is set to 0 and then to the scanner's USB location id once it is
// open.  0, or -1 no scanner, -2 the lock is held elsewhere or cannot be
// made, -3 the scanner could not be opened, checked or read.
QXDS_EXPORT int32_t GetQXButtonStatus(uint32_t* status, uint32_t* location);
}
