#include "analysis/KdiIp/AnalysisPage.h"

#include "filters/KdiIp/BinalizeHandle.h"
#include "frame/LastError.h"

namespace Kdi::Rasto::Analysis {

bool binarisePage(BitImage& out, const tagKDIIMAGEINFO& page, int32_t kind, int32_t slice1, int32_t slice2,
                  bool* failed) {
    if (!out.create(page.lWidth, page.lHeight, page.lXResolution, page.lYResolution))
        return false;
    tagKDIIMAGEINFO whole = page;
    whole.lXpos = whole.lYpos = 0;
    tagBINFUNCINFO request{kBinFuncInfoSize, kind, slice1, slice2, 0, nullptr};
    const int result = BinalizeRectEx(out.info(), &whole, &request);
    ReleaseBinalizeHandle(&request);
    if (failed != nullptr)
        *failed = result != 0 || IpGetLastError() != 0;
    return true;
}

} // namespace Kdi::Rasto::Analysis
