/*
 * Opens a USB device and its first interface, moves bytes over two pipes and turns USB results
 * into device error codes. Transfers depend on interfaceInterface, which OpenSession fills and
 * CloseSession drops, while deviceOpen_ separately records whether the device needs closing. The
 * pipe numbers start at 0 and are left for a subclass to select.
 */
#include "CDocUSBScanner.h"

#include "DeviceError.h"
#include "UsbResult.h"

namespace {

struct IOResultRule {
    int32_t result;
    uint32_t code;
};

// A result without a row here decodes to kUnknown.
constexpr IOResultRule kIOResultRules[] = {
    {qxusb::kUsbSuccess, 0},
    {qxusb::kUsbErrorNoDevice, DeviceError::kNotFound},
    {qxusb::kUsbErrorNotFound, DeviceError::kNotFound},
    {qxusb::kUsbErrorIo, DeviceError::kIOError},
    {qxusb::kUsbErrorBusy, DeviceError::kBusy},
    {qxusb::kUsbErrorPipe, DeviceError::kPipeStalled},
    {qxusb::kUsbErrorTimeout, DeviceError::kTimeout},
};

} // namespace

CDocUSBScanner::CDocUSBScanner(const SScannerDesc& desc) : CDocScanner(desc) {
    // For another bus deviceInterface stays null, and OpenSession then succeeds without opening
    // hardware.
    if (desc.busType == kBusTypeUSB) {
        deviceInterface = desc.deviceInterface;
    }
}

CDocUSBScanner::~CDocUSBScanner() {
    // The call is qualified because a subclass is already destroyed by now, so its override could
    // not run.
    CDocUSBScanner::CloseSession();
}

uint32_t CDocUSBScanner::OpenSession() {
    // Opening again replaces the interface but keeps an already open device, since deviceOpen_ is
    // left alone.
    interfaceInterface.reset();
    if (!deviceInterface) {
        state = kScannerOpen;
        return 0;
    }
    if (!deviceOpen_) {
        int32_t result = deviceInterface->USBDeviceOpen();
        if (result != 0) {
            return DecodeIOResult(result);
        }
        deviceOpen_ = true;
    }
    int32_t result = deviceInterface->OpenFirstInterface(interfaceInterface);
    if (result != 0) {
        // Leave nothing half open, so that the next attempt starts afresh.
        interfaceInterface.reset();
        deviceInterface->USBDeviceClose();
        deviceOpen_ = false;
        return DecodeIOResult(result);
    }
    // Success without an interface is accepted; locationID then keeps its earlier value.
    if (interfaceInterface) {
        locationID = interfaceInterface->GetLocationID();
    }
    state = kScannerOpen;
    return 0;
}

uint32_t CDocUSBScanner::CloseSession() {
    // The interface goes first, while its device is still open.
    interfaceInterface.reset();
    if (deviceOpen_) {
        deviceInterface->USBDeviceClose();
        deviceOpen_ = false;
    }
    state = kScannerClosed;
    return 0;
}

uint32_t CDocUSBScanner::DecodeIOResult(int32_t result) {
    for (const IOResultRule& rule : kIOResultRules) {
        if (rule.result == result) {
            return rule.code;
        }
    }
    return DeviceError::kUnknown;
}

// A session without an interface counts as open, but there is no pipe to move bytes
// on: its transfers answer "device not found".
uint32_t CDocUSBScanner::ReadData(uint8_t* buffer, uint32_t& size, uint32_t noDataTimeoutMs,
                                  uint32_t completionTimeoutMs) {
    if (!interfaceInterface) {
        size = 0;
        return DeviceError::kNotFound;
    }
    // Unlike in WriteData, a short transfer is not turned into an error here, so callers needing
    // an exact length must check size.
    return DecodeIOResult(
        interfaceInterface->ReadPipe(inPipeRef, buffer, size, noDataTimeoutMs, completionTimeoutMs));
}

uint32_t CDocUSBScanner::WriteData(const uint8_t* buffer, uint32_t size, uint32_t noDataTimeoutMs,
                                   uint32_t completionTimeoutMs) {
    if (!interfaceInterface) {
        return DeviceError::kNotFound;
    }
    uint32_t written = 0;
    uint32_t code = DecodeIOResult(interfaceInterface->WritePipe(outPipeRef, buffer, size, written,
                                                                 noDataTimeoutMs, completionTimeoutMs));
    // A transfer that ends early without an error still lost bytes.
    if (code == 0 && written != size) {
        // For example, 20 of 24 bytes written with result 0 gives kIOError, while a failed
        // transfer keeps its own code.
        return DeviceError::kIOError;
    }
    return code;
}

uint32_t CDocUSBScanner::ClearIO() {
    if (!interfaceInterface) {
        return DeviceError::kNotFound;
    }
    int32_t result = interfaceInterface->ClearPipeStallBothEnds(inPipeRef);
    // The out pipe is cleared only after the in pipe succeeded; otherwise the first failure is
    // what gets decoded.
    if (result == 0) {
        result = interfaceInterface->ClearPipeStallBothEnds(outPipeRef);
    }
    return DecodeIOResult(result);
}

uint32_t CDocUSBScanner::GetLocationID() {
    return locationID;
}

uint32_t CDocUSBScanner::GetResponse(uint32_t*) {
    // Nothing is read and the caller's value stays unwritten; CKelvQX overrides this.
    return 0;
}
