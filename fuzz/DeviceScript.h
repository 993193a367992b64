// The driver's command layer over a transport whose every bulk transfer is
// answered from the fuzzer's input, and the recorder that writes what the
// simulated scanner answers in the same form, for seeds.
//
// Input: a sequence of commands, each an operation byte and 16 argument
// bytes, followed by the records of the transfers it makes. A read record is
// a control byte, a 16-bit length and that many bytes; a write or clear
// record is a control byte. The control byte's low three bits choose the
// transfer's result (kTransferResults); bit 3 of a write's makes it move half
// of its bytes. Missing bytes read as zero: success, nothing received.
#pragma once

#include "CKelvQX.h"
#include "FuzzInput.h"
#include "UsbResult.h"

#include <cstdint>
#include <memory>

namespace qxfuzz {

inline constexpr int32_t kTransferResults[8] = {
    qxusb::kUsbSuccess,       qxusb::kUsbErrorPipe, qxusb::kUsbErrorTimeout, qxusb::kUsbErrorOverflow,
    qxusb::kUsbErrorNoDevice, qxusb::kUsbErrorIo,   qxusb::kUsbErrorBusy,    qxusb::kUsbErrorOther};
uint8_t TransferControl(int32_t result);

struct DeviceCommand {
    uint8_t op = 0;
    uint8_t args[16] = {};
};

DeviceCommand ReadDeviceCommand(FuzzInput& in);
void WriteDeviceCommand(FuzzOutput& out, const DeviceCommand& command);
// Runs the command and, when it fails, the recovery the driver applies.
void RunDeviceCommand(CKelvQX& scanner, const DeviceCommand& command);

// Operation bytes of RunDeviceCommand.
enum DeviceOp : uint8_t {
    kOpTestUnitReady,
    kOpRequestSense,
    kOpInquiry,
    kOpInquiryEx,
    kOpReserveUnit,
    kOpReleaseUnit,
    kOpSetWindow,
    kOpGetWindow,
    kOpScan,
    kOpRead, // args[0] kind, args[1..3] length
    kOpSend, // args[0] kind, args[1..2] length
    kOpDefineScanMode,
    kOpSetScanParameter,
    kOpObjectPosition,
    kOpStopBatch,
    kOpGetScannerStatus,
    kOpSetAdjustData,
    kOpGetMemory, // args[0..3] address, args[4..6] length
    kOpErrorClear,
    kOpGetResponse,
    kDeviceOpCount
};

// Commands as the seed maker writes them.
SScanWindow WindowOf(const DeviceCommand& command);
DeviceCommand WindowCommand(const SScanWindow& window);
DeviceCommand ReadCommand(uint32_t kind, uint32_t length);
DeviceCommand MemoryCommand(uint32_t address, uint32_t length);

// A device whose transfers read their answers from in.
std::shared_ptr<USBDeviceInterface> MakeFuzzedDevice(FuzzInput& in);
// Wraps device so that every transfer is recorded into out as the device
// answers target reads it, and into wire as the simulator's wire target does.
std::shared_ptr<USBDeviceInterface> MakeRecordingDevice(std::shared_ptr<USBDeviceInterface> device,
                                                        FuzzOutput& out, FuzzOutput& wire);

} // namespace qxfuzz
