/*
 * Checks the conversion of the previous version's preferences into jobs of the current format.
 * Each test builds an old dictionary with oldPrefs, passes it through run to the shared
 * controller, and turns the resulting list into JobModel objects with jobsOf. importOne shortens
 * this path for tests that look at a single input and output. Besides the result the importer
 * reports a failure flag, and a job can be missing from the result with or without that flag being
 * set.
 */
#include "TestEnvironment.h"

#include "app/foundation/ImportLegacyDataCntlr.h"
#include "app/foundation/InputModel.h"
#include "app/foundation/JobModel.h"
#include "app/foundation/PgwUtilsMethod.h"

using namespace pgw;
using namespace pgw::test;

namespace {

// Holds the builders for old data and the helpers that read the imported result back as models, so
// that the tests compare model fields and not raw keys.
class ImportLegacyDataTest : public FoundationTest {
protected:
    // The controller's blank job: one default input and one default output.
    static std::optional<Dict> blankJob() {
        // The importer receives this as a callback returning a saved job. Both lists need an
        // entry, since the converted settings go into an input and an output, and a template
        // without an input makes the jobs fail.
        JobModel job;
        job.jobInputModel_List.set({std::make_shared<InputModel>()});
        job.jobOutputModel_List.set({std::make_shared<OutputModel>()});
        return saved(job, &JobModel::saveJobModel);
    }

    // The previous version's preferences holding `jobs` under their indexes.
    static Dict oldPrefs(const Dict& jobs, bool withPrefs = true) {
        // The jobs are not nested directly: they are encoded into one data value, which the
        // importer has to decode first. The two switches lie beside it, and leaving them out is
        // enough to set the failure flag.
        Dict d = dictOf({{"MainJobJLMdlKey", Value(*PgwUtilsMethod::encodeDictToData(Value(jobs)))}});
        if (withPrefs) {
            d["PrefsIsPGWResidingKey"] = Value(false);
            d["PrefsIsShowPlugInScanKey"] = Value(true);
        }
        return d;
    }

    static Value oldJob(const char* title, Dict extra = {}) {
        // `extra` is taken by value, so adding the title does not touch the caller's dictionary.
        // The title matters, because a job without one is skipped.
        extra["JLMdlJList_TitleKey"] = Value(title);
        return Value(extra);
    }

    Dict run(const Dict* old, bool* failed) {
        return ImportLegacyDataCntlr::sharedImportLegacyDataCntlr()->importLegacyJobModel(old, blankJob,
                                                                                          failed);
    }

    // The imported jobs as models, as the controller turns them into panels.
    std::vector<std::shared_ptr<JobModel>> jobsOf(const Dict& result) {
        return JobModel::modelListFromDictList(find(&result, ImportLegacyDataCntlr::kImportedJobListKey));
    }

    static std::vector<std::string> titles(const std::vector<std::shared_ptr<JobModel>>& jobs) {
        std::vector<std::string> t;
        for (const auto& j : jobs) {
            t.push_back(j->dispTitle());
        }
        return t;
    }

    // One job with `scan` settings and `function`, imported: its input and output.
    std::pair<std::shared_ptr<InputModel>, std::shared_ptr<OutputModel>> importOne(Dict job) {
        job["JLMdlJList_TitleKey"] = Value("job");
        // Import starts at index 2, so the job under test goes there and the indexes 0 and 1 are
        // filled with empty entries.
        Dict old = oldPrefs(dictOf({{"0", Value(Dict{})}, {"1", Value(Dict{})}, {"2", Value(job)}}));
        // Starts as true, so that the check below also shows that the importer clears the flag on
        // success.
        bool failed = true;
        auto jobs = jobsOf(run(&old, &failed));
        EXPECT_FALSE(failed);
        // The function returns a value, so a fatal ASSERT cannot be used here. It records the
        // failure and hands back default models, which the callers can dereference without a
        // crash.
        if (jobs.size() != 1) {
            ADD_FAILURE() << "no job imported";
            return {std::make_shared<InputModel>(), std::make_shared<OutputModel>()};
        }
        return {jobs[0]->jobInputModel_List.get().at(0), jobs[0]->jobOutputModel_List.get().at(0)};
    }
};

using Titles = std::vector<std::string>;

} // namespace

