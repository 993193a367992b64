/*
 * Writes settings records to the log as tagged text blocks and can dump an image to a numbered
 * file. The simplex and duplex writers print their own size, then call the image, normal-filter
 * and special-filter writers, so blocks nest inside one another. Each record writer tests for
 * itself whether logging is on, so it can be called alone or from an outer one. An optional filter
 * sub-record is logged as its address, followed by its fields if the pointer is not null. The log
 * itself belongs to KdiLogger, which createLogger sets up.
 */
#include "pipeline/QXTamrinLogger.h"

#include "frame/ImgFile.h"
#include "frame/RastoLog.h"

#include <cinttypes>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace Kdi::Rasto::QXT72 {
namespace {

using Kdi::KdiLogger;

// Values are written unsigned, so negative words show as their 32-bit
// two's complement; pointers show as their address (0 when absent).
uint32_t u(int32_t v) {
    // The cast works modulo 2^32: -1 becomes 4294967295, whose ten digits still fit the %10u
    // columns used below.
    return static_cast<uint32_t>(v);
}
uintptr_t addr(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}

void field(const char* name, uint32_t value) {
    KdiLogger::writeLog("\t.%-25s%10u", name, value);
}
// PRIuPTR matches uintptr_t whatever its size. The width of 10 is a minimum, so a longer address
// pushes past the column instead of being cut.
void pointerField(const char* name, const void* p) {
    KdiLogger::writeLog("\t.%-25s%10" PRIuPTR, name, addr(p));
}
// Four extra spaces mark a field of a nested record, and the value column moves right by the same
// four.
void sub(const char* name, uint32_t value) {
    KdiLogger::writeLog("\t    .%-25s%10u", name, value);
}
void subPointer(const char* name, const void* p) {
    KdiLogger::writeLog("\t    .%-25s%10" PRIuPTR, name, addr(p));
}
void subPoint(const char* name, const Kdi::tagPOINT& p) {
    KdiLogger::writeLog("\t    .%-25s%10u, %10u", name, u(p.x), u(p.y));
}

// lpColor and lpNewColors are logged as addresses and not followed, so a wrong nColorCount cannot
// cause a stray read here.
void writeColorChannelInfo(const tagCOLORCHANNELINFO& c) {
    sub("ulSize", c.ulSize);
    subPointer("lpColor", c.lpColor);
    subPointer("lpNewColors", c.lpNewColors);
    sub("nColorCount", u(c.nColorCount));
    sub("nRange", u(c.nRange));
}

void writeDetect4PointsInfo(const tagDETECT4POINTSINFO& d) {
    sub("ulSize", d.ulSize);
    subPoint("LeftTop", d.LeftTop);
    subPoint("RightTop", d.RightTop);
    subPoint("LeftBottom", d.LeftBottom);
    subPoint("RightBottom", d.RightBottom);
    // Top, right and bottom come before left in this line.
    KdiLogger::writeLog("\t    .%-25s%10u, %10u, %10u, %10u", "rectDoc", u(d.rectDoc.top), u(d.rectDoc.right),
                        u(d.rectDoc.bottom), u(d.rectDoc.left));
    subPoint("vectorSlant", d.vectorSlant);
    subPoint("Size", d.Size);
    sub("lTopMargin", u(d.lTopMargin));
    sub("lBottomMargin", u(d.lBottomMargin));
    sub("lLeftMargin", u(d.lLeftMargin));
    sub("lRightMargin", u(d.lRightMargin));
}

// The heading line carries no value; it tells front from back, since the lines under it have the
// same names for both.
void writeAdjustBlock(const char* name, const tagADJUSTBLOCK& b) {
    KdiLogger::writeLog("\t.%s", name);
    KdiLogger::writeLog("\t    .%-25s%10u, %10u, %10u", "Gain1", b.Gain1[0], b.Gain1[1], b.Gain1[2]);
    sub("Reserved1", b.Reserved1);
    KdiLogger::writeLog("\t    .%-25s%10u, %10u, %10u", "Offset1", b.Offset1[0], b.Offset1[1], b.Offset1[2]);
    sub("Reserved2", b.Reserved2);
    sub("RedLED", b.RedLED);
    sub("GreenLED", b.GreenLED);
    sub("BlueLED", b.BlueLED);
    sub("Reserved3", b.Reserved3);
    sub("Reserved4", b.Reserved4);
    sub("Reserved5", b.Reserved5);
}

} // namespace

