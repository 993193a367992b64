// The encoders behind the PDF writer's streams: JPEG for colour and gray
// pages, CCITT group 4 for bilevel pages, Flate for everything else.
#pragma once

#include "platform/pageanalysis/PdfDocument.h"

#include <cstdint>
#include <vector>

namespace qx::dox {

// Rows libjpeg codes in one image at most (its JPEG_MAX_DIMENSION).
constexpr int32_t kMaxJpegSide = 65500;

// Colour pages are read as B, G, R and coded as RGB.  High compression
// halves the chroma both ways; normal keeps full colour resolution.
bool encodeJpeg(const PdfPageImage& page, int32_t quality, bool highCompression, std::vector<uint8_t>& out);
// Group 4 data of a bilevel page (1 for black), as CCITTFaxDecode with
// K -1 reads it.
bool encodeGroup4(const PdfPageImage& page, std::vector<uint8_t>& out);
bool deflateBytes(const void* data, size_t size, std::vector<uint8_t>& out);

} // namespace qx::dox
