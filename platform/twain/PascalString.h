// Pascal strings of the TWAIN records: a length byte, then the characters,
// in a slot of fixed size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qx::twain {

// Writes text into a slot of slotSize bytes (length byte included), cutting it
// to what fits, and zero-fills the rest of the slot.
void SetPascalString(uint8_t* slot, size_t slotSize, std::string_view text);

// The characters of a slot; a length byte larger than the slot allows is cut
// to the slot.
std::string GetPascalString(const uint8_t* slot, size_t slotSize);

template <size_t N> void SetPascalString(uint8_t (&slot)[N], std::string_view text) {
    SetPascalString(slot, N, text);
}
template <size_t N> std::string GetPascalString(const uint8_t (&slot)[N]) {
    return GetPascalString(slot, N);
}

} // namespace qx::twain
