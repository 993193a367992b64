/*
 * Decides whether a page needs gray, and picks one mode out of black-and-white, gray and colour
 * candidates. IsGrayImage loads the thresholds into a CDetectGray, whose MainProcess settles the
 * area to read, takes a histogram, leaves blank pages early and has the histogram searched for a
 * dark and a light peak at rising levels. Pixels outside both peaks' ranges become bits of a flag
 * image, which is cleared of specks and counted. DetectColorMode strikes candidates until one is
 * left, asking the colour detector first and IsGrayImage second.
 */
#include "analysis/KdiIp/DetectGray.h"
#include "frame/AnswerCode.h"

#include "analysis/KdiIp/AnalysisPage.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

using namespace Kdi::Rasto::Analysis;
using namespace DetectGray_FunctionSpace;

namespace {

struct LevelRow {
    uint32_t grayCount; // gray pixels that make a page gray, at up to 212 dpi
    int32_t divisor;    // histogram levels below 1/divisor of the pixels are noise
};

// Row 0 for a level outside 1 to 7 (which then counts as 2), then levels 1
// (fewest gray pixels needed) to 7.
constexpr std::array<LevelRow, 8> kLevelTable = {{{2304, 65536},
                                                  {1152, 65536},
                                                  {2304, 42000},
                                                  {4608, 32768},
                                                  {9216, 24576},
                                                  {18432, 16384},
                                                  {36864, 8192},
                                                  {73728, 4096}}};
constexpr int32_t kDefaultLevel = 2;

// Variance of the histogram smoothing by level.
constexpr std::array<double, 8> vTable = {1.0, 1.0, 0.6, 0.7, 0.9, 1.0, 1.15, 1.3};

// Resolution at which the gray-count thresholds were set: 150 dpi squared.
constexpr int64_t kBaseResolutionSquared = 22500;

} // namespace

// Resets both gray limits to t, so it has to come before SetGrayThreshold, which also compares
// with m_binarize.
void CDetectGray::SetBinarizeThreshold(uint8_t t) {
    m_binarize = m_grayLow = m_grayHigh = t;
}

// The value picks its own side, so the two limits may come in either order: at a binarisation
// level of 128, 200 becomes the upper limit and 60 the lower. Of two values on one side the later
// one stays.
void CDetectGray::SetGrayThreshold(uint8_t v) {
    if (v > m_binarize)
        m_grayHigh = v;
    else
        m_grayLow = v;
}

void CDetectGray::SetBlockThreshold(int32_t level) {
    const bool known = level >= 1 && level <= 7;
    const LevelRow& row = kLevelTable[size_t(known ? level : 0)];
    m_countThreshold = row.grayCount;
    m_divisor = row.divisor;
    m_level = known ? level : kDefaultLevel;
}

void CDetectGray::SetImageBorder(int32_t top, int32_t end) {
    m_first = top > 0 ? top : 0;
    m_end = end > 0 ? end : 0;
}

void CDetectGray::SetSideMargin(int32_t left, int32_t right) {
    m_left = left > 0 ? left : 0;
    m_right = right > 0 ? right : 0;
}

void CDetectGray::InitFromImage(const tagKDIIMAGEINFO& image) {
    const int64_t r = std::min(image.lXResolution, image.lYResolution);
    // The count threshold grows with pixel density in whole steps: 300 dpi gives a factor of 4,
    // 200 dpi stays at 1. The product is capped to fit 32 bits.
    if (r > 0)
        m_countThreshold = uint32_t(std::min<int64_t>(
            int64_t(m_countThreshold) * std::max<int64_t>(1, r * r / kBaseResolutionSquared), UINT32_MAX));
    if (m_end <= m_first) {
        m_first = 0;
        m_end = image.lHeight;
    } else if (r > 0) {
        // A given range loses about 5 mm at each end, 59 lines at 300 dpi, but only if lines
        // remain in between. An empty range has become the whole page above and is not trimmed.
        const int32_t h = int32_t(int64_t(image.lYResolution) * 5000 / 25400);
        if (int64_t(m_end) - m_first > 2 * int64_t(h)) {
            m_first += h;
            m_end -= h;
        }
    }
    m_first = std::clamp(m_first, 0, image.lHeight);
    m_end = std::clamp(m_end, 0, image.lHeight);
    if (int64_t(m_left) + m_right >= image.lWidth)
        m_left = m_right = 0;
}

