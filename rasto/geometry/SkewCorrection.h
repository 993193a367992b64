// Deskew stage: straightens and crops one page side by the four corners the
// detection found (optionally turning it further by the slant of its text)
// and paints the platen colour around the document.
#pragma once

#include "frame/Img.h"
#include "frame/KdiRect.h"
#include "frame/WholePageStage.h"

#include <cstdint>

struct tagROTATEINFO;
struct RotateCoverage;

namespace Kdi::Rasto {

// Corner order: top-left, top-right, bottom-left, bottom-right. After a page
// the record holds where the document lies in the output, and in place of
// the slant vector the sine and cosine x 1024 of its angle there.
struct tagSKEWCORRECTIONINFO {
    Kdi::tagPOINT LeftTop;
    Kdi::tagPOINT RightTop;
    Kdi::tagPOINT LeftBottom;
    Kdi::tagPOINT RightBottom;
    Kdi::tagPOINT vectorSlant;
    int32_t lOutWidth; // output size when auto-size is off
    int32_t lOutHeight;
    uint8_t bAutoSize;       // 1: the output is exactly the document's size
    int32_t lRightAnchored;  // 1: front side of a folio page
    void* pShading;          // the side's QXT72::CShading, for the platen colour
    uint8_t bSkewByContents; // measure the text slant first
    uint8_t ucThreshold;     // binarisation threshold of that measurement
};

class CSkewCorrection : public CWholePageStage {
public:
    const char* getName() const override { return "SkewCorrection"; }
    int IP(CImg& page) override { return SkewCorrection(page); }
    int setInfo(CImg& image, void* info) override;

    int SkewCorrection(CImg& page);
    const tagSKEWCORRECTIONINFO& info() const { return m_info; }

private:
    int RotateMain(CImg& src, CImg& dst, tagROTATEINFO& rotate, RotateCoverage* coverage = nullptr);
    void SetBackgroundColor(const tagROTATEINFO& rotate, CImg& image, int32_t width, int32_t height) const;
    // Warps into dst, which holds no pixels yet, and paints what the warp
    // leaves: each pixel is written once.
    int RotateAndPaint(CImg& src, CImg& dst, tagROTATEINFO& rotate, int32_t width, int32_t height);

    tagSKEWCORRECTIONINFO m_info{};
};

} // namespace Kdi::Rasto
