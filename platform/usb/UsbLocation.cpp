/*
 * Packs a bus number and hub port path into one 32-bit id.
 */
#include "UsbLocation.h"

namespace qxusb {

uint32_t makeLocationId(uint8_t bus, const uint8_t* ports, size_t count) {
    uint32_t id = static_cast<uint32_t>(bus) << 24;
    for (size_t i = 0; i < count && i < kLocationMaxDepth; ++i) {
        // The shifts run 20, 16 and so on to 0; a seventh port would need a negative one.
        id |= static_cast<uint32_t>(ports[i] & 0x0F) << (20 - 4 * i);
    }
    return id;
}

} // namespace qxusb
