/*
 * Checks how AppModel fills its input, output and job lists from the shipped presets, a dictionary
 * or the user defaults, and how it saves and restores them. A null dictionary means the user
 * defaults, while a given one plays the part of a backup. Plug-in files and preset folders have to
 * be in place before initWithAppModelDict is called, because presets are filtered during the load.
 * The last tests cover AppFileVersion, which empties a defaults domain whose stamp is not the
 * current one and writes the new stamp.
 */
#include "TestEnvironment.h"

#include "app/foundation/AppFileVersion.h"
#include "app/foundation/AppModel.h"
#include "app/foundation/Value.h"

using namespace pgw;
using namespace pgw::test;

namespace {

// Writes preset files and builds the small dictionaries that go into them. titles() flattens
// loaded panels to their display titles, so that one comparison checks both which panels survived
// and their order.
class AppModelTest : public FoundationTest {
protected:
    // Presets of the test in a resource folder of its own.
    void usePresets(const Array& inputs, const Array& outputs, const Array& jobs) {
        std::string dir = root_ + "/resources";
        for (auto [name, list] :
             {std::pair{"Preset_InputList", &inputs}, std::pair{"Preset_OutputList", &outputs},
              std::pair{"Preset_JobList", &jobs}}) {
            Bytes b = *EncodePlist(Value(*list), PlistFormat::Xml);
            writeFile(dir + "/presets/" + name + ".plist", std::string(b.begin(), b.end()));
        }
        // Loads made from here on read the three lists just written. An empty array is still
        // written as a plist with no entries, so that list is present but empty.
        editBundle([&](AppBundle& b) { b.resourcePath = dir; });
    }

    static Value output(const char* title, const char* plugin) {
        return Value(dictOf({{"Whole_TitleKey", Value(title)}, {"Output_PluginIDKey", Value(plugin)}}));
    }
    static Value job(const char* title, Array outputs) {
        return Value(
            dictOf({{"Whole_TitleKey", Value(title)}, {"Job_JobOutputModel_DictListKey", Value(outputs)}}));
    }
    template <class Panel>
    static std::vector<std::string> titles(const std::vector<std::shared_ptr<Panel>>& panels) {
        std::vector<std::string> t;
        for (const auto& p : panels) {
            t.push_back(p->dispTitle());
        }
        return t;
    }
};

using Titles = std::vector<std::string>;

} // namespace

TEST_F(AppModelTest, AFirstStartTakesTheShippedPresets) {
    // Has to come before the load: an output whose plug-in is not found at that moment is dropped
    // from the presets.
    installPlugin("AttachToMail.plugin");
    auto app = AppModel::initWithAppModelDict(nullptr);
    auto inputs = app->inputModel_List.get();
    auto outputs = app->outputModel_List.get();
    auto jobs = app->jobModel_List.get();
    ASSERT_FALSE(inputs.empty());
    ASSERT_FALSE(outputs.empty());
    ASSERT_FALSE(jobs.empty());
    // Titles are texts, not keys; the last input and output are selected, no job is.
    EXPECT_EQ(inputs.front()->dispTitle(), "Color");
    EXPECT_TRUE(inputs.back()->isSelected);
    EXPECT_FALSE(inputs.front()->isSelected);
    EXPECT_TRUE(outputs.back()->isSelected);
    for (const auto& j : jobs) {
        EXPECT_FALSE(j->isSelected);
        EXPECT_EQ(j->dispTitle().find("Preset"), std::string::npos) << j->dispTitle();
        EXPECT_EQ(j->jobInputModel_List.get().size(), 1u);
    }
    // Only the mail plug-in is installed: print and open-in-application outputs and their jobs are left out.
    EXPECT_EQ(titles(outputs),
              (Titles{"PDF to Documents", "JPEG to Pictures", "Attach to mail", "PDF to Desktop"}));
    EXPECT_EQ(titles(jobs), (Titles{"Scan to PDF", "Scan to mail", "Scan and review", "Scan photos"}));
}

