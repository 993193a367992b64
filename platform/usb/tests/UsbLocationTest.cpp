/*
 * Checks the packing of bus and port path against ids worked out by hand.
 */
#include "UsbLocation.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct LocationCase {
    uint8_t bus;
    std::vector<uint8_t> ports;
    uint32_t id;
};

TEST(UsbLocation, BusInTopByteThenOneNibblePerPort) {
    // Bus 2 with port 3, for example, is 2 << 24 plus 3 << 20, which gives 0x02300000.
    const LocationCase cases[] = {
        {1, {}, 0x01000000},
        {2, {3}, 0x02300000},
        {0x14, {1, 2, 3}, 0x14123000},
        {3, {1, 2, 3, 4, 5, 6}, 0x03123456},
        {3, {1, 2, 3, 4, 5, 6, 7}, 0x03123456}, // deeper than the format holds: cut
        {4, {0x1A}, 0x04A00000},                // a port above 15 keeps its low nibble
    };
    for (const LocationCase& c : cases) {
        EXPECT_EQ(qxusb::makeLocationId(c.bus, c.ports.data(), c.ports.size()), c.id)
            << "bus " << int(c.bus) << ", depth " << c.ports.size();
    }
}

TEST(UsbLocation, DifferentPortsOnOneBusDiffer) {
    const uint8_t a[] = {1, 2};
    const uint8_t b[] = {2, 1};
    // The order of the ports counts: 0x01120000 against 0x01210000.
    EXPECT_NE(qxusb::makeLocationId(1, a, 2), qxusb::makeLocationId(1, b, 2));
    // The same path on another bus changes the top byte only.
    EXPECT_NE(qxusb::makeLocationId(1, a, 2), qxusb::makeLocationId(2, a, 2));
}

} // namespace
