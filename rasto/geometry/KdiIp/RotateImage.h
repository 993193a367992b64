// Arbitrary-angle rotator: cuts a document out of a scan by its four corners
// and makes it upright, for 8-bit gray and 24-bit colour, on a whole page in
// one call or band by band as source lines arrive. It can first measure the
// slant of the text and turn the cut-out by it as well.
#pragma once

#include "frame/KdiImageInfo.h"
#include "frame/KdiRect.h"
#include "frame/RastoExport.h"
#include "geometry/KdiIp/DetectTextSlant.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// Version tag of the request; the record's fields follow the original
// 32-bit layout in order, with natural alignment.
inline constexpr uint32_t kRotateInfoSize = 140;

// Results of the rotator.
inline constexpr int kRotateVerticalEdge = int(0x80000001u); // top edge has no x component
inline constexpr int kRotateNoMemory = int(0x80000002u);
inline constexpr int kRotateBadParameter = int(0x80000003u);

// Background modes.
inline constexpr int32_t kRotateBackgroundKeep = 0;    // pixels not drawn stay as they are
inline constexpr int32_t kRotateBackgroundMeasure = 1; // measure the colour from the scan's border
// Any other value fills with ulBackgroundColor.

// Flags.
inline constexpr uint32_t kRotateMeasureTextSlant = 0x1; // measure the text slant, turn the cut-out by it
inline constexpr uint32_t kRotateGivenTextSlant = 0x2;   // turn by the angle held in the text-slant request

// Corner order: top-left, bottom-left, top-right, bottom-right.
struct tagROTATEINFO {
    uint32_t ulSize; // 140
    Kdi::tagPOINT ptLeftTop;
    Kdi::tagPOINT ptLeftBottom;
    Kdi::tagPOINT ptRightTop;
    Kdi::tagPOINT ptRightBottom;
    Kdi::tagPOINT vectorSlant; // carried for the caller; the corners give the direction
    int32_t lBitsPerPixel;     // 8 or 24
    int32_t lSrcWidth;
    int32_t lDstWidth; // written by GetRotateImagePaperSize
    int32_t lDstHeight;
    uint8_t bRightAnchored; // fit the destination to the right-hand corners
    uint8_t bInterpolate;   // 1 bilinear, 0 nearest source pixel
    int32_t lAllocateLine;  // out: source-row slots of the handle
    int32_t lDstLines;      // out: destination lines completed by the last call
    int32_t lSrcLines;      // out: source lines consumed by the last call
    void* hHandle;          // from CreateRotateImageHandle, or null
    uint8_t bWholePage;     // the source of the call is the complete page
    int32_t lBackgroundMode;
    uint32_t ulBackgroundColor; // bytes 0, 1, 2: samples; in mode 1 the threshold, then the measured colour
    uint32_t ulFlags;
    Kdi::tagPOINT dstLeftTop; // out: the document's corners in the destination
    Kdi::tagPOINT dstLeftBottom;
    Kdi::tagPOINT dstRightTop;
    Kdi::tagPOINT dstRightBottom;
    int32_t lSin; // out: sine x 1024 of the angle the document lies turned by
    int32_t lCos; // out: cosine x 1024
    tagDETECTTEXTSLANTINFO* pTextSlantInfo;
};

struct tagSIZE32 {
    int32_t cx;
    int32_t cy;
};

// What a whole-page rotation drew, for a caller that paints the rest itself
// and so writes every destination pixel once: the rotation draws nothing
// outside clip (right and bottom edges excluded), and spans holds for each
// destination line the columns [first, second) it drew, an empty pair for a
// line it left alone.
struct RotateCoverage {
    Kdi::tagRECT clip{};
    std::vector<std::pair<int32_t, int32_t>> spans;
};

// The state of one rotation behind a handle.
class CRotateImage {
public:
    CRotateImage();
    ~CRotateImage();
    CRotateImage(const CRotateImage&) = delete;
    CRotateImage& operator=(const CRotateImage&) = delete;

    int Initialize(tagROTATEINFO* info);
    int Rotate(tagKDIIMAGEINFO* src, tagKDIIMAGEINFO* dst, tagROTATEINFO* info);
    // Draws only inside coverage's clip and notes what it drew there; null for neither.
    void SetCoverage(RotateCoverage* coverage);
    void Release();

