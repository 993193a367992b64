// Names in a 66-byte TW_STR64 slot as the scanner's name capabilities hold
// them, on both sides of TWAIN: a length byte counting UTF-16 characters,
// then those characters little-endian.  A length byte of 255 in the
// favourite name is a marker, not a length; every other length is cut to
// what the slot holds.
#pragma once

#include "foundation/ByteOrder.h"
#include "foundation/Utf8.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qx::twain {

inline constexpr size_t kNameSlotSize = 66;
inline constexpr size_t kNameSlotCharacters = (kNameSlotSize - 1) / 2;
// The favourite name that stands for "the values as the source was opened".
inline constexpr uint8_t kFavoriteAsOpened = 255;

// The name in a slot of size bytes (a whole slot unless a stored block is
// shorter) as UTF-8: never more characters than the slot holds; broken
// surrogates become U+FFFD.
inline std::string NameFromSlot(const uint8_t* slot, size_t size = kNameSlotSize) {
    if (size == 0)
        return {};
    const size_t room = (size - 1) / 2;
    const size_t count = slot[0] < room ? slot[0] : room;
    auto unit = [slot](size_t i) { return uint32_t{qx::bytes::getLe16(slot + 1 + 2 * i)}; };
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        uint32_t code = unit(i);
        if (code >= 0xd800 && code < 0xdc00 && i + 1 < count && unit(i + 1) >= 0xdc00 &&
            unit(i + 1) < 0xe000) {
            code = 0x10000 + ((code - 0xd800) << 10) + (unit(i + 1) - 0xdc00);
            ++i;
        } else if (code >= 0xd800 && code < 0xe000) {
            code = 0xfffd;
        }
        qx::foundation::appendUtf8(out, code);
    }
    return out;
}

// Writes a UTF-8 name into a slot of kNameSlotSize bytes, cut to the
// characters that fit (a pair is never split); bytes that are not UTF-8
// become U+FFFD.
inline void NameToSlot(std::string_view name, uint8_t* slot) {
    std::fill(slot, slot + kNameSlotSize, uint8_t{0});
    size_t count = 0;
    auto put = [&](uint32_t unit) { qx::bytes::putLe16(slot + 1 + 2 * count++, unit); };
    for (size_t i = 0; i < name.size();) {
        size_t next = i;
        const uint32_t code = qx::foundation::nextUtf8(name, next).value_or(0xfffd);
        const size_t units = code >= 0x10000 ? 2 : 1;
        if (count + units > kNameSlotCharacters)
            break;
        if (units == 2) {
            put(0xd800 + ((code - 0x10000) >> 10));
            put(0xdc00 + ((code - 0x10000) & 0x3ff));
        } else {
            put(code);
        }
        i = next;
    }
    slot[0] = static_cast<uint8_t>(count);
}

} // namespace qx::twain
