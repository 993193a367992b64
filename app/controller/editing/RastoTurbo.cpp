/*
 * Runs a JSON list of picture operations over a block of pixels and returns a new image. The
 * caller first wraps its block with a description that is checked against the block's size, then
 * passes the image and the operations on. Each operation takes a Plane and leaves its result in
 * one for the next, starting as a read-only view of the caller's rows, which are not written to.
 * Kernels report trouble by throwing a Failure, which the two entry points turn into a return
 * code. The wrapped block must outlive its image, whereas a result owns its rows until they are
 * taken or it is released.
 */
#include "app/controller/editing/RastoTurbo.h"

#include "app/controller/LZ_Zoom/LZ_Zoom.h"

#include "filters/KdiIp/BinalizeHandle.h"
#include "filters/StagePixels.h"
#include "frame/Img.h"
#include "frame/LastError.h"
#include "geometry/Rotate90x.h"
#include "pipeline/NormalFilterInfo.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <utility>

namespace rasto_turbo {

namespace {

using Json = nlohmann::ordered_json;

// Sides above this are no page (a 600-dpi page 44 m long).
constexpr int64_t kMaxSide = int64_t{1} << 20;

// A picture the kernels pass along: the caller's rows, read only, until an
// operation makes rows of its own.
struct Plane {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bpp = 0;
    // Bytes from one row to the next. Planes made here are packed, but a view keeps the caller's
    // value, which may include padding.
    int32_t sync = 0;
    std::vector<uint8_t> px;
    const uint8_t* view = nullptr; // the input's rows, while none are owned

