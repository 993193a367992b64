/*
 * Puts the USB device and interface contracts on top of a qxsim::SimScanner, so the transport runs
 * the same calls it would make on real hardware. The device object checks that the scanner is
 * plugged in and hands out an interface object; both hold the same scanner by shared pointer, so
 * the interface can outlive the device object. Transfers go straight to the scanner, and its
 * results come back through ToUsbResult. A separate function keeps one process-wide scanner,
 * chosen by environment variables.
 */
#include "SimDeviceInterface.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>

#include "UsbResult.h"

namespace {

// The simulated scanner's bulk pipes, as a real one describes them.
constexpr uint8_t kSimInPipe = 1;
constexpr uint8_t kSimOutPipe = 2;

class SimInterface : public USBInterfaceInterface {
public:
    explicit SimInterface(std::shared_ptr<qxsim::SimScanner> scanner) : scanner_(std::move(scanner)) {}

    uint32_t GetLocationID() override { return scanner_->locationId(); }

    int32_t ReadPipe(uint8_t pipeRef, uint8_t* buffer, uint32_t& size, uint32_t,
                     uint32_t completionTimeoutMs) override {
        size_t wanted = size;
        // Zeroed before the pipe check, so a refused call reports no bytes instead of echoing the
        // requested size.
        size = 0;
        if (pipeRef != kSimInPipe) {
            return qxusb::kUsbErrorInvalidParam;
        }
        size_t got = 0;
        qxsim::IoResult result = scanner_->bulkIn(buffer, wanted, got, completionTimeoutMs);
        // Set whatever the result, because a timeout or stall can come after part of the data has
        // arrived.
        size = static_cast<uint32_t>(got);
        return SimDeviceInterface::ToUsbResult(result);
    }

    int32_t WritePipe(uint8_t pipeRef, const uint8_t* buffer, uint32_t size, uint32_t& written, uint32_t,
                      uint32_t completionTimeoutMs) override {
        written = 0;
        if (pipeRef != kSimOutPipe) {
            return qxusb::kUsbErrorInvalidParam;
        }
        size_t moved = 0;
        qxsim::IoResult result = scanner_->bulkOut(buffer, size, moved, completionTimeoutMs);
        written = static_cast<uint32_t>(moved);
        return SimDeviceInterface::ToUsbResult(result);
    }

    int32_t ClearPipeStallBothEnds(uint8_t pipeRef) override {
        if (pipeRef != kSimInPipe && pipeRef != kSimOutPipe) {
            return qxusb::kUsbErrorInvalidParam;
        }
        return SimDeviceInterface::ToUsbResult(scanner_->clearHalt(pipeRef == kSimInPipe));
    }

private:
    std::shared_ptr<qxsim::SimScanner> scanner_;
};

} // namespace

SimDeviceInterface::SimDeviceInterface(std::shared_ptr<qxsim::SimScanner> scanner)
    : scanner_(std::move(scanner)) {}

int32_t SimDeviceInterface::USBDeviceOpen() {
    return scanner_->plugged() ? qxusb::kUsbSuccess : qxusb::kUsbErrorNoDevice;
}

int32_t SimDeviceInterface::OpenFirstInterface(std::unique_ptr<USBInterfaceInterface>& interface) {
    interface.reset();
    if (!scanner_->plugged()) {
        return qxusb::kUsbErrorNoDevice;
    }
    // A scanner without an interface is no error: the caller gets success and an empty pointer,
    // and must test both.
    if (scanner_->hasInterface()) {
        interface = std::make_unique<SimInterface>(scanner_);
    }
    return qxusb::kUsbSuccess;
}

int32_t SimDeviceInterface::ToUsbResult(qxsim::IoResult result) {
    switch (result) {
    case qxsim::IoResult::Ok:
        return qxusb::kUsbSuccess;
    case qxsim::IoResult::Timeout:
        return qxusb::kUsbErrorTimeout;
    case qxsim::IoResult::Stall:
        return qxusb::kUsbErrorPipe;
    case qxsim::IoResult::NoDevice:
        return qxusb::kUsbErrorNoDevice;
    case qxsim::IoResult::Busy:
        return qxusb::kUsbErrorBusy;
    case qxsim::IoResult::IoError:
        return qxusb::kUsbErrorIo;
    }
    // The switch has no default, so a compiler can warn about an unhandled enumerator; a value
    // outside the enumeration ends here.
    return qxusb::kUsbErrorOther;
}

std::shared_ptr<qxsim::SimScanner> SimulatedScannerFromEnvironment() {
    static std::mutex mutex;
    static std::shared_ptr<qxsim::SimScanner> scanner;
    static std::string madeFrom;
    std::lock_guard<std::mutex> lock(mutex);
    const char* setting = std::getenv("QXT72_SIMULATOR");
    if (setting == nullptr || *setting == '\0' || std::string(setting) == "0") {
        // The stored scanner is left in place, so switching the simulator off and on again with
        // the same settings returns the same one.
        return nullptr;
    }
    // A changed setting asks for another scanner; an unchanged one keeps this one.
    const char* faults = std::getenv("QXT72_SIM_FAULTS");
    // The newline keeps the two settings apart: "a" with "bc" and "ab" with "c" give different
    // keys. It also makes the key differ from the initial empty madeFrom, so the first call builds
    // a scanner.
    const std::string wanted = std::string(setting) + '\n' + (faults != nullptr ? faults : "");
    if (wanted != madeFrom) {
        std::string error;
        scanner = qxsim::SimScanner::fromEnvironment(&error);
        // Recorded even when creation failed, so the message is printed once and later calls
        // return null until a setting changes.
        madeFrom = wanted;
        // Without this line a wrong sheet-stack path would look like an unplugged scanner.
        if (!scanner) {
            std::fprintf(stderr, "QXT72_SIMULATOR: %s\n", error.c_str());
        }
    }
    return scanner;
}
