/*
 * Finds the background colour of an 8-bit image with one or three channels and paints the
 * background in a chosen colour. Detection builds a histogram per channel inside the document's
 * four corners and keeps a peak and a range for each. Painting then marks pixels outside the
 * ranges or beside strong edges as content and overwrites the others inside the corners. The
 * object in hSaturation carries corners, threshold and ranges from one command to the next, so
 * set-up comes first, and painting needs a detection that found a background.
 */
#include "filters/KdiIp/ColorSaturation.h"

#include "frame/AnswerCode.h"
#include "frame/KdiImageLayout.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

using Kdi::Rasto::kdiLine;

namespace {

// Defaults of the record's -1 values.
constexpr int32_t kDefaultEdgeThreshold = 12;
constexpr int32_t kDefaultReserved = 40;
// A pixel still counts as background this far outside the channel's range.
constexpr int32_t kRangeMargin = 8;
// Width of the background range after narrowing.
constexpr int32_t kMaxRange = 32;
// Brightness of the background at and above which mode 1 paints white.
constexpr int32_t kWhiteFrom = 161;
// The fine peak is searched from 4 below to 12 above the coarse bin's start.
constexpr int32_t kFineBelow = 4;
constexpr int32_t kFineAbove = 12;
// The range walk starts this far from the peak.
constexpr int32_t kRangeStart = 8;

bool pixelOrder8(const tagKDIIMAGEINFO* image) {
    return image != nullptr && Kdi::Rasto::kdiHoldsPixels(*image) && image->lBps == 8 &&
           (image->lSpp == 1 || (image->lSpp == 3 && image->ulRGBOrder == 0));
}

// The first channel goes into the low byte: {1, 2, 3} gives 0x030201. PaintBackGround unpacks in
// the same order.
uint32_t colourWord(const std::array<int32_t, 3>& c) {
    return uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16;
}

} // namespace

namespace COLOR_SATURATION_FUNC {

int32_t DetectBrightnessHistgram(const uint32_t* h, int32_t* peak, int32_t* low, int32_t* high) {
    if (h == nullptr || peak == nullptr || low == nullptr || high == nullptr)
        return kSaturationInvalid;
    uint64_t total = 0;
    for (int v = 0; v < 256; ++v)
        total += h[v];
    // Counts up to one 65536th of the pixels are treated as noise: a million pixels give t = 15,
    // and fewer than 65536 give 0.
    const int64_t t = int64_t(total >> 16);
    auto count = [&](int32_t v) { return int64_t(h[v]); };

    int64_t bins[64] = {};
    for (int v = 0; v < 256; ++v)
        if (count(v) > t)
            bins[v / 4] += count(v);
    int64_t profile[32] = {};
    for (int m = 0; m < 32; ++m)
        profile[m] += bins[2 * m];
    // Each odd four-level bin is shared between its even neighbours in proportion to their counts,
    // so a peak on a bin border is not cut apart: 30 between 20 and 10 gives 20 and 10. Taking the
    // rest by subtraction loses nothing to rounding.
    for (int m = 0; m < 31; ++m) {
        const int64_t odd = bins[2 * m + 1], a = bins[2 * m], b = bins[2 * m + 2];
        const int64_t toLower = a + b == 0 ? odd / 2 : odd * a / (a + b);
        profile[m] += toLower;
        profile[m + 1] += odd - toLower;
    }
    // The last odd bin has no upper neighbour and goes whole to the last entry.
    profile[31] += bins[63];

    // On a tie the first, darker entry wins.
    const int32_t coarse = int32_t(std::max_element(profile, profile + 32) - profile);
    const int32_t e = 8 * coarse;
    // Covers the levels that can feed the coarse bin: bin 20 starts at 160, and levels 156 to 171
    // are searched. The peak moves only for a gain of more than t, so noise does not shift it.
    int32_t p = std::max(0, e - kFineBelow);
    for (int32_t v = p + 1; v < std::min(e + kFineAbove, 256); ++v)
        if (count(v) > count(p) + t)
            p = v;

    int32_t lo = std::max(0, p - kRangeStart);
    // Walks outward while the counts fall or rise by no more than t, and stops where another hump
    // begins.
    while (lo > 0 && count(lo) <= count(lo + 1) + t)
        --lo;
    // hi may reach 256, one past the table; the loop tests it before reading, and the clamp below
    // brings it back to 255.
    int32_t hi = std::min(p + kRangeStart, 256);
    while (hi < 256 && count(hi) <= count(hi - 1) + t)
        ++hi;
    lo = std::clamp(lo, 0, 255);
    hi = std::clamp(hi, 0, 255);

    int32_t nlo = lo, nhi = hi;
    // Drops the end with the smaller count until the range spans 32 levels.
    while (nhi - nlo > kMaxRange) {
        if (count(nlo) < count(nhi))
            ++nlo;
        else
            --nhi;
    }
    // The narrowed end is taken only where the walk stopped on a count above t. An end in nearly
    // empty levels stays, so the range can remain wider than 32.
    if (count(lo) > t)
        lo = nlo;
    if (count(hi) > t)
        hi = nhi;
    // Narrowing can leave the peak outside; then 1 means no background, and the outputs are not
    // written.
    if (p < lo || p > hi)
        return 1;
    *peak = p;
    *low = lo;
    *high = hi;
    return 0;
}

// Writes the edge's x for rows from.y up to but not including to.y, so the next edge owns the
// shared corner. From (10, 0) to (20, 4) rows 0 to 3 get 10, 12, 15 and 17. Level or rising edges
// write nothing.
void GetShapeFrom2Poiunt(std::vector<int32_t>& xs, const Kdi::tagPOINT& from, const Kdi::tagPOINT& to) {
    const int64_t dy = int64_t(to.y) - from.y;
    if (dy <= 0)
        return;
    const int64_t dx = int64_t(to.x) - from.x;
    const int64_t end = std::min<int64_t>(to.y, int64_t(xs.size()));
    // Rows above the image are skipped, but the slope still counts from the real corner.
    for (int64_t y = std::max<int64_t>(0, from.y); y < end; ++y) {
        const int64_t x = from.x + (y - from.y) * dx / dy;
        xs[size_t(y)] = int32_t(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX));
    }
}

} // namespace COLOR_SATURATION_FUNC

