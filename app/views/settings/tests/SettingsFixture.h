// The settings views under test: a private home with English texts, the
// error keys shown as themselves, alerts answered without windows, a Qt
// application, and fakes of the controller and the browsers.
#pragma once

#include "TestEnvironment.h"
#include "app/foundation/AppModel.h"
#include "app/foundation/HeadlessAlertPresenter.h"
#include "app/views/settings/PanelMenus.h"
#include "app/views/settings/SettingsHost.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace pgw::test {

// The defaults describe a plugin that works. A copyResult other than 0 makes copyPluginSetting
// fail with that code.
struct FakePlugin {
    bool executable = true;
    bool offersFileName = true;
    int32_t copyResult = 0;
};

// Tests set the public fields and the overrides answer from them. Only the copy and create calls
// change anything: the first logs its request, and both draw numbers from nextID.
class FakeSettingsHost final : public SettingsHost {
public:
    std::optional<Value> valueForPluginIDWithType(const std::string& id, int32_t type) const override;
    // Loaded means present in plugins. The installed list is separate, so a name can be installed
    // here without being loaded, and the other way round.
    bool isPluginLoaded(const std::string& id) const override { return plugins.count(id) != 0; }
    int32_t copyPluginSetting(const std::string& pluginID, const std::string& settingID,
                              std::optional<std::string>* newID) override;
    void
    createIDInPluginWithOutputModelList(const std::vector<std::shared_ptr<OutputModel>>& outputs) override;
    std::vector<std::string> pluginNameList() const override { return installed; }
    std::vector<std::shared_ptr<ImageInfoModel>> scannedPages() const override { return pages; }
    std::shared_ptr<PanelModel> tmpPanelModel_Setting() const override { return popoverPanel; }
    QWidget* settingPopoverContent() const override { return popoverContent; }
    int32_t settingPanelResult() const override { return panelResult; }
    // Only capability 0x819A can be supported, and only while photoMode is set; every other value
    // answers false.
    bool isSupportedCAPOnDevice(uint32_t capability) const override {
        return capability == 0x819A && photoMode;
    }
    bool isSupportedMultiDeviceBtns() const override { return multiButtons; }

    std::map<std::string, FakePlugin> plugins;
    std::vector<std::string> installed;
    std::vector<std::shared_ptr<ImageInfoModel>> pages;
    std::shared_ptr<PanelModel> popoverPanel;
    // A plain pointer that this class never deletes, so whoever makes the widget must keep it
    // alive while it is in use.
    QWidget* popoverContent = nullptr;
    int32_t panelResult = 0;
    bool photoMode = true;
    bool multiButtons = false;
    // One "pluginID:settingID" entry per request, in call order, failed ones included.
    std::vector<std::string> copiedSettings;
    // One counter serves both kinds of id: a first copy gets "copy-1", and an output filled in
    // after it gets "new-2".
    int nextID = 1;
};

// Records the requests instead of showing anything. Each list keeps its own call order, but
// nothing tells how calls in different lists were interleaved.
class FakeBrowsers final : public PanelBrowsers {
public:
    // Only the size is kept, so a test can't tell from this list which panel was rendered.
    void renderPanelImage(PanelModel&, int32_t sizeType) override { rendered.push_back(sizeType); }
    void renderPanelImages(int32_t panelType, int32_t sizeType) override {
        renderedLists.push_back({panelType, sizeType});
    }
    void resetCellSizes() override { ++cellResets; }
    void reloadBrowser(int32_t panelType) override { reloaded.push_back(panelType); }
    void scrollToLastPanel(int32_t panelType) override { scrolled.push_back(panelType); }
    // Overwrites the previous request, so only the latest one can be checked, unlike the lists
    // that grow.
    void showFieldEditor(int32_t panelType, int64_t index) override { editor = {panelType, index}; }
    void removePanel(int32_t panelType, int64_t index) override { removed.push_back({panelType, index}); }
    void openSettingWindow(int32_t panelType, int64_t index) override {
        opened.push_back({panelType, index});
    }
    // The bool argument is dropped and not recorded.
    void updateMainTopDisplay(int32_t displayType, bool) override { topDisplays.push_back(displayType); }
    void changeMainTopDisplay(int32_t tag) override { topDisplayControls.push_back(tag); }
    // A fixed number set by the test; removeSelectedPages and movePage don't change it.
    int64_t pageCount() const override { return pages; }
    bool runningJobHasEditingStep() const override { return editingStep; }
    void changeMultiSelectScanImage(int32_t tag) override { selections.push_back(tag); }
    void movePage(int64_t index, int64_t destination) override { moves.push_back({index, destination}); }
    void removeSelectedPages() override { ++pageRemovals; }

    std::vector<int32_t> rendered;
    std::vector<std::pair<int32_t, int32_t>> renderedLists;
    int cellResets = 0;
    std::vector<int32_t> reloaded, scrolled, topDisplays, topDisplayControls, selections;
    // The pair -1, -1 means that no field editor has been asked for yet.
    std::pair<int32_t, int64_t> editor{-1, -1};
    std::vector<std::pair<int32_t, int64_t>> removed, opened;
    std::vector<std::pair<int64_t, int64_t>> moves;
    int64_t pages = 0;
    // Starts true, so a test for a job without an editing step has to clear it.
    bool editingStep = true;
    int pageRemovals = 0;
};

// Base of the settings tests. A derived fixture with its own SetUp or TearDown must call these, or
// the error keys and the presenter are not in place, or the presenter stays current afterwards.
class SettingsTest : public FoundationTest {
protected:
    // The application exists before the fixtures' widgets.
    SettingsTest();
    void SetUp() override;
    void TearDown() override;

    // The keys of the error panels shown so far (with a value after a space when one is filled in).
    std::vector<std::string> shownErrors() const;
    // Runs what the main run loop has due now.
    void turnRunLoop();

    // Held by its concrete type so that shownErrors can read what was shown while the same object
    // serves as the current presenter.
    std::shared_ptr<HeadlessAlertPresenter> alerts_ = std::make_shared<HeadlessAlertPresenter>();
    // Nothing in the fixture installs this host; a test hands it to the code it exercises.
    std::shared_ptr<FakeSettingsHost> host_ = std::make_shared<FakeSettingsHost>();
};

// Models for fixtures.
std::shared_ptr<InputModel> inputWithColorMode(int32_t colorType);
// The format goes in unchecked, and dateTimeType is set to 0.
std::shared_ptr<OutputModel> folderOutput(int32_t fileFormat, const std::string& name = "Scan");
std::shared_ptr<OutputModel> pluginOutput(const std::string& pluginID, const std::string& settingID);
// The job gets exactly one input, while the output list may be empty.
std::shared_ptr<JobModel> jobOf(std::shared_ptr<InputModel> input,
                                std::vector<std::shared_ptr<OutputModel>> outputs);

} // namespace pgw::test
