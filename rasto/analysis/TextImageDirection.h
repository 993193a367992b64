// Pipeline stage "TextImageDirection": asks the page-analysis library which
// way the text of a whole page runs.  It does not change the page; the
// normal-filter chain copies the answer into the data source's record.
#pragma once

#include "frame/WholePageStage.h"
#include "pipeline/NormalFilterInfo.h"
#include "pipeline/StageFactory.h"

#include <cstdint>

namespace Kdi::Rasto {

class CTextImageDirection : public CWholePageStage, public CTextImageDirectionResult {
public:
    // A non-empty path names the folder of the recognition data.
    explicit CTextImageDirection(const char* path);
    ~CTextImageDirection() override;

    const char* getName() const override { return "TextImageDirection"; }
    int IP(CImg& page) override { return TextImageDirection(page); }
    // Only a 24-byte record; clears the results.
    int setInfo(CImg& image, void* info) override;

    int TextImageDirection(CImg& page);

    int32_t detectedDegree() const override { return m_nDeg; }
    double detectedRadian() const override { return m_dRad; }

private:
    int openLibrary();
    int execLibrary(CImg& page);
    int closeLibrary();

    tagTEXTIMAGEDIRECTIONINFO m_info{};
    int32_t m_nDeg = 0;
    double m_dRad = 0.0;
    // Language and code page of the open library; both 0 while it is closed.
    int32_t m_openLang = 0;
    int32_t m_openCodepage = 0;
};

} // namespace Kdi::Rasto
