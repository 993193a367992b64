/*
 * Keeps page images of 1, 8 or 24 bits per pixel behind one base class that can convert, cut,
 * rescale and assemble them from bands. Create gives an image its own block and Set wraps the
 * caller's pixels; both go through makeOfDepth and adopt, and the destructor frees only an owned
 * block. Conversions and cuts hand the caller a new image to delete, or null when sizes are
 * refused or memory is short. The generic operations reach pixels through get, put and black,
 * which each format supplies. The free functions translate image descriptions, test bands and sort
 * edge points.
 */
#include "geometry/KdiIp/Img.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace {

// Lines are packed without padding: 10 pixels take 2 bytes at 1 bit, 10 at 8 bits and 30 at 24
// bits, in either colour layout.
int32_t defaultSync(int32_t width, int32_t bpp) {
    switch (bpp) {
    case 1:
        return static_cast<int32_t>((int64_t(width) + 7) / 8);
    case 8:
        return width;
    default:
        return static_cast<int32_t>(int64_t(width) * 3);
    }
}

bool knownDepth(int32_t bpp) {
    return bpp == 1 || bpp == 8 || bpp == 24;
}

// First black pixel met walking the rows (or the columns) from the first or
// the last one, each from its start.
bool firstBlack(CImg& image, bool rows, bool fromLast, unsigned char level, Kdi::tagPOINT& at) {
    const int32_t lines = rows ? image.height() : image.width();
    const int32_t length = rows ? image.width() : image.height();
    for (int32_t i = 0; i < lines; ++i) {
        const int32_t line = fromLast ? lines - 1 - i : i;
        for (int32_t j = 0; j < length; ++j) {
            const int32_t x = rows ? j : line, y = rows ? line : j;
            if (image.black(x, y, level)) {
                at = {x, y};
                return true;
            }
        }
    }
    return false;
}

} // namespace

CImg::~CImg() {
    // Pixels wrapped by Set belong to the caller and must survive this object.
    if (m_owner && m_pImg != nullptr)
        delete[] m_pImg;
}

// The object has no pixels yet; adopt must follow before it is used.
CImg* CImg::makeOfDepth(const tagIMGSET& set) {
    switch (set.bpp) {
    case 1:
        return new (std::nothrow) CBinaryImg;
    case 8:
        return new (std::nothrow) CGrayImg;
    case 24:
        if (set.pixelorder == 1)
            return new (std::nothrow) CColorImg2;
        return new (std::nothrow) CColorImg;
    default:
        return nullptr;
    }
}

// A sync of 0 asks for packed lines. If set.img is given, sync * height bytes are copied from it,
// so the source must have the same line length as the new image; if it is null, the pixels are
// left uninitialised and the caller has to fill them.
CImg* CImg::Create(tagIMGSET& set) {
    if (!knownDepth(set.bpp) || set.width < 0 || set.height < 0 || set.sync < 0)
        return nullptr;
    const int64_t sync = set.sync != 0 ? set.sync : int64_t(defaultSync(set.width, set.bpp));
    const int64_t bytes = sync * set.height;
    // Line length and block size must both fit 32 bits, which keeps later offsets within range.
    if (sync > std::numeric_limits<int32_t>::max() || bytes > int64_t(std::numeric_limits<int32_t>::max()))
        return nullptr;
    CImg* image = makeOfDepth(set);
    if (image == nullptr)
        return nullptr;
    auto* pixels = new (std::nothrow) unsigned char[static_cast<size_t>(bytes)];
    // The pixels are not adopted yet, so only the empty object has to be removed.
    if (pixels == nullptr) {
        delete image;
        return nullptr;
    }
    image->adopt(set, pixels, static_cast<int32_t>(sync), true);
    if (set.img != nullptr && bytes > 0)
        std::memcpy(pixels, set.img, static_cast<size_t>(bytes));
    return image;
}

// The image borrows set.img, which must outlive it. Unlike Create, a sync of 0 is refused here,
// because the layout of foreign pixels cannot be assumed.
CImg* CImg::Set(tagIMGSET& set) {
    if (set.img == nullptr || set.sync == 0 || !knownDepth(set.bpp))
        return nullptr;
    CImg* image = makeOfDepth(set);
    if (image != nullptr)
        image->adopt(set, set.img, set.sync, false);
    return image;
}

