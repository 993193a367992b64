#pragma once
// Byte layout of the scanner's bulk containers, responses and sense data, as
// the device end reads and writes them. Every multi-byte field is big-endian.

#include <array>
#include <cstddef>
#include <cstdint>

#include "SimScanner.h"
#include "foundation/ByteOrder.h"

namespace qxsim::wire {

inline constexpr size_t kHeaderSize = 12;
inline constexpr size_t kBlockSize = 12;
inline constexpr size_t kCommandContainerSize = kHeaderSize + kBlockSize;
inline constexpr size_t kResponseSize = 8;
inline constexpr size_t kSenseSize = 14;
inline constexpr uint16_t kCommandType = 1;
inline constexpr uint16_t kDataType = 2;
inline constexpr uint8_t kCommandMarker = 0x90;
inline constexpr uint8_t kDataMarker = 0xB0;

using qx::bytes::getBe16;
using qx::bytes::getBe24;
using qx::bytes::getBe32;
using qx::bytes::putBe16;
using qx::bytes::putBe24;
using qx::bytes::putBe32;

// How a container that came in on the out pipe looked.
enum class ContainerCheck { Command, Data, Malformed };

// Checks the 12-byte header against the transfer length: a command container
// is exactly 24 bytes with length 20, type 1 and 0x90; a data container is at
// least 12 bytes with length = transfer - 4, type 2 and 0xB0.
ContainerCheck checkContainer(const uint8_t* data, size_t len);

std::array<uint8_t, kResponseSize> response(uint32_t status, uint32_t value);

// Fixed-format sense data (response code 0x70) of 14 bytes.
std::array<uint8_t, kSenseSize> senseData(const Sense& s);

} // namespace qxsim::wire
