// The command line of twscan.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace twscan {

// Reads (set false) or sets one capability, in command-line order.
struct CapabilityAction {
    bool set = false;
    uint16_t id = 0;
    std::string value;
};

struct ScanOptions {
    std::string source; // product name; empty: the default source
    std::vector<CapabilityAction> actions;
    bool list = false; // only list the sources
    bool caps = false; // print every capability with its value
    bool help = false;
};

// Parses argv; on a bad command line returns nothing and puts the reason in error.
std::optional<ScanOptions> ParseScanOptions(const std::vector<std::string>& args, std::string* error);
const char* ScanUsage();

} // namespace twscan
