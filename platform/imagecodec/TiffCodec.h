// TIFF pages through libtiff, into memory or onto an open file: one
// directory per page, CCITT group 3 or 4 for 1-bit pages, LZW or none for
// the others, and the photometric label the caller chooses.  Reading gives
// the first page with 0 black whatever its label says.
#pragma once

#include "imagecodec/PackedImage.h"

#include <string>

namespace qx::codec {

enum class TiffCompression { None, Lzw, Group3, Group4 };
// What a 0 sample means in the file (colour pages are always RGB).
enum class TiffPhotometric { MinIsBlack, MinIsWhite };

// Rows per strip: 0 takes libtiff's default (strips of about 8 KB); the fax
// codings always code the page as one strip, as fax readers expect.
inline constexpr uint32_t kDefaultStripRows = 0;

struct TiffOptions {
    TiffCompression compression = TiffCompression::None; // fax codings only for 1-bit pages
    TiffPhotometric photometric = TiffPhotometric::MinIsBlack;
    // Stores every byte inverted: 0-black rows as a MinIsWhite file.
    bool invertSamples = false;
    uint32_t rowsPerStrip = kDefaultStripRows;
    bool resolutionTags = true; // XResolution, YResolution in inches
    bool fillOrderTag = false;
    // A page of a multi-page file: SubfileType page and PageNumber
    // (pageNumber counted from 0, pageCount 0 when unknown).
    bool pageTags = false;
    uint16_t pageNumber = 0;
    uint16_t pageCount = 0;
};

// One page as a TIFF file in memory; none when libtiff fails or memory is
// short.
std::optional<Bytes> EncodeTiff(const PackedView& page, const TiffOptions& options);
// Appends a page to the TIFF file open read-write at fd (an empty file
// gets its first page); false with the reason when libtiff or any write
// fails.  The descriptor stays open.
bool AppendTiffPage(int fd, const PackedView& page, const TiffOptions& options, std::string* error);
// The raw data of the one strip of a fax-coded page: what a PDF filter
// such as CCITTFaxDecode reads.
std::optional<Bytes> EncodeFaxStrip(const PackedView& page, const TiffOptions& options);

// The first page of a TIFF file of 1-bit, 8-bit gray or 24-bit colour
// samples, 0 black, resolution in dots per inch (0 when the file gives
// none); none when it cannot be read.
std::optional<PackedImage> DecodeTiff(const std::string& path);
std::optional<PackedImage> DecodeTiff(const uint8_t* data, size_t size);

} // namespace qx::codec