// An output with an empty plug-in ID needs no plug-in and stays. A job stays if at least one of
// its outputs can run: "only missing" has just PrintOut.plugin and goes, "mixed" also has an
// output with an empty ID and stays, and a job without an outputs key goes too.
TEST_F(AppModelTest, PresetsWithoutTheirPluginsAreLeftOut) {
    usePresets({},
               {output("print", "PrintOut.plugin"), output("folder", ""), output("other", "Missing.plugin")},
               {job("only missing", {output("a", "PrintOut.plugin")}),
                job("mixed", {output("b", "PrintOut.plugin"), output("c", "")}),
                Value(dictOf({{"Whole_TitleKey", Value("no outputs key")}}))});
    auto app = AppModel::initWithAppModelDict(nullptr);
    EXPECT_EQ(titles(app->outputModel_List.get()), (Titles{"folder"}));
    auto jobs = app->jobModel_List.get();
    ASSERT_EQ(titles(jobs), (Titles{"mixed"}));
    // The job keeps its whole output list, the missing plug-in's output included.
    EXPECT_EQ(jobs[0]->jobOutputModel_List.get().size(), 2u);

    // The filter runs anew at each load, so "print" appears as soon as its plug-in exists, in its
    // preset position ahead of "folder".
    installPlugin("PrintOut.plugin");
    EXPECT_EQ(titles(AppModel::initWithAppModelDict(nullptr)->outputModel_List.get()),
              (Titles{"print", "folder"}));
}

// Three stored states are told apart: a list with a missing plug-in is kept as it is, an empty
// list stays empty and is not refilled from the presets, and a value of another kind is treated as
// absent.
TEST_F(AppModelTest, StoredListsAreTakenUnfiltered) {
    Dict stored = dictOf({{"App_OutputModel_DictListKey", Value(Array{output("gone", "Missing.plugin")})},
                          {"App_InputModel_DictListKey", Value(Array{})},
                          {"App_JobModel_DictListKey", Value("not a list")}});
    auto app = AppModel::initWithAppModelDict(&stored);
    ASSERT_EQ(app->outputModel_List.get().size(), 1u);
    EXPECT_EQ(app->outputModel_List.get()[0]->pluginID.get(), std::optional<std::string>("Missing.plugin"));
    EXPECT_TRUE(app->inputModel_List.get().empty());
    // A stored value that is no list counts as never stored: the presets fill in,
    // unselected when they are loaded from a dictionary (a backup).
    EXPECT_FALSE(app->jobModel_List.get().empty());
    for (const auto& j : app->jobModel_List.get()) {
        EXPECT_FALSE(j->isSelected);
    }
}

TEST_F(AppModelTest, SavesAndLoadsThroughTheUserDefaults) {
    auto app = AppModel::initWithAppModelDict(nullptr);
    app->mainTopDispType = 2;
    app->job_PanelSizeType = 0;
    // The shipped inputs are at least two, since the first is unselected and the last selected. A
    // count of 1 after reloading therefore shows that the stored list was used and not the
    // presets.
    app->inputModel_List.set({app->inputModel_List.get().front()});
    app->saveAppModel(nullptr);
    // The values must reach the disk before the shared defaults object is reset, so that the
    // second load has to find them in the file.
    ASSERT_TRUE(defaults()->synchronize());
    UserDefaults::resetStandard();
    auto back = AppModel::initWithAppModelDict(nullptr);
    EXPECT_EQ(back->mainTopDispType, 2);
    EXPECT_EQ(back->job_PanelSizeType, 0);
    EXPECT_EQ(back->inputModel_List.get().size(), 1u);
    EXPECT_EQ(back->outputModel_List.get().size(), app->outputModel_List.get().size());
}

// Each stored entry is a dictionary with one key, the identifier, holding the flag. The loaded
// plug-in object is not stored, and PrintOut.plugin, which has no flag, is left out altogether.
TEST_F(AppModelTest, ThePluginListIsStoredReducedToTheFlags) {
    struct Plugin : LoadedPlugin {};
    AppModel app;
    app.pluginInfoList.set(std::vector<PluginInfo>{{"AttachToMail.plugin", false, std::make_shared<Plugin>()},
                                                   {"PrintOut.plugin", std::nullopt, nullptr}});
    Dict d;
    app.saveAppModel(&d);
    Value expected(Array{
        Value(dictOf({{"AttachToMail.plugin", Value(dictOf({{"Plugin_IsValid_Key", Value(false)}}))}}))});
    EXPECT_EQ(d.at("App_pluginInfoListKey"), expected);

    // Entries of another shape do not load.
    Dict stored = dictOf({{"App_pluginInfoListKey",
                           Value(Array{expected.array()->front(), Value("x"),
                                       Value(dictOf({{"a", Value(Dict{})}, {"b", Value(Dict{})}}))})}});
    // Of the three entries the first loads; the string is no dictionary, and the dictionary with
    // two keys does not name a single plug-in.
    auto loaded = AppModel::initWithAppModelDict(&stored)->pluginInfoList.get();
    ASSERT_EQ(loaded->size(), 1u);
    EXPECT_EQ(loaded->front().identifier, "AttachToMail.plugin");
    EXPECT_EQ(loaded->front().isValid, false);
}

