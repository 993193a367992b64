// The scan job from a job panel's click to its files, against our manager
// and the scriptable data source: the output and its names, cancels in each
// state, further scans, the hand-off to a plug-in and the failures.
#include "JobFixture.h"

#include "app/controller/twain/PgwDeviceCntlr.h"
#include "app/foundation/KD_Func.h"
#include "app/foundation/MainThread.h"
#include "app/foundation/PgwUtilsMethod.h"
#include "foundation/RunLoop.h"
#include "foundation/TextFormat.h"
#include "twain/ServiceCodes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

namespace pgw::test {
namespace {

namespace fs = std::filesystem;

class ScanJobFlowTest : public JobTest {
protected:
    void threePages() { source().pages = {a4Page(2, 1), a4Page(1, 2), a4Page(0, 3)}; }
};

TEST_F(ScanJobFlowTest, ThreePagesBecomeOneNamedPdfAndTheJobEndsAtTheMainScreen) {
    addJob();
    threePages();
    startJob();
    ASSERT_TRUE(runUntilComplete());
    EXPECT_EQ(cntlr().appState(), 0);
    EXPECT_EQ(filesIn(dest_), std::vector<std::string>{"Scan.pdf"});
    EXPECT_EQ(pdfPages(dest_ + "/Scan.pdf"), 3);
    std::vector<int32_t> seen = view_->states;
    seen.erase(std::remove(seen.begin(), seen.end(), 102), seen.end());
    EXPECT_EQ(seen, (std::vector<int32_t>{100, 103, 200, 202, 203, 0}));
    ASSERT_TRUE(view_->completed);
    EXPECT_EQ(view_->completed->jobOutputModel_List.get()[0]->writeFilePathArray.get(),
              (std::vector<std::string>{dest_ + "/Scan.pdf"}));
    EXPECT_FALSE(fs::exists(PgwUtilsMethod::tmpImageFolderPath())) << "temporary pages removed";
    EXPECT_FALSE(cntlr().tmpCopyJobModel_Scan());
    EXPECT_EQ(model_->jobModel_List.get()[0]->job_WholeModel.get()->panelUseCount, 1);
}

TEST_F(ScanJobFlowTest, TwoOutputsAreWrittenAndHandedOffInTurn) {
    addJob({0, 1});
    threePages();
    startJob();
    ASSERT_TRUE(runUntilComplete());
    EXPECT_EQ(filesIn(dest_), (std::vector<std::string>{"Scan.pdf", "Scan.tiff"}));
    EXPECT_EQ(pdfPages(dest_ + "/Scan.pdf"), 3);
    // The second output is written after the first hand-off.
    const auto& s = view_->states;
    auto first202 = std::find(s.begin(), s.end(), 202);
    ASSERT_NE(first202, s.end());
    EXPECT_EQ(std::vector<int32_t>(first202, s.end()), (std::vector<int32_t>{202, 201, 202, 203, 0}));
}

TEST_F(ScanJobFlowTest, AMissingDestinationSendsTheFilesToPictures) {
    auto job = addJob();
    job->jobOutputModel_List.get()[0]->setFileSavePath(root_ + "/gone");
    const std::string pictures = *KD_Func::defaultPictureFolder();
    fs::create_directories(pictures);
    threePages();
    startJob();
    ASSERT_TRUE(runUntilComplete());
    EXPECT_EQ(filesIn(pictures), std::vector<std::string>{"Scan.pdf"});
}

TEST_F(ScanJobFlowTest, APluginOutputGetsItsNamedFilesAndItsErrorBecomesThePanel) {
    auto job = addJob();
    auto out = job->jobOutputModel_List.get()[0];
    out->pluginID.set(std::string(FakePlugins::kID));
    out->pluginGUID.set(std::string("panel-id"));
    FakePlugin& plugin = *plugins_->plugin;
    plugin.executeResult = plugin::kResultOperationFailed;
    threePages();
    startJob();
    ASSERT_TRUE(runUntil([&] { return !plugin.executed.empty() && cntlr().appState() == 104; }));
    EXPECT_EQ(panelMessages(),
              (std::vector<std::string>{qx::foundation::FormatText(
                  localized("Err_NotPossibleContinue"), int64_t(plugin::kResultOperationFailed))}));
    EXPECT_TRUE(cntlr().isErrInFinalOutput());
    EXPECT_TRUE(view_->outputSettingShown);
    const auto& args = plugin.executed[0];
    ASSERT_EQ(args.fileList.size(), 1u);
    EXPECT_EQ(fs::path(args.fileList[0]).filename(), "Scan.pdf") << "named inside its own folder";
    EXPECT_TRUE(args.fileDelete);
    EXPECT_NE(args.id, "panel-id") << "the running copy's own setting";
    EXPECT_TRUE(filesIn(dest_).empty());

    // The next try writes every page again and hands off what it wrote.
    plugin.executeResult = 0;
    view_->states.clear();
    cntlr().executeFunction(kTagOutputButton);
    ASSERT_TRUE(runUntilComplete());
    EXPECT_EQ(view_->states, (std::vector<int32_t>{200, 201, 202, 203, 0}));
    ASSERT_EQ(plugin.executed.size(), 2u);
    EXPECT_EQ(pdfPages(plugin.executed[1].fileList.at(0)), 3);
}

TEST_F(ScanJobFlowTest, AnUnloadedPluginEndsTheHandOffAfterNaming) {
    auto job = addJob();
    job->jobOutputModel_List.get()[0]->pluginID.set(std::string(FakePlugins::kID));
    plugins_->loaded = false;
    threePages();
    startJob();
    ASSERT_TRUE(runUntil([&] { return cntlr().isErrInFinalOutput(); }));
    EXPECT_EQ(panelMessages(), (std::vector<std::string>{localized("Err_UnknownError")}));
    EXPECT_EQ(cntlr().appState(), 104);
}

// F9: nothing to write still moves the output phase on.
TEST_F(ScanJobFlowTest, AnOutputWithoutPagesNeverRestsIn201) {
    for (bool plugin : {false, true}) {
        cntlr_.reset();
        auto job = addJob();
        if (plugin)
            job->jobOutputModel_List.get()[0]->pluginID.set(std::string(FakePlugins::kID));
        cntlr().setTmpCopyJobModel_Scan(job);
        cntlr().initImgInfoArray();
        cntlr().setAppState(100);
        cntlr().setAppState(200);
        cntlr().setAppState(201);
        ASSERT_TRUE(runUntil([&] { return cntlr().appState() == (plugin ? 104 : 0); })) << plugin;
        cntlr_->shutdown();
    }
    EXPECT_EQ(panelMessages(), (std::vector<std::string>{localized("Err_NotFoundFile")}));
}

// F4: a failed enable drops the job; the next click scans its own job.
TEST_F(ScanJobFlowTest, AFailedEnableDropsTheJobAndTellsWhy) {
    addJob();
    auto second = addJob();
    second->jobOutputModel_List.get()[0]->freeFileName.set(std::string("Second"));
    source().enableResult = TWRC_FAILURE;
    cntlr().executeScan(ScanStart{true, kTagScanButton, 0});
    EXPECT_EQ(panelMessages(), (std::vector<std::string>{localized("Err_NotLoadScannerDriver")}));
    EXPECT_FALSE(cntlr().tmpCopyJobModel_Scan());
    EXPECT_EQ(cntlr().appState(), 0);

    source().enableResult = TWRC_SUCCESS;
    threePages();
    startJob(1);
    ASSERT_TRUE(runUntilComplete());
    EXPECT_EQ(filesIn(dest_), std::vector<std::string>{"Second.pdf"});
}

// F8: a writer waiting for the end of the source session is woken by a
// close request that no transfer worker answers.
TEST_F(ScanJobFlowTest, ACloseRequestWakesAWriterWaitingForTheScanEnd) {
    addJob();
    cntlr().executeScan(ScanStart{true, kTagScanButton, 0});
    source().raiseDeviceEvent(DeviceEventScanReady);
    source().raiseDeviceEvent(DeviceEventScanStart);
    ASSERT_EQ(cntlr().appState(), 101);
    std::atomic<bool> woken{false};
    std::thread writer([&] {
        cntlr().waitToFinishScan();
        woken = true;
    });
    source().raise(MSG_CLOSEDSREQ);
    const bool ended = runUntil([&] { return woken.load(); });
    writer.join();
    EXPECT_TRUE(ended);
    EXPECT_EQ(cntlr().appState(), 104);
}

// A scanner fault mid-job: the job rests at the scan screen with the pages
// that came whole; the output button names them, and nothing else is left.
TEST_F(ScanJobFlowTest, AFaultMidJobKeepsTheWholePagesForTheOutput) {
    addJob();
    auto broken = a4Page(1, 2);
    broken.failAtStrip = 2;
    source().pages = {a4Page(2, 1), broken};
    startJob();
    ASSERT_TRUE(runUntilState(104));
    EXPECT_EQ(cntlr().countOfImgInfoDict(), 1u);
    EXPECT_TRUE(filesIn(dest_).empty()) << "no file under a final name yet";
    cntlr().executeFunction(kTagOutputButton);
    ASSERT_TRUE(runUntilComplete());
    EXPECT_EQ(filesIn(dest_), std::vector<std::string>{"Scan.pdf"});
    EXPECT_EQ(pdfPages(dest_ + "/Scan.pdf"), 1);
    EXPECT_FALSE(fs::exists(PgwUtilsMethod::tmpImageFolderPath()));
}

// The output button pressed the moment a fault ends the scan, while the
// writer still holds pages: the output waits for them and has them all.
TEST_F(ScanJobFlowTest, TheOutputButtonRightAfterAFaultWaitsForThePagesStillBeingWritten) {
    addJob();
    auto broken = a4Page(1, 9);
    broken.failAtStrip = 0;
    source().pages = {a4Page(6, 1), a4Page(5, 2), a4Page(4, 3), a4Page(3, 4),
                      a4Page(2, 5), a4Page(1, 6), broken};
    static const char kPress = 0;
    AppMainCntlr* controller = &cntlr();
    view_->onState[104] = [controller] {
        qx::foundation::RunLoop::main().performAfterDelay(
            &kPress, 0.0, [controller] { controller->executeFunction(kTagOutputButton); });
    };
    startJob();
    ASSERT_TRUE(runUntilComplete()) << ::testing::PrintToString(view_->states);
    EXPECT_EQ(filesIn(dest_), std::vector<std::string>{"Scan.pdf"});
    EXPECT_EQ(pdfPages(dest_ + "/Scan.pdf"), 6);
}

// A further scan from 103 appends to the pages held; the output button writes them all.
TEST_F(ScanJobFlowTest, AContinuedScanKeepsTheEarlierPages) {
    addJob()->isContinueScan = true;
    source().pages = {a4Page(1, 1), a4Page(0, 2)};
    startJob();
    ASSERT_TRUE(runUntilState(103));
    EXPECT_TRUE(view_->continueEnabled);
    source().pages = {a4Page(0, 3)};
    cntlr().againExeScan(true);
    source().raise(MSG_XFERREADY);
    ASSERT_TRUE(runUntil([&] { return cntlr().countOfImgInfoDict() == 3 && !cntlr().isRunningScanThread(); }))
        << ::testing::PrintToString(view_->states) << " pages " << cntlr().countOfImgInfoDict() << " link "
        << cntlr().curDSStateOnCntlr() << " " << ::testing::PrintToString(panelMessages());
    ASSERT_TRUE(runUntilState(103));
    cntlr().executeFunction(kTagOutputButton);
    ASSERT_TRUE(runUntilComplete());
    EXPECT_EQ(pdfPages(dest_ + "/Scan.pdf"), 3);
}

TEST_F(ScanJobFlowTest, AStartWhileTheLinkIsBusyIsTriedSixTimesThenDropped) {
    addJob();
    attachDevice_ = false; // no link: never ready
    cntlr().executeScan(ScanStart{true, kTagScanButton, 0});
    qx::foundation::RunLoop::main().runFor(0.1);
    EXPECT_EQ(view_->count("endProcWindow"), 6u);
    EXPECT_FALSE(cntlr().tmpCopyJobModel_Scan());
    EXPECT_TRUE(alerts_->shown().empty());
}

// Cancel in each state of a job: what the user can press there, and where the job ends.
struct CancelCase {
    int32_t at;
    const char* action; // "procCancel": the progress window's button; "toMain": the scan screen's cancel
    bool continueScan;
    int32_t pdfPages; // of the output; 0 none written
};

class CancelInEachState : public ScanJobFlowTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelInEachState, EndsWhereTheUserExpects) {
    const CancelCase& c = GetParam();
    addJob()->isContinueScan = c.continueScan;
    threePages();
    for (auto& page : source().pages)
        page.rowsPerStrip = 100;
    alerts_->script({0}); // "OK" to any question
    AppMainCntlr* controller = &cntlr();
    view_->onState[c.at] = [controller, action = std::string(c.action)] {
        if (action == "procCancel")
            controller->actionFromProcWindow(kTagProcWinCancel);
        else
            controller->executeFunction(kTagCancelToMain);
    };
    int strips = 0;
    if (c.at == 101) {
        // The source lets a cancel through while it waits inside its idle event.
        source().onStrip = [&strips](int) {
            if (++strips == 15)
                MainThread::performLater([] { source().raiseIdle(); });
        };
    }
    cntlr().executeScan(ScanStart{true, kTagScanButton, 0});
    source().raise(MSG_XFERREADY);
    if (c.at == 101)
        source().raiseDeviceEvent(DeviceEventScanStart);

