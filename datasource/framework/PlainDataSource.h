// The framework's data source without a scanner model: the general
// capabilities and no device.  The module makes it when no scanner is
// found, so that the application still gets its answers, and tests drive
// the framework through it.
#pragma once

#include "DataSource.h"

namespace qxds {

class CPlainDataSource : public CDataSource {
public:
    // Open, with no scanner behind it: the host learns that from
    // CAP_DEVICEONLINE.
    bool SetupScanner() override {
        if (CCapability* online = mCapPool->GetCapability(CAP_DEVICEONLINE)) {
            online->WriteValue(0, kCapDefault);
            online->WriteValue(0, kCapCurrent);
        }
        return true;
    }
    void TerminateScanner() override {}
    // There is no device to deliver a page.
    TW_UINT16 PrepareScan() override { return SetConditionCode(TWCC_OPERATIONERROR, TWRC_FAILURE); }
    TW_UINT16 ReadImage(uint8_t*, uint32_t, uint32_t*) override {
        return SetConditionCode(TWCC_OPERATIONERROR, TWRC_FAILURE);
    }
    TW_UINT16 FinishScan() override { return TWRC_SUCCESS; }
    // The scanner's stored settings are not this source's to read or rewrite.
    bool LoadCustomCapabilities() override { return false; }
    bool SaveCustomCapabilities() override { return false; }
};

} // namespace qxds
