// The scanner's commands: each one's command block and data phase.
#include <algorithm>
#include <cstring>

#include "CKelvQX.h"
#include "DecodeSense.h"
#include "DeviceError.h"
#include "foundation/ByteOrder.h"

using namespace qx::bytes;

namespace {

// Codes from 0xC5 upwards lie in the range that SCSI leaves to vendors. MakeCommand hands the code
// to SetupCommandContainer.
enum OperationCode : uint8_t {
    kOpTestUnitReady = 0x00,
    kOpRequestSense = 0x03,
    kOpInquiry = 0x12,
    kOpReserveUnit = 0x16,
    kOpReleaseUnit = 0x17,
    kOpScan = 0x1B,
    kOpSetWindow = 0x24,
    kOpGetWindow = 0x25,
    kOpRead = 0x28,
    kOpSend = 0x2A,
    kOpObjectPosition = 0x31,
    kOpGetMemory = 0x3B,
    kOpGetScannerStatus = 0xC5,
    kOpErrorClear = 0xC7,
    kOpDefineScanMode = 0xD6,
    kOpStopBatch = 0xD8,
    kOpSetAdjustData = 0xE1,
    kOpSetScanParameter = 0xE5,
};

// Just enough to reach byte 13, the last one that ExecRequestSense reads.
constexpr uint32_t kSenseDataSize = 14;
constexpr uint32_t kInquiryDataSize = 64;
// Standard inquiry data may end after the revision field; what follows is not read.
constexpr uint32_t kInquiryFieldsSize = 36;
constexpr uint8_t kCapabilityPage = 0xF0;
constexpr uint32_t kScannerStatusSize = 8;
constexpr uint32_t kMaxTransferLength = 0xFFFFFF; // 24 bits in the block
// ExecGetMemory splits longer requests: 20000 bytes go as 8192, 8192 and 3616.
constexpr uint32_t kMemoryPieceSize = 0x2000;
constexpr uint8_t kServiceDataType = 0x8C;

// Data type code and qualifier of each READ kind.
struct ReadKindCode {
    uint8_t type;
    uint8_t qualifier[2];
};

// Indexed directly by the read kind, so the order must match the kind constants; an entry inserted
// in the middle would shift every later kind to another data type.
constexpr ReadKindCode kReadKindCodes[] = {
    {0x00, {0x00, 0x00}}, {0x80, {0x00, 0x00}}, {0x80, {0x00, 0x04}}, {0x80, {0x00, 0x01}},
    {0x84, {0x00, 0x00}}, {0x8B, {0x00, 0x00}}, {0x8C, {0x00, 0x00}}, {0x8C, {0x00, 0x01}},
    {0xA1, {0x00, 0x00}}, {0x91, {0x07, 0x00}}, {0x91, {0x09, 0x00}}, {0x91, {0x0A, 0x00}},
    {0x91, {0x0C, 0x00}}, {0x91, {0x23, 0x00}}, {0x91, {0x25, 0x00}}, {0x91, {0x26, 0x00}},
};

// OBJECT POSITION: byte 1 of the block for each target.
constexpr uint8_t kObjectPositionCodes[] = {0, 1, 4};

// Skips the container header, so the indexes used on the result are the byte numbers of the
// command block itself.
uint8_t* Block(SCommand& c) {
    return c.bytes + kContainerHeaderSize;
}

SCommand MakeCommand(uint8_t operationCode) {
    SCommand c;
    CKelvQX::SetupCommandContainer(operationCode, c);
    return c;
}

// Writes length + 1 bytes, which is why callers pass the buffer size less one. A null target means
// the caller does not want the field.
void CopyField(const uint8_t* from, size_t length, char* to) {
    if (to != nullptr) {
        std::memcpy(to, from, length);
        to[length] = '\0';
    }
}

} // namespace

// --- transactions ----------------------------------------------------------

uint32_t CKelvQX::SendCommand(const SCommand& command, uint32_t* announced) {
    // Every transaction starts here: the container goes out at full size whatever the command, and
    // the scanner's first response tells whether it was accepted.
    uint32_t code = WriteData(command.bytes, kCommandContainerSize, kCommandTimeoutMs, kCommandTimeoutMs);
    if (code == 0) {
        code = GetResponse(announced);
    }
    return code;
}

// For commands without data. The first response answers the command and the second closes the
// transaction; leaving it unread would hand it to the next command as its answer.
uint32_t CKelvQX::ExecCommand(const SCommand& command) {
    uint32_t code = SendCommand(command, nullptr);
    return code != 0 ? code : GetResponse(nullptr);
}