    // Addresses owned rows only, which are empty while the plane is a view. Reads from a non-const
    // plane therefore go through std::as_const, which picks the overload below that follows the
    // view.
    uint8_t* row(int32_t y) { return px.data() + size_t(y) * size_t(sync); }
    const uint8_t* row(int32_t y) const { return (view ? view : px.data()) + size_t(y) * size_t(sync); }
};

// Carries the code that Rasto_ImageProcess returns to its caller.
struct Failure {
    int code;
};

[[noreturn]] void fail(int code) {
    throw Failure{code};
}

// Bytes that hold pixels in one row: a width of 10 needs 2 bytes at 1 bit, 10 at 8 bits and 30 at
// 24 bits.
int64_t minRow(int64_t width, int32_t bpp) {
    return bpp == 1 ? (width + 7) / 8 : width * (bpp / 8);
}

// The side limits come first so the arithmetic fits: the widest 24-bit row is 3 * 2^20 bytes, well
// inside an int32_t.
Plane makePlane(int64_t width, int64_t height, int32_t bpp, uint8_t fill = 0) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        fail(kRastoBadOperation);
    Plane p;
    p.width = int32_t(width);
    p.height = int32_t(height);
    p.bpp = bpp;
    p.sync = int32_t(minRow(width, bpp));
    p.px.assign(size_t(p.sync) * size_t(p.height), fill);
    return p;
}

// The leftmost pixel is the highest bit. Pixel 10 is in byte 1, shifted right by 5.
bool bitAt(const uint8_t* row, int32_t x) {
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

void setBit(uint8_t* row, int32_t x, bool on) {
    const auto mask = uint8_t(0x80 >> (x & 7));
    row[x >> 3] = on ? uint8_t(row[x >> 3] | mask) : uint8_t(row[x >> 3] & ~mask);
}

const Json& member(const Json& params, const char* name) {
    auto it = params.find(name);
    if (it == params.end())
        fail(kRastoBadOperation);
    return *it;
}

// Values out of range are refused, not clamped, and a number written as 5.0 is refused because
// JSON holds it as floating point.
int64_t integer(const Json& params, const char* name, int64_t lo, int64_t hi) {
    const Json& v = member(params, name);
    if (!v.is_number_integer())
        fail(kRastoBadOperation);
    const int64_t n = v.get<int64_t>();
    if (n < lo || n > hi)
        fail(kRastoBadOperation);
    return n;
}

// Takes whole numbers as well as fractions, so a degree of 2 and one of 2.000000 both pass.
double number(const Json& params, const char* name, double lo, double hi) {
    const Json& v = member(params, name);
    if (!v.is_number())
        fail(kRastoBadOperation);
    const double d = v.get<double>();
    if (!std::isfinite(d) || d < lo || d > hi)
        fail(kRastoBadOperation);
    return d;
}

// --- The operations -------------------------------------------------------

void brightness(Plane& p, int64_t b, int64_t c) {
    // Tested before the shortcut below, so a 1-bit picture is refused even when both values are 0.
    if (p.bpp == 1)
        fail(kRastoUnsupported);
    if (b == 0 && c == 0)
        return;
    // The LUT reads the input's rows and writes rows of its own.
    Plane out;
    if (p.view) {
        out = makePlane(p.width, p.height, p.bpp);
    }
    // Rows that are already owned are changed in place; a view gets fresh rows, because the
    // caller's must not be touched.
    Plane& dst = p.view ? out : p;
    // Contrast -100 flattens to mid-grey, +100 is a near threshold.
    const double factor = c <= 0 ? (100.0 + double(c)) / 100.0 : 100.0 / std::max(1.0, 100.0 - double(c));
    // Full brightness shifts by 127.5, half the range. With contrast 0, brightness 40 adds 51, so
    // 100 becomes 151 and 230 stops at 255.
    const double offset = double(b) * 1.275;
    uint8_t lut[256];
    // Contrast spreads values around 127.5. Contrast 50 gives factor 2, so 100 becomes 72.5 and
    // rounds to 73. The table saves repeating this for every byte.
    for (int v = 0; v < 256; ++v) {
        const double out = std::round((v - 127.5) * factor + 127.5 + offset);
        lut[v] = uint8_t(std::clamp(out, 0.0, 255.0));
    }
    // Padding is left out, and all three colour channels go through the same table.
    const int64_t bytes = minRow(p.width, p.bpp);
    for (int32_t y = 0; y < p.height; ++y) {
        const uint8_t* s = std::as_const(p).row(y);
        uint8_t* d = dst.row(y);
        for (int64_t i = 0; i < bytes; ++i)
            d[i] = lut[s[i]];
    }
    // The move also replaces the view pointer with null, so later reads find the new rows.
    if (p.view)
        p = std::move(out);
}

// An 8-bit plane passes through untouched and may still be a view; a 1-bit plane is refused.
Plane toGrey(Plane p) {
    if (p.bpp == 8)
        return p;
    if (p.bpp != 24)
        fail(kRastoUnsupported);
    Plane g = makePlane(p.width, p.height, 8);
    for (int32_t y = 0; y < p.height; ++y) {
        const uint8_t* s = std::as_const(p).row(y);
        uint8_t* d = g.row(y);
        // The weights add up to 1000, so white stays 255, and the added 500 rounds to nearest:
        // pure red gives 76745 / 1000, which is 76.
        for (int32_t x = 0; x < p.width; ++x, s += 3)
            d[x] = uint8_t((299 * s[0] + 587 * s[1] + 114 * s[2] + 500) / 1000);
    }
    return g;
}

// The library's fixed-slice binariser; it marks black pixels with 1.
Plane binarize(Plane p, bool whiteZero) {
    // A 1-bit picture is returned as it is, whatever whiteZero says.
    if (p.bpp == 1)
        return p;
    Plane g = toGrey(std::move(p));
    using Kdi::Rasto::CImg;
    CImg src, dst;
    if (!src.createImg(g.width, g.height, g.sync, 8, 1, 0, 72, 72) || src.isNull())
        fail(kRastoNoMemory);
    if (!dst.createImg(g.width, g.height, (g.width + 7) / 8, 1, 1, 0, 72, 72) || dst.isNull())
        fail(kRastoNoMemory);
    auto& si = *static_cast<Kdi::tagIMAGEINFO*>(src);
    // Copied row by row because the library image has its own row length.
    for (int32_t y = 0; y < g.height; ++y)
        std::memcpy(si.pImg + size_t(y) * size_t(si.lSync), std::as_const(g).row(y),
                    size_t(minRow(g.width, 8)));
    tagKDIIMAGEINFO s = Kdi::Rasto::toKdiInfo(si);
    tagKDIIMAGEINFO d = Kdi::Rasto::toKdiInfo(*static_cast<Kdi::tagIMAGEINFO*>(dst));
    tagBINFUNCINFO info{kBinFuncInfoSize, kBinSlice, 128, 128, 0, nullptr};
    // Cleared beforehand and read before the handle is released, so the error seen belongs to this
    // call and not to an earlier one or the release.
    IpSetLastError(0);
    const int result = BinalizeRectEx(&d, &s, &info);
    const int error = IpGetLastError();
    ReleaseBinalizeHandle(&info);
    if (result != 0 || error != 0)
        fail(kRastoNoMemory);
    Plane b = makePlane(g.width, g.height, 1);
    for (int32_t y = 0; y < b.height; ++y) {
        const uint8_t* r = d.pImg + size_t(y) * size_t(d.lSync);
        uint8_t* o = b.row(y);
        // Inverting makes white 1 and black 0, as straighten expects. It also sets the pad bits,
        // hence the mask: a width of 10 leaves 2 bits in the last byte, and 0xFF00 >> 2 ends in
        // 0xC0, which keeps those two.
        for (int32_t i = 0; i < b.sync; ++i)
            o[i] = whiteZero ? r[i] : uint8_t(~r[i]);
        // Pad bits past the width stay 0, as in every other 1-bit row here.
        if (const int rest = b.width & 7)
            o[b.sync - 1] = uint8_t(o[b.sync - 1] & (0xFF00 >> rest));
    }
    return b;
}

// Goes through the output pixels and looks up where each came from, so the turned picture has no
// holes. The turn is about the centre of the whole page, and the trims then choose the part that
// is kept.
Plane straighten(const Plane& p, double degree, int64_t top, int64_t bottom, int64_t left, int64_t right) {
    // At least one row and one column must remain after trimming.
    if (top + bottom >= p.height || left + right >= p.width)
        fail(kRastoBadOperation);
    // Bilevel pages take the nearest pixel, since blended values cannot be stored in one bit; the
    // others are interpolated per channel.
    const bool bits = p.bpp == 1;
    const int n = bits ? 1 : p.bpp / 8;
    // White: 0xFF for grey and colour, a 1 bit for bilevel pages.
    Plane out = makePlane(p.width - left - right, p.height - top - bottom, p.bpp, bits ? 0 : 0xFF);
    const double rad = degree * M_PI / 180.0;
    const double cs = std::cos(rad), sn = std::sin(rad);
    // Pixels sit on whole coordinates, so a width of 5 has its centre at 2 and a width of 4 at
    // 1.5. At degree 0 each pixel maps to itself.
    const double cx = (p.width - 1) / 2.0, cy = (p.height - 1) / 2.0;
    for (int32_t oy = 0; oy < out.height; ++oy) {
        uint8_t* d = out.row(oy);
        const double dy = double(oy + top) - cy;
        for (int32_t ox = 0; ox < out.width; ++ox) {
            const double dx = double(ox + left) - cx;
            // The source of a point turned counter-clockwise on screen (y down).
            const double sx = cx + dx * cs - dy * sn;
            // At 90 degrees the point one to the right of the centre reads the one below it, so
            // the bottom of the page moves to the right.
            const double sy = cy + dx * sn + dy * cs;
            if (bits) {
                const auto ix = int64_t(std::lround(sx)), iy = int64_t(std::lround(sy));
                // The range test comes before bitAt, which does no checking of its own; points off
                // the page become white.
                const bool white = ix < 0 || iy < 0 || ix >= p.width || iy >= p.height ||
                                   bitAt(p.row(int32_t(iy)), int32_t(ix));
                setBit(d, ox, white);
                continue;
            }
            // floor, not a cast, because a cast would round toward zero: -0.25 must give column -1
            // with a fraction of 0.75.
            const double fx = std::floor(sx), fy = std::floor(sy);
            const auto x0 = int64_t(fx), y0 = int64_t(fy);
            const double ax = sx - fx, ay = sy - fy;
            for (int c = 0; c < n; ++c) {
                // Neighbours off the page count as white, so the page edge fades into the
                // background and x0 + 1 may pass the last column.
                auto at = [&](int64_t x, int64_t y) -> double {
                    if (x < 0 || y < 0 || x >= p.width || y >= p.height)
                        return 255.0;
                    return p.row(int32_t(y))[x * n + c];
                };
                // Blends along x in both rows, then between the rows. With ax 0.25 and ay 0,
                // neighbours 100 and 200 give 125.
                const double v = (at(x0, y0) * (1 - ax) + at(x0 + 1, y0) * ax) * (1 - ay) +
                                 (at(x0, y0 + 1) * (1 - ax) + at(x0 + 1, y0 + 1) * ax) * ay;
                d[ox * n + c] = uint8_t(std::clamp(std::lround(v), 0L, 255L));
            }
        }
    }
    return out;
}

// The library's bit-exact quarter turn.
Plane rotate(const Plane& p, int64_t degree) {
    using Kdi::Rasto::CImg;
    // The library turns the image in place, so it works on a copy of the rows.
    CImg img;
    const int32_t bps = p.bpp == 1 ? 1 : 8, spp = p.bpp == 24 ? 3 : 1;
    if (!img.createImg(p.width, p.height, p.sync, bps, spp, 0, 72, 72) || img.isNull())
        fail(kRastoNoMemory);
    auto& ii = *static_cast<Kdi::tagIMAGEINFO*>(img);
    for (int32_t y = 0; y < p.height; ++y)
        std::memcpy(ii.pImg + size_t(y) * size_t(ii.lSync), p.row(y), size_t(minRow(p.width, p.bpp)));
    Kdi::Rasto::CRotate90x turn;
    Kdi::Rasto::tagROTATE90XINFO info{Kdi::Rasto::kRotate90xInfoSize, int32_t(degree)};
    // The angle must be set before IP runs, and a refusal here counts as a bad operation.
    if (turn.setInfo(img, &info) != Kdi::Rasto::kIPDone)
        fail(kRastoBadOperation);
    const int r = turn.IP(img);
    if (r == Kdi::Rasto::kIPOutOfMemory)
        fail(kRastoNoMemory);
    if (r != Kdi::Rasto::kIPDone)
        fail(kRastoUnsupported);
    const auto& o = *static_cast<const Kdi::tagIMAGEINFO*>(img);
    // The size is taken from the image after the turn, when width and height have changed places.
    Plane out = makePlane(o.lWidth, o.lHeight, p.bpp);
    for (int32_t y = 0; y < out.height; ++y)
        std::memcpy(out.row(y), o.pImg + size_t(y) * size_t(o.lSync), size_t(out.sync));
    return out;
}

// The application's line scaler, a row at a time.
Plane rescale(const Plane& p, int64_t width, int64_t height) {
    Plane out = makePlane(width, height, p.bpp);
    // Equal sizes are copied without the scaler, which leaves the pixels exact and drops row
    // padding.
    if (out.width == p.width && out.height == p.height) {
        for (int32_t y = 0; y < p.height; ++y)
            std::memcpy(out.row(y), p.row(y), size_t(out.sync));
        return out;
    }
    LZ_Zoom zoom;
    // An open result of 1 is reported as lack of memory, any other nonzero one as unsupported.
    const int32_t opened = zoom.Open(out.width, out.height, p.width, p.height, p.bpp, 2);
    if (opened != 0)
        fail(opened == 1 ? kRastoNoMemory : kRastoUnsupported);
    int32_t next = 0;
    for (int32_t y = 0; y < p.height && next < out.height; ++y) {
        // Leaves the loop without throwing, so the scaler is still closed; the row count below
        // then reports the failure.
        if (zoom.Send(p.row(y)) != 0)
            break;
        // Emptied after each row sent, as enlarging can yield several rows from one; next moves on
        // only after a successful read.
        while (next < out.height && zoom.ReadyLines() > 0 && zoom.Read(out.row(next)) == 0)
            ++next;
    }
    zoom.Close();
    if (next != out.height)
        fail(kRastoUnsupported);
    return out;
}

Plane apply(Plane p, const Json& ops) {
    if (!ops.is_object())
        fail(kRastoBadOperation);
    // Runs in the order of the text because Json is the ordered variant. The plain nlohmann type
    // sorts its keys and would put Binarize before Brightness. An empty object leaves the plane a
    // view.
    for (const auto& [name, params] : ops.items()) {
        if (!params.is_object())
            fail(kRastoBadOperation);
        if (name == "Brightness") {
            brightness(p, integer(params, "brightness", -100, 100), integer(params, "contrast", -100, 100));
        } else if (name == "CvtColor") {
            if (integer(params, "type", 1, 1) == 1)
                p = toGrey(std::move(p));
        } else if (name == "Binarize") {
            const Json& w = member(params, "whitezero");
            if (!w.is_boolean())
                fail(kRastoBadOperation);
            p = binarize(std::move(p), w.get<bool>());
        } else if (name == "Straighten") {
            const double degree = number(params, "degree", -360.0, 360.0);
            p = straighten(p, degree, integer(params, "trim_top", 0, kMaxSide),
                           integer(params, "trim_bottom", 0, kMaxSide),
                           integer(params, "trim_left", 0, kMaxSide),
                           integer(params, "trim_right", 0, kMaxSide));
        } else if (name == "Rotate") {
            // The range lets 180 through, so the exact test after it is needed.
            const int64_t degree = integer(params, "rotate", 90, 270);
            if (degree != 90 && degree != 270)
                fail(kRastoBadOperation);
            p = rotate(p, degree);
        } else if (name == "ResCon") {
            const int64_t w = integer(params, "width", 1, kMaxSide);
            const int64_t h = integer(params, "height", 1, kMaxSide);
            // Both resolutions must be present and in range but have no effect on the scaling; the
            // result keeps the input image's values.
            integer(params, "xdpi", 1, 100000);
            integer(params, "ydpi", 1, 100000);
            p = rescale(p, w, h);
        } else {
            // One unknown name fails the whole list, and the work of earlier operations is
            // discarded with the plane.
            fail(kRastoBadOperation);
        }
    }
    return p;
}

} // namespace

struct ImageAccess {
    // Gives null instead of throwing when memory runs out, which the callers turn into a code.
    static RastoImage* make() { return new (std::nothrow) RastoImage(); }
    static void destroy(RastoImage* image) { delete image; }
};

// The image only points at the given block and copies nothing. On failure the out pointer is left
// null.
int RastoImage::newRastoImage(RastoImage** out, void* pixels, size_t size, const char* description) {
    if (out == nullptr)
        return kRastoBadArgument;
    *out = nullptr;
    if (pixels == nullptr || description == nullptr)
        return kRastoBadArgument;
    // With exceptions switched off, broken text yields a discarded value to test for.
    const Json d = Json::parse(description, nullptr, false);
    if (d.is_discarded() || !d.is_object())
        return kRastoBadArgument;
    try {
        const int64_t w = integer(d, "width", 1, kMaxSide);
        const int64_t h = integer(d, "height", 1, kMaxSide);
        // May be longer than the packed row, for padding; a shorter one is refused below.
        const int64_t sync = integer(d, "sync", 1, std::numeric_limits<int32_t>::max());
        const int64_t bpp = integer(d, "bpp", 1, 24);
        const int64_t xdpi = integer(d, "xdpi", 1, 100000);
        const int64_t ydpi = integer(d, "ydpi", 1, 100000);
        const Json& metric = member(d, "metric");
        if ((bpp != 1 && bpp != 8 && bpp != 24) || !metric.is_string() ||
            metric.get<std::string>() != "minblack")
            return kRastoBadArgument;
        // Rows the description claims must lie inside the caller's block.
        if (sync < minRow(w, int32_t(bpp)) || uint64_t(sync) * uint64_t(h) > size)
            return kRastoBadArgument;
        RastoImage* image = ImageAccess::make();
        if (image == nullptr)
            return kRastoNoMemory;
        image->width_ = int32_t(w);
        image->height_ = int32_t(h);
        image->sync_ = int32_t(sync);
        image->bpp_ = int32_t(bpp);
        image->xdpi_ = int32_t(xdpi);
        image->ydpi_ = int32_t(ydpi);
        image->pixels_ = static_cast<uint8_t*>(pixels);
        *out = image;
        return kRastoOK;
    } catch (const Failure&) {
        // The readers above throw a bad-operation code, but here the fault is in the description,
        // so it is reported as a bad argument.
        return kRastoBadArgument;
    }
}

// Yields rows only for an image that owns them; one wrapped around a caller's block gives an empty
// vector. The pointer is cleared because it referred to the rows just moved away, while size and
// depth stay readable.
std::vector<uint8_t> RastoImage::takeRows() {
    std::vector<uint8_t> rows = std::move(owned_);
    owned_.clear();
    pixels_ = nullptr;
    return rows;
}

// The image deletes itself, so the pointer must not be used afterwards.
void RastoImage::release() {
    ImageAccess::destroy(this);
}

int Rasto_ImageProcess(RastoImage* in, RastoImage** out, const char* operations, int flags) {
    if (out == nullptr)
        return kRastoBadArgument;
    *out = nullptr;
    if (in == nullptr || operations == nullptr || flags != 0)
        return kRastoBadArgument;
    const Json ops = Json::parse(operations, nullptr, false);
    if (ops.is_discarded())
        return kRastoBadOperation;
    try {
        Plane p;
        p.width = in->width();
        p.height = in->height();
        p.bpp = in->bitsPerPixel();
        p.sync = in->bytesPerRow();
        // Starts as a view, so a list whose first step makes new rows costs no extra copy.
        p.view = in->rows();
        Plane result = apply(std::move(p), ops);
        // Nothing changed the rows: the result is a copy of them.
        if (result.view) {
            // The result has to outlive the input, and the copy also packs the rows: 10 colour
            // pixels with a row length of 32 become 30 bytes.
            Plane copy = makePlane(result.width, result.height, result.bpp);
            for (int32_t y = 0; y < copy.height; ++y)
                std::memcpy(copy.row(y), std::as_const(result).row(y), size_t(copy.sync));
            result = std::move(copy);
        }
        RastoImage* image = ImageAccess::make();
        if (image == nullptr)
            return kRastoNoMemory;
        image->width_ = result.width;
        image->height_ = result.height;
        image->sync_ = result.sync;
        image->bpp_ = result.bpp;
        image->xdpi_ = in->xdpi();
        image->ydpi_ = in->ydpi();
        image->owned_ = std::move(result.px);
        // Taken after the move, so that it points into the vector the image now owns.
        image->pixels_ = image->owned_.data();
        *out = image;
        return kRastoOK;
    } catch (const Failure& f) {
        return f.code;
    } catch (const std::bad_alloc&) {
        return kRastoNoMemory;
    } catch (const Json::exception&) {
        return kRastoBadOperation;
    }
}

} // namespace rasto_turbo
