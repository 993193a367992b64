#include "SourceWorld.h"

#include "BundleResources.h"
#include "CapPool.h"
#include "DataSource.h"
#include "DataSourcePreferences.h"
#include "ExclusiveLockObject.h"
#include "FuzzInput.h"
#include "GeneralCapabilities.h"
#include "KelvQXDS.h"
#include "foundation/Clock.h"
#include "twain/PascalString.h"
#include "twain/TwainHandle.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <semaphore.h>
#include <string>
#include <unistd.h>

namespace qxfuzz {

namespace {

TW_IDENTITY gApp{};

TW_UINT16 AcceptingManager(TW_IDENTITY*, TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF) {
    return TWRC_SUCCESS;
}

std::string LockName() { return "qxfuzz_" + std::to_string(getpid()); }

// A sheet-stack file without sheets, in the scratch folder.
std::string EmptyStack() {
    const std::string path = ScratchFolder() + "/empty-stack.txt";
    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        std::perror("qxfuzz: sheet stack");
        std::abort();
    }
    std::fputs("qxsim-sheets 1\n", file);
    std::fclose(file);
    return path;
}

void RemoveLock() {
    sem_unlink(("/" + LockName()).c_str());
    unlink(("/tmp/" + LockName()).c_str());
}

} // namespace

void PrepareSourceWorld() {
    static const bool prepared = [] {
        setenv("XDG_CONFIG_HOME", ScratchFolder().c_str(), 1);
        // Opening the source needs a scanner: the simulated one, with an
        // empty feeder, so that an enable ends at its "No Page" alert.
        setenv("QXT72_SIMULATOR", EmptyStack().c_str(), 1);
        qxds::SetBundleResourceFolder(QXT72_PAPER_TABLE_DIR);
        qxds::SetMetricUnitsOverride(false);
        static qx::foundation::ManualClock clock;
        qxds::ExclusiveLockSettings settings;
        settings.nameOverride = LockName();
        settings.clock = &clock;
        qxds::SetExclusiveLockSettings(settings);
        std::atexit(RemoveLock);
        qxds::CDataSource::SetFactory(
            []() -> std::unique_ptr<qxds::CDataSource> { return std::make_unique<qxds::CKelvQXDS>(); });
        qxds::CDataSource::SetCallbackEntry(&AcceptingManager);
        qx::twain::SetPascalString(gApp.Manufacturer, "Fuzz");
        qx::twain::SetPascalString(gApp.ProductName, "fuzz host");
        return true;
    }();
    (void)prepared;
}

TW_UINT16 SourceEntry(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    return qxds::CDataSource::Entry(&gApp, dg, dat, msg, data);
}

TW_UINT16 OpenSource() { return SourceEntry(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, nullptr); }

void CloseSource() {
    SourceEntry(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, nullptr);
    qxds::CDataSource::DeleteCurrentDataSource();
}

void EnableAndDisable() {
    TW_USERINTERFACE ui{0, 0, nullptr};
    if (SourceEntry(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui) != TWRC_SUCCESS)
        return;
    TW_PENDINGXFERS pending{};
    SourceEntry(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
    TW_USERINTERFACE off{};
    SourceEntry(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &off);
}

std::unique_ptr<qxds::CCapPool> FreshCapPool() {
    auto pool = std::make_unique<qxds::CCapPool>();
    qxds::CCapPool scanner;
    if (!pool->MakeCapabilities(qxds::sGeneralCapDesc, CAPDESC_COUNT) ||
        !scanner.MakeCapabilities(qxds::sQXDSCapDesc, QXDSCAPDESC_COUNT))
        return nullptr;
    pool->Merge(scanner);
    pool->SetFlatteningFunction(&qxds::CKelvQXDS::FlattenCapabilities);
    pool->SetUnflatteningFunction(&qxds::CKelvQXDS::UnflattenCapabilities);
    return pool;
}

void ForgetPreferences() { unlink(qxds::DataSourcePreferencePath().c_str()); }

void PutPreferences(const uint8_t* data, size_t size) {
    const std::string path = qxds::DataSourcePreferencePath();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::perror("qxfuzz: preferences");
        std::abort();
    }
    if (size > 0)
        std::fwrite(data, 1, size, file);
    std::fclose(file);
}

TW_HANDLE HandleOf(const std::vector<uint8_t>& bytes) {
    TW_HANDLE handle = twHandleNew(bytes.size());
    if (const TwHandleLock locked(handle); locked.bytes() != nullptr && !bytes.empty())
        std::memcpy(locked.bytes(), bytes.data(), bytes.size());
    return handle;
}

} // namespace qxfuzz
