// The pipeline's settings records of one page, built from the scan parameters.
// The records point into each other, so one set lives in one place from the
// page's first band to its last and is never copied.
#pragma once

#include <cstdint>

#include "ScanParam.h"
#include "pipeline/RastoQXT72.h"

// What the records take besides the scan parameters.
struct SPageContext {
    int32_t maxWidth = 0;  // 1/1200 inch
    int32_t maxLength = 0; // 1/1200 inch
    int32_t dummyPixels600 = 0;
    int32_t pageInfo1 = 0;
    int32_t pageInfo3[4] = {};
    bool protectImages = false;
    // Device's reference lines and shading data, front then back; may be empty.
    const Kdi::Rasto::CImg* shading[4] = {};
};

// Whether the scanner applies brightness and contrast itself.
bool UsesHardwareTone(const tagScanParam& p);
// Lengths in 1/1200 inch at a resolution: fractions dropped, negatives 0.
int32_t ToPixels(double length1200, int32_t resolution);

struct SPageSide {
    Kdi::Rasto::tagDROPOUTCOLORINFO dropout{};
    Kdi::Rasto::tagEMPHASISCOLORINFO emphasis{};
    Kdi::Rasto::tagGRCINFO tone{};
    Kdi::Rasto::tagGRAYTOBINARYINFO binary{};
    Kdi::Rasto::tagBLANKPAGEINFO blank{};
    Kdi::Rasto::tagTEXTIMAGEDIRECTIONINFO direction{};
    Kdi::Rasto::QXT72::tagSHADINGINFO shading;
    Kdi::Rasto::QXT72::tagDETECT4POINTSINFO corners{};
};

struct SPageRecords {
    SPageRecords() = default;
    SPageRecords(const SPageRecords&) = delete;
    SPageRecords& operator=(const SPageRecords&) = delete;

    // Fills every record for a page of `p`; `duplex` also fills the back's.
    void Build(const tagScanParam& p, const SPageContext& context, bool duplex);

    Kdi::Rasto::QXT72::tagFILTERSIMPLEXINFO simplex{};
    Kdi::Rasto::QXT72::tagFILTERDUPLEXINFO duplex{};
    SPageSide side[2];
    Kdi::Rasto::tagDETECTCOLORORGRAYINFO detect{};
    Kdi::Rasto::tagERASEBACKPAGEINFO eraseBack{};
    Kdi::Rasto::tagEMPHASISEDGEINFO edge{};
    Kdi::Rasto::tagROTATE90XINFO rotation{};
    Kdi::Rasto::tagEPUBFILTERINFO epub{};
    Kdi::Rasto::tagSKEWCORRECTIONTYPEINFO skew{};
    Kdi::Rasto::tagBINIPFILTERINFO binIP{};
    Kdi::Rasto::QXT72::tagSRGBCONVERSIONINFO srgb{};
    Kdi::Rasto::QXT72::tagFEEDINGDIRECTIONINFO feeding{};
    Kdi::Rasto::QXT72::tagSHADOWAREAINFO shadow{};
};
