/*
 * Decides whether a page counts as blank from a ratio: pixels or runs counted, over pixels
 * examined, held against the threshold in the caller's record. IsBlankPageEx2 works on a local
 * copy of that record, chooses the area and the way of counting, adds the count to the ratio that
 * came in and lets IsBlankResult judge the sum, so calls handing on one record build up one
 * verdict. Gray and colour pages are judged straight from a CHist histogram, or made 1-bit and
 * counted by GetBitNum or GetEdgeNum. GetHistogram gives callers the same tally in their own
 * array.
 */
#include "analysis/KdiIp/isblank.h"
#include "frame/AnswerCode.h"

#include "analysis/KdiIp/AnalysisPage.h"
#include "analysis/KdiIp/waku.h"
#include "filters/KdiIp/BinalizeHandle.h"
#include "frame/LastError.h"

#include <algorithm>
#include <cstring>

using namespace Kdi::Rasto::Analysis;

namespace {

constexpr int kBadRequest = 87;
// Binarisation levels when the record gives none.
constexpr int32_t kGraySlice = 90;
constexpr int32_t kColourSlice = 75;

// What a count adds: counted pixels or runs, and the pixels examined.
struct Share {
    int64_t counted = 0;
    int64_t examined = 0;
};

// Columns [left, right), lines [top, bottom). The sides are 64-bit so that products such as 2 *
// width * height stay clear of 32-bit overflow.
struct Area {
    int64_t left, top, right, bottom;
    int64_t width() const { return right - left; }
    int64_t height() const { return bottom - top; }
};

Area wholePage(const tagKDIIMAGEINFO& image) {
    return {0, 0, image.lWidth, image.lHeight};
}

// Set pixels of the area. With the border flag the runs that reach the ends
// of a line's span are left out of the examined amount: set runs, and their
// pixels from the count, for polarity 1; clear runs for polarity 0.
Share GetBitNum(const tagKDIIMAGEINFO& bits, const Area& a, int32_t polarity, bool border) {
    Share s;
    const int64_t span = a.width();
    for (int64_t y = a.top; y < a.bottom; ++y) {
        const uint8_t* line = lineOf(bits, y);
        const int64_t set = GetBitNumBit(line, a.left, a.right);
        s.examined += span;
        if (!border) {
            s.counted += set;
            continue;
        }
        const bool endColour = polarity == 1;
        int64_t lead = 0;
        while (lead < span && bitAt(line, a.left + lead) == endColour)
            ++lead;
        // A line wholly of the end colour is left out once, as lead. In any other line a pixel of
        // the opposite colour exists, and it alone stops the loop below, which has no bound of its
        // own.
        int64_t trail = 0;
        if (lead < span)
            while (bitAt(line, a.right - 1 - trail) == endColour)
                ++trail;
        s.examined -= lead + trail;
        s.counted += endColour ? set - lead - trail : set;
    }
    return s;
}

// The run counts follow a mark's outline rather than its surface: a solid block 10 wide and 20
// high gives 20 line runs and 10 column runs. The excluded pixels are tallied once for each
// direction, so one pixel can be in there twice.
struct RunCount {
    int64_t lineRuns = 0;
    int64_t columnRuns = 0;
    int64_t excluded = 0;
};

// Runs of set pixels that end at a clear pixel, along the lines and down the
// columns. With the border flag the run at the start of a line and the run
// at the top of a column are not counted, and the pixels of the runs at
// both ends of each line and column are left out of the examined amount.
RunCount GetEdgeNum(const tagKDIIMAGEINFO& bits, const Area& a, bool border) {
    RunCount r;
    const int64_t w = a.width();
    // The state of the run going down each column, kept from line to line so that one pass over
    // the lines finds the runs of both directions.
    struct Column {
        int64_t length = 0;
        bool open = false;
        bool fromTop = false;
    };
    std::vector<Column> columns(static_cast<size_t>(w));
    for (int64_t y = a.top; y < a.bottom; ++y) {
        const uint8_t* line = lineOf(bits, y);
        bool open = false;
        int64_t start = 0;
        for (int64_t i = 0; i < w; ++i) {
            const bool set = bitAt(line, a.left + i);
            if (set && !open) {
                open = true;
                start = i;
            } else if (!set && open) {
                open = false;
                // The run began at column 0, so its length is simply i.
                if (border && start == 0)
                    r.excluded += i;
                else
                    ++r.lineRuns;
            }
            Column& c = columns[size_t(i)];
            if (set) {
                if (!c.open)
                    c = {0, true, y == a.top};
                ++c.length;
            } else if (c.open) {
                c.open = false;
                if (border && c.fromTop)
                    r.excluded += c.length;
                else
                    ++r.columnRuns;
            }
        }
        // A run still open at the end of the line; one spanning the whole
        // line is left out once.
        if (border && open)
            r.excluded += start == 0 ? w : w - start;
    }
    // A run still open at the bottom has met no clear pixel and so was not counted; only its
    // pixels are left to take out.
    if (border)
        for (const Column& c : columns)
            if (c.open)
                r.excluded += c.length;
    return r;
}

// The 1-bit copy of a gray page at the level (90 unless 1 to 255; or the
// midpoint of its histogram's peaks), or of a colour page by its weighted
// gray (75 unless 1 to 255); false when memory is short.
bool Binarize(BitImage& dst, const tagKDIIMAGEINFO& src, bool usePeaks, int32_t level) {
    const bool gray = src.lSpp == 1;
    int32_t slice = level >= 1 && level <= 255 ? level : gray ? kGraySlice : kColourSlice;
    // The midpoint replaces the level given: peaks at 40 and 230 put the slice at 135. A colour
    // page ignores usePeaks.
    if (gray && usePeaks) {
        CHist hist;
        if (!hist.IsValid())
            return false;
        hist.Add(src);
        slice = (hist.Peek1() + hist.Peek2()) / 2;
    }
    return binarisePage(dst, src, gray ? kBinSlice : kBinToMonoChrome, slice, slice);
}

uint32_t thresholdWord(const tagISBLANKINFO& r) {
    return PackShortRat(r.srThreshold);
}

// ulMeasure and the verdict from the gathered share.
int IsBlankResult(tagISBLANKINFO& r) {
    const uint32_t threshold = thresholdWord(r);
    // The threshold has two forms in one word. Up to 100 it is a whole percentage; otherwise it is
    // a pair of 16-bit numbers, and on a little-endian machine a nonzero denominator fills the
    // upper half and lifts the word past 65535.
    if (threshold <= 100) {
        const int64_t den = r.lrCount.lDen;
        // Rounded to the nearest percent: 3 of 200 gives (100 + 300) / 200 = 2. With nothing
        // examined the measure is 0.
        const int64_t measure = den == 0 ? 0 : (den / 2 + int64_t(r.lrCount.lNum) * 100) / den;
        r.ulMeasure = static_cast<uint32_t>(measure);
        // With polarity set, the percentage is the clear share to be exceeded: at threshold 95 a
        // measure of 4 passes (95 < 96) and 5 does not. The fraction form below is instead a limit
        // on the counted share itself, so the two are not interchangeable.
        return r.lPolarity != 0 ? int64_t(threshold) < 100 - measure : int64_t(threshold) < measure;
    }
    const tagSHORTRAT measure = ToSHORTRAT(r.lrCount);
    r.ulMeasure = PackShortRat(measure);
    return r.lPolarity != 0 ? measure < r.srThreshold : measure > r.srThreshold;
}

// The sums are made in 64 bits and held at the 32-bit limits, so a long series of pages saturates
// instead of wrapping to a negative count.
void add(tagLONGRAT& count, int64_t counted, int64_t examined) {
    count.lNum = static_cast<int32_t>(std::clamp<int64_t>(count.lNum + counted, INT32_MIN, INT32_MAX));
    count.lDen = static_cast<int32_t>(std::clamp<int64_t>(count.lDen + examined, INT32_MIN, INT32_MAX));
}

// The area found by DetectWidth (or the whole page), cut by a tenth at each
// side unless the area is to be kept as found.
Area detectedArea(tagKDIIMAGEINFO& image, const tagISBLANKINFO& r, bool keep) {
    tagDETWAKUINFO w{};
    w.ulSize = kDetWakuInfoSize;
    w.lMinXMicron = r.lDetectMinX;
    w.lMinYMicron = r.lDetectMinY;
    // Records under 60 bytes are taken to have no level of their own.
    w.lLevel = r.ulSize >= 60 ? r.lDetectLevel : 0;
    Area a = wholePage(image);
    if (DetectWidth(&image, &w) != nullptr && w.lWidth > 0 && w.lHeight > 0)
        a = {w.lX, w.lY, int64_t(w.lX) + w.lWidth, int64_t(w.lY) + w.lHeight};
    if (!keep) {
        // An area of columns 0 to 2480 becomes 248 to 2232; a side under 10 pixels is not cut.
        const int64_t dx = a.width() / 10, dy = a.height() / 10;
        a = {a.left + dx, a.top + dy, a.right - dx, a.bottom - dy};
        if (a.width() < 0 || a.height() < 0)
            a = wholePage(image);
    }
    return a;
}

} // namespace

