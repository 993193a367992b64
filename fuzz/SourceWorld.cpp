/*
 * Keeps one live data source in the process and drives it with the triplets an application would
 * send. PrepareSourceWorld has to run first, since it sets the environment, the lock settings and
 * the factory that opening depends on. RenewSource opens the source once and later rebuilds its
 * capabilities in place; requests then go through SourceEntry, and EndSession stops what they
 * started but leaves the source open. The factory makes a CRenewableQXDS, which is how Current
 * gets at the state to be reset.
 */
#include "SourceWorld.h"

#include "AccessFunctions.h"
#include "BundleResources.h"
#include "CapPool.h"
#include "DataSource.h"
#include "DataSourcePreferences.h"
#include "ExclusiveLockObject.h"
#include "FuzzInput.h"
#include "GeneralCapabilities.h"
#include "KelvQXDS.h"
#include "SimDeviceInterface.h"
#include "SimScanner.h"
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

// The process id keeps fuzzing processes that run side by side from waiting for each other's lock.
std::string LockName() {
    return "qxfuzz_" + std::to_string(getpid());
}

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

// The scanner's source with what opening makes of it at hand.
class CRenewableQXDS final : public qxds::CKelvQXDS {
public:
    // What opening does besides the lock and the scanner, which stay.
    bool Renew() {
        // The extents live only in the pool that is about to be dropped, so they are read out
        // first. Without a pool they stay 0.
        float width = 0.0f, height = 0.0f;
        if (mCapPool) {
            width = GetCapFloatValue(mCapPool.get(), ICAP_PHYSICALWIDTH);
            height = GetCapFloatValue(mCapPool.get(), ICAP_PHYSICALHEIGHT);
        }
        // The old pool is gone before setup can fail, so after a false result the former
        // capabilities are not there to fall back on.
        mCapPool.reset();
        if (!SetupCapabilities())
            return false;
        LoadCustomCapabilities();
        // The extents the scanner reported when it was opened.
        if (qxds::CCapability* physical = mCapPool->GetCapability(ICAP_PHYSICALHEIGHT)) {
            physical->WriteValue(height, qxds::kCapDefault);
            physical->WriteValue(height, qxds::kCapCurrent);
        }
        SetCapFloatValue(mCapPool.get(), ICAP_PHYSICALWIDTH, width);
        // Synchronised last, when the stored settings and the extents are already in the pool.
        SyncCapability(ICAP_PIXELTYPE);
        SyncCapability(kPaperSizeId);
        // These fields lie outside the pool, so rebuilding it does not touch them. A value left by
        // the previous input would make a finding depend on the inputs run before it.
        mShowUI = 0;
        mImageInfoState = 0;
        mPagesTransferred = 0;
        mPendingImages = 0;
        mRemainingImages = 0;
        mNextXferTimer.reset();
        mRollerAlertDue = 1;
        mScanMode = 0;
        mDeviceEvent = DeviceEventNone;
        int32_t version = 0;
        // Taken after all changes to the pool, so that it records the finished state. The bytes
        // are copied while the handle is locked; the lock is declared after the owner and
        // therefore released before the handle is disposed of.
        TwHandleOwner snapshot(mCapPool->Flatten(&version));
        const TwHandleLock locked(snapshot.get());
        mOpenSnapshot = locked.bytes() != nullptr
                            ? qx::foundation::Bytes(locked.bytes(), locked.bytes() + locked.size())
                            : qx::foundation::Bytes();
        return true;
    }
    // As closing does.
    void Save() {
        if (mSaveOnClose && mCapPool)
            SaveCustomCapabilities();
    }

private:
    static constexpr TW_UINT16 kPaperSizeId = 0x8400;
};

