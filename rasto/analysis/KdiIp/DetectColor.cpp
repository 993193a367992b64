/*
 * Decides whether a page counts as colour by shrinking it and looking for colourful pixels that
 * persist both across and down. IsColorImage drives one detector through phases: init picks a
 * reducer and the limits, image feeds it bands, and end fetches the reduced picture, may blacken
 * halftone hue patterns, marks the lines found and has analyze compare their count with the number
 * needed. The detector lives between calls in the caller's record, so a start has to come before
 * any band and a release after the last. Once analyze has run the reducer is gone, and a new page
 * needs a new start.
 */
#include "analysis/KdiIp/DetectColor.h"

#include "analysis/KdiIp/AnalysisPage.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>

using namespace Kdi::Rasto::Analysis;

namespace {

struct Step {
    int upTo; // last index of the run
    uint8_t value;
};

// Identity up to the knee, then the runs.
constexpr std::array<uint8_t, 256> MakeTable(int knee, std::initializer_list<Step> runs) {
    // Entries past the last run stay 0, so the last run has to reach 255.
    std::array<uint8_t, 256> t{};
    for (int v = 0; v <= knee; ++v)
        t[size_t(v)] = uint8_t(v);
    // v carries on from run to run, so the runs must be in ascending order. In the first table
    // {72, 26} is followed by {74, 25}, which gives 73 and 74 the value 25.
    int v = knee + 1;
    for (const Step& s : runs)
        for (; v <= s.upTo; ++v)
            t[size_t(v)] = s.value;
    return t;
}

} // namespace

// The three preset colourfulness curves, from sensitive (1) to tolerant (3).
extern const std::array<uint8_t, 256> g_threshold_table1 = MakeTable(
    60, {{61, 55}, {62, 49},  {63, 44},  {64, 40},  {65, 37},  {66, 35},  {67, 33},  {68, 31}, {69, 29},
         {70, 28}, {71, 27},  {72, 26},  {74, 25},  {75, 24},  {77, 23},  {80, 22},  {83, 21}, {87, 20},
         {95, 19}, {152, 18}, {174, 19}, {192, 20}, {210, 21}, {227, 22}, {243, 23}, {255, 24}});
// Also the fallback: the constructor loads it, and presetTable returns it for each kind other than
// 1 and 3.
extern const std::array<uint8_t, 256> g_threshold_table2 =
    MakeTable(60, {{61, 60},  {62, 54},  {63, 49},  {64, 45},  {65, 42},  {66, 40},  {67, 38},  {68, 36},
                   {69, 35},  {70, 34},  {71, 33},  {72, 32},  {74, 31},  {75, 30},  {78, 29},  {81, 28},
                   {88, 27},  {109, 26}, {123, 27}, {133, 28}, {142, 29}, {150, 30}, {159, 31}, {166, 32},
                   {174, 33}, {182, 34}, {189, 35}, {197, 36}, {204, 37}, {211, 38}, {218, 39}, {225, 40},
                   {233, 41}, {240, 42}, {247, 43}, {254, 44}, {255, 45}});
extern const std::array<uint8_t, 256> g_threshold_table3 = MakeTable(
    62, {{63, 57},  {64, 53},  {65, 51},  {66, 48},  {67, 47},  {68, 45},  {69, 44},  {70, 43},  {71, 42},
         {73, 41},  {75, 40},  {79, 39},  {95, 38},  {102, 39}, {108, 40}, {113, 41}, {118, 42}, {123, 43},
         {127, 44}, {131, 45}, {136, 46}, {140, 47}, {144, 48}, {148, 49}, {152, 50}, {156, 51}, {160, 52},
         {164, 53}, {168, 54}, {171, 55}, {175, 56}, {179, 57}, {183, 58}, {187, 59}, {190, 60}, {194, 61},
         {198, 62}, {202, 63}, {205, 64}, {209, 65}, {213, 66}, {217, 67}, {220, 68}, {224, 69}, {228, 70},
         {231, 71}, {235, 72}, {239, 73}, {242, 74}, {246, 75}, {250, 76}, {253, 77}, {255, 78}});