void QXTamrinLogger::writeFILTERSIMPLEXINFO(const tagFILTERSIMPLEXINFO& info) {
    if (!KdiLogger::isLogOn())
        return;
    KdiLogger::writeLog("<FILTERSIMPLEXINFO>");
    field("ulSize", info.ulSize);
    // The first IMAGEINFO block is the input and the second the output; the tags themselves do not
    // say which.
    writeIMAGEINFO(&info.InputImageInfo);
    writeIMAGEINFO(&info.OutputImageInfo);
    writeNORMALFILTERINFO(info.NormalFilterInfo);
    writeSPECIALFILTERINFO(info.SpecialFilterInfo);
    KdiLogger::writeLog("</FILTERSIMPLEXINFO>");
}

void QXTamrinLogger::writeFILTERDUPLEXINFO(const tagFILTERDUPLEXINFO& info) {
    if (!KdiLogger::isLogOn())
        return;
    KdiLogger::writeLog("<FILTERDUPLEXINFO>");
    field("ulSize", info.ulSize);
    writeIMAGEINFO(&info.InputImageInfo);
    writeIMAGEINFO(&info.OutputImageInfo);
    // Front comes before back in both pairs, and this order is the only sign of the side in the
    // log.
    writeNORMALFILTERINFO(info.FrontNormalFilterInfo);
    writeNORMALFILTERINFO(info.BackNormalFilterInfo);
    writeSPECIALFILTERINFO(info.FrontSpecialFilterInfo);
    writeSPECIALFILTERINFO(info.BackSpecialFilterInfo);
    KdiLogger::writeLog("</FILTERDUPLEXINFO>");
}

void QXTamrinLogger::writeIMAGEINFO(const Kdi::tagIMAGEINFO* info) {
    // Null is accepted so that callers can pass optional images, such as the shading pair,
    // unchecked; an absent one leaves no trace.
    if (!KdiLogger::isLogOn() || info == nullptr)
        return;
    // Brace initialisation forbids narrowing, so signed fields must go through u() to fill the
    // unsigned value member. One more row is enough to log another field; the pixel pointer pImg
    // is not among them.
    const struct {
        const char* name;
        uint32_t value;
    } lines[] = {
        {"lXpos", u(info->lXpos)},
        {"lYpos", u(info->lYpos)},
        {"lWidth", u(info->lWidth)},
        {"lHeight", u(info->lHeight)},
        {"lSync", u(info->lSync)},
        {"tImageSize", info->tImageSize},
        {"lBps", u(info->lBps)},
        {"lSpp", u(info->lSpp)},
        {"ulRGBOrder", info->ulRGBOrder},
        {"lXResolution", u(info->lXResolution)},
        {"lYResolution", u(info->lYResolution)},
    };
    KdiLogger::writeLog("<IMAGEINFO>");
    for (const auto& line : lines)
        KdiLogger::writeLog("    .%-14s%10u", line.name, line.value);
    KdiLogger::writeLog("</IMAGEINFO>");
}

