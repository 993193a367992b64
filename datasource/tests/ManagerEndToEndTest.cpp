// The built module QXT72.ds through our data source manager, as an
// application sees it.  TWAIN_DS_PATH names the module's folder.
#include "ExclusiveLockObject.h"
#include "ForkedLockHolder.h"
#include "twain/PascalString.h"
#include "twain/Twain.h"
#include "twain/TwainDSM.h"
#include "twain/TwainHandle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using qx::twain::GetPascalString;
using qx::twain::SetPascalString;

// Plays the TWAIN application: every request goes through DSM_Entry, and the fixture opens the
// manager before each test and closes it afterwards. A test finds the source by walking the
// manager's identities, then passes the identity it opened as the destination of its later calls.
// Refusals are explained by a separate status request, and messages from the source arrive in a
// callback that collects them in this vector. The lock tests fork a child that holds the
// cross-process lock, which the module must respect when it opens.
std::vector<TW_UINT16> sMessages;

// The manager takes a plain function pointer, which can carry no test object, so the messages go
// to a variable of the file.
TW_UINT16 AppCallback(TW_IDENTITY*, TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16 msg, TW_MEMREF) {
    sMessages.push_back(msg);
    return TWRC_SUCCESS;
}

// The process id keeps runs side by side apart. It also means a forked child would build another
// name here, so the name travels in the environment, which the child inherits.
std::string LockName() {
    return "qxt72_e2e_test_" + std::to_string(getpid());
}

class EndToEnd : public ::testing::Test {
protected:
    // Set before the first test opens the manager, so that it is in place when the module is
    // loaded.
    static void SetUpTestSuite() { setenv("QXT72_LOCK_NAME", LockName().c_str(), 1); }
    // System V semaphores and shared memory outlive the processes that used them, so they are
    // removed by name.
    static void TearDownTestSuite() { qxds::RemoveExclusiveLockSystemObjects(LockName().c_str()); }
    void SetUp() override {
        sMessages.clear();
        SetPascalString(mApp.ProductName, "end to end");
        ASSERT_EQ(Dsm(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, nullptr), TWRC_SUCCESS);
    }
    void TearDown() override { Dsm(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, nullptr); }

