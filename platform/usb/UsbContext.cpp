/*
 * Starts and ends a libusb session whose lifetime is shared by its users, and ties the project's
 * result codes to libusb's.
 */
#include "UsbContext.h"

#include <libusb.h>

#include "UsbResult.h"

namespace qxusb {

// Results are passed on as plain integers without translation, so a differing value must stop the
// build.
static_assert(kUsbErrorIo == LIBUSB_ERROR_IO && kUsbErrorInvalidParam == LIBUSB_ERROR_INVALID_PARAM &&
                  kUsbErrorAccess == LIBUSB_ERROR_ACCESS && kUsbErrorNoDevice == LIBUSB_ERROR_NO_DEVICE &&
                  kUsbErrorNotFound == LIBUSB_ERROR_NOT_FOUND && kUsbErrorBusy == LIBUSB_ERROR_BUSY &&
                  kUsbErrorTimeout == LIBUSB_ERROR_TIMEOUT && kUsbErrorOverflow == LIBUSB_ERROR_OVERFLOW &&
                  kUsbErrorPipe == LIBUSB_ERROR_PIPE && kUsbErrorInterrupted == LIBUSB_ERROR_INTERRUPTED &&
                  kUsbErrorNoMem == LIBUSB_ERROR_NO_MEM &&
                  kUsbErrorNotSupported == LIBUSB_ERROR_NOT_SUPPORTED && kUsbErrorOther == LIBUSB_ERROR_OTHER,
              "our result codes are libusb's");

const char* usbResultName(int32_t result) {
    return libusb_error_name(result);
}

std::shared_ptr<UsbContext> UsbContext::create(int32_t& result) {
    libusb_context* context = nullptr;
    result = libusb_init(&context);
    if (result != LIBUSB_SUCCESS) {
        return nullptr;
    }
    // The constructor is private, which rules out make_shared.
    return std::shared_ptr<UsbContext>(new UsbContext(context));
}

UsbContext::~UsbContext() {
    // Devices and handles of the session must be released before this; holders of the shared
    // pointer ensure it by letting go of it last.
    libusb_exit(context_);
}

} // namespace qxusb