namespace {

constexpr int32_t kDefaultReduced = 75;
constexpr double kPi = 3.14159265358979323846;

// Only these exact sizes pass, so the later "at least this size" tests amount to asking which
// known layout the record has.
bool accepted(uint32_t size) {
    return size == kDetectColorInfoSizeTiny || size == kDetectColorInfoSizeBasic ||
           size == kDetectColorInfoSizeOptions || size == kDetectColorInfoSize;
}

const std::array<uint8_t, 256>& presetTable(int32_t kind) {
    return kind == 1 ? g_threshold_table1 : kind == 3 ? g_threshold_table3 : g_threshold_table2;
}

// Levels other than 1 and 3 need 8 runs.
int32_t runsNeededMode2(int32_t level) {
    return level == 1 ? 2 : level == 3 ? 16 : 8;
}

// Level 2 and levels outside 1 to 7 need 2 runs.
int32_t runsNeededMode3(int32_t level) {
    switch (level) {
    case 1:
        return 1;
    case 3:
        return 5;
    case 4:
        return 8;
    case 5:
        return 12;
    case 6:
        return 16;
    case 7:
        return 24;
    default:
        return 2;
    }
}

// Hue in 256 steps per turn.
int hueStep(const uint8_t* p) {
    // Pure red gives 0, pure green 120 degrees and so step 85, pure blue 240 degrees and so step
    // 170. Equal channels give atan2(0, 0), which is step 0.
    double h = std::atan2(std::sqrt(3.0) * (double(p[1]) - p[2]), 2.0 * p[0] - p[1] - p[2]);
    if (h < 0)
        h += 2 * kPi;
    // A tiny negative angle can round to a full turn once 2 pi is added; the clamp keeps that at
    // 255 instead of 256.
    return std::clamp(int(h * 128 / kPi), 0, 255);
}

// Follows a hue that keeps turning in one sense: last is the previous hue, run the pixels gathered
// so far, turn the hue steps covered in that sense.
struct HueTracker {
    enum Dir : uint8_t { None, Started, Up, Down } dir = None;
    int last = 0;
    int run = 0;
    int turn = 0;
};

// One hue along a tracker; answers how many pixels ending here to paint.
int follow(HueTracker& t, int q) {
    // A repeated hue starts afresh from this pixel, so flat colour never builds up a turn.
    if (t.dir == HueTracker::None || q == t.last) {
        t = {HueTracker::Started, q, 1, 0};
        return 0;
    }
    // The mask makes the difference circular: from 250 to 10 it is 16, so Up by 16; from 10 to 250
    // it is 240, so Down by 16. Exactly half a turn counts as Down.
    const int d = (q - t.last) & 255;
    const HueTracker::Dir sense = d < 128 ? HueTracker::Up : HueTracker::Down;
    t.turn += std::min(d, 256 - d);
    t.last = q;
    if (t.dir == HueTracker::Started) {
        t.dir = sense;
        ++t.run;
        return 0;
    }
    // A change of sense restarts the run at this pixel, and the reversing step is not counted in
    // turn.
    if (sense != t.dir) {
        t.dir = sense;
        t.run = 1;
        t.turn = 0;
        return 0;
    }
    // Nothing is painted until the hue has gone more than one full turn; the cap limits a later
    // painting to 16 pixels.
    if (t.turn <= 256) {
        t.run = std::min(t.run + 1, 16);
        return 0;
    }
    // Hues 0, 85, 170, 255, 84 turn by 340 in all: the fifth pixel returns 4, painting itself and
    // the three before it. turn is not cleared, so each further pixel in the same sense returns 1
    // and paints just itself.
    const int paint = t.run;
    t.run = 1;
    return paint;
}

} // namespace

