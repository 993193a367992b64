// Where the content of a page lies: the frame of the content of a gray page,
// the extent of the content, the outline of the content row by row and the
// masking of everything outside it, and a rectangle copier. A 1-bit line is
// read as alternating runs; runs shorter than a minimum length are erased and
// the first and last remaining content runs give the extent. In the 1-bit
// maps these functions work on, clear bits are content and set bits are
// background: gray pages are thresholded and inverted so, a 1-bit page given
// to them is taken as such a map.
#pragma once

#include "frame/KdiImageInfo.h"
#include "frame/KdiRect.h"
#include "frame/RastoExport.h"

#include <cstdint>

inline constexpr uint32_t kDetWakuInfoSize = 40;

// Request and result of the extent functions. Smaller records are accepted
// down to the result words (20 bytes); fields beyond the size count as 0.
struct tagDETWAKUINFO {
    uint32_t ulSize;
    int32_t lX;      // out: left of the content
    int32_t lY;      // out: top of the content
    int32_t lWidth;  // out (DetectLineWidth and DetectLinesWidth: the last content column)
    int32_t lHeight; // out
    int32_t lZero1;  // out: 0 (DetectWaku)
    int32_t lZero2;
    int32_t lMinXMicron; // minimum horizontal run, micrometres; 0 means 2000 (size 36 and up)
    int32_t lMinYMicron; // minimum vertical run
    int32_t lLevel;      // binarisation level when 1 to 255 (size 40)
};
static_assert(sizeof(tagDETWAKUINFO) == kDetWakuInfoSize);

inline constexpr uint32_t kDetOutlineInfoSize = 44;

struct tagDETOUTLINEINFO {
    uint32_t ulSize;     // 44
    int32_t lMinXMicron; // 0 means 2000
    int32_t lMinYMicron;
    int32_t bOutline;     // 0 on entry to the detection, 1 once the lists below are filled
    Kdi::tagPOINT* pLeft; // owned by the caller after detection; freed by ReleaseOutline
    int32_t lLeftCount;
    Kdi::tagPOINT* pRight;
    int32_t lRightCount;
    int32_t lLevel;   // binarisation level of 8-bit pages
    int32_t lMargin;  // micrometres; a negative margin moves the mask into the content
    uint32_t ulFlags; // bit 0: median-filter the outlines
};

inline constexpr uint32_t kClipViewInfoSize = 28;

struct tagCLIPVIEWINFO {
    uint32_t ulSize; // 28
    int32_t lDstX;
    int32_t lDstY;
    int32_t lSrcX;
    int32_t lSrcY;
    int32_t lWidth;
    int32_t lHeight;
};
static_assert(sizeof(tagCLIPVIEWINFO) == kClipViewInfoSize);

// Codes in the last-error word: -1 unsupported image, 2 unsupported
// resolution, 8 no memory, 87 bad request, 0 empty outline.
inline constexpr int kWakuUnsupported = -1;
inline constexpr int kWakuResolution = 2;
inline constexpr int kWakuBadRequest = 87;

// Frame of the content of an 8-bit gray page at one of the scanner's
// resolutions; a pointer to lX, or null (no content, or failure).
extern "C" RASTO_API int32_t* DetectWaku(tagKDIIMAGEINFO* image, tagDETWAKUINFO* info);
// Extent of the content of a 1-bit, 8-bit gray or 24-bit colour page; a
// pointer to lX, or null on failure. A page without content gives zeros.
extern "C" RASTO_API int32_t* DetectWidth(tagKDIIMAGEINFO* image, tagDETWAKUINFO* info);
// Extent on the first line of a one-sample image, or combined over the
// lines at 1/6, 3/6 and 5/6 of its height: lX the first and lWidth the last
// content column.
int32_t* DetectLineWidth(tagKDIIMAGEINFO* image, tagDETWAKUINFO* info);
int32_t* DetectLinesWidth(tagKDIIMAGEINFO* image, tagDETWAKUINFO* info);

// Left and right outline of the content row by row: 0, or -1 with the code
// in the last-error word. DetectOutline also takes 8-bit gray pages (8 when
// their 1-bit copy gets no memory); DetectOutlineBin only 1-bit maps.
int DetectOutline(tagKDIIMAGEINFO* image, tagDETOUTLINEINFO* info);
int DetectOutlineBin(tagKDIIMAGEINFO* image, tagDETOUTLINEINFO* info);
void ReleaseOutline(tagDETOUTLINEINFO* info);
// Fills everything outside the outline (detected first when the record has
// none) with white: 0, or the detection's code.
int ImageMask(tagKDIIMAGEINFO* image, tagDETOUTLINEINFO* info);

// Copies a rectangle between images of equal depth: 1 copied, 0 refused.
int ClipView(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagCLIPVIEWINFO* info);
// Crops an 8-bit gray or pixel-order colour image in place to the source
// rectangle (destination origin 0, 0): 0, or -1.
int ClipViewOwnBuffer(tagKDIIMAGEINFO* image, tagCLIPVIEWINFO* info);
class CImageInfo;
// ClipView of rect (x, y, width, height) of src to the origin of dst.
int Clip(CImageInfo& dst, CImageInfo& src, Kdi::tagRECT* rect);