tagLONGRAT ToLONGRAT(tagSHORTRAT r) {
    return {r.sNum, r.sDen};
}

// Halves both parts until each fits 16 bits, which keeps the ratio only roughly: 100000/400000
// ends as 6250/25000, while the numerator of 3/1000000 drops to 0 on the way to 31250.
tagSHORTRAT ToSHORTRAT(tagLONGRAT r) {
    int64_t num = r.lNum, den = r.lDen;
    while (num >= 32768 || den >= 32768 || num < -32768 || den < -32768) {
        num /= 2;
        den /= 2;
    }
    return {static_cast<int16_t>(num), static_cast<int16_t>(den)};
}

// Copies the bits as they lie, so the word's value depends on the machine's byte order;
// UnpackShortRat is the exact reverse.
uint32_t PackShortRat(tagSHORTRAT r) {
    uint32_t word;
    std::memcpy(&word, &r, sizeof word);
    return word;
}

tagSHORTRAT UnpackShortRat(uint32_t word) {
    tagSHORTRAT r;
    std::memcpy(&r, &word, sizeof r);
    return r;
}

// Counts into the caller's array when one is given, on top of what it holds, and the array must
// outlive this object. Otherwise it allocates 256 zeroed counts; if that fails m_counts stays
// null, so IsValid has to be asked before anything is added.
CHist::CHist(uint32_t* counts, uint32_t total) : m_counts(counts), m_total(total) {
    if (m_counts == nullptr) {
        m_own.reset(new (std::nothrow) uint32_t[256]());
        m_counts = m_own.get();
    }
}

