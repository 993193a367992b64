#include "filters/ResolutionConvertNormal.h"

#include "filters/Bicubic.h"
#include "filters/KdiIp/SpreadCount.h"
#include "filters/ResolutionHalving.h"
#include "filters/StagePixels.h"
#include "frame/Img.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Kdi::Rasto {
namespace {

// 256 * destination / source width of a two-to-three stretch.
constexpr int32_t kTwoThirdsLow = 170;
constexpr int32_t kTwoThirdsHigh = 171;
// Largest divisor for which (sum * ceil(2^32 / c)) >> 32 equals sum / c for
// every sum of c samples (needs 255 * c * c < 2^32).
constexpr uint32_t kMaxReciprocalDivisor = 4096;

// One output pixel of a reduction: `count` source pixels from `start`, or,
// in an expansion, one source pixel written `repeat` times.
struct XGroup {
    int32_t start;
    int32_t count;
    int32_t repeat;
};

std::vector<XGroup> groupsOf(const std::vector<int32_t>& table) {
    std::vector<XGroup> groups;
    int32_t start = 0;
    for (int32_t x = 0; x < int32_t(table.size()); ++x) {
        if (table[x] == 0)
            continue;
        const int32_t count = x - start + 1;
        groups.push_back({start, count, count > 1 ? 1 : table[x]});
        start = x + 1;
    }
    return groups;
}

// Divides by c exactly through a multiplication.
struct Divider {
    explicit Divider(uint32_t c)
        : c(c), r(c <= kMaxReciprocalDivisor ? ((uint64_t(1) << 32) + c - 1) / c : 0) {}
    uint64_t operator()(uint64_t s) const { return r != 0 ? (s * r) >> 32 : s / c; }
    uint64_t c;
    uint64_t r;
};

// (s * ceil(2^16 / c)) >> 16 equals s / c for every sum of c samples when
// c is at most 16 (255 * c * c < 2^16), in 32-bit arithmetic.
constexpr uint32_t kMaxShortDivisor = 16;

// Writes one output line from the column sums of `lines` source lines.
template <int Spp, class Sum>
void writeReducedLine(unsigned char* out, int32_t outWidth, const Sum* sum, const std::vector<XGroup>& groups,
                      uint32_t lines) {
    int32_t o = 0;
    for (const XGroup& g : groups) {
        const Sum* s = sum + int64_t(g.start) * Spp;
        const Divider div{uint32_t(g.count) * lines};
        // A group of a few thousand pixels over as many lines passes 32 bits.
        uint64_t acc[Spp] = {};
        for (int32_t i = 0; i < g.count; ++i)
            for (int c = 0; c < Spp; ++c)
                acc[c] += s[i * Spp + c];
        for (int32_t r = 0; r < g.repeat && o < outWidth; ++r, ++o)
            for (int c = 0; c < Spp; ++c)
                out[int64_t(o) * Spp + c] = static_cast<unsigned char>(div(acc[c]));
    }
}

// Faster form of the common two- and three-fold reductions: a shift for a
// power-of-two count, else a 16-bit reciprocal.
template <int Spp, int N, class Sum, bool Shift>
void uniformLine(unsigned char* out, int32_t outWidth, const Sum* sum, uint32_t factor) {
    const int32_t n = outWidth * Spp;
    for (int32_t o = 0; o < n; o += Spp) {
        const Sum* s = sum + o * N;
        for (int c = 0; c < Spp; ++c) {
            uint32_t acc = 0;
            for (int i = 0; i < N; ++i)
                acc += s[i * Spp + c];
            out[o + c] = static_cast<unsigned char>(Shift ? acc >> factor : (acc * factor) >> 16);
        }
    }
}

template <int Spp, int N, class Sum>
void writeUniformLine(unsigned char* out, int32_t outWidth, const Sum* sum, const std::vector<XGroup>& groups,
                      uint32_t lines) {
    // Both fast forms sum in 32 bits, which small groups cannot overflow.
    const uint32_t c = uint32_t(N) * lines;
    if (c > kMaxShortDivisor)
        writeReducedLine<Spp>(out, outWidth, sum, groups, lines);
    else if ((c & (c - 1)) == 0)
        uniformLine<Spp, N, Sum, true>(out, outWidth, sum, uint32_t(__builtin_ctz(c)));
    else
        uniformLine<Spp, N, Sum, false>(out, outWidth, sum, ((1u << 16) + c - 1) / c);
}

int32_t uniformGroup(const std::vector<XGroup>& groups, int32_t outWidth) {
    if (groups.empty() || int32_t(groups.size()) != outWidth)
        return 0;
    const int32_t n = groups[0].count;
    for (size_t i = 0; i < groups.size(); ++i)
        if (groups[i].count != n || groups[i].start != int32_t(i) * n || groups[i].repeat != 1)
            return 0;
    return n;
}

template <int Spp, class Sum>
void reduceLine(unsigned char* out, int32_t outWidth, const Sum* sum, const std::vector<XGroup>& groups,
                int32_t uniform, uint32_t lines) {
    if (uniform == 2)
        writeUniformLine<Spp, 2>(out, outWidth, sum, groups, lines);
    else if (uniform == 3)
        writeUniformLine<Spp, 3>(out, outWidth, sum, groups, lines);
    else
        writeReducedLine<Spp>(out, outWidth, sum, groups, lines);
}

// Vertical reduction: column sums of each group of lines, then one output
// line from them. Sum is 16-bit when no group can overflow it.
template <class Sum, class Output>
void reduceLines(const Kdi::tagIMAGEINFO& in, int32_t spp, const std::vector<int32_t>& yTable,
                 const std::vector<XGroup>& groups, int32_t outWidth, Sum* sum, Output& out) {
    const int32_t uniform = uniformGroup(groups, outWidth);
    const size_t n = size_t(groups.empty() ? 0 : groups.back().start + groups.back().count) * spp;
    const bool halving = uniform == 2 && spp == 3;
    uint32_t lines = 0;
    for (int32_t y = 0; y < in.lHeight; ++y) {
        const unsigned char* src = in.pImg + int64_t(y) * in.lSync;
        if (halving && lines == 0 && yTable[y] == 0 && y + 1 < in.lHeight && yTable[y + 1] != 0) {
            if (unsigned char* dst = out.next())
                halveColourRows(dst, src, src + in.lSync, outWidth);
            ++y;
            continue;
        }
        if (lines == 0)
            for (size_t i = 0; i < n; ++i)
                sum[i] = src[i];
        else
            for (size_t i = 0; i < n; ++i)
                sum[i] = Sum(sum[i] + src[i]);
        ++lines;
        if (yTable[y] == 0)
            continue;
        if (unsigned char* dst = out.next()) {
            if (spp == 3)
                reduceLine<3>(dst, outWidth, sum, groups, uniform, lines);
            else
                reduceLine<1>(dst, outWidth, sum, groups, uniform, lines);
        }
        lines = 0;
    }
}

// Most lines one output line of a reduction is made from.
int32_t largestGroup(const std::vector<int32_t>& table) {
    int32_t largest = 0, run = 0;
    for (int32_t e : table) {
        ++run;
        if (e != 0) {
            largest = std::max(largest, run);
            run = 0;
        }
    }
    return std::max(largest, run);
}

// The output image of a conversion, filled line by line: a new image, or
// the page's own block when every output line lands on source lines
// already read.
struct OutputPage {
    CImg img;
    bool inPlace = false;
    unsigned char* base = nullptr;
    int32_t width = 0, sync = 0, height = 0, xres = 0, yres = 0;
    int32_t written = 0;
    unsigned char* next() { return written < height ? base + int64_t(written++) * sync : nullptr; }
};

int makeOutput(OutputPage& out, const Kdi::tagIMAGEINFO& in, int32_t width, int32_t height, int32_t xres,
               int32_t yres, bool inPlace) {
    out = {};
    out.width = width;
    out.sync = CImg::calcMinSync(width, in.lBps, in.lSpp, 0);
    out.height = height;
    out.xres = xres;
    out.yres = yres;
    if (out.sync <= 0 || height <= 0)
        return kIPBadParameter;
    // Output line j ends at (j + 1) * sync, and is written once source line
    // j at least has been read; it never reaches an unread line when the
    // output lines are no longer than the source lines.
    if (inPlace && out.sync <= in.lSync && height <= in.lHeight) {
        out.inPlace = true;
        out.base = in.pImg;
        return kIPDone;
    }
    if (!out.img.createImg(width, height, out.sync, in.lBps, in.lSpp, 0, xres, yres))
        return kIPBadParameter;
    if (out.img.isNull())
        return kIPOutOfMemory;
    out.base = static_cast<Kdi::tagIMAGEINFO*>(out.img)->pImg;
    return kIPDone;
}

void finishOutput(OutputPage& out, CImg& image) {
    Kdi::tagIMAGEINFO& info = *static_cast<Kdi::tagIMAGEINFO*>(out.inPlace ? image : out.img);
    info.lWidth = out.width;
    info.lHeight = out.written;
    info.lSync = out.sync;
    info.tImageSize = uint32_t(out.written) * uint32_t(out.sync);
    info.ulRGBOrder = 0;
    info.lXResolution = out.xres;
    info.lYResolution = out.yres;
    if (!out.inPlace)
        image.attachImg(out.img);
}

} // namespace

