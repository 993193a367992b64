// The light-curve block read from the scanner's memory, and a line corrected
// with the curve it chooses.
// Input: a byte choosing the line's side (bit 0), colour (bit 1), dropout
// colour (bits 2-3) and emphasis colour (bits 4-5); the line's width less
// one; its resolution (16 bits); then the front of the block.
#include "frame/IPBase.h"
#include "pipeline/LightCurve.h"

#include "FuzzInput.h"

#include <algorithm>
#include <vector>

using namespace Kdi::Rasto;
using namespace Kdi::Rasto::QXT72;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) // longer inputs add time, not paths
        return 0;
    qxfuzz::FuzzInput in(data, size);
    const uint8_t choice = in.u8();
    const int side = choice & 1;
    const int32_t spp = (choice & 2) != 0 ? 3 : 1;
    const int dropout = (choice >> 2) & 3;
    const int emphasis = (choice >> 4) & 3;
    const int32_t width = 1 + in.u8();
    const int32_t resolution = in.u16();
    // The block has its fixed length; what the input does not fill stays
    // zero. One block for every run, cleared where the last one wrote.
    static std::vector<uint8_t> block(kLightCurveBlockSize, 0);
    static size_t used = 0;
    std::fill_n(block.begin(), used, 0);
    const std::vector<uint8_t> content = in.rest();
    used = std::min(content.size(), block.size());
    std::copy_n(content.begin(), used, block.begin());

    CLightCurveAdjustData curves;
    CLightCurveAdjustData::CheckTimeStamp(block.data(), block.size(), 0);
    if (curves.LoadData(block.data(), block.size()) != kIPDone)
        return 0;
    CImg image, reference;
    if (!image.createImg(width, 2, 16, spp, 0, resolution, resolution) ||
        !reference.createImg(width, 1, 16, spp, 0, resolution, resolution) || image.isNull() ||
        reference.isNull())
        return 0;
    curves.AdjustData(image, reference, side, dropout, emphasis);
    return 0;
}