// Indexes are ordered as numbers: 2, 4, 10, where the order of the key texts would put "10" first.
// "x" is no number, and "03" is not the way 3 is written as an index, so neither is taken.
TEST_F(ImportLegacyDataTest, JobsFromIndexTwoOnInAscendingOrder) {
    Dict jobs = dictOf({{"0", oldJob("zero")},
                        {"1", oldJob("one")},
                        {"2", oldJob("two")},
                        {"10", oldJob("ten")},
                        {"4", oldJob("four")},
                        {"x", oldJob("not an index")},
                        {"03", oldJob("not canonical")}});
    Dict old = oldPrefs(jobs);
    bool failed = true;
    Dict result = run(&old, &failed);
    EXPECT_FALSE(failed);
    // A gap (no "3") does not hide the jobs after it.
    EXPECT_EQ(titles(jobsOf(result)), (Titles{"two", "four", "ten"}));
    // The two application switches are handed on under new keys with their values unchanged.
    EXPECT_EQ(result.at("Imported_IsPGWResidingKey"), Value(false));
    EXPECT_EQ(result.at("Imported_IsShowPlugInScanKey"), Value(true));
}

// One flag variable serves the whole test, so the importer has to write it on each run: it goes
// from true to false for the untitled case and back to true for the missing switches.
TEST_F(ImportLegacyDataTest, WhatSetsTheFailureFlag) {
    bool failed = false;
    Dict two = oldPrefs(dictOf({{"0", oldJob("a")}, {"1", oldJob("b")}}));
    EXPECT_TRUE(jobsOf(run(&two, &failed)).empty());
    EXPECT_TRUE(failed); // nothing importable

    Dict untitled = oldPrefs(dictOf({{"2", Value(Dict{})}, {"3", oldJob("titled")}}));
    EXPECT_EQ(titles(jobsOf(run(&untitled, &failed))), (Titles{"titled"}));
    EXPECT_FALSE(failed); // a skipped index is no failure

    // The job itself can be imported; the two absent switches alone set the flag.
    Dict noPrefs = oldPrefs(dictOf({{"2", oldJob("titled")}}), false);
    run(&noPrefs, &failed);
    EXPECT_TRUE(failed);

    // Without an old dictionary the result has no keys at all.
    EXPECT_TRUE(run(nullptr, &failed).empty());
    EXPECT_TRUE(failed);

    // An archive that does not decode imports nothing, and never throws.
    Dict garbage = dictOf({{"PrefsIsPGWResidingKey", Value(true)},
                           {"PrefsIsShowPlugInScanKey", Value(true)},
                           {"MainJobJLMdlKey", Value(Bytes{'b', 'p', 'l', 'i', 's', 't', '0', '0', 1, 2})}});
    // The data begins like a binary property list but breaks off after the header. Both switches
    // are present, so the flag comes from the archive alone.
    EXPECT_TRUE(jobsOf(run(&garbage, &failed)).empty());
    EXPECT_TRUE(failed);
}

