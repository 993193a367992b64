// Every plain-C export of the data-source module, with each allocation it
// makes failing in turn: an export answers its TWAIN code or empty value and
// never lets an exception out. Rows name the exports they cover; the list
// QXT72.exports may hold no entry without a row.
#include "AccessFunctions.h"
#include "ButtonStatus.h"
#include "ClientApp.h"
#include "DataSource.h"
#include "EntryWalk.h"
#include "ExclusiveLockObject.h"
#include "FixedPoint.h"
#include "GeneralCapabilities.h"
#include "KelvQXDS.h"
#include "NullDSWindow.h"
#include "PlainDataSource.h"
#include "PrivateLock.h"
#include "twain/TwainHandle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace qxds {
namespace {

using qx::test::AllocationFault;
using qx::test::EntryCase;

// Each row function builds its inputs, arms the fault, calls its exports, disarms the fault and
// only then checks and frees. walkEntries runs the rows of kCases, and AllocationFault::struck()
// tells a row whether a failure really hit it, so full success is demanded only of a pass without
// one. The rows share the current data source, its factory and the cross-process lock, so a row
// that opens a source deletes it at its end. A second test holds the names in kCases against the
// export list.
TW_IDENTITY sApp{};

TW_UINT16 Call(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    return DS_Entry(&sApp, dg, dat, msg, data);
}

// With a failure injected any of these four will do; another code, such as TWRC_XFERDONE, fails
// the row.
bool IsTwainReturnCode(TW_UINT16 rc) {
    return rc == TWRC_SUCCESS || rc == TWRC_FAILURE || rc == TWRC_CHECKSTATUS || rc == TWRC_CANCEL;
}

// A one-value container of a 16-bit value, made before the fault is armed.
TW_HANDLE OneValue16(TW_UINT16 value) {
    // The caller owns the handle and disposes of it; the lock here ends with the function.
    TW_HANDLE h = twHandleNew(sizeof(TW_ONEVALUE));
    TwHandleLock lock(h);
    auto* one = reinterpret_cast<TW_ONEVALUE*>(lock.bytes());
    one->ItemType = TWTY_UINT16;
    one->Item = value;
    return h;
}

// A whole session: open, negotiate, enable with the (empty) window, disable, close.
void Session(AllocationFault& fault) {
    TW_HANDLE pixelType = OneValue16(0);
    TW_CAPABILITY set{ICAP_PIXELTYPE, TWON_ONEVALUE, pixelType};
    // The container starts null, so a get that fails before making one leaves no stray handle for
    // the dispose below.
    TW_CAPABILITY get{ICAP_XRESOLUTION, TWON_DONTCARE16, nullptr};
    // ShowUI is 1, so enabling asks for the window class that the fixture registers.
    TW_USERINTERFACE ui{1, 0, nullptr};
    TW_STATUS status{};
    TW_IDENTITY identity{};
    fault.arm();
    // A braced list is evaluated from left to right, so the calls run in the order written. None
    // is skipped after a failure: if the open fails, the later calls meet a source that is not
    // open and must still answer a return code.
    const TW_UINT16 rcs[] = {
        Call(DG_CONTROL, DAT_IDENTITY, MSG_GET, &identity),
        Call(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, nullptr),
        Call(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &get),
        Call(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &set),
        Call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui),
        Call(DG_CONTROL, DAT_STATUS, MSG_GET, &status),
        Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui),
        Call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, nullptr),
    };
    fault.disarm();
    // The container of a get passes to the application, and the one given to a set stays with it,
    // so both are freed here.
    twHandleDispose(get.hContainer);
    twHandleDispose(pixelType);
    // A failed open or close may leave the source behind; deleting it lets the next pass start
    // from none.
    CDataSource::DeleteCurrentDataSource();
    for (const TW_UINT16 rc : rcs)
        EXPECT_TRUE(IsTwainReturnCode(rc)) << rc;
    // In an untouched pass all eight calls must succeed; the index in the message counts from 0,
    // so "call 3" is the capability set.
    if (!fault.struck()) {
        for (size_t i = 0; i < std::size(rcs); ++i)
            EXPECT_EQ(rcs[i], TWRC_SUCCESS) << "call " << i;
    }
}

