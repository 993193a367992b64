// A 32-bit location id for a USB device in the form scanner tools expect: the bus
// number in the top byte, then one nibble per hub port from the root down.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qxusb {

// Nibbles below the bus byte: a deeper port path is cut, as the format cannot hold it.
constexpr size_t kLocationMaxDepth = 6;

// Ports above 15 keep their low nibble only; the id is compared for equality, never
// taken apart, so the rare clash between two such ports is the one loss.
uint32_t makeLocationId(uint8_t bus, const uint8_t* ports, size_t count);

} // namespace qxusb
