// The manager against two stand-in data sources, found through a search path
// of three folders: Beta's, a missing one and Alpha's (which also holds a
// text file and a broken module).
#include "twain/PascalString.h"
#include "twain/Twain.h"
#include "twain/TwainDSM.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using qx::twain::GetPascalString;
using qx::twain::SetPascalString;

// What AppCallback saw, and the answer it gives. SetUp replaces the whole record, so no test sees
// another's messages.
struct CallbackRecord {
    std::vector<TW_UINT16> messages;
    std::string from;
    std::thread::id thread;
    TW_UINT16 answer = TWRC_SUCCESS;
};
CallbackRecord sCallbacks;

// The origin of a callback is the data source, so the recorded name is the source's and not the
// application's.
TW_UINT16 AppCallback(TW_IDENTITY* origin, TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16 msg, TW_MEMREF) {
    sCallbacks.messages.push_back(msg);
    sCallbacks.from = GetPascalString(origin->ProductName);
    sCallbacks.thread = std::this_thread::get_id();
    return sCallbacks.answer;
}

// Gives each test an open manager session for mApp. Tests that need a second application or none
// call DSM_Entry directly, because Dsm passes mApp as the origin.
class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        sCallbacks = CallbackRecord{};
        SetPascalString(mApp.ProductName, "manager test");
        ASSERT_EQ(Dsm(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, nullptr), TWRC_SUCCESS);
    }
    void TearDown() override {
        // Sources go first: the manager refuses MSG_CLOSEDSM while the application still has one
        // open.
        for (TW_IDENTITY& source : mOpen)
            Dsm(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source);
        // Success is required here, so a test that ends the session itself must open a new one
        // before it returns.
        EXPECT_EQ(Dsm(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, nullptr), TWRC_SUCCESS);
    }

    TW_UINT16 Dsm(TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
        return DSM_Entry(&mApp, dest, dg, dat, msg, data);
    }
    // Reading a condition code resets it to success, so call this once, directly after the failure
    // it should explain.
    TW_UINT16 ManagerCondition() {
        TW_STATUS status{};
        EXPECT_EQ(Dsm(nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
        return status.ConditionCode;
    }
    // Opens by product name alone; the identity that comes back is kept as the destination for
    // later calls and for TearDown. The reference points into mOpen, so another Open may
    // invalidate it.
    TW_IDENTITY& Open(const char* name) {
        TW_IDENTITY source{};
        SetPascalString(source.ProductName, name);
        EXPECT_EQ(Dsm(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source), TWRC_SUCCESS);
        mOpen.push_back(source);
        return mOpen.back();
    }

    TW_IDENTITY mApp{};
    std::vector<TW_IDENTITY> mOpen;
};

TEST_F(ManagerTest, EnumeratesTheSearchPathInOrder) {
    std::vector<std::string> names;
    std::vector<TW_UINT32> ids;
    TW_IDENTITY identity{};
    TW_UINT16 msg = MSG_GETFIRST;
    TW_UINT16 rc;
    // Any result but success ends the loop, so the check after it tells a proper end of list from
    // a failure.
    while ((rc = Dsm(nullptr, DG_CONTROL, DAT_IDENTITY, msg, &identity)) == TWRC_SUCCESS) {
        names.push_back(GetPascalString(identity.ProductName));
        ids.push_back(identity.Id);
        msg = MSG_GETNEXT;
    }
    EXPECT_EQ(rc, TWRC_ENDOFLIST);
    // Folder order, not alphabetical order. The missing folder, the text file and the broken
    // module add no entry and do not cut the list short.
    EXPECT_EQ(names, (std::vector<std::string>{"Beta", "Alpha"}));
    ASSERT_EQ(ids.size(), 2u);
    // Calls address a source by its Id, so two sources must not share one.
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[0], mApp.Id);

    // GETFIRST starts over; the default source is the first one found.
    ASSERT_EQ(Dsm(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &identity), TWRC_SUCCESS);
    EXPECT_EQ(GetPascalString(identity.ProductName), "Beta");
    ASSERT_EQ(Dsm(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &identity), TWRC_SUCCESS);
    EXPECT_EQ(GetPascalString(identity.ProductName), "Beta");
}