void QXTamrinLogger::writeNORMALFILTERINFO(const tagNORMALFILTERINFO& info) {
    if (!KdiLogger::isLogOn())
        return;
    KdiLogger::writeLog("<NORMALFILTERINFO>");
    field("ulSize", info.ulSize);
    field("bReduceMoire", info.bReduceMoire);
    pointerField("pDetectColorOrGrayInfo", info.pDetectColorOrGrayInfo);
    if (const tagDETECTCOLORORGRAYINFO* d = info.pDetectColorOrGrayInfo) {
        sub("ulSize", d->ulSize);
        sub("lSensitivityOfAutoColor", u(d->lSensitivityOfAutoColor));
        sub("ulIntensityOfAutoColor", d->ulIntensityOfAutoColor);
        // Mode to lBottomMargin take up bytes 12 to 27, so the record must be at least 28 bytes
        // long before they are read. The two fields after them are not logged.
        if (d->ulSize >= 28) {
            // The name width of 21 makes up for the four-space indent: 4 + 21 is 25, which puts
            // these values under those of the top-level fields.
            KdiLogger::writeLog("\t    .%-21s%10u", "Mode", d->Mode);
            KdiLogger::writeLog("\t    .%-21s%10u", "lLength", u(d->lLength));
            KdiLogger::writeLog("\t    .%-21s%10u", "lTopMargin", u(d->lTopMargin));
            KdiLogger::writeLog("\t    .%-21s%10u", "lBottomMargin", u(d->lBottomMargin));
        }
    }
    pointerField("pDropOutColorInfo", info.pDropOutColorInfo);
    if (info.pDropOutColorInfo)
        writeColorChannelInfo(*info.pDropOutColorInfo);
    pointerField("pEmphasisColorInfo", info.pEmphasisColorInfo);
    if (info.pEmphasisColorInfo)
        writeColorChannelInfo(*info.pEmphasisColorInfo);
    pointerField("pEraseBackPageInfo", info.pEraseBackPageInfo);
    if (const tagERASEBACKPAGEINFO* e = info.pEraseBackPageInfo) {
        sub("ulSize", e->ulSize);
        sub("ulCoefficient", e->ulCoefficient);
        sub("ulThreshold", e->ulThreshold);
    }
    pointerField("pGRCInfo", info.pGRCInfo);
    if (const tagGRCINFO* g = info.pGRCInfo) {
        sub("ulSize", g->ulSize);
        sub("ucBrightness", g->ucBrightness);
        sub("ucContrast", g->ucContrast);
    }
    pointerField("pEmphasisEdgeInfo", info.pEmphasisEdgeInfo);
    if (const tagEMPHASISEDGEINFO* e = info.pEmphasisEdgeInfo) {
        sub("ulSize", e->ulSize);
        sub("ulEmphasisLevel", e->ulEmphasisLevel);
    }
    field("bAutoSize", info.bAutoSize);
    field("bSkewCorrection", info.bSkewCorrection);
    pointerField("pTextImageDirectionInfo", info.pTextImageDirectionInfo);
    if (const tagTEXTIMAGEDIRECTIONINFO* t = info.pTextImageDirectionInfo) {
        sub("ulSize", t->ulSize);
        sub("tidlang", u(t->tidlang));
        sub("tidcodepage", u(t->tidcodepage));
        sub("nDeg", u(t->nDeg));
        // A double does not fit the unsigned field; it keeps its width.
        KdiLogger::writeLog("\t    .%-25s%10.4f", "dRad", t->dRad);
    }
    pointerField("pRotate90xInfo", info.pRotate90xInfo);
    if (const tagROTATE90XINFO* r = info.pRotate90xInfo) {
        sub("ulSize", r->ulSize);
        sub("lDegree", u(r->lDegree));
    }
    pointerField("pGrayToBinaryInfo", info.pGrayToBinaryInfo);
    if (const tagGRAYTOBINARYINFO* g = info.pGrayToBinaryInfo) {
        sub("ulSize", g->ulSize);
        sub("Method", g->Method);
        sub("ulBrightness", g->ulBrightness);
        sub("ulContrast", g->ulContrast);
    }
    field("bInverse", info.bInverse);
    KdiLogger::writeLog("\t.pBlankPageInfo\t\t      %10" PRIuPTR, addr(info.pBlankPageInfo));
    if (const tagBLANKPAGEINFO* b = info.pBlankPageInfo) {
        sub("ulSize", b->ulSize);
        sub("lBlankSkipSlice", u(b->lBlankSkipSlice));
        sub("bBlankPage", b->bBlankPage);
    }
    // From here on a field exists only from a certain version, so ulSize is tested before each
    // group is read, with the same limits as in copyNormalFilterInfo. A version 64 record ends
    // after bColorSaturation.
    if (info.ulSize >= kNormalFilterInfoSize64) {
        KdiLogger::writeLog("\t.bDetectResolution    %10u", info.bDetectResolution);
        KdiLogger::writeLog("\t.bColorSaturation     %10u", info.bColorSaturation);
    }
    if (info.ulSize >= kNormalFilterInfoSize68) {
        // ulLevel goes through field and so stands at top-level indent; only the pointer line
        // before it ties it to its record.
        KdiLogger::writeLog("\t.pEPubFilterInfo      %10" PRIuPTR, addr(info.pEPubFilterInfo));
        if (info.pEPubFilterInfo)
            field("ulLevel", info.pEPubFilterInfo->ulLevel);
    }
    if (info.ulSize >= kNormalFilterInfoSize76) {
        KdiLogger::writeLog("\t.pSkewCorrectionInfo  %10" PRIuPTR, addr(info.pSkewCorrectionInfo));
        if (info.pSkewCorrectionInfo)
            field("type", info.pSkewCorrectionInfo->type);
    }
    // This type line looks the same as the one for pSkewCorrectionInfo; a version 80 record with
    // both pointers set prints two, skew first.
    if (info.ulSize >= kNormalFilterInfoSize80) {
        KdiLogger::writeLog("\t.pBinIPFilterInfo  %10" PRIuPTR, addr(info.pBinIPFilterInfo));
        if (info.pBinIPFilterInfo)
            field("type", info.pBinIPFilterInfo->type);
    }
    KdiLogger::writeLog("</NORMALFILTERINFO>");
}

