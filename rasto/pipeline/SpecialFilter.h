// The page pipeline of this scanner model: raw-data arrangement, corner
// detection, shading, sensor offset, upside-down feed, page making, colour
// gap, resolution conversion, shadow removal, deskew, crop and cut-out ahead
// of the normal-filter chain, and the final page layout. It also holds the
// calibration state and the shading stages that keep the platen colour.
#pragma once

#include "frame/IPBase.h"
#include "frame/Img.h"
#include "pipeline/AdjustInfo.h"
#include "pipeline/AdjustLight.h"
#include "pipeline/CollectArrayForJpeg.h"
#include "pipeline/CollectArrayInfo.h"
#include "pipeline/ExtendBitData12To16.h"
#include "pipeline/FilterInfo.h"
#include "pipeline/NormalFilter.h"
#include "pipeline/Shading.h"

#include <array>
#include <cstdint>

namespace Kdi::Rasto::QXT72 {

class CSpecialFilter : public CNormalFilter {
public:
    // Distance between the front and back sensor lines, micrometres.
    static constexpr int32_t kDefaultOffset = -8500;

    CSpecialFilter() : m_info{} {}

    const char* getName() const override { return "SpecialFilter"; }
    int IP(CImg& image) override { return QXTamrinFilter(image, kWholePage); }
    int IPFirst(CImg& band) override { return QXTamrinFilter(band, kFirstBand); }
    int IPMiddle(CImg& band) override { return QXTamrinFilter(band, kMiddleBand); }
    int IPLast(CImg& band) override { return QXTamrinFilter(band, kLastBand); }
    // Takes a tagFILTERSIMPLEXINFO or tagFILTERDUPLEXINFO, again with every band.
    int setInfo(CImg& image, void* info) override;
    int setInfoFirst(CImg& band, void* info) override { return setInfo(band, info); }
    int setInfoMiddle(CImg& band, void* info) override { return setInfo(band, info); }
    int setInfoLast(CImg& band, void* info) override { return setInfo(band, info); }

    // Every stage but the two shading stages, which keep the platen colour.
    void clear() override;

    // The back side of a two-sided page between the stages (attach semantics).
    void setBackImage(CImg& image) { m_back.attachImg(image); }
    void getBackImage(CImg& image) { image.attachImg(m_back); }

    // Only the normal chain (or the folio chain) on a whole image.
    int NormalFilterSimplex(CImg& image, tagFILTERSIMPLEXINFO* info, bool front);
    int NormalFilterFolio(CImg& image, tagFILTERDUPLEXINFO* info);

    // Calibration: the record is dumped at every entry.
    int AdjustLightFirst(tagADJUSTINFO* info, int32_t mode);
    int AdjustLightNext(CImg& in, tagADJUSTINFO* info);
    // A calibration scan arranged and reduced to one 16-bit line per side.
    int AdjustLightLast(CImg& outFront, CImg& outBack, CImg& in, tagADJUSTINFO* info);
    // The side's shading stage takes its platen colour from a copy of white;
    // a light-curve block (length > 0) corrects the caller's images first.
    int makeShadingData(CImg& white, CImg& second, tagADJUSTINFO* info, tagSIDE side, const uint8_t* curve,
                        uint32_t length);

    // Averages all lines of the image into one.
    int execMackOneLineImage(CImg& image);

    tagDUMMYPIXELS getDummyPixels(int32_t) const { return tagDUMMYPIXELS{0, 0, 0}; }
    int32_t getMaxWidthWithoutDummyPixels(int32_t width, int32_t) override { return width; }

    void setOffset(int32_t micrometres) { m_offset = micrometres; }
    // The offset in lines at dpi, truncated toward zero.
    int32_t offsetLines(int32_t dpi) const;

    const CShading* shading(tagSIDE side) const { return m_Shading[side].stage(); }

    // The consistency test of the settings call on its own.
    int checkParamError(tagSIDE side);

    int execNormalFilter(CImg& image, tagSIDE side, tagIMAGESTATE state) override;
    int execDetectColorOrGray(CImg& image, tagSIDE side, tagIMAGESTATE state) override;
    int execResolutionConvertNormal(CImg& image, tagSIDE side, tagIMAGESTATE state) override;
    int execResolutionConvertWithReduceMoire(CImg& image, tagSIDE side, tagIMAGESTATE state) override;
    int execSkewCorrection(CImg& image, tagSIDE side, tagIMAGESTATE state) override;
    int execAutoSize(CImg& image, tagSIDE side, tagIMAGESTATE state) override;
    int execGrayToBinary(CImg& image, tagSIDE side, tagIMAGESTATE state) override;
    int execRotate90x(CImg& image, tagSIDE side, tagIMAGESTATE state) override;

