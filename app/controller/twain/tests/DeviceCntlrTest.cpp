// Opening the source for a scan or its dialog, the failure panels, the
// callbacks with device events and close requests, and the shading data
// kept between openings.
#include "TwainClientFixture.h"

#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "twain/ServiceCodes.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace pgw::test {
namespace {

using fakeds::Triplet;

// Picks out the service requests by their command code, in sending order.
std::vector<TW_UINT32> passThruCodes(const std::vector<Triplet>& log) {
    std::vector<TW_UINT32> codes;
    for (const Triplet& t : log)
        if (t.dat == DAT_PASSTHRU)
            codes.push_back(t.command);
    return codes;
}

// Closing the source is an identity request, not a user interface one. Adding just that message
// puts enable, disable and close into one ordered list, while opening stays out.
std::vector<TW_UINT16> userInterfaceMessages(const std::vector<Triplet>& log) {
    std::vector<TW_UINT16> msgs;
    for (const Triplet& t : log)
        if (t.dat == DAT_USERINTERFACE || (t.dat == DAT_IDENTITY && t.msg == MSG_CLOSEDS))
            msgs.push_back(t.msg);
    return msgs;
}

using DeviceCntlrTest = TwainClientTest;

// Reaching the controller is enough to open the manager; no source has been asked for yet.
TEST_F(DeviceCntlrTest, OpensTheManagerOnceAtStart) {
    EXPECT_EQ(controller().curDSState(), kLinkManagerOpen);
    EXPECT_TRUE(controller().twHandler()->isManagerOpen());
}

// A scan uses the plain enable request, where the dialog uses the one for its settings alone.
// Apart from the order of requests, the test holds that each of them ran on the main thread, as
// TWAIN sources expect.
TEST_F(DeviceCntlrTest, ScanOpeningEnablesWithoutTheSourcesWindow) {
    ASSERT_TRUE(controller().openDS(panel(), false, true));
    EXPECT_EQ(controller().curDSState(), kLinkSourceEnabled);
    EXPECT_TRUE(source().isEnabled());
    const auto enables = source().logOf(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS);
    ASSERT_EQ(enables.size(), 1u);
    EXPECT_EQ(agent_->calls, (std::vector<bool>{false, true})) << "button polling off around the search";
    EXPECT_EQ(host_->invalidScanCancel, (std::vector<bool>{false}));
    EXPECT_TRUE(alerts_->shown().empty());
    EXPECT_TRUE(allOnMainThread(source().log()));
}

TEST_F(DeviceCntlrTest, NoSourceInstalled) {
    const std::string empty = root_ + "/no-sources";
    // The folder exists but is empty, so the search itself succeeds and finds nothing.
    std::filesystem::create_directories(empty);
    ::setenv("TWAIN_DS_PATH", empty.c_str(), 1);
    EXPECT_FALSE(controller().openDS(panel(), false, true));
    EXPECT_EQ(panelMessages(), (std::vector<std::string>{localized("Err_NotUseScannerDriver")}));
    // Polling comes back on the failing way out too; otherwise the scanner's buttons would stay
    // dead after one failed try.
    EXPECT_EQ(agent_->calls, (std::vector<bool>{false, true}));
    EXPECT_EQ(controller().curDSState(), kLinkSourceClosed) << "ready for the next try";
}

// Runs each way an opening can fail through the same checks: openDS() says false, exactly one
// panel appears and the source is left closed.
TEST_F(DeviceCntlrTest, OpeningFailuresShowTheirPanel) {
    struct Case {
        const char* what;
        // The scripts capture nothing, so they can use source() but not the members of the
        // fixture.
        std::function<void()> script;
        bool dialog;
        bool withModel;
        const char* key;
    };
    // The return code alone does not choose the panel. The second and third cases both answer
    // TWRC_FAILURE and differ only in the condition code, and for the dialog an end of list and a
    // failure lead to different panels.
    const Case cases[] = {
        {"another maker's source only", [] { source().family = "Another Family"; }, false, true,
         "Err_NotUseScannerDriver"},
        {"a source that cannot reach its scanner",
         [] {
             source().openResult = TWRC_FAILURE;
             source().openCondition = TWCC_NODS;
         },
         false, true, "Err_NotLoadScannerDriver"},
        {"a source that fails otherwise",
         [] {
             source().openResult = TWRC_FAILURE;
             source().openCondition = TWCC_BUMMER;
         },
         false, true, "Err_NotUseScannerDriver"},
        {"no panel to push", [] {}, false, false, "Err_DriverSetFault"},
        {"the dialog's end of list", [] { source().enableUIOnlyResult = TWRC_ENDOFLIST; }, true, true,
         "Err_NotFoundScannerDriver"},
        {"the dialog refused", [] { source().enableUIOnlyResult = TWRC_FAILURE; }, true, true,
         "Err_NotLoadScannerDriver"},
    };
    for (const Case& c : cases) {
        // Order matters: the reset wipes the previous case's script before this one is applied,
        // and the controller is dropped after that, so the next one finds the scripted identity.
        source().reset();
        c.script();
        PgwDeviceCntlr::terminateDeviceCntlr(); // the manager reads the identities anew
        // A new presenter per case keeps earlier panels out of the comparison with a single
        // message.
        alerts_ = std::make_shared<HeadlessAlertPresenter>();
        AlertPresenter::setCurrent(alerts_);
        EXPECT_FALSE(controller().openDS(c.withModel ? panel() : nullptr, c.dialog, true)) << c.what;
        EXPECT_EQ(panelMessages(), (std::vector<std::string>{localized(c.key)})) << c.what;
        EXPECT_FALSE(source().isOpen()) << c.what;
    }
}

// The job state tells of a failed scan enable; no panel.
TEST_F(DeviceCntlrTest, FailedScanEnableEndsTheSessionQuietly) {
    // The opening still returns true although the enable is refused. The failure travels through
    // the job state, from 103 to 104, and the source is disabled and closed before openDS()
    // returns.
    source().enableResult = TWRC_FAILURE;
    host_->appState = 103;
    EXPECT_TRUE(controller().openDS(panel(), false, true));
    EXPECT_EQ(host_->states, (std::vector<int32_t>{104}));
    EXPECT_TRUE(alerts_->shown().empty());
    const auto log = source().log();
    EXPECT_EQ(userInterfaceMessages(log), (std::vector<TW_UINT16>{MSG_ENABLEDS, MSG_DISABLEDS, MSG_CLOSEDS}));
    // The shading data goes to the source before the scan, and the button status is asked before
    // the data is fetched back. Each of the two lists checks the order within itself, not between
    // them.
    EXPECT_EQ(passThruCodes(log), (std::vector<TW_UINT32>{kPassThruSetShadingData, kPassThruGetButtonStatus,
                                                          kPassThruGetShadingData}));
    EXPECT_TRUE(controller().waitForSessionEnd(0.0)) << "writers waiting on the scan are let go";
}

// Each idle event pumps the host once, but the pending cancel is passed on only the first time.
// With two events that makes two pumps and one abort.
TEST_F(DeviceCntlrTest, IdleEventsPumpOneUserEventAndAbortOnce) {
    ASSERT_TRUE(controller().openDS(panel(), false, true));
    host_->cancelPending = true;
    source().raiseIdle();
    source().raiseIdle();
    EXPECT_EQ(host_->userEventPumps, 2);
    EXPECT_EQ(source().abortsAccepted, 1) << "one abort request per opening";
    EXPECT_EQ(source().abortsRefused, 0) << "sent while the source was idle";
    EXPECT_TRUE(PgwDeviceCntlr::wasSentCancelToDS());

    // The next opening may abort again.
    controller().twHandler()->closeDS();
    // Opening clears the sent flag while the host's cancel is still pending, so a single further
    // idle event is enough to raise the total to 2.
    ASSERT_TRUE(controller().openDS(panel(), false, true));
    EXPECT_FALSE(PgwDeviceCntlr::wasSentCancelToDS());
    source().raiseIdle();
    EXPECT_EQ(source().abortsAccepted, 2);
}

// The ready event moves the job to 100 and is counted once; the start event moves it to 101.
// Neither pumps user events, which is left to the idle event.
TEST_F(DeviceCntlrTest, ScanEventsMoveTheJobState) {
    ASSERT_TRUE(controller().openDS(panel(), false, true));
    source().raiseDeviceEvent(DeviceEventScanReady);
    EXPECT_EQ(host_->scanReadyCount, 1);
    EXPECT_EQ(host_->appState, 100);
    source().raiseDeviceEvent(DeviceEventScanStart);
    EXPECT_EQ(host_->appState, 101);
    EXPECT_EQ(host_->userEventPumps, 0);

    // Not while a cancel is pending.
    host_->cancelPending = true;
    // Put back to 100 by hand, so that an ignored start event shows as no change; a handled one
    // would give 101.
    host_->appState = 100;
    source().raiseDeviceEvent(DeviceEventScanStart);
    EXPECT_EQ(host_->appState, 100);
}

// No job runs behind the dialog, so its state must not move, yet the host still needs its user
// events handled.
TEST_F(DeviceCntlrTest, DialogIgnoresScanEventsButNotTheIdleEvent) {
    ASSERT_TRUE(controller().openDS(panel(), true, true));
    source().raiseDeviceEvent(DeviceEventScanStart);
    EXPECT_TRUE(host_->states.empty());
    source().raiseIdle();
    EXPECT_EQ(host_->userEventPumps, 1);
}

// With no worker running, the close request itself has to set the job state to 104 and mark the
// session as ended.
TEST_F(DeviceCntlrTest, CloseRequestDuringAScanEndsIt) {
    ASSERT_TRUE(controller().openDS(panel(), false, true));
    host_->appState = 101;
    // Drops the opening's requests; its sending of the shading data would otherwise head the list
    // checked below.
    source().clearLog();
    source().raise(MSG_CLOSEDSREQ);
    // The close request is only taken in by raise(); the closing follows from the run loop.
    ASSERT_TRUE(runUntil([&] { return !source().isOpen(); }));
    EXPECT_EQ(host_->states, (std::vector<int32_t>{104}));
    const auto log = source().log();
    EXPECT_EQ(userInterfaceMessages(log), (std::vector<TW_UINT16>{MSG_DISABLEDS, MSG_CLOSEDS}));
    EXPECT_EQ(passThruCodes(log),
              (std::vector<TW_UINT32>{kPassThruGetButtonStatus, kPassThruGetShadingData}));
    EXPECT_EQ(controller().curDSState(), kLinkSourceClosed);
    EXPECT_TRUE(controller().waitForSessionEnd(0.0)) << "a scan stopped with no page under way still ends";
}

// The source is closed as usual, but the job state and the finish flag stay untouched, because the
// worker sets both itself through terminateScan() and sendMSGReset().
TEST_F(DeviceCntlrTest, CloseRequestWhileAPageTransfersLeavesTheStateToTheWorker) {
    ASSERT_TRUE(controller().openDS(panel(), false, true));
    host_->appState = 101;
    // Only the flag is set and no thread runs, so nothing else can change the state during the
    // test.
    controller().setIsRunningMemXfer(true);
    source().raise(MSG_CLOSEDSREQ);
    ASSERT_TRUE(runUntil([&] { return !source().isOpen(); }));
    EXPECT_TRUE(host_->states.empty());
    EXPECT_FALSE(controller().isFinishMSGReset());
    // Lowered again because xferReady() keeps putting itself off for as long as this flag is up.
    controller().setIsRunningMemXfer(false);
}

TEST_F(DeviceCntlrTest, CloseRequestAfterTheDialogTellsTheSheet) {
    std::vector<std::string> posted;
    auto& center = qx::foundation::NotificationCenter::defaultCenter();
    center.addObserver(this, "Driver_TerminateUI_Notification", nullptr,
                       [&](const qx::foundation::Notification& n) { posted.push_back(n.name); });
    ASSERT_TRUE(controller().openDS(panel(), true, true));
    // Leaves only the closing in the log, so the empty pass-through list below speaks of the
    // closing alone.
    source().clearLog();
    source().raise(MSG_CLOSEDSREQ);
    ASSERT_TRUE(runUntil([&] { return !source().isOpen(); }));
    // The observer holds a reference to the local list, so it is removed before that list goes.
    center.removeObserver(this);
    EXPECT_EQ(posted.size(), 1u);
    EXPECT_TRUE(passThruCodes(source().log()).empty()) << "no shading data after the dialog";
}

// The data makes a full round: fetched from the source at the first closing, held by the
// controller, and handed over at the second opening.
TEST_F(DeviceCntlrTest, ShadingDataIsKeptBetweenOpenings) {
    source().shadingToHand = {1, 2, 3, 4};
    ASSERT_TRUE(controller().openDS(panel(), false, true));
    EXPECT_EQ(source().shadingReceivedCount, 1);
    EXPECT_FALSE(source().lastShadingReceived.has_value()) << "none held before the first scan";
    source().raise(MSG_CLOSEDSREQ);
    ASSERT_TRUE(runUntil([&] { return !source().isOpen(); }));
    ASSERT_NE(controller().shadingData(), nullptr);

    // The source now has nothing to give, so the 1, 2, 3, 4 received next can only come from the
    // controller.
    source().shadingToHand.clear();
    ASSERT_TRUE(controller().openDS(panel(), false, true));
    EXPECT_EQ(source().lastShadingReceived, (std::vector<uint8_t>{1, 2, 3, 4}));

    // A source that stops answering keeps nothing for the next opening.
    source().buttonStatusFails = true;
    // The button status is asked first, and its failure discards what was held instead of keeping
    // the old data. The third opening therefore hands over nothing, though it still counts as a
    // delivery, which makes 3.
    source().raise(MSG_CLOSEDSREQ);
    ASSERT_TRUE(runUntil([&] { return !source().isOpen(); }));
    EXPECT_EQ(controller().shadingData(), nullptr);
    source().buttonStatusFails = false;
    ASSERT_TRUE(controller().openDS(panel(), false, true));
    EXPECT_FALSE(source().lastShadingReceived.has_value());
    EXPECT_EQ(source().shadingReceivedCount, 3);
}

// A failed button request yields 0, the same as no button, so the reason has to be read from
// getStatusCC(). Reading it clears it: the first call gives TWCC_BUMMER, the second TWCC_SUCCESS.
TEST_F(DeviceCntlrTest, ServiceRequests) {
    ASSERT_TRUE(controller().openDS(panel(), false, true));
    source().buttonStatus = 0x10004;
    EXPECT_EQ(controller().getDeviceBtnStatus(), 0x10004u);
    source().buttonStatusFails = true;
    EXPECT_EQ(controller().getDeviceBtnStatus(), 0u);
    EXPECT_EQ(controller().getStatusCC(), TWCC_BUMMER) << "the reason of the failed request";
    EXPECT_EQ(controller().getStatusCC(), TWCC_SUCCESS) << "read once";
    // The button failure is still switched on here, so this also shows that one failing service
    // leaves the others working.
    EXPECT_EQ(controller().getDeviceInfo().words[0], 0x11111111u);
    controller().resetRollerCount(kPassThruResetRollerCount);
    EXPECT_EQ(passThruCodes(source().log()).back(), kPassThruResetRollerCount);
}

} // namespace
} // namespace pgw::test