CHalftoneColorGapFilter::CHalftoneColorGapFilter() {
    for (int i = 0; i < kTableSize; ++i)
        m_saturation[i] = uint8_t(std::clamp(i * kSlope / 1024, 0, 255));
}

// Returns 1 when the image was filtered, and 0 with the image untouched when the layout is not
// 24-bit colour or memory is short.
int CHalftoneColorGapFilter::FilterProcess(tagKDIIMAGEINFO& image) const {
    if (pageKind(image) != PageKind::Rgb24)
        return 0;
    // One tracker per column lasts through all lines, while the one for the row is renewed on each
    // line.
    std::vector<HueTracker> columns;
    if (!tryAssign(columns, size_t(image.lWidth)))
        return 0;
    const auto pixel = [&](int64_t x, int64_t y) { return image.pImg + y * image.lSync + 3 * x; };
    for (int64_t y = 0; y < image.lHeight; ++y) {
        HueTracker along;
        for (int64_t x = 0; x < image.lWidth; ++x) {
            const uint8_t* p = pixel(x, y);
            const uint8_t hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
            // A pixel too close to gray for its brightest channel has no dependable hue, so it
            // breaks both the column's run and the row's.
            if (hi - lo < m_saturation[hi]) {
                columns[size_t(x)] = {};
                along = {};
                continue;
            }
            const int q = hueStep(p);
            const int down = follow(columns[size_t(x)], q);
            const int across = follow(along, q);
            // Painting reaches only this pixel and ones already scanned above or to the left, so
            // it never changes a hue still to be read.
            for (int64_t k = 0; k < down && y - k >= 0; ++k)
                std::memset(pixel(x, y - k), 0, 3);
            for (int64_t k = 0; k < across && x - k >= 0; ++k)
                std::memset(pixel(x - k, y), 0, 3);
        }
    }
    return 1;
}

// A record whose mode is none of 1 to 3 keeps this table.
CDetectColor::CDetectColor() {
    std::memcpy(m_table, g_threshold_table2.data(), sizeof m_table);
}

int CDetectColor::init(const tagDETECT_COLOR_INFO& info, tagDETECT_COLOR_INFO* caller) {
    // The vertical resolution is a divisor in areaLines, so zero must not get past here.
    if (info.lWidth <= 0 || info.lHeight <= 0 || info.lXResolution <= 0 || info.lYResolution <= 0)
        return kColorRefused;
    m_width = info.lWidth;
    m_yres = info.lYResolution;
    const bool options = info.ulSize >= kDetectColorInfoSizeOptions;
    int32_t rx = kDefaultReduced, ry = kDefaultReduced;
    try {
        // The pair check picks its reducer only together with the cleanup flag; by itself it still
        // turns on the gap filter in end.
        if (options && (info.ulFlags & kColorFlagCleanup)) {
            std::unique_ptr<CKdiResCon2> windowed;
            if (info.ulFlags & kColorFlagPairCheck)
                windowed = std::make_unique<CKdiResCon3>();
            else
                windowed = std::make_unique<CKdiResCon2>();
            windowed->option_init(m_table, info.lWindow, info.btDarkLevel, info.ulFillColor);
            m_reducer = std::move(windowed);
        } else {
            m_reducer = std::make_unique<CKdiResCon>();
        }
    } catch (const std::bad_alloc&) {
        return kColorNoMemory;
    }
    if (options) {
        int32_t byDefault = kDefaultReduced;
        if (info.ulFlags & kColorFlagQuarter) {
            const int32_t quarter = std::min(info.lXResolution, info.lYResolution) / 4;
            // A quarter of the lower resolution is used only from 1 to 74: 200 gives 50, while 300
            // gives 75, the default anyway.
            byDefault = quarter != 0 && quarter <= 74 ? quarter : kDefaultReduced;
        }
        rx = info.lReducedXResolution != 0 ? info.lReducedXResolution : byDefault;
        ry = info.lReducedYResolution != 0 ? info.lReducedYResolution : byDefault;
        // The caller learns the resolutions in effect, including defaults filled in for zeros.
        if (caller != nullptr) {
            caller->lReducedXResolution = rx;
            caller->lReducedYResolution = ry;
        }
        // Five lines at 75, scaled down and rounded up so that it never reaches 0: ry = 50 gives
        // 324 / 75 = 4.
        if (ry < kDefaultReduced)
            m_lineRun = (5 * ry + 74) / 75;
    }
    if (rx <= 0 || ry <= 0)
        return kColorRefused;
    if (const int r =
            m_reducer->init(info.lWidth, info.lHeight, info.lXResolution, info.lYResolution, rx, ry);
        r != 0)
        return r;
    // This comes after the scaling above because mode 1 replaces the line run with the caller's
    // own. Modes 2 and 3 keep the scaled one and set only the table and the number of runs needed.
    switch (info.lMode) {
    case 1:
        m_lineRun = info.lLineRun;
        m_pixelRun = info.lPixelRun;
        m_hitsPerLine = info.lHitsPerLine;
        m_count = 0;
        std::memcpy(m_table, info.btThreshold, sizeof m_table);
        break;
    case 2:
        std::memcpy(m_table, presetTable(info.lTableKind).data(), sizeof m_table);
        m_needed = runsNeededMode2(info.lLevel);
        break;
    case 3:
        std::memcpy(m_table, info.btThreshold, sizeof m_table);
        m_needed = runsNeededMode3(info.lLevel);
        break;
    default:
        break;
    }
    return 0;
}

