/*
 * Turns a LocalMessage into the bytes of one frame body and back. Both directions share one
 * layout: four little-endian words (magic, event class, event id, serial), a flag byte at offset
 * 16, the parameter count at 17, then from 21 each parameter as keyword, type, length and data.
 * The encoder writes whatever the message holds, while the decoder enforces the limits and refuses
 * the whole body at the first mismatch, so a caller never gets a half-filled message.
 */
#include "LocalMessage.h"

#include "foundation/ByteOrder.h"

namespace qx::ipc {
namespace {

// "QXLM": refuses frames from anything that is not this channel.
constexpr uint32_t kMagic = FourCC("QXLM");
constexpr uint8_t kFlagWantsReply = 1;
constexpr uint8_t kFlagIsReply = 2;

void Append32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

struct Reader {
    std::span<const uint8_t> in;
    size_t pos = 0;
    bool take32(uint32_t& v) {
        // pos never passes in.size(), since each advance is checked first, so this subtraction
        // cannot wrap.
        if (in.size() - pos < 4)
            return false;
        v = qx::bytes::getLe32(in.data() + pos);
        pos += 4;
        return true;
    }
};

} // namespace

void LocalMessage::putShort(uint32_t keyword, int16_t value) {
    uint8_t b[2];
    qx::bytes::putLe16(b, static_cast<uint16_t>(value));
    putData(keyword, kTypeShort, b);
}

void LocalMessage::putLong(uint32_t keyword, int32_t value) {
    uint8_t b[4];
    qx::bytes::putLe32(b, static_cast<uint32_t>(value));
    putData(keyword, kTypeLong, b);
}

void LocalMessage::putData(uint32_t keyword, uint32_t type, std::span<const uint8_t> bytes) {
    // Assignment replaces an earlier parameter of the same keyword, so an encoded message never
    // carries a keyword twice, which DecodeBody would refuse.
    parameters[keyword] = Parameter{type, std::vector<uint8_t>(bytes.begin(), bytes.end())};
}

const Parameter* LocalMessage::find(uint32_t keyword) const {
    const auto it = parameters.find(keyword);
    return it == parameters.end() ? nullptr : &it->second;
}

std::optional<int32_t> LocalMessage::int32(uint32_t keyword) const {
    const Parameter* p = find(keyword);
    if (p == nullptr)
        return std::nullopt;
    // The width alone decides. The signed casts extend the sign: putShort(-1) stores FF FF, which
    // reads as 65535 and comes back as -1.
    switch (p->data.size()) {
    case 1:
        return static_cast<int8_t>(p->data[0]);
    case 2:
        return static_cast<int16_t>(qx::bytes::getLe16(p->data.data()));
    case 4:
        return static_cast<int32_t>(qx::bytes::getLe32(p->data.data()));
    default:
        return std::nullopt;
    }
}

std::vector<uint8_t> EncodeBody(const LocalMessage& m) {
    std::vector<uint8_t> out;
    Append32(out, kMagic);
    Append32(out, m.eventClass);
    Append32(out, m.eventId);
    Append32(out, m.serial);
    out.push_back(
        static_cast<uint8_t>((m.wantsReply ? kFlagWantsReply : 0) | (m.isReply ? kFlagIsReply : 0)));
    Append32(out, static_cast<uint32_t>(m.parameters.size()));
    for (const auto& [keyword, p] : m.parameters) {
        Append32(out, keyword);
        Append32(out, p.type);
        Append32(out, static_cast<uint32_t>(p.data.size()));
        out.insert(out.end(), p.data.begin(), p.data.end());
    }
    return out;
}

std::optional<LocalMessage> DecodeBody(std::span<const uint8_t> body) {
    if (body.size() > kMaxFrameBytes)
        return std::nullopt;
    Reader r{body};
    LocalMessage m;
    uint32_t magic = 0, count = 0;
    // The last test makes sure that the flag byte exists before it is indexed below.
    if (!r.take32(magic) || magic != kMagic || !r.take32(m.eventClass) || !r.take32(m.eventId) ||
        !r.take32(m.serial) || r.pos >= body.size())
        return std::nullopt;
    const uint8_t flags = body[r.pos++];
    if ((flags & ~(kFlagWantsReply | kFlagIsReply)) != 0)
        return std::nullopt;
    m.wantsReply = (flags & kFlagWantsReply) != 0;
    m.isReply = (flags & kFlagIsReply) != 0;
    if (!r.take32(count) || count > kMaxParameters)
        return std::nullopt;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t keyword = 0, type = 0, length = 0;
        // The three reads run first, so r.pos already stands at the data when length is compared
        // with the bytes left. Comparing with the remainder avoids a sum that could overflow.
        if (!r.take32(keyword) || !r.take32(type) || !r.take32(length) || length > body.size() - r.pos)
            return std::nullopt;
        if (!m.parameters
                 .emplace(keyword, Parameter{type, {body.begin() + r.pos, body.begin() + r.pos + length}})
                 .second)
            return std::nullopt; // one keyword once
        r.pos += length;
    }
    // Bytes left over after the last parameter make the body invalid too.
    if (r.pos != body.size())
        return std::nullopt;
    return m;
}

} // namespace qx::ipc
