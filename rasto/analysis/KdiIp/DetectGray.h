// Whether a gray or colour page holds real gray content (photographs, shaded
// areas) or only dark marks on a light background, which one bit per pixel
// keeps; and the choice of a page's colour mode among allowed ones: colour
// against the rest first, then gray against black-and-white.
#pragma once

#include "analysis/KdiIp/DetectColor.h"
#include "frame/KdiImageInfo.h"
#include "frame/RastoExport.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Colour-mode flags: bit n - 1 stands for n bits per pixel.
inline constexpr uint32_t kModeBlackWhite = 0x1;
inline constexpr uint32_t kModeGray = 0x80;
inline constexpr uint32_t kModeColor = 0x800000;

// Result codes of the gray test and the mode choice.
inline constexpr uint32_t kGrayNoMemory = 0x80000002;
inline constexpr uint32_t kGrayBadArgument = 0x80000003;

inline constexpr uint32_t kDetectGrayInfoMinSize = 43;
inline constexpr uint32_t kDetectGrayInfoBorderSize = 56;
inline constexpr uint32_t kDetectGrayInfoSize = 64;

struct tagDETECT_GRAY_INFO {
    uint32_t ulSize;    // at least 43
    int32_t bIsGray;    // out
    int32_t lGrayCount; // out: gray pixels found; -1 for a page judged white
    uint8_t btReserved1[20];
    uint8_t btBinarizeThreshold; // separates dark from light
    uint8_t btReserved2[3];
    int32_t lLevel;           // sensitivity 1 to 7; other values mean 2
    uint8_t btWhiteThreshold; // from this level on a pixel is white
    uint8_t btGrayThreshold1; // the two ends of the band of gray levels
    uint8_t btGrayThreshold2;
    uint8_t btReserved3[5];
    int32_t lAreaHeight; // size 56 and up: the measured band
    int32_t lAreaTop;
    int32_t lLeftMargin; // size 64: columns left out
    int32_t lRightMargin;
};
static_assert(sizeof(tagDETECT_GRAY_INFO) == kDetectGrayInfoSize);
static_assert(offsetof(tagDETECT_GRAY_INFO, btBinarizeThreshold) == 32 &&
              offsetof(tagDETECT_GRAY_INFO, lLevel) == 36 &&
              offsetof(tagDETECT_GRAY_INFO, btWhiteThreshold) == 40 &&
              offsetof(tagDETECT_GRAY_INFO, lAreaHeight) == 48 &&
              offsetof(tagDETECT_GRAY_INFO, lLeftMargin) == 56);

inline constexpr uint32_t kDetectColorModeInfoSize = 20;

struct tagDETECT_COLOR_MODE_INFO {
    uint32_t ulSize;                  // at least 20
    uint32_t ulCandidates;            // allowed modes
    uint32_t ulResult;                // out: the chosen mode; 0 on failure
    tagDETECT_COLOR_INFO* pColorInfo; // when colour is a candidate; its results are written back
    tagDETECT_GRAY_INFO* pGrayInfo;   // when gray and black-and-white both are
};

// 0, 0x80000003 bad argument, 0x80000002 not enough memory.
extern "C" RASTO_API int IsGrayImage(tagKDIIMAGEINFO* image, tagDETECT_GRAY_INFO* info);
// 0, 0x80000003 bad argument, or the failing test's code.
extern "C" RASTO_API unsigned DetectColorMode(tagKDIIMAGEINFO* image, tagDETECT_COLOR_MODE_INFO* info);

class CDetectGray {
public:
    int Process(const tagKDIIMAGEINFO& image) { return MainProcess(image); }
    void SetBinarizeThreshold(uint8_t t);
    void SetWhiteThreshold(uint8_t w) { m_white = w; }
    bool IsGrayImage() const { return m_isGray; }
    int32_t GetGrayBlockCount() const { return m_grayCount; }
    void SetGrayThreshold(uint8_t v);
    void SetBlockThreshold(int32_t level);
    void SetImageBorder(int32_t top, int32_t end);
    void SetSideMargin(int32_t left, int32_t right);

    // Dark range b0..b1 and light range w0..w1 of a histogram.
    struct Ranges {
        int32_t b0, b1, w0, w1;
    };

    int MainProcess(const tagKDIIMAGEINFO& image);
    bool IsWhiteImage(const uint32_t* histogram) const;
    void InitFromImage(const tagKDIIMAGEINFO& image);
    void GetHistgram(const tagKDIIMAGEINFO& image, uint32_t* histogram) const;
    // Folds the histogram at the white level (it is changed).
    Ranges DetectHistgram(uint32_t* histogram) const;
    // Pixels outside both ranges, opened with a 5 x 5 window; empty when
    // memory is short.
    int GetGrayFlagImage(const tagKDIIMAGEINFO& image, const Ranges& r, std::vector<uint8_t>& flags) const;
    int64_t GetGrayFieldCount(const std::vector<uint8_t>& flags, int64_t lineBytes) const;

private:
    uint8_t m_binarize = 160;
    uint8_t m_white = 240;
    uint8_t m_grayLow = 0;
    uint8_t m_grayHigh = 0;
    bool m_isGray = false;
    int32_t m_grayCount = 0;
    uint32_t m_countThreshold = 0;
    int32_t m_divisor = 65536;
    int32_t m_first = 0;
    int32_t m_end = 0;
    int32_t m_left = 0;
    int32_t m_right = 0;
    int32_t m_level = 0;
};

namespace DetectGray_FunctionSpace {

// Smooths n values with a Gaussian of the given variance (nothing for 0).
void GaussianFilter(uint64_t* values, int n, double variance);
// Erosion and dilation of a 1-bit image in place, by h pixels across (at
// most 7) and v lines down, the lines wrapping round; 0, 0x80000003 or
// 0x80000002.
uint32_t CompressWnd(uint8_t* bits, int64_t lineBytes, int64_t lines, int h, int v);
uint32_t ExtendWnd(uint8_t* bits, int64_t lineBytes, int64_t lines, int h, int v);

} // namespace DetectGray_FunctionSpace
