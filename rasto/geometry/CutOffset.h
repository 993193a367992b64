// Aligns the two sides of a two-sided page band by band: the sensors lie a
// fixed distance apart along the feed, so one side drops its first lines and
// the other is cut to the page length.
#pragma once

#include "frame/IPBase.h"
#include "frame/Img.h"

#include <cstdint>

namespace Kdi::Rasto::QXT72 {

inline constexpr uint32_t kCutOffsetStageInfoSize = 16;

struct tagCUTOFFSETSTAGEINFO {
    uint32_t ulSize;
    int32_t lOffset; // lines between the sensors; < 0 the front drops, > 0 the back drops, 0 nothing
    int32_t lSide;   // 0 front, 1 back
    int32_t lLength; // lines the trimmed side keeps
};
static_assert(sizeof(tagCUTOFFSETSTAGEINFO) == kCutOffsetStageInfoSize);

class CCutOffset : public CIPBase {
public:
    const char* getName() const override { return "CutOffset"; }
    int IP(CImg& image) override { return cut(image); }
    int IPFirst(CImg& band) override { return cut(band); }
    int IPMiddle(CImg& band) override { return cut(band); }
    int IPLast(CImg& band) override { return cut(band); }
    // Takes the record and starts a new page.
    int setInfo(CImg& image, void* info) override;
    int setInfoFirst(CImg& band, void* info) override { return setInfo(band, info); }
    int setInfoMiddle(CImg&, void*) override { return kIPDone; }
    int setInfoLast(CImg&, void*) override { return kIPDone; }

private:
    int cut(CImg& band);

    tagCUTOFFSETSTAGEINFO m_info{kCutOffsetStageInfoSize, 0, 0, 0};
    int64_t m_seen = 0;   // lines the dropping side has had
    int64_t m_passed = 0; // lines the trimmed side has passed on
};

// The band keeps only its lines first .. first + count - 1; kIPBadParameter
// or kIPOutOfMemory leave it as it was.
int keepLines(CImg& band, int32_t first, int32_t count);

} // namespace Kdi::Rasto::QXT72
