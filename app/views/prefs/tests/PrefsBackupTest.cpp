// Backing the settings up into a file and restoring them from one.
#include "PrefsFixture.h"

#include "app/foundation/AlertPresenter.h"
#include "app/foundation/AppFileVersion.h"
#include "app/foundation/PgwUtilsMethod.h"
#include "app/views/prefs/PrefsBackupFile.h"
#include "app/views/prefs/PrefsTags.h"

#include <QAbstractButton>
#include <QCheckBox>

#include <filesystem>

namespace pgw::test {

namespace {

// Drives the two backup buttons of a real controller. The host, the panels and the alerts are
// scripted, while the backup files are real ones under the temporary root.
class PrefsBackupTest : public PrefsTest {
protected:
    // The host is filled before make() hands it to the controller. The switches follow after it,
    // because the preferences model belongs to the controller. The values chosen here differ from
    // those in changeEverything(), so a restore has something to bring back.
    void SetUp() override {
        PrefsTest::SetUp();
        host->model = AppModel::initWithAppModelDict(nullptr);
        host->model->mainTopDispType = 2;
        host->model->job_PanelSizeType = 0;
        host->pluginData =
            PgwUtilsMethod::encodeDictToData(Value(Dict{{"Mail.plugin", Value(Dict{{"To", Value("a@b")}})}}));
        backupFolder = root_ + "/backups";
        std::filesystem::create_directories(backupFolder);
        backupPath = backupFolder + "/settings.plist";
        make();
        cntlr->prefsModel()->isPGWResiding = false;
        cntlr->prefsModel()->isShowPlugInScan = true;
    }

    // The backup button with the save panel answering `path`.
    void backUp(const std::string& folder, const std::string& path) {
        // The answer is queued before the click, since the panel asks for it while it runs. The
        // service loop then carries out what the click left for later.
        panels->saveAnswers.push_back(FilePanelChoice{folder, path});
        button(kTagSaveBackupButton)->click();
        serviceLoop();
    }
    // The restore button: OK to the question, the open panel answering `path`.
    void restore(const std::string& path) {
        // The question comes before the panel, so both answers must be waiting when the button is
        // clicked. 0 is the first button, OK.
        alerts->script({0});
        panels->openAnswers.push_back(FilePanelChoice{backupFolder, path});
        button(kTagLoadBackupButton)->click();
        serviceLoop();
    }
    // Everything a restore could change, to compare before and after.
    struct Snapshot {
        Dict app;
        Dict prefs;
        bool operator==(const Snapshot&) const = default;
    };
    // Both models are fetched anew on each call, because a restore puts another preferences model
    // into the controller. The remembered folder is left out: it may change even when a backup is
    // refused, and the tests check it on their own.
    Snapshot snapshot() const {
        Snapshot s{savedAppModel(*host->model), {}};
        cntlr->prefsModel()->savePrefsModel(&s.prefs);
        s.prefs.erase("Prefs_BackupFilePathKey");
        return s;
    }
    // Moves the settings away from what SetUp() chose: 2 becomes 0, 0 becomes 2, both switches
    // flip and the input list is emptied. Without this a restore that did nothing would compare as
    // equal.
    void changeEverything() {
        host->model->mainTopDispType = 0;
        host->model->job_PanelSizeType = 2;
        host->model->inputModel_List.set({});
        cntlr->prefsModel()->isPGWResiding = true;
        cntlr->prefsModel()->isShowPlugInScan = false;
    }
    // Writes a dictionary over the backup file in the same XML form a backup has, so a refusal
    // comes from the content and not from the format.
    void writeBackupDict(const Dict& dict) const {
        std::optional<Bytes> bytes = EncodePlist(Value(dict), PlistFormat::Xml);
        writeFile(backupPath, std::string(bytes->begin(), bytes->end()));
    }

