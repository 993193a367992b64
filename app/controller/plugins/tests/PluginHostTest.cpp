/*
 * Runs the host against real bundles written into a temporary plug-ins folder. makeBundle lays out
 * a bundle with its Info.plist, module and script, startHost loads the folder into a new host, and
 * the tests then compare the host's answers with three records: the menu calls in RecordingMenus,
 * the log lines, and the calls.log found in a bundle's folder. Bundles have to exist before
 * startHost, because the folder is read there. Tests that follow saved flags or changed outputs
 * pass in their own model and look at it afterwards.
 */
#include "app/controller/plugins/PluginHost.h"

#include "app/foundation/PgwUtilsMethod.h"
#include "app/foundation/Value.h"
#include "app/foundation/tests/TestEnvironment.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace pgw {
namespace {

// Every call the host makes on the windows' menus, as text.
class RecordingMenus final : public PluginMenus {
public:
    // Records the number of IDs and not the IDs, so expectations stay short; their order is
    // checked through pluginIDList instead.
    void remakeOutputTypeMenu(const std::vector<std::string>& ids) override {
        calls.push_back("outputTypeMenu " + std::to_string(ids.size()));
    }
    void setOutputTypeItemEnabled(int32_t index, bool enabled) override {
        calls.push_back("outputType " + std::to_string(index) + (enabled ? " on" : " off"));
    }
    void addFileFormatMenu(const std::string& id) override { calls.push_back("formatMenu " + id); }
    void setOutputPanelMenuItemsEnabled(const std::string& title, bool enabled) override {
        calls.push_back("outputPanel " + title + (enabled ? " on" : " off"));
    }
    void setJobPanelMenuItemsEnabled(const std::vector<std::string>& titles, bool enabled) override {
        calls.push_back("jobPanel " + std::to_string(titles.size()) + (enabled ? " on" : " off"));
    }
    void reloadPanels() override { calls.push_back("reload"); }
    std::vector<std::string> calls;
};

// What makeBundle writes. The defaults describe a bundle that loads, and the helpers change one
// field, so a refusal can be put down to that field. The module name goes into Info.plist and also
// names the copied file.
struct BundleSetup {
    std::string module = TEST_PLUGIN_CURRENT;
    std::string script;
    int64_t infoVersion = plugin::kInterfaceVersion;
    std::string moduleName = "plugin.so";

    static BundleSetup withModule(std::string m) {
        BundleSetup s;
        s.module = std::move(m);
        return s;
    }
    static BundleSetup withScript(std::string t) {
        BundleSetup s;
        s.script = std::move(t);
        return s;
    }
    static BundleSetup withInfoVersion(int64_t v) {
        BundleSetup s;
        s.infoVersion = v;
        return s;
    }
    static BundleSetup withModuleName(std::string n) {
        BundleSetup s;
        s.moduleName = std::move(n);
        return s;
    }
};

// Owns the plug-ins folder, the model, the host and the records of one test. The host's callbacks
// capture the fixture, so they read runningJob_ at the moment they are asked and add to log_
// across several starts.
class PluginHostTest : public test::FoundationTest {
public:
    std::string pluginsDir() const { return root_ + "/plugins"; }
    std::string bundle(const std::string& name) const { return pluginsDir() + "/" + name; }

    void makeBundle(const std::string& name, const BundleSetup& setup = {}) {
        const std::string dir = bundle(name);
        fs::create_directories(dir);
        Dict info{{"PluginInterfaceVersion", Value(setup.infoVersion)},
                  {"PluginModule", Value(setup.moduleName)},
                  {"CFBundleShortVersionString", Value("1.0")}};
        auto xml = EncodePlist(Value(info), PlistFormat::Xml);
        writeFile(dir + "/Info.plist", std::string(xml->begin(), xml->end()));
        writeFile(dir + "/script.txt", setup.script);
        // An empty module path leaves Info.plist naming a file that is not there. Tests use this
        // to put something else in its place.
        if (!setup.module.empty()) {
            // Overwriting is needed when the module name leads into another bundle's folder, where
            // a module lies already.
            fs::copy_file(setup.module, dir + "/" + setup.moduleName, fs::copy_options::overwrite_existing);
        }
    }
    std::string calls(const std::string& name) const { return readFile(bundle(name) + "/calls.log"); }

