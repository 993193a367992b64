/*
 * Finds USB devices by vendor and product id and opens them. A search starts one session, and each
 * match holds a share of it along with its own libusb reference. Opening passes the session on to
 * the handle.
 */
#include "UsbDevice.h"

#include <libusb.h>

#include <utility>

#include "UsbHandle.h"
#include "UsbLocation.h"

namespace qxusb {

// Takes a reference of its own, so the device stays valid after the list it came from is freed.
UsbDevice::UsbDevice(std::shared_ptr<UsbContext> context, libusb_device* device)
    : context_(std::move(context)), device_(libusb_ref_device(device)) {}

UsbDevice::~UsbDevice() {
    if (device_ != nullptr) {
        libusb_unref_device(device_);
    }
}

// The source is left with a null device, so its destructor releases nothing.
UsbDevice::UsbDevice(UsbDevice&& other) noexcept
    : context_(std::move(other.context_)), device_(std::exchange(other.device_, nullptr)) {}

UsbDevice& UsbDevice::operator=(UsbDevice&& other) noexcept {
    if (this != &other) {
        // The old device is released before the old session is replaced, because dropping the last
        // share of a session shuts libusb down.
        if (device_ != nullptr) {
            libusb_unref_device(device_);
        }
        device_ = std::exchange(other.device_, nullptr);
        context_ = std::move(other.context_);
    }
    return *this;
}

uint8_t UsbDevice::busNumber() const {
    return libusb_get_bus_number(device_);
}

uint32_t UsbDevice::locationId() const {
    uint8_t ports[kLocationMaxDepth + 1] = {};
    // An error comes back as a negative count and is treated as an empty path.
    int count = libusb_get_port_numbers(device_, ports, sizeof ports);
    // A path too deep for the buffer still gets a location from its bus.
    return makeLocationId(busNumber(), ports, count > 0 ? static_cast<size_t>(count) : 0);
}

int32_t UsbDevice::open(std::unique_ptr<UsbHandle>& handle) const {
    // Cleared first, so a failed open leaves the caller with null and not an earlier handle.
    handle.reset();
    libusb_device_handle* raw = nullptr;
    int32_t result = libusb_open(device_, &raw);
    if (result == LIBUSB_SUCCESS) {
        handle.reset(new UsbHandle(context_, raw));
    }
    return result;
}

// Matches are appended to what the vector already holds. Finding none still returns 0, and the
// session then ends on return.
int32_t findDevices(uint16_t vendorId, uint16_t productId, std::vector<UsbDevice>& found) {
    int32_t result = 0;
    std::shared_ptr<UsbContext> context = UsbContext::create(result);
    if (!context) {
        return result;
    }
    libusb_device** list = nullptr;
    ssize_t count = libusb_get_device_list(context->get(), &list);
    if (count < 0) {
        return static_cast<int32_t>(count);
    }
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor desc{};
        // A device whose descriptor cannot be read is skipped and does not fail the search.
        if (libusb_get_device_descriptor(list[i], &desc) == LIBUSB_SUCCESS && desc.idVendor == vendorId &&
            desc.idProduct == productId) {
            found.emplace_back(context, list[i]);
        }
    }
    // The 1 also drops the list's reference on each device; matches live on through their own.
    libusb_free_device_list(list, 1);
    return 0;
}

} // namespace qxusb