void CImg::adopt(const tagIMGSET& set, unsigned char* pixels, int32_t sync, bool owner) {
    m_pImg = pixels;
    m_width = set.width;
    m_height = set.height;
    m_sync = sync;
    m_xdpi = set.xdpi;
    m_ydpi = set.ydpi;
    m_bpp = set.bpp;
    m_owner = owner;
    // The append position starts at the first line, so bands added later overwrite the image from
    // the top.
    m_cursor = pixels;
    m_appended = 0;
}

// The copy owns its pixels even when this image only borrows them, and it keeps the line length,
// padding included.
CImg* CImg::clone() {
    tagIMGSET set{m_pImg, m_width, m_height, m_sync, m_xdpi, m_ydpi, m_bpp, pixelorder()};
    return Create(set);
}

int32_t CImg::imgset(tagIMGSET& set) {
    set = tagIMGSET{m_pImg, m_width, m_height, m_sync, m_xdpi, m_ydpi, m_bpp, 0};
    return m_sync;
}

// An owning image ignores the call: replacing its pointer would lose the block that the destructor
// has to free.
CImg* CImg::change_pImg(unsigned char* p) {
    if (!m_owner)
        m_pImg = p;
    return this;
}

// Same size and resolution at another depth, with packed lines, interleaved colour and pixels
// still to be filled.
CImg* CImg::createLike(int32_t bpp) const {
    tagIMGSET set{nullptr, m_width, m_height, 0, m_xdpi, m_ydpi, bpp, 0};
    return Create(set);
}

int32_t CImg::past(int32_t, int32_t, CImg*) {
    return kNotSupported;
}

// Brings the finer axis down to the coarser one by dropping pixels. At 300 by 600 dpi, 1000 lines
// become 500, and output line y is taken from line y * 600 / 300 = 2y. The caller gets a new image
// even when the resolutions already match.
CImg* CImg::rivise_resolution() {
    if (m_xdpi == m_ydpi)
        return clone();
    tagIMGSET set;
    imgset(set);
    const bool fewerLines = m_xdpi < m_ydpi;
    if (fewerLines) {
        set.ydpi = m_xdpi;
        set.height = static_cast<int32_t>(int64_t(m_height) * m_xdpi / m_ydpi);
    } else {
        set.xdpi = m_ydpi;
        set.width = static_cast<int32_t>(int64_t(m_width) * m_ydpi / m_xdpi);
    }
    // The record still points at this image's pixels with its line length,
    // which the new block must be able to hold.
    set.height = std::clamp(set.height, 0, m_height);
    CImg* out = Create(set);
    if (out == nullptr)
        return nullptr;
    for (int32_t y = 0; y < out->m_height; ++y) {
        const int32_t sy = fewerLines ? static_cast<int32_t>(int64_t(y) * m_ydpi / m_xdpi) : y;
        for (int32_t x = 0; x < out->m_width; ++x) {
            const int32_t sx = fewerLines ? x : static_cast<int32_t>(int64_t(x) * m_xdpi / m_ydpi);
            out->put(x, y, get(sx, sy));
        }
    }
    return out;
}

// Row numbers grow towards top here: black rows 10 to 20 give bottom = 10 and top = 20. pts needs
// room for four points, in the order left, top, right, bottom. A side without a black pixel keeps
// its start value and its point is not written, so a blank image returns top = -1 and bottom =
// height.
int32_t CImg::rect(Kdi::tagRECT& r, Kdi::tagPOINT* pts) {
    constexpr unsigned char kBlackLevel = 128;
    r.top = -1;
    r.left = m_width;
    r.right = -1;
    r.bottom = m_height;
    Kdi::tagPOINT p{};
    // Lowest row with a black pixel.
    if (firstBlack(*this, true, true, kBlackLevel, p)) {
        r.top = p.y;
        pts[1] = p;
    }
    if (firstBlack(*this, false, false, kBlackLevel, p)) {
        r.left = p.x;
        pts[0] = p;
    }
    if (firstBlack(*this, false, true, kBlackLevel, p)) {
        r.right = p.x;
        pts[2] = p;
    }
    if (firstBlack(*this, true, false, kBlackLevel, p)) {
        r.bottom = p.y;
        pts[3] = p;
    }
    return 0;
}