    void startHost(std::shared_ptr<AppModel> model = nullptr) {
        model_ = model ? model : std::make_shared<AppModel>();
        // The old host goes before the new one loads. Its destructor drops the plug-in objects but
        // leaves the flags in its model, so a restart on the same model begins with flags alone.
        host_.reset();
        menus_ = std::make_shared<RecordingMenus>();
        PluginHost::Options o;
        o.menus = menus_;
        o.runningJobCopy = [this] { return runningJob_; };
        o.log = [this](const std::string& line) { log_.push_back(line); };
        host_ = std::make_unique<PluginHost>(model_, o);
        host_->setupPluginInfoList();
    }

protected:
    void TearDown() override {
        // The host goes first, while the model and the bundle folders that its plug-ins work with
        // still exist.
        host_.reset();
        model_.reset();
        test::FoundationTest::TearDown();
    }

    // The setting ID defaults to empty, not absent, which createIDInPluginWithOutputModelList
    // treats alike.
    static std::shared_ptr<OutputModel> outputFor(const std::string& pluginID, const std::string& guid = "") {
        auto o = std::make_shared<OutputModel>();
        o->pluginID.set(pluginID);
        o->pluginGUID.set(guid);
        return o;
    }

    std::shared_ptr<AppModel> model_;
    std::shared_ptr<RecordingMenus> menus_;
    std::unique_ptr<PluginHost> host_;
    std::shared_ptr<JobModel> runningJob_;
    std::vector<std::string> log_;
};

TEST_F(PluginHostTest, LoadsEveryBundleByNameConnectsItAndKeepsStoredFlags) {
    makeBundle("Beta.plugin");
    makeBundle("Alpha.plugin");
    makeBundle("Gone.plugin");
    // A folder with another extension is not a plug-in: it gives no entry and no log line either,
    // as the empty log at the end shows.
    fs::create_directories(bundle("NotAPlugin.bundle"));
    auto model = std::make_shared<AppModel>();
    // Beta was switched off earlier, and Old is known but no longer installed. Alpha is missing
    // from the list, so it counts as new.
    model->pluginInfoList.set(
        std::vector<PluginInfo>{{"Beta.plugin", false, nullptr}, {"Old.plugin", true, nullptr}});
    // Removed before the start, so the host does not meet it at all.
    fs::remove_all(bundle("Gone.plugin"));
    startHost(model);

    // Beta was created first, so this order comes from the sorting by name.
    EXPECT_THAT(host_->pluginIDList(), ElementsAre("Alpha.plugin", "Beta.plugin"));
    EXPECT_EQ(calls("Alpha.plugin"), "create\nconnect\n");
    EXPECT_EQ(host_->pluginSubInfoWithPluginID("Alpha.plugin")->isValid, true); // first seen
    EXPECT_EQ(host_->pluginSubInfoWithPluginID("Beta.plugin")->isValid, false); // stored off
    EXPECT_FALSE(host_->pluginSubInfoWithPluginID("Old.plugin"));

    Dict saved;
    model->saveAppModel(&saved);
    const Array* stored = find(&saved, "App_pluginInfoListKey")->array();
    ASSERT_EQ(stored->size(), 2u); // the removed plug-in's flag is not written again
    EXPECT_TRUE(log_.empty());
}

TEST_F(PluginHostTest, NothingLoadsWithoutAListAndAnEmptyFolderGivesAnEmptyList) {
    makeBundle("Alpha.plugin");
    auto model = std::make_shared<AppModel>();
    // Absent, unlike the list a new AppModel brings; with this the host must not even open the
    // bundle, so no calls.log appears.
    model->pluginInfoList.set(std::nullopt);
    startHost(model);
    EXPECT_EQ(host_->countOfPluginInfoList(), 0);
    EXPECT_FALSE(fs::exists(bundle("Alpha.plugin") + "/calls.log"));

    fs::remove_all(bundle("Alpha.plugin"));
    auto folderOutput = outputFor("");
    auto pluginOutput = outputFor("Alpha.plugin", "guid");
    // Second half: the list exists but the folder is empty. The output that names Alpha loses its
    // plug-in and keeps its setting ID, and the menus are still remade and the panels reloaded
    // once.
    model = std::make_shared<AppModel>();
    model->outputModel_List.set({folderOutput, pluginOutput});
    startHost(model);
    host_->checkPluginAndSetup();
    EXPECT_EQ(host_->countOfPluginInfoList(), 0);
    EXPECT_EQ(pluginOutput->pluginID.get(), ""); // saves to a folder now
    EXPECT_EQ(pluginOutput->pluginGUID.get(), "guid");
    EXPECT_THAT(menus_->calls, ElementsAre("outputTypeMenu 0", "reload"));
}

// Bundles the host must skip before running any of their code, with a log
// line; a good bundle beside them still loads.
TEST_F(PluginHostTest, RefusesForeignOutdatedAndUnsafeBundles) {
    // The bundles all lie in one folder and are met by a single start. The function builds the
    // bundle under the given name, and the text must appear in that bundle's log line.
    struct Case {
        const char* name;
        std::function<void(PluginHostTest&, const std::string&)> make;
        const char* why;
    };
    const std::vector<Case> cases = {
        {"Old.plugin",
         [](PluginHostTest& t, const std::string& n) {
             // Info.plist names the current interface here, so the mismatch shows only when the
             // module is asked. The refusal comes after loading but before an object is made,
             // hence no calls.log below.
             t.makeBundle(n, BundleSetup::withModule(TEST_PLUGIN_OLD));
         },
         "module speaks interface version"},
        {"OldInfo.plugin",
         [](PluginHostTest& t, const std::string& n) { t.makeBundle(n, BundleSetup::withInfoVersion(0)); },
         "built for interface version 0"},
        {"Foreign.plugin",
         [](PluginHostTest& t, const std::string& n) {
             t.makeBundle(n, BundleSetup::withModule(TEST_PLUGIN_FOREIGN));
         },
         "no plug-in entry points"},
        {"NoModule.plugin",
         [](PluginHostTest& t, const std::string& n) { t.makeBundle(n, BundleSetup::withModule("")); },
         "module plugin.so"},
        {"Escape.plugin",
         [](PluginHostTest& t, const std::string& n) {
             // The path leads out of the bundle to Alpha's module. makeBundle copies to the same
             // path and so rewrites Alpha's file with the same module, which works because Alpha
             // is made before these cases run.
             t.makeBundle(n, BundleSetup::withModuleName("../Alpha.plugin/plugin.so"));
         },
         "names no module"},
        {"NoInfo.plugin",
         [](PluginHostTest& t, const std::string& n) {
             t.makeBundle(n);
             fs::remove(t.bundle(n) + "/Info.plist");
         },
         "Info.plist"},
        {"OpenBundle.plugin",
         [](PluginHostTest& t, const std::string& n) {
             // The mode changes after the files are written. 0777 is open to the group as well,
             // yet the expected reason is anybody, so that test has to come before the one for the
             // group.
             t.makeBundle(n);
             ::chmod(t.bundle(n).c_str(), 0777);
         },
         "bundle writable by anybody"},
        {"OpenModule.plugin",
         [](PluginHostTest& t, const std::string& n) {
             t.makeBundle(n);
             ::chmod((t.bundle(n) + "/plugin.so").c_str(), 0777);
         },
         "module writable by anybody"},
        {"GroupBundle.plugin",
         [](PluginHostTest& t, const std::string& n) {
             t.makeBundle(n);
             ::chmod(t.bundle(n).c_str(), 0775);
         },
         "bundle writable by its group"},
        {"GroupInfo.plugin",
         [](PluginHostTest& t, const std::string& n) {
             t.makeBundle(n);
             ::chmod((t.bundle(n) + "/Info.plist").c_str(), 0664);
         },
         "Info.plist writable by its group"},
        {"GroupModule.plugin",
         [](PluginHostTest& t, const std::string& n) {
             t.makeBundle(n);
             ::chmod((t.bundle(n) + "/plugin.so").c_str(), 0775);
         },
         "module writable by its group"},
        {"NotElf.plugin",
         [](PluginHostTest& t, const std::string& n) {
             // Built without a module so that a text file can take its name. Its first bytes are
             // not the ELF signature.
             t.makeBundle(n, BundleSetup::withModule(""));
             std::ofstream(t.bundle(n) + "/plugin.so") << "#!/bin/sh\n";
         },
         "module is not an ELF module"},
        {"Truncated.plugin",
         [](PluginHostTest& t, const std::string& n) {
             t.makeBundle(n);
             // An ELF header gives the offset of the section table, which linkers usually put near
             // the end of the file. Cut to 4096 bytes, the header is intact but its offset points
             // past the end.
             fs::resize_file(t.bundle(n) + "/plugin.so", 4096);
         },
         "module has a section table outside the file"},
        {"LinkedModule.plugin",
         [](PluginHostTest& t, const std::string& n) {
             t.makeBundle(n, BundleSetup::withModule(""));
             // The target is the module that loads elsewhere in these tests, so the link itself is
             // the reason for the refusal.
             fs::create_symlink(TEST_PLUGIN_CURRENT, t.bundle(n) + "/plugin.so");
         },
         "module plugin.so"},
        {"Linked.plugin",
         [](PluginHostTest& t, const std::string& n) {
             // The real bundle has a name without the plug-in extension, so it is met only through
             // the link. Looking for calls.log through that link also shows that the module behind
             // it did not run.
             t.makeBundle("Elsewhere");
             fs::create_directory_symlink(t.bundle("Elsewhere"), t.bundle(n));
         },
         "bundle a symbolic link"},
    };
    // Made before the cases because Escape.plugin writes into its folder. It is also the good
    // bundle that must load beside the refused ones.
    makeBundle("Alpha.plugin");
    for (const Case& c : cases) {
        c.make(*this, c.name);
    }
    // The foreign module's initialiser would leave this file.
    const std::string mark = root_ + "/initialised";
    ::setenv("PGW_TEST_PLUGIN_MARK", mark.c_str(), 1);
    // The variable is set just for this start, so the module's initialiser has a place to leave
    // its mark and other tests are not affected.
    startHost();
    ::unsetenv("PGW_TEST_PLUGIN_MARK");
    // A module's initialisers run as soon as it is opened with dlopen, so no mark means the
    // missing entry points were found without opening it.
    EXPECT_FALSE(fs::exists(mark)) << "a refused module's initialiser ran";
    EXPECT_THAT(host_->pluginIDList(), ElementsAre("Alpha.plugin"));
    for (const Case& c : cases) {
        // Searching for the name together with the word skipped keeps Old.plugin from matching the
        // line of OldInfo.plugin.
        const auto hit = std::find_if(log_.begin(), log_.end(), [&](const std::string& l) {
            return l.find(std::string("plug-in ") + c.name + " skipped") != std::string::npos;
        });
        // An assertion, because the next line reads through the iterator.
        ASSERT_NE(hit, log_.end()) << c.name;
        EXPECT_THAT(*hit, HasSubstr(c.why)) << c.name;
        EXPECT_FALSE(fs::exists(bundle(c.name) + "/calls.log")) << c.name << " ran";
    }
}

// Whoever can write to the plug-ins folder can swap bundles in it, and whoever can write to the
// folder above can swap the plug-ins folder itself. Either case refuses the bundle although its
// own modes are in order.
TEST_F(PluginHostTest, RefusesAPluginsFolderThatOthersCanWriteOrReplace) {
    struct Case {
        std::string folder;
        mode_t mode;
        const char* why;
    };
    // root_ is the install prefix; the plug-ins folder lies right under it.
    const Case cases[] = {
        {pluginsDir(), 0777, "plug-ins folder writable by anybody"},
        {pluginsDir(), 0775, "plug-ins folder writable by its group"},
        {root_, 0775, "folder above the plug-ins"},
    };
    makeBundle("Alpha.plugin");
    for (const Case& c : cases) {
        ::chmod(c.folder.c_str(), c.mode);
        // The log keeps growing over several starts, and the count below is for this one.
        log_.clear();
        startHost();
        ::chmod(c.folder.c_str(), 0755);
        EXPECT_EQ(host_->countOfPluginInfoList(), 0) << c.why;
        // The folder holds a single bundle, and the refusal is reported per bundle, so one line is
        // expected.
        ASSERT_EQ(log_.size(), 1u) << c.why;
        EXPECT_THAT(log_[0], HasSubstr(c.why));
    }
    startHost();
    EXPECT_EQ(host_->countOfPluginInfoList(), 1) << "the same folder, safe again";
}

TEST_F(PluginHostTest, LookupsOutsideTheListAnswerNothing) {
    // Sorted by name, Alpha is 0 and Throws is 1, which makes 2 the first index outside the list.
    makeBundle("Alpha.plugin", BundleSetup::withScript("title Mail\nname Attach\n"));
    makeBundle("Throws.plugin", BundleSetup::withScript("throw title\n"));
    startHost();
    EXPECT_EQ(host_->pluginIDAtIndex(0), "Alpha.plugin");
    EXPECT_FALSE(host_->pluginIDAtIndex(-1));
    EXPECT_FALSE(host_->pluginIDAtIndex(2));
    EXPECT_EQ(host_->pluginObjectAtIndex(2), nullptr);
    EXPECT_NE(host_->pluginObjectAtIndex(1), nullptr);
    EXPECT_EQ(host_->indexOfPluginInfoListByPluginID(std::nullopt), -1);
    EXPECT_EQ(host_->indexOfPluginInfoListByPluginID("Missing.plugin"), -1);
    EXPECT_EQ(host_->pluginObjectByID("Missing.plugin"), nullptr);

    EXPECT_EQ(host_->valueForPluginIDWithType("Alpha.plugin", kPluginValueTitle), Value("Mail"));
    EXPECT_EQ(host_->valueForPluginIDWithType("Alpha.plugin", kPluginValueName), Value("Attach"));
    // The script gives no description, and that is none rather than an empty text. A flag has no
    // such third answer, so the next line gets false.
    EXPECT_FALSE(host_->valueForPluginIDWithType("Alpha.plugin", kPluginValueDescription)); // no answer
    EXPECT_EQ(host_->valueForPluginIDWithType("Alpha.plugin", kPluginValueIsExecutable), Value(false));
    EXPECT_EQ(host_->valueForPluginIDWithType("Alpha.plugin", kPluginValueShowSettingButton), Value(true));
    // The last question is number 10, so 11 and -1 lie just outside the range.
    EXPECT_FALSE(host_->valueForPluginIDWithType("Alpha.plugin", 11));
    EXPECT_FALSE(host_->valueForPluginIDWithType("Alpha.plugin", -1));
    EXPECT_FALSE(host_->valueForPluginIDWithType("Missing.plugin", kPluginValueTitle));
    // What a plug-in throws stays with it.
    EXPECT_FALSE(host_->valueForPluginIDWithType("Throws.plugin", kPluginValueTitle));
}

TEST_F(PluginHostTest, FileFormatsFollowThePluginsAnswers) {
    // Three kinds of answer: some formats, none of them, and a plug-in that leaves the flag
    // untouched.
    makeBundle("Some.plugin", BundleSetup::withScript("formats tiff png\n"));
    makeBundle("None.plugin", BundleSetup::withScript("formats \n"));
    makeBundle("Silent.plugin", BundleSetup::withScript("formats silent\n"));
    startHost();
    using Types = std::vector<std::string>;
    EXPECT_EQ(host_->supportedFileTypeList("Some.plugin"), (Types{"tiff", "png"}));
    EXPECT_EQ(host_->supportedFileTypeValueList("Some.plugin"), (std::vector<int32_t>{1, 3}));
    // Asked from the last format to the first, because refused ones are erased on the way. png
    // stays, jpg goes, tiff stays, pdf goes, and the rest reads tiff, png, or 1 and 3.
    EXPECT_THAT(calls("Some.plugin"), HasSubstr("isSupportedFileType png\nisSupportedFileType jpg\n"
                                                "isSupportedFileType tiff\nisSupportedFileType pdf\n"));
    EXPECT_FALSE(host_->supportedFileTypeList("None.plugin"));
    EXPECT_FALSE(host_->supportedFileTypeValueList("None.plugin"));
    EXPECT_FALSE(host_->supportedFileTypeList("Silent.plugin")); // the flag starts at NO
    // Without a plug-in there is nobody to ask, so all four formats remain; this is also the
    // answer for a folder output.
    EXPECT_EQ(host_->supportedFileTypeList("Missing.plugin"), (Types{"pdf", "tiff", "jpg", "png"}));

    auto output = outputFor("");
    host_->setupEditingPluginInfoList({output});
    auto list = output->tmpEditingPluginInfoList.get();
    // One pair for the folder, first and under the ID -1, and one for each of the three plug-ins.
    ASSERT_EQ(list->size(), 4u);
    EXPECT_EQ((*list)[0].pluginID, "-1");
    // The first of 1 and 3. None.plugin has no first format, so its model keeps the default it was
    // made with.
    EXPECT_EQ(host_->pluginDefData(output.get(), "Some.plugin")->fileFormatType, 1);
    EXPECT_EQ(host_->pluginDefData(output.get(), "None.plugin")->fileFormatType,
              OutputModel().fileFormatType);
    // Two separate objects, or an edit would change the defaults it is later compared with or
    // reset to.
    EXPECT_NE(host_->pluginModData(output.get(), "Some.plugin"),
              host_->pluginDefData(output.get(), "Some.plugin"));
    EXPECT_FALSE(host_->pluginDefData(output.get(), "Missing.plugin"));
    EXPECT_FALSE(host_->pluginDefData(nullptr, "-1"));
    EXPECT_FALSE(host_->pluginModData(output.get(), std::nullopt));
}

TEST_F(PluginHostTest, SwitchingOffUpdatesTheMenusAndClearsTheOutputsThatUseIt) {
    makeBundle("AttachToMail.plugin", BundleSetup::withScript("title Mail\n"));
    // Neither a title nor formats, so checkPluginAndSetup makes no output-panel call and no format
    // menu for it.
    makeBundle("PrintOut.plugin", BundleSetup::withScript("formats \n"));
    auto model = std::make_shared<AppModel>();
    // Three outputs: a panel and a job that use the plug-in to be switched off, and one whose
    // plug-in is not installed. The job's output shows that jobs are searched as well.
    auto mailPanel = outputFor("AttachToMail.plugin", "m1");
    auto missing = outputFor("Removed.plugin", "r1");
    auto job = std::make_shared<JobModel>();
    auto jobMail = outputFor("AttachToMail.plugin", "m2");
    job->jobOutputModel_List.set({jobMail});
    model->outputModel_List.set({mailPanel, missing});
    model->jobModel_List.set({job});
    startHost(model);

    host_->checkPluginAndSetup();
    // AttachToMail has index 0 and PrintOut index 1. Both show one job item because the factory
    // presets hold a job for either name, found by ID and not by title.
    EXPECT_THAT(menus_->calls,
                ElementsAre("outputTypeMenu 2", "outputType 0 on", "outputPanel Mail on", "jobPanel 1 on",
                            "formatMenu AttachToMail.plugin", "outputType 1 on", "jobPanel 1 on", "reload"));
    EXPECT_EQ(mailPanel->pluginID.get(), "AttachToMail.plugin");
    EXPECT_EQ(missing->pluginID.get(), "");
    EXPECT_EQ(missing->pluginGUID.get(), "r1");

    menus_->calls.clear();
    host_->switchIsValidInPluginInfoList("AttachToMail.plugin", false);
    // Switching changes the menus and the flag but reloads nothing. The outputs keep their ID
    // until checkAllOutputModelByPlugin runs two lines further on.
    EXPECT_THAT(menus_->calls, ElementsAre("outputType 0 off", "outputPanel Mail off", "jobPanel 1 off"));
    EXPECT_EQ(host_->pluginSubInfoWithPluginID("AttachToMail.plugin")->isValid, false);
    host_->checkAllOutputModelByPlugin();
    EXPECT_EQ(mailPanel->pluginID.get(), "");
    EXPECT_EQ(jobMail->pluginID.get(), "");

    // The flag persists with the settings and holds at the next start.
    Dict saved;
    model->saveAppModel(&saved);
    // Goes through the saved dictionary rather than reusing the model, so it shows that the flag
    // itself is stored.
    auto restarted = AppModel::initWithAppModelDict(&saved);
    startHost(restarted);
    EXPECT_EQ(host_->pluginSubInfoWithPluginID("AttachToMail.plugin")->isValid, false);
}

TEST_F(PluginHostTest, OutputsGetSettingIDsFromTheirPlugin) {
    makeBundle("Alpha.plugin", BundleSetup::withScript("title Alpha Title\n"));
    makeBundle("Failing.plugin", BundleSetup::withScript("createFails\n"));
    startHost();
    auto fresh = outputFor("Alpha.plugin");
    auto hasOne = outputFor("Alpha.plugin", "kept");
    auto failing = outputFor("Failing.plugin");
    auto missing = outputFor("Missing.plugin");
    auto folder = outputFor("");
    // One call covers the five cases: a new ID, one already there, a plug-in that fails, one not
    // loaded, and a folder output. A failure keeps the plug-in's name for another try, while a
    // missing plug-in loses it.
    host_->createIDInPluginWithOutputModelList({fresh, hasOne, failing, missing, folder});
    EXPECT_EQ(fresh->pluginGUID.get(), "Alpha-setting-1");
    EXPECT_EQ(fresh->dispTitle(), "Alpha Title");
    EXPECT_EQ(hasOne->pluginGUID.get(), "kept");
    EXPECT_EQ(failing->pluginID.get(), "Failing.plugin");
    EXPECT_EQ(failing->pluginGUID.get(), "");
    EXPECT_EQ(missing->pluginID.get(), "");
    // A single createID, so the output that already had a setting ID was not asked about.
    EXPECT_EQ(calls("Alpha.plugin"), "create\nconnect\ncreateID\n");
}

TEST_F(PluginHostTest, ClosingTheSettingWindowResetsOtherFormatsAndDeletesUnusedSettings) {
    makeBundle("Alpha.plugin");
    auto model = std::make_shared<AppModel>();
    auto panel = outputFor("Alpha.plugin", "panel-id");
    auto job = std::make_shared<JobModel>();
    job->jobOutputModel_List.set({outputFor("Alpha.plugin", "job-id")});
    model->outputModel_List.set({panel});
    model->jobModel_List.set({job});
    runningJob_ = std::make_shared<JobModel>();
    // The running job is not in the model; its outputs count as in use only through the
    // runningJobCopy callback.
    runningJob_->jobOutputModel_List.set({outputFor("Alpha.plugin", "running-id")});
    startHost(model);

    // TIFF output: its TIFF options stay, PDF and JPEG options go back to the defaults.
    panel->fileFormatType = 1;
    panel->multiPageNum_TIFF = 7;
    panel->compRate_PDF = 5;
    panel->compRate_JPEG = 1;
    // The defaults to go back to come from this list, so it is set up before the call that resets.
    host_->setupEditingPluginInfoList({panel});
    host_->clearExceptTargetFileFormatType({panel});
    EXPECT_EQ(panel->multiPageNum_TIFF, 7);
    EXPECT_EQ(panel->compRate_PDF, OutputModel().compRate_PDF);
    EXPECT_EQ(panel->compRate_JPEG, OutputModel().compRate_JPEG);

    // Stands in for the setting window: it puts a model with the given setting ID in the place of
    // the edited one. The list is changed as a copy and has to be set again. An empty ID gives a
    // model that names no plug-in.
    auto edited = [&](const std::string& guid) {
        auto list = panel->tmpEditingPluginInfoList.get();
        for (auto& e : *list) {
            if (e.pluginID == "Alpha.plugin") {
                e.modifiedModel = outputFor(guid.empty() ? "" : "Alpha.plugin", guid);
            }
        }
        panel->tmpEditingPluginInfoList.set(list);
    };
    // One ID that nobody uses, then one held by a panel, a job and the running job, and last none
    // at all. Only the first may be deleted.
    for (const std::string guid : {"unused-id", "panel-id", "job-id", "running-id", ""}) {
        edited(guid);
        host_->deleteDisusedPluginID({panel});
        EXPECT_FALSE(panel->tmpEditingPluginInfoList.get());
        // deleteDisusedPluginID has dropped the list, and the next round reads it without a test.
        host_->setupEditingPluginInfoList({panel});
    }
    const std::string log = calls("Alpha.plugin");
    EXPECT_THAT(log, HasSubstr("deleteID unused-id\n"));
    // Searches on from just behind the first hit, so a second deleteID anywhere in the log fails
    // the test.
    EXPECT_EQ(log.find("deleteID", log.find("deleteID") + 1), std::string::npos) << log;
}

TEST_F(PluginHostTest, BackupAndRestoreGoThroughThePlugins) {
    makeBundle("Alpha.plugin");
    makeBundle("Picky.plugin", BundleSetup::withScript("refuseRestore\n"));
    startHost();
    std::optional<std::string> id;
    // Gives Alpha a setting of its own, so the backup has something to hold.
    host_->pluginObjectByID("Alpha.plugin")->createID(&id);

    // The backup holds what the plug-ins wrote on the way.
    std::optional<Bytes> backup = host_->pluginsData();
    ASSERT_TRUE(backup);
    std::optional<Value> archived = PgwUtilsMethod::decodeDataToDict(backup);
    ASSERT_TRUE(archived && archived->dict());
    // Alpha and Picky have an entry each, written by the plug-ins themselves through the host's
    // services.
    EXPECT_EQ(archived->dict()->size(), 2u);
    EXPECT_THAT(calls("Alpha.plugin"), HasSubstr("createID\ndisconnect\nconnect\n"));

    // A backup the user picked: an unknown plug-in's entry and a refused one
    // do not get in; the picky plug-in keeps its own settings.
    Dict picked = *archived->dict();
    // Three kinds of entry in the picked file: one for a plug-in that is not installed, one that
    // is accepted, and one that its plug-in refuses.
    picked["Intruder"] = Value(Dict{{"UserList", Value(Array{})}});
    picked["Alpha"] = Value(Dict{{"UserList", Value(Array{Value(Dict{{"AppUser.ID", Value("restored")}})})}});
    picked["Picky"] = Value(Dict{{"UserList", Value(Array{Value(Dict{{"AppUser.ID", Value("evil")}})})}});
    host_->loadPluginsData(PgwUtilsMethod::encodeDictToData(Value(picked)));
    std::optional<Value> now = defaults()->object("Plugins");
    ASSERT_TRUE(now && now->dict());
    EXPECT_FALSE(find(now->dict(), "Intruder"));
    EXPECT_EQ(*find(now->dict(), "Picky"), *find(archived->dict(), "Picky"));
    EXPECT_EQ(*find(now->dict(), "Alpha"), picked["Alpha"]);
    // The question comes between disconnect and connect, so the plug-in reads the final value when
    // it connects again.
    EXPECT_THAT(calls("Picky.plugin"), HasSubstr("disconnect\nacceptsStoredSettings\nconnect\n"));
    // One reload, from the check of the outputs that ends the restore; taking the backup reloads
    // nothing.
    EXPECT_THAT(menus_->calls, ElementsAre("reload"));

    // Undecodable data or none: the plug-ins only re-read what they have.
    const Value before = *defaults()->object("Plugins");
    host_->loadPluginsData(Bytes{'x', 'y'});
    host_->loadPluginsData(std::nullopt);
    EXPECT_EQ(*defaults()->object("Plugins"), before);
}

// The setting window's calls reach the plug-in; what it throws or what is
// not loaded gives a code or an empty summary, never an escape.
TEST_F(PluginHostTest, SettingDialogAndSummaryGoToThePlugin) {
    makeBundle("Alpha.plugin", BundleSetup::withScript("summary App: /usr/bin/viewer\n"));
    makeBundle("Broken.plugin", BundleSetup::withScript("throw summary\n"));
    startHost();
    EXPECT_EQ(host_->showSettingWithID("Alpha.plugin", "id-1", nullptr), plugin::kResultSuccess);
    EXPECT_EQ(host_->settingSummary("Alpha.plugin", "id-1"), "App: /usr/bin/viewer");
    EXPECT_THAT(calls("Alpha.plugin"), HasSubstr("showSetting id-1\nsummary id-1\n"));
    // The plug-in throws here, and the caller sees the same empty text as for one that is not
    // loaded.
    EXPECT_EQ(host_->settingSummary("Broken.plugin", "id-1"), "");
    EXPECT_EQ(host_->settingSummary("Missing.plugin", "id-1"), "");
    EXPECT_EQ(host_->showSettingWithID("Missing.plugin", "id-1", nullptr), plugin::kResultUnknownID);
    EXPECT_EQ(PluginHost::defaultsKeyOf("OpenInApp.plugin"), "OpenInApp");
}

TEST_F(PluginHostTest, NoBackupWithoutAListOrWithoutSettings) {
    auto model = std::make_shared<AppModel>();
    model->pluginInfoList.set(std::nullopt);
    startHost(model);
    // Without a list the plug-ins are not disconnected or connected; the answer comes before that.
    EXPECT_FALSE(host_->pluginsData());
    startHost(); // empty list, no plug-ins wrote anything
    // Here the list exists, and the answer is none because no Plugins value is in the defaults.
    EXPECT_FALSE(host_->pluginsData());
}

} // namespace
} // namespace pgw
