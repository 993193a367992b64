// The scanner's data source opened on the simulated scanner in a world of
// its own (preferences folder, lock name), for programs that show its
// window outside a TWAIN host: the palettes' gallery and the benchmark.
#pragma once

#include "BundleResources.h"
#include "ExclusiveLockObject.h"
#include "KelvQXDS.h"
#include "foundation/Value.h"
#include "twain/PascalString.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace qxds::ui {

class SimulatedSource {
public:
    explicit SimulatedSource(const char* resources) {
        mConfig = (std::filesystem::temp_directory_path() / "qxds_window_XXXXXX").string();
        if (mkdtemp(mConfig.data()) == nullptr) {
            mConfig.clear();
            return;
        }
        setenv("XDG_CONFIG_HOME", mConfig.c_str(), 1);
        setenv("QXT72_SIMULATOR", "1", 0);
        SetBundleResourceFolder(resources);
        mLock.nameOverride = "qxt72_window_" + std::to_string(getpid());
        SetExclusiveLockSettings(mLock);
        CDataSource::SetFactory(
            []() -> std::unique_ptr<CDataSource> { return std::make_unique<CKelvQXDS>(); });
        qx::twain::SetPascalString(mIdentity.ProductName, "window outside a host");
        mOpen = CDataSource::Entry(&mIdentity, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, nullptr) == TWRC_SUCCESS;
    }
    ~SimulatedSource() {
        if (mOpen)
            CDataSource::Entry(&mIdentity, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, nullptr);
        CDataSource::DeleteCurrentDataSource();
        CDataSource::SetFactory(nullptr);
        RemoveExclusiveLockSystemObjects(mLock.nameOverride.c_str());
        if (!mConfig.empty())
            std::filesystem::remove_all(mConfig);
    }
    SimulatedSource(const SimulatedSource&) = delete;
    SimulatedSource& operator=(const SimulatedSource&) = delete;

    bool isOpen() const { return mOpen; }
    // What the data source hands its window.
    qx::foundation::DictionaryRef windowParameters() const {
        auto* source = static_cast<CKelvQXDS*>(CDataSource::CurrentDataSource());
        return qx::foundation::makeDictionary({
            {"CapabiltyObject", qx::foundation::Value::pointer(source->CapPool())},
            {"ScannerObject", qx::foundation::Value::pointer(source->Device())},
        });
    }

private:
    std::string mConfig;
    ExclusiveLockSettings mLock;
    TW_IDENTITY mIdentity{};
    bool mOpen = false;
};

} // namespace qxds::ui