using namespace COLOR_SATURATION_FUNC;

int32_t CColorSaturation::SetUp(const tagCOLOR_SATURATION_INFO& info) {
    m_corner[0] = info.ptTopLeft;
    m_corner[1] = info.ptTopRight;
    m_corner[2] = info.ptBottomLeft;
    m_corner[3] = info.ptBottomRight;
    // A bottom-right corner of (0, 0) means no corners were given, and the whole image is used.
    m_area = info.ptBottomRight.x != 0 || info.ptBottomRight.y != 0;
    m_edgeThreshold = info.lEdgeThreshold == -1 ? kDefaultEdgeThreshold : info.lEdgeThreshold;
    m_reserved = info.lReserved == -1 ? kDefaultReserved : info.lReserved;
    m_found = false;
    return kSaturationDone;
}

// Gives each row a span from left up to but not including right. The values can lie outside the
// image, so callers clamp them.
CColorSaturation::Area CColorSaturation::documentArea(const tagKDIIMAGEINFO& image) const {
    Area a;
    const int32_t w = image.lWidth, h = image.lHeight;
    a.left.assign(size_t(h) + 1, 0);
    a.right.assign(size_t(h) + 1, w);
    if (!m_area) {
        a.bottom = h;
        return a;
    }
    const Kdi::tagPOINT &tl = m_corner[0], &tr = m_corner[1], &bl = m_corner[2], &br = m_corner[3];
    // The higher top corner starts both paths (the top-right one on a tie).
    const bool leftHigher = tl.y < tr.y;
    // For an upright rectangle the tops tie and the left path runs top right, top left, bottom
    // left; its level first edge writes nothing, leaving the left side.
    const Kdi::tagPOINT leftPath[3] = {leftHigher ? tl : tr, leftHigher ? bl : tl, leftHigher ? br : bl};
    const Kdi::tagPOINT rightPath[3] = {leftHigher ? tl : tr, leftHigher ? tr : br, leftHigher ? br : bl};
    auto trace = [&](std::vector<int32_t>& xs, const Kdi::tagPOINT(&path)[3]) {
        // Both paths end in the same corner, so rows that no edge reaches get equal left and right
        // values, an empty span.
        std::fill(xs.begin(), xs.end(), std::clamp(path[2].x, 0, w));
        GetShapeFrom2Poiunt(xs, path[0], path[1]);
        GetShapeFrom2Poiunt(xs, path[1], path[2]);
    };
    trace(a.left, leftPath);
    trace(a.right, rightPath);
    a.top = std::clamp(std::min(tl.y, tr.y), 0, h);
    a.bottom = std::clamp(std::max(bl.y, br.y), 0, h);
    return a;
}

