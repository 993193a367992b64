// Pass-through records sent to the scanner's data source, whose device is
// given by the harness (answers from the fuzzer's input, or the simulator
// recorded for seeds).
//
// Input: records until the input ends. A record is a kind byte: 0 a
// pass-through, 1 a device-event query, 2 the idle event set (so that an
// abort request is accepted). A pass-through then has a code byte (below the
// table's size: that code of kPassThruCodes, else a 32-bit code follows), the
// CommandBytes byte, a payload byte (0 null, 1 a buffer, 2 for "StSd" a
// handle of the buffer's bytes), a 16-bit DataBytes (at most
// kMaxPassThruData) and that many buffer bytes; then the device transfers the
// call makes (DeviceScript.h).
#pragma once

#include "FuzzInput.h"
#include "twain/ServiceCodes.h"

#include <memory>

class USBDeviceInterface;

namespace qxfuzz {

inline constexpr TW_UINT32 kPassThruCodes[] = {
    kPassThruResetRollerCount, kPassThruResetPadCount,    kPassThruGetDeviceInfo,    kPassThruGetShadingData,
    kPassThruSetShadingData,   kPassThruGetMaxScanLength, kPassThruSetMaxScanLength, kPassThruGetButtonStatus,
    kPassThruAbortRequest,     kPassThruSetSerialNumber,  kPassThruSetScanCounter,
};
inline constexpr uint16_t kMaxPassThruData = 256;

enum PassThruRecordKind : uint8_t { kRecordPassThru, kRecordDeviceEvent, kRecordIdleEvent, kRecordKindCount };
enum PassThruPayload : uint8_t { kPayloadNull, kPayloadBuffer, kPayloadHandle };

struct PassThruRecord {
    uint8_t kind = kRecordPassThru;
    TW_UINT32 code = 0;
    uint8_t commandBytes = 4;
    uint8_t payload = kPayloadBuffer;
    std::vector<uint8_t> data;
};

PassThruRecord ReadPassThruRecord(FuzzInput& in);
void WritePassThruRecord(FuzzOutput& out, const PassThruRecord& record);

// Opens the data source with device as its scanner; false when it cannot be opened.
bool OpenPassThruSource(std::shared_ptr<USBDeviceInterface> device);
void ClosePassThruSource();
// Sends the record to the open source; aborts on an answer the protocol does not have.
void RunPassThruRecord(const PassThruRecord& record);

} // namespace qxfuzz