// The same session with the scanner's own data source on the simulated scanner.
void ScannerSession(AllocationFault& fault) {
    setenv("QXT72_SIMULATOR", "1", 1);
    CDataSource::SetFactory([]() -> std::unique_ptr<CDataSource> { return std::make_unique<CKelvQXDS>(); });
    Session(fault);
    // SetUp does not run between rows, so the plain source is put back here for the rows that
    // follow.
    CDataSource::SetFactory(
        []() -> std::unique_ptr<CDataSource> { return std::make_unique<CPlainDataSource>(); });
    unsetenv("QXT72_SIMULATOR");
}

// The access functions on an open source's pool.
void AccessToThePool(AllocationFault& fault) {
    // Opened before the fault is armed, because the row needs a pool to work on; the open itself
    // is walked by Session.
    ASSERT_EQ(Call(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, nullptr), TWRC_SUCCESS);
    CCapPool* pool = CDataSource::CurrentDataSource()->CapPool();
    uint8_t text[256] = {};
    int32_t version = 0;
    fault.arm();
    // The results are dropped: under a failure any value will do, as long as no exception comes
    // out.
    GetCapUIntValue(pool, ICAP_PIXELTYPE);
    GetCapSIntValue(pool, CCAP_KDIM_SCANAREA_WIDTH);
    GetCapFloatValue(pool, ICAP_XRESOLUTION);
    GetCapStepSize(pool, ICAP_XRESOLUTION);
    GetCapStrValue(pool, ICAP_PIXELTYPE, text);
    SetCapUIntValue(pool, ICAP_PIXELTYPE, 0);
    SetCapSIntValue(pool, CCAP_KDIM_SCANAREA_WIDTH, 1200);
    SetCapFloatValue(pool, ICAP_XRESOLUTION, 300.0f);
    SetCapStrValue(pool, ICAP_PIXELTYPE, text);
    ResetCapValue(pool, ICAP_PIXELTYPE);
    // The handle and version go on unchecked, so UnflatteningCaps also meets whatever a failed
    // flattening answers. The version starts at 0 to be defined in that case too.
    TW_HANDLE flat = FlatteningCaps(pool, &version);
    UnflatteningCaps(pool, flat, version);
    fault.disarm();
    twHandleDispose(flat);
    Call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, nullptr);
    CDataSource::DeleteCurrentDataSource();
}

void Numbers(AllocationFault& fault) {
    uint8_t table[256];
    fault.arm();
    // 2.5 is exact in 16.16 fixed point (2 and 32768/65536), so it must come back equal. 2.54 is
    // not, hence the tolerance of one pixel for the centimetres.
    const float back = Fix32ToFloat(FloatToFix32(2.5f));
    const uint32_t inch = InchToPixel(FloatToFix32(1.0f), 300);
    const uint32_t cm = CmToPixel(FloatToFix32(2.54f), 300);
    PixelToInch(300, 300);
    PixelToCm(300, 300);
    MakeGammaTable(2.2f, table);
    MakeLinearTable(table);
    // The exported counts are variables, not functions; adding them up reads each one.
    const int32_t words = TRIPLETHANDLER_COUNT + CAPHANDLERS_COUNT + CAPDESC_COUNT + CLIENTAPP_COUNT +
                          QXDSCAPDESC_COUNT + QXDSCAPHANDLERS_COUNT + sUIRelatedCapsCount;
    fault.disarm();
    EXPECT_EQ(back, 2.5f);
    EXPECT_EQ(inch, 300u);
    EXPECT_NEAR(double(cm), 300.0, 1.0);
    EXPECT_GT(words, 0);
}

