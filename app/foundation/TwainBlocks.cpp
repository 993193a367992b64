/*
 * Converts stored byte blocks to zero-initialised fixed arrays and back, with each copy length
 * capped by the smaller of source and target. The curve and name forms share one cut-or-pad
 * helper, while the 32-character form adds a length byte; nameOfBlock turns UTF-16LE units into
 * UTF-8.
 */
#include "app/foundation/TwainBlocks.h"

#include "foundation/Utf8.h"

#include <algorithm>

namespace pgw {

namespace {

template <size_t N> std::array<uint8_t, N> fitted(const Bytes& block) {
    std::array<uint8_t, N> out{};
    std::copy_n(block.begin(), std::min(block.size(), N), out.begin());
    return out;
}

} // namespace

TwainBlocks::Str32 TwainBlocks::str32FromData(const std::optional<Bytes>& block) {
    Str32 s{};
    if (block && !block->empty()) {
        size_t n = std::min(block->size(), kMaxStr32Chars);
        s[0] = static_cast<uint8_t>(n);
        std::copy_n(block->begin(), n, s.begin() + 1);
    }
    return s;
}

std::optional<Bytes> TwainBlocks::dataFromStr32(const Str32& str) {
    if (str[0] == 0) {
        return std::nullopt;
    }
    // Byte 0 may claim more than the array holds: 200 is cut to 33, the last index of the 34
    // bytes.
    size_t n = std::min<size_t>(str[0], kMaxStr32Chars);
    return Bytes(str.begin() + 1, str.begin() + 1 + n);
}

std::string TwainBlocks::textOfStr32(const Str32& str) {
    auto first = str.begin() + 1;
    // Without a zero byte, find returns end() and all 33 bytes are taken; the length in byte 0
    // isn't consulted.
    return std::string(first, std::find(first, str.end(), uint8_t{0}));
}

TwainBlocks::Str64 TwainBlocks::nameBlock(const std::optional<Bytes>& block) {
    return block ? fitted<66>(*block) : Str64{};
}

TwainBlocks::Str255 TwainBlocks::curveBlock(const std::optional<Bytes>& block) {
    if (!block) {
        Str255 identity{};
        for (size_t i = 0; i < identity.size(); ++i) {
            identity[i] = static_cast<uint8_t>(i);
        }
        return identity;
    }
    return fitted<256>(*block);
}

Bytes TwainBlocks::identityCurve() {
    Str255 c = curveBlock(std::nullopt);
    return Bytes(c.begin(), c.end());
}

std::optional<std::string> TwainBlocks::nameOfBlock(const std::optional<Bytes>& block) {
    if (!block) {
        return std::nullopt;
    }
    // Returning here keeps the read of byte 0 and the size() - 1 below valid.
    if (block->empty()) {
        return std::string();
    }
    // A 5-byte block whose byte 0 says 3 has room for (5 - 1) / 2 = 2 units, so count is 2.
    size_t count = std::min<size_t>((*block)[0], (block->size() - 1) / 2);
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        uint32_t u = (*block)[1 + 2 * i] | ((*block)[2 + 2 * i] << 8);
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < count) {
            uint32_t low = (*block)[3 + 2 * i] | ((*block)[4 + 2 * i] << 8);
            if (low >= 0xDC00 && low < 0xE000) {
                // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                qx::foundation::appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        // A surrogate without its partner becomes the replacement character U+FFFD.
        qx::foundation::appendUtf8(out, u >= 0xD800 && u < 0xE000 ? 0xFFFD : u);
    }
    return out;
}

} // namespace pgw
