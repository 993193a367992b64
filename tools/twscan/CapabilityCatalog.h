// The capabilities twscan knows by name: every capability of the scanner's
// data source, written as TWAIN names them ("ICAP_XRESOLUTION") or without
// the family prefix ("xresolution"), in any case.
#pragma once

#include "twain/CapabilityNames.h"

#include <optional>
#include <string>

namespace twscan {

// By name or by number (decimal or 0x hex).
std::optional<uint16_t> ParseCapabilityId(const std::string& text);
// The name of id, or null when twscan does not know it.
const char* CapabilityName(uint16_t id);
qx::twain::ECapValueKind CapabilityKind(uint16_t id);
// The name without its family prefix (CAP_, ICAP_, CCAP_KDI_, CCAP_KDIM_).
std::string ShortCapabilityName(const char* name);

} // namespace twscan
