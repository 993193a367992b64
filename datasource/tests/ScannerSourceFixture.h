// The scanner's data source through its entry, in a world of its own: a
// fresh configuration folder for its preferences, the shipped paper table,
// a lock name of the test process, a manager that records the callbacks,
// and a client identity the test chooses.
#pragma once

#include "AccessFunctions.h"
#include "BundleResources.h"
#include "DataSourcePreferences.h"
#include "ExclusiveLockObject.h"
#include "KelvQXDS.h"
#include "NativeContainer.h"
#include "foundation/PropertyList.h"
#include "twain/PascalString.h"
#include "twain/TwainHandle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace qxds::test {

// Builds and tears down the surroundings in which one test drives a CKelvQXDS. SetUp prepares the
// process-wide settings and registers the factory, but opening is left to the test. Requests then
// run from helpers such as SetInt and Answer through Entry, which adds the client identity mApp,
// while Source and Pool give direct access to the object behind it. The callback list is shared by
// the whole process, so SetUp empties it for each test.
inline std::vector<TW_UINT16>& Callbacks() {
    static std::vector<TW_UINT16> callbacks;
    return callbacks;
}

// Accepts nothing but a callback invocation that carries data and fails other requests, so the
// list holds just the messages the source sent, in their order.
inline TW_UINT16 RecordingManager(TW_IDENTITY*, TW_IDENTITY*, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                                  TW_MEMREF data) {
    if (dg != DG_CONTROL || dat != DAT_CALLBACK || msg != MSG_INVOKE_CALLBACK || data == nullptr)
        return TWRC_FAILURE;
    Callbacks().push_back(static_cast<TW_UINT16>(static_cast<TW_CALLBACK*>(data)->Message));
    return TWRC_SUCCESS;
}

