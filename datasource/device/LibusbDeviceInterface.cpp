/*
 * Gives the driver's pipe calls a libusb device to run on. Opening yields a shared handle,
 * claiming the first interface wraps that handle in an interface object, and the pipe calls
 * translate a pipe number into an endpoint before passing the transfer on. USBDeviceOpen must
 * therefore succeed before OpenFirstInterface can. Results are the wrapper's USB codes, handed
 * back unchanged.
 */
#include "LibusbDeviceInterface.h"

#include <utility>

#include "UsbHandle.h"
#include "UsbResult.h"

namespace {

constexpr uint8_t kEndpointIn = 0x80;

// Holds the device handle too, so the interface can never outlive the open device.
class LibusbInterface : public USBInterfaceInterface {
public:
    LibusbInterface(std::shared_ptr<qxusb::UsbHandle> handle, uint32_t location)
        : handle_(std::move(handle)), location_(location) {}
    // Runs before the handle_ member is destroyed, so the interface is released while the device
    // is still open.
    ~LibusbInterface() override { handle_->releaseInterface(); }

    uint32_t GetLocationID() override { return location_; }

    int32_t ReadPipe(uint8_t pipeRef, uint8_t* buffer, uint32_t& size, uint32_t,
                     uint32_t completionTimeoutMs) override {
        uint32_t wanted = size;
        // Cleared before the pipe check, so a refused pipe reports 0 bytes instead of the size
        // asked for.
        size = 0;
        uint8_t endpoint = 0;
        if (!endpointFor(pipeRef, true, endpoint)) {
            return qxusb::kUsbErrorInvalidParam;
        }
        // libusb knows one time-out for the whole transfer; the completion one bounds it.
        return handle_->bulkTransfer(endpoint, buffer, wanted, size, completionTimeoutMs);
    }

    int32_t WritePipe(uint8_t pipeRef, const uint8_t* buffer, uint32_t size, uint32_t& written, uint32_t,
                      uint32_t completionTimeoutMs) override {
        written = 0;
        uint8_t endpoint = 0;
        if (!endpointFor(pipeRef, false, endpoint)) {
            return qxusb::kUsbErrorInvalidParam;
        }
        // libusb's transfer takes a mutable buffer for both directions; it does not
        // write to an OUT buffer.
        return handle_->bulkTransfer(endpoint, const_cast<uint8_t*>(buffer), size, written,
                                     completionTimeoutMs);
    }

    int32_t ClearPipeStallBothEnds(uint8_t pipeRef) override {
        uint8_t endpoint = 0;
        if (!endpointAt(pipeRef, endpoint)) {
            return qxusb::kUsbErrorInvalidParam;
        }
        return handle_->clearHalt(endpoint);
    }

private:
    bool endpointAt(uint8_t pipeRef, uint8_t& endpoint) const {
        const std::vector<uint8_t>& endpoints = handle_->endpoints();
        // Pipe numbers start at 1: pipe 1 is endpoints[0], and with three endpoints pipe 4 is
        // refused.
        if (pipeRef == 0 || pipeRef > endpoints.size()) {
            return false;
        }
        endpoint = endpoints[pipeRef - 1];
        return true;
    }

    bool endpointFor(uint8_t pipeRef, bool in, uint8_t& endpoint) const {
        // The top bit of an endpoint address gives the direction: 0x81 can be read but not
        // written, 0x02 the reverse.
        return endpointAt(pipeRef, endpoint) && ((endpoint & kEndpointIn) != 0) == in;
    }

    std::shared_ptr<qxusb::UsbHandle> handle_;
    uint32_t location_;
};

} // namespace

LibusbDeviceInterface::LibusbDeviceInterface(qxusb::UsbDevice device) : device_(std::move(device)) {}

LibusbDeviceInterface::~LibusbDeviceInterface() = default;

int32_t LibusbDeviceInterface::USBDeviceOpen() {
    std::unique_ptr<qxusb::UsbHandle> handle;
    int32_t result = device_.open(handle);
    // Replaces the old handle even when opening failed, so a failed reopen does not leave the
    // earlier one in use here.
    handle_ = std::move(handle);
    return result;
}

void LibusbDeviceInterface::USBDeviceClose() {
    // Drops just this object's share. While an interface object lives, the device stays open.
    handle_.reset();
}

int32_t LibusbDeviceInterface::OpenFirstInterface(std::unique_ptr<USBInterfaceInterface>& interface) {
    interface.reset();
    if (!handle_) {
        return qxusb::kUsbErrorNoDevice;
    }
    bool found = false;
    int32_t result = handle_->claimFirstInterface(found);
    // Success without an interface found returns kUsbSuccess and a null pointer, so callers must
    // test the pointer as well as the code.
    if (result == qxusb::kUsbSuccess && found) {
        interface = std::make_unique<LibusbInterface>(handle_, device_.locationId());
    }
    return result;
}