int32_t CColorSaturation::DetectBackGround(const tagKDIIMAGEINFO* image, tagCOLOR_SATURATION_INFO& info) {
    // Cleared before the checks, so that a refused image cannot leave an earlier result for
    // painting.
    m_found = false;
    if (!pixelOrder8(image))
        return kSaturationInvalid;
    const int32_t spp = image->lSpp, w = image->lWidth;
    const Area area = documentArea(*image);
    uint32_t hist[3][256] = {};
    for (int32_t y = area.top; y < area.bottom; ++y) {
        const unsigned char* row = kdiLine(*image, y, 0);
        const int32_t x0 = std::clamp(area.left[y], 0, w), x1 = std::clamp(area.right[y], 0, w);
        for (int32_t x = x0; x < x1; ++x)
            for (int32_t c = 0; c < spp; ++c)
                ++hist[c][row[x * spp + c]];
    }
    // One channel without a usable peak means no background at all. The answer is still done;
    // ulBackgroundColor and m_found tell the difference.
    for (int32_t c = 0; c < spp; ++c) {
        if (DetectBrightnessHistgram(hist[c], &m_peak[c], &m_low[c], &m_high[c]) != 0) {
            info.ulBackgroundColor = kNoBackground;
            return kSaturationDone;
        }
    }
    // A grey image repeats its channel, so the colour word and the brightness sum need no special
    // case.
    for (int32_t c = spp; c < 3; ++c) {
        m_peak[c] = m_peak[0];
        m_low[c] = m_low[0];
        m_high[c] = m_high[0];
    }
    m_found = true;
    info.ulBackgroundColor = colourWord(m_peak);
    return kSaturationDone;
}

// In the mask 0 is background and 1 is content. One channel outside its widened range is enough to
// make a pixel content.
std::vector<uint8_t> CColorSaturation::GetBackGround(const tagKDIIMAGEINFO& image) const {
    const int32_t spp = image.lSpp, w = image.lWidth, h = image.lHeight;
    std::vector<uint8_t> mask(size_t(w) * h);
    int32_t lo[3], hi[3];
    for (int c = 0; c < 3; ++c) {
        lo[c] = std::max(0, m_low[c] - kRangeMargin);
        hi[c] = std::min(255, m_high[c] + kRangeMargin);
    }
    for (int32_t y = 0; y < h; ++y) {
        const unsigned char* row = kdiLine(image, y, 0);
        uint8_t* m = mask.data() + size_t(y) * w;
        for (int32_t x = 0; x < w; ++x) {
            bool inRange = true;
            for (int32_t c = 0; c < spp; ++c) {
                const int32_t v = row[x * spp + c];
                inRange = inRange && v >= lo[c] && v <= hi[c];
            }
            m[x] = inRange ? 0 : 1;
        }
    }
    return mask;
}

void CColorSaturation::EraseIsolatedPoint(std::vector<uint8_t>& mask, int32_t w, int32_t h) {
    // In the packed mask the first and last byte of a row, eight pixels each,
    // are left as they are.
    const int32_t bytes = (w + 7) / 8;
    // For a width of 20 this gives columns 8 to 15; up to a width of 16 the row pass changes
    // nothing.
    const int32_t x0 = 8, x1 = std::min(w, 8 * (bytes - 1));
    const std::vector<uint8_t> before = mask;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* s = before.data() + size_t(y) * w;
        uint8_t* d = mask.data() + size_t(y) * w;
        for (int32_t x = x0; x < x1; ++x)
            if (s[x] != 0 && s[x - 1] == 0 && (x + 1 >= w || s[x + 1] == 0))
                d[x] = 0;
    }
    const std::vector<uint8_t> across = mask;
    // Works on the result of the row pass. The first and last rows lack a neighbour and are kept.
    for (int32_t y = 1; y + 1 < h; ++y) {
        const uint8_t* s = across.data() + size_t(y) * w;
        uint8_t* d = mask.data() + size_t(y) * w;
        for (int32_t x = 0; x < w; ++x)
            if (s[x] != 0 && s[x - w] == 0 && s[x + w] == 0)
                d[x] = 0;
    }
}

void CColorSaturation::GetEdgeImage(const tagKDIIMAGEINFO& image, std::vector<uint8_t>& mask) const {
    const int32_t spp = image.lSpp, w = image.lWidth, h = image.lHeight;
    // The differences are summed over the channels, so the limit grows with them: 12 becomes 36
    // for three channels.
    const int32_t threshold = m_edgeThreshold * spp;
    for (int32_t y = 0; y + 1 < h; ++y) {
        const unsigned char* p = kdiLine(image, y, 0);
        const unsigned char* below = kdiLine(image, y + 1, 0);
        uint8_t* m = mask.data() + size_t(y) * w;
        for (int32_t x = 0; x + 1 < w; ++x) {
            int32_t down = 0, right = 0;
            for (int32_t c = 0; c < spp; ++c) {
                const int32_t v = p[x * spp + c];
                down += std::abs(v - below[x * spp + c]);
                right += std::abs(v - p[(x + 1) * spp + c]);
            }
            // Both pixels of a strong step become content, so neither side of an edge is painted
            // over.
            if (down > threshold)
                m[x] = m[x + w] = 1;
            if (right > threshold)
                m[x] = m[x + 1] = 1;
        }
    }
}