CRenewableQXDS* Current() {
    // The cast holds only while the factory set in PrepareSourceWorld makes every source. A null
    // pointer stays null, which the callers test for.
    return static_cast<CRenewableQXDS*>(qxds::CDataSource::CurrentDataSource());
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
        // Static because the settings keep its address after this function has returned.
        static qx::foundation::ManualClock clock;
        qxds::ExclusiveLockSettings settings;
        settings.nameOverride = LockName();
        settings.clock = &clock;
        qxds::SetExclusiveLockSettings(settings);
        std::atexit(RemoveLock);
        qxds::CDataSource::SetFactory(
            []() -> std::unique_ptr<qxds::CDataSource> { return std::make_unique<CRenewableQXDS>(); });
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

TW_UINT16 OpenSource() {
    return SourceEntry(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, nullptr);
}

void CloseSource() {
    SourceEntry(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, nullptr);
    qxds::CDataSource::DeleteCurrentDataSource();
}

void EnableAndDisable() {
    TW_USERINTERFACE ui{0, 0, nullptr};
    if (SourceEntry(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui) != TWRC_SUCCESS)
        return;
    TW_PENDINGXFERS pending{};
    // TWAIN allows disabling only once no transfer is pending, so the announced page is dropped
    // first.
    SourceEntry(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
    TW_USERINTERFACE off{};
    SourceEntry(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &off);
}

// The flag stays set after the first successful open, so a source removed by CloseSource is not
// opened again here: without a current source the answer is false. A failed open leaves the flag
// clear, and the next call tries again.
bool RenewSource() {
    static bool opened = false;
    if (!opened) {
        if (OpenSource() != TWRC_SUCCESS) {
            CloseSource();
            return false;
        }
        opened = true;
        return true;
    }
    return Current() != nullptr && Current()->Renew();
}

// An input may stop in any session state, so the requests step down through them: end the running
// transfer, drop the pending ones, disable the source. Results are ignored because a step that
// does not apply may be refused.
void EndSession() {
    TW_PENDINGXFERS pending{};
    SourceEntry(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
    SourceEntry(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
    TW_USERINTERFACE off{};
    SourceEntry(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &off);
}

void SaveSource() {
    if (Current() != nullptr)
        Current()->Save();
}

void FeedSheets(size_t count) {
    const std::shared_ptr<qxsim::SimScanner> sim = SimulatedScannerFromEnvironment();
    if (!sim)
        return;
    // A business card: few rows at any resolution.
    qxsim::Sheet card;
    card.width = 4200;
    card.length = 2400;
    // Sheets left by an earlier input count too: with count 1, an empty feeder gets one card and a
    // feeder that still holds one gets none.
    while (sim->sheetsInFeeder() < count)
        sim->addSheets({card});
}

std::unique_ptr<qxds::CCapPool> FreshCapPool() {
    auto pool = std::make_unique<qxds::CCapPool>();
    qxds::CCapPool scanner;
    if (!pool->MakeCapabilities(qxds::sGeneralCapDesc, CAPDESC_COUNT) ||
        !scanner.MakeCapabilities(qxds::sQXDSCapDesc, QXDSCAPDESC_COUNT))
        return nullptr;
    // The hooks below are set on the merged pool, as the scanner's own pool ends with this
    // function.
    pool->Merge(scanner);
    pool->SetFlatteningFunction(&qxds::CKelvQXDS::FlattenCapabilities);
    pool->SetUnflatteningFunction(&qxds::CKelvQXDS::UnflattenCapabilities);
    return pool;
}

void ForgetPreferences() {
    unlink(qxds::DataSourcePreferencePath().c_str());
}

void PutPreferences(const uint8_t* data, size_t size) {
    // fopen makes the file but not its folder, so a missing folder ends the process here. Size 0
    // leaves an empty file, which is not the same as ForgetPreferences.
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
    // Empty input still asks for a handle, of length 0, and skips the copy, since data() of an
    // empty vector may be null.
    TW_HANDLE handle = twHandleNew(bytes.size());
    if (const TwHandleLock locked(handle); locked.bytes() != nullptr && !bytes.empty())
        std::memcpy(locked.bytes(), bytes.data(), bytes.size());
    return handle;
}

} // namespace qxfuzz
