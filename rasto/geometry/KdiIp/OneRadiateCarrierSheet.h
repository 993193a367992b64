// The carrier-sheet method of the kind-13 detector: a document fed inside a
// clear folder whose leading edge carries a black belt. A first two-sided
// pass finds the folder, the belt tells which of the caller's folder types is
// there, both sides are cut out along the folder's inner area, turned upright
// and brought to square pixels, and a second pass finds the document, whose
// corners are mapped back into the page. Fed band by band, the method is the
// plain two-sided one.
#pragma once

#include "geometry/KdiIp/DetectSlantAndSize_OneRadiateEx.h"
#include "geometry/KdiIp/Img2_detectsizeduplex2.h"
#include "geometry/KdiIp/RotateImage.h"

#include <cstdint>
#include <memory>
#include <vector>

// An 8-bit or 24-bit working image that owns its pixels.
struct CWorkImage {
    tagKDIIMAGEINFO info{};
    std::vector<unsigned char> pixels;
    // A block for the description's size, filled; -1 for a bad description
    // or no memory.
    int alloc(unsigned char fill);
};

// What the black-belt test saw, for the log and for tests.
struct tagBELTCOUNT {
    int64_t black = 0;
    int64_t total = 0;
    int32_t firstLine = 0; // line the window starts on at the first column
    int32_t rows = 0;      // rows per column
};

// Whether the black belt of a folder type lies below a side's top corners:
// more black pixels in the belt window than dwTh_black / 65536 of it, counting
// only columns that are more than three quarters black.
bool FindBlackBelt(const tagKDIIMAGEINFO* image, Kdi::tagPOINT topLeft, Kdi::tagPOINT topRight,
                   Kdi::tagPOINT slant, const tagDETECTSLANTSIZEEX_ONERADIATE_EX_CARRIERSHEET_INFO* record,
                   bool front, int32_t duplexOffset, tagBELTCOUNT* seen = nullptr);

// An encoded slant scaled to a length in micrometres at the resolutions.
Kdi::tagPOINT SlantScaledToLength(Kdi::tagPOINT slant, int32_t xdpi, int32_t ydpi, int64_t micrometres);

// Area-averaging reduction of an 8-bit image along one axis from its
// resolution to a lower one; 87 for a bad image or no lines, 14 without memory.
int ReduceResolution(const CWorkImage& src, CWorkImage& dst, bool horizontal, int32_t dpi);

// Corners in the order top-left, bottom-left, top-right, bottom-right, turned
// by an encoded slant and named again by their places.
void TurnCorners(Kdi::tagPOINT c[4], Kdi::tagPOINT slant);

// Bounding rectangle (left, top, right, bottom) of where a rectangle, turned
// by the slant, and four corners overlap.
Kdi::tagRECT OverlapRectangle(const Kdi::tagRECT& r, Kdi::tagPOINT slant, const Kdi::tagPOINT q[4]);

class COneRadiateCarrierSheet : public COneRadiateMethod {
public:
    int init(tagONERADIATESTATE& state, tagDETECTSLANTSIZEEX_ONERADIATE_EX& request) override;
    int band(int32_t phase, tagKDIIMAGEINFO* band, tagONERADIATESTATE& state,
             tagDETECTSLANTSIZEEX_ONERADIATE_EX& request) override;
    int page(tagKDIIMAGEINFO* page, tagONERADIATESTATE& state,
             tagDETECTSLANTSIZEEX_ONERADIATE_EX& request) override;
    int result(tagONERADIATESTATE& state, tagDETECTSLANTSIZEEX_ONERADIATE_EX& request) override;

    // 1 once a folder type's belt was found on the page.
    int32_t carrierStep() const { return m_lCarrierStep; }
    const tagROTATEINFO& rotFront() const { return m_rotFront; }

private:
    int initEngine(tagONERADIATESTATE& state, tagDETECTSLANTSIZEEX_ONERADIATE_EX& request, bool second,
                   tagKDIIMAGEINFO& front);
    // Index of the folder type present, -1 for none.
    int sheetType(tagKDIIMAGEINFO* page, tagDETECTSLANTSIZEEX_ONERADIATE_EX& request) const;
    int prepare(const tagKDIIMAGEINFO& image, const tagDETECTSLANTSIZEEX_ONERADIATE_EX& request,
                const tagDETECTSLANTSIZEEX_ONERADIATE_EX_CARRIERSHEET_INFO& record, int32_t shift,
                tagROTATEINFO& rot, CWorkImage& prepared) const;
    int mappedResult(tagONERADIATESTATE& state, tagDETECTSLANTSIZEEX_ONERADIATE_EX& request);

    std::unique_ptr<CDetectSizeWithDuplex2> m_engine;
    int32_t m_lCarrierStep = 0;
    tagROTATEINFO m_rotFront{};
    tagROTATEINFO m_rotBack{};
};