CImg* CImg::cutout(int32_t x, int32_t y, int32_t w, int32_t h) {
    // A rectangle that reaches outside is refused, not clipped; the 64-bit sums keep x + w and y +
    // h from overflowing.
    if (x < 0 || y < 0 || w < 0 || h < 0 || int64_t(x) + w > m_width || int64_t(y) + h > m_height)
        return nullptr;
    // Same class and line layout, pixel by pixel, so every format is cut out
    // at its origin.
    tagIMGSET set{nullptr, w, h, 0, m_xdpi, m_ydpi, m_bpp, pixelorder()};
    if (pixelorder() == 1)
        set.sync = static_cast<int32_t>(int64_t(w) * 3);
    CImg* out = Create(set);
    if (out == nullptr)
        return nullptr;
    for (int32_t j = 0; j < h; ++j)
        for (int32_t i = 0; i < w; ++i)
            out->put(i, j, get(x + i, y + j));
    return out;
}

// Faster cut for formats whose pixels are whole, contiguous bytes. It cannot serve 1-bit images,
// where x may fall inside a byte, or planar ones, where a pixel's samples lie apart.
CImg* CImg::cutoutBytes(int32_t x, int32_t y, int32_t w, int32_t h, int32_t bytesPerPixel) {
    if (x < 0 || y < 0 || w < 0 || h < 0 || int64_t(x) + w > m_width || int64_t(y) + h > m_height)
        return nullptr;
    tagIMGSET set{nullptr, w, h, 0, m_xdpi, m_ydpi, m_bpp, 0};
    CImg* out = Create(set);
    if (out == nullptr)
        return nullptr;
    const size_t bytes = size_t(w) * bytesPerPixel;
    for (int32_t j = 0; j < h; ++j)
        std::memcpy(out->line(j), line(y + j) + int64_t(x) * bytesPerPixel, bytes);
    return out;
}

// Inverts whole lines including their padding, directly in the block, so a borrowed buffer changes
// for its owner too. A second call restores it.
void CImg::revers() {
    const int64_t n = int64_t(m_sync) * m_height;
    for (int64_t i = 0; i < n; ++i)
        m_pImg[i] = static_cast<unsigned char>(~m_pImg[i]);
}

// Takes over converted and deletes it, so callers pass a fresh copy and not their own band.
void CImg::appendLines(CImg* converted) {
    if (converted == nullptr)
        return;
    // Surplus lines are dropped. A page of 100 lines fed with bands of 40 copies 40, 40 and 20;
    // m_appended is then 120, and a further band gives a negative n that copies nothing.
    const int32_t n = std::min(converted->m_height, m_height - m_appended);
    // The two images may pad their lines differently; the shorter length stays inside both blocks.
    const size_t bytes = static_cast<size_t>(std::min(converted->m_sync, m_sync));
    const unsigned char* src = converted->m_pImg;
    for (int32_t i = 0; i < n; ++i) {
        std::memcpy(m_cursor, src, bytes);
        m_cursor += m_sync;
        src += converted->m_sync;
    }
    m_appended += converted->m_height;
    delete converted;
}

// 1 bit

void CBinaryImg::put(int32_t x, int32_t y, uint32_t value) {
    if (!inside(x, y))
        return;
    unsigned char& b = line(y)[x / 8];
    // The leftmost pixel is the highest bit: x = 10 is byte 1 with mask 0x20. A value other than 0
    // sets the bit.
    const auto mask = static_cast<unsigned char>(0x80 >> (x % 8));
    b = static_cast<unsigned char>(value != 0 ? b | mask : b & ~mask);
}

uint32_t CBinaryImg::get(int32_t x, int32_t y) {
    if (!inside(x, y))
        return 0;
    return (line(y)[x / 8] >> (7 - x % 8)) & 1u;
}

// The threshold does not matter, as the pixels are already black or white.
CImg* CBinaryImg::binary(unsigned char) {
    return clone();
}

bool CBinaryImg::black(int32_t x, int32_t y, unsigned char) {
    return get(x, y) != 0;
}

// 8 bit

void CGrayImg::put(int32_t x, int32_t y, uint32_t value) {
    if (inside(x, y))
        line(y)[x] = static_cast<unsigned char>(value);
}

uint32_t CGrayImg::get(int32_t x, int32_t y) {
    return inside(x, y) ? line(y)[x] : 0u;
}

CImg* CGrayImg::color() {
    CImg* out = createLike(24);
    if (out == nullptr)
        return nullptr;
    for (int32_t y = 0; y < m_height; ++y) {
        const unsigned char* s = line(y);
        unsigned char* d = out->line(y);
        for (int32_t x = 0; x < m_width; ++x)
            d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = s[x];
    }
    return out;
}

// get answers 0 outside the image, which would count as black, so the position is tested first.
bool CGrayImg::black(int32_t x, int32_t y, unsigned char threshold) {
    return inside(x, y) && get(x, y) < threshold;
}

