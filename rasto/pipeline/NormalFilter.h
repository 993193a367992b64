// The model-independent half of the page pipeline: the per-side settings of
// the normal filters, the check of their combination, and one stage object
// per filter and side, created on first use and run through its controller.
// The scanner model's pipeline derives from it and decides the stage order.
#pragma once

#include "analysis/KdiIp/InkMarks.h"
#include "filters/GRC.h"
#include "frame/IPBase.h"
#include "frame/Img.h"
#include "pipeline/NormalFilterInfo.h"

#include <array>
#include <cstdint>
#include <memory>
#include <new>

namespace Kdi::Rasto {

class CNormalFilter : public CIPBase {
public:
    // Band state of every stage call.
    enum tagIMAGESTATE : int32_t {
        kWholePage = kBandWhole,
        kFirstBand = kBandFirst,
        kMiddleBand = kBandMiddle,
        kLastBand = kBandLast,
    };

    // Room of the orientation-data path, the terminating zero included.
    static constexpr size_t kOcrPathSize = 1024;

    CNormalFilter();
    ~CNormalFilter() override;
    CNormalFilter(const CNormalFilter&) = delete;
    CNormalFilter& operator=(const CNormalFilter&) = delete;

    // Takes a tagNORMALFILTERPAGEINFO. 2 for a missing record or an unknown
    // size (the stored settings are then all zero), 5 for settings that
    // cannot be combined (they stay stored).
    int setInfo(CImg& image, void* info) override;
    int setInfoFirst(CImg& band, void* info) override { return setInfo(band, info); }
    int setInfoMiddle(CImg& band, void* info) override { return setInfo(band, info); }
    int setInfoLast(CImg& band, void* info) override { return setInfo(band, info); }

    // Deletes every stage object; the next page creates them again.
    virtual void clear();
    // 5 when whole-page binarisation (method 8) meets show-through removal,
    // or a tone record with brightness and contrast without colour detection.
    virtual int cehckInfoSEQError(tagSIDE side);

    // One stage on a whole front-side image with the caller's record in
    // place of the stored settings.
    int DropOutColor(CImg& image, tagDROPOUTCOLORINFO* info);
    int EmphasisColor(CImg& image, tagEMPHASISCOLORINFO* info);
    int EraseBackPage(CImg& image, tagERASEBACKPAGEINFO* info);
    int ColorToGray(CImg& image);
    int GRC(CImg& image, tagGRCINFO* info, ColorMode mode, bool errorDiffusion, bool photo);
    int EmphasisEdge(CImg& image, tagEMPHASISEDGEINFO* info);
    int GrayToBinary(CImg& image, tagGRAYTOBINARYINFO* info);
    int EPubFilter(CImg& image, tagEPUBFILTERINFO* info);
    int BinIPFilter(CImg& image, tagBINIPFILTERINFO* info);
    int Inverse(CImg& image);
    // Folio layout of two sides; on 0 out takes the joined page.
    int PutImageOnSide(CImg& out, CImg& front, CImg& back);
    int TextImageDirection(CImg& image, tagTEXTIMAGEDIRECTIONINFO* info);
    int Rotate90x(CImg& image, tagROTATE90XINFO* info);
    int IsBlankPage(CImg& image, tagBLANKPAGEINFO* info);

    // The base order of the chain, stopping at the first non-zero result.
    virtual int execNormalFilter(CImg& image, tagSIDE side, tagIMAGESTATE state);

    // Each decides from the side's settings whether its stage runs (0 and
    // nothing done when not). The first five belong to the model pipeline.
    virtual int execDetectColorOrGray(CImg& image, tagSIDE side, tagIMAGESTATE state);
    virtual int execResolutionConvertNormal(CImg& image, tagSIDE side, tagIMAGESTATE state);
    virtual int execResolutionConvertWithReduceMoire(CImg& image, tagSIDE side, tagIMAGESTATE state);
    virtual int execSkewCorrection(CImg& image, tagSIDE side, tagIMAGESTATE state);
    virtual int execAutoSize(CImg& image, tagSIDE side, tagIMAGESTATE state);
    int execDropOutColor(CImg& image, tagSIDE side, tagIMAGESTATE state);
    int execEmphasisColor(CImg& image, tagSIDE side, tagIMAGESTATE state);
    int execEraseBackPage(CImg& image, tagSIDE side, tagIMAGESTATE state);
    int execColorToGray(CImg& image, tagSIDE side, tagIMAGESTATE state);
    int execGRC(CImg& image, tagSIDE side, tagIMAGESTATE state);
    // The left half with the front settings, the right half with the back's.
    int execGRCFolio(CImg& image, tagIMAGESTATE state);
    int execEmphasisEdge(CImg& image, tagSIDE side, tagIMAGESTATE state);
    virtual int execGrayToBinary(CImg& image, tagSIDE side, tagIMAGESTATE state);
    int execEPubFilter(CImg& image, tagSIDE side, tagIMAGESTATE state);
    int execBinIPFilter(CImg& image, tagSIDE side, tagIMAGESTATE state);
    int execInverse(CImg& image, tagSIDE side, tagIMAGESTATE state);
    // With the folio flag: the present side takes the other side's page
    // beside it; the other image is emptied on success.
    int execPutImageOnSide(CImg& front, CImg& back, tagIMAGESTATE state, void* frontShading,
                           void* backShading);
    int execTextImageDirection(CImg& image, tagSIDE side, tagIMAGESTATE state);
    virtual int execRotate90x(CImg& image, tagSIDE side, tagIMAGESTATE state);
    int execIsBlankPage(CImg& image, tagSIDE side, tagIMAGESTATE state);