// The running list keeps its entries and their loaded objects, and takes over flags by identifier.
// AttachToMail goes from true to false but keeps its object, and Other.plugin, known to the backup
// alone, is not added, so the size stays 3.
TEST_F(AppModelTest, ARestoreTakesListsAndTheFlagsOfPluginsBothKnow) {
    AppModel running, backup;
    struct Plugin : LoadedPlugin {};
    auto mail = std::make_shared<Plugin>();
    running.pluginInfoList.set(std::vector<PluginInfo>{{"AttachToMail.plugin", true, mail},
                                                       {"PrintOut.plugin", false, nullptr},
                                                       {"OpenInApp.plugin", false, nullptr}});
    backup.pluginInfoList.set(std::vector<PluginInfo>{{"AttachToMail.plugin", false, nullptr},
                                                      {"PrintOut.plugin", std::nullopt, nullptr},
                                                      {"Other.plugin", true, nullptr}});
    auto job = std::make_shared<JobModel>();
    backup.jobModel_List.set({job});
    backup.output_PanelSizeType = 2;
    AppModel::loadDataByRestore(&backup, &running);
    EXPECT_EQ(running.jobModel_List.get().at(0), job); // the same panels, not copies
    EXPECT_EQ(running.output_PanelSizeType, 2);
    auto plugins = *running.pluginInfoList.get();
    ASSERT_EQ(plugins.size(), 3u);
    EXPECT_EQ(plugins[0].isValid, false);
    EXPECT_EQ(plugins[0].object, mail);
    EXPECT_EQ(plugins[1].isValid, true);  // named without a flag: enabled
    EXPECT_EQ(plugins[2].isValid, false); // not in the backup: unchanged
    // A null backup has to be accepted; reaching the end of the test is the check.
    AppModel::loadDataByRestore(nullptr, &running);
}

// Stamp 3 differs from the current 4, so checkAndStamp returns true and the domain holds nothing
// but the new stamp. Once the stamp matches, it returns false and leaves other keys alone.
TEST_F(AppModelTest, AStampOfAnotherVersionEmptiesTheDomainAndStampsItAtOnce) {
    auto d = defaults();
    d->setObject("FileVerKey", Value(3));
    d->setObject("Plugins", Value(Bytes{1}));
    d->setObject("IsShowedImportWinKey", Value(true));
    ASSERT_TRUE(d->synchronize());
    EXPECT_TRUE(AppFileVersion::checkAndStamp(*d));
    EXPECT_EQ(d->dictionaryRepresentation(), dictOf({{"FileVerKey", Value(4)}}));
    // The stamp is on disk already: an abnormal end now does not wipe again at the next start.
    UserDefaults::resetStandard();
    // A second object on the same domain and folder reads the file itself, which shows that the
    // stamp was written without a call to synchronize here.
    EXPECT_EQ(UserDefaults("test.pagewick", configDir_).object("FileVerKey"), Value(4));
    defaults()->setObject("IsShowedImportWinKey", Value(true));
    EXPECT_FALSE(AppFileVersion::checkAndStamp(*defaults()));
    EXPECT_TRUE(defaults()->object("IsShowedImportWinKey"));
}

// A domain without a stamp counts as different. The second call returns false and leaves the stamp
// at 1, although 1 is not the current version, because the check has already run.
TEST_F(AppModelTest, AFirstStartIsStampedAndTheCheckRunsOncePerProcess) {
    EXPECT_TRUE(AppFileVersion::checkAppPlistIfDiffRemove());
    EXPECT_EQ(defaults()->object("FileVerKey"), Value(4));
    defaults()->setObject("FileVerKey", Value(1));
    EXPECT_FALSE(AppFileVersion::checkAppPlistIfDiffRemove());
    EXPECT_EQ(defaults()->object("FileVerKey"), Value(1));
}

TEST_F(AppModelTest, VersionStampsOfDictionaries) {
    Dict d;
    // 0 means "no stamp", for an empty dictionary as well as for a null one.
    EXPECT_EQ(AppFileVersion::loadFileVersionFromFile(&d), 0u);
    EXPECT_EQ(AppFileVersion::loadFileVersionFromFile(nullptr), 0u);
    AppFileVersion::saveFileVersionToFile(d);
    EXPECT_EQ(AppFileVersion::loadFileVersionFromFile(&d), 4u);
}
