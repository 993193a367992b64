// Widens 12-bit raw samples to 16 bits; other images pass unchanged (the
// collector already delivers 16-bit samples, so in the pipeline this is a no-op).
#pragma once

#include "pipeline/CollectArray.h"

namespace Kdi::Rasto::QXT72 {

class CExtendBitData12To16 : public CCollectArray {
public:
    const char* getName() const override { return "CExtendBitData12To16"; }
    int IP(CImg& image) override { return Extend12To16(image); }
    int IPFirst(CImg& band) override { return Extend12To16(band); }
    int IPMiddle(CImg& band) override { return Extend12To16(band); }
    int IPLast(CImg& band) override { return Extend12To16(band); }
    int setInfo(CImg& image, void* info) override;
    int setInfoFirst(CImg& band, void* info) override { return setInfo(band, info); }
    int setInfoMiddle(CImg&, void*) override { return kIPDone; }
    int setInfoLast(CImg&, void*) override { return kIPDone; }

private:
    int Extend12To16(CImg& image);

    tagDUMMYPIXELS m_dummy{};
    int32_t m_width = 0;
};

} // namespace Kdi::Rasto::QXT72
