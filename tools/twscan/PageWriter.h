// The files of a scan: each page as PNG, TIFF or JPEG, or all pages in one
// multi-page TIFF; black-and-white pages in TIFF are coded CCITT group 4.
#pragma once

#include "TwainHost.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace twscan {

enum class OutputFormat { Png, Tiff, TiffMulti, Jpeg };

// The extension of the files of a format.
const char* OutputExtension(OutputFormat format);

// A page in the layout of the memory transfer from a native transfer's
// bitmap; false with the reason when the bitmap cannot be read.
bool PageFromDib(const std::vector<uint8_t>& dib, MemoryPage* page, std::string* error);
// A page from a TIFF file (as a file transfer writes it), in the same layout.
bool PageFromTiff(const std::string& path, MemoryPage* page, std::string* error);

class PageWriter {
public:
    PageWriter(std::string folder, OutputFormat format);
    ~PageWriter();
    PageWriter(const PageWriter&) = delete;
    PageWriter& operator=(const PageWriter&) = delete;

    // Writes page n (counted from 1); the path written, empty on failure.
    std::string Write(int n, const MemoryPage& page, std::string* error);
    // Ends the multi-page file; false when it could not be finished.
    bool Close(std::string* error);

private:
    struct MultiFile;
    std::string mFolder;
    OutputFormat mFormat;
    std::unique_ptr<MultiFile> mMulti;
};

} // namespace twscan