int CDetectColor::image(const tagKDIIMAGEINFO& band) {
    if (m_reducer == nullptr)
        return kColorNoReducer;
    // An empty band is accepted before its layout is looked at.
    if (band.lHeight == 0)
        return 0;
    // A band may be wider than the page announced to init, but not narrower.
    if (pageKind(band) != PageKind::Rgb24 || band.lWidth < m_width)
        return kColorRefused;
    m_reducer->image(band);
    return 0;
}

int CDetectColor::pageimage(const tagKDIIMAGEINFO& page, const tagDETECT_COLOR_INFO& info,
                            tagDETECT_COLOR_INFO* caller) {
    if (const int r = image(page); r != 0)
        return r;
    return end(info, caller);
}

int CDetectColor::end(const tagDETECT_COLOR_INFO& info, tagDETECT_COLOR_INFO* caller) {
    if (m_reducer == nullptr)
        return kColorNoReducer;
    m_reducer->getResultImage(m_reduced, m_pixels);
    // The filter has to run before any counting, since it blackens pixels that would otherwise
    // count. Its result is not needed: short of memory, the page is judged unfiltered.
    if (info.ulSize >= kDetectColorInfoSizeOptions && (info.ulFlags & kColorFlagPairCheck) && m_yres < 300)
        CHalftoneColorGapFilter().FilterProcess(m_reduced);
    // The marks are drawn into the same image that analyze then counts, so the order of these two
    // calls matters to the result.
    PaintColorLineEx(info);
    return analyze(info, caller);
}

// Reads the line above as well, so line must be at least 1; countRuns sees to that.
bool CDetectColor::IsOneLineColor(int32_t line) const {
    const uint8_t* p = m_reduced.pImg + int64_t(line) * m_reduced.lSync;
    const uint8_t* above = p - m_reduced.lSync;
    int32_t hits = 0, length = 0;
    for (int32_t x = 0; x < m_reduced.lWidth; ++x, p += 3, above += 3) {
        if (IsColor(p) && IsColor(above)) {
            // Stretches do not overlap: with a pixel run of 3, seven matching pixels in a row make
            // two hits and the seventh is left over.
            if (++length == m_pixelRun) {
                ++hits;
                length = 0;
            }
        } else {
            length = 0;
        }
    }
    return hits >= m_hitsPerLine;
}