    std::string backupFolder;
    std::string backupPath;
};

} // namespace

// Goes the whole round: save, look into the file, change the settings, restore, and compare with
// the first snapshot.
TEST_F(PrefsBackupTest, ABackupRestoresTheSettingsItWasWrittenFrom) {
    const Snapshot before = snapshot();
    backUp(backupFolder, backupPath);
    ASSERT_EQ(alertMessages(), std::vector<std::string>{"The settings were saved."});
    EXPECT_EQ(alerts->shown().back().style, 1);
    EXPECT_EQ(cntlr->prefsModel()->backupFilePath.get(), backupFolder);

    // An XML property list: the stamp, the root settings, the preferences and the plug-ins' data.
    const std::string xml = readFile(backupPath);
    EXPECT_NE(xml.find("<plist"), std::string::npos);
    auto read = PrefsBackupFile::read(backupPath);
    ASSERT_TRUE(std::holds_alternative<PrefsBackupFile::Contents>(read));
    std::optional<Value> root = DecodePlist(Bytes(xml.begin(), xml.end()));
    const Dict& file = *root->dict();
    EXPECT_EQ(AppFileVersion::loadFileVersionFromFile(&file), AppFileVersion::currentFileVersion());
    // Checks that no root setting is missing from the file. The values are proved later, when the
    // restored snapshot equals the first one.
    for (const auto& [key, value] : savedAppModel(*host->model)) {
        EXPECT_TRUE(file.count(key)) << key;
    }
    for (const char* key : {"Prefs_IsPGWResidingKey", "Prefs_IsShowPlugInScanKey",
                            "Prefs_IsHideAppStartFromButtonKey", "Prefs_BackupFilePathKey"}) {
        EXPECT_TRUE(file.count(key)) << key;
    }
    ASSERT_TRUE(file.count("Plugins"));
    // The plug-ins' data is compared byte for byte with what the host handed out.
    EXPECT_EQ(*file.at("Plugins").data(), *host->pluginData);

    changeEverything();
    // Holding the old model keeps its address in use, so the later comparison of pointers cannot
    // be fooled by a new model at the same place.
    std::shared_ptr<PrefsModel> replaced = cntlr->prefsModel();
    // Saving has already asked the host for the plug-ins' data; clearing leaves only the steps of
    // the restore in the list.
    host->calls.clear();
    restore(backupPath);
    EXPECT_EQ(alertMessages().back(), "The settings were restored.");
    EXPECT_EQ(snapshot(), before);
    EXPECT_NE(cntlr->prefsModel(), replaced) << "a restore replaces the model";
    EXPECT_EQ(cntlr->prefsModel()->backupFilePath.get(), backupFolder);
    // The whole list is compared, so the order counts and an extra step fails as well.
    EXPECT_EQ(host->calls,
              (std::vector<std::string>{"hidePgwNavigation", "reloadSettingByPref", "loadPluginsData"}));
    EXPECT_EQ(host->loadedPluginData, host->pluginData);
    EXPECT_FALSE(checkBox(kTagResidingBox)->isChecked()) << "the window shows the restored switches";
    EXPECT_TRUE(checkBox(kTagPlugInScanBox)->isChecked());
}

// Each case puts one unusable file in place of a good backup and expects the same refusal. The
// settings, the host and the model must stay as they were.
TEST_F(PrefsBackupTest, ADamagedForeignOrNewerBackupIsRefusedAndChangesNothing) {
    backUp(backupFolder, backupPath);
    const std::string good = readFile(backupPath);
    std::optional<Value> root = DecodePlist(Bytes(good.begin(), good.end()));
    const Dict backup = *root->dict();
    // Edits a copy of the good backup, so a case differs from a valid file in just the one thing
    // it names.
    const auto edited = [&](auto edit) {
        Dict d = backup;
        edit(d);
        return d;
    };
    // A case with bytes is written as it stands, even when the bytes are empty; one without them
    // is encoded from its dictionary.
    const struct {
        const char* what;
        std::optional<std::string> bytes; // else the dictionary
        Dict dict;
    } cases[] = {
        {"cut off in the middle", good.substr(0, good.size() / 2), {}},
        {"not a property list", std::string("\x89PNG\r\n\x1a\n garbage", 17), {}},
        {"an empty file", std::string(), {}},
        {"a list at its root",
         std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>"),
         {}},
        {"another program's dictionary", std::nullopt, Dict{{"WindowFrame", Value("0 0 10 10")}}},
        {"a newer settings format", std::nullopt,
         edited([](Dict& d) { d["FileVerKey"] = Value(int64_t(AppFileVersion::currentFileVersion()) + 1); })},
        {"no version stamp", std::nullopt, edited([](Dict& d) { d.erase("FileVerKey"); })},
        {"a panel list that is no list", std::nullopt, edited([](Dict& d) {
             // Spoils the first list found and stops there. One value of the wrong type has to be
             // enough for the whole backup to be refused.
             for (auto& [key, value] : d) {
                 if (value.array()) {
                     value = Value("broken");
                     break;
                 }
             }
         })},
        {"plug-in data that is no data", std::nullopt, edited([](Dict& d) { d["Plugins"] = Value(7); })},
        {"plug-in data that does not decode", std::nullopt, edited([](Dict& d) {
             // The data starts like a binary property list but has no usable body, so its type is
             // right and only decoding it can show the damage.
             d["Plugins"] = Value(Bytes{'b', 'p', 'l', 'i', 's', 't', '0', '0', 1, 2});
         })},
    };
    // The settings now differ from those in the backup, so even a restore that stops halfway would
    // show in the snapshot.
    changeEverything();
    const Snapshot before = snapshot();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.bytes) {
            writeFile(backupPath, *c.bytes);
        } else {
            writeBackupDict(c.dict);
        }
        // Set to another folder for each case, so that finding backupFolder afterwards proves this
        // round stored it.
        cntlr->prefsModel()->backupFilePath.set(documents());
        host->calls.clear();
        const size_t shown = alerts->shown().size();
        restore(backupPath);
        // An assertion, because the checks below look at the last alert and would otherwise judge
        // one from an earlier round.
        ASSERT_EQ(alerts->shown().size(), shown + 2) << "the question, then the refusal";
        EXPECT_EQ(alertMessages().back(), "The settings could not be read.");
        EXPECT_EQ(alerts->shown().back().style, 2);
        EXPECT_EQ(snapshot(), before);
        // The message is built only when the check fails, and then the list has a first entry to
        // show.
        EXPECT_TRUE(host->calls.empty()) << host->calls.front();
        EXPECT_EQ(cntlr->prefsModel()->backupFilePath.get(), backupFolder) << "only the folder is remembered";
    }

    // The path is still a valid answer of the panel, but there is nothing behind it any more.
    std::filesystem::remove(backupPath);
    restore(backupPath);
    EXPECT_EQ(alertMessages().back(), "The settings could not be read.") << "a file that is gone";
    EXPECT_EQ(snapshot(), before);
}