void makeSpreadCountTable(int32_t* table, int32_t from, int32_t to) {
    fillSpreadCounts(table, from, to);
}

CResolutionConvertNormal::CResolutionConvertNormal() = default;
CResolutionConvertNormal::~CResolutionConvertNormal() = default;

int CResolutionConvertNormal::setMode(int32_t bits, int32_t samples) {
    if (bits == 8 && samples == 3)
        m_mode = kResolutionModeColor;
    else if (bits == 8 && samples == 1)
        m_mode = kResolutionModeGray;
    else if (bits == 1 && samples == 1)
        m_mode = kResolutionModeBinary;
    else
        return 0;
    return 1;
}

int CResolutionConvertNormal::setInfo(CImg& image, void* info) {
    // Nothing of an earlier page may outlive a refused record: the
    // conversion runs only with a stretcher and tables made for this one.
    auto refuse = [this] {
        m_mode = -1;
        m_stretch.reset();
        m_xRatio = m_yRatio = {};
        return kIPBadParameter;
    };
    const auto* record = static_cast<const tagRESOLUTIONCONVERTINFO*>(info);
    if (record == nullptr || record->ulSize != kResolutionConvertInfoSize)
        return refuse();
    m_info = *record;
    const Kdi::tagIMAGEINFO& page = *static_cast<Kdi::tagIMAGEINFO*>(image);
    if (setMode(page.lBps, page.lSpp) == 0)
        return refuse();
    try {
        if (!setXRatio(m_info.lOutWidth, m_info.lInWidth) || !setYRatio(m_info.lOutHeight, m_info.lInHeight))
            return refuse();
    } catch (const std::bad_alloc&) {
        return refuse();
    }
    return kIPDone;
}