void CHist::Init() {
    if (m_own != nullptr)
        std::fill_n(m_own.get(), 256, 0u);
    m_total = 0;
    m_peeksKnown = false;
}

void CHist::Add(const uint8_t* bytes, int64_t n) {
    for (int64_t i = 0; i < n; ++i)
        ++m_counts[bytes[i]];
    m_total += static_cast<uint32_t>(n);
    // New samples can move the peaks, so GetPeek has to search again.
    m_peeksKnown = false;
}

void CHist::Add(const uint8_t* bytes, int32_t width, int32_t height, int32_t sync) {
    // Lines without padding form one unbroken stretch; otherwise each line is added alone to keep
    // the padding out of the counts.
    if (sync == width) {
        Add(bytes, int64_t(width) * height);
        return;
    }
    for (int32_t y = 0; y < height; ++y)
        Add(bytes + int64_t(y) * sync, width);
}

void CHist::Add(const tagKDIIMAGEINFO& image) {
    if (!kdiHoldsPixels(image) || image.lBps != 8)
        return;
    if (image.lSpp == 1)
        Add(image.pImg, image.lWidth, image.lHeight, image.lSync);
    else if (image.lSpp == 3 && image.ulRGBOrder == 1)
        Add(image.pImg, image.lWidth, image.lHeight * 3, image.lSync);
    else if (image.lSpp == 3)
        Add(image.pImg, image.lWidth * 3, image.lHeight, image.lSync);
}

