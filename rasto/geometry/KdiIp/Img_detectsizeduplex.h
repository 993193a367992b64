// The older two-sided size and slant engine: traces the upper shadow edge in
// one image and the lower one in the other as CDetectSizeWithDuplex2 does,
// mirrors each into the other image, and fits slant, corners and rectangle
// for either side in its own older way. Reached only through the older
// detection entry.
#pragma once

#include "geometry/KdiIp/Img2_detectsizeduplex2.h"

#include <cstdint>

class CDetectSizeWithDuplex : private CDetectSizeWithDuplex2 {
public:
    static constexpr uint32_t kOptionSize = 84;

    struct tagOPTION {
        uint32_t size;              // 84
        Kdi::tagPOINT sensorPos[2]; // carried, not read
        int32_t reserved;           // carried, not read
        int32_t paperLength;        // expected sheet length in lines; 0 not given
        int32_t lengthMargin;       // carried, not read
        int32_t topMargin;          // fallback rectangle: upper edge
        int32_t leftMargin;
        int32_t rightMargin; // distance of the fallback right edge from the image's right border
        int32_t levelDiff1;  // carried, not read
        int32_t levelDiff2;
        int32_t cornerMargin; // < 0: 1 mm
        int32_t trimSpan;     // millimetres; < 0: 5
        int32_t sideOffset;   // line offset of the back image against the front
        uint8_t frontSide;    // 1 report the front side, 0 the back
        uint8_t padding[3];
        int32_t stepThreshold[2]; // second image's upper edge, first image's lower edge; < 0: 40
        int32_t darkLevel[2];     // the same; < 0: 100
    };
    static_assert(sizeof(tagOPTION) == kOptionSize);

    using CDetectSizeWithDuplex2::tagDETECTSIZEINFO;

    // swap: the back image is the first image. 0; 0x80000003 for a wrong
    // option size or a resolution below 1; 0x80000002 when the filters cannot
    // be made.
    int32_t Initialize(CImg::tagIMGSET& front, CImg::tagIMGSET& back, tagOPTION& option, bool swap);
    using CDetectSizeWithDuplex2::first;
    using CDetectSizeWithDuplex2::last;
    using CDetectSizeWithDuplex2::mid;
    // The side chosen by option.frontSide; reads the words from reserved to
    // rightMargin. 0.
    int32_t result(tagDETECTSIZEINFO& info, tagOPTION& option);

    using CDetectSizeWithDuplex2::firstGeometry;
    using CDetectSizeWithDuplex2::runner;
    using CDetectSizeWithDuplex2::secondGeometry;

private:
    void calc_points(Record& record, const CEdge& upper, const CEdge& lower,
                     const CImg::tagIMGSET& geometry) const;
    void make_result(tagDETECTSIZEINFO& info, Record& record, const CImg::tagIMGSET& geometry,
                     bool shifted) const;
};