void CDetectGray::GetHistgram(const tagKDIIMAGEINFO& image, uint32_t* histogram) const {
    const bool gray = image.lSpp == 1;
    for (int32_t y = m_first; y < m_end; ++y) {
        const uint8_t* line = lineOf(image, y);
        for (int32_t x = m_left; x < image.lWidth - m_right; ++x)
            ++histogram[gray ? line[x] : grayOf(line + 3 * x)];
    }
}

// Blank means no pixel below m_white, fewer such pixels than the count threshold, or one nearly
// even tone lying wholly below the lower or above the upper gray limit.
bool CDetectGray::IsWhiteImage(const uint32_t* histogram) const {
    int32_t lowest = -1, highest = -1;
    uint64_t dark = 0;
    for (int32_t v = 0; v < m_white; ++v)
        if (histogram[v] != 0) {
            if (lowest < 0)
                lowest = v;
            highest = v;
            dark += histogram[v];
        }
    if (dark == 0)
        return true;
    // Everything from m_white up counts as the one level m_white. With 230 there and an upper gray
    // limit of 200, a page of levels 222 to 255 has a spread of 8 and is even.
    for (int32_t v = m_white; v < 256; ++v)
        if (histogram[v] != 0) {
            highest = m_white;
            break;
        }
    const bool uniform = highest - lowest <= 9 && ((highest < m_grayLow && lowest < m_grayLow) ||
                                                   (highest > m_grayHigh && lowest > m_grayHigh));
    return uniform || dark < m_countThreshold;
}