int32_t CDetectColor::countRuns(int32_t first, int32_t end, std::vector<int32_t>* completing) const {
    int32_t runs = 0, length = 0;
    // An empty or reversed range gives 0 runs.
    for (int32_t y = std::max(first, 1); y < end; ++y) {
        if (!IsOneLineColor(y)) {
            length = 0;
            continue;
        }
        if (++length != m_lineRun)
            continue;
        ++runs;
        length = 0;
        if (completing != nullptr)
            completing->push_back(y);
    }
    return runs;
}

int32_t CDetectColor::ColorOrGray() const {
    return countRuns(1, m_reduced.lHeight, nullptr);
}

int32_t CDetectColor::ColorOrGrayEx(int32_t first, int32_t end) const {
    return countRuns(first, end, nullptr);
}

// Turns the caller's area, in lines of the full page, into reduced lines [first, end); false means
// the whole page is to be judged.
bool CDetectColor::areaLines(const tagDETECT_COLOR_INFO& info, int32_t& first, int32_t& end) const {
    if (info.ulSize < kDetectColorInfoSize || !(info.ulFlags & kColorFlagArea) || info.lAreaHeight == 0)
        return false;
    const int64_t r = m_reduced.lYResolution, y = m_yres;
    // The area is narrowed by this margin at both ends. With r = 75, y = 300, top 600 and height
    // 1200 the margin is 14, and the range is 14 + 150 = 164 to 450 - 14 = 436.
    const int64_t margin = r * 5000 / 25400;
    int64_t f = margin + r * info.lAreaTop / y;
    int64_t e = r * (int64_t(info.lAreaTop) + info.lAreaHeight) / y - margin;
    if (f >= m_reduced.lHeight)
        f = 1;
    e = std::min<int64_t>(e, m_reduced.lHeight);
    first = int32_t(std::max<int64_t>(f, 1));
    end = int32_t(e);
    return true;
}

void CDetectColor::paintLines(const std::vector<int32_t>& lines) {
    for (const int32_t y : lines) {
        uint8_t* p = m_reduced.pImg + int64_t(y) * m_reduced.lSync;
        for (int32_t x = 0; x < m_reduced.lWidth; x += 4) {
            p[3 * x] = 255;
            p[3 * x + 1] = 0;
            p[3 * x + 2] = 0;
        }
    }
}

void CDetectColor::PaintColorLine() {
    std::vector<int32_t> lines;
    // The lines are gathered before any is painted, so the marks cannot influence the search that
    // finds them.
    countRuns(1, m_reduced.lHeight, &lines);
    paintLines(lines);
}

void CDetectColor::PaintColorLineEx(const tagDETECT_COLOR_INFO& info) {
    int32_t first, end;
    if (!areaLines(info, first, end)) {
        PaintColorLine();
        return;
    }
    std::vector<int32_t> lines;
    countRuns(first, end, &lines);
    paintLines(lines);
}

int CDetectColor::analyze(const tagDETECT_COLOR_INFO& info, tagDETECT_COLOR_INFO* caller) {
    // From here on image and end answer kColorNoReducer.
    m_reducer.reset();
    int32_t first, end;
    m_count = areaLines(info, first, end) ? ColorOrGrayEx(first, end) : ColorOrGray();
    const int isColor = m_count >= m_needed ? 1 : 0;
    // The smallest record has no room for the results, so its caller's fields are left alone.
    if (caller != nullptr && caller->ulSize >= kDetectColorInfoSizeBasic) {
        caller->lColorCount = m_count;
        caller->bIsColor = isColor;
    }
    return isColor;
}