TEST_F(ImportLegacyDataTest, AJobThatCannotBeConvertedIsLeftOutAlone) {
    // The resolution is an array and cannot become a number. Unlike an untitled job, which is
    // skipped silently, this one sets the failure flag, while its neighbours are still imported.
    Dict bad = dictOf(
        {{"JLMdlJList_ScanSettingMdlKey", Value(dictOf({{"ScnMdlScnStResTypeKey", Value(Array{})}}))}});
    Dict old = oldPrefs(dictOf({{"2", oldJob("before")}, {"3", oldJob("bad", bad)}, {"4", oldJob("after")}}));
    bool failed = false;
    EXPECT_EQ(titles(jobsOf(run(&old, &failed))), (Titles{"before", "after"}));
    EXPECT_TRUE(failed);

    // A blank-job block that gives no input fails every job.
    Dict one = oldPrefs(dictOf({{"2", oldJob("x")}}));
    // The template has an output list but no input list, so there is nothing to write the scan
    // settings into.
    auto noInput = [] {
        return std::optional<Dict>(dictOf({{"Job_JobOutputModel_DictListKey", Value(Array{})}}));
    };
    Dict result =
        ImportLegacyDataCntlr::sharedImportLegacyDataCntlr()->importLegacyJobModel(&one, noInput, &failed);
    // When no job could be converted the list key is absent, not present with an empty list.
    EXPECT_FALSE(result.count("Imported_JobModel_DictListKey"));
    EXPECT_TRUE(failed);
}

// Full automatic mode overrides the stored panel settings: colour 3, paper 2, resolution 4 and
// side 1 become 0, skew correction and text direction come out on although stored as off, and the
// driver switch comes out off although stored as on.
TEST_F(ImportLegacyDataTest, PanelLevelScanSettings) {
    Dict fullAuto = dictOf({{"ScnMdlIsFullAutoModeKey", Value(true)},
                            {"ScnMdlScnStColTypeKey", Value(3)},
                            {"ScnMdlScnStPapSizeTypeKey", Value(2)},
                            {"ScnMdlScnStResTypeKey", Value(4)},
                            {"ScnMdlScnStReaderSideTypeKey", Value(1)},
                            {"ScnMdlIsRevisionSlopeKey", Value(false)},
                            {"ScnMdlIsRecCharDirKey", Value(false)},
                            {"ScnMdlIsUseDriverSettingKey", Value(true)}});
    auto [in, out] = importOne(dictOf({{"JLMdlJList_ScanSettingMdlKey", Value(fullAuto)}}));
    EXPECT_EQ(in->scnStColorType, 0);
    EXPECT_EQ(in->scnStPaperSizeType, 0);
    EXPECT_EQ(in->scnStResolutionType, 0);
    EXPECT_EQ(in->scnStReaderSideType, 0);
    EXPECT_EQ(in->scnStSkewType, 1);
    EXPECT_TRUE(in->isRecCharDir);
    EXPECT_FALSE(in->isUseDriverSetting);

    // Without a stored resolution there is nothing to override, and the input keeps 2, the default
    // of a new panel.
    fullAuto.erase("ScnMdlScnStResTypeKey");
    EXPECT_EQ(
        importOne(dictOf({{"JLMdlJList_ScanSettingMdlKey", Value(fullAuto)}})).first->scnStResolutionType, 2);

    // Pairs of old and new colour number. The current format uses 2 and 4 for photo modes, so old
    // 2 becomes 3 and old 3 becomes 5, while 0 and 1 keep their numbers.
    const std::pair<int, int> colours[] = {{2, 3}, {3, 5}, {1, 1}, {0, 0}};
    for (auto [oldType, newType] : colours) {
        Dict scan =
            dictOf({{"ScnMdlScnStColTypeKey", Value(oldType)}, {"ScnMdlIsRevisionSlopeKey", Value(true)}});
        auto input = importOne(dictOf({{"JLMdlJList_ScanSettingMdlKey", Value(scan)}})).first;
        EXPECT_EQ(input->scnStColorType, newType) << oldType;
        EXPECT_EQ(input->scnStSkewType, 1);
    }
}

