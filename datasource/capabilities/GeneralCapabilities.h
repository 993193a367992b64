// The model-independent capabilities every data source starts from.
#pragma once

#include "CapDesc.h"
#include "DSExport.h"
#include "KdiCapabilities.h"
#include "twain/Twain.h"

#include <cstdint>

namespace qxds {

// Lengths inside the data source are in 1/1200 inch.
inline constexpr float kLengthUnitsPerInch = 1200.0f;

// The scan area, left, top, width and height, in 1/1200 inch.
inline constexpr TW_UINT16 kScanAreaIds[] = {CCAP_KDIM_SCANAREA_X, CCAP_KDIM_SCANAREA_Y,
                                             CCAP_KDIM_SCANAREA_WIDTH, CCAP_KDIM_SCANAREA_HEIGHT};

extern const SMakeCapDesc sGeneralCapDesc[];

} // namespace qxds

extern "C" {
QXDS_EXPORT extern const int32_t CAPDESC_COUNT;
}
