// Turns a whole page by 90, 180 or 270 degrees clockwise, bit-exactly, for
// 1-bit, 8-bit gray and 24-bit colour pages; -180 flips it top to bottom.
#pragma once

#include "frame/Img.h"
#include "frame/WholePageStage.h"
#include "pipeline/NormalFilterInfo.h"

#include <cstdint>

namespace Kdi::Rasto {

class CRotate90x : public CWholePageStage {
public:
    const char* getName() const override { return "Rotate90x"; }
    int IP(CImg& page) override { return Rotate90x(page); }
    int setInfo(CImg& image, void* info) override;

    int Rotate90x(CImg& page);

private:
    tagROTATE90XINFO m_info{kRotate90xInfoSize, 0};
};

namespace quarter_turn {
// Clockwise quarter turn of one plane of bytesPerPixel-byte pixels (w x h)
// into dst (h x w); counter-clockwise when clockwise is false.
void turnBytes(const unsigned char* src, int64_t srcSync, unsigned char* dst, int64_t dstSync, int64_t w,
               int64_t h, int bytesPerPixel, bool clockwise);
} // namespace quarter_turn

} // namespace Kdi::Rasto