TEST_F(ManagerTest, OpensByNameAndRoutesCallbacksToTheApplication) {
    TW_IDENTITY& alpha = Open("Alpha");
    EXPECT_EQ(GetPascalString(alpha.ProductName), "Alpha");

    TW_CALLBACK callback{reinterpret_cast<TW_MEMREF>(&AppCallback), 0, 0};
    ASSERT_EQ(Dsm(&alpha, DG_CONTROL, DAT_CALLBACK, MSG_REGISTER_CALLBACK, &callback), TWRC_SUCCESS);

    // Differs from the record's default answer, so a cancel coming back from Dsm shows that the
    // callback's result travelled through the source.
    sCallbacks.answer = TWRC_CANCEL;
    EXPECT_EQ(Dsm(&alpha, DG_CONTROL, DAT_USERINTERFACE, MSG_XFERREADY, nullptr), TWRC_CANCEL)
        << "the source passes on what the application's callback answered";
    // The message is already recorded when Dsm returns, and below on the same thread: the callback
    // runs nested inside the call, not queued for later.
    EXPECT_EQ(sCallbacks.messages, (std::vector<TW_UINT16>{MSG_XFERREADY}));
    EXPECT_EQ(sCallbacks.from, "Alpha");
    EXPECT_EQ(sCallbacks.thread, std::this_thread::get_id());
}

TEST_F(ManagerTest, CallbackWithoutRegistrationFails) {
    TW_IDENTITY& beta = Open("Beta");
    // Neither the source nor the application has a callback registered, so the source's attempt to
    // call back finds no receiver and the failure comes back through it.
    EXPECT_EQ(Dsm(&beta, DG_CONTROL, DAT_USERINTERFACE, MSG_XFERREADY, nullptr), TWRC_FAILURE);
    EXPECT_TRUE(sCallbacks.messages.empty());
}

// Registered once without a destination, before any source is open: every
// source the application opens later reaches it.
TEST_F(ManagerTest, CallbackRegisteredWithTheManagerServesLaterSources) {
    TW_CALLBACK callback{reinterpret_cast<TW_MEMREF>(&AppCallback), 0, 0};
    ASSERT_EQ(Dsm(nullptr, DG_CONTROL, DAT_CALLBACK, MSG_REGISTER_CALLBACK, &callback), TWRC_SUCCESS);
    TW_IDENTITY& beta = Open("Beta");
    sCallbacks.answer = TWRC_SUCCESS;
    // Beta has no callback of its own, so its message falls back to the one registered with a null
    // destination.
    EXPECT_EQ(Dsm(&beta, DG_CONTROL, DAT_USERINTERFACE, MSG_CLOSEDSREQ, nullptr), TWRC_SUCCESS);
    EXPECT_EQ(sCallbacks.messages, (std::vector<TW_UINT16>{MSG_CLOSEDSREQ}));
    EXPECT_EQ(sCallbacks.from, "Beta");
}

// An application that ends its whole session from inside the source's
// callback: the source's module must stay loaded until its call returns.
TW_IDENTITY* sEndingApp = nullptr;
// The callback is a plain function without a context argument, so the test hands it the session
// through these two pointers.
TW_IDENTITY* sEndingSource = nullptr;
// Closes the source before the manager, since the reverse order is refused. The manager's result
// becomes the callback's answer, so the success expected from the outer call also proves that both
// closes worked.
TW_UINT16 EndSessionCallback(TW_IDENTITY*, TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF) {
    DSM_Entry(sEndingApp, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, sEndingSource);
    return DSM_Entry(sEndingApp, nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, nullptr);
}

