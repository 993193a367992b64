// The files of a scan: each page as PNG, TIFF or JPEG, or all pages in one
// multi-page TIFF; black-and-white pages in TIFF are coded CCITT group 4.
// A page appears under its final name whole or not at all: it is written
// under a temporary name in the folder and renamed when complete, and a
// page that is not committed leaves nothing behind.  Links at an output
// name are never followed, and existing pages are replaced only when asked.
#pragma once

#include "TwainHost.h"

#include "imagecodec/PackedImage.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace twscan {

enum class OutputFormat { Png, Tiff, TiffMulti, Jpeg };

// The extension of the files of a format.
const char* OutputExtension(OutputFormat format);

// The page's rows as the codecs read them; pixels empty when the page is
// of a type the writers do not know.
qx::codec::PackedView PackedPage(const MemoryPage& page);
// A page in the layout of the memory transfer from a native transfer's
// bitmap; false with the reason when the bitmap cannot be read.
bool PageFromDib(const uint8_t* dib, size_t size, MemoryPage* page, std::string* error);
// A page from a TIFF file (as a file transfer writes it), in the same layout.
bool PageFromTiff(const std::string& path, MemoryPage* page, std::string* error);

// The file a file transfer writes into the output folder, under a hidden
// name of its own; removed when this goes, with whatever the source left
// beside it under that name.
class TransferFile {
public:
    TransferFile(const std::string& folder, int n);
    ~TransferFile();
    TransferFile(const TransferFile&) = delete;
    TransferFile& operator=(const TransferFile&) = delete;
    const std::string& Path() const { return mPath; }

private:
    std::string mFolder;
    std::string mPath;
};

class PageWriter {
public:
    // With overwrite false, pages already in the folder are kept and a scan
    // that would replace one fails.
    PageWriter(std::string folder, OutputFormat format, bool overwrite = false);
    ~PageWriter();
    PageWriter(const PageWriter&) = delete;
    PageWriter& operator=(const PageWriter&) = delete;

    // Before the first sheet is fed: false with the reason when the folder
    // already holds pages of this format and overwrite was not asked for.
    bool CheckFolder(std::string* error) const;
    // Writes and commits page n (counted from 1); the path written, empty on
    // failure, when no file is left under the page's name (a multi-page
    // file keeps the pages committed before).
    std::string Write(int n, const MemoryPage& page, std::string* error);
    // Ends the scan's files; false with the reason when a page could not be
    // written, so the scan's files are incomplete.
    bool Close(std::string* error);

private:
    std::string AppendToMulti(int n, const qx::codec::PackedView& page, std::string* error);

    std::string mFolder;
    OutputFormat mFormat;
    bool mOverwrite;
    unsigned mNewFileMode;
    // pages.tif holds the pages this writer committed.
    bool mMultiStarted = false;
    std::string mFailure;
};

} // namespace twscan