// Looks for one dark and one light peak and returns their level ranges, or four times the
// binarisation level when undecided. Levels above m_white are folded into the caller's histogram,
// so the next call starts from the folded one; the total stays the same.
CDetectGray::Ranges CDetectGray::DetectHistgram(uint32_t* histogram) const {
    const int32_t t = m_binarize, w = m_white, gl = m_grayLow, gh = m_grayHigh;
    const Ranges undecided{t, t, t, t};
    const int64_t divisor = m_divisor == 0 ? 65536 : m_divisor;
    const int32_t level = m_level == 0 ? kDefaultLevel : m_level;
    uint64_t n = 0;
    for (int v = 0; v < 256; ++v)
        n += histogram[v];
    std::array<uint64_t, 64> bins{};
    // Levels with at most n / divisor pixels are dropped as noise: of 1000000 pixels that is 15 at
    // a divisor of 65536 and 244 at 4096.
    for (int v = 0; v < 256; ++v)
        if (histogram[v] > n / uint64_t(divisor))
            bins[size_t(v / 4)] += histogram[v];
    GaussianFilter(bins.data(), 64, vTable[size_t(std::clamp(level, 0, 7))]);
    // 32 bins: each even fine bin, with half of each odd neighbour.
    std::array<int64_t, 32> h{};
    for (size_t j = 0; j < 32; ++j)
        h[j] = int64_t(bins[2 * j] + (j > 0 ? bins[2 * j - 1] >> 1 : 0) + (bins[2 * j + 1] >> 1));
    for (int v = w + 1; v < 256; ++v) {
        histogram[w] += histogram[v];
        histogram[v] = 0;
    }
    const size_t whiteBin = size_t(w / 8);
    for (size_t j = whiteBin + 1; j < 32; ++j) {
        h[whiteBin] += h[j];
        h[j] = 0;
    }

    // A bin is eight levels wide, so this is eight levels' worth of noise: 122 for 1000000 pixels
    // and a divisor of 65536. Smaller steps between bins count as flat.
    const int64_t slope = 8 * int64_t(n) / divisor;
    bool ready = true;
    int32_t peaks[2] = {0, 0};
    int32_t found = 0;
    // Records a peak at the bin where a rise turns into a fall: 0, 500, 900, 300 gives bin 2.
    // ready starts true, so a fall from the first bin counts too. Both found and ready carry over
    // from the dark walk to the light one. Peaks beyond the second are only counted, which is
    // enough to rule the histogram out.
    const auto walk = [&](int32_t from, int32_t to) {
        for (int32_t j = from; j <= to; ++j) {
            const int64_t a = h[size_t(j)], b = h[size_t(j + 1)];
            if (std::llabs(a - b) < slope)
                continue;
            if (b >= a) {
                ready = true;
            } else {
                if (ready) {
                    if (found < 2)
                        peaks[found] = j;
                    ++found;
                }
                ready = false;
            }
        }
    };
    const int32_t tb = t / 8;
    // Below the binarisation level there is nothing to walk when it lies in
    // the first bin.
    if (tb > 0) {
        walk(0, tb - 1);
        if (found >= 2 || (found == 0 && h[size_t(tb - 1)] != 0))
            return undecided;
    }
    walk(tb, 30);
    // The first of two peaks may lie no higher than the binarisation bin, and ready must be false:
    // true would mean that the bins rise again after the second peak.
    if (found > 2 || (found == 2 && (peaks[0] > tb || ready)))
        return undecided;
    // With no peak, or only the white one, there is nothing to refine and the gray limits serve
    // unchanged.
    if (found == 0 || (found == 1 && peaks[0] == int32_t(whiteBin)))
        return {0, gl, gh, 255};

    const int64_t s8 = slope / 8;
    struct Peak {
        int32_t max, low, high;
    };
    // Turns a bin into levels. A level replaces the maximum only if it is higher by more than s8,
    // so noise does not shift the peak. The ends start 8 levels out and move on until the
    // histogram climbs by more than s8 or the limit is reached.
    const auto refine = [&](int32_t p, int32_t lowLimit, int32_t highLimit) {
        const int32_t first = std::max(8 * p - 4, 0) + 1, end = std::min(8 * p + 12, 255);
        int32_t m = first;
        for (int32_t v = first + 1; v < end; ++v)
            if (int64_t(histogram[v]) > int64_t(histogram[m]) + s8)
                m = v;
        int32_t left = std::max(m - 8, 0);
        while (left > lowLimit && int64_t(histogram[left]) <= s8 + histogram[left + 1])
            --left;
        int32_t right = std::min(m + 8, 255);
        while (right < highLimit && int64_t(histogram[right]) <= s8 + histogram[right - 1])
            ++right;
        int32_t nl = left, nr = right;
        // Narrows the span to 33 levels, giving up the end with fewer pixels each time. A narrowed
        // end is used only where the wide end still holds more than s8 pixels.
        while (nr - nl > 32) {
            if (histogram[nl] < histogram[nr])
                ++nl;
            else
                --nr;
        }
        return Peak{m, int64_t(histogram[left]) <= s8 ? left : nl,
                    int64_t(histogram[right]) <= s8 ? right : nr};
    };
    // A single peak leaves the light side to the last bin: a rise that lasts up to the edge has no
    // fall that walk could count.
    const int32_t p2 = found == 2 ? peaks[1] : 31;
    const Peak dark = refine(peaks[0], 0, gl);
    const Peak light = refine(p2, gh, 255);
    if (dark.max <= gl && std::max(8 * p2 - 4, 0) >= gh)
        return {dark.low, std::min(dark.high, gl), std::max(light.low, gh), light.high};
    return undecided;
}

int CDetectGray::GetGrayFlagImage(const tagKDIIMAGEINFO& image, const Ranges& r,
                                  std::vector<uint8_t>& flags) const {
    const int64_t width = int64_t(image.lWidth) - m_left - m_right;
    const int64_t lineBytes = (width + 7) / 8;
    if (!tryAssign(flags, size_t(lineBytes * image.lHeight), uint8_t{0}))
        return int(kGrayNoMemory);
    const bool gray = image.lSpp == 1;
    const auto outside = [&](int32_t v) { return !(v >= r.b0 && v <= r.b1) && !(v >= r.w0 && v <= r.w1); };
    // Only full bytes of columns are flagged: of 1003 columns the last 3 stay 0, although
    // lineBytes is 126. All lines of the image are flagged; the border applies when counting.
    const int64_t whole = width / 8 * 8;
    for (int64_t y = 0; y < image.lHeight; ++y) {
        const uint8_t* line = lineOf(image, y);
        uint8_t* out = flags.data() + y * lineBytes;
        for (int64_t x = 0; x < whole; ++x) {
            const int64_t col = m_left + x;
            if (outside(gray ? line[col] : grayOf(line + 3 * col)))
                setBit(out, x);
        }
    }
    // Gray specks smaller than the window are no gray content.
    if (const uint32_t e = CompressWnd(flags.data(), lineBytes, image.lHeight, 2, 2); e != 0)
        return int(e);
    // Growing by the same window restores what survived the shrinking: inside a line, a gray run 4
    // pixels wide is gone, while one of 5 shrank to 1 and returns to 5.
    return int(ExtendWnd(flags.data(), lineBytes, image.lHeight, 2, 2));
}

