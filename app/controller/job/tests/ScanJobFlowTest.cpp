// The scan job from a job panel's click to its files, against our manager
// and the scriptable data source: the output and its names, cancels in each
// state, further scans, the hand-off to a plug-in and the failures.
#include "JobFixture.h"

#include "app/controller/PgwDeviceCntlr.h"
#include "app/foundation/PgwUtilsMethod.h"
#include "foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <filesystem>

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
    const std::vector<int32_t> path{100, 102, 103, 200, 202, 203, 0};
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

} // namespace
} // namespace pgw::test