int32_t CColorSaturation::PaintBackGround(tagKDIIMAGEINFO* image, const tagCOLOR_SATURATION_INFO& info) {
    if (!m_found || !pixelOrder8(image))
        return kSaturationInvalid;
    std::vector<uint8_t> mask;
    try {
        mask = GetBackGround(*image);
    } catch (const std::bad_alloc&) {
        return kSaturationNoMask;
    }
    try {
        EraseIsolatedPoint(mask, image->lWidth, image->lHeight);
    } catch (const std::bad_alloc&) {
        return kSaturationInvalid;
    }
    // Marking edges after the erasing restores one-pixel strokes that were removed, where their
    // contrast is high enough.
    GetEdgeImage(*image, mask);

    std::array<int32_t, 3> paint{};
    const uint32_t background = colourWord(m_peak);
    uint32_t word = 0;
    switch (info.ulPaintMode) {
    case kPaintBackground:
        word = background;
        break;
    case kPaintWhiteOrBlack: {
        // The weights add up to 1024, so the shift divides exactly and a grey peak of 161 gives
        // 161, which paints white.
        const int32_t y = (307 * m_peak[0] + 604 * m_peak[1] + 113 * m_peak[2]) >> 10;
        word = y >= kWhiteFrom ? 0xFFFFFFu : 0u;
        break;
    }
    case kPaintGivenColor:
        word = info.ulPaintColor;
        break;
    default:
        word = 0;
    }
    // Low byte first; a one-channel image uses only that byte.
    for (int c = 0; c < 3; ++c)
        paint[c] = int32_t((word >> (8 * c)) & 0xFF);

    const int32_t spp = image->lSpp, w = image->lWidth;
    Area area;
    try {
        // This is the last allocation, and no pixel has been written yet, so short memory leaves
        // the image unchanged.
        area = documentArea(*image);
    } catch (const std::bad_alloc&) {
        return kSaturationNoMask;
    }
    for (int32_t y = area.top; y < area.bottom; ++y) {
        unsigned char* row = kdiLine(*image, y, 0);
        const uint8_t* m = mask.data() + size_t(y) * w;
        const int32_t x0 = std::clamp(area.left[y], 0, w), x1 = std::clamp(area.right[y], 0, w);
        for (int32_t x = x0; x < x1; ++x)
            if (m[x] == 0)
                for (int32_t c = 0; c < spp; ++c)
                    row[x * spp + c] = static_cast<unsigned char>(paint[c]);
    }
    return kSaturationDone;
}

namespace {

int32_t colorSaturation(tagKDIIMAGEINFO* image, tagCOLOR_SATURATION_INFO* info) {
    if (info == nullptr || info->ulSize < kColorSaturationInfoSize)
        return kSaturationInvalid;
    auto* held = static_cast<CColorSaturation*>(info->hSaturation);
    switch (info->ulCommand) {
    case kSaturationSetUp: {
        // A record that already holds an object is refused, since overwriting the pointer would
        // lose it; release comes first.
        if (held != nullptr)
            return kSaturationInvalid;
        std::unique_ptr<CColorSaturation> object(new (std::nothrow) CColorSaturation);
        if (!object)
            return kSaturationNoMemory;
        const int32_t r = object->SetUp(*info);
        if (r == kSaturationDone)
            info->hSaturation = object.release();
        return r;
    }
    case kSaturationDetect:
        return held == nullptr ? kSaturationInvalid : held->DetectBackGround(image, *info);
    case kSaturationPaint:
        return held == nullptr ? kSaturationInvalid : held->PaintBackGround(image, *info);
    case kSaturationRelease:
        delete held;
        info->hSaturation = nullptr;
        return kSaturationDone;
    // The object lives only for this call and hSaturation stays null. If no background is found,
    // the image is left as it is and the answer is still done.
    case kSaturationAllInOne: {
        if (held != nullptr)
            return kSaturationInvalid;
        std::unique_ptr<CColorSaturation> object(new (std::nothrow) CColorSaturation);
        if (!object)
            return kSaturationNoMemory;
        int32_t r = object->SetUp(*info);
        if (r == kSaturationDone)
            r = object->DetectBackGround(image, *info);
        if (r == kSaturationDone && object->found())
            r = object->PaintBackGround(image, *info);
        return r;
    }
    default:
        return kSaturationDone;
    }
}

} // namespace

// DetectBackGround catches nothing itself, so short memory there passes out to this wrapper, whose
// second function maps error codes to this interface's answers.
int32_t ColorSaturation(tagKDIIMAGEINFO* image, tagCOLOR_SATURATION_INFO* info) {
    return Kdi::Rasto::answerCode(
        [&] { return colorSaturation(image, info); },
        [](int code) { return code == kKdiNotEnoughMemory ? kSaturationNoMemory : kSaturationInvalid; });
}
