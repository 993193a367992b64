// Arrangement of uncompressed raw scanner lines: samples widened to 16 bits,
// two-sided lines split into their front and back halves.
#pragma once

#include "frame/IPBase.h"
#include "frame/Img.h"
#include "pipeline/CollectArrayInfo.h"

#include <cstdint>

namespace Kdi::Rasto::QXT72 {

class CCollectArray : public CIPBase {
public:
    // Two-sided stages keep the back side here; the base has none.
    virtual void getBackImage(CImg& /*image*/) {}
    virtual void setBackImage(CImg& /*image*/) {}

    // Each byte becomes one 16-bit sample (0..255 unchanged); the dummy
    // counts are not applied.
    static void Extend12To16BitAndArrayCollect(uint16_t* dst, const uint8_t* src, int32_t count,
                                               const tagDUMMYPIXELS& dummy);
    // The first count/2 widened samples go to front, the next count/2 to back.
    static void Extend12To16BitAndSeparate(uint16_t* front, uint16_t* back, const uint8_t* src, int32_t count,
                                           const tagDUMMYPIXELS& dummy);

protected:
    // image (8-bit samples, pixel or line order) becomes its 16-bit copy of
    // the given width; kIPBadParameter / kIPOutOfMemory leave it unchanged.
    static int widenTo16(CImg& image, int32_t width, const tagDUMMYPIXELS& dummy);
};

class CCollectArrayForSimplex : public CCollectArray {
public:
    const char* getName() const override { return "CollectArrayForSimplex"; }
    int IP(CImg& image) override { return CollectArray(image, m_info); }
    int IPFirst(CImg& band) override { return CollectArray(band, m_info); }
    int IPMiddle(CImg& band) override { return CollectArray(band, m_info); }
    int IPLast(CImg& band) override { return CollectArray(band, m_info); }
    int setInfo(CImg& image, void* info) override;
    int setInfoFirst(CImg& band, void* info) override { return setInfo(band, info); }
    int setInfoMiddle(CImg& band, void* info) override { return setInfo(band, info); }
    int setInfoLast(CImg& band, void* info) override { return setInfo(band, info); }

    static int CollectArray(CImg& image, const tagCOLLECTARRAYINFO& info);

private:
    tagCOLLECTARRAYINFO m_info{};
};

class CCollectArrayForDuplex : public CCollectArray {
public:
    const char* getName() const override { return "CollectArrayForDuplex"; }
    int IP(CImg& image) override { return CollectArray(image, m_back, m_info); }
    int IPFirst(CImg& band) override { return CollectArray(band, m_back, m_info); }
    int IPMiddle(CImg& band) override { return CollectArray(band, m_back, m_info); }
    int IPLast(CImg& band) override { return CollectArray(band, m_back, m_info); }
    int setInfo(CImg& image, void* info) override;
    int setInfoFirst(CImg& band, void* info) override { return setInfo(band, info); }
    int setInfoMiddle(CImg& band, void* info) override { return setInfo(band, info); }
    int setInfoLast(CImg& band, void* info) override { return setInfo(band, info); }
    void getBackImage(CImg& image) override { image.attachImg(m_back); }
    void setBackImage(CImg& image) override { m_back.attachImg(image); }

    // Lines holding both sides side by side: image takes the front half and
    // back the back half, both widened to 16 bits.
    static int CollectArray(CImg& image, CImg& back, const tagCOLLECTARRAYINFO& info);

private:
    CImg m_back;
    tagCOLLECTARRAYINFO m_info{};
};

// Copies a 28-byte arrangement record; kIPBadParameter for any other.
int copyCollectArrayInfo(void* info, tagCOLLECTARRAYINFO& out);

} // namespace Kdi::Rasto::QXT72
