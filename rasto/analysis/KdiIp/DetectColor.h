// Whether a 24-bit page holds colour content or could be kept as gray: the
// page is reduced to a low resolution, colour fringes and halftone rainbow
// noise are optionally cleaned, and runs of lines in which colour pixels lie
// next to each other across and along the lines are counted. Enough runs
// make the page colour.
#pragma once

#include "analysis/KdiIp/DetectColorResCon.h"
#include "frame/KdiImageInfo.h"
#include "frame/RastoExport.h"

#include <cstdint>
#include <memory>
#include <vector>

class CDetectColor;

// Accepted record sizes; a larger size enables more of the optional fields,
// fields beyond the size count as 0.
inline constexpr uint32_t kDetectColorInfoSizeTiny = 4;
inline constexpr uint32_t kDetectColorInfoSizeBasic = 320;
inline constexpr uint32_t kDetectColorInfoSizeOptions = 344;
inline constexpr uint32_t kDetectColorInfoSize = 356;

// Phases (lPhase).
enum : int32_t {
    kColorPhaseStart = 0,
    kColorPhaseBand = 1,
    kColorPhaseBand2 = 2,
    kColorPhaseLastBand = 3,
    kColorPhaseRelease = 4,
    kColorPhasePage = 5,
};

// ulFlags.
inline constexpr uint32_t kColorFlagCleanup = 0x1;        // line-window fringe cleanup
inline constexpr uint32_t kColorFlagPairCheck = 0x4;      // warm and cool pairs, halftone filter
inline constexpr uint32_t kColorFlagArea = 0x10;          // count only inside the area (size 356)
inline constexpr uint32_t kColorFlagQuarter = 0x10000000; // reduce to a quarter of the resolution

struct tagDETECT_COLOR_INFO {
    uint32_t ulSize;
    int32_t bIsColor;    // out
    int32_t lColorCount; // out: colour line runs found
    CDetectColor* pHandle;
    int32_t lPhase;
    int32_t lWidth;
    int32_t lHeight;
    int32_t lXResolution;
    int32_t lYResolution;
    int32_t lMode; // 1 counts and table given, 2 preset table and level, 3 table given and level
    int32_t lLineRun;
    int32_t lPixelRun;
    int32_t lHitsPerLine;
    uint8_t btThreshold[256];
    int32_t lReserved1;
    int32_t lTableKind; // mode 2: 1 table 1, 3 table 3, other table 2
    int32_t lLevel;     // modes 2 and 3: the runs that make a colour page
    // Size 344 and up.
    uint32_t ulFlags;
    int32_t lWindow;             // half height of the cleanup window; 0 means 5 lines
    uint8_t btDarkLevel;         // 0 means 50
    uint32_t ulFillColor;        // red in the low byte
    int32_t lReducedXResolution; // 0: the default, written back
    int32_t lReducedYResolution;
    int32_t lReserved2;
    // Size 356.
    int32_t lAreaHeight;
    int32_t lAreaTop;
};

// Codes of IsColorImage.
inline constexpr int kColorNoRecord = -1;
inline constexpr int kColorNoMemory = -2;
inline constexpr int kColorRefused = -4; // size or phase, or a missing image or handle
inline constexpr int kColorNoReducer = -7;

extern "C" RASTO_API int IsColorImage(tagKDIIMAGEINFO* image, tagDETECT_COLOR_INFO* info);

// A copy of the fields the record's size holds; the others read as 0.
tagDETECT_COLOR_INFO DetectColorPresentFields(const tagDETECT_COLOR_INFO& info);

// Hue-run filter of the reduced image: where the hue keeps turning the same
// way along a line or down a column, the run is painted black.
class CHalftoneColorGapFilter {
public:
    CHalftoneColorGapFilter();
    // 1 when it ran, 0 for an image that is not pixel-order 24-bit or when
    // its state cannot be had.
    int FilterProcess(tagKDIIMAGEINFO& image) const;

private:
    static constexpr int kTableSize = 256;
    static constexpr int kSlope = 51;
    uint8_t m_saturation[kTableSize];
};

class CDetectColor {
public:
    CDetectColor();
    // Reducer and thresholds from the record; writes the defaulted reduced
    // resolutions back into the caller's record. 0, -2 or -4.
    int init(const tagDETECT_COLOR_INFO& info, tagDETECT_COLOR_INFO* caller);
    // The next lines of the page; -7 once the analysis has ended, -4 for a
    // band the reducer cannot read.
    int image(const tagKDIIMAGEINFO& band);
    // The whole page at once, then the analysis.
    int pageimage(const tagKDIIMAGEINFO& page, const tagDETECT_COLOR_INFO& info,
                  tagDETECT_COLOR_INFO* caller);
    // After the last lines: counts, marks and counts again; answers bIsColor.
    int end(const tagDETECT_COLOR_INFO& info, tagDETECT_COLOR_INFO* caller);

    bool IsColor(const uint8_t* pixel) const { return DetectColorFunc::IsColorPixel(m_table, pixel); }
    bool IsOneLineColor(int32_t line) const;
    int32_t ColorOrGray() const;
    int32_t ColorOrGrayEx(int32_t first, int32_t end) const;
    void PaintColorLine();
    void PaintColorLineEx(const tagDETECT_COLOR_INFO& info);
    int analyze(const tagDETECT_COLOR_INFO& info, tagDETECT_COLOR_INFO* caller);

private:
    // Runs over lines [first, end), with the lines that complete one.
    int32_t countRuns(int32_t first, int32_t end, std::vector<int32_t>* completing) const;
    // Every fourth pixel of each line pure red.
    void paintLines(const std::vector<int32_t>& lines);
    // The line range of the area count, or false to count all lines.
    bool areaLines(const tagDETECT_COLOR_INFO& info, int32_t& first, int32_t& end) const;

    int32_t m_lineRun = 5;
    int32_t m_pixelRun = 2;
    int32_t m_hitsPerLine = 1;
    int32_t m_count = 0;
    int32_t m_needed = 2;
    uint8_t m_table[256];
    int32_t m_width = 0; // of the page
    int32_t m_yres = 0;
    std::vector<uint8_t> m_pixels;
    tagKDIIMAGEINFO m_reduced{};
    std::unique_ptr<CKdiResCon> m_reducer;
};
