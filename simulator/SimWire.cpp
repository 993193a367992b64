/*
 * Classifies incoming containers by their header and builds the fixed-size response and sense
 * blocks that go back, with no state kept between calls.
 */
#include "SimWire.h"

namespace qxsim::wire {

ContainerCheck checkContainer(const uint8_t* data, size_t len) {
    // The length test comes first because the reads below reach up to byte 11.
    if (data == nullptr || len < kHeaderSize)
        return ContainerCheck::Malformed;
    const uint32_t length = getBe32(data);
    const uint16_t type = getBe16(data + 4);
    if (data[7] != 0 || getBe32(data + 8) != 0 || length != len - 4)
        return ContainerCheck::Malformed;
    if (type == kCommandType && data[6] == kCommandMarker && len == kCommandContainerSize)
        return ContainerCheck::Command;
    if (type == kDataType && data[6] == kDataMarker)
        return ContainerCheck::Data;
    return ContainerCheck::Malformed;
}

std::array<uint8_t, kResponseSize> response(uint32_t status, uint32_t value) {
    std::array<uint8_t, kResponseSize> r{};
    putBe32(r.data(), status);
    putBe32(r.data() + 4, value);
    return r;
}

std::array<uint8_t, kSenseSize> senseData(const Sense& s) {
    std::array<uint8_t, kSenseSize> d{};
    d[0] = 0x70; // current error, fixed format
    d[2] = uint8_t((s.key & 0x0F) | (s.endOfMedium ? 0x40 : 0) | (s.incorrectLength ? 0x20 : 0));
    // Without the flag bytes 3 to 6 stay zero, as the array starts zeroed.
    if (s.incorrectLength)
        putBe32(d.data() + 3, s.information);
    // Counts the bytes from 8 on: 14 - 8 = 6.
    d[7] = kSenseSize - 8; // additional sense length
    d[12] = s.asc;
    d[13] = s.ascq;
    return d;
}

} // namespace qxsim::wire
