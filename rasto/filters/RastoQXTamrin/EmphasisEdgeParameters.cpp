#include "filters/RastoQXTamrin/EmphasisEdgeParameters.h"

namespace Kdi::Rasto {

bool buildEmphasisEdgeV3Info(uint32_t emphasisLevel, int32_t spp, tagEMPHASISEDGEV3INFO& info) {
    info = tagEMPHASISEDGEV3INFO{};
    if (emphasisLevel < 1 || emphasisLevel > 5)
        return false;
    const uint32_t i = emphasisLevel - 1;
    const bool color = spp == 3;
    const int32_t values[6] = {
        color ? EDGE_EMPHASIS_PARAMETER_V3_COLOR_LEVEL1_THRESHOLD[i]
              : EDGE_EMPHASIS_PARAMETER_V3_GRAY_LEVEL1_THRESHOLD[i],
        color ? EDGE_EMPHASIS_PARAMETER_V3_COLOR_LEVEL1_NUMERATOR[i]
              : EDGE_EMPHASIS_PARAMETER_V3_GRAY_LEVEL1_NUMERATOR[i],
        color ? EDGE_EMPHASIS_PARAMETER_V3_COLOR_LEVEL1_DENOMINATOR[i]
              : EDGE_EMPHASIS_PARAMETER_V3_GRAY_LEVEL1_DENOMINATOR[i],
        color ? EDGE_EMPHASIS_PARAMETER_V3_COLOR_LEVEL2_THRESHOLD[i]
              : EDGE_EMPHASIS_PARAMETER_V3_GRAY_LEVEL2_THRESHOLD[i],
        color ? EDGE_EMPHASIS_PARAMETER_V3_COLOR_LEVEL2_NUMERATOR[i]
              : EDGE_EMPHASIS_PARAMETER_V3_GRAY_LEVEL2_NUMERATOR[i],
        color ? EDGE_EMPHASIS_PARAMETER_V3_COLOR_LEVEL2_DENOMINATOR[i]
              : EDGE_EMPHASIS_PARAMETER_V3_GRAY_LEVEL2_DENOMINATOR[i],
    };
    bool any = false;
    for (int32_t v : values)
        any = any || v != 0;
    if (!any)
        return false;
    info.ulSize = kEmphasisEdgeV3InfoSize;
    info.ulLevel = emphasisLevel;
    info.bUseParameter = 1;
    info.lThreshold1 = values[0];
    info.lNumerator1 = values[1];
    info.lDenominator1 = values[2];
    info.lThreshold2 = values[3];
    info.lNumerator2 = values[4];
    info.lDenominator2 = values[5];
    return true;
}

} // namespace Kdi::Rasto
