// The data source through its entry: the operation table, condition codes,
// identity, open and close under the lock, enable and disable with and
// without a window, and the teardown of an open source in every state.
#include "DataSource.h"
#include "AccessFunctions.h"
#include "ClientApp.h"
#include "ExclusiveLockObject.h"
#include "ForkedLockHolder.h"
#include "GeneralCapabilities.h"
#include "NullDSWindow.h"
#include "PlainDataSource.h"
#include "PrivateLock.h"
#include "foundation/Clock.h"
#include "foundation/NotificationCenter.h"
#include "twain/PascalString.h"
#include "twain/TwainHandle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace qxds {
namespace {

using qx::foundation::NotificationCenter;
using qx::twain::GetPascalString;
using qx::twain::SetPascalString;

// What the stand-in scanner, window and manager did and will do.
struct World {
    // What SetupScanner answers; false makes an open fail with TWCC_NODS.
    bool scannerReady = true;
    bool capabilitiesOk = true;
    bool throwFromDeviceEvent = false;
    // Calls counted by the overrides of TestSource. They are kept here because a close replaces
    // the source object, and counts held in it would go with it.
    int setups = 0, terminations = 0, recoveries = 0, saves = 0;

    // WindowError throws the window's own exception type, OtherError an unrelated standard one;
    // the enable has to cope with both.
    enum class WindowSetup { Works, WindowError, OtherError } windowSetup = WindowSetup::Works;
    bool windowVisible = true;
    // windowsAlive goes up in the constructor and down in the destructor of FakeWindow, so zero
    // after a close or a failed enable proves that no window was left behind.
    int windowsShown = 0, windowsAlive = 0;
    // The flag last handed to the window: true for an enable that is to scan, false for one that
    // shows settings only.
    bool lastFromScan = false;

