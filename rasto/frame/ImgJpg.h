// Replacing an image by its JPEG coding, and a JPEG image by its pixels.
#pragma once

#include "frame/Img.h"
#include "frame/JpegCoder.h"

namespace Kdi::Rasto {

// How many lines a decode gives.
enum class JpegLines {
    kAsked,    // the lines asked for; those the stream holds no data for read as zero
    kWithData, // at most the lines asked for: as many as the stream holds data for
};

enum class JpegDecodeResult { kDone, kUnusable, kNoMemory };

class CImgJpg {
public:
    // 8-bit gray or 24-bit pixel-order image → JPEG image (order 3,
    // tImageSize the JPEG length). Already JPEG: true, unchanged. Failure:
    // false, a log line, the image unchanged.
    static bool Compress(CImg& image, int quality);

    // JPEG image → 8-bit gray or 24-bit pixel-order image of `lines` lines
    // (the lines really received; the stream's header may say otherwise),
    // resolutions kept. Lines the stream holds no data for read as zero. A
    // stream wider than the record's width is refused before any pixel
    // memory is taken. Failure: false, a log line, the image unchanged.
    static bool Decompress(CImg& image, int32_t lines);

    // The same for callers with their own log name and result codes. The
    // block is written by the decoder without being cleared first. Failure:
    // one log line headed by `name`, the image unchanged; kNoMemory when no
    // block could be had or the decoder ran out of memory while decoding,
    // else kUnusable (also for a stream without a single line of data).
    static JpegDecodeResult Decompress(CImg& image, int32_t lines, JpegLines which, const char* name);
};

} // namespace Kdi::Rasto
