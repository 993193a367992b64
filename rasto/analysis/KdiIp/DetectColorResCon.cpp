/*
 * Averages 24-bit lines into a smaller image and can repair colour fringes on the way in. A plain
 * reducer passes lines straight to addLine; a windowed one feeds them to a line window, which
 * calls addLine once a line is the middle one. Call init first, then option_init where there is a
 * window, then image for the bands from top to bottom, and getResultImage last. Box sums, window
 * lines and counters live on between bands, so the cuts between bands leave the result unchanged.
 */
#include "analysis/KdiIp/DetectColorResCon.h"

#include "analysis/KdiIp/AnalysisPage.h"
#include "filters/KdiIp/ReduceMoireFilter.h"

#include <cstring>

using namespace Kdi::Rasto::Analysis;
using DetectColorFunc::IsColorPixel;

namespace {

constexpr int kNoMemory = -2;
constexpr int32_t kDefaultWindow = 5;
constexpr uint8_t kDefaultDark = 50;

bool isDark(const uint8_t* p, uint8_t level) {
    return p[0] < level && p[1] < level && p[2] < level;
}

// Warm: red over green over blue, clearly so; cool the other way round.
// Levels are taken in steps of 8.
uint8_t pairClass(int r, int g, int b) {
    // s is about a tenth of the brighter end, so brighter pixels need a wider spread: for red 200
    // it is 19, so blue 176 makes the pixel warm while blue 184 leaves it neutral.
    const auto s = [](int v) { return (v * 102) >> 10; };
    if (r >= g && g >= b && r > 32 && r - b > s(r))
        return 1;
    if (r <= g && g <= b && b > 32 && b - r > s(b))
        return 2;
    return 0;
}

uint8_t classOf(const std::vector<uint8_t>& table, const uint8_t* p) {
    return table[size_t(p[0] / 8) * 1024 + size_t(p[1] / 8) * 32 + size_t(p[2] / 8)];
}

// Each channel keeps half of itself and takes a quarter of each other one, which cuts the
// differences between channels to a quarter: (200, 100, 40) becomes (135, 110, 95).
void desaturate(uint8_t* p) {
    const int r = p[0], g = p[1], b = p[2];
    p[0] = uint8_t((2 * r + g + b) >> 2);
    p[1] = uint8_t((r + 2 * g + b) >> 2);
    p[2] = uint8_t((r + g + 2 * b) >> 2);
}

} // namespace

// The table is kept as a pointer and has to outlive the window. The line count comes out odd so
// that there is one middle line: 0 gives 5, 3 gives 7, a negative value 1. Call it before the
// first feed, which sizes the ring from m_window.
void CStoreLine::option_init(const uint8_t* table, int32_t window, uint8_t darkLevel, uint32_t fillColor) {
    m_table = table;
    m_window = window == 0 ? kDefaultWindow : 2 * std::clamp(window, 0, 1024) + 1;
    m_dark = darkLevel == 0 ? kDefaultDark : darkLevel;
    m_fill[0] = uint8_t(fillColor);
    m_fill[1] = uint8_t(fillColor >> 8);
    m_fill[2] = uint8_t(fillColor >> 16);
}

void CStoreLine::push(const uint8_t* line) {
    std::memcpy(lineAt(m_held), line, m_lineBytes);
    ++m_held;
}

bool CStoreLine::feed(const tagKDIIMAGEINFO& band, CKdiResCon& out) {
    if (band.lHeight <= 0)
        return true;
    if (!m_ring.empty() && band.lWidth != m_width)
        return false;
    if (m_ring.empty()) {
        m_width = band.lWidth;
        m_lineBytes = size_t(m_width) * 3;
        if (!tryAssign(m_ring, m_lineBytes * size_t(m_window), uint8_t{0}) ||
            !tryAssign(m_out, m_lineBytes, uint8_t{0})) {
            m_ring.clear();
            return false;
        }
    }
    for (int32_t y = 0; y < band.lHeight; ++y) {
        const uint8_t* line = lineOf(band, y);
        if (!m_primed) {
            for (int32_t i = 0; i < m_window / 2; ++i)
                push(line);
            m_primed = true;
        }
        push(line);
        if (m_held == m_window) {
            calc();
            out.addLine(m_out.data());
            m_first = (m_first + 1) % m_window;
            --m_held;
        }
    }
    return true;
}

