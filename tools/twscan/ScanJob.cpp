#include "ScanJob.h"

#include "twain/Fix32.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace twscan {

namespace {

const char* PixelTypeName(int16_t type) {
    switch (type) {
    case TWPT_BW:
        return "bw";
    case TWPT_GRAY:
        return "gray";
    case TWPT_RGB:
        return "rgb";
    default:
        return "other";
    }
}

bool TakePage(TwainHost& host, const ScanOptions& options, int n, MemoryPage* page, std::string* error) {
    switch (options.transfer) {
    case TransferMode::Native: {
        TW_IMAGEINFO info{};
        if (!host.GetImageInfo(&info, error) || !host.TransferNative(page, error))
            return false;
        // The bitmap's resolution is rounded to whole dots per metre.
        page->info.XResolution = info.XResolution;
        page->info.YResolution = info.YResolution;
        return true;
    }
    case TransferMode::File: {
        const TransferFile file(options.outputDir, n);
        TW_IMAGEINFO info{};
        return host.GetImageInfo(&info, error) && host.TransferFile(file.Path(), TWFF_TIFF, error) &&
               PageFromTiff(file.Path(), page, error);
    }
    default:
        return host.TransferByMemory(page, error);
    }
}

} // namespace

ScanJobResult RunScanJob(TwainHost& host, const ScanOptions& options, FILE* out) {
    ScanJobResult result;
    std::string error;
    std::error_code made;
    std::filesystem::create_directories(options.outputDir, made);
    if (made || !std::filesystem::is_directory(options.outputDir)) {
        result.failed = true;
        result.message = "cannot make the output folder " + options.outputDir;
        return result;
    }
    std::string duplexText;
    const bool duplex = host.GetCapability(CAP_DUPLEXENABLED, &duplexText, &error) &&
                        (duplexText == "1" || duplexText == "true");
    error.clear();

    PageWriter writer(options.outputDir, options.outputFormat, options.overwrite);
    if (!writer.CheckFolder(&error) || !host.EnableWithoutUI(&error)) {
        result.failed = true;
        result.message = error;
        return result;
    }
    int pending = host.Announced() ? 1 : 0;
    while (pending != 0) {
        MemoryPage page;
        const int n = result.pages + 1;
        if (!TakePage(host, options, n, &page, &error)) {
            result.failed = true;
            result.message = error;
            host.ResetTransfers(&error);
            break;
        }
        const std::string path = writer.Write(n, page, &error);
        if (path.empty()) {
            result.failed = true;
            result.message = error;
            host.EndTransfer(&pending, &error);
            host.ResetTransfers(&error);
            break;
        }
        result.pages = n;
        const TW_IMAGEINFO& info = page.info;
        const size_t bytes = size_t{page.bytesPerRow} * static_cast<size_t>(info.ImageLength);
        std::fprintf(out, "page %d: %s, %dx%d px, %g dpi, %s, %zu bytes -> %s\n", n,
                     duplex && n % 2 == 0 ? "back" : "front", info.ImageWidth, info.ImageLength,
                     qx::twain::FromFix32(info.XResolution), PixelTypeName(info.PixelType), bytes,
                     path.c_str());
        std::fflush(out);
        if (!host.EndTransfer(&pending, &error)) {
            result.failed = true;
            result.message = error;
            break;
        }
    }
    if (!writer.Close(&error) && !result.failed) {
        result.failed = true;
        result.message = error;
    }
    if (host.AlertCount() > 0 && !result.failed) {
        result.failed = true;
        result.message = host.LastAlert();
    }
    std::fprintf(out, "%d pages\n", result.pages);
    host.Disable(&error);
    return result;
}

} // namespace twscan
