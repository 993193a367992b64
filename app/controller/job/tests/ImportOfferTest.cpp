// The one-time offer to import the previous version's jobs.
#include "JobFixture.h"

#include "app/foundation/PgwUtilsMethod.h"

#include <gtest/gtest.h>

namespace pgw::test {
namespace {

class ImportOfferTest : public JobTest {
protected:
    void SetUp() override {
        JobTest::SetUp();
        attachDevice_ = false;
    }
    // The previous version's preferences with one job; without the two
    // preference keys the importer reports an error after converting the job.
    static Dict legacy(bool withPrefs) {
        Dict jobs{{"0", Value(Dict{})},
                  {"1", Value(Dict{})},
                  {"2", Value(Dict{{"JLMdlJList_TitleKey", Value("old")}})}};
        Dict d{{"MainJobJLMdlKey", Value(*PgwUtilsMethod::encodeDictToData(Value(jobs)))}};
        if (withPrefs) {
            d["PrefsIsPGWResidingKey"] = Value(false);
            d["PrefsIsShowPlugInScanKey"] = Value(true);
        }
        return d;
    }
    bool offered() const {
        auto v = defaults()->object("IsShowedImportWinKey");
        return v && v->boolean() && *v->boolean();
    }
};

TEST_F(ImportOfferTest, AnswersDecideWhetherTheOfferComesAgain) {
    struct Case {
        int button; // 0 YES, 1 Cancel, 2 NO
        bool stored;
        size_t jobs;
    };
    for (const Case& c : {Case{1, false, 1}, Case{2, true, 1}, Case{0, true, 2}}) {
        defaults()->setObject("IsShowedImportWinKey", Value(false));
        model_->jobModel_List.set({});
        addJob();
        PrefsModel prefs;
        alerts_->script({c.button});
        cntlr().checkImportLegacyData(legacy(true), &prefs);
        EXPECT_EQ(offered(), c.stored) << c.button;
        EXPECT_EQ(model_->jobModel_List.get().size(), c.jobs) << c.button;
        if (c.button == 0) {
            EXPECT_FALSE(prefs.isPGWResiding);
            EXPECT_TRUE(prefs.isShowPlugInScan);
        }
    }
}

// F16: an importer error after jobs were appended still ends the offer, so
// the same jobs are never imported twice.
TEST_F(ImportOfferTest, AnImportErrorAfterAppendedJobsEndsTheOffer) {
    addJob();
    alerts_->script({0});
    cntlr().checkImportLegacyData(legacy(false), nullptr);
    EXPECT_EQ(model_->jobModel_List.get().size(), 2u);
    EXPECT_EQ(panelMessages().back(), localized("Err_ImportedFailed"));
    EXPECT_TRUE(offered());
    const size_t panels = alerts_->shown().size();
    cntlr().checkImportLegacyData(legacy(false), nullptr);
    EXPECT_EQ(alerts_->shown().size(), panels) << "not offered again";
}

} // namespace
} // namespace pgw::test