void CStoreLine::calc() {
    const uint8_t* first = lineAt(0);
    const uint8_t* last = lineAt(m_window - 1);
    // Painting goes to a copy, so the ring keeps the unpainted line for the darkness tests of
    // later windows.
    std::memcpy(m_out.data(), lineAt(m_window / 2), m_lineBytes);
    for (size_t i = 0; i < m_lineBytes; i += 3) {
        uint8_t* p = m_out.data() + i;
        if (IsColorPixel(m_table, p) && (isDark(first + i, m_dark) || isDark(last + i, m_dark)))
            std::memcpy(p, m_fill, 3);
    }
}

void CStoreLine2::option_init(const uint8_t* table, int32_t window, uint8_t darkLevel, uint32_t fillColor) {
    CStoreLine::option_init(table, window, darkLevel, fillColor);
    // Without the class table the pair check is left out.
    if (!tryAssign(m_class, 32768, uint8_t{0}))
        return;
    for (int r = 0; r < 32; ++r)
        for (int g = 0; g < 32; ++g)
            for (int b = 0; b < 32; ++b)
                m_class[size_t(r) * 1024 + size_t(g) * 32 + size_t(b)] = pairClass(r * 8, g * 8, b * 8);
}

// Runs before the base version, so a pixel desaturated here may no longer pass the colour test
// there and then escapes the fill. The two lines compared lie half a window apart, two lines with
// a window of 5.
void CStoreLine2::calc() {
    if (!m_class.empty()) {
        uint8_t* middle = lineAt(m_window / 2);
        uint8_t* last = lineAt(m_window - 1);
        for (size_t i = 0; i < m_lineBytes; i += 3) {
            const uint8_t a = classOf(m_class, middle + i), b = classOf(m_class, last + i);
            // The lower pixel keeps the change for when it reaches the middle.
            if ((a == 1 && b == 2) || (a == 2 && b == 1)) {
                desaturate(middle + i);
                desaturate(last + i);
            }
        }
    }
    CStoreLine::calc();
}

int CKdiResCon::init(int32_t width, int32_t height, int32_t xres, int32_t yres, int32_t targetX,
                     int32_t targetY) {
    if (xres <= 0 || yres <= 0)
        return kNoMemory;
    targetX = std::min(targetX, xres);
    targetY = std::min(targetY, yres);
    // Sizes round down: 2480 pixels at 300 dpi reduced to 100 dpi give 826. The byte count has to
    // fit the 32-bit size stored in m_info.
    const int64_t outW = int64_t(width) * targetX / xres, outH = int64_t(height) * targetY / yres;
    if (outW <= 0 || outH <= 0 || outW * outH * 3 > int64_t(UINT32_MAX))
        return kNoMemory;
    if (MakeSpreadCountTable(m_hTable, int32_t(outW), width) != 0 ||
        MakeSpreadCountTable(m_vTable, int32_t(outH), height) != 0)
        return kNoMemory;
    if (!tryAssign(m_pixels, size_t(outW * outH * 3), uint8_t{0}) ||
        !tryAssign(m_sums, size_t(outW * 3), 0u) || !tryAssign(m_counts, size_t(outW), 0u))
        return kNoMemory;
    // A nonzero table entry closes a box, so entries 0, 0, 1, 0, 1 give runs of 3 and 2. Taking no
    // more runs than output pixels keeps addLine inside m_sums.
    m_runs.clear();
    uint32_t run = 0;
    for (const uint16_t close : m_hTable) {
        ++run;
        if (close != 0 && m_runs.size() < size_t(outW)) {
            m_runs.push_back(run);
            run = 0;
        }
    }
    m_srcWidth = width;
    m_srcLine = 0;
    m_outLine = 0;
    m_info = tagKDIIMAGEINFO{52,
                             m_pixels.data(),
                             0,
                             0,
                             int32_t(outW),
                             int32_t(outH),
                             int32_t(outW * 3),
                             uint32_t(m_pixels.size()),
                             8,
                             3,
                             0,
                             targetX,
                             targetY};
    return 0;
}