void CHist::GetPeek(int32_t& dark, int32_t& light) {
    if (!m_peeksKnown) {
        uint64_t weighted = 0, samples = 0;
        for (int i = 0; i < 256; ++i) {
            weighted += uint64_t(i) * m_counts[i];
            samples += m_counts[i];
        }
        // The levels are split just above their mean, and each side gives its fullest level. With
        // 900 samples at 240 and 100 at 40 the mean is 220, so dark is 40 and light is 240. An
        // empty histogram gives 0 for both.
        const int64_t split = samples == 0 ? int64_t(weighted) : int64_t(weighted / samples) + 1;
        const auto highest = [&](int64_t from, int64_t end) {
            // When every sample is 255 the split is 256, beyond the table; the clamp makes the
            // light peak 255. On equal counts the lower level stays.
            int32_t best = int32_t(std::clamp<int64_t>(from, 0, 255));
            for (int64_t i = from; i < end && i < 256; ++i)
                if (m_counts[i] > m_counts[best])
                    best = int32_t(i);
            return best;
        };
        m_dark = highest(0, split);
        m_light = highest(split, 256);
        m_peeksKnown = true;
    }
    dark = m_dark;
    light = m_light;
}

int32_t CHist::Peek1() {
    int32_t dark, light;
    GetPeek(dark, light);
    return dark;
}

int32_t CHist::Peek2() {
    int32_t dark, light;
    GetPeek(dark, light);
    return light;
}

extern "C" int GetHistogram(tagKDIIMAGEINFO* image, tagGETHISTOGRAMINFO* record) {
    return Kdi::Rasto::answerCode(
        [&]() -> int {
            IpSetLastError(0);
            if (image == nullptr || record == nullptr || record->ulSize != kHistogramInfoSize) {
                IpSetLastError(kBadRequest);
                return -1;
            }
            // Counts already in the record are kept and added to, so a caller wanting this image
            // alone clears them first.
            CHist hist(record->ulCount, record->ulTotal);
            hist.Add(*image);
            // Summed afresh from the counts, so the total agrees with them whatever ulTotal held
            // on entry.
            uint32_t total = 0;
            for (const uint32_t c : record->ulCount)
                total += c;
            record->ulTotal = total;
            return static_cast<int>(total);
        },
        [](int code) {
            IpSetLastError(code);
            return -1;
        });
}