// Sends command, response, data container, response. The length is checked before anything is
// sent, so an oversized request leaves the scanner without a half-finished transaction.
uint32_t CKelvQX::ExecDataOut(const SCommand& command, const uint8_t* payload, uint32_t length) {
    if (length > kMaxDataPayload) {
        return DeviceError::kIllegalRequest;
    }
    uint32_t code = SendCommand(command, nullptr);
    if (code != 0) {
        return code;
    }
    // Header and payload share one buffer, which is what bounds the payload. Only the used part is
    // written, header plus length.
    SCommand data;
    SetupDataContainer(length, data);
    if (length > 0) {
        std::memcpy(data.bytes + kContainerHeaderSize, payload, length);
    }
    code = WriteData(data.bytes, length + kContainerHeaderSize, kCommandTimeoutMs, kCommandTimeoutMs);
    return code != 0 ? code : GetResponse(nullptr);
}

uint32_t CKelvQX::ExecDataIn(const SCommand& command, uint8_t* buffer, uint32_t& length,
                             bool trimToAnnounced) {
    // On entry length is the size wanted, on return the size received. It is zeroed first, so that
    // a command refused before its data phase reports no bytes.
    uint32_t wanted = length;
    length = 0;
    // Starts at the wanted size, so the trimming below changes nothing unless a smaller size is
    // announced.
    uint32_t announced = wanted;
    uint32_t code = SendCommand(command, &announced);
    if (code != 0) {
        return code;
    }
    // Asked for 1000 bytes with 600 announced, a trimmed read takes 600. An announcement above the
    // wanted size never enlarges the read, so the buffer cannot overrun.
    if (trimToAnnounced) {
        wanted = std::min(wanted, announced);
    }
    // Nothing to move: a bulk read of 0 bytes would wait for a packet never sent.
    if (wanted > 0) {
        length = wanted;
        code = ReadData(buffer, length, kCommandTimeoutMs, kCommandTimeoutMs);
        if (code != 0) {
            return code;
        }
    }
    // The closing response is due even when no data was moved.
    return GetResponse(nullptr);
}

// For replies of a known size. An error of the transfer itself is passed on; a transfer that
// succeeds but brings fewer than needed bytes becomes an I/O error, so callers never parse fields
// that did not arrive.
uint32_t CKelvQX::ExecFixedIn(const SCommand& command, uint8_t* buffer, uint32_t length, uint32_t needed) {
    uint32_t code = ExecDataIn(command, buffer, length, false);
    return code == 0 && length < needed ? DeviceError::kIOError : code;
}

// Finds out why a command failed. A stalled pipe must be cleared before the sense request can use
// it; codes other than a stall or check condition come back unchanged. The result can be 0 when
// the sense reports nothing wrong, and each caller has to decide what that means for its own
// command.
uint32_t CKelvQX::ApplyRecovery(uint32_t code) {
    if (code == DeviceError::kPipeStalled) {
        ClearIO();
    }
    if (code != DeviceError::kPipeStalled && code != DeviceError::kCheckCondition) {
        return code;
    }
    uint32_t sense = 0;
    uint32_t senseCode = ExecRequestSense(&sense, nullptr, nullptr);
    // A failed sense request returns its own code and is not recovered in turn, so this cannot
    // recurse.
    return senseCode != 0 ? senseCode : DecodeSense(sense);
}

// --- commands ----------------------------------------------------------------

uint32_t CKelvQX::ExecTestUnitReady() {
    return ExecCommand(MakeCommand(kOpTestUnitReady));
}

// Any of the three outputs may be null, and none is written on failure. The information field,
// bytes 3 to 6 big-endian, is valid only when bit 0x20 of byte 2 is set; otherwise 0 is reported.
uint32_t CKelvQX::ExecRequestSense(uint32_t* senseValue, bool* endOfMedium, uint32_t* information) {
    SCommand c = MakeCommand(kOpRequestSense);
    Block(c)[4] = kSenseDataSize;
    uint8_t sense[kSenseDataSize] = {};
    // Short sense data would read as "no sense" and pass the failed command as a success.
    uint32_t code = ExecFixedIn(c, sense, sizeof sense, sizeof sense);
    if (code != 0) {
        return code;
    }
    if (senseValue != nullptr) {
        *senseValue = MakeSenseValue(sense[2], sense[12], sense[13]);
    }
    if (endOfMedium != nullptr) {
        *endOfMedium = (sense[2] & 0x40) != 0;
    }
    if (information != nullptr) {
        *information = (sense[2] & 0x20) != 0 ? getBe32(sense + 3) : 0;
    }
    return 0;
}