void Lock(AllocationFault& fault) {
    fault.arm();
    // The result is not checked first, so after a failed create the other exports are called with
    // null.
    ExclusiveLockObject* lock = CreateExclusiveLockObject(kExclusiveLockName);
    const bool taken = LockObject(lock, false, 0);
    // Destroying an object does not give back a lock it holds, and the lock is not re-entrant, so
    // without this the next pass would be refused.
    if (taken)
        UnlockObject(lock);
    DestroyExclusiveLockObject(lock);
    fault.disarm();
    if (!fault.struck()) {
        EXPECT_TRUE(taken);
    }
}

// Whatever fails inside, the export answers one of its results and gives the
// lock back.
void ButtonStatus(AllocationFault& fault) {
    uint32_t status = 0, location = 7;
    fault.arm();
    const int32_t result = GetQXButtonStatus(&status, &location);
    fault.disarm();
    EXPECT_GE(result, kButtonStatusDeviceFailed);
    EXPECT_LE(result, kButtonStatusOk);
    // Made with the fault disarmed, so it must succeed. As the lock refuses even a second object
    // of the same process, taking it proves that the export let go.
    ExclusiveLockObject* lock = CreateExclusiveLockObject(kExclusiveLockName);
    ASSERT_NE(lock, nullptr);
    EXPECT_TRUE(LockObject(lock, false, 0));
    UnlockObject(lock);
    DestroyExclusiveLockObject(lock);
}

// A row holds a label for messages, the exports it covers and its function. The scanner session
// names none, since DS_Entry already stands in the first row.
const EntryCase kCases[] = {
    {"a session through the entry", {"DS_Entry"}, Session},
    {"a session with the scanner's data source", {}, ScannerSession},
    {"access to the capability pool",
     {"GetCapUIntValue", "GetCapSIntValue", "GetCapFloatValue", "GetCapStepSize", "GetCapStrValue",
      "SetCapUIntValue", "SetCapSIntValue", "SetCapFloatValue", "SetCapStrValue", "ResetCapValue",
      "FlatteningCaps", "UnflatteningCaps"},
     AccessToThePool},
    {"numbers, units and tables",
     {"Fix32ToFloat", "FloatToFix32", "InchToPixel", "CmToPixel", "PixelToInch", "PixelToCm",
      "MakeGammaTable", "MakeLinearTable", "TRIPLETHANDLER_COUNT", "CAPHANDLERS_COUNT", "CAPDESC_COUNT",
      "CLIENTAPP_COUNT", "QXDSCAPDESC_COUNT", "QXDSCAPHANDLERS_COUNT", "sUIRelatedCapsCount"},
     Numbers},
    {"the cross-process lock",
     {"CreateExclusiveLockObject", "LockObject", "UnlockObject", "DestroyExclusiveLockObject"},
     Lock},
    {"the button status", {"GetQXButtonStatus"}, ButtonStatus},
};

class EntryPoints : public ::testing::Test {
protected:
    void SetUp() override {
        CDataSource::SetFactory(
            []() -> std::unique_ptr<CDataSource> { return std::make_unique<CPlainDataSource>(); });
        RegisterDSWindowClass(kDSWindowClassName, CNullDSWindow::Create);
    }
    // The source goes first, while its factory and window class are still registered; this also
    // clears one left by a row that an ASSERT ended early.
    void TearDown() override {
        CDataSource::DeleteCurrentDataSource();
        CDataSource::SetFactory(nullptr);
        RegisterDSWindowClass(kDSWindowClassName, nullptr);
    }

    // As a member it is made before SetUp and destroyed after TearDown, so it outlives every
    // source the test makes.
    PrivateLock mLock{"qxt72_walk_test_"};
};

TEST_F(EntryPoints, NoExceptionLeavesAnExportWhateverAllocationFails) {
    qx::test::walkEntries(kCases);
}

TEST_F(EntryPoints, EveryExportHasItsCase) {
    qx::test::expectEveryExportWalked(kCases, QXT72_EXPORT_LIST);
}

} // namespace
} // namespace qxds
