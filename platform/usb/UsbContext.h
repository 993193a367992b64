// One libusb session.  Every device found through it keeps it alive, so a device
// never outlives the library state it was made from.
#pragma once

#include <cstdint>
#include <memory>

struct libusb_context;

namespace qxusb {

class UsbContext {
public:
    // A new session; null with the libusb result in `result` when libusb cannot start
    // (no USB file system, out of memory).
    static std::shared_ptr<UsbContext> create(int32_t& result);

    ~UsbContext();
    UsbContext(const UsbContext&) = delete;
    UsbContext& operator=(const UsbContext&) = delete;

    libusb_context* get() const { return context_; }

private:
    explicit UsbContext(libusb_context* context) : context_(context) {}
    libusb_context* context_;
};

} // namespace qxusb
