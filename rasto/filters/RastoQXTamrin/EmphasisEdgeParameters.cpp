/*
 * Picks one column out of six parallel tables by level, and one of two table sets by samples per
 * pixel, to fill the stage record; the return value tells whether that record may be used.
 */
#include "filters/RastoQXTamrin/EmphasisEdgeParameters.h"

namespace Kdi::Rasto {

bool buildEmphasisEdgeV3Info(uint32_t emphasisLevel, int32_t spp, tagEMPHASISEDGEV3INFO& info) {
    // Cleared before any check, so a refused level leaves ulSize and bUseParameter at 0 instead of
    // values from an earlier call.
    info = tagEMPHASISEDGEV3INFO{};
    if (emphasisLevel < 1 || emphasisLevel > 5)
        return false;
    const uint32_t i = emphasisLevel - 1;
    // The six tables of each kind of page, in the record's order.
    static constexpr const int32_t* kGray[6] = {
        EDGE_EMPHASIS_PARAMETER_V3_GRAY_LEVEL1_THRESHOLD,
        EDGE_EMPHASIS_PARAMETER_V3_GRAY_LEVEL1_NUMERATOR,
        EDGE_EMPHASIS_PARAMETER_V3_GRAY_LEVEL1_DENOMINATOR,
        EDGE_EMPHASIS_PARAMETER_V3_GRAY_LEVEL2_THRESHOLD,
        EDGE_EMPHASIS_PARAMETER_V3_GRAY_LEVEL2_NUMERATOR,
        EDGE_EMPHASIS_PARAMETER_V3_GRAY_LEVEL2_DENOMINATOR,
    };
    static constexpr const int32_t* kColor[6] = {
        EDGE_EMPHASIS_PARAMETER_V3_COLOR_LEVEL1_THRESHOLD,
        EDGE_EMPHASIS_PARAMETER_V3_COLOR_LEVEL1_NUMERATOR,
        EDGE_EMPHASIS_PARAMETER_V3_COLOR_LEVEL1_DENOMINATOR,
        EDGE_EMPHASIS_PARAMETER_V3_COLOR_LEVEL2_THRESHOLD,
        EDGE_EMPHASIS_PARAMETER_V3_COLOR_LEVEL2_NUMERATOR,
        EDGE_EMPHASIS_PARAMETER_V3_COLOR_LEVEL2_DENOMINATOR,
    };
    // Any spp other than 3 takes the gray set. Level 2 with spp 1 reads index 1: 255, 1, 16, 128,
    // 1, 16.
    const int32_t* const* tables = spp == 3 ? kColor : kGray;
    int32_t values[6];
    for (int k = 0; k < 6; ++k)
        values[k] = tables[k][i];
    // Compares with 0 rather than testing for positive, as a numerator may be -1. Gray level 1 and
    // colour level 2 are all zeros and stop here.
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
