// The capabilities twscan knows by name: every capability of the scanner's
// data source, written as TWAIN names them ("ICAP_XRESOLUTION") or without
// the family prefix ("xresolution"), in any case.
#pragma once

#include "CapabilityNames.h"

#include <optional>
#include <string>

namespace twscan {

// By name or by number (decimal or 0x hex).
std::optional<uint16_t> ParseCapabilityId(const std::string& text);
// The name of id, or null when twscan does not know it.
const char* CapabilityName(uint16_t id);
qxds::ECapValueKind CapabilityKind(uint16_t id);
// The name without its family prefix (CAP_, ICAP_, CCAP_KDI_, CCAP_KDIM_).
std::string ShortCapabilityName(const char* name);
// The name as a command line gives it ("papersize"), or the number in hex.
std::string CommandLineName(uint16_t id);

// Capabilities whose values are a fixed list of codes with names (the
// papers of CCAP_KDIM_PAPERSIZE): the code a name stands for, whether a
// code is one of them, and the list as text ("0 a4, 1 a5, ...").  A
// capability without such a list takes any number.
std::optional<int64_t> NamedValue(uint16_t id, const std::string& text);
bool IsListedValue(uint16_t id, int64_t value);
std::string ListedValuesText(uint16_t id);

} // namespace twscan