extern "C" int IsBlankPageEx2(tagKDIIMAGEINFO* image, tagISBLANKINFO* info) {
    return Kdi::Rasto::answerCode(
        [&]() -> int {
            IpSetLastError(0);
            if (info == nullptr) {
                IpSetLastError(kBadRequest);
                return 0;
            }
            // Rewritten in the caller's own record, so this change remains even when the call
            // fails later on.
            if (info->ulSize == kIsBlankInfoLongSize)
                info->ulSize = kIsBlankInfoSize;
            if (image == nullptr || pageKind(*image) == PageKind::None) {
                IpSetLastError(kKdiNotEnoughMemory);
                return 0;
            }
            // The zeroed copy takes only as many bytes as the record has; fields beyond its end
            // read as 0, and the size tests below decide which ones are used.
            tagISBLANKINFO r{};
            const uint32_t size = std::min(info->ulSize, kIsBlankInfoSize);
            std::memcpy(&r, info, size);
            if (size < 64)
                r.ulMode = 0;
            const PageKind kind = pageKind(*image);
            // The last error is still 0 here, so this answer looks the same as that for a page
            // that is not blank.
            if (kind == PageKind::Unsupported)
                return 0;
            // The low byte of the mode selects counting runs, the next byte keeping the area and
            // leaving out border runs; 0x0101 asks for both.
            const bool countRuns = (r.ulMode & 0xFF) == 1;
            const bool keepArea = ((r.ulMode >> 8) & 0xFF) == 1;
            if (size >= 48 && r.bDetectWidth != 0) {
                const Area a = detectedArea(*image, r, keepArea);
                r.rcArea = {int32_t(a.left), int32_t(a.top), int32_t(a.right), int32_t(a.bottom)};
            }
            int result = 0;
            uint32_t hRuns = info->ulSize >= kIsBlankInfoSize ? r.ulHRuns : 0;
            uint32_t vRuns = info->ulSize >= kIsBlankInfoSize ? r.ulVRuns : 0;
            try {
                BitImage binarised;
                const tagKDIIMAGEINFO* bits = image;
                if (kind != PageKind::Bilevel) {
                    // This way looks at the whole page, whatever the area, and needs no 1-bit
                    // copy.
                    if (!countRuns && !keepArea) {
                        CHist hist;
                        if (!hist.IsValid()) {
                            IpSetLastError(kKdiNotEnoughMemory);
                            return 0;
                        }
                        hist.Add(*image);
                        int64_t dark = 0;
                        // Samples strictly below the level count as dark: 128 takes levels 0 to
                        // 127. The level is used as given, with no default, so 0 or less counts
                        // none and 256 or more counts all.
                        for (int32_t level = 0; level < std::min(r.lLevel, 256); ++level)
                            dark += hist.Counts()[level];
                        add(r.lrCount, dark, hist.Total());
                        bits = nullptr;
                    } else if (!Binarize(binarised, *image, false, r.lLevel)) {
                        IpSetLastError(kKdiNotEnoughMemory);
                        return 0;
                    } else {
                        bits = binarised.info();
                    }
                }
                if (bits != nullptr) {
                    Area a = wholePage(*bits);
                    if (size >= 44) {
                        const Area given{std::max(r.rcArea.left, 0), std::max(r.rcArea.top, 0),
                                         std::min<int64_t>(r.rcArea.right, bits->lWidth),
                                         std::min<int64_t>(r.rcArea.bottom, bits->lHeight)};
                        // An area that is empty, or lies wholly off the page, means the whole
                        // page.
                        if (given.width() > 0 && given.height() > 0)
                            a = given;
                    }
                    if (countRuns) {
                        // 5 mm in from each side, where the area is large enough.
                        const int64_t ix = int64_t(bits->lXResolution) * 50 / 254;
                        const int64_t iy = int64_t(bits->lYResolution) * 50 / 254;
                        if (a.width() > 2 * ix)
                            a = {a.left + ix, a.top, a.right - ix, a.bottom};
                        if (a.height() > 2 * iy)
                            a = {a.left, a.top + iy, a.right, a.bottom - iy};
                        const RunCount runs = GetEdgeNum(*bits, a, keepArea);
                        // Each pixel is looked at once along its line and once down its column,
                        // hence twice the surface.
                        add(r.lrCount, runs.lineRuns + runs.columnRuns,
                            2 * a.width() * a.height() - runs.excluded);
                        // These hold this call's runs alone, whereas lrCount carries the sum over
                        // calls.
                        hRuns = static_cast<uint32_t>(runs.lineRuns);
                        vRuns = static_cast<uint32_t>(runs.columnRuns);
                    } else {
                        const Share s = GetBitNum(*bits, a, r.lPolarity, keepArea);
                        add(r.lrCount, s.counted, s.examined);
                    }
                }
                result = IsBlankResult(r);
            } catch (const std::bad_alloc&) {
                IpSetLastError(kKdiNotEnoughMemory);
                return 0;
            }
            if (info->ulSize >= kIsBlankInfoSize) {
                r.ulHRuns = hRuns;
                r.ulVRuns = vRuns;
            }
            // Reached only after a verdict, so a failed call leaves the caller's counts and area
            // as they were. Copying just size bytes keeps a shorter record from being written past
            // its end.
            std::memcpy(info, &r, size);
            return result;
        },
        [](int code) {
            IpSetLastError(code);
            return 0;
        });
}
