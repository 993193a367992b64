// The command line of twscan.
#pragma once

#include "PageWriter.h"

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

// How the pages come over, if at all.
enum class TransferMode { None, Memory, Native, File };

struct ScanOptions {
    std::string source; // product name; empty: the default source
    std::vector<CapabilityAction> actions;
    bool list = false; // only list the sources
    bool caps = false; // print every capability with its value
    bool help = false;
    TransferMode transfer = TransferMode::None;
    // Page n goes to "<out>-<n>.<extension>".
    std::string out = "page";
    // Of a file transfer: the TWAIN file format (TWFF_TIFF, TWFF_PICT, TWFF_JFIF).
    uint16_t fileFormat = 0;
    // --scan: the pages go into outputDir as page-0001.png ... in outputFormat.
    bool scan = false;
    std::string outputDir;
    OutputFormat outputFormat = OutputFormat::Png;
    // --overwrite: pages already in outputDir are replaced, not refused.
    bool overwrite = false;
    // --ui: the source's own window shows; its Scan button starts the batch.
    bool ui = false;
    // How the source's alerts are answered when it has no window of its own
    // (each is printed on standard error with the answer): the button of an
    // error alert (1 to 3) and the continue alert's button (1 start, 2 stop,
    // 3 keep); 0 leaves the source's default.
    int alertButton = 0;
    int continueButton = 0;
};

// The extension of a page file for the mode and file format.
const char* PageExtension(TransferMode mode, uint16_t fileFormat);

// Parses argv; on a bad command line returns nothing and puts the reason in error.
std::optional<ScanOptions> ParseScanOptions(const std::vector<std::string>& args, std::string* error);
const char* ScanUsage();

} // namespace twscan