    // Width = top-left to top-right, height = top-left to bottom-left.
    static void GetPaperSize(const Kdi::tagPOINT& topLeft, const Kdi::tagPOINT& bottomLeft,
                             const Kdi::tagPOINT& topRight, const Kdi::tagPOINT& bottomRight,
                             tagSIZE32& size);

    struct Impl;

private:
    std::unique_ptr<Impl> m;
};

// Samplers of a run of n pixels from (x, y) with step (dx, dy), positions in
// 1/4096 pixel, rows[j] the source row whose position / 4096 is j, rows of
// width pixels. Exposed for the tests that prove the run-wise forms (and
// their SIMD forms) equal the pixel-wise ones.
namespace rotate_sampling {
void DrawLine_Gray(unsigned char* dst, int32_t n, int64_t x, int64_t y, int32_t dx, int32_t dy,
                   const unsigned char* const* rows, int32_t width);
void DrawLine_Gray2(unsigned char* dst, int32_t n, int64_t x, int64_t y, int32_t dx, int32_t dy,
                    const unsigned char* const* rows, int32_t width);
void DrawLine_Color(unsigned char* dst, int32_t n, int64_t x, int64_t y, int32_t dx, int32_t dy,
                    const unsigned char* const* rows, int32_t width);
void DrawLine_Color2(unsigned char* dst, int32_t n, int64_t x, int64_t y, int32_t dx, int32_t dy,
                     const unsigned char* const* rows, int32_t width);
void DrawLineHighSpeed_Gray(unsigned char* dst, int32_t n, int64_t x, int64_t y, int32_t dx, int32_t dy,
                            const unsigned char* const* rows, int32_t width);
void DrawLineHighSpeed_Color(unsigned char* dst, int32_t n, int64_t x, int64_t y, int32_t dx, int32_t dy,
                             const unsigned char* const* rows, int32_t width);
using DrawLineProc = void (*)(unsigned char*, int32_t, int64_t, int64_t, int32_t, int32_t,
                              const unsigned char* const*, int32_t);
// The sampler a rotation with this direction uses.
DrawLineProc GetDrawLineProc(bool fast, bool colour, int32_t vecY);
} // namespace rotate_sampling

namespace ROTATEIMAGE_COMMON_FUNCTION {
// Turns TL and TR about the centre by angle (radians); BL and BR mirror them.
void RotateFourPoint(Kdi::tagPOINT& topLeft, Kdi::tagPOINT& bottomLeft, Kdi::tagPOINT& topRight,
                     Kdi::tagPOINT& bottomRight, double angle);
// Where the document lies in the destination after a turn by angle.
void CalcNewFourPoint(tagROTATEINFO* info, double angle);
int ToGrayImage(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src);
int ToHalveImage(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagROTATEINFO* info);
// The upright gray working image of the text-slant measurement; its pixels
// are owned by the caller (released with delete[]).
int CordinateToDetectTextImage(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagROTATEINFO* info);
int DetectTextSlant_for_RotateImage(tagKDIIMAGEINFO* src, tagROTATEINFO* info);
void SetDebugFlag(uint32_t value);
uint32_t GetDebugFlag();
} // namespace ROTATEIMAGE_COMMON_FUNCTION

// Integer length of (x, y).
int64_t get_vector_length(int64_t x, int64_t y);

// Each answers 0, kRotateVerticalEdge, kRotateNoMemory or kRotateBadParameter
// (the page call passes the text-slant measurement's own codes through).
// Exported with their C++ names, and nothing leaves them as an exception.
RASTO_API int CreateRotateImageHandle(tagROTATEINFO* info);
RASTO_API int RotateImage(tagKDIIMAGEINFO* src, tagKDIIMAGEINFO* dst, tagROTATEINFO* info);
RASTO_API int ReleaseRotateImageHandle(tagROTATEINFO* info);
RASTO_API int RotateImagePage(tagKDIIMAGEINFO* src, tagKDIIMAGEINFO* dst, tagROTATEINFO* info);
RASTO_API int RotateImagePageAndDetectTextSlant(tagKDIIMAGEINFO* src, tagKDIIMAGEINFO* dst,
                                                tagROTATEINFO* info);
// The same, drawing only inside coverage->clip and noting what it drew.
int RotateImagePageAndDetectTextSlant(tagKDIIMAGEINFO* src, tagKDIIMAGEINFO* dst, tagROTATEINFO* info,
                                      RotateCoverage* coverage);
RASTO_API int GetRotateImagePaperSize(tagROTATEINFO* info);