// Three ways to back out: Cancel at the question, Cancel in the open panel, and Cancel in the save
// panel.
TEST_F(PrefsBackupTest, CancellingAQuestionOrAPanelChangesNothing) {
    // Differs from the folder the panels would answer with, so a folder stored by mistake would be
    // noticed.
    cntlr->prefsModel()->backupFilePath.set(documents());
    const Snapshot before = snapshot();

    alerts->script({1}); // Cancel
    button(kTagLoadBackupButton)->click();
    EXPECT_TRUE(panels->openRequests.empty()) << "no file panel after Cancel";

    alerts->script({0});
    // An answer without a choice is what the panel returns on Cancel.
    panels->openAnswers.push_back(std::nullopt);
    button(kTagLoadBackupButton)->click();
    EXPECT_EQ(panels->openRequests.size(), 1u);

    panels->saveAnswers.push_back(std::nullopt);
    button(kTagSaveBackupButton)->click();
    serviceLoop();
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(cntlr->prefsModel()->backupFilePath.get(), documents()) << "not even the folder";
    EXPECT_TRUE(host->calls.empty());
    EXPECT_EQ(alerts->shown().size(), 2u) << "only the two questions";
    EXPECT_FALSE(std::filesystem::exists(backupPath));
}

// Every round opens both panels with no answer queued, which counts as Cancel, so the remembered
// folder stays as the case set it. A folder that holds settings or does not exist gives way to the
// documents folder.
TEST_F(PrefsBackupTest, PanelsStartInTheRememberedFolderUnlessItHoldsSystemData) {
    const struct {
        std::string remembered;
        std::string start;
    } cases[] = {
        {backupFolder, backupFolder},
        {configDir_ + "/pagewick", documents()},
        {home_ + "/Library/Preferences", documents()},
        {root_ + "/gone", documents()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remembered);
        // The missing folder must stay missing, so that case creates the root instead, which is
        // there already.
        std::filesystem::create_directories(c.remembered == root_ + "/gone" ? root_ : c.remembered);
        cntlr->prefsModel()->backupFilePath.set(c.remembered);
        // Requests pile up in the fake panels; clearing them makes entry 0 the one of this round.
        panels->saveRequests.clear();
        panels->openRequests.clear();
        button(kTagSaveBackupButton)->click();
        alerts->script({0});
        button(kTagLoadBackupButton)->click();
        ASSERT_EQ(panels->saveRequests.size(), 1u);
        ASSERT_EQ(panels->openRequests.size(), 1u);
        EXPECT_EQ(panels->saveRequests[0].startFolder, c.start);
        EXPECT_EQ(panels->openRequests[0].startFolder, c.start);
        EXPECT_EQ(panels->saveRequests[0].allowedType, "plist");
        EXPECT_FALSE(panels->openRequests[0].shouldEnablePath) << "the open panel has no folder filter";
    }
    // The last round's request is still there, and its folder test can be called after the panel
    // has closed.
    const FilePanelRequest& save = panels->saveRequests[0];
    ASSERT_TRUE(save.shouldEnablePath);
    EXPECT_TRUE(save.shouldEnablePath(backupFolder));
    EXPECT_FALSE(save.shouldEnablePath(configDir_));
}

