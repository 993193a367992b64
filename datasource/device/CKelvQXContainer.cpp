// The containers and the response of the scanner's bulk protocol.
#include <cstring>

#include "CKelvQX.h"
#include "DeviceError.h"
#include "foundation/ByteOrder.h"

using namespace qx::bytes;

namespace {

constexpr uint16_t kContainerCommand = 1;
constexpr uint16_t kContainerData = 2;
constexpr uint8_t kMarkCommand = 0x90;
constexpr uint8_t kMarkData = 0xB0;
// The length word counts the bytes after itself.
constexpr uint32_t kLengthWordSize = 4;

void SetupHeader(uint32_t length, uint16_t type, uint8_t mark, SCommand& c) {
    std::memset(c.bytes, 0, sizeof c.bytes);
    putBe32(c.bytes, length);
    putBe16(c.bytes + 4, type);
    c.bytes[6] = mark;
}

} // namespace

void CKelvQX::SetupCommandContainer(uint8_t operationCode, SCommand& c) {
    SetupHeader(kCommandContainerSize - kLengthWordSize, kContainerCommand, kMarkCommand, c);
    c.bytes[kContainerHeaderSize] = operationCode;
}

void CKelvQX::SetupDataContainer(uint32_t payloadLength, SCommand& c) {
    SetupHeader(payloadLength + kContainerHeaderSize - kLengthWordSize, kContainerData, kMarkData, c);
}

uint32_t CKelvQX::GetResponse(uint32_t* value) {
    uint8_t response[kResponseSize] = {};
    uint32_t size = sizeof response;
    uint32_t code = ReadData(response, size, kCommandTimeoutMs, kCommandTimeoutMs);
    if (code != 0) {
        return code;
    }
    // Without a whole status word there is nothing to tell success from failure.
    if (size < 4) {
        return DeviceError::kIOError;
    }
    if (size >= kResponseSize && value != nullptr) {
        *value = getBe32(response + 4);
    }
    uint32_t status = 0;
    std::memcpy(&status, response, sizeof status);
    return status != 0 ? DeviceError::kCheckCondition : 0;
}