// Copies only the fields that the stated size covers, so nothing is read past the end of a shorter
// record; the rest stay zero or null.
tagDETECT_COLOR_INFO DetectColorPresentFields(const tagDETECT_COLOR_INFO& in) {
    tagDETECT_COLOR_INFO r{};
    r.ulSize = in.ulSize;
    if (in.ulSize >= kDetectColorInfoSizeBasic) {
        r.bIsColor = in.bIsColor;
        r.lColorCount = in.lColorCount;
        r.pHandle = in.pHandle;
        r.lPhase = in.lPhase;
        r.lWidth = in.lWidth;
        r.lHeight = in.lHeight;
        r.lXResolution = in.lXResolution;
        r.lYResolution = in.lYResolution;
        r.lMode = in.lMode;
        r.lLineRun = in.lLineRun;
        r.lPixelRun = in.lPixelRun;
        r.lHitsPerLine = in.lHitsPerLine;
        std::memcpy(r.btThreshold, in.btThreshold, sizeof r.btThreshold);
        r.lTableKind = in.lTableKind;
        r.lLevel = in.lLevel;
    }
    if (in.ulSize >= kDetectColorInfoSizeOptions) {
        r.ulFlags = in.ulFlags;
        r.lWindow = in.lWindow;
        r.btDarkLevel = in.btDarkLevel;
        r.ulFillColor = in.ulFillColor;
        r.lReducedXResolution = in.lReducedXResolution;
        r.lReducedYResolution = in.lReducedYResolution;
    }
    if (in.ulSize >= kDetectColorInfoSize) {
        r.lAreaHeight = in.lAreaHeight;
        r.lAreaTop = in.lAreaTop;
    }
    return r;
}

// The record owns the detector from a successful start until a release or a failure deletes it.
extern "C" int IsColorImage(tagKDIIMAGEINFO* image, tagDETECT_COLOR_INFO* info) {
    if (info == nullptr)
        return kColorNoRecord;
    if (!accepted(info->ulSize))
        return kColorRefused;
    const tagDETECT_COLOR_INFO r = DetectColorPresentFields(*info);
    // Only a record that can carry the handle keeps a detector.
    const bool holdsHandle = info->ulSize >= kDetectColorInfoSizeBasic;
    const auto drop = [&] {
        if (holdsHandle) {
            delete info->pHandle;
            info->pHandle = nullptr;
        }
    };
    try {
        switch (r.lPhase) {
        case kColorPhaseStart: {
            std::unique_ptr<CDetectColor> d(new (std::nothrow) CDetectColor);
            if (d == nullptr)
                return kColorNoMemory;
            // On failure the new detector is freed here and the record's handle is left as it was.
            if (const int e = d->init(r, info); e != 0)
                return e;
            if (!holdsHandle)
                return kColorRefused;
            // The old handle is overwritten, so an earlier detector must be released before
            // another start.
            info->pHandle = d.release();
            return 0;
        }
        case kColorPhaseBand:
        case kColorPhaseBand2:
        case kColorPhaseLastBand:
        case kColorPhasePage: {
            // A missing image is refused without dropping the detector, so the caller can go on
            // with the next band.
            if (r.pHandle == nullptr || image == nullptr)
                return kColorRefused;
            int e;
            if (r.lPhase == kColorPhasePage)
                e = r.pHandle->pageimage(*image, r, info);
            else if (e = r.pHandle->image(*image); e == 0 && r.lPhase == kColorPhaseLastBand)
                e = r.pHandle->end(r, info);
            // A negative result ends the detection: the detector is deleted and the page has to be
            // started again.
            if (e < 0) {
                drop();
                return e;
            }
            // A colour verdict of 1 also comes back as 0 here; the caller reads it from bIsColor.
            // The detector stays until the release phase.
            return 0;
        }
        case kColorPhaseRelease:
            // Releasing twice does no harm, because drop leaves the handle null.
            drop();
            return 0;
        default:
            return kColorRefused;
        }
    } catch (const std::bad_alloc&) {
        // Exceptions are turned into codes here so that none crosses the C interface.
        drop();
        return kColorNoMemory;
    } catch (...) {
        drop();
        return kColorRefused;
    }
}