// In the first case the parent folder does not exist, in the second a folder already has the
// chosen name. Both give the same message, and both folders are remembered.
TEST_F(PrefsBackupTest, AFileThatCannotBeWrittenIsReportedAndTheFolderStillRemembered) {
    // A folder taken away while the panel was up, and a name that is a folder.
    const std::string gone = root_ + "/gone";
    const std::string taken = backupFolder + "/taken.plist";
    std::filesystem::create_directories(taken);
    for (const auto& [folder, path] :
         {std::pair{gone, gone + "/settings.plist"}, std::pair{backupFolder, taken}}) {
        // A new presenter starts with no alerts, so the exact comparison below sees this round
        // alone. It must also be made current, or the alerts would go to the old one.
        alerts = std::make_shared<HeadlessAlertPresenter>();
        AlertPresenter::setCurrent(alerts);
        backUp(folder, path);
        ASSERT_EQ(alertMessages(),
                  std::vector<std::string>{"You do not have permission to read and write in this folder."});
        EXPECT_EQ(alerts->shown().back().style, 2);
        EXPECT_EQ(cntlr->prefsModel()->backupFilePath.get(), folder);
    }
    EXPECT_TRUE(std::filesystem::is_directory(taken)) << "nothing is put in its place";
}

// The controller from SetUp() is replaced by one without a host. The save panel still runs and its
// folder is kept, but no file appears and no alert is shown.
TEST_F(PrefsBackupTest, WithoutTheApplicationControllerNothingIsWrittenOrRead) {
    make(false);
    backUp(backupFolder, backupPath);
    EXPECT_FALSE(std::filesystem::exists(backupPath));
    EXPECT_EQ(cntlr->prefsModel()->backupFilePath.get(), backupFolder);
    EXPECT_TRUE(alerts->shown().empty());
}

} // namespace pgw::test