void CKdiResCon::addLine(const uint8_t* rgb) {
    if (m_outLine >= m_info.lHeight || m_srcLine >= m_vTable.size())
        return; // the result is full
    const size_t outW = size_t(m_info.lWidth);
    // Pixels after the last box of the line belong to no output pixel.
    for (size_t o = 0; o < m_runs.size(); ++o) {
        uint32_t r = 0, g = 0, b = 0;
        for (uint32_t k = 0; k < m_runs[o]; ++k, rgb += 3) {
            r += rgb[0];
            g += rgb[1];
            b += rgb[2];
        }
        m_sums[3 * o] += r;
        m_sums[3 * o + 1] += g;
        m_sums[3 * o + 2] += b;
        m_counts[o] += m_runs[o];
    }
    // Sums grow over source lines until the vertical table closes the box; a run of 3 pixels over
    // 2 lines is then divided by a count of 6.
    if (m_vTable[m_srcLine++] == 0)
        return;
    uint8_t* out = m_pixels.data() + size_t(m_outLine) * size_t(m_info.lSync);
    for (size_t i = 0; i < outW; ++i) {
        // A box that got no pixel stays black.
        if (const uint32_t c = m_counts[i]; c != 0)
            for (size_t k = 0; k < 3; ++k)
                out[3 * i + k] = uint8_t(m_sums[3 * i + k] / c);
        m_counts[i] = 0;
    }
    std::fill(m_sums.begin(), m_sums.end(), 0u);
    ++m_outLine;
}

void CKdiResCon::image(const tagKDIIMAGEINFO& band) {
    for (int32_t y = 0; y < band.lHeight; ++y)
        addLine(lineOf(band, y));
}

void CKdiResCon::getResultImage(tagKDIIMAGEINFO& info, std::vector<uint8_t>& pixels) {
    pixels.swap(m_pixels);
    info = m_info;
    info.pImg = pixels.data();
}

// A new window replaces the former one together with the lines it held; until the first call,
// image ignores its bands.
void CKdiResCon2::option_init(const uint8_t* table, int32_t window, uint8_t darkLevel, uint32_t fillColor) {
    m_store = makeWindow();
    m_store->option_init(table, window, darkLevel, fillColor);
}

void CKdiResCon2::image(const tagKDIIMAGEINFO& band) {
    if (m_store != nullptr)
        m_store->feed(band, *this);
}

int ReviseColorGap(tagKDIIMAGEINFO* image) {
    if (image == nullptr || pageKind(*image) != PageKind::Rgb24)
        return -1;
    try {
        CKdiResCon2 reducer;
        if (const int r = reducer.init(image->lWidth, image->lHeight, image->lXResolution,
                                       image->lYResolution, image->lXResolution, image->lYResolution);
            r != 0)
            return r;
        // Source and target resolution are equal, so the result has the page's own size. The zeros
        // select 5 lines, a dark level of 50 and a black fill.
        reducer.option_init(g_threshold_table2.data(), 0, 0, 0);
        reducer.image(*image);
        tagKDIIMAGEINFO cleaned;
        std::vector<uint8_t> pixels;
        reducer.getResultImage(cleaned, pixels);
        const int32_t lines = std::min(cleaned.lHeight, image->lHeight);
        const size_t bytes = size_t(std::min(cleaned.lSync, image->lSync));
        for (int32_t y = 0; y < lines; ++y)
            std::memcpy(image->pImg + int64_t(y) * image->lSync,
                        pixels.data() + size_t(y) * size_t(cleaned.lSync), bytes);
        return 0;
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
}