int64_t CDetectGray::GetGrayFieldCount(const std::vector<uint8_t>& flags, int64_t lineBytes) const {
    int64_t n = 0;
    for (int64_t y = m_first; y < m_end; ++y) {
        const uint8_t* line = flags.data() + y * lineBytes;
        int64_t i = 0;
        for (; i + 8 <= lineBytes; i += 8) {
            uint64_t word;
            std::memcpy(&word, line + i, 8);
            n += std::popcount(word);
        }
        for (; i < lineBytes; ++i)
            n += std::popcount(unsigned(line[i]));
    }
    return n;
}

int CDetectGray::MainProcess(const tagKDIIMAGEINFO& image) {
    InitFromImage(image);
    uint32_t histogram[256] = {};
    GetHistgram(image, histogram);
    if (IsWhiteImage(histogram)) {
        m_isGray = false;
        m_grayCount = -1;
        return 0;
    }
    // Read before the loop, because SetBlockThreshold overwrites m_level on each turn.
    const int32_t levels = std::min(m_level, 7);
    bool kept = false;
    Ranges ranges{};
    for (int32_t level = 1; level <= levels; ++level) {
        SetBlockThreshold(level);
        const Ranges r = DetectHistgram(histogram);
        // The inner ends mark an undecided answer only while the gray limits differ. With both at
        // 128, a decided one can read 0, 128, 128, 255 as well.
        const bool undecided = r.b1 == m_binarize && r.w0 == m_binarize && m_grayLow != m_grayHigh;
        if (undecided)
            continue;
        kept = true;
        ranges = r;
        // Levels above m_white were folded into it, so a light range that reaches m_white has to
        // take in all of them.
        if (ranges.w1 >= m_white)
            ranges.w1 = 255;
    }
    if (!kept) {
        // No level could separate dark from light: the page is gray, and its whole area is
        // reported as the count.
        m_isGray = true;
        m_grayCount = int32_t(std::min<int64_t>(int64_t(image.lWidth) * image.lHeight, INT32_MAX));
        return 0;
    }
    std::vector<uint8_t> flags;
    if (const int e = GetGrayFlagImage(image, ranges, flags); e != 0)
        return e;
    const int64_t lineBytes = (int64_t(image.lWidth) - m_left - m_right + 7) / 8;
    const int64_t count = GetGrayFieldCount(flags, lineBytes);
    m_grayCount = int32_t(std::min<int64_t>(count, INT32_MAX));
    m_isGray = count >= int64_t(m_countThreshold);
    return 0;
}

