/*
 * Turns the argument vector into one ScanOptions value in a single pass, then checks the options
 * against each other once all are known, since they may come in any order. Options that take a
 * value are looked up in a small table first, so a missing value is reported with what the option
 * expects. Capability names become ids here, but their values stay text until the source has told
 * its item type. Any refusal returns nothing and leaves a one-line reason in the caller's string.
 * The usage text and the file extensions repeat choices the parser makes, so the three have to
 * change together.
 */
#include "ScanOptions.h"

#include "CapabilityCatalog.h"

namespace twscan {

// Adjacent literals join into one static string, so the caller frees nothing. Nothing derives this
// text from the parser: an option added to ParseScanOptions also needs its line here.
const char* ScanUsage() {
    return "usage: twscan [--list] [--source NAME] [--get CAP]... [--set CAP=VALUE]... [--caps]\n"
           "  CAP is a number (0x1118) or a name, with or without its prefix: ICAP_XRESOLUTION,\n"
           "  xresolution, CCAP_KDIM_WINDOW, window, ICAP_BRIGHTNESS_BACK (a back-side copy).\n"
           "  Names take text; a curve takes \"identity\" or 256 comma-separated numbers.\n"
           "             [--xfer memory|native|file] [--format tiff|jpeg|pict] [--out BASE]\n"
           "  --caps prints every capability the source answers, with its values.\n"
           "  --xfer takes every page the source scans: memory strips written as TIFF, the\n"
           "  native bitmap written as BMP, or a file the source writes in --format (tiff).\n"
           "  Page n goes to BASE-n.tif, .bmp, .jpg or .pict (BASE: page).\n"
           "       twscan --scan --output DIR [--format png|tiff|tiff-multi|jpeg]\n"
           "             [--xfer memory|native|file] [--overwrite] [--set CAP=VALUE]...\n"
           "             [--alert-button 1|2|3] [--continue-button start|stop|keep] [--ui]\n"
           "  --ui shows the source's own window: the batch starts from its Scan button\n"
           "  and ends when the source asks to be closed (closing the window scans nothing).\n"
           "  --scan scans the whole stack into DIR: page-0001.png ... or one pages.tif\n"
           "  (tiff-multi), black and white TIFF pages coded group 4; one line per page, then\n"
           "  \"N pages\". Exit status 0 for a batch that ended normally, 1 when the scan\n"
           "  failed, 2 for a bad command line. Each page appears whole or not at all; a\n"
           "  folder that already holds pages of the format is refused unless --overwrite\n"
           "  is given, which replaces them (a link at a page's name is replaced, never\n"
           "  followed). SIGINT or SIGTERM (Ctrl-C) finishes the page in progress,\n"
           "  cancels the rest of the batch and ends with 128 + the signal; a second one\n"
           "  stops at once.\n"
           "  A value that does not fit the capability is refused with what it takes:\n"
           "  whole numbers for integer capabilities, 0 or 1 for on/off ones, the paper\n"
           "  codes (or names: a4, letter, maximum ...) for papersize.  xfercount counts\n"
           "  pages, both sides of a sheet being two.\n"
           "  Page-size detection finds the page only within the selected paper: set the\n"
           "  maximum paper first, e.g.\n"
           "    twscan --scan --output DIR --set papersize=maximum --set deskew=1\n"
           "           --set detectpagesize=1\n"
           "  The source's alerts are printed on standard error with the button chosen:\n"
           "  --alert-button picks the button of an error alert (2, the default: Cancel\n"
           "  where the alert has one, so that \"No Page\" ends the scan; 1: OK),\n"
           "  --continue-button the answer to the continue alert of continuous scanning.\n"
           "  Data sources are found in TWAIN_DS_PATH (colon-separated folders).\n";
}

// The format numbers are the ones ParseScanOptions stores: 4 for jpeg, 1 for pict. They count only
// for a file transfer; a native page is a bitmap whatever --format said.
const char* PageExtension(TransferMode mode, uint16_t fileFormat) {
    if (mode == TransferMode::Native)
        return "bmp";
    if (mode == TransferMode::File && fileFormat == 4)
        return "jpg";
    if (mode == TransferMode::File && fileFormat == 1)
        return "pict";
    // Memory strips, a file transfer in TIFF and a format number not handled above all end here.
    return "tif";
}

namespace {

// One row per option that takes a value, used only to word the complaint about a missing one.
struct SValueOption {
    const char* option;
    const char* value; // what it takes, for the message when it is missing
};

// An option with a value needs a row here and a branch in ParseScanOptions. Without the row,
// leaving out its value would be reported as an unexpected argument instead of naming what it
// takes.
constexpr SValueOption kValueOptions[] = {
    {"--xfer", "memory, native or file"},
    {"--output", "a folder"},
    {"--format", "png, tiff, tiff-multi, jpeg or pict"},
    {"--alert-button", "1, 2 or 3"},
    {"--continue-button", "start, stop or keep"},
    {"--out", "a file name base"},
    {"--source", "a data source's product name"},
    {"--get", "a capability"},
    {"--set", "CAP=VALUE"},
};

// The pointer leads into the static table and stays valid. Null means a plain flag or an unknown
// word; the parser tells those two apart later.
const SValueOption* FindValueOption(const std::string& arg) {
    for (const SValueOption& option : kValueOptions)
        if (arg == option.option)
            return &option;
    return nullptr;
}

} // namespace

// A repeated single option keeps its last value, while --get and --set add up in the order given.
// On failure the partly filled options are discarded.
std::optional<ScanOptions> ParseScanOptions(const std::vector<std::string>& args, std::string* error) {
    ScanOptions options;
    std::string formatGiven;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Only the presence of a next argument counts, not its look: in "--out --scan" the base
        // name becomes "--scan" and no scan is asked for.
        const bool hasValue = i + 1 < args.size();
        if (const SValueOption* option = FindValueOption(arg); option != nullptr && !hasValue) {
            *error = arg + " needs a value: " + option->value;
            return std::nullopt;
        }
        if (arg == "--help" || arg == "-h") {
            // Parsing goes on after the help flag, so a bad argument elsewhere on the line still
            // makes the whole parse fail.
            options.help = true;
        } else if (arg == "--list") {
            options.list = true;
        } else if (arg == "--caps") {
            options.caps = true;
        } else if (arg == "--xfer" && hasValue) {
            // The increment consumes the value, so the loop does not meet it again as an option of
            // its own.
            const std::string& mode = args[++i];
            if (mode == "memory") {
                options.transfer = TransferMode::Memory;
            } else if (mode == "native") {
                options.transfer = TransferMode::Native;
            } else if (mode == "file") {
                options.transfer = TransferMode::File;
            } else {
                *error = "unknown transfer '" + mode + "'";
                return std::nullopt;
            }
        } else if (arg == "--scan") {
            options.scan = true;
        } else if (arg == "--ui") {
            options.ui = true;
        } else if (arg == "--overwrite") {
            options.overwrite = true;
        } else if (arg == "--output" && hasValue) {
            options.outputDir = args[++i];
        } else if (arg == "--format" && hasValue) {
            const std::string& format = args[++i];
            // The word itself is kept because outputFormat starts as Png: afterwards the enum
            // alone could not tell a given "png" from the default.
            formatGiven = format;
            if (format == "png") {
                options.outputFormat = OutputFormat::Png;
            } else if (format == "tiff-multi") {
                options.outputFormat = OutputFormat::TiffMulti;
            } else if (format == "tiff") {
                // One word may serve two uses: fileFormat is what the source writes in a file
                // transfer, outputFormat what a --scan batch writes. "png" and "tiff-multi" set
                // only the second, "pict" only the first.
                options.fileFormat = 0;
                options.outputFormat = OutputFormat::Tiff;
            } else if (format == "pict") {
                options.fileFormat = 1;
            } else if (format == "jpeg") {
                options.fileFormat = 4;
                options.outputFormat = OutputFormat::Jpeg;
            } else {
                *error = "unknown file format '" + format + "'";
                return std::nullopt;
            }
        } else if (arg == "--alert-button" && hasValue) {
            const std::string& button = args[++i];
            if (button != "1" && button != "2" && button != "3") {
                *error = "an alert button is 1, 2 or 3, not '" + button + "'";
                return std::nullopt;
            }
            // The text is one of three single digits by now, so '2' - '0' gives 2.
            options.alertButton = button[0] - '0';
        } else if (arg == "--continue-button" && hasValue) {
            const std::string& button = args[++i];
            // 0 marks an unknown word here and is refused just below; left at 0 by default, the
            // field means that no button was chosen.
            options.continueButton = button == "start" ? 1 : button == "stop" ? 2 : button == "keep" ? 3 : 0;
            if (options.continueButton == 0) {
                *error = "the continue button is start, stop or keep, not '" + button + "'";
                return std::nullopt;
            }
        } else if (arg == "--out" && hasValue) {
            options.out = args[++i];
        } else if (arg == "--source" && hasValue) {
            options.source = args[++i];
        } else if (arg == "--get" && hasValue) {
            // After the increment args[i] is the capability's text, which the message below relies
            // on.
            const auto id = ParseCapabilityId(args[++i]);
            if (!id) {
                *error = "unknown capability '" + args[i] + "'";
                return std::nullopt;
            }
            options.actions.push_back({false, *id, {}});
        } else if (arg == "--set" && hasValue) {
            const std::string& setting = args[++i];
            // Only the first '=' splits, so a value may hold more of them: "window=a=b" gives the
            // name "window" and the value "a=b". An empty value passes too.
            const size_t eq = setting.find('=');
            if (eq == std::string::npos) {
                *error = "expected CAP=VALUE, got '" + setting + "'";
                return std::nullopt;
            }
            const auto id = ParseCapabilityId(setting.substr(0, eq));
            if (!id) {
                *error = "unknown capability '" + setting.substr(0, eq) + "' in '" + setting +
                         "' (a name as --caps prints it, or a number)";
                return std::nullopt;
            }
            // The value is not checked here, because whether it fits depends on the item type the
            // source reports; TwainHost::SetCapability converts it.
            options.actions.push_back({true, *id, setting.substr(eq + 1)});
        } else {
            *error = "unexpected argument '" + arg + "'";
            return std::nullopt;
        }
    }
    // These checks wait for the end of the loop so that "--format pict --scan" and "--scan
    // --format pict" are refused alike.
    if (options.scan) {
        if (options.outputDir.empty()) {
            *error = "--scan needs --output DIR";
            return std::nullopt;
        }
        if (formatGiven == "pict") {
            *error = "a scan writes png, tiff, tiff-multi or jpeg, not '" + formatGiven + "'";
            return std::nullopt;
        }
        // Without --scan the mode stays None, which means that no pages are asked for; a scan
        // needs some transfer, so it gets memory strips.
        if (options.transfer == TransferMode::None)
            options.transfer = TransferMode::Memory;
    } else if (options.ui) {
        *error = "--ui needs --scan --output DIR";
        return std::nullopt;
    } else if (formatGiven == "png" || formatGiven == "tiff-multi") {
        *error = "--format " + formatGiven + " needs --scan";
        return std::nullopt;
    }
    return options;
}

} // namespace twscan
