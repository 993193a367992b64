// Slant of the text lines on a cut-out page, for deskew by contents: the page
// is reduced to one bit per pixel and projection profiles along 59 candidate
// slopes are compared; the slope with the sharpest line-to-line changes wins.
#pragma once

#include "frame/KdiIP.h"
#include "frame/KdiImageInfo.h"
#include "frame/RastoExport.h"

#include <cstdint>

struct tagBINFUNCINFO;

inline constexpr uint32_t kDetectTextSlantInfoSize = 24;

// Results of the measurement.
inline constexpr int kTextSlantBadParameter = 87;
inline constexpr int kTextSlantNoMemory = 8;

struct tagDETECTTEXTSLANTINFO {
    uint32_t ulSize;              // at least 24
    tagBINFUNCINFO* pBinFuncInfo; // needed unless the image is 1 bit per pixel
    int32_t lHalfResolution;      // halve once when the x resolution is at least twice this
    double dAngle;                // out: radians, positive when lines descend to the right
};

// The running best of one measurement.
struct ACCURACYINFO {
    double accuracy = 0.0;
    int32_t slope = 2147483647; // horizontal
};

inline constexpr int32_t kHorizontalSlope = 2147483647;

// Denominators of the candidate slopes: d moves one row per d pixels.
inline constexpr int32_t dx_table[29] = {565, 281, 192, 144, 114, 96, 82, 72, 64, 57, 52, 48, 44, 41, 38,
                                         36,  34,  32,  30,  29,  27, 26, 25, 24, 23, 22, 21, 20, 19};

struct tagTOGRAYFUNCINFO {
    uint32_t ulSize;      // at least 8
    uint32_t ulLineCount; // raised by the lines converted
};

// Gray conversion of 1-, 8- and 24-bit lines with 0.29, 0.587, 0.114 weights.
class CGFunc : public CKdiIP {
public:
    CGFunc();
    using CKdiIP::Start;
    int Start(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagTOGRAYFUNCINFO* info);
    void Line() override;
    void Rect() override;
    int Rect(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagTOGRAYFUNCINFO* info);

private:
    tagKDIIMAGEINFO* m_dst = nullptr;
    tagKDIIMAGEINFO* m_src = nullptr;
    tagTOGRAYFUNCINFO* m_info = nullptr;
    unsigned char* m_dstLine = nullptr;
    const unsigned char* m_srcLine = nullptr;
    unsigned char m_weight[3][256];
};

int ToGrayRect(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagTOGRAYFUNCINFO* info);

namespace text_slant {
// Halves a 1-bit image: every second pixel of every second line; -1 for
// another depth.
int HalveResolution(tagKDIIMAGEINFO* dst, const tagKDIIMAGEINFO* src);
// Accuracy of one slope (s = 1 descending, -1 ascending).
template <int s> double GetAccuracy(const tagKDIIMAGEINFO& image, int32_t d);
// True when the image holds no black pixel.
bool GetMaxAccuracy(const tagKDIIMAGEINFO& image, ACCURACYINFO& best);
// Bits 7, 5, 3 and 1 of b, most significant first.
unsigned char HalveLineTable(unsigned char b);
} // namespace text_slant

// 0 success; 87 for a null or short request, or no binarisation request for
// an image that needs one; 8 when memory is short. The image is not changed.
extern "C" RASTO_API int DetectTextSlant(tagKDIIMAGEINFO* image, tagDETECTTEXTSLANTINFO* info);