namespace DetectGray_FunctionSpace {

// Weights are fixed-point with 2048 as one: a variance of 1 gives 817, 495, 110, 9 and then 0.
// Neighbours beyond either end are left out, which lowers the outer values. A variance that is not
// positive leaves the values alone.
void GaussianFilter(uint64_t* values, int n, double variance) {
    if (!(variance > 0))
        return;
    constexpr double kPi = 3.14159265358979323846;
    uint64_t w[8];
    for (int i = 0; i < 8; ++i) {
        const double v = 2048.0 / std::sqrt(2 * kPi * variance) * std::exp(-double(i * i) / (2 * variance));
        w[i] = uint64_t(std::clamp(v, 0.0, 4294967295.0));
    }
    const std::vector<uint64_t> in(values, values + n);
    for (int i = 0; i < n; ++i) {
        uint64_t sum = w[0] * in[size_t(i)];
        for (int k = 1; k < 8; ++k) {
            if (i - k >= 0)
                sum += w[k] * in[size_t(i - k)];
            if (i + k < n)
                sum += w[k] * in[size_t(i + k)];
        }
        values[i] = sum / 2048;
    }
}

namespace {

// One pass across: each byte with its neighbours; the byte before a line's
// first one is empty, the byte after its last one is its first byte.
template <class Combine>
void acrossPass(uint8_t* bits, const uint8_t* copy, int64_t lineBytes, int64_t lines, int h,
                Combine combine) {
    for (int64_t y = 0; y < lines; ++y) {
        const uint8_t* in = copy + y * lineBytes;
        uint8_t* out = bits + y * lineBytes;
        for (int64_t i = 0; i < lineBytes; ++i) {
            const uint32_t prev = i > 0 ? in[i - 1] : 0u;
            const uint32_t next = i + 1 < lineBytes ? in[i + 1] : in[0];
            // The neighbour bytes supply the bits that the shifts bring into the middle byte;
            // there are 8 on each side, so h up to 7 stays within them.
            const uint32_t x = (prev << 16) | (uint32_t(in[i]) << 8) | next;
            uint32_t acc = x;
            for (int k = 1; k <= h; ++k)
                acc = combine(acc, combine(x >> k, x << k));
            out[i] = uint8_t(acc >> 8);
        }
    }
}

template <class Combine>
void downPass(uint8_t* bits, const uint8_t* copy, int64_t lineBytes, int64_t lines, int v, Combine combine) {
    for (int64_t y = 0; y < lines; ++y) {
        uint8_t* out = bits + y * lineBytes;
        std::memcpy(out, copy + y * lineBytes, size_t(lineBytes));
        for (int k = 1; k <= v; ++k) {
            // Lines wrap around. Adding lines before the second remainder keeps the index from
            // being negative: y 0, k 2 and 100 lines give 98.
            const uint8_t* above = copy + ((y - k) % lines + lines) % lines * lineBytes;
            const uint8_t* below = copy + (y + k) % lines * lineBytes;
            for (int64_t i = 0; i < lineBytes; ++i)
                out[i] = uint8_t(combine(out[i], combine(above[i], below[i])));
        }
    }
}

// Two passes, across and then down, cover the full rectangle of 2h + 1 by 2v + 1 bits. The second
// needs a fresh copy because the first has changed bits; if that copy cannot be had, the first
// pass's result stays in bits.
template <class Combine>
uint32_t morph(uint8_t* bits, int64_t lineBytes, int64_t lines, int h, int v, Combine c) {
    if (h > 7 || h < 0 || v < 0)
        return kGrayBadArgument;
    if (lineBytes <= 0 || lines <= 0)
        return 0;
    std::vector<uint8_t> copy;
    if (h > 0) {
        if (!tryAssign(copy, size_t(lineBytes * lines), uint8_t{0}))
            return kGrayNoMemory;
        std::memcpy(copy.data(), bits, copy.size());
        acrossPass(bits, copy.data(), lineBytes, lines, h, c);
    }
    if (v > 0) {
        if (!tryAssign(copy, size_t(lineBytes * lines), uint8_t{0}))
            return kGrayNoMemory;
        std::memcpy(copy.data(), bits, copy.size());
        downPass(bits, copy.data(), lineBytes, lines, v, c);
    }
    return 0;
}

} // namespace

// Shrinks the set areas, since a bit stays only if its whole window is set; ExtendWnd grows them
// by the same window.
uint32_t CompressWnd(uint8_t* bits, int64_t lineBytes, int64_t lines, int h, int v) {
    return morph(bits, lineBytes, lines, h, v, [](uint32_t a, uint32_t b) { return a & b; });
}

uint32_t ExtendWnd(uint8_t* bits, int64_t lineBytes, int64_t lines, int h, int v) {
    return morph(bits, lineBytes, lines, h, v, [](uint32_t a, uint32_t b) { return a | b; });
}

} // namespace DetectGray_FunctionSpace

