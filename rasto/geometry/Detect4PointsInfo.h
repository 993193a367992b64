// The data source's four-point record of one side: the paper size and margins
// it hands to page-corner detection, and the corners, document rectangle and
// slant that detection writes back. Pixels of the page image, origin top-left.
#pragma once

#include "frame/KdiRect.h"

#include <cstdint>

namespace Kdi::Rasto::QXT72 {

// Version tags: the trim widths are read from 100 bytes on, the carrier-sheet
// byte from 101 on; the two-sided stage takes only the full record.
inline constexpr uint32_t kDetect4PointsInfoMinSize = 84;
inline constexpr uint32_t kDetect4PointsInfoWithTrim = 100;
inline constexpr uint32_t kDetect4PointsInfoWithCarrier = 101;
inline constexpr uint32_t kDetect4PointsInfoSize = 104;

struct tagDETECT4POINTSSIZE {
    int32_t cx;
    int32_t cy;
};

struct tagDETECT4POINTSINFO {
    uint32_t ulSize;
    Kdi::tagPOINT LeftTop; // out
    Kdi::tagPOINT RightTop;
    Kdi::tagPOINT LeftBottom;
    Kdi::tagPOINT RightBottom;
    Kdi::tagRECT rectDoc;      // out: left, top, right and bottom exclusive
    Kdi::tagPOINT vectorSlant; // out: as the detector gives it
    tagDETECT4POINTSSIZE Size; // paper size handed to the detector
    int32_t lTopMargin;
    int32_t lBottomMargin;
    int32_t lLeftMargin;
    int32_t lRightMargin;
    int32_t lTrimTop; // trim widths, read from size 100 on
    int32_t lTrimBottom;
    int32_t lTrimLeft;
    int32_t lTrimRight;
    uint8_t bCarrierSheet; // the page lies in a carrier sheet; back record of a two-sided page only
    uint8_t padding[3];
};
static_assert(sizeof(tagDETECT4POINTSINFO) == kDetect4PointsInfoSize);

} // namespace Kdi::Rasto::QXT72