CImg* CGrayImg::cutout(int32_t x, int32_t y, int32_t w, int32_t h) {
    return cutoutBytes(x, y, w, h, 1);
}

// The band stays with the caller; only its gray copy is handed to appendLines.
void CGrayImg::add(CImg* band) {
    if (band != nullptr)
        appendLines(band->gray());
}

// 24 bit, interleaved

void CColorImg::put(int32_t x, int32_t y, uint32_t value) {
    if (!inside(x, y))
        return;
    // The first sample goes to the low byte of value: 0x030201 is stored as 1, 2, 3.
    unsigned char* p = line(y) + 3 * int64_t(x);
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
    p[2] = static_cast<unsigned char>(value >> 16);
}

uint32_t CColorImg::get(int32_t x, int32_t y) {
    if (!inside(x, y))
        return 0;
    const unsigned char* p = line(y) + 3 * int64_t(x);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}

// Dark pixels become 1, matching CBinaryImg, where a set bit is black.
CImg* CColorImg::binary(unsigned char threshold) {
    CImg* out = createLike(1);
    if (out == nullptr)
        return nullptr;
    for (int32_t y = 0; y < m_height; ++y)
        for (int32_t x = 0; x < m_width; ++x)
            out->put(x, y, middle(x, y) < threshold ? 1u : 0u);
    return out;
}

// Uses the same middle() value as binary and black, so a threshold on the gray copy picks the same
// pixels as on the colour image.
CImg* CColorImg::gray() {
    CImg* out = createLike(8);
    if (out == nullptr)
        return nullptr;
    for (int32_t y = 0; y < m_height; ++y) {
        unsigned char* d = out->line(y);
        for (int32_t x = 0; x < m_width; ++x)
            d[x] = middle(x, y);
    }
    return out;
}

CImg* CColorImg::color() {
    return clone();
}

bool CColorImg::black(int32_t x, int32_t y, unsigned char threshold) {
    return inside(x, y) && middle(x, y) < threshold;
}

CImg* CColorImg::cutout(int32_t x, int32_t y, int32_t w, int32_t h) {
    // A planar pixel is spread over three planes, so it has to be cut through get and put.
    if (pixelorder() == 1)
        return CImg::cutout(x, y, w, h);
    return cutoutBytes(x, y, w, h, 3);
}

void CColorImg::add(CImg* band) {
    if (band != nullptr)
        appendLines(band->color());
}

// 24 bit, line-planar

void CColorImg2::put(int32_t x, int32_t y, uint32_t value) {
    if (!inside(x, y))
        return;
    // The samples lie plane() bytes apart, but value is packed as in CColorImg, so a get from one
    // layout can be put into the other.
    unsigned char* p = line(y);
    p[x] = static_cast<unsigned char>(value);
    p[plane() + x] = static_cast<unsigned char>(value >> 8);
    p[2 * plane() + x] = static_cast<unsigned char>(value >> 16);
}

uint32_t CColorImg2::get(int32_t x, int32_t y) {
    if (!inside(x, y))
        return 0;
    const unsigned char* p = line(y);
    return uint32_t(p[x]) | uint32_t(p[plane() + x]) << 8 | uint32_t(p[2 * plane() + x]) << 16;
}

// createLike makes an interleaved image, so this changes the layout where CColorImg::color only
// copies.
CImg* CColorImg2::color() {
    CImg* out = createLike(24);
    if (out == nullptr)
        return nullptr;
    for (int32_t y = 0; y < m_height; ++y)
        for (int32_t x = 0; x < m_width; ++x)
            out->put(x, y, get(x, y));
    return out;
}

// Free functions

void Convert_KDIIMAGEINFOtoIMGSET(tagKDIIMAGEINFO* info, CImg::tagIMGSET& set) {
    // A null description leaves set as it was.
    if (info == nullptr)
        return;
    set.img = info->pImg;
    set.width = info->lWidth;
    set.height = info->lHeight;
    set.sync = info->lSync;
    set.xdpi = info->lXResolution;
    set.ydpi = info->lYResolution;
    set.bpp = info->lBps * info->lSpp;
    if (info->ulRGBOrder == 1) {
        set.pixelorder = 1;
        // lSync counts one plane, while a set's line covers all of them: 2480 bytes with 3 samples
        // become 7440.
        set.sync = info->lSync * info->lSpp;
    } else {
        set.pixelorder = 0;
    }
}

