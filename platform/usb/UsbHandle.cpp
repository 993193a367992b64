/*
 * Works on an open libusb handle: claims one interface, collects its endpoint addresses and moves
 * bulk data. claimed_ and endpoints_ change together: a successful claim fills both and a release
 * resets both, so the endpoint list never outlives the claim.
 */
#include "UsbHandle.h"

#include <libusb.h>

#include <climits>
#include <utility>

namespace qxusb {

UsbHandle::UsbHandle(std::shared_ptr<UsbContext> context, libusb_device_handle* handle)
    : context_(std::move(context)), handle_(handle) {}

UsbHandle::~UsbHandle() {
    // The interface goes back first, because the release still needs the open handle.
    releaseInterface();
    libusb_close(handle_);
}

int32_t UsbHandle::claimFirstInterface(bool& found) {
    found = false;
    // A repeated claim starts from nothing; otherwise the endpoints would be appended to the old
    // list.
    releaseInterface();
    libusb_config_descriptor* config = nullptr;
    int32_t result = libusb_get_active_config_descriptor(libusb_get_device(handle_), &config);
    if (result != LIBUSB_SUCCESS) {
        return result;
    }
    const libusb_interface_descriptor* alt0 = nullptr;
    if (config->bNumInterfaces > 0 && config->interface[0].num_altsetting > 0) {
        alt0 = &config->interface[0].altsetting[0];
    }
    if (alt0 != nullptr) {
        // Not every platform can detach; a driver that holds the interface then shows
        // as a busy claim below.
        libusb_set_auto_detach_kernel_driver(handle_, 1);
        result = libusb_claim_interface(handle_, alt0->bInterfaceNumber);
        if (result == LIBUSB_SUCCESS) {
            found = true;
            claimed_ = alt0->bInterfaceNumber;
            for (uint8_t i = 0; i < alt0->bNumEndpoints; ++i) {
                endpoints_.push_back(alt0->endpoint[i].bEndpointAddress);
            }
        }
    }
    // alt0 points into this descriptor, so it is freed only after the endpoint addresses have been
    // copied.
    libusb_free_config_descriptor(config);
    return result;
}

void UsbHandle::releaseInterface() {
    if (claimed_ >= 0) {
        libusb_release_interface(handle_, claimed_);
        claimed_ = -1;
    }
    endpoints_.clear();
}

int32_t UsbHandle::bulkTransfer(uint8_t endpoint, uint8_t* data, uint32_t length, uint32_t& transferred,
                                uint32_t timeoutMs) {
    transferred = 0;
    // libusb takes the length as an int: 0x80000000 would turn negative in the cast below.
    if (length > static_cast<uint32_t>(INT_MAX)) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    int moved = 0;
    // libusb reads a time-out of 0 as "wait forever".
    unsigned int timeout = timeoutMs == 0 ? 1 : timeoutMs;
    int32_t result = libusb_bulk_transfer(handle_, endpoint, data, static_cast<int>(length), &moved, timeout);
    transferred = moved > 0 ? static_cast<uint32_t>(moved) : 0;
    return result;
}

int32_t UsbHandle::clearHalt(uint8_t endpoint) {
    return libusb_clear_halt(handle_, endpoint);
}

} // namespace qxusb
