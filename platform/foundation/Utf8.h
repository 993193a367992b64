// Appends one Unicode code point to a UTF-8 string.
#pragma once

#include <cstdint>
#include <string>

namespace qx::foundation {

void appendUtf8(std::string& out, uint32_t codePoint);

} // namespace qx::foundation