// Each value uses a different storage type of the table, so the conversions are checked one by
// one. 70000 does not fit 16 bits and becomes 70000 - 65536 = 4464, and 300.5 has an exact
// single-precision form, which allows the plain comparison.
TEST_F(ImportLegacyDataTest, CapabilitySettings) {
    Dict scan = dictOf({{"ScnCCAP_KDI_SKEWDETECTKey", Value(1)},
                        {"ScnCAP_XFERCOUNTKey", Value(70000)}, // cut to 16 bits as the platform does
                        {"ScnICAP_XRESOLUTIONKey", Value(300.5)},
                        {"ScnCCAP_KDIM_GAMMAMETHODKey", Value(7)},
                        {"ScnCCAP_KDI_DESKEWKey", Value(0)},
                        {"ScnICAP_HALFTONESKey", Value(Bytes{'E', 'D'})},
                        {"ScnCCAP_KDIM_BLUECURVE_BackKey", Value(Bytes(256, 9))}});
    auto in = importOne(dictOf({{"JLMdlJList_ScanSettingMdlKey", Value(scan)}})).first;
    EXPECT_EQ(in->ccap_KDI_SKEWDETECT, 1);
    EXPECT_EQ(in->cap_XFERCOUNT, static_cast<int16_t>(70000));
    EXPECT_EQ(in->icap_XRESOLUTION, 300.5f);
    EXPECT_EQ(in->ccap_KDIM_GAMMAMETHOD, 7u);
    EXPECT_EQ(in->ccap_KDI_DESKEW, 0);
    EXPECT_EQ(in->icap_HALFTONES.get(), (Bytes{'E', 'D'}));
    EXPECT_EQ(in->ccap_KDIM_BLUECURVE_Back.get(), Bytes(256, 9));

    // All 91 capabilities have an old key, in the groups of the old format.
    int groups[6] = {};
    // Counts capabilities by field type. The index is the distance from Int32, so this relies on
    // the six capability types following each other in the enumeration from Int32 on. The expected
    // counts add up to 91: 46 + 1 + 17 + 1 + 14 + 12.
    for (const InputField& f : inputFieldTable()) {
        if (f.capability) {
            ++groups[static_cast<int>(f.type) - static_cast<int>(InputFieldType::Int32)];
        }
    }
    EXPECT_EQ(groups[0], 46); // 32-bit signed
    EXPECT_EQ(groups[1], 1);  // 16-bit signed
    EXPECT_EQ(groups[2], 17); // 16-bit unsigned
    EXPECT_EQ(groups[3], 1);  // 32-bit unsigned
    EXPECT_EQ(groups[4], 14); // single-precision real
    EXPECT_EQ(groups[5], 12); // as stored
}

// The digit at the end of a settings key selects a group of settings and is not always the
// function number. Functions 0 and 1 read the groups 0 and 1, but function 3 takes its file name
// from group 2 and function 4 from group 3.
TEST_F(ImportLegacyDataTest, OutputsByFunction) {
    Dict settings = dictOf({{"FncMdlIsPDFAKey1", Value(true)},
                            {"FncMdlIsPDFAKey0", Value(false)},
                            {"FncMdlFileSavePathKey0", Value("/srv/scans")},
                            {"FncMdlFileSavePathKey2", Value("/srv/other")},
                            {"FncMdlSaveTypeKey2", Value(4)},
                            {"FncMdlPartFileNameKey2", Value("Opened")},
                            {"FncMdlPartFileNameKey3", Value("Other")},
                            {"FncMdlStartNumKey0", Value(40)}});
    auto withFunction = [&](int type, Dict extra = {}) {
        extra["JLMdlJList_FunctionTypeKey"] = Value(type);
        extra["JLMdlJList_FuncSettingMdlKey"] = Value(settings);
        return importOne(extra).second;
    };
    auto mail = withFunction(1);
    EXPECT_EQ(mail->pluginID.get(), std::optional<std::string>("AttachToMail.plugin"));
    EXPECT_TRUE(mail->isPDFA);

    auto print = withFunction(2);
    EXPECT_EQ(print->pluginID.get(), std::optional<std::string>("PrintOut.plugin"));
    EXPECT_FALSE(print->isPDFA);

    auto folder = withFunction(0);
    EXPECT_EQ(folder->pluginID.get(), std::optional<std::string>(""));
    EXPECT_EQ(folder->fileSavePath(), "/srv/scans");
    EXPECT_EQ(folder->startNum, 40);

    // Group 2 also holds a folder and a save type of 4. Both are ignored for this function, so the
    // save type stays 0.
    auto open = withFunction(3);
    EXPECT_EQ(open->pluginID.get(), std::optional<std::string>("OpenInApp.plugin"));
    EXPECT_EQ(open->freeFileName.get(), std::optional<std::string>("Opened"));
    EXPECT_NE(open->fileSavePath(), "/srv/other"); // folder settings only for saving to a folder
    EXPECT_EQ(open->saveType, 0);

    // Function 4 takes its plug-in from the job. Without a plug-in ID the output gets the empty
    // ID, as saving to a folder does, but still reads its file name from group 3.
    auto other = withFunction(4);
    EXPECT_EQ(other->pluginID.get(), std::optional<std::string>(""));
    EXPECT_EQ(other->freeFileName.get(), std::optional<std::string>("Other"));
    auto named = withFunction(4, dictOf({{"JLMdlJList_PluginIDKey", Value("Archive.plugin")}}));
    EXPECT_EQ(named->pluginID.get(), std::optional<std::string>("Archive.plugin"));
    // An ID with path parts is not taken as a plug-in name and gives the empty ID.
    auto unsafe = withFunction(4, dictOf({{"JLMdlJList_PluginIDKey", Value("../../evil.plugin")}}));
    EXPECT_EQ(unsafe->pluginID.get(), std::optional<std::string>(""));
}