    virtual int32_t getMaxWidthWithoutDummyPixels(int32_t width, int32_t xResolution) = 0;

    // -1 for a null path or one that does not fit (the stored path is then
    // kept); the text-orientation stage takes the path when it is made.
    int setOcrPath(const char* path);
    const char* ocrPath() const { return m_ocrPath.data(); }

    const tagNORMALFILTERPAGEINFO& pageInfo() const { return m_info; }

protected:
    using Controller = CIPController<CIPBase>;
    using ControllerPair = std::array<Controller, 2>;

    tagNORMALFILTERPAGEINFO& pageInfo() { return m_info; }
    // Results of a page are taken after a whole page or its last band.
    static bool isPageEnd(tagIMAGESTATE state) { return state == kWholePage || state == kLastBand; }
    tagNORMALFILTERINFO& sideInfo(tagSIDE side) {
        return side == kSideBack ? m_info.BackNormalFilterInfo : m_info.FrontNormalFilterInfo;
    }

    template <class T> static std::unique_ptr<CIPBase> makeStage() { return std::make_unique<T>(); }

    // One stage call for one band state, with its log line.
    static int execIP(Controller& controller, CImg& image, void* info, tagIMAGESTATE state);
    // Creates the controller's stage with make() on first use (with mode)
    // and runs one call; running out of memory on the way answers 3.
    template <class Make>
    static int createAndRun(Controller& controller, int32_t mode, Make&& make, CImg& image, void* info,
                            tagIMAGESTATE state);

    // One controller per stage and side (the folio stage has one for both);
    // the first five are filled by the model pipeline.
    ControllerPair m_DetectColorOrGray;
    ControllerPair m_ResolutionConvertNormal;
    ControllerPair m_ResolutionConvertWithReduceMoire;
    ControllerPair m_AutoSize;
    ControllerPair m_SkewCorrection;
    ControllerPair m_DropOutColor;
    ControllerPair m_EmphasisColor;
    ControllerPair m_EraseBackPage;
    ControllerPair m_ColorToGray;
    std::array<CIPController<CGRC>, 2> m_GRC;
    ControllerPair m_EmphasisEdge;
    ControllerPair m_GrayToBinary;
    ControllerPair m_EPubFilter;
    ControllerPair m_BinIPFilter;
    ControllerPair m_Inverse;
    ControllerPair m_TextImageDirection;
    ControllerPair m_Rotate90x;
    ControllerPair m_IsBlankPage;
    Controller m_PutImageOnSide; // one for both sides

private:
    int coreDropOutColor(CImg& image, tagSIDE side, tagIMAGESTATE state, tagDROPOUTCOLORINFO* info);
    int coreEmphasisColor(CImg& image, tagSIDE side, tagIMAGESTATE state, tagEMPHASISCOLORINFO* info);
    int coreEraseBackPage(CImg& image, tagSIDE side, tagIMAGESTATE state, tagERASEBACKPAGEINFO* info);
    int coreColorToGray(CImg& image, tagSIDE side, tagIMAGESTATE state);
    int coreGRC(CImg& image, tagSIDE side, tagIMAGESTATE state, tagGRCINFO* info, ColorMode mode, bool photo,
                bool errorDiffusion);
    int coreEmphasisEdge(CImg& image, tagSIDE side, tagIMAGESTATE state, tagEMPHASISEDGEINFO* info);
    int coreTextImageDirection(CImg& image, tagSIDE side, tagIMAGESTATE state,
                               tagTEXTIMAGEDIRECTIONINFO* info);
    int coreRotate90x(CImg& image, tagSIDE side, tagIMAGESTATE state, tagROTATE90XINFO* info);
    int coreIsBlankPage(CImg& image, tagSIDE side, tagIMAGESTATE state, tagBLANKPAGEINFO* info);
    int coreGrayToBinary(CImg& image, tagSIDE side, tagIMAGESTATE state, tagGRAYTOBINARYINFO* info);
    int coreEPubFilter(CImg& image, tagSIDE side, tagIMAGESTATE state, tagEPUBFILTERINFO* info);
    int coreBinIPFilter(CImg& image, tagSIDE side, tagIMAGESTATE state, tagBINIPFILTERINFO* info);
    int coreInverse(CImg& image, tagSIDE side, tagIMAGESTATE state);
    int corePutImageOnSide(CImg& image, tagIMAGESTATE state, void* request);
    // Keeps the darkest levels of a gray page on its way to black and white,
    // for the blank test after it.
    void gatherGrayInk(CImg& image, tagSIDE side, tagIMAGESTATE state);

    tagNORMALFILTERPAGEINFO m_info;
    std::array<Analysis::InkCells, 2> m_grayInk;
    std::array<char, kOcrPathSize> m_ocrPath{};
};

template <class Make>
int CNormalFilter::createAndRun(Controller& controller, int32_t mode, Make&& make, CImg& image, void* info,
                                tagIMAGESTATE state) {
    try {
        if (!controller.hasStage())
            controller.setStage(make(), mode);
        return execIP(controller, image, info, state);
    } catch (const std::bad_alloc&) {
        return kIPOutOfMemory;
    }
}

} // namespace Kdi::Rasto