    int execNormalFolioFilter(CImg& image, tagIMAGESTATE state);
    int execSpecialFilter(CImg& image, tagSIDE side, tagIMAGESTATE state);
    int execCollectArrayForSimplex(CImg& image, tagSIDE side, tagIMAGESTATE state);
    int execExtendBitData12To16(CImg& image, tagIMAGESTATE state);
    int execCollectArrayForDuplex(CImg& image, CImg& back, tagIMAGESTATE state);
    int execDetect4Points(CImg& image, tagSIDE side, tagIMAGESTATE state);
    int execDetect4PointsDuplex(CImg& front, CImg& back, tagIMAGESTATE state);
    int execCutOffset(CImg& image, tagSIDE side, tagIMAGESTATE state);
    int execShading(CImg& image, tagSIDE side, tagIMAGESTATE state);
    int execCorrectUnusualScanningDirection(CImg& image, tagSIDE side, tagIMAGESTATE state);
    int execMakePage(CImg& image, tagSIDE side, tagIMAGESTATE state);
    int execColorGapCorrect(CImg& image, tagSIDE side, tagIMAGESTATE state);
    int execRmvShadow(CImg& image, tagSIDE side, tagIMAGESTATE state);
    int execCutOut(CImg& image, tagSIDE side, tagIMAGESTATE state);
    int execDetectResolution(CImg& image, tagSIDE side, tagIMAGESTATE state);
    int execSRGBConversion(CImg& image, tagSIDE side, tagIMAGESTATE state);
    int execColorSaturate(CImg& image, tagSIDE side, tagIMAGESTATE state);
    int execFixPage(CImg& image, tagSIDE side, tagIMAGESTATE state);
    int execPutImageOnSide(CImg& front, CImg& back, tagIMAGESTATE state);

protected:
    bool isDuplex() const { return m_info.ulSize == kFilterDuplexInfoSize; }
    tagNORMALFILTERINFO& normalInfo(tagSIDE side) {
        return side == kSideBack ? m_info.BackNormalFilterInfo : m_info.FrontNormalFilterInfo;
    }
    tagSPECIALFILTERINFO& specialInfo(tagSIDE side) {
        return side == kSideBack ? m_info.BackSpecialFilterInfo : m_info.FrontSpecialFilterInfo;
    }

    std::array<CIPController<CCollectArrayForJpeg>, 2> m_CollectArrayForSimplex;
    CIPController<CExtendBitData12To16> m_ExtendBitData12To16;
    CIPController<CCollectArrayForJpeg> m_CollectArrayForDuplex;
    Controller m_Detect4PointsDuplex;
    ControllerPair m_CutOffset;
    ControllerPair m_Detect4Points;
    std::array<CIPController<CShading>, 2> m_Shading;
    ControllerPair m_CorrectUnusualScanningDirection;
    ControllerPair m_MakePage;
    ControllerPair m_ColorGapCorrect;
    ControllerPair m_CutOut;
    ControllerPair m_RmvShadow;
    ControllerPair m_SRGBConversion;
    ControllerPair m_ColorSaturate;
    ControllerPair m_DetectRes;
    ControllerPair m_FixPage;

private:
    int QXTamrinFilter(CImg& image, tagIMAGESTATE state);
    // Copies the caller's record in duplex form and hands the chain its part.
    int takeSettings(CImg& image, void* info);
    // The input record of the arrangement stages: the raw page's width and height.
    tagCOLLECTARRAYINFO collectArrayInfo();
    int runCollector(CIPController<CCollectArrayForJpeg>& controller, bool duplex, CImg& image, CImg* back,
                     tagIMAGESTATE state);
    int runResolutionConvert(Controller& controller, bool reduceMoire, CImg& image, tagSIDE side,
                             tagIMAGESTATE state);
    int runPageLayout(Controller& controller, uint32_t order, CImg& image, tagIMAGESTATE state);
    // Scales the side's corners and document rectangle from one pixel grid to another.
    void rescaleCorners(tagSIDE side, int32_t toX, int32_t fromX, int32_t toY, int32_t fromY);

    tagFILTERDUPLEXINFO m_info;
    CImg m_back;
    CAdjustLight m_adjust;
    int32_t m_offset = kDefaultOffset;
};

// The library's one pipeline, which the exported functions act on.
extern CSpecialFilter SpecialFilter;

} // namespace Kdi::Rasto::QXT72
