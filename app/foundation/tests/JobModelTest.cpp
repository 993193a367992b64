/*
 * Checks that a JobModel survives being saved to a dictionary and loaded again, and that copying
 * one gives independent panels. Each test fills a job, turns it into a Dict through the fixture's
 * helper or duplicates it with copy(), then compares fields. Two kinds of state are kept apart:
 * what is stored, such as the tab type and panel lists, and what is dropped, such as the
 * selection.
 */
#include "TestEnvironment.h"

#include "app/foundation/JobModel.h"

using namespace pgw;
using namespace pgw::test;

namespace {

class JobModelTest : public FoundationTest {
protected:
    // The call is qualified with test:: because the plain name would find this one-argument member
    // first and fail to compile.
    static Dict saved(const JobModel& m) { return test::saved(m, &JobModel::saveJobModel); }
};

} // namespace

TEST_F(JobModelTest, MissingOrMalformedListsLoadEmpty) {
    Dict noLists;
    auto a = JobModel::initWithJobModelDict(&noLists);
    EXPECT_TRUE(a->jobInputModel_List.get().empty());
    // A string stands where a list is expected; loading must treat it like a missing key.
    Dict stringList = dictOf({{"Job_JobInputModel_DictListKey", Value("x")}});
    EXPECT_TRUE(JobModel::initWithJobModelDict(&stringList)->jobInputModel_List.get().empty());
}

TEST_F(JobModelTest, ASavedJobHoldsItsKeysAndNoSelection) {
    JobModel job;
    job.isSelected = true;
    job.jobTabType = 3;
    Dict d = saved(job);
    EXPECT_EQ(d.at("Job_JobOutputModel_DictListKey"), Value(Array{}));
    EXPECT_EQ(d.at("Job_ScanBtnStatusKey"), Value(-1));
    EXPECT_EQ(d.size(), 5u + 5u); // the "Whole_" keys, two lists, three values
    for (const auto& [key, value] : d) {
        EXPECT_TRUE(key.starts_with("Whole_") || key.starts_with("Job_")) << key;
    }
    // The source job was selected, so false here shows that the flag was lost in saving.
    EXPECT_FALSE(JobModel::initWithJobModelDict(&d)->isSelected);
}

TEST_F(JobModelTest, ListsOfPanelsRoundTrip) {
    JobModel job;
    auto in = std::make_shared<InputModel>();
    in->scnStResolutionType = 4;
    auto out1 = std::make_shared<OutputModel>(), out2 = std::make_shared<OutputModel>();
    out1->fileFormatType = 1;
    out2->fileFormatType = 3;
    job.jobInputModel_List.set({in});
    job.jobOutputModel_List.set({out1, out2});
    job.isContinueScan = false;
    job.scanBtnStatus = 4;
    Dict d = saved(job);
    auto back = JobModel::initWithJobModelDict(&d);
    ASSERT_EQ(back->jobOutputModel_List.get().size(), 2u);
    EXPECT_EQ(back->jobOutputModel_List.get()[1]->fileFormatType, 3);
    EXPECT_EQ(back->jobInputModel_List.get()[0]->scnStResolutionType, 4);
    EXPECT_FALSE(back->isContinueScan);
    EXPECT_EQ(back->scanBtnStatus, 4);
    // Saving the loaded job again compares every stored key, including those not checked one by
    // one above.
    EXPECT_EQ(saved(*back), d);
}

TEST_F(JobModelTest, ACopySharesNoPanelAndHasNoButton) {
    JobModel job;
    job.jobTabType = 2;
    job.outputIndex = 1;
    job.scanBtnStatus = 4;
    job.isImageProcess = false;
    auto out = std::make_shared<OutputModel>();
    job.jobInputModel_List.set({std::make_shared<InputModel>()});
    job.jobOutputModel_List.set({out});
    job.job_WholeModel.get()->panelUseCount = 5;

    auto c = job.copy();
    EXPECT_EQ(c->scanBtnStatus, -1);
    EXPECT_EQ(c->jobTabType, 2);
    EXPECT_EQ(c->outputIndex, 1);
    EXPECT_FALSE(c->isImageProcess);
    EXPECT_EQ(c->wholeModel()->panelUseCount, 0);
    EXPECT_EQ(c->userInfoList.get(), std::vector<PanelOrigin>{});
    auto copiedOut = c->jobOutputModel_List.get().at(0);
    EXPECT_NE(copiedOut, out);
    copiedOut->fileFormatType = 2;
    // Changing the copied panel must leave the source at 0, so the panel itself was duplicated,
    // not just the list holding it.
    EXPECT_EQ(out->fileFormatType, 0);
    EXPECT_NE(c->jobInputModel_List.get().at(0), job.jobInputModel_List.get().at(0));

    job.userInfoList.set(std::vector<PanelOrigin>{{0, {1, 2}}, {1, {0}}});
    EXPECT_EQ(job.copy()->userInfoList.get(), job.userInfoList.get());
}
