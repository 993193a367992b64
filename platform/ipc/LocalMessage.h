// A message between two programs of one user: an event class and id
// (four-character codes), typed parameters by keyword, and whether the
// sender waits for a reply. Encoded as one length-prefixed frame.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qx::ipc {

constexpr uint32_t FourCC(const char (&code)[5]) {
    return (static_cast<uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(code[3]));
}

inline constexpr uint32_t kTypeShort = FourCC("shor");
inline constexpr uint32_t kTypeLong = FourCC("long");

// Everything the two programs exchange is small; a larger frame is a broken
// or hostile peer and is dropped before it is read.
inline constexpr size_t kMaxFrameBytes = 64 * 1024;
inline constexpr size_t kMaxParameters = 64;

struct Parameter {
    uint32_t type = 0;
    std::vector<uint8_t> data;
};

struct LocalMessage {
    uint32_t eventClass = 0;
    uint32_t eventId = 0;
    uint32_t serial = 0; // a reply carries its request's serial
    bool wantsReply = false;
    bool isReply = false;
    std::map<uint32_t, Parameter> parameters;

    void putShort(uint32_t keyword, int16_t value);
    void putLong(uint32_t keyword, int32_t value);
    void putData(uint32_t keyword, uint32_t type, std::span<const uint8_t> bytes);
    // Any 1-, 2- or 4-byte parameter read as a signed 32-bit value, whatever
    // its type; none when it is missing or of another width.
    std::optional<int32_t> int32(uint32_t keyword) const;
    const Parameter* find(uint32_t keyword) const;
};

// The frame's body (without its 4-byte length).
std::vector<uint8_t> EncodeBody(const LocalMessage& message);
// Strict: every count and length is checked against the bytes there are.
std::optional<LocalMessage> DecodeBody(std::span<const uint8_t> body);

} // namespace qx::ipc
