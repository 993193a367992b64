// The image record shared by the library and the data source, and the image
// object that owns the pixel block the record points to.
#pragma once

#include "frame/RastoExport.h"

#include <cstdint>

namespace Kdi {

// Version tag of every record the library builds; the in-process struct is
// larger on 64-bit builds because of the pointer word.
inline constexpr uint32_t kImageInfoSize = 52;

// Value of ulRGBOrder the library writes for a block holding JPEG data.
inline constexpr uint32_t kOrderJpeg = 3;

struct tagIMAGEINFO {
    uint32_t ulSize;
    unsigned char* pImg;
    int32_t lXpos;
    int32_t lYpos;
    int32_t lWidth;
    int32_t lHeight; // -1 in a record made for JPEG data
    int32_t lSync;   // bytes of one stored line of one plane; -1 for JPEG data
    uint32_t tImageSize;
    int32_t lBps;
    int32_t lSpp;
    uint32_t ulRGBOrder; // 0 pixel order, 1 line order, above 2 JPEG data
    int32_t lXResolution;
    int32_t lYResolution;
};

namespace Rasto {

class RASTO_API CImg {
public:
    CImg();
    CImg(const CImg& other);
    virtual ~CImg();

    CImg& operator=(const CImg& other);

    operator Kdi::tagIMAGEINFO*() { return &m_info; }
    operator const Kdi::tagIMAGEINFO*() const { return &m_info; }

    bool isNull() const { return m_info.pImg == nullptr; }

    int deleteImg();
    // Moves other's record and block into this image; other ends empty.
    int attachImg(CImg& other);

    // False only when checkInfo refuses the record; when memory is short the
    // result is true and the image is empty (callers test isNull()).
    bool createImg(const Kdi::tagIMAGEINFO& info);
    bool createImg(int32_t x, int32_t y, int32_t width, int32_t height, int32_t sync, int32_t bps,
                   int32_t spp, uint32_t order, int32_t xres, int32_t yres);
    bool createImg(int32_t width, int32_t height, int32_t sync, int32_t bps, int32_t spp, uint32_t order,
                   int32_t xres, int32_t yres);
    bool createImg(int32_t width, int32_t height, int32_t sync, int32_t bps, int32_t spp, uint32_t order);
    bool createImg(int32_t width, int32_t height, int32_t bps, int32_t spp, uint32_t order, int32_t xres,
                   int32_t yres);
    bool createImg(int32_t width, int32_t height, int32_t bps, int32_t spp, uint32_t order);
    // A zero-filled image of model's description, no pixels copied.
    bool createImg(const CImg& model);

    // A block of size zeroed bytes for JPEG data; false and empty when the
    // block cannot be had (size 0 included).
    bool createJpg(int32_t width, int32_t bps, int32_t spp, int32_t xres, int32_t yres, uint32_t size);

    static bool checkInfo(const Kdi::tagIMAGEINFO& info);
    static int32_t calcMinSync(int32_t width, int32_t bps, int32_t spp, uint32_t order);
    static uint32_t calcSize(int32_t sync, int32_t height, int32_t spp, uint32_t order);

    // Puts lower below this image; lower is never changed.
    bool appendImg(const CImg& lower);

    // Replaces the image by its JPEG coding (see CImgJpg::Compress).
    bool convertToJpg(int quality);

private:
    Kdi::tagIMAGEINFO m_info;
};

} // namespace Rasto
} // namespace Kdi
