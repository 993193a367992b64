/*
 * Converts between the driver's structs and the byte blocks exchanged with the scanner, placing
 * each field at a fixed offset so that struct padding and host byte order do not matter. The pack
 * functions clear the block first, so bytes they do not name go out as zero. The functions share
 * no state, and the array reference parameters fix each block's size at compile time.
 */
#include "DeviceRecords.h"

#include <cstring>

#include "foundation/ByteOrder.h"

using namespace qx::bytes;

namespace {

// The window descriptor follows a 6-byte header and its own 2-byte length.
constexpr size_t kWindowDescriptorOffset = 8;
// With the 8 bytes in front this makes the 52 bytes of kScanWindowDataSize; the three must change
// together.
constexpr uint32_t kWindowDescriptorLength = 44;
constexpr uint8_t kWindowFixedByte29 = 0xA0;

} // namespace

void PackScanWindow(const SScanWindow& w, uint8_t (&data)[kScanWindowDataSize]) {
    std::memset(data, 0, sizeof data);
    putBe16(data + 6, kWindowDescriptorLength);
    uint8_t* d = data + kWindowDescriptorOffset;
    d[0] = w.identifier;
    putBe16(d + 2, w.xResolution);
    putBe16(d + 4, w.yResolution);
    // The signed fields travel as two's complement, so a top of -1 is sent as 0xFFFFFFFF and the
    // unpacking cast restores it.
    putBe32(d + 6, static_cast<uint32_t>(w.left));
    putBe32(d + 10, static_cast<uint32_t>(w.top));
    putBe32(d + 14, static_cast<uint32_t>(w.width));
    putBe32(d + 18, static_cast<uint32_t>(w.length));
    d[22] = w.brightness;
    d[24] = w.contrast;
    d[25] = w.composition;
    d[26] = w.bitsPerPixel;
    d[29] = kWindowFixedByte29;
    d[32] = w.further1;
    d[33] = w.further2;
}

void UnpackScanWindow(const uint8_t (&data)[kScanWindowDataSize], SScanWindow& w) {
    const uint8_t* d = data + kWindowDescriptorOffset;
    // Resets the spare fields, which have no place in the block and so do not survive a round
    // trip.
    w = SScanWindow{};
    w.identifier = d[0];
    w.xResolution = getBe16(d + 2);
    w.yResolution = getBe16(d + 4);
    w.left = static_cast<int32_t>(getBe32(d + 6));
    w.top = static_cast<int32_t>(getBe32(d + 10));
    w.width = static_cast<int32_t>(getBe32(d + 14));
    w.length = static_cast<int32_t>(getBe32(d + 18));
    w.brightness = d[22];
    w.contrast = d[24];
    w.composition = d[25];
    w.bitsPerPixel = d[26];
    w.further1 = d[32];
    w.further2 = d[33];
}

namespace {

// Any non-zero flag sets the bit, so a flag of 2 cannot spill into a neighbouring bit.
uint8_t Bit(uint8_t flag, unsigned bit) {
    return flag != 0 ? static_cast<uint8_t>(1u << bit) : 0;
}

} // namespace

void PackScanParameter(const SScanParameter& p, uint8_t (&data)[kScanParameterDataSize]) {
    std::memset(data, 0, sizeof data);
    switch (p.kind) {
    case 0:
        // Flags 1, 0, 1, 1 give 0x01 | 0x08 | 0x40 = 0x49.
        data[3] = Bit(p.flags[0], 0) | Bit(p.flags[1], 2) | Bit(p.flags[2], 3) | Bit(p.flags[3], 6);
        break;
    case 1:
        putBe16(data + 7, p.values[0]);
        putBe16(data + 9, p.values[1]);
        break;
    case 2:
        data[6] = Bit(p.flags[0], 2) | Bit(p.flags[1], 6) | Bit(p.flags[2], 7);
        putBe16(data + 8, p.values[0]);
        break;
    case 3:
        data[6] = Bit(p.flags[0], 4);
        break;
    case 6:
        // Unlike the other kinds, these flags are sent as whole bytes with their values kept.
        std::memcpy(data + 9, p.flags, 4);
        break;
    default: // 4, 5 and unknown kinds carry nothing
        break;
    }
}

