// The scanner's data source through its entry with a simulated scanner of
// the test's own as its device, the scripted window registered and the
// shipped alert texts in place.
#pragma once

#include "LocalizedStrings.h"
#include "ScannerSourceFixture.h"
#include "ScriptedDSWindow.h"
#include "device/CKelvQX.h"
#include "device/SimDeviceInterface.h"
#include "foundation/ByteOrder.h"

#include <memory>

namespace qxds::test {

// The simulator that the next opened source talks to; null: no scanner.
inline std::shared_ptr<qxsim::SimScanner>& SourceSimulator() {
    static std::shared_ptr<qxsim::SimScanner> sim;
    return sim;
}

class CSimulatedSource : public CKelvQXDS {
public:
    bool SetupScanner() override {
        if (!SourceSimulator())
            return true;
        SScannerDesc desc = MakeScannerRequest();
        desc.deviceInterface = std::make_shared<SimDeviceInterface>(SourceSimulator());
        mDevice = std::make_unique<CKelvQX>(desc);
        return mDevice->OpenSession() == 0;
    }
    void TerminateScanner() override {
        if (mDevice)
            mDevice->CloseSession();
        mDevice.reset();
    }
};

class SimSource : public ScannerSource {
protected:
    void SetUp() override {
        ScannerSource::SetUp();
        sim = std::make_shared<qxsim::SimScanner>();
        SourceSimulator() = sim;
        CDataSource::SetFactory(
            []() -> std::unique_ptr<CDataSource> { return std::make_unique<CSimulatedSource>(); });
        ReloadLocalizedStrings();
        CScriptedDSWindow::Install();
    }
    void TearDown() override {
        CScriptedDSWindow::Uninstall();
        ScannerSource::TearDown();
        SourceSimulator().reset();
        ReloadLocalizedStrings();
    }

    // Service page with these counts: total, pages since the roller and the
    // pad exchange.
    void PutCounts(uint32_t total, uint32_t roller, uint32_t pad) {
        std::array<uint8_t, 128> page = sim->servicePage();
        qx::bytes::putBe32(page.data() + 4, total);
        qx::bytes::putBe32(page.data() + 68, total - roller);
        qx::bytes::putBe32(page.data() + 76, total - pad);
        sim->setServicePage(page);
    }
    uint32_t ServiceWord(size_t offset) const {
        return qx::bytes::getBe32(sim->servicePage().data() + offset);
    }

    std::shared_ptr<qxsim::SimScanner> sim;
};

} // namespace qxds::test