void QXTamrinLogger::writeSPECIALFILTERINFO(const tagSPECIALFILTERINFO& info) {
    if (!KdiLogger::isLogOn())
        return;
    // The tag lacks the INFO ending that the other blocks have, which matters when searching a
    // log.
    KdiLogger::writeLog("<SPECIALFILTER>");
    field("ulSize", info.ulSize);
    pointerField("pShadingInfo", info.pShadingInfo);
    if (const tagSHADINGINFO* s = info.pShadingInfo) {
        sub("ulSize", s->ulSize);
        // These two blocks carry no label: white comes first, and if just one appears, the log
        // does not show which image it was.
        writeIMAGEINFO(s->imgWhite);
        writeIMAGEINFO(s->imgBlack);
    }
    KdiLogger::writeLog("\t.%-27s%10" PRIuPTR, "pSRGBConversionInfo", addr(info.pSRGBConversionInfo));
    // Matrix entries pass through u(), so a negative one shows as a large number: -6 is logged as
    // 4294967290.
    if (const tagSRGBCONVERSIONINFO* s = info.pSRGBConversionInfo) {
        sub("ulSize", s->ulSize);
        sub("Type", s->Type);
        // The later rows line up under the first without a label.
        for (int r = 0; r < 3; ++r)
            KdiLogger::writeLog(r == 0 ? "\t    .Matrix                   %10u, %10u, %10u"
                                       : "\t                              %10u, %10u, %10u",
                                u(s->Matrix[r][0]), u(s->Matrix[r][1]), u(s->Matrix[r][2]));
    }
    pointerField("pDetect4PointsInfo", info.pDetect4PointsInfo);
    if (info.pDetect4PointsInfo)
        writeDetect4PointsInfo(*info.pDetect4PointsInfo);
    pointerField("pFeedingDirectionInfo", info.pFeedingDirectionInfo);
    if (const tagFEEDINGDIRECTIONINFO* f = info.pFeedingDirectionInfo) {
        sub("ulSize", f->ulSize);
        sub("ulDirection", f->ulDirection);
        sub("lLength", u(f->lLength));
        sub("lTopMargin", u(f->lTopMargin));
        sub("lBottomMargin", u(f->lBottomMargin));
    }
    pointerField("pRemoveShadowInfo", info.pRemoveShadowInfo);
    if (const tagSHADOWAREAINFO* s = info.pRemoveShadowInfo) {
        sub("ulSize", s->ulSize);
        sub("lLength", u(s->lLength));
        sub("lScannerTopMargin", u(s->lScannerTopMargin));
        sub("lScannerBottomMargin", u(s->lScannerBottomMargin));
    }
    field("bCardScan", info.bCardScan);
    KdiLogger::writeLog("</SPECIALFILTER>");
}

void QXTamrinLogger::writeADJUSTINFO(const tagADJUSTINFO& info) {
    if (!KdiLogger::isLogOn())
        return;
    KdiLogger::writeLog("<ADJUSTINFO>");
    field("ulSize", info.ulSize);
    field("bDuplex", info.bDuplex);
    field("lXResolution", u(info.lXResolution));
    field("ScanMode", u(info.ScanMode));
    field("FrontLightSorce", u(info.FrontLightSorce));
    field("BackLightSorce", u(info.BackLightSorce));
    // Both blocks are written whatever bDuplex says.
    writeAdjustBlock("FrontAdjustInfo", info.FrontAdjustInfo);
    writeAdjustBlock("BackAdjustInfo", info.BackAdjustInfo);
    KdiLogger::writeLog("\t.%-25s%10u, %10u", "ScanInfo", info.ScanInfo[0], info.ScanInfo[1]);
    field("bFinish", info.bFinish);
    KdiLogger::writeLog("</ADJUSTINFO>");
}

void QXTamrinLogger::writeKdi(const CImg& image, const char* prefix) {
    if (!KdiLogger::isLogOn() || prefix == nullptr)
        return;
    char name[4096];
    // Each call starts again at 000 and probes upward, so a gap left by a deleted dump is filled
    // first.
    for (int n = 0; n < 1000; ++n) {
        // snprintf returns the full length it wanted, so 4096 or more means a cut-off name. The
        // number and extension take 7 characters: a prefix of 4088 still fits, 4089 does not.
        if (std::snprintf(name, sizeof name, "%s%03d.kdi", prefix, n) >= int(sizeof name))
            return;
        const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
        // Opening serves only as a test, and the descriptor is closed at once; otherwise every
        // number already taken would leak one.
        if (fd >= 0) {
            ::close(fd);
            continue;
        }
        CImgFile copy;
        // image may be a plain CImg, so it is assigned to the base part of a CImgFile, the class
        // whose saveKdi is called.
        static_cast<CImg&>(copy) = image;
        copy.saveKdi(name);
        return;
    }
}

void QXTamrinLogger::createLogger(const char* path) {
    Kdi::KdiLogger::createLogger(path);
}

} // namespace Kdi::Rasto::QXT72