class ScannerSource : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the six X characters, so it needs a writable string,
        // and afterwards the pattern is the path of the new folder.
        std::string pattern = (std::filesystem::temp_directory_path() / "qxds_test_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        mConfig = pattern;
        setenv("XDG_CONFIG_HOME", mConfig.c_str(), 1);
        // The source opens its scanner: the simulated one stands in.
        if (getenv("QXT72_SIMULATOR") == nullptr)
            setenv("QXT72_SIMULATOR", "1", 1);
        SetBundleResourceFolder(QXT72_PAPER_TABLE_DIR);
        SetMetricUnitsOverride(false);
        // The process id keeps test processes that run side by side from contending for the same
        // lock.
        mLockName = "qxt72_scanner_test_" + std::to_string(getpid());
        ExclusiveLockSettings settings;
        settings.nameOverride = mLockName;
        SetExclusiveLockSettings(settings);
        CDataSource::SetFactory(
            []() -> std::unique_ptr<CDataSource> { return std::make_unique<CKelvQXDS>(); });
        CDataSource::SetCallbackEntry(&RecordingManager);
        Callbacks().clear();
        qx::twain::SetPascalString(mApp.Manufacturer, "Tests");
        qx::twain::SetPascalString(mApp.ProductName, "scanner test");
    }
    void TearDown() override {
        // The source goes first, while its lock settings and configuration folder are still in
        // place. The folder is removed last, when nothing here can write to it.
        CDataSource::DeleteCurrentDataSource();
        CDataSource::SetFactory(nullptr);
        CDataSource::SetCallbackEntry(nullptr);
        SetExclusiveLockSettings(ExclusiveLockSettings{});
        // The name is passed explicitly because the settings that held it have just been put back
        // to their defaults.
        RemoveExclusiveLockSystemObjects(mLockName.c_str());
        SetBundleResourceFolder({});
        SetMetricUnitsOverride(std::nullopt);
        unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(mConfig);
    }

    TW_UINT16 Entry(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
        return CDataSource::Entry(&mApp, dg, dat, msg, data);
    }
    TW_UINT16 Open() { return Entry(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, nullptr); }
    TW_UINT16 Close() { return Entry(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, nullptr); }
    TW_UINT16 EnableWithoutUI() {
        TW_USERINTERFACE ui{0, 0, nullptr};
        return Entry(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
    }
    // Enable without the window, drop the announced page and disable: back
    // in state 1 with the close-time save due.
    void EnableAndDisable() {
        ASSERT_EQ(EnableWithoutUI(), TWRC_SUCCESS);
        TW_PENDINGXFERS pending{};
        ASSERT_EQ(Entry(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending), TWRC_SUCCESS);
        TW_USERINTERFACE ui{};
        ASSERT_EQ(Entry(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
    }
    // TWAIN keeps the condition code of the latest operation, so ask for it right after the call
    // that failed, before another request is sent.
    TW_UINT16 Status() {
        TW_STATUS status{};
        Entry(DG_CONTROL, DAT_STATUS, MSG_GET, &status);
        return status.ConditionCode;
    }

    static CKelvQXDS* Source() { return static_cast<CKelvQXDS*>(CDataSource::CurrentDataSource()); }
    // Goes through the current source on each call, so it follows a close and a new open. It needs
    // a source to exist, since the pointer is not checked.
    static CCapPool* Pool() { return Source()->CapPool(); }

    // MSG_SET of a one-value holding the 32-bit item word.
    TW_UINT16 SetOneValue(TW_UINT16 id, TW_UINT16 itemType, uint32_t item) {
        TwHandleOwner container(twHandleNew(sizeof(TW_ONEVALUE)));
        {
            // The inner block ends the lock before the handle is passed on, so the source gets an
            // unlocked container.
            const TwHandleLock locked(container.get());
            std::memcpy(locked.bytes(), &itemType, sizeof itemType);
            std::memcpy(locked.bytes() + kTwOneValueItemOffset, &item, sizeof item);
        }
        TW_CAPABILITY request{id, TWON_ONEVALUE, container.get()};
        return Entry(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &request);
    }
    // The item type comes from the capability itself. A negative value fills the word with its
    // sign: -1 becomes 0xFFFFFFFF, whose low half still reads as -1 for a 16-bit item.
    TW_UINT16 SetInt(TW_UINT16 id, int32_t value) {
        return SetOneValue(id, ItemTypeOf(id), static_cast<uint32_t>(value));
    }
    TW_UINT16 SetFix32(TW_UINT16 id, float value) {
        return SetOneValue(id, TWTY_FIX32, Fix32Bits(FloatToFix32(value)));
    }
    // The answer container of a get (MSG_GET, MSG_GETCURRENT, MSG_GETDEFAULT,
    // MSG_RESET) as bytes; empty when the request failed.
    std::vector<uint8_t> Answer(TW_UINT16 id, TW_UINT16 msg, TW_UINT16* conType = nullptr) {
        TW_CAPABILITY request{id, TWON_DONTCARE16, nullptr};
        if (Entry(DG_CONTROL, DAT_CAPABILITY, msg, &request) != TWRC_SUCCESS)
            return {};
        // The container of an answer belongs to the caller. The owner is declared before the lock,
        // so the handle is unlocked before it is freed, and the bytes are copied out by then.
        TwHandleOwner container(request.hContainer);
        const TwHandleLock locked(container.get());
        if (conType != nullptr)
            *conType = request.ConType;
        return std::vector<uint8_t>(locked.bytes(), locked.bytes() + locked.size());
    }
    // The one-value item word that MSG_GETCURRENT answers.
    uint32_t CurrentWord(TW_UINT16 id) {
        const std::vector<uint8_t> answer = Answer(id, MSG_GETCURRENT);
        // A failed get leaves this pattern in place, which keeps it from passing for a valid
        // answer of 0.
        uint32_t word = 0xdeadbeef;
        if (answer.size() >= sizeof(TW_ONEVALUE))
            std::memcpy(&word, answer.data() + kTwOneValueItemOffset, sizeof word);
        return word;
    }
    float CurrentFix32(TW_UINT16 id) { return Fix32ToFloat(Fix32FromBits(CurrentWord(id))); }

    // An id that the pool does not know gets a 32-bit type, so the request is still sent and the
    // refusal comes from the source.
    static TW_UINT16 ItemTypeOf(TW_UINT16 id) {
        const CCapability* capability = Pool()->GetCapability(id);
        return capability != nullptr ? ContainerItemType(capability->GetItemType()) : TWTY_INT32;
    }

    std::string PreferencePath() const { return DataSourcePreferencePath(); }
    void PutPreferences(const qx::foundation::PropertyList& list) const {
        ASSERT_TRUE(qx::foundation::WritePropertyListFile(PreferencePath(), list, nullptr));
    }
    // Writes the bytes as they are, without the property list writer, so a test can also store
    // content that is no valid list.
    void PutPreferenceBytes(const std::string& bytes) const {
        FILE* file = std::fopen(PreferencePath().c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    std::optional<qx::foundation::PropertyList> Preferences() const { return GetDataSourcePreference(); }

    TW_IDENTITY mApp{};
    std::string mConfig;
    std::string mLockName;
};

} // namespace qxds::test
