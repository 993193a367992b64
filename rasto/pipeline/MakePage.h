// Last stage of the model pipeline: puts the finished page into the sample
// order the caller asked for (pixel order, line order or JPEG data).
#pragma once

#include "frame/IPBase.h"
#include "frame/Img.h"

#include <cstdint>

namespace Kdi::Rasto {

class CMakePage : public CIPBase {
public:
    const char* getName() const override { return "MakePage"; }
    int IP(CImg& image) override;
    int IPFirst(CImg&) override { return kIPNotSupported; }
    int IPMiddle(CImg&) override { return kIPNotSupported; }
    int IPLast(CImg&) override { return kIPNotSupported; }
    // info points to the wanted order (32-bit): 0 pixel, 1 line, 3 and above JPEG.
    int setInfo(CImg& image, void* info) override;
    int setInfoFirst(CImg& band, void* info) override { return setInfo(band, info); }
    int setInfoMiddle(CImg& band, void* info) override { return setInfo(band, info); }
    int setInfoLast(CImg& band, void* info) override { return setInfo(band, info); }

private:
    uint32_t m_order = 0;
};

} // namespace Kdi::Rasto