// Asks for 64 bytes but accepts 36, where the revision field ends in standard inquiry data. The
// text buffers need room for the full kInquiry sizes, terminator included; padding blanks are
// kept.
uint32_t CKelvQX::ExecInquiry(char* vendor, char* product, char* revision, uint8_t* deviceType) {
    SCommand c = MakeCommand(kOpInquiry);
    Block(c)[4] = kInquiryDataSize;
    uint8_t data[kInquiryDataSize] = {};
    uint32_t code = ExecFixedIn(c, data, sizeof data, kInquiryFieldsSize);
    if (code != 0) {
        return code;
    }
    CopyField(data + 8, kInquiryVendorSize - 1, vendor);
    CopyField(data + 16, kInquiryProductSize - 1, product);
    CopyField(data + 32, kInquiryRevisionSize - 1, revision);
    // The low five bits hold the device type; the upper three are a separate field of the inquiry
    // data.
    if (deviceType != nullptr) {
        *deviceType = data[0] & 0x1F;
    }
    return 0;
}

// Setting bit 0 of byte 1 asks for the page named in byte 2 instead of the standard inquiry data.
// The page must arrive whole, or capability stays as it was.
uint32_t CKelvQX::ExecInquiryEx(SDeviceCapabilty* capability) {
    SCommand c = MakeCommand(kOpInquiry);
    Block(c)[1] = 1;
    Block(c)[2] = kCapabilityPage;
    Block(c)[4] = kDeviceCapabilityPageSize;
    uint8_t page[kDeviceCapabilityPageSize] = {};
    uint32_t code = ExecFixedIn(c, page, sizeof page, sizeof page);
    if (code == 0 && capability != nullptr) {
        UnpackDeviceCapability(page, *capability);
    }
    return code;
}

uint32_t CKelvQX::ExecReserveUnit() {
    return ExecCommand(MakeCommand(kOpReserveUnit));
}

uint32_t CKelvQX::ExecReleaseUnit() {
    return ExecCommand(MakeCommand(kOpReleaseUnit));
}

// The size goes into the single byte 8, the low end of the three-byte length, so the window data
// must stay below 256 bytes.
uint32_t CKelvQX::ExecSetWindow(const SScanWindow& window) {
    SCommand c = MakeCommand(kOpSetWindow);
    Block(c)[8] = kScanWindowDataSize;
    uint8_t data[kScanWindowDataSize];
    PackScanWindow(window, data);
    return ExecDataOut(c, data, sizeof data);
}

// The caller's window is overwritten only after a complete reply.
uint32_t CKelvQX::ExecGetWindow(SScanWindow& window) {
    SCommand c = MakeCommand(kOpGetWindow);
    Block(c)[8] = kScanWindowDataSize;
    uint8_t data[kScanWindowDataSize] = {};
    uint32_t code = ExecFixedIn(c, data, sizeof data, sizeof data);
    if (code == 0) {
        UnpackScanWindow(data, window);
    }
    return code;
}

// The count is forced to 1 or 2: 0 is sent as 1 and 5 as 2. Given ids must hold that many bytes;
// without them window 0 is sent for each.
uint32_t CKelvQX::ExecScan(uint32_t windowCount, const uint8_t* windowIds) {
    const uint8_t count = windowCount < 2 ? 1 : 2;
    SCommand c = MakeCommand(kOpScan);
    Block(c)[4] = count;
    uint8_t ids[2] = {};
    if (windowIds != nullptr) {
        std::memcpy(ids, windowIds, count);
    }
    return ExecDataOut(c, ids, count);
}

// An unknown kind is read as image data. On return length holds what arrived, which may be less
// than asked because of the 24-bit limit or the announced size, so callers that need more repeat
// the call.
uint32_t CKelvQX::ExecRead(uint32_t& length, uint8_t* buffer, uint32_t kind) {
    const ReadKindCode& k = kReadKindCodes[kind < std::size(kReadKindCodes) ? kind : kReadImage];
    SCommand c = MakeCommand(kOpRead);
    Block(c)[2] = k.type;
    Block(c)[4] = k.qualifier[0];
    Block(c)[5] = k.qualifier[1];
    length = std::min(length, kMaxTransferLength);
    // Big-endian: a length of 0x012345 is stored as 01 23 45 in bytes 6 to 8.
    putBe24(Block(c) + 6, length);
    return ExecDataIn(c, buffer, length, true);
}

