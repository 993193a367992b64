// Result codes of the USB layer: 0 or one of libusb-1.0's negative error codes, passed
// through unchanged so that the driver above maps each to a code of its own.
#pragma once

#include <cstdint>

namespace qxusb {

constexpr int32_t kUsbSuccess = 0;
constexpr int32_t kUsbErrorIo = -1;
constexpr int32_t kUsbErrorInvalidParam = -2;
constexpr int32_t kUsbErrorAccess = -3;
constexpr int32_t kUsbErrorNoDevice = -4;
constexpr int32_t kUsbErrorNotFound = -5;
constexpr int32_t kUsbErrorBusy = -6;
constexpr int32_t kUsbErrorTimeout = -7;
constexpr int32_t kUsbErrorOverflow = -8;
constexpr int32_t kUsbErrorPipe = -9;
constexpr int32_t kUsbErrorInterrupted = -10;
constexpr int32_t kUsbErrorNoMem = -11;
constexpr int32_t kUsbErrorNotSupported = -12;
constexpr int32_t kUsbErrorOther = -99;

// libusb's own short name of a result ("LIBUSB_ERROR_PIPE"), for messages.
const char* usbResultName(int32_t result);

} // namespace qxusb
