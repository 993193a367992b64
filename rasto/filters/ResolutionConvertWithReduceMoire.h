// Resolution reduction through the moire-reducing mask filter, used in
// place of the plain conversion when moire reduction is on.
#pragma once

#include "filters/KdiIp/ReduceMoireFilter.h"
#include "filters/ResolutionConvertInfo.h"
#include "frame/IPBase.h"

namespace Kdi::Rasto {

// Owns one filter kernel through the handle in m_request. Copying is deleted because two objects
// holding the same handle would both release it.
class CResolutionConvertWithReduceMoire : public CIPBase {
public:
    CResolutionConvertWithReduceMoire();
    ~CResolutionConvertWithReduceMoire() override;
    CResolutionConvertWithReduceMoire(const CResolutionConvertWithReduceMoire&) = delete;
    CResolutionConvertWithReduceMoire& operator=(const CResolutionConvertWithReduceMoire&) = delete;

    const char* getName() const override { return "ResolutionConvert"; }
    int IP(CImg& image) override;
    int IPFirst(CImg& band) override;
    int IPMiddle(CImg& band) override;
    int IPLast(CImg& band) override;
    int setInfo(CImg& image, void* info) override;
    int setInfoFirst(CImg& band, void* info) override { return setInfo(band, info); }
    // Settings are taken with the first band only; running setInfo here would release the kernel
    // in the middle of a page.
    int setInfoMiddle(CImg&, void*) override { return kIPDone; }
    int setInfoLast(CImg&, void*) override { return kIPDone; }

    bool hasKernel() const { return m_request.hReduceMoire != nullptr; }

private:
    int ResolutionConvertWithReduceMoire(CImg& image);
    void command(uint32_t c) { m_request.ulCommand = c; }
    void remember(CImg& band);
    void release();

    tagREDUCEMOIREFILTERINFO m_request{};
    // Sample layout noted from the first band, needed in IPLast to create the closing image after
    // the band itself may have been replaced or emptied.
    int32_t m_spp = 0;
    int32_t m_bps = 0;
};

} // namespace Kdi::Rasto
