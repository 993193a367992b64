// The data source's colour-or-gray settings as the colour-or-gray stage
// reads them.
#pragma once

#include <cstdint>

namespace Kdi::Rasto {

struct tagDETECTCOLORORGRAYINFO {
    uint32_t ulSize; // 36
    int32_t lSensitivityOfAutoColor;
    uint32_t ulIntensityOfAutoColor;
    uint32_t Mode;   // 0 colour, gray or black-and-white; 1 colour or gray; 2 colour or black-and-white
    int32_t lLength; // lines to examine, 0 all
    int32_t lTopMargin;
    int32_t lBottomMargin;
    int32_t lGrayThresholdLevel;
    uint32_t ulGrayAmount;
};

} // namespace Kdi::Rasto