    // Messages in the order in which the manager received them.
    std::vector<TW_UINT16> callbacks;
    TW_UINT16 callbackAnswer = TWRC_SUCCESS;
    // Makes the manager close the source while the source is still waiting for the callback to
    // return.
    bool closeInsideCallback = false;
};
// Global because the factory and the manager callback carry no state of their own. SetUp replaces
// it, so a test starts from the defaults above.
World sWorld;
TW_IDENTITY sApp{};

// Replaces the device side of the source by counters and switches. SetupCapabilities and
// GetDeviceEvent go on to the CDataSource code unless a switch in sWorld stops them.
class TestSource : public CPlainDataSource {
public:
    bool SetupScanner() override {
        ++sWorld.setups;
        return sWorld.scannerReady;
    }
    void TerminateScanner() override { ++sWorld.terminations; }
    void RecoverScan() override { ++sWorld.recoveries; }
    bool SaveCustomCapabilities() override {
        ++sWorld.saves;
        return true;
    }
    // With the switch off, the base class is not called at all, so the open fails before the
    // regular capability setup has run.
    bool SetupCapabilities() override { return sWorld.capabilitiesOk && CDataSource::SetupCapabilities(); }
    TW_UINT16 GetDeviceEvent(TW_IDENTITY* origin, TW_MEMREF data) override {
        if (sWorld.throwFromDeviceEvent)
            throw std::runtime_error("device event");
        return CDataSource::GetDeviceEvent(origin, data);
    }
};

class FakeWindow : public CNullDSWindow {
public:
    FakeWindow() { ++sWorld.windowsAlive; }
    ~FakeWindow() override { --sWorld.windowsAlive; }
    void setupMainUIWithParam(const qx::foundation::DictionaryRef& params, bool fromScan) override {
        sWorld.lastFromScan = fromScan;
        // The key has to be spelled exactly as the source writes it. If the source passes no
        // capability pool under this name, the lookup gives null and the enable fails, which
        // exposes a mismatch in the tests that expect a window.
        if (qx::foundation::lookup(params, "CapabiltyObject").pointerValue() == nullptr)
            throw DSWindowSetupError("no pool");
        if (sWorld.windowSetup == World::WindowSetup::WindowError)
            throw DSWindowSetupError("window");
        if (sWorld.windowSetup == World::WindowSetup::OtherError)
            throw std::logic_error("not a window error");
    }
    void showMainWindow() override { ++sWorld.windowsShown; }
    bool isMainWindowVisible() const override { return sWorld.windowVisible; }
};

TW_UINT16 Entry(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    return CDataSource::Entry(&sApp, dg, dat, msg, data);
}

// From state 4 into a memory transfer (state 5) of a page one inch square;
// the stand-in scanner has no page, so the strip itself fails.
void StartTransfer() {
    SetCapSIntValue(CDataSource::CurrentDataSource()->CapPool(), CCAP_KDIM_SCANAREA_WIDTH, 1200);
    SetCapSIntValue(CDataSource::CurrentDataSource()->CapPool(), CCAP_KDIM_SCANAREA_HEIGHT, 1200);
    // The image information is asked before the transfer. Native and file transfers answer cancel
    // until that has happened, and the state table at the end of this file counts on it for state
    // 5.
    TW_IMAGEINFO info{};
    CDataSource::Entry(&sApp, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info);
    TW_IMAGEMEMXFER xfer{};
    uint8_t strip[64];
    // The strip must hold at least one row of the image. A shorter one is refused with
    // TWCC_BADVALUE and the source stays in state 4.
    xfer.Memory = TW_MEMORY{TWMF_APPOWNS | TWMF_POINTER, sizeof strip, strip};
    // The result is dropped because the strip is expected to fail; callers check that state 5 was
    // reached instead.
    CDataSource::Entry(&sApp, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer);
}

// Stands in for the manager's entry. It accepts nothing but a callback invocation with a record,
// so a source that announces through another triplet gets a failure and leaves no trace in the
// list.
TW_UINT16 FakeManager(TW_IDENTITY*, TW_IDENTITY*, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                      TW_MEMREF data) {
    if (dg != DG_CONTROL || dat != DAT_CALLBACK || msg != MSG_INVOKE_CALLBACK || data == nullptr)
        return TWRC_FAILURE;
    // Recorded before the optional close, so the message is kept even if the source that sent it
    // is gone by the next line.
    sWorld.callbacks.push_back(static_cast<TW_UINT16>(static_cast<TW_CALLBACK*>(data)->Message));
    // Enters the source a second time while the call that led here, such as an enable, is still on
    // the stack.
    if (sWorld.closeInsideCallback)
        Entry(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, nullptr);
    return sWorld.callbackAnswer;
}

class DataSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        sWorld = World{};
        SetPascalString(sApp.ProductName, "entry test");
        // Installed before anything asks for the current source, because the object is made on
        // demand by whatever factory is set at that moment.
        CDataSource::SetFactory(
            []() -> std::unique_ptr<CDataSource> { return std::make_unique<TestSource>(); });
        CDataSource::SetCallbackEntry(&FakeManager);
        // Baseline for Observers, so registrations that do not belong to the source under test are
        // not counted.
        mObserversBefore = NotificationCenter::defaultCenter().observerCount();
    }
    void TearDown() override {
        // The source goes first, while its factory, callback and window class are still set and
        // the private lock, a member of this fixture, still exists. A test may therefore end with
        // the source open.
        CDataSource::DeleteCurrentDataSource();
        CDataSource::SetFactory(nullptr);
        CDataSource::SetCallbackEntry(nullptr);
        RegisterDSWindowClass(kDSWindowClassName, nullptr);
    }

    // Fetched anew at each use: a close ends the object and the next call makes another, so a
    // pointer kept across Close would dangle.
    static CDataSource* Source() { return CDataSource::CurrentDataSource(); }
    // Reading has a side effect, since the source clears its code once it is told. A second call
    // in a row gives TWCC_SUCCESS, so keep the value if it is needed twice.
    static TW_UINT16 Status() {
        TW_STATUS status{};
        EXPECT_EQ(Entry(DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
        return status.ConditionCode;
    }
    // Tests that want a window call this first; without it the class is unknown and an enable with
    // a window fails.
    static void RegisterWindow() {
        RegisterDSWindowClass(kDSWindowClassName,
                              []() -> std::unique_ptr<IDSWindow> { return std::make_unique<FakeWindow>(); });
    }
    // A null identity is accepted here; the source then keeps its built-in one.
    static TW_UINT16 Open() { return Entry(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, nullptr); }
    static TW_UINT16 Close() { return Entry(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, nullptr); }
    // Zero leads straight to the transfer announcement and state 4, nonzero to a window and state
    // 2.
    static TW_UINT16 Enable(TW_BOOL showUI) {
        TW_USERINTERFACE ui{showUI, 0, nullptr};
        return Entry(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
    }

    // Whether another user of the lock could take it now.
    bool LockIsFree() {
        // A separate lock object under the same name, so the question is put to the lock itself
        // and not to what the source believes about it.
        ExclusiveLockObject* probe = CreateExclusiveLockObject(kExclusiveLockName);
        if (probe == nullptr)
            return false;
        const bool free = LockObject(probe, false, 0);
        // Given back at once, so that probing does not change the answer for the next open.
        if (free)
            UnlockObject(probe);
        DestroyExclusiveLockObject(probe);
        return free;
    }
    // The difference is unsigned: dropping below the baseline would show as a huge number and not
    // pass for zero.
    size_t Observers() const {
        return NotificationCenter::defaultCenter().observerCount() - mObserversBefore;
    }

    // Its clock counts the waiting an open does: it reads 0 when the lock was free and 4.5 after
    // three failed tries.
    PrivateLock mLock{"qxt72_entry_test_"};
    size_t mObserversBefore = 0;
};

TEST_F(DataSourceTest, OperationTableHasItsRowsAndRefusesTheRest) {
    // The same 27 operations are the rows of NullRecordsInEveryStateGetTheContractsAnswer, ahead
    // of its three that are not in the table. Change both together.
    EXPECT_EQ(TRIPLETHANDLER_COUNT, 27);
    CDataSource* ds = Source();
    ASSERT_NE(ds, nullptr);
    // The source is not open here: finding a handler is a plain lookup, and whether the state
    // allows the operation is decided later.
    EXPECT_NE(ds->GetTripletHandler(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET), nullptr);
    EXPECT_EQ(ds->GetTripletHandler(DG_CONTROL, DAT_CAPABILITY, MSG_QUERYSUPPORT), nullptr);

    const struct {
        TW_UINT32 dg;
        TW_UINT16 dat, msg;
    } unsupported[] = {{DG_CONTROL, DAT_CAPABILITY, MSG_QUERYSUPPORT},
                       {DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT},
                       {DG_CONTROL, DAT_SETUPFILEXFER, MSG_GET},
                       {DG_CONTROL, DAT_PENDINGXFERS, MSG_STOPFEEDER},
                       {DG_AUDIO, DAT_NULL, MSG_GET}};
    for (const auto& t : unsupported) {
        // The same record goes to each triplet, whatever type its DAT would call for, so the
        // refusal does not hang on a null pointer.
        TW_CAPABILITY cap{ICAP_PIXELTYPE, 0, nullptr};
        EXPECT_EQ(Entry(t.dg, t.dat, t.msg, &cap), TWRC_FAILURE);
        EXPECT_EQ(Status(), TWCC_BADPROTOCOL);
        EXPECT_EQ(Status(), TWCC_SUCCESS) << "the status read clears the code";
    }
}

TEST_F(DataSourceTest, ConditionCodeLivesUntilTheNextOtherResult) {
    TW_UINT32 group = 0;
    // The source is not open, so this leaves TWCC_SEQERROR behind. It is deliberately not read, to
    // see what the next result does to it.
    EXPECT_EQ(Entry(DG_CONTROL, DAT_XFERGROUP, MSG_GET, &group), TWRC_FAILURE);
    EXPECT_EQ(Entry(DG_CONTROL, DAT_CAPABILITY, MSG_QUERYSUPPORT, nullptr), TWRC_FAILURE);
    EXPECT_EQ(Status(), TWCC_BADPROTOCOL) << "a second failure overwrites the first";

    // Leaves a sequence error again, this time followed by a success instead of a failure.
    EXPECT_EQ(Entry(DG_CONTROL, DAT_XFERGROUP, MSG_GET, &group), TWRC_FAILURE);
    TW_IDENTITY identity{};
    EXPECT_EQ(Entry(DG_CONTROL, DAT_IDENTITY, MSG_GET, &identity), TWRC_SUCCESS);
    EXPECT_EQ(Status(), TWCC_SUCCESS) << "a success clears it";
}

TEST_F(DataSourceTest, IdentityIsBuiltInUntilTheManagersReplacesIt) {
    TW_IDENTITY identity{};
    // A mark to show that filling the record leaves this one field alone.
    identity.Id = 77;
    ASSERT_EQ(Entry(DG_CONTROL, DAT_IDENTITY, MSG_GET, &identity), TWRC_SUCCESS);
    EXPECT_EQ(identity.Id, 77u) << "the caller's id is kept";
    EXPECT_EQ(identity.Version.MajorNum, 1);
    EXPECT_EQ(identity.Version.MinorNum, 0);
    EXPECT_EQ(identity.Version.Language, TWLG_USA);
    EXPECT_EQ(identity.Version.Country, TWCY_USA);
    EXPECT_EQ(GetPascalString(identity.Version.Info), "1.0");
    EXPECT_EQ(identity.ProtocolMajor, 1);
    EXPECT_EQ(identity.ProtocolMinor, 9);
    EXPECT_EQ(identity.SupportedGroups, DG_CONTROL | DG_IMAGE);
    // The first byte of a Pascal string is its length, so these three lines fix how long the
    // built-in names are without spelling them out.
    EXPECT_EQ(identity.Manufacturer[0], 32);
    EXPECT_EQ(identity.ProductFamily[0], 20);
    EXPECT_EQ(identity.ProductName[0], 19);
    const std::string builtInName = GetPascalString(identity.ProductName);

    // Starts from the source's own identity and changes only the id and the name, so the name is
    // enough to tell which record the source uses.
    TW_IDENTITY managers = identity;
    managers.Id = 5;
    SetPascalString(managers.ProductName, "as the manager holds it");
    ASSERT_EQ(Entry(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &managers), TWRC_SUCCESS);
    EXPECT_EQ(GetPascalString(Source()->Identity().ProductName), "as the manager holds it");
    ASSERT_EQ(Close(), TWRC_SUCCESS);

    // A fresh object answers after the close.
    ASSERT_EQ(Entry(DG_CONTROL, DAT_IDENTITY, MSG_GET, &identity), TWRC_SUCCESS);
    // The manager's name went away with the closed object; it is not carried over to the next one.
    EXPECT_EQ(GetPascalString(identity.ProductName), builtInName);
    EXPECT_EQ(Entry(DG_CONTROL, DAT_IDENTITY, MSG_GET, nullptr), TWRC_SUCCESS) << "a null record is ignored";
}

TEST_F(DataSourceTest, OpenTakesTheLockAndASecondOpenChangesNothing) {
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    EXPECT_EQ(Source()->State(), 1);
    EXPECT_TRUE(Source()->HoldsLock());
    EXPECT_FALSE(LockIsFree());
    EXPECT_EQ(mLock.clock.now(), 0.0) << "no waiting when the lock is free";

    // Opening is allowed only in state 0. The refusal must not run the cleanup of a failed open,
    // or the first open would lose its lock and its capabilities.
    EXPECT_EQ(Open(), TWRC_FAILURE);
    EXPECT_EQ(Status(), TWCC_SEQERROR);
    TW_CAPABILITY cap{ICAP_PIXELTYPE, 0, nullptr};
    ASSERT_EQ(Entry(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap), TWRC_SUCCESS) << "still usable";
    // The container was made by the source for this answer, and disposing of it is up to the
    // caller.
    twHandleDispose(cap.hContainer);
    EXPECT_FALSE(LockIsFree());

    ASSERT_EQ(Close(), TWRC_SUCCESS);
    EXPECT_TRUE(LockIsFree());
}

TEST_F(DataSourceTest, FailedOpenGivesBackWhatItMade) {
    struct {
        const char* what;
        bool scannerReady, capabilitiesOk;
        TW_UINT16 cc;
    } cases[] = {{"no scanner", false, true, TWCC_NODS}, {"no capabilities", true, false, TWCC_LOWMEMORY}};
    for (const auto& c : cases) {
        // One switch is off in each case: without a scanner the code is TWCC_NODS, and with a
        // scanner but no capabilities it is TWCC_LOWMEMORY.
        sWorld.scannerReady = c.scannerReady;
        sWorld.capabilitiesOk = c.capabilitiesOk;
        EXPECT_EQ(Open(), TWRC_FAILURE) << c.what;
        EXPECT_EQ(Status(), c.cc) << c.what;
        EXPECT_EQ(Source()->State(), 0) << c.what;
        EXPECT_FALSE(Source()->HoldsLock()) << c.what;
        // The pool is gone or was never made, so nothing of a half-finished open can be picked up
        // by the next one.
        EXPECT_EQ(Source()->CapPool(), nullptr) << c.what;
        EXPECT_TRUE(LockIsFree()) << c.what;
    }
    sWorld.scannerReady = sWorld.capabilitiesOk = true;
    EXPECT_EQ(Open(), TWRC_SUCCESS) << "the next open starts clean";
}

TEST_F(DataSourceTest, AnotherProcessHoldingTheLockMakesOpenFailAfterThreeTries) {
    // The child makes its own lock object under the shared name and reports whether it got the
    // lock; the test goes on only if it did.
    ForkedLockHolder holder([] {
        ExclusiveLockObject* lock = CreateExclusiveLockObject(kExclusiveLockName);
        return lock != nullptr && LockObject(lock, true, 0);
    });
    ASSERT_TRUE(holder.Holding());

    EXPECT_EQ(Open(), TWRC_FAILURE);
    EXPECT_EQ(Status(), TWCC_MAXCONNECTIONS);
    // 3 x 1.5 = 4.5: the wait also follows the last try. The time passes on the private clock.
    EXPECT_DOUBLE_EQ(mLock.clock.now(), 4.5) << "three tries, each followed by 1.5 s";
    EXPECT_FALSE(Source()->HoldsLock());
    EXPECT_EQ(Source()->State(), 0);
    EXPECT_EQ(CClientApp::Current(), nullptr) << "the failed open keeps no client record";

    holder.End();
    // The holder ended without giving the lock back; the next open takes it.
    EXPECT_EQ(Open(), TWRC_SUCCESS);
}

TEST_F(DataSourceTest, EnableWithoutWindowAnnouncesAPageAndAnswersTheCallbacksCode) {
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    sWorld.callbackAnswer = TWRC_SUCCESS;
    ASSERT_EQ(Enable(0), TWRC_SUCCESS);
    // The announcement is sent during the enable itself, and the answer of the manager becomes the
    // result of the enable.
    EXPECT_EQ(sWorld.callbacks, (std::vector<TW_UINT16>{MSG_XFERREADY}));
    EXPECT_EQ(Source()->State(), 4);
    EXPECT_EQ(Source()->NotificationHandlerCount(), 4u);
    EXPECT_EQ(sWorld.saves, 0) << "no window: nothing saved on the announcement";

    TW_PENDINGXFERS pending{};
    // The way back runs in steps: the reset takes state 4 to 2, and only from 2 may the disable go
    // on to 1. A disable sent in state 4 would be a sequence error.
    ASSERT_EQ(Entry(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending), TWRC_SUCCESS);
    EXPECT_EQ(Source()->State(), 2);
    TW_USERINTERFACE ui{};
    ASSERT_EQ(Entry(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
    EXPECT_EQ(Source()->State(), 1);
    EXPECT_EQ(Observers(), 0u);

    ASSERT_EQ(Close(), TWRC_SUCCESS);
    // Without a window the save waits for the close: the count was still 0 after the announcement
    // and is 1 only now.
    EXPECT_EQ(sWorld.saves, 1) << "settings of a scan without window are saved at close";

    ASSERT_EQ(Open(), TWRC_SUCCESS);
    sWorld.callbackAnswer = TWRC_CANCEL;
    // The cancel is passed on unchanged, and the registrations made for this enable are taken
    // back.
    EXPECT_EQ(Enable(0), TWRC_CANCEL);
    EXPECT_EQ(Observers(), 0u) << "a failed enable keeps no registration";
    ASSERT_EQ(Close(), TWRC_SUCCESS);

    // The manager could not deliver the announcement: the enable fails with a
    // reason, and the source is open again rather than waiting for a transfer.
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    sWorld.callbackAnswer = TWRC_FAILURE;
    EXPECT_EQ(Enable(0), TWRC_FAILURE);
    EXPECT_EQ(Status(), TWCC_OPERATIONERROR);
    EXPECT_EQ(Source()->State(), 1);
    EXPECT_EQ(Observers(), 0u);
    sWorld.callbackAnswer = TWRC_SUCCESS;
    // The same open source is enabled again, so a failed announcement needs no close and reopen.
    EXPECT_EQ(Enable(0), TWRC_SUCCESS) << "and can be enabled once the application listens";
}

TEST_F(DataSourceTest, EnableWithWindowNeedsTheWindowClass) {
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    // No window class is registered in this test. The enable that scans and the one for settings
    // only fail in the same way, and both leave the source open in state 1.
    EXPECT_EQ(Enable(1), TWRC_FAILURE);
    EXPECT_EQ(Status(), TWCC_OPERATIONERROR);
    EXPECT_EQ(Entry(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDSUIONLY, nullptr), TWRC_FAILURE);
    EXPECT_EQ(Status(), TWCC_OPERATIONERROR);
    EXPECT_EQ(Source()->State(), 1);
    EXPECT_EQ(Observers(), 0u);
}

TEST_F(DataSourceTest, WindowThatCannotBeBuiltFailsTheEnable) {
    RegisterWindow();
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    // Both rounds use the same open source, so the second also shows that a failed build does not
    // stand in the way of another try.
    for (auto setup : {World::WindowSetup::WindowError, World::WindowSetup::OtherError}) {
        sWorld.windowSetup = setup;
        EXPECT_EQ(Enable(1), TWRC_FAILURE);
        // The kind of exception makes no difference to the application: the window's own error and
        // any foreign one come out as the same code.
        EXPECT_EQ(Status(), TWCC_LOWMEMORY);
        EXPECT_EQ(Source()->State(), 1);
        EXPECT_EQ(sWorld.windowsShown, 0);
        // The window object existed when its setup threw, so it has to be destroyed on the way
        // out, before the enable returns.
        EXPECT_EQ(sWorld.windowsAlive, 0);
        EXPECT_EQ(Observers(), 0u);
    }
}

TEST_F(DataSourceTest, WindowComesAndGoesWithEnableAndDisable) {
    RegisterWindow();
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    ASSERT_EQ(Enable(1), TWRC_SUCCESS);
    // With a window the source waits for the user in state 2; without one it would already be in
    // state 4.
    EXPECT_EQ(Source()->State(), 2);
    EXPECT_TRUE(sWorld.lastFromScan);
    EXPECT_EQ(sWorld.windowsShown, 1);
    // An enable needs state 1, so the second is refused, and the first window stays as it is.
    EXPECT_EQ(Enable(1), TWRC_FAILURE) << "already enabled";
    EXPECT_EQ(Status(), TWCC_SEQERROR);

    TW_USERINTERFACE ui{};
    ASSERT_EQ(Entry(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
    EXPECT_EQ(sWorld.windowsAlive, 0);
    // The save needs a window that was opened for a scan and is still visible, which is what the
    // defaults of sWorld give.
    EXPECT_EQ(sWorld.saves, 1) << "a visible window of a scan saves at disable";
    EXPECT_EQ(Observers(), 0u);

    ASSERT_EQ(Entry(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDSUIONLY, nullptr), TWRC_SUCCESS);
    EXPECT_FALSE(sWorld.lastFromScan);
    ASSERT_EQ(Entry(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
    // The count stays at 1 from the first round although the window was visible again; what
    // differs is the fromScan flag.
    EXPECT_EQ(sWorld.saves, 1) << "settings-only windows are not saved at disable";
}

TEST_F(DataSourceTest, NotificationsBecomeCallbacksAndSaveWhenDue) {
    RegisterWindow();
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    ASSERT_EQ(Enable(1), TWRC_SUCCESS);
    NotificationCenter& center = NotificationCenter::defaultCenter();

    // The value posted says whether to save. The close request reaches the manager either way, so
    // it appears twice in the list below.
    center.post("CloseRequestNotification", qx::foundation::Value(false));
    EXPECT_EQ(sWorld.saves, 0);
    center.post("CloseRequestNotification", qx::foundation::Value(true));
    EXPECT_EQ(sWorld.saves, 1);
    // The poster keeps this dictionary and the source writes the manager's answer into it under
    // "Code", which is how the answer gets back out of a notification that returns nothing.
    auto result = qx::foundation::makeDictionary();
    sWorld.callbackAnswer = TWRC_CANCEL;
    center.post("CloseDSOkayNotification", {}, qx::foundation::makeDictionary({{"Result", result}}));
    EXPECT_EQ(sWorld.saves, 2);
    EXPECT_EQ(qx::foundation::lookup(result, "Code").intValue(), TWRC_CANCEL);
    EXPECT_EQ(sWorld.callbacks, (std::vector<TW_UINT16>{MSG_CLOSEDSREQ, MSG_CLOSEDSREQ, MSG_CLOSEDSOK}));

    // The manager still answers cancel here, yet the source goes to state 4. That differs from an
    // enable without a window, where the same answer makes the enable fail.
    center.post("XferReadyNotification");
    EXPECT_EQ(Source()->State(), 4);
    EXPECT_EQ(sWorld.saves, 3) << "a scan started from the window saves its settings";
}

// An open source ends completely in every state it can be closed in.
TEST_F(DataSourceTest, CloseTearsDownInEveryOpenState) {
    RegisterWindow();
    struct {
        const char* what;
        // Plain function pointers: these lambdas capture nothing and reach the source through the
        // static helpers.
        void (*reach)();
        int state;
        // Whether the close has to stop a scan first, which holds from state 4 on.
        bool scanStopped;
    } cases[] = {
        {"open", [] {}, 1, false},
        {"enabled with window", [] { Enable(1); }, 2, false},
        {"transfer ready", [] { Enable(0); }, 4, true},
        {"transferring",
         [] {
             Enable(0);
             StartTransfer();
         },
         5, true},
    };
    for (const auto& c : cases) {
        // Counters start again for each row, so the single termination expected below belongs to
        // this row alone.
        sWorld = World{};
        ASSERT_EQ(Open(), TWRC_SUCCESS) << c.what;
        c.reach();
        ASSERT_EQ(Source()->State(), c.state) << c.what;
        // Reaching the state may itself have recovered a scan, for instance after the failed
        // strip. Only what the close adds is compared.
        const int recoveriesBefore = sWorld.recoveries;
        ASSERT_EQ(Close(), TWRC_SUCCESS) << c.what;
        EXPECT_EQ(sWorld.recoveries - recoveriesBefore, c.scanStopped ? 1 : 0) << c.what;
        EXPECT_EQ(sWorld.terminations, 1) << c.what;
        EXPECT_EQ(sWorld.windowsAlive, 0) << c.what;
        // An observer left behind would be called by the next notification after its source has
        // been destroyed.
        EXPECT_EQ(Observers(), 0u) << c.what;
        EXPECT_TRUE(LockIsFree()) << c.what;
    }
}

TEST_F(DataSourceTest, StripBufferShorterThanOneRowIsRefused) {
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    Enable(0);
    // The page needs a width before a row has a length to hold the buffer against.
    SetCapSIntValue(Source()->CapPool(), CCAP_KDIM_SCANAREA_WIDTH, 1200);
    SetCapSIntValue(Source()->CapPool(), CCAP_KDIM_SCANAREA_HEIGHT, 1200);
    TW_IMAGEINFO info{};
    ASSERT_EQ(Entry(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
    uint8_t tiny[1];
    TwHandleOwner handle(twHandleNew(1));
    // The first buffer states its true length of one byte. The second claims 4096 bytes for a
    // handle that holds one, so the size of the handle has to be checked and not just the Length
    // field.
    const TW_MEMORY buffers[] = {{TWMF_APPOWNS | TWMF_POINTER, sizeof tiny, tiny},
                                 {TWMF_APPOWNS | TWMF_HANDLE, 4096, handle.get()}};
    for (const TW_MEMORY& memory : buffers) {
        TW_IMAGEMEMXFER xfer{};
        xfer.Memory = memory;
        EXPECT_EQ(Entry(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer), TWRC_FAILURE);
        EXPECT_EQ(Status(), TWCC_BADVALUE);
        // A refused buffer does not start the transfer: the source stays in state 4, and the
        // application can ask again with a larger one.
        EXPECT_EQ(Source()->State(), 4);
    }
}

TEST_F(DataSourceTest, CloseFromInsideTheCallbackIsSafe) {
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    // The manager will close the source while Enable waits for its answer, so after the callback
    // the enable may no longer touch the object that started it.
    sWorld.closeInsideCallback = true;
    // The result is still the manager's answer, although the source that asked for it has been
    // closed.
    EXPECT_EQ(Enable(0), TWRC_SUCCESS);
    EXPECT_TRUE(LockIsFree());
    EXPECT_EQ(Observers(), 0u);
    EXPECT_EQ(Source()->State(), 0) << "a fresh object after the close";
}

TEST_F(DataSourceTest, NothingCrossesTheEntryAsAnException) {
    // A device event is allowed without opening the source, so no setup is needed to reach the
    // throwing override.
    sWorld.throwFromDeviceEvent = true;
    TW_DEVICEEVENT event{};
    EXPECT_EQ(Entry(DG_CONTROL, DAT_DEVICEEVENT, MSG_GET, &event), TWRC_FAILURE);
    // Tells the exception apart from the regular answer: without the throw this operation gives
    // TWCC_BADPROTOCOL.
    EXPECT_EQ(Status(), TWCC_LOWMEMORY);
}

TEST_F(DataSourceTest, NoObjectMeansFailureNotACrash) {
    // An object made earlier would go on being used, and the throwing factory would never be
    // asked.
    CDataSource::DeleteCurrentDataSource();
    CDataSource::SetFactory([]() -> std::unique_ptr<CDataSource> { throw std::bad_alloc(); });
    EXPECT_EQ(Open(), TWRC_FAILURE);
    // The code has to be kept outside the source object here, since there is none to hold it. It
    // is cleared by reading as usual.
    EXPECT_EQ(Status(), TWCC_LOWMEMORY);
    EXPECT_EQ(Status(), TWCC_SUCCESS);
    EXPECT_EQ(CDataSource::CurrentDataSource(), nullptr);
}

TEST_F(DataSourceTest, TransferGroupAnswersImageInStatesOneToFour) {
    TW_UINT32 group = 0;
    // State 0 is one end of the range and state 5, reached below, the other; both are sequence
    // errors.
    EXPECT_EQ(Entry(DG_CONTROL, DAT_XFERGROUP, MSG_GET, &group), TWRC_FAILURE);
    EXPECT_EQ(Status(), TWCC_SEQERROR);
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    ASSERT_EQ(Entry(DG_CONTROL, DAT_XFERGROUP, MSG_GET, &group), TWRC_SUCCESS);
    EXPECT_EQ(group, DG_IMAGE);

    ASSERT_EQ(Enable(0), TWRC_SUCCESS);
    StartTransfer();
    ASSERT_EQ(Source()->State(), 5);
    EXPECT_EQ(Entry(DG_CONTROL, DAT_XFERGROUP, MSG_GET, &group), TWRC_FAILURE);
    EXPECT_EQ(Status(), TWCC_SEQERROR);
}

// Every triplet, in every state, from a client without identity and with no
// record: outside its states an operation is a sequence error, inside them
// the missing record is a bad value unless the operation needs none, and an
// operation the table lacks is a protocol error.
TEST_F(DataSourceTest, NullRecordsInEveryStateGetTheContractsAnswer) {
    RegisterWindow();
    // A name for the code that stands when an operation leaves no condition behind, so the rows
    // read as answers and not as successes.
    constexpr TW_UINT16 kNoCondition = TWCC_SUCCESS;
    // States as bits: 1 << state.
    constexpr unsigned kState0 = 1u << 0, kState1 = 1u << 1, kState2 = 1u << 2, kState4 = 1u << 4,
                       kState5 = 1u << 5;
    // There is no bit for state 3 because none of the tests brings the source into it.
    constexpr unsigned kAny = kState0 | kState1 | kState2 | kState4 | kState5;
    const struct {
        TW_UINT32 dg;
        TW_UINT16 dat, msg;
        unsigned states;                    // where the operation may run
        TW_UINT16 rc, cc;                   // its answer there to a missing record
        bool cancelBeforeImageInfo = false; // a transfer asked before the image information
    } rows[] = {
        {DG_CONTROL, DAT_IDENTITY, MSG_GET, kAny, TWRC_SUCCESS, kNoCondition},
        {DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, kState0, TWRC_SUCCESS, kNoCondition},
        {DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, kAny, TWRC_SUCCESS, kNoCondition},
        {DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, kState1, TWRC_FAILURE, TWCC_BADVALUE},
        {DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDSUIONLY, kState1, TWRC_SUCCESS, kNoCondition},
        {DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, kState2, TWRC_SUCCESS, kNoCondition},
        {DG_CONTROL, DAT_CAPABILITY, MSG_GET, kState1 | kState2 | kState4 | kState5, TWRC_FAILURE,
         TWCC_BADVALUE},
        {DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, kState1 | kState2 | kState4 | kState5, TWRC_FAILURE,
         TWCC_BADVALUE},
        {DG_CONTROL, DAT_CAPABILITY, MSG_GETDEFAULT, kState1 | kState2 | kState4 | kState5, TWRC_FAILURE,
         TWCC_BADVALUE},
        {DG_CONTROL, DAT_CAPABILITY, MSG_RESET, kState1, TWRC_FAILURE, TWCC_BADVALUE},
        {DG_CONTROL, DAT_CAPABILITY, MSG_SET, kState1, TWRC_FAILURE, TWCC_BADVALUE},
        {DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, kState4 | kState5, TWRC_FAILURE, TWCC_BADVALUE},
        {DG_CONTROL, DAT_PENDINGXFERS, MSG_GET, kState1 | kState2 | kState4 | kState5, TWRC_FAILURE,
         TWCC_BADVALUE},
        {DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, kState4 | kState5, TWRC_FAILURE, TWCC_BADVALUE},
        {DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, kState1 | kState2 | kState4, TWRC_FAILURE, TWCC_BADVALUE},
        {DG_CONTROL, DAT_STATUS, MSG_GET, kAny, TWRC_FAILURE, TWCC_BADVALUE},
        {DG_CONTROL, DAT_XFERGROUP, MSG_GET, kState1 | kState2 | kState4, TWRC_FAILURE, TWCC_BADVALUE},
        // In the table, but the framework's source offers neither.
        {DG_CONTROL, DAT_DEVICEEVENT, MSG_GET, kAny, TWRC_FAILURE, TWCC_BADPROTOCOL},
        {DG_CONTROL, DAT_PASSTHRU, MSG_PASSTHRU, kAny, TWRC_FAILURE, TWCC_BADPROTOCOL},
        {DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, kAny, TWRC_FAILURE, TWCC_BADVALUE},
        {DG_IMAGE, DAT_IMAGELAYOUT, MSG_GETDEFAULT, kAny, TWRC_FAILURE, TWCC_BADVALUE},
        {DG_IMAGE, DAT_IMAGELAYOUT, MSG_RESET, kAny, TWRC_FAILURE, TWCC_BADVALUE},
        {DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, kAny, TWRC_FAILURE, TWCC_BADVALUE},
        {DG_IMAGE, DAT_IMAGEINFO, MSG_GET, kState4 | kState5, TWRC_FAILURE, TWCC_BADVALUE},
        {DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, kState4 | kState5, TWRC_FAILURE, TWCC_BADVALUE},
        {DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, kState4 | kState5, TWRC_FAILURE, TWCC_BADVALUE, true},
        {DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, kState4 | kState5, TWRC_FAILURE, TWCC_BADVALUE, true},
        // Not in the table.
        {DG_CONTROL, DAT_CAPABILITY, MSG_QUERYSUPPORT, kAny, TWRC_FAILURE, TWCC_BADPROTOCOL},
        {DG_CONTROL, DAT_CALLBACK, MSG_REGISTER_CALLBACK, kAny, TWRC_FAILURE, TWCC_BADPROTOCOL},
        {0, 0, 0, kAny, TWRC_FAILURE, TWCC_BADPROTOCOL},
    };
    // How to bring a fresh source into each state. Only the way into state 5 asks the image
    // information, which decides between cancel and bad value for native and file transfers.
    const struct {
        int state;
        bool imageInfoAsked;
        void (*reach)();
    } states[] = {
        {0, false, [] {}},
        {1, false, [] { Open(); }},
        {2, false,
         [] {
             Open();
             Enable(1);
         }},
        {4, false,
         [] {
             Open();
             Enable(0);
         }},
        {5, true,
         [] {
             Open();
             Enable(0);
             StartTransfer();
         }},
    };
    for (const auto& s : states) {
        for (const auto& t : rows) {
            // Each pair starts from a new object, because many operations change the state. With 5
            // states and 30 rows that makes 150 runs.
            CDataSource::DeleteCurrentDataSource();
            s.reach();
            // Stops the test if the way into the state no longer works; the answers would
            // otherwise be compared against the wrong state.
            ASSERT_EQ(Source()->State(), s.state);
            const TW_UINT16 rc = CDataSource::Entry(nullptr, t.dg, t.dat, t.msg, nullptr);
            // Read straight after the operation, since any further call would replace the code.
            // This read does carry an identity and a record.
            const TW_UINT16 cc = Status();
            const std::string where = "state " + std::to_string(s.state) + " triplet " +
                                      std::to_string(t.dg) + "/" + std::to_string(t.dat) + "/" +
                                      std::to_string(t.msg);
            // For example the transfer group has bits 1, 2 and 4, which is 22. In state 5 the mask
            // is 32, the two share no bit, and a sequence error is expected.
            const bool allowed = (t.states & (1u << s.state)) != 0;
            // The state is judged before the record, so a missing record outside the allowed
            // states is not reported as a bad value. The rows that are not in the table carry kAny
            // and so never end up here.
            if (!allowed) {
                EXPECT_EQ(rc, TWRC_FAILURE) << where;
                EXPECT_EQ(cc, TWCC_SEQERROR) << where;
            } else if (t.cancelBeforeImageInfo && !s.imageInfoAsked) {
                // In state 4 the native and file transfers stop here before they look at the
                // record. In state 5 the information has been asked and the same call is a bad
                // value.
                EXPECT_EQ(rc, TWRC_CANCEL) << where;
                EXPECT_EQ(cc, kNoCondition) << where;
            } else {
                EXPECT_EQ(rc, t.rc) << where;
                EXPECT_EQ(cc, t.cc) << where;
            }
        }
    }
}

TEST_F(DataSourceTest, ContainersThatAreShortOrForeignAreBadValues) {
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    // A real handle, but one byte is too little for the container that the capability record
    // announces.
    TwHandleOwner tiny(twHandleNew(1));
    // Memory that was not made as a handle at all. The alignment rules out an odd address as the
    // reason for the refusal.
    alignas(16) uint8_t foreign[32] = {};
    // The null container is one more case of its own: here the capability record is present and
    // only its content is missing.
    for (TW_HANDLE container :
         {tiny.get(), reinterpret_cast<TW_HANDLE>(foreign), static_cast<TW_HANDLE>(nullptr)}) {
        TW_CAPABILITY cap{ICAP_PIXELTYPE, TWON_ONEVALUE, container};
        EXPECT_EQ(Entry(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap), TWRC_FAILURE);
        EXPECT_EQ(Status(), TWCC_BADVALUE);
    }
    // An unknown capability is reported as such even though its container is too short as well.
    // The handle is used once more, so the failed set has to leave it with its owner.
    TW_CAPABILITY unknown{0x7777, TWON_ONEVALUE, tiny.get()};
    EXPECT_EQ(Entry(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &unknown), TWRC_FAILURE);
    EXPECT_EQ(Status(), TWCC_CAPUNSUPPORTED);
}

} // namespace
} // namespace qxds
