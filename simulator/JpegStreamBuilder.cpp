#include "JpegStreamBuilder.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

#include "foundation/ByteOrder.h"

namespace qxsim {
namespace {

struct TrapError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

[[noreturn]] void trapExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<TrapError*>(cinfo->err)->jump, 1);
}

void muteMessage(j_common_ptr) {}

bool validSide(const SidePixels& side) {
    return side.pixels != nullptr && side.width > 0 && side.height > 0 && side.width <= 65500 &&
           side.height <= 65500 && (side.components == 1 || side.components == 3) &&
           (side.bytesPerLine == 0 || side.bytesPerLine >= side.width * side.components);
}

// Separate function so that no automatic object lives across the setjmp.
bool encode(const SidePixels& side, int quality, int restartRows, unsigned char** out,
            unsigned long* outSize) {
    jpeg_compress_struct cinfo;
    TrapError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = trapExit;
    err.mgr.output_message = muteMessage;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, out, outSize);
    cinfo.image_width = static_cast<JDIMENSION>(side.width);
    cinfo.image_height = static_cast<JDIMENSION>(side.height);
    cinfo.input_components = side.components;
    cinfo.in_color_space = side.components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.dct_method = JDCT_IFAST;
    cinfo.density_unit = 1;
    cinfo.X_density = static_cast<UINT16>(side.dpi);
    cinfo.Y_density = static_cast<UINT16>(side.dpi);
    cinfo.restart_in_rows = restartRows > 0 ? restartRows : 0;
    jpeg_start_compress(&cinfo, TRUE);
    const size_t stride = side.bytesPerLine > 0 ? static_cast<size_t>(side.bytesPerLine)
                                                : static_cast<size_t>(side.width) * side.components;
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(side.pixels + stride * cinfo.next_scanline);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

std::vector<uint8_t> encodeToVector(const SidePixels& side, int quality, int restartRows) {
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::vector<uint8_t> result;
    if (encode(side, quality, restartRows, &buffer, &size))
        result.assign(buffer, buffer + size);
    std::free(buffer);
    return result;
}

// A libjpeg stream split into its header (up to the end of the scan header)
// and the entropy intervals between restart markers.
struct CodedSide {
    std::vector<uint8_t> header;
    std::vector<std::vector<uint8_t>> intervals;
};

bool splitCoded(const std::vector<uint8_t>& jpg, CodedSide& coded) {
    size_t pos = 2; // after SOI
    bool baselineFrame = false;
    while (pos + 4 <= jpg.size()) {
        if (jpg[pos] != 0xFF)
            return false;
        const uint8_t marker = jpg[pos + 1];
        const size_t length = qx::bytes::getBe16(jpg.data() + pos + 2);
        baselineFrame = baselineFrame || marker == 0xC0;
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
        out.push_back(static_cast<uint8_t>(0xD0 + (restart++ & 7)));
    };
    const size_t rows = f.intervals.size();
    for (size_t i = 0; i < rows; ++i) {
        out.insert(out.end(), f.intervals[i].begin(), f.intervals[i].end());
        putRestart();
        out.insert(out.end(), b.intervals[i].begin(), b.intervals[i].end());
        if (i + 1 < rows)
            putRestart();
    }
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

} // namespace qxsim
