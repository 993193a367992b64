// Slice levels of this scanner model by brightness: the fixed-slice and
// error-diffusion threshold, and the text-enhancement threshold.
#pragma once

namespace Kdi::Rasto::QXT72 {

struct BinarizeTableBuilder {
    static unsigned char getThresholdTable(unsigned char brightness);
    static unsigned char getThresholdTableLUXII(unsigned char brightness);
};

} // namespace Kdi::Rasto::QXT72
