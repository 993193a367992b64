// The job state: the predicates over every state, the setter's guard, and
// what each state shows and starts.
#include "JobFixture.h"

#include "foundation/RunLoop.h"

#include <gtest/gtest.h>

namespace pgw::test {
namespace {

class AppStateTest : public JobTest {
protected:
    void SetUp() override {
        JobTest::SetUp();
        // The tests set states by hand, so no scanner link is wanted. This must come before the
        // first cntlr() call, which reads the flag when it makes the controller.
        attachDevice_ = false;
    }
    // Goes to `state` the way the flow does: through 100 when it is a job state.
    void reach(int32_t state) {
        // The setter refuses 103 and 104 straight from 0, so those rows need 100 first. For 0 and
        // 100 the extra step is left out.
        if (state != 0 && state != 100)
            cntlr().setAppState(100);
        cntlr().setAppState(state);
    }
    // Makes a job the running one without starting a scan, for the tests whose states read or
    // release that job. The manual-feed flag is set before the job is handed over.
    void holdJob(bool manualFeed = false) {
        auto job = addJob();
        job->jobInputModel_List.get().front()->ccap_KDI_MANUALFEED = manualFeed ? 1 : 0;
        cntlr().setTmpCopyJobModel_Scan(job);
        cntlr().initImgInfoArray();
    }
};

// Character i of `truth` is the expected answer of predicate i in the order listed below. For 103,
// "00011111000" means that predicates 3 to 7, isExecuteScn to isExecuteScnFunc, hold and the other
// six do not.
struct PredicateRow {
    int32_t state;
    // isMainTop, isExeScning, isScanningOrWriting, isExecuteScn, isFinishScn, isStandbyScn,
    // isValidCancel, isExecuteScnFunc, isFinish, isOutputProcessing, isFinishFix
    const char* truth;
};

// 203 to 205 never rest: 203 returns to 0, 204 and 205 become 104.
const PredicateRow kPredicates[] = {
    {0, "10000100000"},   {100, "01110011000"}, {101, "01110011000"},
    {102, "00110011000"}, {103, "00011111000"}, {104, "00011111000"},
    {200, "00000001110"}, {201, "00000001110"}, {202, "00000001110"},
};

TEST_F(AppStateTest, EachPredicateAnswersForItsStates) {
    for (const PredicateRow& row : kPredicates) {
        // Dropping the pointer makes the next cntlr() call build a new controller, so no row
        // starts from the state the row before it left.
        cntlr_.reset();
        reach(row.state);
        // Stops here if the state was not reached, since the predicates would then be compared
        // with the wrong row.
        ASSERT_EQ(cntlr().appState(), row.state);
        const AppMainCntlr& c = cntlr();
        // The order must match the columns of the truth strings. A new predicate needs a new entry
        // here, a new character in every row and a higher loop bound.
        const bool got[] = {
            c.isMainTopState(),          c.isExeScningState(),      c.isScanningOrWritingState(),
            c.isExecuteScnState(),       c.isFinishScnState(),      c.isStandbyScnState(),
            c.isValidCancelState(),      c.isExecuteScnFuncState(), c.isFinishState(),
            c.isOutputProcessingState(), c.isFinishFixState()};
        for (size_t i = 0; i < 11; ++i)
            EXPECT_EQ(got[i], row.truth[i] == '1') << "state " << row.state << " predicate " << i;
        cntlr_->shutdown();
    }
}

// The rows show both sides of the guard: 103 and 104 are dropped from 0, 200 and 202 but taken
// from 100 and 101, and setting 100 while in 100 changes nothing.
TEST_F(AppStateTest, TheGuardDropsLateScanEndsAndRepeatedValues) {
    struct Case {
        int32_t from;
        int32_t to;
        bool accepted;
    };
    const Case cases[] = {{0, 103, false},  {0, 104, false},  {200, 103, false}, {202, 104, false},
                          {100, 103, true}, {101, 104, true}, {0, 100, true},    {100, 100, false}};
    for (const Case& c : cases) {
        cntlr_.reset();
        // The view outlives each controller, so its list of states still holds those of the case
        // before.
        view_->states.clear();
        reach(c.from);
        // Both counts are taken after reach(), so only the step under test can change them. For
        // 100 to 103 the list must grow beyond the entry that 100 left.
        const size_t before = view_->states.size();
        const size_t windows = view_->count("startProcWindow");
        cntlr().setAppState(c.to);
        EXPECT_EQ(view_->states.size() > before, c.accepted) << c.from << " -> " << c.to;
        EXPECT_EQ(cntlr().appState(), c.accepted ? c.to : c.from) << c.from << " -> " << c.to;
        if (!c.accepted) {
            // The recorded calls are not cleared between cases, which is why the count is compared
            // with the earlier one and not with zero.
            EXPECT_EQ(view_->count("startProcWindow"), windows) << "no hook ran";
        }
        cntlr_->shutdown();
    }
}

TEST_F(AppStateTest, ScanStatesShowTheProgressWindowAndKeepTheManualFeedHint) {
    holdJob(true);
    cntlr().setAppState(100);
    EXPECT_EQ(view_->line1, localized("ScanState_Ready"));
    EXPECT_EQ(view_->line2, localized("ScanInfo_DiplayScanPanel"));
    EXPECT_EQ(view_->count("startProcWindow"), 1u);
    EXPECT_EQ(view_->count("setupPreview"), 1u);
    EXPECT_TRUE(view_->cancelEnabled);
    EXPECT_EQ(view_->cancelTitle, localized("Cancel"));

    cntlr().setAppState(101);
    // 101 must leave the second line as 100 set it, or the user would lose the hint while still
    // feeding pages.
    EXPECT_EQ(view_->line2, localized("ScanInfo_DiplayScanPanel"));
    cntlr().setAppState(103);
    EXPECT_EQ(view_->line1, "");
    EXPECT_EQ(view_->line2, "") << "103 empties the hint";
    EXPECT_EQ(view_->count("restorePreview"), 1u);
}

TEST_F(AppStateTest, A104KeepsTheReasonAndClosesTheProgressWindow) {
    holdJob();
    cntlr().setAppState(100);
    // The reason is placed before the state changes, as a failing scan would have it, and 104 must
    // not overwrite it.
    cntlr().setStateInfoStrForProcWinForPfm("", "Paper jam");
    // Set to true so that the check at the end can see 104 clear it.
    cntlr().setIsAutoCloseApp(true);
    cntlr().setAppState(104);
    EXPECT_EQ(view_->line2, "Paper jam");
    EXPECT_EQ(view_->calls.back(), "endProcWindow");
    EXPECT_TRUE(view_->continueEnabled);
    EXPECT_FALSE(cntlr().isAutoCloseApp()) << "104's next step";
}

TEST_F(AppStateTest, A103ThatContinuesScanningWaitsForTheUser) {
    holdJob();
    // Set on the running job itself and before 103, the state whose next step depends on it.
    cntlr().tmpCopyJobModel_Scan()->isContinueScan = true;
    cntlr().setAppState(100);
    cntlr().setAppState(103);
    EXPECT_EQ(view_->calls.back(), "endProcWindow");
    EXPECT_TRUE(view_->continueEnabled);
    // An output start could be queued on the main loop and not made inside the setter, so the loop
    // gets 50 ms to run it before the state is checked.
    qx::foundation::RunLoop::main().runFor(0.05);
    EXPECT_EQ(cntlr().appState(), 103) << "no output started by itself";
}

TEST_F(AppStateTest, OutputStartShowsTheSavingTextWithTheCancelButtonOff) {
    holdJob();
    cntlr().setAppState(100);
    cntlr().setAppState(200);
    // No page was scanned, so both numbers are 0.
    EXPECT_EQ(view_->line1, "Saving page 0 of 0");
    EXPECT_FALSE(view_->cancelEnabled);
    EXPECT_EQ(view_->calls.back(), "startProcWindow");
}

TEST_F(AppStateTest, AnOutputErrorReturnsTo104WithTheMark) {
    for (int32_t error : {204, 205}) {
        cntlr_.reset();
        view_->states.clear();
        holdJob();
        // Turned on in each round, because the 104 that follows the error must be seen to turn it
        // off.
        cntlr().setIsAutoCloseApp(true);
        cntlr().setAppState(100);
        cntlr().setAppState(202);
        // The setter goes on to 104 before it returns: the checks below follow without running the
        // main loop.
        cntlr().setAppState(error);
        EXPECT_EQ(cntlr().appState(), 104) << error;
        EXPECT_TRUE(cntlr().isErrInFinalOutput()) << error;
        EXPECT_TRUE(view_->outputSettingShown) << error;
        EXPECT_FALSE(cntlr().isAutoCloseApp()) << "104's next step ran after " << error;
        EXPECT_EQ(view_->states.back(), 104);
        cntlr_->shutdown();
    }
}

// 203 does its work in two parts. Inside the setter the state returns to 0, the running job is
// released and a finished copy is kept; the complete window comes later from the main loop. The
// waits of 0.3 s and 0.4 s check at about 0.3 s and 0.7 s, on either side of the 0.5 s delay.
TEST_F(AppStateTest, JobDoneReturnsToTheMainScreenBeforeTheCompleteWindow) {
    holdJob();
    cntlr().setAppState(100);
    cntlr().setAppState(202);
    cntlr().setAppState(203);
    EXPECT_EQ(cntlr().appState(), 0);
    EXPECT_EQ(view_->count("toMain"), 1u);
    EXPECT_EQ(view_->count("startCompleteWindow"), 0u);
    EXPECT_FALSE(cntlr().tmpCopyJobModel_Scan()) << "the running job is let go";
    ASSERT_TRUE(cntlr().tmpJobModel_Complete());
    qx::foundation::RunLoop::main().runFor(0.3);
    EXPECT_EQ(view_->count("startCompleteWindow"), 0u) << "not before 0.5 s";
    qx::foundation::RunLoop::main().runFor(0.4);
    EXPECT_EQ(view_->count("startCompleteWindow"), 1u);
}

// The first output names the plug-in that the fake set knows, whose copyID returns a new ID such
// as "panel-id-copy1". The second names one that cannot be found, so its setting cannot be
// duplicated and both of its IDs must come back empty.
TEST_F(AppStateTest, TheFinishedCopyKeepsOnlyPluginSettingsItCouldDuplicate) {
    auto job = addJob({0, 0});
    auto outputs = job->jobOutputModel_List.get();
    outputs[0]->pluginID.set(std::string(FakePlugins::kID));
    outputs[0]->pluginGUID.set(std::string("panel-id"));
    outputs[1]->pluginID.set(std::string("Gone.plugin"));
    outputs[1]->pluginGUID.set(std::string("other-id"));
    cntlr().setTmpCopyJobModel_Scan(job);
    cntlr().initImgInfoArray();
    cntlr().setAppState(100);
    cntlr().setAppState(202);
    cntlr().setAppState(203);
    // Read from the finished copy, since 203 has already let the running one go.
    auto finished = cntlr().tmpJobModel_Complete();
    ASSERT_TRUE(finished);
    auto done = finished->jobOutputModel_List.get();
    EXPECT_EQ(done[0]->pluginID.get(), std::string(FakePlugins::kID));
    EXPECT_NE(done[0]->pluginGUID.get().value_or(""), "panel-id");
    EXPECT_EQ(done[1]->pluginID.get(), std::string()) << "refers to no plug-in";
    EXPECT_EQ(done[1]->pluginGUID.get(), std::string());
    // Letting the running copy go deleted its own duplicate, never the panel's.
    for (const std::string& id : plugins_->plugin->deleted)
        EXPECT_NE(id, "panel-id");
}

} // namespace
} // namespace pgw::test
