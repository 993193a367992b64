/*
 * Turns page pixels into JPEG streams: a single side goes straight through the codec, while two
 * sides are coded separately and merged without recoding. For the merge, each coded side is cut at
 * its restart markers into a header and one entropy interval per MCU row, and the intervals are
 * then woven together behind the front's header. Bad arguments, coder errors and streams that
 * cannot be split all end in an empty vector.
 */
#include "JpegStreamBuilder.h"

#include "foundation/ByteOrder.h"
#include "imagecodec/JpegCodec.h"

namespace qxsim {
namespace {

bool validSide(const SidePixels& side) {
    // 65500 is libjpeg's own limit for either dimension. It also keeps width * components within
    // an int, and the stride test turns away a negative bytesPerLine.
    return side.pixels != nullptr && side.width > 0 && side.height > 0 && side.width <= 65500 &&
           side.height <= 65500 && (side.components == 1 || side.components == 3) &&
           (side.bytesPerLine == 0 || side.bytesPerLine >= side.width * side.components);
}

std::vector<uint8_t> encodeToVector(const SidePixels& side, int quality, int restartRows) {
    qx::codec::PackedView view;
    view.width = static_cast<uint32_t>(side.width);
    view.height = static_cast<uint32_t>(side.height);
    view.bitsPerPixel = static_cast<uint32_t>(side.components) * 8;
    view.bytesPerRow = side.bytesPerLine > 0 ? static_cast<size_t>(side.bytesPerLine)
                                             : static_cast<size_t>(side.width) * side.components;
    view.xResolution = view.yResolution = side.dpi;
    view.pixels = side.pixels;
    // The view claims a full stride for the last row too, so the caller's buffer must include any
    // padding behind that row.
    view.size = view.bytesPerRow * view.height;
    // The scanner's own coder: the fast integer transform.
    qx::codec::JpegOptions options;
    options.quality = quality;
    options.dct = qx::codec::JpegDct::Fast;
    options.restartRows = restartRows;
    std::optional<qx::codec::Bytes> coded = qx::codec::EncodeJpeg(view, options);
    return coded ? std::move(*coded) : std::vector<uint8_t>{};
}

// A libjpeg stream split into its header (up to the end of the scan header)
// and the entropy intervals between restart markers.
struct CodedSide {
    std::vector<uint8_t> header;
    std::vector<std::vector<uint8_t>> intervals;
};

// False for an empty vector, which is how a failed encode is caught, for a frame that is not
// baseline, and for data without an end marker. The result may be partly filled by then.
bool splitCoded(const std::vector<uint8_t>& jpg, CodedSide& coded) {
    size_t pos = 2; // after SOI
    bool baselineFrame = false;
    while (pos + 4 <= jpg.size()) {
        if (jpg[pos] != 0xFF)
            return false;
        const uint8_t marker = jpg[pos + 1];
        const size_t length = qx::bytes::getBe16(jpg.data() + pos + 2);
        baselineFrame = baselineFrame || marker == 0xC0;
        // A segment's length counts its own two bytes but not the marker, so a length of 17 moves
        // pos on by 19.
        pos += 2 + length;
        if (marker == 0xDA)
            break;
    }
    if (pos > jpg.size() || !baselineFrame)
        return false;
    coded.header.assign(jpg.begin(), jpg.begin() + static_cast<std::ptrdiff_t>(pos));
    std::vector<uint8_t> current;
    while (pos + 1 < jpg.size()) {
        const uint8_t b = jpg[pos];
        if (b == 0xFF && jpg[pos + 1] >= 0xD0 && jpg[pos + 1] <= 0xD7) {
            coded.intervals.push_back(std::move(current));
            current.clear();
            pos += 2;
        } else if (b == 0xFF && jpg[pos + 1] == 0xD9) {
            coded.intervals.push_back(std::move(current));
            return true;
        } else {
            // A 0xFF data byte is followed by a stuffed 0x00, so it matches neither marker test
            // and both bytes are copied unchanged.
            current.push_back(b);
            ++pos;
        }
    }
    return false;
}

} // namespace

std::vector<uint8_t> buildSimplexJpeg(const SidePixels& side, int quality, int restartRows) {
    if (!validSide(side))
        return {};
    return encodeToVector(side, quality, restartRows);
}

std::vector<uint8_t> buildDuplexJpeg(const SidePixels& front, const SidePixels& back, int quality) {
    if (!validSide(front) || !validSide(back) || front.width != back.width || front.height != back.height ||
        front.components != back.components || front.dpi != back.dpi)
        return {};
    // The back's header is dropped, so its intervals must decode with the front's tables; both
    // sides therefore need the same quality.
    CodedSide f, b;
    if (!splitCoded(encodeToVector(front, quality, 1), f) ||
        !splitCoded(encodeToVector(back, quality, 1), b) || f.intervals.size() != b.intervals.size())
        return {};

    // The scanner's frame header states one side's width; only the page record
    // carries the double width.
    std::vector<uint8_t> out = f.header;
    unsigned restart = 0;
    auto putRestart = [&] {
        out.push_back(0xFF);
        // Numbers run modulo 8 over the merged stream: row 0 uses 0 and 1, and row 4 starts again
        // at 0.
        out.push_back(static_cast<uint8_t>(0xD0 + (restart++ & 7)));
    };
    const size_t rows = f.intervals.size();
    for (size_t i = 0; i < rows; ++i) {
        out.insert(out.end(), f.intervals[i].begin(), f.intervals[i].end());
        putRestart();
        out.insert(out.end(), b.intervals[i].begin(), b.intervals[i].end());
        // The end marker closes the last back interval, so three rows a side give six intervals
        // but five restarts.
        if (i + 1 < rows)
            putRestart();
    }
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

} // namespace qxsim
