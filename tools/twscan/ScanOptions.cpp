#include "ScanOptions.h"

#include "twain/Twain.h"

#include <cerrno>
#include <cstdlib>
#include <strings.h>

namespace twscan {

namespace {

struct NamedCapability {
    const char* name;
    uint16_t id;
};

constexpr NamedCapability kNames[] = {
    {"xfercount", CAP_XFERCOUNT},      {"compression", ICAP_COMPRESSION},
    {"pixeltype", ICAP_PIXELTYPE},     {"units", ICAP_UNITS},
    {"xfermech", ICAP_XFERMECH},       {"supportedcaps", CAP_SUPPORTEDCAPS},
    {"indicators", CAP_INDICATORS},    {"bitdepth", ICAP_BITDEPTH},
    {"xresolution", ICAP_XRESOLUTION}, {"yresolution", ICAP_YRESOLUTION},
    {"frames", ICAP_FRAMES},
};

} // namespace

const char* ScanUsage() {
    return "usage: twscan [--list] [--source NAME] [--get CAP]... [--set CAP=VALUE]...\n"
           "  CAP is a number (0x1118) or one of: xfercount compression pixeltype units xfermech\n"
           "  supportedcaps indicators bitdepth xresolution yresolution frames\n"
           "  Data sources are found in TWAIN_DS_PATH (colon-separated folders).\n";
}

std::optional<uint16_t> ParseCapabilityId(const std::string& text) {
    for (const NamedCapability& named : kNames)
        if (strcasecmp(named.name, text.c_str()) == 0)
            return named.id;
    if (text.empty())
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const unsigned long v = std::strtoul(text.c_str(), &end, 0);
    if (errno != 0 || end == nullptr || *end != '\0' || v > 0xffff || text[0] == '-')
        return std::nullopt;
    return static_cast<uint16_t>(v);
}

std::optional<ScanOptions> ParseScanOptions(const std::vector<std::string>& args, std::string* error) {
    ScanOptions options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--list") {
            options.list = true;
        } else if (arg == "--source" && hasValue) {
            options.source = args[++i];
        } else if (arg == "--get" && hasValue) {
            const auto id = ParseCapabilityId(args[++i]);
            if (!id) {
                *error = "unknown capability '" + args[i] + "'";
                return std::nullopt;
            }
            options.actions.push_back({false, *id, {}});
        } else if (arg == "--set" && hasValue) {
            const std::string& setting = args[++i];
            const size_t eq = setting.find('=');
            const auto id = eq == std::string::npos ? std::nullopt : ParseCapabilityId(setting.substr(0, eq));
            if (!id) {
                *error = "expected CAP=VALUE, got '" + setting + "'";
                return std::nullopt;
            }
            options.actions.push_back({true, *id, setting.substr(eq + 1)});
        } else {
            *error = "unexpected argument '" + arg + "'";
            return std::nullopt;
        }
    }
    return options;
}

} // namespace twscan
