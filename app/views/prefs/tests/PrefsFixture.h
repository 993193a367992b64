// The preferences window over a scripted application controller, scripted
// file panels and alerts, in a temporary home folder.
#pragma once

#include "TestEnvironment.h"

#include "app/foundation/HeadlessAlertPresenter.h"
#include "app/views/prefs/FilePanels.h"
#include "app/views/prefs/PrefsCntlr.h"
#include "app/views/prefs/PrefsHost.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QCheckBox;

namespace pgw::test {

class FakePrefsHost final : public PrefsHost {
public:
    struct Plugin {
        std::string id;
        std::optional<bool> isValid = true; // none: the list has no entry for it
        bool loaded = true;
        std::string name{};
        std::string version{};
        std::string description{};
        std::optional<std::string> icon{};
        bool commonSettingButton = false;
        int32_t commonSettingResult = 0;
    };

    std::shared_ptr<AppModel> model = std::make_shared<AppModel>();
    std::vector<Plugin> plugins;
    std::optional<Bytes> pluginData; // what a backup gets
    std::vector<std::string> calls;  // the steps asked of the controller, in order
    std::optional<Bytes> loadedPluginData;
    bool showedPluginWinDuringSetting = false;

    std::shared_ptr<AppModel> appModel() const override { return model; }
    QWidget* mainWindow() const override { return nullptr; }
    int32_t countOfPluginInfoList() const override { return int32_t(plugins.size()); }
    std::optional<std::string> pluginIDAtIndex(int64_t row) const override;
    bool hasPluginObjectAtIndex(int64_t row) const override;
    std::optional<bool> pluginIsValid(const std::string& pluginID) const override;
    std::optional<Value> valueForPluginIDWithType(const std::string& pluginID, int32_t type) const override;
    void switchIsValidInPluginInfoList(const std::string& pluginID, bool isValid) override;
    void checkAllOutputModelByPlugin() override { calls.push_back("checkAllOutputModelByPlugin"); }
    std::optional<int32_t> showCommonSettingOfPlugin(const std::string& pluginID, QWidget* parent) override;
    void setIsShowedPluginWin(bool showed) override { showedPluginWin_ = showed; }
    std::optional<Bytes> pluginsData() override;
    void loadPluginsData(const std::optional<Bytes>& data) override;
    void hidePgwNavigation() override { calls.push_back("hidePgwNavigation"); }
    void reloadSettingByPref() override { calls.push_back("reloadSettingByPref"); }
    void terminateByInitInPrefs() override { calls.push_back("terminateByInitInPrefs"); }

private:
    const Plugin* find(const std::string& id) const;
    bool showedPluginWin_ = false;
};

class FakeFilePanels final : public FilePanels {
public:
    std::deque<std::optional<FilePanelChoice>> saveAnswers;
    std::deque<std::optional<FilePanelChoice>> openAnswers;
    std::vector<FilePanelRequest> saveRequests;
    std::vector<FilePanelRequest> openRequests;

    std::optional<FilePanelChoice> runSavePanel(const FilePanelRequest& request, QWidget*) override;
    std::optional<FilePanelChoice> runOpenPanel(const FilePanelRequest& request, QWidget*) override;
};

class PrefsTest : public FoundationTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The controller over the fixture's host (none: without a host).
    PrefsCntlr& make(bool withHost = true);
    QWidget* control(int tag) const;
    QAbstractButton* button(int tag) const;
    QCheckBox* checkBox(int tag) const;
    // Runs the performs that are due, as the main loop would.
    void serviceLoop() const;
    // The messages of the alerts shown so far, as the user read them.
    std::vector<std::string> alertMessages() const;
    std::string documents() const { return home_ + "/Documents"; }

    std::shared_ptr<FakePrefsHost> host = std::make_shared<FakePrefsHost>();
    std::shared_ptr<FakeFilePanels> panels = std::make_shared<FakeFilePanels>();
    std::shared_ptr<HeadlessAlertPresenter> alerts = std::make_shared<HeadlessAlertPresenter>();
    std::unique_ptr<PrefsCntlr> cntlr;
};

// The root settings as a saver writes them, for comparisons.
Dict savedAppModel(const AppModel& model);

} // namespace pgw::test
