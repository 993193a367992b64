// The byte blocks of an input panel in the fixed-size forms the scanner link
// exchanges with the data source.  The model keeps blocks of any length (from
// the defaults, a backup or an import); these conversions are the one place
// where a block meets a fixed buffer, so nothing is copied past one: long
// blocks are cut at the buffer's capacity and short ones zero-padded.
#pragma once

#include "app/foundation/Value.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace pgw {

class TwainBlocks {
public:
    using Str32 = std::array<uint8_t, 34>;   // TWAIN 32-character string: length byte, characters, zeros
    using Str64 = std::array<uint8_t, 66>;   // name block: count byte, UTF-16LE characters
    using Str255 = std::array<uint8_t, 256>; // tone curve

    static constexpr size_t kMaxStr32Chars = 33;

    // The halftone block as a TWAIN string: at most 33 characters; all zero
    // for an absent or empty block.
    static Str32 str32FromData(const std::optional<Bytes>& block);
    // The characters of a TWAIN string (as many as byte 0 says, at most 33);
    // none when byte 0 is 0.
    static std::optional<Bytes> dataFromStr32(const Str32& str);
    // The characters of a TWAIN string up to its first zero byte.
    static std::string textOfStr32(const Str32& str);

    // A name block cut or zero-padded to 66 bytes; zeros when absent.
    static Str64 nameBlock(const std::optional<Bytes>& block);
    // A curve block cut or zero-padded to 256 bytes; the identity when absent.
    static Str255 curveBlock(const std::optional<Bytes>& block);
    static Bytes identityCurve();

    // The name in a name block: byte 0 counts the UTF-16 characters that
    // follow, but never more than the block holds.  None for an absent block.
    static std::optional<std::string> nameOfBlock(const std::optional<Bytes>& block);
};

} // namespace pgw