// Uses the read kinds to name what is sent. The two service kinds get the same type and qualifier
// as in the read table; for other kinds those bytes stay as MakeCommand left them. ExecDataOut
// refuses a length above its payload limit.
uint32_t CKelvQX::ExecSend(uint32_t length, const uint8_t* data, uint32_t kind) {
    SCommand c = MakeCommand(kOpSend);
    if (kind == kReadServicePage || kind == kReadScanLimits) {
        Block(c)[2] = kServiceDataType;
        Block(c)[5] = kind == kReadScanLimits ? 1 : 0;
    }
    putBe24(Block(c) + 6, length);
    return ExecDataOut(c, data, length);
}

// This command carries its data length in byte 4, unlike the window and parameter commands, which
// use byte 8.
uint32_t CKelvQX::ExecDefineScanMode(const SScanModeParam& mode) {
    SCommand c = MakeCommand(kOpDefineScanMode);
    Block(c)[1] = 0x10;
    Block(c)[4] = kScanModeDataSize;
    uint8_t data[kScanModeDataSize];
    PackScanMode(mode, data);
    return ExecDataOut(c, data, sizeof data);
}

// The kind selects the parameter and bytes 4 and 5 the side, high byte first: side 1 is sent as 00
// 01.
uint32_t CKelvQX::ExecSetScanParameter(const SScanParameter& parameter, uint16_t side) {
    SCommand c = MakeCommand(kOpSetScanParameter);
    Block(c)[2] = static_cast<uint8_t>(parameter.kind);
    putBe16(Block(c) + 4, side);
    Block(c)[8] = kScanParameterDataSize;
    uint8_t data[kScanParameterDataSize];
    PackScanParameter(parameter, data);
    return ExecDataOut(c, data, sizeof data);
}

uint32_t CKelvQX::ExecObjectPosition(uint32_t position) {
    // An unknown target must not move paper as an unload would.
    if (position >= std::size(kObjectPositionCodes)) {
        return DeviceError::kIllegalRequest;
    }
    SCommand c = MakeCommand(kOpObjectPosition);
    Block(c)[1] = kObjectPositionCodes[position];
    return ExecCommand(c);
}

uint32_t CKelvQX::ExecStopBatch() {
    return ExecCommand(MakeCommand(kOpStopBatch));
}

// Both flags come from the first status byte, bit 2 and bit 0. Either pointer may be null, and on
// failure neither target changes.
uint32_t CKelvQX::ExecGetScannerStatus(bool* flag1, bool* flag2) {
    SCommand c = MakeCommand(kOpGetScannerStatus);
    Block(c)[4] = kScannerStatusSize;
    uint8_t data[kScannerStatusSize] = {};
    uint32_t code = ExecFixedIn(c, data, sizeof data, sizeof data);
    if (code == 0) {
        if (flag1 != nullptr) {
            *flag1 = (data[0] & 0x04) != 0;
        }
        if (flag2 != nullptr) {
            *flag2 = (data[0] & 0x01) != 0;
        }
    }
    return code;
}

// Front and back registers travel in one payload, so one command updates both sides, also in a
// one-sided calibration.
uint32_t CKelvQX::ExecSetAdjustData(const SAdjustInfo& front, const SAdjustInfo& back) {
    SCommand c = MakeCommand(kOpSetAdjustData);
    Block(c)[5] = 3;
    Block(c)[8] = kAdjustDataSize;
    uint8_t data[kAdjustDataSize];
    PackAdjustData(front, back, data);
    return ExecDataOut(c, data, sizeof data);
}

// The buffer must hold length bytes. If a later piece fails, the earlier ones are already in the
// buffer and the error is returned without a count.
uint32_t CKelvQX::ExecGetMemory(uint32_t address, uint32_t length, uint8_t* buffer) {
    while (length > 0) {
        SCommand c = MakeCommand(kOpGetMemory);
        uint32_t piece = std::min(length, kMemoryPieceSize);
        putBe32(Block(c) + 2, address);
        putBe24(Block(c) + 6, piece);
        // This call lowers piece to what was received, so address, buffer and remainder move by
        // that amount and a short piece is continued where it stopped.
        uint32_t code = ExecDataIn(c, buffer, piece, true);
        if (code != 0) {
            return code;
        }
        // A piece that brings nothing would never end the loop.
        if (piece == 0) {
            return DeviceError::kIOError;
        }
        address += piece;
        buffer += piece;
        length -= piece;
    }
    return 0;
}

uint32_t CKelvQX::ExecErrorClear() {
    return ExecCommand(MakeCommand(kOpErrorClear));
}
