// Isolated-dot removal on 1-bit pages: every cluster of pixels of one value
// that fits in a 3 by 3 square and touches no pixel of that value on the ring
// around it is set to the other value.
#pragma once

#include "frame/KdiImageInfo.h"

#include <cstdint>
#include <memory>

struct tagERASEDOTINFO {
    uint32_t ulSize;      // at least 12
    int32_t bZeroEQWhite; // 0: clusters of 0 pixels are removed; else clusters of 1 pixels
    void* hEraseDot;
};
inline constexpr uint32_t kEraseDotInfoMinSize = 12;

// Lines kept between bands.
class CKeepingLines {
public:
    virtual ~CKeepingLines();
    std::unique_ptr<CImageInfo> m_pKeepingLines;
};

class CEraseDot {
public:
    explicit CEraseDot(int32_t zeroIsWhite) : m_bZeroEQWhite(zeroIsWhite) {}

    void SetPolarity(int32_t zeroIsWhite) { m_bZeroEQWhite = zeroIsWhite; }
    // Copies src into dst (they may be the same pixels) and removes the dots in dst.
    void Func(tagKDIIMAGEINFO* dst, const tagKDIIMAGEINFO* src) const;
    // Removes the dots of the lines in place.
    void Process(unsigned char* pixels, int32_t width, int32_t height, int32_t sync) const;

    // Band-wise: appends band to the kept lines and answers how many lines
    // are ready (all but the last 4, or all at the end); with dst, moves them out.
    int32_t Keep(const tagKDIIMAGEINFO* band);
    int32_t TakeReady(tagKDIIMAGEINFO* dst, bool last);
    // Lines a call with band would make ready, without keeping it.
    int32_t Pending(const tagKDIIMAGEINFO* band, bool last) const;

private:
    CKeepingLines m_keeping;
    int32_t m_bZeroEQWhite;
};

// Whole image: 1 after processing, -1 for a missing or short request, an
// image that is not 1-bit or does not match, or a kernel that cannot be made.
int EraseDot(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagERASEDOTINFO* info);
CEraseDot* CreateEraseDotHandle(tagERASEDOTINFO* info);
void ReleaseEraseDotHandle(tagERASEDOTINFO* info);
// Band-wise use; without dst they only answer how many lines they would write.
int EraseDotStart(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagERASEDOTINFO* info);
int EraseDotCont(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagERASEDOTINFO* info);
int EraseDotEnd(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagERASEDOTINFO* info);
