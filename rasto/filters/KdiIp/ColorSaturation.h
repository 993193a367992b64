// Evens out the paper: finds the page background from each channel's
// histogram and paints every background pixel away from edges one colour.
#pragma once

#include "frame/KdiImageInfo.h"
#include "frame/KdiRect.h"

#include <array>
#include <cstdint>
#include <vector>

inline constexpr uint32_t kColorSaturationInfoSize = 64;

// Commands of ColorSaturation.
inline constexpr uint32_t kSaturationSetUp = 0;
inline constexpr uint32_t kSaturationDetect = 1;
inline constexpr uint32_t kSaturationPaint = 2;
inline constexpr uint32_t kSaturationRelease = 3;
inline constexpr uint32_t kSaturationAllInOne = 4;

// Results of ColorSaturation.
inline constexpr int32_t kSaturationDone = 0;
inline constexpr int32_t kSaturationNoMemory = 8;
inline constexpr int32_t kSaturationInvalid = 13;
inline constexpr int32_t kSaturationNoMask = 14;

// Paint modes.
inline constexpr uint32_t kPaintBackground = 0;
inline constexpr uint32_t kPaintWhiteOrBlack = 1;
inline constexpr uint32_t kPaintGivenColor = 2;

inline constexpr uint32_t kNoBackground = 0xFFFFFFFFu;

struct tagCOLOR_SATURATION_INFO {
    uint32_t ulSize;
    uint32_t ulCommand;
    void* hSaturation;
    int32_t lReserved;      // -1 for the default 40; kept, not used
    int32_t lEdgeThreshold; // per sample, -1 for the default 12
    Kdi::tagPOINT ptTopLeft;
    Kdi::tagPOINT ptTopRight;
    Kdi::tagPOINT ptBottomLeft;
    Kdi::tagPOINT ptBottomRight; // (0, 0): the whole image
    uint32_t ulPaintMode;
    uint32_t ulPaintColor;
    uint32_t ulBackgroundColor; // out; kNoBackground when none was found
};

int32_t ColorSaturation(tagKDIIMAGEINFO* image, tagCOLOR_SATURATION_INFO* info);

namespace COLOR_SATURATION_FUNC {

// Peak of one channel's histogram and the range around it; 13 for a
// missing argument, 1 when the page has no clear background, else 0.
int32_t DetectBrightnessHistgram(const uint32_t* histogram, int32_t* peak, int32_t* low, int32_t* high);

// Per-row x positions of a path through three points, for rows 0..height;
// rows past the path's end take its last point's x (limited to 0..width).
void GetShapeFrom2Poiunt(std::vector<int32_t>& xs, const Kdi::tagPOINT& from, const Kdi::tagPOINT& to);

} // namespace COLOR_SATURATION_FUNC

class CColorSaturation {
public:
    int32_t SetUp(const tagCOLOR_SATURATION_INFO& info);
    int32_t DetectBackGround(const tagKDIIMAGEINFO* image, tagCOLOR_SATURATION_INFO& info);
    int32_t PaintBackGround(tagKDIIMAGEINFO* image, const tagCOLOR_SATURATION_INFO& info);
    bool found() const { return m_found; }
    // Clears set mask bytes whose left and right (then upper and lower)
    // neighbours are clear; the first and last eight pixels of a row, and
    // the first and last row, stay.
    static void EraseIsolatedPoint(std::vector<uint8_t>& mask, int32_t width, int32_t height);

private:
    // Rows of the document area and each row's column span.
    struct Area {
        int32_t top = 0, bottom = 0;
        std::vector<int32_t> left, right;
    };
    Area documentArea(const tagKDIIMAGEINFO& image) const;
    // One byte a pixel: 0 background to paint, 1 kept.
    std::vector<uint8_t> GetBackGround(const tagKDIIMAGEINFO& image) const;
    void GetEdgeImage(const tagKDIIMAGEINFO& image, std::vector<uint8_t>& mask) const;

    std::array<int32_t, 3> m_peak{}, m_low{}, m_high{};
    Kdi::tagPOINT m_corner[4]{};
    bool m_area = false;
    int32_t m_reserved = 0;
    int32_t m_edgeThreshold = 0;
    bool m_found = false;
};
