// The scan parameters as the data source hands them to the driver with its
// default settings for a two-sided A4 300 dpi batch (black and white: find the
// document, deskew, crop, shadow removal, edge emphasis 3, blank skip), or the
// same in colour. Shared by the benchmarks that measure "the defaults".
#pragma once

#include "ScanParam.h"

namespace bench_scan {

inline tagScanParam defaultScan(bool colour) {
    tagScanParam p;
    p.resolution = 300;
    p.scanXResolution = p.scanYResolution = 300;
    p.width = 9921; // A4, 1/1200 inch
    p.length = 14031;
    p.colorMode = colour ? 2 : 0;
    p.scanColorMode = colour ? 2 : 1; // as the driver asks the scanner
    p.sides = 2;
    p.continuousFeed = 1;
    p.dataOrientation = 1;
    p.detectPageSize = 1;
    p.deskew = 1;
    p.blankSkip = (10 << 16) | 1;
    p.edgeEmphasis = (3 << 16) | 1;
    p.removeShadow = 1;
    p.removeShadowAction = 1;
    p.brightnessFront = p.brightnessBack = 128;
    p.contrastFront = p.contrastBack = 4;
    for (auto& table : p.gammaTables)
        for (int v = 0; v < 256; ++v)
            table[v] = uint8_t(v);
    return p;
}

} // namespace bench_scan
