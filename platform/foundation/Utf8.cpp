/*
 * Encodes and strictly decodes UTF-8 one code point at a time; isValidUtf8 runs the decoder over a
 * whole text and stops at the first sequence it refuses.
 */
#include "foundation/Utf8.h"

namespace qx::foundation {

void appendUtf8(std::string& out, uint32_t cp) {
    if (cp > 0x10FFFF) {
        cp = 0xFFFD;
    }
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// pos must be below text.size(), since the lead byte is read unchecked.
std::optional<uint32_t> nextUtf8(std::string_view text, size_t& pos) {
    const auto lead = static_cast<uint8_t>(text[pos]);
    size_t extra = 0;
    uint32_t least = 0;
    uint32_t cp = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        // least is the smallest value that needs this length; C0 80 decodes to 0, below 0x80, and
        // is refused as overlong.
        extra = 1, least = 0x80, cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, least = 0x800, cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, least = 0x10000, cp = lead & 0x07;
    } else {
        ++pos;
        return std::nullopt;
    }
    // pos + extra is the index of the last byte needed, so E2 82 at the end of the text stops here
    // before any read past it.
    if (pos + extra >= text.size()) {
        ++pos;
        return std::nullopt;
    }
    for (size_t k = 1; k <= extra; ++k) {
        const auto next = static_cast<uint8_t>(text[pos + k]);
        if ((next & 0xC0) != 0x80) {
            ++pos;
            return std::nullopt;
        }
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (next & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) {
        ++pos;
        return std::nullopt;
    }
    pos += extra + 1;
    return cp;
}

bool isValidUtf8(std::string_view text) {
    for (size_t pos = 0; pos < text.size();) {
        if (!nextUtf8(text, pos)) {
            return false;
        }
    }
    return true;
}

} // namespace qx::foundation