bool CResolutionConvertNormal::setXRatio(int32_t dstWidth, int32_t srcWidth) {
    m_stretch.reset();
    if (dstWidth <= 0 || srcWidth <= 0)
        return false;
    m_xRatio = {dstWidth, srcWidth};
    m_xTable.assign(size_t(srcWidth), 0);
    makeSpreadCountTable(m_xTable.data(), dstWidth, srcWidth);
    m_sum.assign(size_t(srcWidth) * samples(), 0);
    const int64_t ratio = int64_t(256) * dstWidth / srcWidth;
    const bool twoThirds = ratio == kTwoThirdsLow || ratio == kTwoThirdsHigh;
    if (twoThirds && m_mode == kResolutionModeGray)
        m_stretch = std::make_unique<CStretchFix2_3Data>();
    else if (twoThirds && m_mode == kResolutionModeColor)
        m_stretch = std::make_unique<CStretchFix2_3RGBData>();
    else if (m_mode == kResolutionModeGray)
        m_stretch = std::make_unique<CStretchData>();
    else if (m_mode == kResolutionModeColor)
        m_stretch = std::make_unique<CStretchRGBData>();
    else
        m_stretch = std::make_unique<CStretchBinData>();
    return true;
}

bool CResolutionConvertNormal::setYRatio(int32_t dstHeight, int32_t srcHeight) {
    if (dstHeight <= 0 || srcHeight <= 0)
        return false;
    m_yRatio = {dstHeight, srcHeight};
    m_yTable.assign(size_t(srcHeight), 0);
    makeSpreadCountTable(m_yTable.data(), dstHeight, srcHeight);
    return true;
}

int CResolutionConvertNormal::checkPage(const Kdi::tagIMAGEINFO& info, bool& skip) const {
    skip = false;
    if (info.lBps != 8 || (info.lSpp == 3 && info.ulRGBOrder != 0) || info.ulRGBOrder > 1)
        return kIPBadParameter;
    if (!m_stretch)
        return kIPBadParameter;
    if (info.lXResolution == m_info.lOutXResolution && info.lYResolution == m_info.lOutYResolution) {
        skip = true;
        return kIPDone;
    }
    // The tables were made for the record's input size; a page of another
    // layout or size would walk past them.
    if (info.lSpp != samples() || info.lWidth != m_xRatio[1] || info.lHeight != m_yRatio[1] ||
        !rowsFit(info, int64_t(info.lWidth) * info.lSpp) || info.pImg == nullptr)
        return kIPBadParameter;
    return kIPDone;
}

int CResolutionConvertNormal::IP(CImg& image) {
    // Cubic when the page at least doubles in height: a 1.5-fold expansion
    // (200 to 300 dpi) stays plain, 150 to 300 dpi is cubic.
    if (int64_t(m_yRatio[0]) >= 2 * int64_t(m_yRatio[1]) && m_yRatio[1] > 0)
        return ResolutionConvertBicubic(image);
    return ResolutionConvertNormal(image);
}

