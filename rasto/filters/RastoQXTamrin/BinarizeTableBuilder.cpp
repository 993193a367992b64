/*
 * Gives the slice level for a brightness from two 256-entry tables computed at compile time. An
 * unsigned char reaches exactly these 256 entries, so the lookups need no range check.
 */
#include "filters/RastoQXTamrin/BinarizeTableBuilder.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace Kdi::Rasto::QXT72 {

namespace {

// Falls from 245 at brightness 0 through 132 at 127 and 128 to 40 from 253 on.
constexpr std::array<unsigned char, 256> MakeThresholds() {
    std::array<unsigned char, 256> t{};
    for (int32_t i = 0; i < 256; ++i) {
        // Only 128 keeps this start value; the second slope would give it 131. The divisions drop
        // the fraction: 64 gives 23883 / 127 = 188. The floor of 40 acts at 255 alone, where the
        // slope gives 39.
        int32_t v = 132;
        if (i < 128)
            v = (245 * 127 - 113 * i) / 127;
        else if (i > 128)
            v = std::max(40, (132 * 127 - 92 * (i - 127)) / 127);
        t[static_cast<size_t>(i)] = static_cast<unsigned char>(v);
    }
    return t;
}

// This model's two tables hold the same values.
constexpr std::array<unsigned char, 256> tableThresholdBiLevel = MakeThresholds();
constexpr std::array<unsigned char, 256> tableThresholdLUXII = MakeThresholds();

static_assert(tableThresholdBiLevel[0] == 245 && tableThresholdBiLevel[127] == 132 &&
              tableThresholdBiLevel[128] == 132 && tableThresholdBiLevel[129] == 130 &&
              tableThresholdBiLevel[252] == 41 && tableThresholdBiLevel[253] == 40);

} // namespace

unsigned char BinarizeTableBuilder::getThresholdTable(unsigned char brightness) {
    return tableThresholdBiLevel[brightness];
}

unsigned char BinarizeTableBuilder::getThresholdTableLUXII(unsigned char brightness) {
    return tableThresholdLUXII[brightness];
}

} // namespace Kdi::Rasto::QXT72
