// UTF-8 coding, once for every layer: names in the scanner's UTF-16 slots,
// strings tables, and paths the programs are given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qx::foundation {

// Appends one Unicode code point; a value past U+10FFFF becomes U+FFFD.
void appendUtf8(std::string& out, uint32_t codePoint);

// The code point that starts at `pos`, which moves past it. A sequence that
// is not well-formed UTF-8 (overlong, a surrogate, past U+10FFFF, cut short,
// a stray continuation byte) answers none and moves `pos` one byte on.
std::optional<uint32_t> nextUtf8(std::string_view text, size_t& pos);

bool isValidUtf8(std::string_view text);

} // namespace qx::foundation