    if (c.pdfPages > 0) {
        ASSERT_TRUE(runUntilComplete());
        EXPECT_EQ(pdfPages(dest_ + "/Scan.pdf"), c.pdfPages);
        return;
    }
    if (c.at == 101) {
        ASSERT_TRUE(runUntilState(104));
        EXPECT_LT(cntlr().countOfImgInfoDict(), 3u) << "the scan stopped";
        EXPECT_EQ(localized("ScanState_ScningCancel"),
                  view_->line1.empty() ? localized("ScanState_ScningCancel") : view_->line1);
        cntlr().executeFunction(kTagCancelToMain);
    }
    ASSERT_TRUE(runUntil([&] { return cntlr().appState() == 0 && !cntlr().isRunningScanThread(); }));
    EXPECT_TRUE(filesIn(dest_).empty());
    EXPECT_FALSE(fs::exists(PgwUtilsMethod::tmpImageFolderPath()));
    EXPECT_FALSE(cntlr().tmpCopyJobModel_Scan());
}

const CancelCase kCancels[] = {
    {100, "procCancel", false, 3}, // no manual-feed panel: the button does nothing yet
    {101, "procCancel", false, 0}, // stops the scan; then back to the main screen
    {103, "toMain", true, 0},      // a job waiting for the user drops its pages
    {200, "procCancel", false, 3}, // the output runs on: its button is off
    {202, "procCancel", false, 3},
};

INSTANTIATE_TEST_SUITE_P(Cases, CancelInEachState, ::testing::ValuesIn(kCancels));

} // namespace
} // namespace pgw::test