namespace {

constexpr size_t kAdjustRawBytes = 8; // gains, a spare byte, offsets, a spare byte

// Writes 8 single bytes and six big-endian words, 20 bytes in all. That equals
// sizeof(SAdjustInfo), which the caller relies on to place the back side at byte 20.
void PackAdjustSide(const SAdjustInfo& side, uint8_t* out) {
    out[0] = side.gain[0];
    out[1] = side.gain[1];
    out[2] = side.gain[2];
    out[3] = side.spare0;
    out[4] = side.offset[0];
    out[5] = side.offset[1];
    out[6] = side.offset[2];
    out[7] = side.spare1;
    const uint16_t words[6] = {side.led[0],    side.led[1],    side.led[2],
                               side.spare2[0], side.spare2[1], side.spare2[2]};
    for (size_t i = 0; i < 6; ++i) {
        putBe16(out + kAdjustRawBytes + 2 * i, words[i]);
    }
}

} // namespace

void PackAdjustData(const SAdjustInfo& front, const SAdjustInfo& back, uint8_t (&data)[kAdjustDataSize]) {
    PackAdjustSide(front, data);
    PackAdjustSide(back, data + sizeof(SAdjustInfo));
}

void UnpackDeviceCapability(const uint8_t (&page)[kDeviceCapabilityPageSize], SDeviceCapabilty& c) {
    // SDeviceCapabilty has no default initialisers, so this also clears its padding and leaves
    // nothing of an earlier page.
    std::memset(&c, 0, sizeof c);
    c.baseXResolution = getBe16(page + 5);
    c.baseYResolution = getBe16(page + 7);
    // Byte 9 carries two values of four bits: 0x64 gives 6 and 4.
    c.byte9High = page[9] >> 4;
    c.byte9Low = page[9] & 0x0F;
    for (size_t i = 0; i < 5; ++i) {
        c.words10[i] = getBe16(page + 10 + 2 * i);
    }
    c.maxWidth = getBe32(page + 20);
    c.maxLength = getBe32(page + 24);
    c.byte28 = page[28];
    c.byte38 = page[38];
    c.optionFlags = getBe24(page + 29);
    // The two bytes land in the upper half: 0x1234 becomes 0x12340000.
    c.word34 = static_cast<uint32_t>(getBe16(page + 34)) << 16;
    c.word40 = getBe32(page + 40);
    c.word44 = getBe32(page + 44);
}

namespace {

constexpr uint8_t kModePageLength = 14;
constexpr uint8_t kModePages[] = {0x30, 0x32, 0x36}; // by mode

} // namespace

void PackScanMode(const SScanModeParam& m, uint8_t (&data)[kScanModeDataSize]) {
    std::memset(data, 0, sizeof data);
    // A mode above 2 has no page code; the block stays all zero and the caller gets no error.
    if (m.mode >= sizeof kModePages) {
        return;
    }
    data[4] = kModePages[m.mode];
    // Counts the bytes after this one: 6 + 14 = 20, the block size.
    data[5] = kModePageLength;
    switch (m.mode) {
    case 0:
        data[7] = Bit(m.flags[0], 0) | Bit(m.flags[1], 2);
        data[9] = Bit(m.flags[2], 4);
        break;
    case 1:
        data[6] = m.value;
        data[7] = 1;
        data[10] = Bit(m.flags[0], 6) | Bit(m.flags[1], 5) | Bit(m.flags[2], 3);
        putBe16(data + 12, m.word);
        break;
    default:
        std::memcpy(data + 11, m.bytes, 4);
        break;
    }
}