// Settings are read from a zeroed copy, so fields beyond ulSize count as 0. The answers go to the
// caller's record only when the result is 0.
extern "C" int IsGrayImage(tagKDIIMAGEINFO* image, tagDETECT_GRAY_INFO* info) {
    return Kdi::Rasto::answerCode(
        [&]() -> int {
            if (image == nullptr || info == nullptr || image->pImg == nullptr ||
                info->ulSize < kDetectGrayInfoMinSize)
                return int(kGrayBadArgument);
            tagDETECT_GRAY_INFO r{};
            std::memcpy(&r, info, std::min<size_t>(info->ulSize, sizeof r));
            if (int64_t(image->lBps) * image->lSpp < 8) {
                info->bIsGray = 0;
                return 0;
            }
            const PageKind kind = pageKind(*image);
            if (kind != PageKind::Gray8 && kind != PageKind::Rgb24)
                return int(kGrayBadArgument);
            try {
                CDetectGray gray;
                gray.SetBinarizeThreshold(r.btBinarizeThreshold);
                gray.SetBlockThreshold(r.lLevel);
                gray.SetGrayThreshold(r.btGrayThreshold1);
                gray.SetGrayThreshold(r.btGrayThreshold2);
                gray.SetWhiteThreshold(r.btWhiteThreshold);
                if (r.ulSize >= kDetectGrayInfoBorderSize)
                    gray.SetImageBorder(r.lAreaTop,
                                        int32_t(std::clamp<int64_t>(int64_t(r.lAreaTop) + r.lAreaHeight,
                                                                    INT32_MIN, INT32_MAX)));
                if (r.ulSize >= kDetectGrayInfoSize)
                    gray.SetSideMargin(r.lLeftMargin, r.lRightMargin);
                const int result = gray.Process(*image);
                if (result == 0) {
                    info->bIsGray = gray.IsGrayImage() ? 1 : 0;
                    info->lGrayCount = gray.GetGrayBlockCount();
                }
                return result;
            } catch (const std::bad_alloc&) {
                return int(kGrayNoMemory);
            }
        },
        [](int code) { return int(code == kKdiNotEnoughMemory ? kGrayNoMemory : kGrayBadArgument); });
}

// With all three candidates, a page without colour leaves black-and-white and gray, and a gray
// answer then strikes black-and-white. Black-and-white with colour alone needs no gray test. A
// failed test sets ulResult to 0.
extern "C" unsigned DetectColorMode(tagKDIIMAGEINFO* image, tagDETECT_COLOR_MODE_INFO* info) {
    return Kdi::Rasto::answerCode(
        [&]() -> unsigned {
            if (image == nullptr || info == nullptr || info->ulSize < kDetectColorModeInfoSize)
                return kGrayBadArgument;
            info->ulResult = info->ulCandidates;
            const auto fail = [&](uint32_t code) {
                info->ulResult = 0;
                return code;
            };
            for (;;) {
                const uint32_t set = info->ulResult;
                if (set == 0)
                    return kGrayBadArgument;
                if (set == kModeBlackWhite || set == kModeGray || set == kModeColor)
                    return 0;
                if (set & kModeColor) {
                    if (pageKind(*image) != PageKind::Rgb24 || info->pColorInfo == nullptr)
                        return fail(kGrayBadArgument);
                    // The phases run on a copy, so the caller's handle and phase stay as they
                    // were; only the two answers are copied back, if the record has room for them.
                    // The release phase also follows a failed one.
                    tagDETECT_COLOR_INFO local = DetectColorPresentFields(*info->pColorInfo);
                    local.pHandle = nullptr;
                    for (const int32_t phase : {kColorPhaseStart, kColorPhasePage}) {
                        local.lPhase = phase;
                        if (const int e = IsColorImage(image, &local); e != 0) {
                            local.lPhase = kColorPhaseRelease;
                            IsColorImage(image, &local);
                            return fail(uint32_t(e));
                        }
                    }
                    local.lPhase = kColorPhaseRelease;
                    IsColorImage(image, &local);
                    if (info->pColorInfo->ulSize >= kDetectColorInfoSizeBasic) {
                        info->pColorInfo->bIsColor = local.bIsColor;
                        info->pColorInfo->lColorCount = local.lColorCount;
                    }
                    if (local.bIsColor != 0) {
                        info->ulResult = kModeColor;
                        return 0;
                    }
                    info->ulResult = set & ~kModeColor;
                    continue;
                }
                if ((set & kModeBlackWhite) == 0 || (set & kModeGray) == 0 || info->pGrayInfo == nullptr)
                    return fail(kGrayBadArgument);
                if (const int e = IsGrayImage(image, info->pGrayInfo); e != 0)
                    return fail(uint32_t(e));
                info->ulResult = set & ~(info->pGrayInfo->bIsGray != 0 ? kModeBlackWhite : kModeGray);
            }
        },
        [&](int code) {
            info->ulResult = 0;
            return unsigned(code == kKdiNotEnoughMemory ? kGrayNoMemory : kGrayBadArgument);
        });
}