template <class Body> int CResolutionConvertNormal::convertPage(CImg& image, Body&& body) {
    const Kdi::tagIMAGEINFO& in = *static_cast<Kdi::tagIMAGEINFO*>(image);
    if (hasNoPixels(in))
        return kIPDone;
    bool skip = false;
    if (const int r = checkPage(in, skip); r != kIPDone || skip)
        return r;
    try {
        return body(in);
    } catch (const std::bad_alloc&) {
        return kIPOutOfMemory;
    }
}

int CResolutionConvertNormal::ResolutionConvertNormal(CImg& image) {
    return convertPage(image, [&](const Kdi::tagIMAGEINFO& in) {
        OutputPage out;
        const bool reduction = m_yRatio[0] < m_yRatio[1];
        if (const int r = makeOutput(out, in, m_info.lOutWidth, m_info.lOutHeight, m_info.lOutXResolution,
                                     m_info.lOutYResolution, reduction);
            r != kIPDone)
            return r;
        const int32_t spp = samples();
        const int32_t dstWidth = m_xRatio[0], srcWidth = m_xRatio[1];
        if (reduction) {
            const std::vector<XGroup> groups = groupsOf(m_xTable);
            // 16-bit sums hold up to 257 lines of 8-bit samples.
            if (int64_t(largestGroup(m_yTable)) * 255 <= 0xFFFF) {
                m_sum16.resize(m_sum.size());
                reduceLines(in, spp, m_yTable, groups, dstWidth, m_sum16.data(), out);
            } else {
                reduceLines(in, spp, m_yTable, groups, dstWidth, m_sum.data(), out);
            }
        } else {
            for (int32_t y = 0; y < in.lHeight; ++y) {
                const int32_t e = m_yTable[y];
                if (e == 0)
                    continue;
                unsigned char* dst = out.next();
                if (dst == nullptr)
                    break;
                if (m_stretch->StretchDataProc(dst, dstWidth, in.pImg + int64_t(y) * in.lSync, srcWidth,
                                               m_xTable.data()) != 0)
                    return kIPBadParameter;
                for (int32_t r = 1; r < e; ++r)
                    if (unsigned char* copy = out.next())
                        std::memcpy(copy, dst, size_t(out.sync));
            }
        }
        finishOutput(out, image);
        return kIPDone;
    });
}

int CResolutionConvertNormal::ResolutionConvertBicubic(CImg& image) {
    return convertPage(image, [&](const Kdi::tagIMAGEINFO& in) {
        OutputPage out;
        const int32_t dstWidth = m_xRatio[0], srcWidth = m_xRatio[1];
        const int32_t dstHeight = m_yRatio[0], srcHeight = m_yRatio[1];
        if (const int r = makeOutput(out, in, dstWidth, dstHeight, m_info.lOutXResolution,
                                     m_info.lOutYResolution, false);
            r != kIPDone)
            return r;
        // Widening lines are interpolated, narrowing ones averaged.
        std::unique_ptr<CStretchDataCore> widen;
        if (dstWidth > srcWidth) {
            if (samples() == 3)
                widen = std::make_unique<CStretchLinearRGBData>();
            else
                widen = std::make_unique<CStretchLinearData>();
        }
        CStretchDataCore& stretch = widen ? *widen : *m_stretch;
        const int32_t length = out.sync;
        std::vector<unsigned char> line(size_t(length) + 1);
        CBicubic cubic(length);
        auto feedTo = [&](int32_t last) {
            while (cubic.linesIn() <= last && cubic.linesIn() < srcHeight) {
                const int32_t y = cubic.linesIn();
                if (stretch.StretchDataProc(line.data(), dstWidth, in.pImg + int64_t(y) * in.lSync, srcWidth,
                                            m_xTable.data()) != 0)
                    return false;
                cubic.InputOneLine(line.data());
            }
            return true;
        };
        for (int32_t k = 0; k < dstHeight; ++k) {
            const int64_t p = int64_t(k) * CBicubic::nFixParam_Bicubic * srcHeight / dstHeight;
            const int32_t i = static_cast<int32_t>(p / CBicubic::nFixParam_Bicubic);
            if (!feedTo(i + 2))
                return kIPBadParameter;
            cubic.OutputOneLine(out.next(), i, static_cast<int32_t>(p % CBicubic::nFixParam_Bicubic));
        }
        finishOutput(out, image);
        return kIPDone;
    });
}

} // namespace Kdi::Rasto