// A null description gives a zeroed set, which both Create and Set refuse.
CImg::tagIMGSET ImgSetOf(tagKDIIMAGEINFO* info) {
    CImg::tagIMGSET set{};
    Convert_KDIIMAGEINFOtoIMGSET(info, set);
    return set;
}

// Compares the first line only: true when its pixels all equal the first one.
bool is_artful_image_gray(CImg::tagIMGSET& set) {
    const unsigned char* p = set.img;
    return std::all_of(p, p + std::max(set.width, 0), [&](unsigned char v) { return v == p[0]; });
}

bool is_artful_image_color(CImg::tagIMGSET& set) {
    const unsigned char* p = set.img;
    if (set.pixelorder == 0) {
        for (int32_t x = 1; x < set.width; ++x)
            if (std::memcmp(p + 3 * int64_t(x), p, 3) != 0)
                return false;
        return true;
    }
    // Each plane is compared with its own first sample, so an even line of any colour passes.
    const int32_t plane = set.sync / 3;
    for (int32_t c = 0; c < 3; ++c) {
        const unsigned char* q = p + int64_t(c) * plane;
        for (int32_t x = 1; x < set.width; ++x)
            if (q[x] != q[0])
                return false;
    }
    return true;
}

// Tests for a missing line before the helpers read its first pixel; 1-bit images answer false.
bool is_artful_image(CImg::tagIMGSET& set) {
    if (set.img == nullptr || set.width <= 0)
        return false;
    if (set.bpp == 8)
        return is_artful_image_gray(set);
    if (set.bpp == 24)
        return is_artful_image_color(set);
    return false;
}

// Edge points

void get_sep_xvec_ex(const int32_t* values, const std::vector<int32_t>& xs, std::vector<int32_t> parts[2],
                     bool upperSide) {
    if (xs.empty())
        return;
    const auto beyond = [&](int32_t a, int32_t b) {
        return upperSide ? values[a] < values[b] : values[a] > values[b];
    };
    // The strict comparison keeps the outermost of equal extremes, seen from the left here and
    // from the right below.
    size_t first = 0;
    for (size_t i = 1; i < xs.size(); ++i)
        if (beyond(xs[i], xs[first]))
            first = i;
    size_t last = xs.size() - 1;
    for (size_t i = xs.size() - 1; i-- > 0;)
        if (beyond(xs[i], xs[last]))
            last = i;
    parts[0].insert(parts[0].end(), xs.begin(), xs.begin() + static_cast<std::ptrdiff_t>(first) + 1);
    for (size_t i = xs.size(); i-- > last;)
        parts[1].push_back(xs[i]);
}

void get_sep_xvec(const int32_t* values, const std::vector<int32_t>& xs, std::vector<int32_t> parts[2]) {
    get_sep_xvec_ex(values, xs, parts, true);
}

// Turns neighbouring positions into step sizes: positions 10 and 14 with values 7 and 5 give {4,
// 2}. Signs are dropped, so lists running inwards from the right work too, and fewer than two
// positions add nothing.
void get_pvec(const int32_t* values, const std::vector<int32_t>& xs, std::vector<Kdi::tagPOINT>& vecs) {
    for (size_t i = 1; i < xs.size(); ++i) {
        const int32_t a = xs[i - 1], b = xs[i];
        vecs.push_back({std::abs(b - a), std::abs(values[b] - values[a])});
    }
}

// The result is a view into the band's pixels, not a copy.
CImg::tagIMGSET middle_sample_line(const CImg::tagIMGSET& band) {
    CImg::tagIMGSET line = band;
    line.height = 1;
    if (band.img == nullptr || band.bpp != 24)
        return line;
    if (band.pixelorder == 1) {
        // With sync 300 the second plane begins at byte 100 and reads as an 8-bit line. In the
        // interleaved case below bpp stays 24, so a reader steps 3 bytes from one middle sample to
        // the next.
        line.img += band.sync / 3;
        line.bpp = 8;
    } else {
        line.img += 1;
    }
    return line;
}

// An empty band fits without pixels, but its width, depth and layout must still match the page.
bool band_fits_page(const CImg::tagIMGSET& band, const CImg::tagIMGSET& page) {
    const auto planar = [](const CImg::tagIMGSET& s) { return s.bpp == 24 && s.pixelorder == 1; };
    const int64_t lineBytes = band.bpp == 24 ? int64_t(band.width) * 3 : band.width;
    return band.width == page.width && band.bpp == page.bpp && planar(band) == planar(page) &&
           band.height >= 0 && (band.height == 0 || (band.img != nullptr && band.sync >= lineBytes));
}
