#include "ScanOptions.h"

#include "CapabilityCatalog.h"

namespace twscan {

const char* ScanUsage() {
    return "usage: twscan [--list] [--source NAME] [--get CAP]... [--set CAP=VALUE]... [--caps]\n"
           "  CAP is a number (0x1118) or a name, with or without its prefix: ICAP_XRESOLUTION,\n"
           "  xresolution, CCAP_KDIM_WINDOW, window, ICAP_BRIGHTNESS_BACK (a back-side copy).\n"
           "  Names take text; a curve takes \"identity\" or 256 comma-separated numbers.\n"
           "  --caps prints every capability the source answers, with its values.\n"
           "  Data sources are found in TWAIN_DS_PATH (colon-separated folders).\n";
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
        } else if (arg == "--caps") {
            options.caps = true;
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