    // A null destination addresses the manager itself, as for opening a source; otherwise the
    // request goes to that source.
    TW_UINT16 Dsm(TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
        return DSM_Entry(&mApp, dest, dg, dat, msg, data);
    }
    // Reading the condition also clears it, so a test may ask once per failure. After a failed
    // open the destination is null, as there is no open source to ask.
    TW_UINT16 Condition(TW_IDENTITY* dest) {
        TW_STATUS status{};
        EXPECT_EQ(Dsm(dest, DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
        return status.ConditionCode;
    }
    // Starts with MSG_GETFIRST and goes on with MSG_GETNEXT until the manager has no more. ASSERT
    // macros need a void function, so a missing source is recorded with ADD_FAILURE and an empty
    // identity is returned.
    TW_IDENTITY FindQXT72() {
        TW_IDENTITY identity{};
        for (TW_UINT16 msg = MSG_GETFIRST;
             Dsm(nullptr, DG_CONTROL, DAT_IDENTITY, msg, &identity) == TWRC_SUCCESS; msg = MSG_GETNEXT)
            if (GetPascalString(identity.ProductName).find("QX-T72") != std::string::npos)
                return identity;
        ADD_FAILURE() << "QXT72.ds not found in TWAIN_DS_PATH";
        return TW_IDENTITY{};
    }

    TW_IDENTITY mApp{};
};

TEST_F(EndToEnd, IdentifiesOpensNegotiatesEnablesAndCloses) {
    TW_IDENTITY source = FindQXT72();
    EXPECT_EQ(source.ProtocolMajor, 1);
    EXPECT_EQ(source.ProtocolMinor, 9);
    EXPECT_EQ(source.SupportedGroups, DG_CONTROL | DG_IMAGE);
    ASSERT_EQ(Dsm(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source), TWRC_SUCCESS);
    // Registered before the source is enabled, since MSG_XFERREADY comes during the enabling.
    TW_CALLBACK callback{reinterpret_cast<TW_MEMREF>(&AppCallback), 0, 0};
    ASSERT_EQ(Dsm(&source, DG_CONTROL, DAT_CALLBACK, MSG_REGISTER_CALLBACK, &callback), TWRC_SUCCESS);

    // Colour through a one-value; the source answers the enumeration.
    TwHandleOwner colour(twHandleNew(sizeof(TW_ONEVALUE)));
    auto* one = static_cast<TW_ONEVALUE*>(twHandleLock(colour.get()));
    one->ItemType = TWTY_UINT16;
    one->Item = 2;
    twHandleUnlock(colour.get());
    TW_CAPABILITY set{ICAP_PIXELTYPE, TWON_ONEVALUE, colour.get()};
    ASSERT_EQ(Dsm(&source, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &set), TWRC_SUCCESS);
    TW_CAPABILITY get{ICAP_PIXELTYPE, TWON_DONTCARE16, nullptr};
    ASSERT_EQ(Dsm(&source, DG_CONTROL, DAT_CAPABILITY, MSG_GET, &get), TWRC_SUCCESS);
    // The container made by the get belongs to the application; the owner frees it even when a
    // later ASSERT leaves the test.
    TwHandleOwner answer(get.hContainer);
    ASSERT_EQ(get.ConType, TWON_ENUMERATION);
    const auto* e = static_cast<const TW_ENUMERATION*>(twHandleLock(answer.get()));
    EXPECT_EQ(e->NumItems, 3u);
    // The index counts from 0, so 2 is the last of the three items: the colour set above is now
    // current.
    EXPECT_EQ(e->CurrentIndex, 2u);
    twHandleUnlock(answer.get());

    TW_CAPABILITY query{ICAP_PIXELTYPE, TWON_DONTCARE16, nullptr};
    EXPECT_EQ(Dsm(&source, DG_CONTROL, DAT_CAPABILITY, MSG_QUERYSUPPORT, &query), TWRC_FAILURE);
    // The first read gives the reason for the refusal and the second finds it cleared.
    EXPECT_EQ(Condition(&source), TWCC_BADPROTOCOL);
    EXPECT_EQ(Condition(&source), TWCC_SUCCESS);

    // With ShowUI at 0 the source shows no dialog and reports at once that it is ready, so exactly
    // one message is expected.
    TW_USERINTERFACE ui{0, 0, nullptr};
    ASSERT_EQ(Dsm(&source, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
    EXPECT_EQ(sMessages, (std::vector<TW_UINT16>{MSG_XFERREADY}));
    TW_PENDINGXFERS pending{};
    // Drops the announced transfers. TWAIN lets a source be disabled only when none is pending, so
    // this comes before MSG_DISABLEDS.
    ASSERT_EQ(Dsm(&source, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending), TWRC_SUCCESS);
    ASSERT_EQ(Dsm(&source, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
    ASSERT_EQ(Dsm(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source), TWRC_SUCCESS);

    // Closed and given back: it opens again.
    ASSERT_EQ(Dsm(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source), TWRC_SUCCESS);
    ASSERT_EQ(Dsm(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source), TWRC_SUCCESS);
}

// Without its scanner the module still opens; CAP_DEVICEONLINE tells the
// host whether the scanner is behind it.
TEST_F(EndToEnd, DeviceOnlineSaysWhetherTheScannerIsThere) {
    // Answers the value of CAP_DEVICEONLINE; 99 stands for a container that could not be locked
    // and matches neither expected value, 1 or 0.
    auto online = [this](TW_IDENTITY* source) {
        TW_CAPABILITY get{CAP_DEVICEONLINE, TWON_DONTCARE16, nullptr};
        EXPECT_EQ(Dsm(source, DG_CONTROL, DAT_CAPABILITY, MSG_GET, &get), TWRC_SUCCESS);
        TwHandleOwner answer(get.hContainer);
        const auto* one = static_cast<const TW_ONEVALUE*>(twHandleLock(answer.get()));
        const TW_UINT32 item = one != nullptr ? one->Item : 99;
        twHandleUnlock(answer.get());
        return item;
    };
    for (const bool scanner : {true, false}) {
        SCOPED_TRACE(scanner ? "with the scanner" : "without it");
        const char* saved = std::getenv("QXT72_SIMULATOR");
        // Copied because setenv may invalidate the text getenv points to; afterwards the pointer
        // only tells whether the variable was set.
        const std::string before = saved != nullptr ? saved : "";
        setenv("QXT72_SIMULATOR", scanner ? "1" : "0", 1);
        // Loaded afresh: the module picks its source when it is first asked.
        ASSERT_EQ(Dsm(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, nullptr), TWRC_SUCCESS);
        ASSERT_EQ(Dsm(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, nullptr), TWRC_SUCCESS);
        TW_IDENTITY source = FindQXT72();
        ASSERT_EQ(Dsm(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source), TWRC_SUCCESS);
        EXPECT_EQ(online(&source), scanner ? 1u : 0u);
        EXPECT_EQ(Dsm(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source), TWRC_SUCCESS);
        if (saved != nullptr)
            setenv("QXT72_SIMULATOR", before.c_str(), 1);
        else
            unsetenv("QXT72_SIMULATOR");
    }
}

// Takes the system's lock in a child through the module's own exports, as
// another program (the resident agent) reaches them.
bool TakeTheLockThroughTheModule() {
    const std::string module = std::string(std::getenv("TWAIN_DS_PATH")) + "/QXT72.ds";
    // The child loads the module itself, so the lock is taken by the module's code and not by the
    // copy linked into this test. It is never unloaded, as the child keeps the lock until it ends.
    void* ds = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    using Create = decltype(&CreateExclusiveLockObject);
    using Lock = decltype(&LockObject);
    auto create = ds ? reinterpret_cast<Create>(dlsym(ds, "CreateExclusiveLockObject")) : nullptr;
    auto lock = ds ? reinterpret_cast<Lock>(dlsym(ds, "LockObject")) : nullptr;
    // If the module does not load, create is null, no object is made and the answer is false,
    // which fails the Holding() check in the test.
    ExclusiveLockObject* object = create ? create("qx_t72") : nullptr;
    return object != nullptr && lock(object, true, 0);
}

TEST_F(EndToEnd, AnotherProcessHoldingTheLockKeepsTheSourceClosed) {
    TW_IDENTITY source = FindQXT72();
    ForkedLockHolder holder(&TakeTheLockThroughTheModule);
    ASSERT_TRUE(holder.Holding());

    // The module waits in real time, so a steady clock measures it: three pauses of 1.5 s make 4.5
    // s, and the bound of 4.4 leaves a little slack.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Dsm(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source), TWRC_FAILURE);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // TWCC_MAXCONNECTIONS tells the host that the source is in use elsewhere, not that it is
    // broken.
    EXPECT_EQ(Condition(nullptr), TWCC_MAXCONNECTIONS);
    EXPECT_GE(seconds, 4.4) << "three tries, each followed by 1.5 s";

    // Closing the pipe ends the child without an unlock, and End() waits for it, so the owner is
    // really gone before the next open.
    holder.End();
    EXPECT_EQ(Dsm(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source), TWRC_SUCCESS)
        << "the lock of a process that ended is taken back";
    EXPECT_EQ(Dsm(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source), TWRC_SUCCESS);
}

// A failed open leaves nothing that the module's unloading frees twice: the
// manager closed (and the module unloaded) right after it, with no open between.
TEST_F(EndToEnd, UnloadingAfterAFailedOpenEndsCleanly) {
    TW_IDENTITY source = FindQXT72();
    ForkedLockHolder holder(&TakeTheLockThroughTheModule);
    ASSERT_TRUE(holder.Holding());
    EXPECT_EQ(Dsm(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source), TWRC_FAILURE);
    EXPECT_EQ(Condition(nullptr), TWCC_MAXCONNECTIONS);
    holder.End();
    // Checked here and not left to TearDown, which ignores the result of its close.
    EXPECT_EQ(Dsm(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, nullptr), TWRC_SUCCESS);

    // Loaded afresh, the module opens and closes as ever.
    ASSERT_EQ(Dsm(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, nullptr), TWRC_SUCCESS);
    // Looked up again, because the earlier identity came from the manager session that was closed.
    source = FindQXT72();
    EXPECT_EQ(Dsm(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source), TWRC_SUCCESS);
    EXPECT_EQ(Dsm(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source), TWRC_SUCCESS);
}

} // namespace
