// Names in a 66-byte TW_STR64 slot as the scanner's name capabilities hold
// them: a length byte counting UTF-16 characters, then those characters in
// host order.  A length byte of 255 in the favourite name is a marker, not
// a length; every other length is cut to what the slot holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace qxds {

inline constexpr size_t kNameSlotSize = 66;
inline constexpr size_t kNameSlotCharacters = (kNameSlotSize - 1) / 2;
// The favourite name that stands for "the values as the source was opened".
inline constexpr uint8_t kFavoriteAsOpened = 255;

// The slot's name as UTF-8; broken surrogates become U+FFFD.
inline std::string NameFromSlot(const uint8_t* slot) {
    const size_t count = slot[0] < kNameSlotCharacters ? slot[0] : kNameSlotCharacters;
    auto unit = [slot](size_t i) {
        char16_t c;
        std::memcpy(&c, slot + 1 + 2 * i, sizeof c);
        return static_cast<uint32_t>(c);
    };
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
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xc0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3f));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xe0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (code & 0x3f));
        } else {
            out += static_cast<char>(0xf0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (code & 0x3f));
        }
    }
    return out;
}

// Writes a UTF-8 name into a slot of kNameSlotSize bytes, cut to the
// characters that fit (a pair is never split); bytes that are not UTF-8
// become U+FFFD.
inline void NameToSlot(std::string_view name, uint8_t* slot) {
    std::memset(slot, 0, kNameSlotSize);
    size_t count = 0;
    auto put = [&](uint32_t unit) {
        const char16_t c = static_cast<char16_t>(unit);
        std::memcpy(slot + 1 + 2 * count++, &c, sizeof c);
    };
    for (size_t i = 0; i < name.size();) {
        const auto lead = static_cast<uint8_t>(name[i]);
        const size_t length = lead < 0x80         ? 1
                              : (lead >> 5) == 6  ? 2
                              : (lead >> 4) == 14 ? 3
                              : (lead >> 3) == 30 ? 4
                                                  : 0;
        uint32_t code = 0xfffd;
        size_t used = 1;
        if (length == 1) {
            code = lead;
        } else if (length > 1 && i + length <= name.size()) {
            uint32_t value = lead & (0x7f >> length);
            bool ok = true;
            for (size_t k = 1; k < length; ++k) {
                const auto next = static_cast<uint8_t>(name[i + k]);
                ok = ok && (next & 0xc0) == 0x80;
                value = (value << 6) | (next & 0x3f);
            }
            if (ok && value <= 0x10ffff && !(value >= 0xd800 && value < 0xe000)) {
                code = value;
                used = length;
            }
        }
        const size_t units = code >= 0x10000 ? 2 : 1;
        if (count + units > kNameSlotCharacters)
            break;
        if (units == 2) {
            put(0xd800 + ((code - 0x10000) >> 10));
            put(0xdc00 + ((code - 0x10000) & 0x3ff));
        } else {
            put(code);
        }
        i += used;
    }
    slot[0] = static_cast<uint8_t>(count);
}

} // namespace qxds