TEST_F(ImportLegacyDataTest, TheJapaneseDateFormNeedsJapanese) {
    auto dateOf = [&](int type) {
        Dict settings = dictOf({{"FncMdlDateTimeTypeKey0", Value(type)}});
        return importOne(dictOf({{"JLMdlJList_FunctionTypeKey", Value(0)},
                                 {"JLMdlJList_FuncSettingMdlKey", Value(settings)}}))
            .second->dateTimeType;
    };
    // Date form 3 falls back to 0 as long as Japanese is not in use, while form 2 passes unchanged
    // in the same setting.
    EXPECT_EQ(dateOf(3), 0);
    EXPECT_EQ(dateOf(2), 2);
    // The string table and the language preference are both set up only now, after the checks
    // without Japanese; the same old value 3 is then kept.
    writeStringTable("ja", "\"OK\" = \"OK\";");
    useLanguages({"ja"});
    EXPECT_EQ(dateOf(3), 3);
}

TEST_F(ImportLegacyDataTest, JobValues) {
    // Drops the shared controller, so the run below also shows that it can be obtained and used
    // again afterwards.
    ImportLegacyDataCntlr::terminateImportLegacyDataCntlr();
    Dict old =
        oldPrefs(dictOf({{"2", oldJob("Invoices", dictOf({{"JLMdlJList_IsConfirmOutputKey", Value(false)},
                                                          {"JLMdlJList_IsContinueScanKey", Value(false)},
                                                          {"JLMdlJList_ScanBtnStatusKey", Value(8)}}))}}));
    bool failed = true;
    auto jobs = jobsOf(run(&old, &failed));
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0]->dispTitle(), "Invoices");
    EXPECT_FALSE(jobs[0]->isImageProcess);
    EXPECT_FALSE(jobs[0]->isContinueScan);
    EXPECT_EQ(jobs[0]->scanBtnStatus, 8);
    EXPECT_TRUE(jobs[0]->jobOutputModel_List.get().at(0)->isUseFNSetting); // never imported
    // The setter throws for a missing target dictionary and, further down, for an empty value. It
    // does not skip the entry silently.
    EXPECT_THROW(ImportLegacyDataCntlr::setObjectIfContainsKeyOnDict(nullptr, Value(1), "k"),
                 ImportLegacyDataCntlr::Failure);
    Dict d;
    EXPECT_THROW(ImportLegacyDataCntlr::setObjectIfContainsKeyOnDict(&d, Value(), "k"),
                 ImportLegacyDataCntlr::Failure);
}