TEST_F(ManagerTest, SessionEndedInsideACallbackUnloadsTheSourceAfterwards) {
    TW_IDENTITY& alpha = Open("Alpha");
    TW_CALLBACK callback{reinterpret_cast<TW_MEMREF>(&EndSessionCallback), 0, 0};
    ASSERT_EQ(Dsm(&alpha, DG_CONTROL, DAT_CALLBACK, MSG_REGISTER_CALLBACK, &callback), TWRC_SUCCESS);
    sEndingApp = &mApp;
    sEndingSource = &alpha;
    EXPECT_EQ(Dsm(&alpha, DG_CONTROL, DAT_USERINTERFACE, MSG_XFERREADY, nullptr), TWRC_SUCCESS);
    // The callback has already closed this source, so TearDown must not close it again. The alpha
    // reference is dead from here on.
    mOpen.clear();

    // The session is over; a new one finds the sources again.
    ASSERT_EQ(Dsm(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, nullptr), TWRC_SUCCESS);
    TW_IDENTITY identity{};
    ASSERT_EQ(Dsm(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &identity), TWRC_SUCCESS);
    EXPECT_EQ(GetPascalString(identity.ProductName), "Beta");
}

TEST_F(ManagerTest, RefusesWhatDoesNotFitTheSession) {
    TW_IDENTITY unknown{};
    SetPascalString(unknown.ProductName, "Gamma");
    // Each refusal below is followed at once by reading its condition code, before another call
    // can replace it.
    EXPECT_EQ(Dsm(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &unknown), TWRC_FAILURE);
    EXPECT_EQ(ManagerCondition(), TWCC_NODS);

    TW_IDENTITY notOpen{};
    notOpen.Id = 9999;
    TW_STATUS status{};
    // No source is open under this id, so the status request itself fails, and its reason is kept
    // by the manager and read with a null destination.
    EXPECT_EQ(Dsm(&notOpen, DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_FAILURE);
    EXPECT_EQ(ManagerCondition(), TWCC_BADDEST);

    EXPECT_EQ(Dsm(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, nullptr), TWRC_FAILURE);
    EXPECT_EQ(ManagerCondition(), TWCC_BADVALUE);

    // SetUp has already opened the session, so a second open by the same application is out of
    // sequence.
    EXPECT_EQ(Dsm(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, nullptr), TWRC_FAILURE);
    EXPECT_EQ(ManagerCondition(), TWCC_SEQERROR);

    // The manager stays closed to its application while a source is open.
    Open("Beta");
    EXPECT_EQ(Dsm(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, nullptr), TWRC_FAILURE);
    EXPECT_EQ(ManagerCondition(), TWCC_SEQERROR);

    EXPECT_EQ(DSM_Entry(nullptr, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, nullptr), TWRC_FAILURE);
}

TEST_F(ManagerTest, FailedOpenLeavesTheSourcesReasonWithTheManager) {
    TW_IDENTITY refusing{};
    SetPascalString(refusing.ProductName, "refuse");
    ASSERT_EQ(DSM_Entry(&refusing, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, nullptr), TWRC_SUCCESS);
    TW_IDENTITY source{};
    SetPascalString(source.ProductName, "Alpha");
    EXPECT_EQ(DSM_Entry(&refusing, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source), TWRC_FAILURE);
    TW_STATUS status{};
    // The source never opened and cannot be asked, so its reason must be readable from the
    // manager.
    EXPECT_EQ(DSM_Entry(&refusing, nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
    EXPECT_EQ(status.ConditionCode, TWCC_MAXCONNECTIONS);
    // Succeeds only if the failed open left no source counted as open for this application.
    EXPECT_EQ(DSM_Entry(&refusing, nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, nullptr), TWRC_SUCCESS);

    // The source was not left open by the failure.
    Open("Alpha");
}

// A plain TEST, because the fixture would open a session first. The id 4242 was never registered,
// yet the manager still keeps a condition code that this unknown caller can read.
TEST(ManagerWithoutSession, CallsBeforeOpeningAreSequenceErrors) {
    TW_IDENTITY app{};
    app.Id = 4242;
    TW_IDENTITY identity{};
    EXPECT_EQ(DSM_Entry(&app, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &identity), TWRC_FAILURE);
    TW_STATUS status{};
    EXPECT_EQ(DSM_Entry(&app, nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
    EXPECT_EQ(status.ConditionCode, TWCC_SEQERROR);
}

} // namespace
